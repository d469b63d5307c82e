// The scripts of the cabinet body: its schema-script runner (a fresh state with the table "o" and
// its "panel" function), its methods "getPanels" and "refresh", and Atom('CORPUS3D', schema).
#pragma once

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

class cAtomCorpus3D;
class cLua;

// The most panels one schema script may add (o.panel beyond it raises an error).
inline constexpr size_t kMaxCorpusScriptPanels = 4096;

// The cap a schema script runs under: Open equips the script's fresh state (every library, its
// memory counted, its instructions capped, Escape watched); Lift takes the cap off once the script
// is over. Made for each run; it outlives the state.
class cCorpusScriptBudget {
public:
  virtual ~cCorpusScriptBudget() = default;
  virtual bool Open(cLua &lua) = 0;
  virtual void Lift(lua_State *L) = 0;
};
using CorpusScriptBudgetMaker = std::unique_ptr<cCorpusScriptBudget> (*)();
// Installed at start-up (the scripted elements' event budget); none: a state of its own with no
// cap. Gives back the previous maker.
CorpusScriptBudgetMaker SetCorpusScriptBudget(CorpusScriptBudgetMaker maker);

// Runs the schema script `script` (a program-folder name) for the body in a fresh state with
// every library, under the installed budget; true when it ran without error. The body is the
// current cabinet meanwhile.
bool RunCorpusSchemaScript(cAtomCorpus3D &body, const std::string &script, const std::vector<std::string> &params);

// o.panel(): appends the panel that the fields of the global "o" describe to the current cabinet
// (nothing without one); an error once the body holds kMaxCorpusScriptPanels.
int LuaCorpusPanel(lua_State *L);

// The result of "getPanels" for the body: {box = Vec3, [1..n] = {size, orient, pos, ref, rem,
// material, vein, atom}}; the cutting list stands for an empty panel list.
int LuaPushCorpusPanels(lua_State *L, cAtomCorpus3D &body);

// Atom('CORPUS3D', schema): a body with the constructor's defaults and the schema (256 characters
// kept); its panels are built by its own operations (a load, a transform, refresh).
int LuaNewCorpus3D(lua_State *L);

// Installs the runner and the methods. Installing again changes nothing.
void InstallCorpusScripting();
