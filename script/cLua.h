// cLua: the Lua state wrapper, the protected call and its error report, the kept last error,
// the script trace output and the ordered list of libraries every new state is equipped with.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class cAtom;
struct cMatrix3D;
struct cPoint2D;
struct cVector3D;
struct cVertex2D;
struct cVertex3D;

// Variable map of typed texts: the first character gives the kind ('$' string, 'B' true,
// 'b' false, 'N' number, 'V' Vec3; 'n' and 'v' are read as well), the rest the value.
// Names compare exactly; an empty typed text counts as absent.
using LuaVarMap = std::unordered_map<std::string, std::string>;
// Section name -> key -> value, all texts (what cLua::ReadIniTable fills).
using LuaIniStore = std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;

// ---- libraries of a new state ------------------------------------------------------------------

// Where a library is opened in a new state. The enumerators are in the order of opening; the
// standard libraries come before all of them. Several libraries in one slot open in the order
// they were added.
enum class LuaLibrarySlot {
  Tools,              // module "tools": system and program functions
  MathExtras,         // math.hypot, math.atof, math.atoi
  Ini,                // Ini
  Db,                 // Db
  Geo,                // module "geo"
  Curves,             // BezierSurface, BezierCurve, SplineCurve
  Fstruct,            // tools.fstruct
  FileSystem,         // LuaFileSystem as global lfs
  VectorTypes,        // Vec3, Plane, Mat3
  UserInterfaceTools, // the user-interface part of "tools"
  Dialog,             // Dialog
  Atom,               // "atom_metatable" and the global Atom
  View,               // View
  Color,              // Color
};

using LuaLibraryOpen = void (*)(lua_State *L);

struct cLuaLibrary {
  LuaLibrarySlot slot;
  const char *name;   // for traces and tests
  int requiredFlags;  // opened only when every one of these bits of cLua::Open's flags is set
  LuaLibraryOpen open; // may leave values on the stack; cLua::Open empties it
};

// An ordered registration list. The program's own list (LuaLibraries) starts with the libraries
// of this folder; every later binding adds itself once at start-up, before the first state opens.
class cLuaLibraryList {
public:
  // The libraries of this folder: tools, the math additions, Ini, fstruct, lfs, the vector types
  // and Color.
  static cLuaLibraryList Builtin();

  void Add(LuaLibrarySlot slot, const char *name, int requiredFlags, LuaLibraryOpen open);
  // Opens, in slot order, every library whose flags are all set in `flags`.
  void OpenAll(lua_State *L, int flags) const;
  // The libraries in their order of opening.
  std::vector<cLuaLibrary> Ordered() const;

private:
  std::vector<cLuaLibrary> entries;
};

// The list cLua::Open(flags) uses.
cLuaLibraryList &LuaLibraries();

// ---- the wrapper -------------------------------------------------------------------------------

class cBlockCache;
// Lua's allocator over a cache of freed blocks (BlockCache.h): blocks of up to
// cBlockCache::kLargest bytes come from `cache` and go back to it, larger ones from malloc; a
// block moving between the two is copied. Lua's allocator contract otherwise: a null `block` makes
// a new one (`oldSize` is then Lua's object kind), `newSize` 0 frees, null answers a failure and
// leaves `block` as it was. States opened without an allocator of their own use it through a
// cache per thread (sanitizer builds through malloc alone).
void *LuaCachedAlloc(cBlockCache &cache, void *block, size_t oldSize, size_t newSize);

class cLua {
public:
  // Bits of the flags of Open.
  static constexpr int kOpenVectorTypes = 1;   // globals Vec3, Plane, Mat3
  static constexpr int kOpenUserInterface = 2; // user-interface tools and Dialog
  static constexpr int kOpenAll = 255;

  // Owning wrapper, empty until Open.
  cLua() = default;
  // Borrowed wrapper over a state owned elsewhere (a binding's own state); never closes it.
  explicit cLua(lua_State *borrowedState) : state(borrowedState), borrowed(true) {}
  virtual ~cLua();
  cLua(const cLua &) = delete;
  cLua &operator=(const cLua &) = delete;

  // Closes any state held, then creates and equips a new one with the program's library list.
  // The state's extra space (lua_getextraspace) belongs to the element references (LuaAtom.h).
  // False only when no state could be created (the wrapper then holds none).
  bool Open(int flags);
  bool Open(int flags, const cLuaLibraryList &libraries);
  // The same over a state whose memory comes from `alloc` (a capped allocator of an event).
  bool Open(int flags, lua_Alloc alloc, void *allocData);
  // Closes an owned state (a borrowed wrapper just forgets its state).
  void Close();
  // Hands an owned state to the caller, who closes it; the wrapper then holds none.
  lua_State *Release()
  {
    lua_State *released = borrowed ? nullptr : state;
    state = nullptr;
    return released;
  }

  // Runs a script of the program folder and keeps its first result on top of the stack (nil
  // when it returned none). A name with a '.' is loaded as it stands (text or binary); otherwise
  // "name.OUT" (precompiled only), then "name.LUA" (text only). Errors are reported.
  bool DoFile(const char *name);
  // Runs a script file keeping no results: "path.LUA", and when that reports an error,
  // "path.OUT"; a path with an extension runs as it stands. `relative`: below the program folder.
  bool Include(const char *path, bool relative);
  // Runs a text chunk named "=(command line)"; errors are reported.
  bool DoString(const char *text);
  // Raises a Lua error with a printf-style message; never returns.
  [[noreturn]] void Error(const char *format, ...) __attribute__((format(printf, 2, 3)));

  lua_State *State() const { return state; }
  bool IsBorrowed() const { return borrowed; }

  // ---- stack helpers ----
  bool IsTable(int index) const;
  bool IsNumber(int index) const; // a number value; numeric strings do not count
  size_t RawLen(int index) const; // string bytes, table border, full userdata block; else 0
  int Type(int index) const;      // LUA_TNIL .. LUA_TTHREAD, -1 for no value
  bool IsTopFunction() const;
  // Pushes field `name` (null: the nil key) of the table on top by a raw read; answers its type.
  int GetField(const char *name);
  void PopFloat(float &out);
  // Element i of the table on top: false (out unchanged) for nil; a number is stored.
  bool GetTableFloat(lua_Integer i, float &out);
  bool GetTableInt(lua_Integer i, int64_t &out);
  void PushPoint2D(float x, float y);
  // Sets field `name` of the table on top to the number `value`; the table stays on top. A null
  // name is the nil key, which Lua refuses with its standard error.
  void SetFieldFloat(const char *name, float value);

  // ---- script values ----
  // Stores (name at a, value at b), erases (no value) or clears (a < 1 or an empty stack).
  void SetVariable(LuaVarMap &map, int a, int b);
  // Pushes the decoded value of the name at a, typed by the default at b (0 = none). Answers 1.
  int GetVariable(const LuaVarMap &map, int a, int b);
  // Reads the two-level table on top into the store and pops it; false (nothing changed) when
  // the top is no table.
  bool ReadIniTable(LuaIniStore &store);

  // ---- points, matrices and lists (the vector types) ----
  void PushMat3(const cMatrix3D &matrix);
  void PopVec3(cVertex3D &out);      // top must be a Vec3
  void PopVec3Xyz(cVector3D &out);   // top must be a Vec3
  void PopVec3OrTable(cVertex3D &out); // a Vec3 or a table {x, y, z, flags}
  // Lists append entries 1..n (raw length, raw reads); entries read before an error stay.
  void GetVertexList(std::vector<cVertex3D> &out, int index);
  void GetPointListArg2(std::vector<cVector3D> &out);
  void GetIntList(std::vector<int32_t> &out, int index);
  // Entries must be live element references (LuaCheckAtom rules); the list does not own them.
  void GetAtomList(std::vector<cAtom *> &out, int index);
  // ---- element references (LuaAtom.h) ----
  void PushAtom(cAtom *element);
  cAtom *CheckAtom(int index);
  void PopVertexList(std::vector<cVertex3D> &out);
  void PopPointList(std::vector<cVector3D> &out);
  void PopPoint2DList(std::vector<cPoint2D> &out);
  // Argument 2 as a point list (GetVertexList rules) narrowed to 2D points: x, y and the 16-bit
  // flags of each point, id 0 (the element constructors' point argument; LuaAtomNew.cpp).
  std::vector<cVertex2D> GetPoint2DListArg2();

private:
  bool OpenState(int flags, const cLuaLibraryList &libraries, lua_Alloc alloc, void *allocData);

  lua_State *state = nullptr;
  bool borrowed = false;
};

// The main script state of the program (opened by the main window, kept for the whole run).
cLua &LuaMainState();

// ---- protected calls and their report ------------------------------------------------------------

// Protected call of the function below its nargs arguments, with the traceback message handler
// and Ctrl-C (SIGINT) or an Escape key press (looked at while a script has run for a while)
// stopping the script with "interrupted!". Answers Lua's status (0 = success); the function and
// arguments are replaced by nresults results, or by the error object.
int LuaDoCall(lua_State *L, int nargs, int nresults);

// Puts string.find, match, gmatch and gsub in the state's string table with a matcher that calls
// the state's count hook as it goes (LuaPatterns.cpp): a step budget or Escape stops a pattern that
// backtracks without end, as it stops a loop. The open states have them.
void LuaInstallStoppablePatterns(lua_State *L);
// Puts string.rep and table.insert, remove, move, concat and sort in the state's libraries with loops
// that call the state's count hook as they go (LuaBoundedLibrary.cpp): a count, range or length
// the script gives is stopped by the budget or Escape; string.rep of nothing answers at once.
void LuaInstallBoundedLibraryCalls(lua_State *L);
// Calls the state's count hook (when it has one) as the virtual machine would between
// instructions: a library call that loops inside itself calls it every thousand steps or so, and
// the hook's error (the budget, Escape, Ctrl-C) ends the call there. Not called again from
// inside the hook itself.
void LuaCallCountHook(lua_State *L);
// The bytes the states opened without an allocator of their own may hold together in blocks
// larger than the small-block classes (strings, buffers, table arrays): past it an allocation
// fails and the script ends with Lua's "not enough memory". The default is half the machine's
// memory, at most 4 GiB. Answers the limit it replaces.
size_t LuaSetMemoryLimit(size_t bytes);
// How many LuaDoCall calls are running (nested): nonzero while a script runs.
int LuaRunningCalls();
// The count hook (every `count` instructions) that the state gets once one of its calls has run
// as long as the Escape watch waits before it looks at the keys (one to two tenths of a second),
// in place of the watch's one-shot look; the hook then looks at Escape itself. A state that bounds
// its scripts' steps so pays for counting them only in the calls that run that long. A null hook
// takes the state's off (do so before the state closes).
void LuaSetLongCallHook(lua_State *L, lua_Hook hook, int count);
// Whether Ctrl-C came during the running call and has not stopped it yet: a C function that waits
// (a download) asks it and gives up, and the script then ends with "interrupted!".
bool LuaInterruptRequested();
// After a failed call: traces the error object on top ("SOURCE: " line, then the message), keeps
// it as the last error, pops it and runs a full collection. A nil error object is popped and
// nothing else is done. Answers status.
int LuaReport(lua_State *L, int status);

// The last reported error: "SOURCE", a newline and the message, at most 510 characters; empty
// when none was reported since it was last cleared.
std::string LuaLastError();
// Empties the last error. The remote-request handler calls it when a request starts, so that a
// request that succeeds is never answered with an older failure.
void LuaClearLastError();
// The last error, emptied in the same step (the reply to a remote request).
std::string LuaTakeLastError();
// The last error as the user reads it in a box: the message without the "SOURCE" line and the
// stack traceback (both stay in the trace).
std::string LuaLastErrorForUser();
// The one box of a script the user ran that failed: its name and the last error.
void TellScriptFailed(const std::string &name);

// The script debug flag (tools.setDebug); LuaDebugPrintf writes only while it is on.
bool LuaDebugEnabled();
void SetLuaDebugEnabled(bool on);

// Trace line of at most 2047 characters, to the output window or the trace console.
void LuaTracePrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The script function print: its arguments (luaL_tolstring), tab-separated, as one trace line.
int LuaPrint(lua_State *L);
// While debugging is on: a text of at most 1023 characters, then a newline; a null format
// writes the newline alone.
void LuaDebugPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---- module registration -------------------------------------------------------------------------

// Walks or creates the nested tables of a dotted name from the table at index (0: the table on
// top, which the walk then replaces) and leaves the last one on the stack. Answers null, or the
// rest of the name from the part where a value that is no table blocks the path (the tables
// pushed are then popped).
const char *LuaFindTable(lua_State *L, int index, const char *name, int sizeHint);
// Registers functions as module `name` (dotted names allowed; an existing module is extended)
// or, for a null name, into the table on top; leaves the module table on the stack.
// A null function sets false.
void LuaOpenLib(lua_State *L, const char *name, const luaL_Reg *functions);
// luaL_newmetatable then luaL_setfuncs of the methods (no upvalues), the new table made with room
// for them all; leaves the metatable on the stack. An existing metatable of the name is extended.
void LuaNewMetatable(lua_State *L, const char *name, const luaL_Reg *methods);
