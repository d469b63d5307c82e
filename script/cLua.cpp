// The Lua host: opening and equipping states, running script files and chunks, the protected call
// with its Ctrl-C and Escape interrupts, the error report and the script trace output.
#include "cLua.h"

#include "BlockCache.h"
#include "LuaAtom.h"
#include "LuaColor.h"
#include "LuaCurves.h"
#include "LuaFstruct.h"
#include "LuaIni.h"
#include "LuaDb.h"
#include "LuaDialog.h"
#include "LuaGeo.h"
#include "LuaTools.h"
#include "LuaToolsUi.h"
#include "LuaView.h"
#include "LuaVecMat.h"
#include "MessageBoxes.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "ScriptStudio.h"
#include "TraceOutput.h"

extern "C" {
#include <lfs.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// ================================================================================================
// Kept last error, debug flag, interrupt target
// ================================================================================================

// "SOURCE", a newline and the message, cut at 510 characters (the size the remote-request reply
// has always had).
constexpr size_t kLastErrorCapacity = 511;
char gLastError[kLastErrorCapacity] = "";
bool gDebugEnabled = false;

// The state of the innermost LuaDoCall, read by the SIGINT handler.
lua_State *volatile gInterruptTarget = nullptr;
// Set by the handler; the stop hook and the end of LuaDoCall clear it.
volatile std::sig_atomic_t gInterruptRequested = 0;

// The user's stop: while scripts run, Escape ends them with "interrupted!", as it ends the long
// operations. A watch thread wakes every kEscapePollPeriod while calls run and sets a one-shot
// hook on the innermost running state when the same stretch of a call ran from one wake to the
// next (as the Ctrl-C handler sets its hook from a signal: lua_sethook may be called while the
// state runs); the hook looks at the key input once (PollEscapeKey, which turns the event loop
// with what it holds back). A stretch is a call from its start, or an outer call from the end of
// a call it made: a script waiting in a form (the event loop runs inside its call) leaves the
// hook set, but the short message function the form calls next is a stretch of its own, and the
// hook finds it is not the one it was set for and leaves the keys typed into the form alone. So
// scripts run without a hook (a count hook slows every instruction), and a short script, such as
// a key hook or a form's message function, leaves the keys typed meanwhile alone. Once Escape
// came, the hook stays at every instruction of each running state, also of outer calls, until the
// outermost call has ended: a script that catches errors (pcall in a loop) is stopped in its
// catching code too. (No call events: the message handler of the call must not be stopped.) Like
// Ctrl-C, it reaches the running state, not a coroutine it resumed.
constexpr std::chrono::milliseconds kEscapePollPeriod{100};
int gRunningCalls = 0;    // LuaDoCall nesting (the user-interface thread's)
bool gEscapeStop = false; // Escape came during the running calls

struct cEscapeWatch {
  std::mutex lock; // over gInterruptTarget's changes and the hooks set by LuaDoCall and the watch
  std::condition_variable wake;
  uint64_t call = 0;  // the outermost call running (0: none)
  uint64_t calls = 0; // outermost calls made so far
  uint64_t stretch = 0; // the running stretch: a new one at each call's start and nested call's end
  uint64_t armed = 0;   // the stretch the hook was set for
  bool started = false;
  bool idle = false; // the watch waits for a call (otherwise it looks again within a poll period)
  // The count hooks that take over from the watch's look on the states of calls that run long
  // (LuaSetLongCallHook).
  struct cLongCallHook {
    lua_State *state;
    lua_Hook hook;
    int count;
  };
  std::vector<cLongCallHook> longCallHooks;
};

// Made once and never destroyed: the watch thread waits on it until the process ends.
cEscapeWatch &EscapeWatch()
{
  static auto *watch = new cEscapeWatch;
  return *watch;
}

void LuaEscapeHook(lua_State *L, lua_Debug *);

void WatchEscapeKey()
{
  cEscapeWatch &watch = EscapeWatch();
  std::unique_lock<std::mutex> lock(watch.lock);
  for (;;) {
    watch.idle = true;
    watch.wake.wait(lock, [&] { return watch.call != 0; });
    watch.idle = false;
    // Calls come and go without waking the watch: it looks every poll period, and a call it finds
    // running at two looks (one period apart at least) gets the look at the key.
    uint64_t stretch = watch.stretch;
    for (;;) {
      const auto tick = std::chrono::steady_clock::now() + kEscapePollPeriod;
      while (watch.wake.wait_until(lock, tick) != std::cv_status::timeout) {
      }
      if (watch.call == 0)
        break;
      if (watch.stretch != stretch) {
        stretch = watch.stretch;
        continue;
      }
      lua_State *L = gInterruptTarget;
      if (L && lua_gethook(L) == nullptr) {
        watch.armed = stretch;
        lua_sethook(L, LuaEscapeHook, LUA_MASKCOUNT, 1);
      }
    }
  }
}

void LuaEscapeHook(lua_State *L, lua_Debug *)
{
  if (!gEscapeStop) {
    bool sameStretch = false;
    {
      cEscapeWatch &watch = EscapeWatch();
      std::lock_guard<std::mutex> guard(watch.lock);
      // One look for each wake of the watch, or the state's own count hook from now on.
      const auto own = std::find_if(watch.longCallHooks.begin(), watch.longCallHooks.end(),
                                    [&](const cEscapeWatch::cLongCallHook &h) { return h.state == L; });
      if (own != watch.longCallHooks.end())
        lua_sethook(L, own->hook, LUA_MASKCOUNT, own->count);
      else
        lua_sethook(L, nullptr, 0, 0);
      sameStretch = watch.armed == watch.stretch;
    }
    if (gRunningCalls == 0 || !sameStretch || !EscapePressed())
      return;
    gEscapeStop = true;
    std::lock_guard<std::mutex> guard(EscapeWatch().lock);
    lua_sethook(L, LuaEscapeHook, LUA_MASKCOUNT, 1);
  }
  luaL_error(L, "interrupted!");
}

void LuaStopHook(lua_State *L, lua_Debug *)
{
  lua_sethook(L, nullptr, 0, 0);
  gInterruptRequested = 0;
  luaL_error(L, "interrupted!");
}

// Does only what a signal handler may: resets the signal (a second Ctrl-C ends the program),
// raises the flag and sets a hook on the running state (lua_sethook is safe here).
void LuaSigintHandler(int signalNumber)
{
  std::signal(signalNumber, SIG_DFL);
  gInterruptRequested = 1;
  if (lua_State *L = gInterruptTarget)
    lua_sethook(L, LuaStopHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

// A string gets the traceback; nil stays nil; a value with __tostring gives its text; anything
// else (numbers included) "(no error message)".
int LuaMessageHandler(lua_State *L)
{
  if (lua_type(L, 1) == LUA_TSTRING) {
    luaL_traceback(L, L, lua_tostring(L, 1), 1);
    return 1;
  }
  if (lua_isnil(L, 1))
    return 1;
  if (luaL_callmeta(L, 1, "__tostring"))
    return 1;
  lua_pushliteral(L, "(no error message)");
  return 1;
}

// ================================================================================================
// What Lua prints, warns and panics, and the debug prompt: all to the trace output
// ================================================================================================

int LuaPanic(lua_State *L)
{
  const char *message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "error object is not a string";
  LuaTracePrintf("PANIC: unprotected error in call to Lua API (%s)\n", message);
  return 0; // Lua then ends the process
}

void WarnOff(void *ud, const char *message, int toContinue);
void WarnOn(void *ud, const char *message, int toContinue);
void WarnContinue(void *ud, const char *message, int toContinue);

// "@on" and "@off" switch the warnings; answers true for a control message.
bool WarnControl(lua_State *L, const char *message, int toContinue)
{
  if (toContinue || message[0] != '@')
    return false;
  if (std::strcmp(message + 1, "off") == 0)
    lua_setwarnf(L, WarnOff, L);
  else if (std::strcmp(message + 1, "on") == 0)
    lua_setwarnf(L, WarnOn, L);
  return true;
}

void WarnOff(void *ud, const char *message, int toContinue)
{
  WarnControl(static_cast<lua_State *>(ud), message, toContinue);
}

void WarnContinue(void *ud, const char *message, int toContinue)
{
  auto *L = static_cast<lua_State *>(ud);
  LuaTracePrintf("%s", message);
  if (toContinue) {
    lua_setwarnf(L, WarnContinue, L);
  } else {
    LuaTracePrintf("\n");
    lua_setwarnf(L, WarnOn, L);
  }
}

void WarnOn(void *ud, const char *message, int toContinue)
{
  if (WarnControl(static_cast<lua_State *>(ud), message, toContinue))
    return;
  LuaTracePrintf("Lua warning: ");
  WarnContinue(ud, message, toContinue);
}

// debug.debug: lines of at most 250 characters from standard input until "cont".
int LuaDebugPrompt(lua_State *L)
{
  for (;;) {
    char line[250];
    LuaTracePrintf("lua_debug> ");
    if (std::fgets(line, sizeof line, stdin) == nullptr || std::strcmp(line, "cont\n") == 0 ||
        std::strcmp(line, "cont") == 0)
      return 0;
    if (luaL_loadbuffer(L, line, std::strlen(line), "=(debug command)") != LUA_OK ||
        lua_pcall(L, 0, 0, 0) != LUA_OK)
      LuaTracePrintf("%s\n", luaL_tolstring(L, -1, nullptr));
    lua_settop(L, 0);
  }
}

// ================================================================================================
// Paths of script files
// ================================================================================================

// A file name as scripts and documents write it ("fabric\front.lua"), resolved below `folder`
// without regard to case when the exact name does not exist. Missing files keep the normalised
// name, so the load reports it.
std::string ResolveBelow(const std::string &folder, std::string_view name)
{
  std::string normal = mdlt::NormalizePath(name);
  if (auto found = mdlt::FindFileNoCase(folder, normal))
    return found->string();
  if (!normal.empty() && normal.front() == '/')
    return normal;
  return folder == "." ? normal : folder + "/" + normal;
}

// A name of the program folder: a leading separator does not make it absolute.
std::string ProgramPath(std::string_view name)
{
  std::string normal = mdlt::NormalizePath(name);
  while (!normal.empty() && normal.front() == '/')
    normal.erase(0, 1);
  return ResolveBelow(ProgramFolder(), normal);
}

// A path given to Include or to the file functions of scripts.
std::string ScriptPath(std::string_view path)
{
  const std::string normal = mdlt::NormalizePath(path);
  return ResolveBelow(!normal.empty() && normal.front() == '/' ? "/" : ".", normal);
}

// dofile, loadfile and io.open with backslash paths and names in another case: the first
// argument is resolved, then the original function (upvalue 1) runs.
int CallWithScriptPath(lua_State *L)
{
  if (lua_type(L, 1) == LUA_TSTRING) {
    const std::string path = ScriptPath(lua_tostring(L, 1));
    lua_pushlstring(L, path.data(), path.size());
    lua_replace(L, 1);
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

void WrapWithScriptPath(lua_State *L, const char *table, const char *name)
{
  if (table)
    lua_getglobal(L, table);
  else
    lua_pushglobaltable(L);
  if (lua_istable(L, -1) && lua_getfield(L, -1, name) == LUA_TFUNCTION) {
    lua_pushcclosure(L, CallWithScriptPath, 1);
    lua_setfield(L, -2, name);
  } else {
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// Loads a file by its resolved path with the given chunk mode ("b", "t" or "bt").
int LoadFile(lua_State *L, const std::string &path, const char *mode)
{
  return luaL_loadfilex(L, path.c_str(), mode);
}

// ================================================================================================
// Libraries of this folder
// ================================================================================================

void OpenFileSystem(lua_State *L)
{
  luaL_requiref(L, "lfs", luaopen_lfs, 1);
  lua_pop(L, 1);
}

// os.exit in the studio: the main window's close, as its close box (with the save question),
// instead of ending the process under the document; the script ends there, quietly (a nil error).
// Without a main window (batch runs) Lua's own os.exit (upvalue 1).
int LuaStudioExit(lua_State *L)
{
  if (HWND main = ScriptMainWindow()) {
    PostMessage(main, WM_CLOSE, 0, 0);
    lua_pushnil(L);
    return lua_error(L);
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

void OpenStandardLibraries(lua_State *L)
{
  static const luaL_Reg libraries[] = {
      {LUA_GNAME, luaopen_base},          {LUA_LOADLIBNAME, luaopen_package}, {LUA_COLIBNAME, luaopen_coroutine},
      {LUA_TABLIBNAME, luaopen_table},    {LUA_IOLIBNAME, luaopen_io},        {LUA_OSLIBNAME, luaopen_os},
      {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},    {LUA_UTF8LIBNAME, luaopen_utf8},
      {LUA_DBLIBNAME, luaopen_debug},
  };
  for (const luaL_Reg &library : libraries) {
    luaL_requiref(L, library.name, library.func, 1);
    lua_pop(L, 1);
  }
  lua_settop(L, 0);
  LuaInstallStoppablePatterns(L);
  LuaInstallBoundedLibraryCalls(L);

  lua_pushcfunction(L, LuaPrint);
  lua_setglobal(L, "print");
  lua_getglobal(L, LUA_DBLIBNAME);
  lua_pushcfunction(L, LuaDebugPrompt);
  lua_setfield(L, -2, "debug");
  lua_pop(L, 1);

  lua_getglobal(L, LUA_OSLIBNAME);
  lua_getfield(L, -1, "exit");
  lua_pushcclosure(L, LuaStudioExit, 1);
  lua_setfield(L, -2, "exit");
  lua_pop(L, 1);

  WrapWithScriptPath(L, nullptr, "dofile");
  WrapWithScriptPath(L, nullptr, "loadfile");
  WrapWithScriptPath(L, LUA_IOLIBNAME, "open");
  WrapWithScriptPath(L, LUA_IOLIBNAME, "lines");

  // Modules next to the program's scripts, as the program folder was on the Windows search path.
  lua_getglobal(L, LUA_LOADLIBNAME);
  lua_getfield(L, -1, "path");
  const std::string folder = ProgramFolder();
  std::string path = folder + "/?.lua;" + folder + "/?.LUA;";
  if (const char *old = lua_tostring(L, -1))
    path += old;
  lua_pop(L, 1);
  lua_pushlstring(L, path.data(), path.size());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
}

void FormatInto(char *buffer, size_t size, const char *format, va_list args)
{
  if (!format) {
    buffer[0] = '\0';
    return;
  }
  if (std::vsnprintf(buffer, size, format, args) < 0)
    buffer[0] = '\0';
}

} // namespace

// print: its arguments as luaL_tolstring shows them, tab-separated, as one trace line.
int LuaPrint(lua_State *L)
{
  const int n = lua_gettop(L);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (int i = 1; i <= n; ++i) {
    if (i > 1)
      luaL_addchar(&buffer, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&buffer);
  }
  luaL_addchar(&buffer, '\n');
  luaL_pushresult(&buffer);
  size_t length = 0;
  const char *text = lua_tolstring(L, -1, &length);
  TraceWrite(std::string_view(text, length));
  return 0;
}

// ================================================================================================
// The library list
// ================================================================================================

cLuaLibraryList cLuaLibraryList::Builtin()
{
  cLuaLibraryList list;
  list.Add(LuaLibrarySlot::Tools, "tools", 0, LuaOpenTools);
  list.Add(LuaLibrarySlot::MathExtras, "math additions", 0, LuaOpenMathExtras);
  list.Add(LuaLibrarySlot::Ini, "Ini", 0, LuaOpenIni);
  list.Add(LuaLibrarySlot::Db, "Db", 0, LuaOpenDb);
  list.Add(LuaLibrarySlot::Geo, "geo", 0, LuaOpenGeo);
  list.Add(LuaLibrarySlot::Curves, "BezierSurface, BezierCurve, SplineCurve", 0, LuaOpenCurves);
  list.Add(LuaLibrarySlot::Fstruct, "fstruct", 0, LuaOpenFstruct);
  list.Add(LuaLibrarySlot::FileSystem, "lfs", 0, OpenFileSystem);
  list.Add(LuaLibrarySlot::VectorTypes, "vector metatables", 0, LuaOpenVecMatMetatables);
  list.Add(LuaLibrarySlot::VectorTypes, "Vec3, Plane, Mat3", cLua::kOpenVectorTypes, LuaOpenVecMat);
  list.Add(LuaLibrarySlot::UserInterfaceTools, "user-interface tools", cLua::kOpenUserInterface, LuaOpenToolsUi);
  list.Add(LuaLibrarySlot::Dialog, "Dialog", cLua::kOpenUserInterface, LuaOpenDialog);
  list.Add(LuaLibrarySlot::Atom, "Atom", 0, LuaOpenAtom);
  list.Add(LuaLibrarySlot::View, "View", 0, LuaOpenView);
  list.Add(LuaLibrarySlot::Color, "Color", 0, LuaOpenColor);
  return list;
}

void cLuaLibraryList::Add(LuaLibrarySlot slot, const char *name, int requiredFlags, LuaLibraryOpen open)
{
  entries.push_back({slot, name, requiredFlags, open});
}

std::vector<cLuaLibrary> cLuaLibraryList::Ordered() const
{
  std::vector<cLuaLibrary> ordered = entries;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const cLuaLibrary &a, const cLuaLibrary &b) { return a.slot < b.slot; });
  return ordered;
}

void cLuaLibraryList::OpenAll(lua_State *L, int flags) const
{
  for (const cLuaLibrary &library : Ordered()) {
    if ((flags & library.requiredFlags) != library.requiredFlags || !library.open)
      continue;
    library.open(L);
    lua_settop(L, 0);
  }
}

cLuaLibraryList &LuaLibraries()
{
  static cLuaLibraryList list = cLuaLibraryList::Builtin();
  return list;
}

// ================================================================================================
// cLua
// ================================================================================================

cLua::~cLua() { Close(); }

void cLua::Close()
{
  if (state && !borrowed)
    lua_close(state);
  state = nullptr;
}

bool cLua::Open(int flags) { return Open(flags, LuaLibraries()); }

bool cLua::Open(int flags, const cLuaLibraryList &libraries) { return OpenState(flags, libraries, nullptr, nullptr); }

bool cLua::Open(int flags, lua_Alloc alloc, void *allocData) { return OpenState(flags, LuaLibraries(), alloc, allocData); }

namespace {

// A block that Lua grows or shrinks (a new size above zero): kept where its size class does not
// change, else moved. Out of line, so that the calls for a new or a freed block stay short.
[[gnu::noinline]] void *ResizeCachedBlock(cBlockCache &cache, void *block, size_t oldSize, size_t newSize)
{
  constexpr size_t kLargest = cBlockCache::kLargest;
  if (oldSize > kLargest && newSize > kLargest)
    return std::realloc(block, newSize);
  if (oldSize <= kLargest && newSize <= kLargest &&
      (oldSize - 1) / cache.Step() == (newSize - 1) / cache.Step())
    return block; // the block already spans its class (the cache's own step: either may be given)
  void *fresh = cache.Take(newSize); // malloc for a size above the classes
  if (!fresh)
    return nullptr;
  std::memcpy(fresh, block, std::min(oldSize, newSize));
  cache.Give(block, oldSize); // free for a size above the classes
  return fresh;
}

// The whole allocator; inline in the thread's own (a script's garbage is mostly new and freed
// small blocks).
[[gnu::always_inline]] inline void *CachedAlloc(cBlockCache &cache, void *block, size_t oldSize, size_t newSize)
{
  if (!block) // a new block: oldSize is Lua's object kind, not a size
    return newSize == 0 ? nullptr : cache.Take(newSize);
  if (newSize == 0) {
    cache.Give(block, oldSize); // free for a size of 0 or above the classes
    return nullptr;
  }
  return ResizeCachedBlock(cache, block, oldSize, newSize);
}

} // namespace

void *LuaCachedAlloc(cBlockCache &cache, void *block, size_t oldSize, size_t newSize)
{
  return CachedAlloc(cache, block, oldSize, newSize);
}

namespace {

// The freed blocks of the thread's states: a script's garbage (tables, closures, references,
// short strings) made again after each collection without going back to malloc. Any thread may
// free a block another one made (each is a plain malloc block).
constexpr size_t kLuaKeptBytes = size_t(4) << 20;
constinit thread_local cBlockCache luaMemory(kLuaKeptBytes); // closed by its destructor at the thread's end

// The bytes of the large blocks the states of LimitedAlloc hold, and their bound (LuaSetMemoryLimit).
// Small blocks are not counted: a script makes them one by one, each by an instruction or an
// element of a library loop, which the budget and Escape stop; a string, buffer or table array of
// any size is made by one call.
std::atomic<size_t> gLuaLargeBytes{0};
std::atomic<size_t> gLuaMemoryLimit{0}; // 0 until the default is worked out

size_t DefaultLuaMemoryLimit()
{
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  const size_t fourGiB = size_t(4) << 30;
  if (pages <= 0 || pageSize <= 0)
    return fourGiB;
  return std::min(fourGiB, size_t(pages) / 2 * size_t(pageSize));
}

size_t LuaMemoryLimit()
{
  size_t limit = gLuaMemoryLimit.load(std::memory_order_relaxed);
  if (limit == 0) {
    size_t unset = 0;
    gLuaMemoryLimit.compare_exchange_strong(unset, DefaultLuaMemoryLimit());
    limit = gLuaMemoryLimit.load(std::memory_order_relaxed);
  }
  return limit;
}

inline size_t CountedBytes(size_t size) { return size > cBlockCache::kLargest ? size : 0; }

[[gnu::noinline]] bool ReserveLuaBytes(size_t bytes)
{
  const size_t before = gLuaLargeBytes.fetch_add(bytes, std::memory_order_relaxed);
  if (before + bytes <= LuaMemoryLimit() && before + bytes >= before)
    return true;
  gLuaLargeBytes.fetch_sub(bytes, std::memory_order_relaxed);
  return false;
}

// The allocator of the states opened without one of their own, for any call (LimitedAlloc answers
// the common ones itself): the thread's block cache (plain malloc in sanitizer builds), large
// blocks counted against the limit. A refused block is a null answer: Lua collects, asks again,
// then raises "not enough memory".
[[gnu::noinline]] void *LimitedAllocAny(void *block, size_t oldSize, size_t newSize)
{
  const size_t was = block ? CountedBytes(oldSize) : 0;
  const size_t will = CountedBytes(newSize);
  if (will > was && !ReserveLuaBytes(will - was))
    return nullptr;
  void *result = nullptr;
  if constexpr (kBlockCacheInUse) {
    result = CachedAlloc(luaMemory, block, oldSize, newSize);
  } else if (newSize == 0) {
    std::free(block);
  } else {
    result = std::realloc(block, newSize);
  }
  if (newSize != 0 && !result) {
    if (will > was)
      gLuaLargeBytes.fetch_sub(will - was, std::memory_order_relaxed);
    return nullptr;
  }
  if (was > will)
    gLuaLargeBytes.fetch_sub(was - will, std::memory_order_relaxed);
  return result;
}

// Most calls make or free a small block, which the limit does not count: those take the cache
// at once, without the limit's bookkeeping around them (the same result as LimitedAllocAny).
void *LimitedAlloc(void *, void *block, size_t oldSize, size_t newSize)
{
  if constexpr (kBlockCacheInUse) {
    if (!block) {
      if (newSize - 1 < cBlockCache::kLargest)
        return luaMemory.Take(newSize);
    } else if (newSize == 0 && oldSize - 1 < cBlockCache::kLargest) {
      luaMemory.Give(block, oldSize);
      return nullptr;
    }
  }
  return LimitedAllocAny(block, oldSize, newSize);
}

} // namespace

size_t LuaSetMemoryLimit(size_t bytes)
{
  const size_t previous = LuaMemoryLimit();
  gLuaMemoryLimit.store(bytes == 0 ? DefaultLuaMemoryLimit() : bytes, std::memory_order_relaxed);
  return previous;
}

bool cLua::OpenState(int flags, const cLuaLibraryList &libraries, lua_Alloc alloc, void *allocData)
{
  Close();
  borrowed = false;
  if (!alloc)
    alloc = LimitedAlloc;
  lua_State *L = lua_newstate(alloc, allocData);
  if (!L)
    return false;
  lua_atpanic(L, LuaPanic);
  lua_setwarnf(L, WarnOff, L);
  // What the libraries register stays for the state's life: the collector, which would go over
  // the growing heap again and again while they do, starts once they are all in place, paced as
  // after a finished cycle (its next one when the heap has grown by as much again).
  lua_gc(L, LUA_GCSTOP);
  // The globals and the loaded modules made with room for what the libraries put there.
  lua_createtable(L, 0, 64);
  lua_rawseti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_createtable(L, 0, 32);
  lua_setfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  OpenStandardLibraries(L);
  libraries.OpenAll(L, flags);
  lua_settop(L, 0);
  lua_gc(L, LUA_GCRESTART);
  lua_gc(L, LUA_GCSTEP, -std::max(1, lua_gc(L, LUA_GCCOUNT)));
  state = L;
  return true;
}

bool cLua::DoFile(const char *name)
{
  if (!state || !name || !*name)
    return false;
  lua_State *L = state;
  int status;
  if (std::strchr(name, '.')) {
    status = LoadFile(L, ProgramPath(name), "bt");
  } else {
    status = LoadFile(L, ProgramPath(std::string(name) + ".OUT"), "b");
    if (status != LUA_OK) {
      lua_pop(L, 1); // passed over for the text file without a report
      status = LoadFile(L, ProgramPath(std::string(name) + ".LUA"), "t");
    }
  }
  if (status == LUA_OK)
    status = LuaDoCall(L, 0, 1);
  return LuaReport(L, status) == LUA_OK;
}

bool cLua::Include(const char *path, bool relative)
{
  if (!state || !path)
    return false;
  lua_State *L = state;
  const std::string given = path;
  auto run = [&](const std::string &name) {
    int status = LoadFile(L, relative ? ProgramPath(name) : ScriptPath(name), "bt");
    if (status == LUA_OK)
      status = LuaDoCall(L, 0, 0);
    return LuaReport(L, status);
  };
  // The extension test looks at the whole path, as written below the program folder.
  const std::string full = relative ? ProgramFolder() + "/" + given : given;
  if (full.size() < 5 || full[full.size() - 4] == '.')
    return run(given) == LUA_OK;
  if (run(given + ".LUA") == LUA_OK)
    return true;
  return run(given + ".OUT") == LUA_OK;
}

bool cLua::DoString(const char *text)
{
  if (!state || !text)
    return false;
  int status = luaL_loadbuffer(state, text, std::strlen(text), "=(command line)");
  if (status == LUA_OK)
    status = LuaDoCall(state, 0, 0);
  return LuaReport(state, status) == LUA_OK;
}

void cLua::Error(const char *format, ...)
{
  char message[1024];
  va_list args;
  va_start(args, format);
  FormatInto(message, sizeof message, format, args);
  va_end(args);
  luaL_error(state, "%s", message);
  std::abort(); // luaL_error does not return
}

cLua &LuaMainState()
{
  static cLua main;
  return main;
}

// ================================================================================================
// Protected call and report
// ================================================================================================

int LuaDoCall(lua_State *L, int nargs, int nresults)
{
  const int base = lua_gettop(L) - nargs;
  lua_pushcfunction(L, LuaMessageHandler);
  lua_insert(L, base);
  cEscapeWatch &watch = EscapeWatch();
  lua_State *outerTarget = nullptr;
  {
    std::lock_guard<std::mutex> guard(watch.lock);
    outerTarget = gInterruptTarget;
    gInterruptTarget = L;
    ++watch.stretch;
    if (gRunningCalls++ == 0) {
      gEscapeStop = false;
      watch.call = ++watch.calls;
      if (!watch.started) {
        watch.started = true;
        std::thread(WatchEscapeKey).detach();
      }
      if (watch.idle)
        watch.wake.notify_all();
    } else if (gEscapeStop && lua_gethook(L) == nullptr) {
      lua_sethook(L, LuaEscapeHook, LUA_MASKCOUNT, 1); // a call made after the stop ends at once
    }
  }
  auto previous = std::signal(SIGINT, LuaSigintHandler);
  const int status = lua_pcall(L, nargs, nresults, base);
  {
    std::lock_guard<std::mutex> guard(watch.lock);
    if (lua_gethook(L) == LuaEscapeHook)
      lua_sethook(L, nullptr, 0, 0);
    ++watch.stretch;
    if (--gRunningCalls == 0) {
      gEscapeStop = false;
      watch.call = 0; // the watch sees it at its next look
    } else if (gEscapeStop && outerTarget && lua_gethook(outerTarget) == nullptr) {
      lua_sethook(outerTarget, LuaEscapeHook, LUA_MASKCOUNT, 1); // the stop goes on outside
    }
    gInterruptTarget = outerTarget;
  }
  // An interrupt that came as the call ended must not stop the next one.
  if (gInterruptRequested) {
    if (lua_gethook(L) == LuaStopHook)
      lua_sethook(L, nullptr, 0, 0);
    gInterruptRequested = 0;
  }
  // The handler of an outer call (or the program's own) comes back, so Ctrl-C after a nested
  // call still stops the outer script.
  std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous);
  lua_remove(L, base);
  return status;
}

int LuaRunningCalls() { return gRunningCalls; }

void LuaSetLongCallHook(lua_State *L, lua_Hook hook, int count)
{
  cEscapeWatch &watch = EscapeWatch();
  std::lock_guard<std::mutex> guard(watch.lock);
  auto &hooks = watch.longCallHooks;
  hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [&](const cEscapeWatch::cLongCallHook &h) { return h.state == L; }),
              hooks.end());
  if (hook)
    hooks.push_back({L, hook, count});
}

bool LuaInterruptRequested() { return gInterruptRequested != 0; }

int LuaReport(lua_State *L, int status)
{
  if (status == LUA_OK || lua_gettop(L) == 0)
    return status;
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1); // not reported, but not left behind on a long-lived state either
    return status;
  }
  const char *message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)";
  LuaTracePrintf("%s: \n", "SOURCE");
  LuaTracePrintf("%s\n", message);
  std::snprintf(gLastError, sizeof gLastError, "SOURCE\n%s", message);
  lua_pop(L, 1);
  lua_gc(L, LUA_GCCOLLECT);
  return status;
}

std::string LuaLastError() { return gLastError; }

void LuaClearLastError() { gLastError[0] = '\0'; }

std::string LuaTakeLastError()
{
  std::string text = gLastError;
  gLastError[0] = '\0';
  return text;
}

std::string LuaLastErrorForUser()
{
  std::string why = gLastError;
  if (why.rfind("SOURCE\n", 0) == 0)
    why.erase(0, 7);
  if (const size_t trace = why.find("\nstack traceback:"); trace != std::string::npos)
    why.erase(trace);
  return why;
}

void TellScriptFailed(const std::string &name)
{
  const std::string why = LuaLastErrorForUser();
  const std::string text = "The script [" + name + "] failed" + (why.empty() ? std::string(".") : ":\n" + why);
  myErrorMsg("%s", text.c_str());
}

bool LuaDebugEnabled() { return gDebugEnabled; }

void SetLuaDebugEnabled(bool on) { gDebugEnabled = on; }

void LuaTracePrintf(const char *format, ...)
{
  char text[2048];
  va_list args;
  va_start(args, format);
  FormatInto(text, sizeof text, format, args);
  va_end(args);
  TraceWrite(text);
}

void LuaDebugPrintf(const char *format, ...)
{
  if (!gDebugEnabled)
    return;
  if (format) {
    char text[1024];
    va_list args;
    va_start(args, format);
    FormatInto(text, sizeof text, format, args);
    va_end(args);
    TraceWrite(text);
  }
  TraceWrite("\n");
}
