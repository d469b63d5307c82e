// Named script calls of 2D kinds ("call" with the name first): the script folder installs the
// runner that builds its call object over the script state.
#pragma once

class cAtom;
class cScriptCall;
struct lua_State;

// Runs one named call on an element: reads the arguments from position 3 on (1 the element, 2 the
// name) and answers the count of results pushed (or cScriptCall::kScriptError).
using Named2DCallBody = int (*)(cAtom &self, cScriptCall &call, const char *name);
// Builds the call object over the state, runs `body` with it and raises the error it recorded.
using Named2DCallRunner = int (*)(lua_State *state, cAtom &self, const char *name, Named2DCallBody body);

// Installs the runner and answers the one it replaces; without one, named calls of 2D kinds fall
// back to the common element command.
Named2DCallRunner SetNamed2DCallRunner(Named2DCallRunner runner);
Named2DCallRunner Named2DCallRunnerHook();
