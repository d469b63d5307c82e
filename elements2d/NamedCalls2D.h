// Named script calls of 2D kinds ("call" with the name first): the script folder installs the
// runner that builds its call object over the script state.
#pragma once

#include "ScriptHost.h"

class cAtom;
struct lua_State;

// Builds the call object over the state, runs `body` with the element, the call and the kind's
// own code of the call, raises the error the body recorded once it returned, and answers the
// count of results pushed. The body reads its arguments from position 3 on (1 the element, 2 the
// name).
using Element2DCallRunner = int (*)(lua_State *state, cAtom &self, ScriptMethodFunction body, int code);

// Installs the runner and answers the one it replaces; without one, named calls of 2D kinds fall
// back to the common element command.
Element2DCallRunner SetElement2DCallRunner(Element2DCallRunner runner);
Element2DCallRunner Element2DCallRunnerHook();
