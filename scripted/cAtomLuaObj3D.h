// The scripted mesh element LOBJ3D: a multi-face mesh whose geometry a Lua module of the program
// folder builds, the module protocol its events follow and the budget they run under.
#pragma once

#include "cAtomMulti3D.h"
#include "AtomHandles.h"
#include "LuaCorpus.h"
#include "cLua.h"

#include <cstdint>
#include <memory>
#include <string>

// What an event builds: the mesh parts, stock, current colour, variables and flags of one element.
struct cObj3DParts {
  std::vector<cMultiVertex3D> vertices;
  std::vector<cMultiFace3D> faces;
  std::vector<cColor3D> colourStock;
  std::vector<int32_t> attractors;
  int32_t currentColour = -1;
  LuaVarMap variables;
  uint32_t flags = 0;
};

// References to the parts a method works on: the element's own, or the copy its running event
// builds.
struct cObj3DView {
  std::vector<cMultiVertex3D> &vertices;
  std::vector<cMultiFace3D> &faces;
  std::vector<cColor3D> &colourStock;
  std::vector<int32_t> &attractors;
  int32_t &currentColour;
  LuaVarMap &variables;
  uint32_t &flags;
};

class cAtomLuaObj3D final : public cAtomMulti3D {
public:
  static constexpr uint32_t kFlagRigid = 1;
  static constexpr uint8_t kRecordMarker = 100;
  static constexpr uint32_t kMaxModulePath = 520; // characters kept: 519
  static constexpr uint32_t kMaxObjectName = 64;  // 63
  static constexpr uint32_t kMaxVariableName = 64;
  static constexpr uint32_t kMaxVariableValue = 4096;
  static constexpr size_t kMaxStock = 32;

  cAtomLuaObj3D();
  ~cAtomLuaObj3D() override;

  // A new element of the module and object, placed by the matrix (identity when null); nothing of
  // the module runs.
  static cAtomLuaObj3D *Create(const std::string &module, const std::string &object, const cMatrix3D *matrix);

  void Dump() override;
  int32_t TypeId() const override { return ATOM_LOBJ3D; }
  void Draw(uint32_t flags) override;
  void Transform3D(const cMatrix3D &transform) override;
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override;
  int32_t Edit(void *parentWindow, void *pointer) override;
  void AfterTransform() override { CallOnTransfo(); }
  bool HasMixedMaterials() override;
  int LuaMethod(lua_State *state, const char *name) override;
  int LuaProperty(lua_State *state, const char *name) override;

  // The rebuild: mirrored bit and size from the matrix, then OnTransfo when the module has one.
  void CallOnTransfo();
  // Pushes the event function of the module's object; false (stack as before plus nothing kept)
  // when the module, its table, the object or the event is missing.
  bool PushEvent(cLua &lua, const char *event);
  void UpdateSize();
  // Multiplies the matrix by the scale that brings the size to `size`.
  void SetSize(const float size[3]);

  // The parts the methods read (the running event's copy while there is one).
  cObj3DView Read()
  {
    if (draft)
      return {draft->vertices,      draft->faces,     draft->colourStock, draft->attractors,
              draft->currentColour, draft->variables, draft->flags};
    return Own();
  }
  // The parts the methods write: while an event of this element runs, its copy, made at the first
  // write.
  cObj3DView Write()
  {
    if (eventDepth > 0 && !draft)
      StartCopy();
    return Read();
  }
  // The method clear: vertices, faces and attractors emptied, the current colour back to the
  // element's, the stock and the variables kept only when asked. The running event's copy starts
  // empty here instead of copying what it empties.
  cObj3DView Clear(bool keepStock, bool keepVariables);
  // True while one of this element's events runs.
  bool InEvent() const { return eventDepth > 0; }
  bool InRebuild() const { return rebuildDepth > 0; }

  // Drops faces naming absent vertices and attractors beyond the vertices; answers how many faces
  // were dropped (traced with the dump, one message per run).
  int32_t CheckFaces(cObj3DView parts);

  uint32_t objFlags = 0;
  std::string modulePath;
  std::string objectName;
  LuaVarMap variables;
  int32_t onTransfoPresent = 1;
  int32_t modifyPresent = 1;
  float size[3] = {1, 1, 1};

private:
  enum class Event { Transfo, CanModify, Modify };
  // Runs one event; answers its result for CanModify and OnModify (false on any failure).
  int64_t RunEvent(Event event, bool &ok);
  cObj3DView Own() { return {vertices, faces, colourStock, attractors, currentColour, variables, objFlags}; }
  // The running event's copy of the element's parts, made at its first write.
  void StartCopy();

  std::unique_ptr<cObj3DParts> draft;
  int32_t eventDepth = 0;
  int32_t rebuildDepth = 0;
};

// ---- event budget ------------------------------------------------------------------------------------

// What one event may spend: VM instructions and bytes (the Lua state's and the mesh it adds).
inline constexpr uint64_t kObj3DEventInstructions = 50'000'000;
inline constexpr uint64_t kObj3DCanModifyInstructions = 1'000'000;
inline constexpr uint64_t kObj3DEventBytes = 256ull << 20;
inline constexpr int32_t kObj3DMaxEventDepth = 16;

struct cObj3DEventLimits {
  uint64_t instructions = kObj3DEventInstructions;
  uint64_t canModifyInstructions = kObj3DCanModifyInstructions;
  uint64_t bytes = kObj3DEventBytes;
};
// The limits in force (the constants above; tests lower them).
cObj3DEventLimits &Obj3DEventLimits();

// Within an event's state: raises "not enough memory" once the state and the mesh the event
// builds hold more than the event's bytes. Elsewhere nothing.
void Obj3DCheckBudget(lua_State *L);
// Within a budgeted state: the bytes its host keeps for the event outside the state (a drawing's
// recorded words), counted against the event's bytes; raises "not enough memory" when they would
// not fit (then nothing is counted). Elsewhere nothing.
void ChargeScriptBytes(lua_State *L, uint64_t bytes);
// True when the budget of the state raised its error (instructions, bytes beside the state,
// Escape; a refused allocation shows as Lua's memory error); false for a state without the budget.
bool ScriptBudgetStopped(lua_State *L);

// The state of one event of a scripted element that builds no mesh (a LUA3D compile or edit, an
// LGROUP3D event), under the same budget as the mesh element's events: instructions, bytes,
// Escape. The budget outlives the state: make the cScriptBudget before the cLua.
class cScriptBudget {
public:
  explicit cScriptBudget(uint64_t maxInstructions);
  ~cScriptBudget();
  cScriptBudget(const cScriptBudget &) = delete;
  cScriptBudget &operator=(const cScriptBudget &) = delete;
  // Opens the state with every library (0xFFFF), its memory counted, the count hook set.
  bool Open(cLua &lua);
  // The event is over: its report may allocate; the hook is taken off.
  void Lift(lua_State *L);
  bool MemoryExceeded() const;

private:
  struct cImpl;
  std::unique_ptr<cImpl> impl;
};

// The cabinet body's schema scripts run under the same budget as a scripted element's event
// (installed at start-up with SetCorpusScriptBudget).
std::unique_ptr<cCorpusScriptBudget> MakeCorpusScriptBudget();

// Events of all scripted elements running (nested) now; at kObj3DMaxEventDepth more are refused.
int32_t &ScriptedEventNesting();

// One event of a scripted element that builds no mesh: refused (Open false) at the nesting bound;
// otherwise its own state under the budget, counted among the nested events, the element lent to
// the script for its length.
class cScriptedEventScope {
public:
  cScriptedEventScope(cAtom *element, uint64_t maxInstructions);
  ~cScriptedEventScope();
  cScriptedEventScope(const cScriptedEventScope &) = delete;
  cScriptedEventScope &operator=(const cScriptedEventScope &) = delete;
  bool Open() const { return entered; }
  lua_State *State() const { return lua.State(); }
  // The event is over: its report may allocate.
  void Lift() { budget.Lift(lua.State()); }

private:
  cScriptBudget budget;
  cLua lua;
  cAtomLoan loan;
  bool entered = false;
};

// An event's answer as an integer: an integer, or a float with an integral value (within the
// int32 range); false for anything else.
bool ScriptIntegralAnswer(lua_State *L, int index, int64_t &out);

// The module file a document's path names, below the program folder: empty when the path leaves
// it ("..", an outbound link) or names no file. A path without extension tries ".OUT" then ".LUA"
// (".LUA" first with `sourceFirst`, as definition files and their includes look).
std::string ResolveModuleFile(const std::string &modulePath, bool &precompiled, bool sourceFirst = false);
// Loads a resolved module file as a chunk on top of the stack (the kept bytecode while the file's
// size and time are unchanged); the error message and Lua's status on failure.
int LoadModuleChunk(lua_State *L, const std::string &file, bool precompiled, const std::string &chunkName);
// The debug lines of an event lookup: the call (event, object, module), a module that returns no
// table (module), an absent object (object, module), an absent event (module, object, event).
struct cModuleEventTexts {
  const char *call, *notTable, *noObject, *noEvent;
};
// Pushes the event function of an object of a module; false (the stack as before) when the module,
// its table, the object or the event is missing. Loading and running the module is reported.
bool PushModuleEvent(cLua &lua, const std::string &modulePath, const std::string &objectName, const char *event,
                     const cModuleEventTexts &texts);
// Forgets the kept bytecode of modules (tests that rewrite a module within one second).
void ClearModuleCache();
