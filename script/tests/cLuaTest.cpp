// The Lua host: opening with flags and the library list, script file lookup, error reports,
// the kept last error, Ctrl-C, and what Lua prints.
#include "ScriptTestSupport.h"

#include "BlockCache.h"
#include "ChildProcess.h"
#include "LuaVecMat.h"
#include "ProgramFolder.h"
#include "QtTestFixture.h"
#include "ScriptStudio.h"
#include "TestEnvironment.h"
#include "WinQt.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path &path, const std::string &bytes)
{
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

int DumpWriter(lua_State *, const void *p, size_t size, void *ud)
{
  static_cast<std::string *>(ud)->append(static_cast<const char *>(p), size);
  return 0;
}

// A precompiled chunk of `source`: made by luac5.4 when the build found it, else by lua_dump.
std::string Precompiled(const std::string &source, const fs::path &folder)
{
#ifdef MDLT_LUAC
  const fs::path in = folder / "precompile-in.lua", out = folder / "precompile-out.luac";
  WriteFile(in, source);
  mdlt::cChildProcess luac;
  mdlt::ChildProcessOptions options;
  options.arguments = {MDLT_LUAC, "-o", out.string(), in.string()};
  std::string error;
  if (luac.Start(options, &error) && luac.Wait(30000) && luac.ExitCode() == 0) {
    std::ifstream file(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  ADD_FAILURE() << "luac5.4 failed: " << error;
#else
  (void)folder;
#endif
  lua_State *L = luaL_newstate();
  std::string bytes;
  EXPECT_EQ(luaL_loadstring(L, source.c_str()), LUA_OK);
  lua_dump(L, DumpWriter, &bytes, 0);
  lua_close(L);
  return bytes;
}

// ================================================================================================
// Opening
// ================================================================================================

struct OpenCase {
  int flags;
  bool vectorGlobals;
};

class OpenFlags : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFlags, GlobalsFollowTheFlagsWhileTheAlwaysPresentBindingsStay)
{
  cLua lua;
  ASSERT_TRUE(lua.Open(GetParam().flags));
  lua_State *L = lua.State();
  for (const char *name : {"Vec3", "Plane", "Mat3"}) {
    lua_getglobal(L, name);
    EXPECT_EQ(!lua_isnil(L, -1), GetParam().vectorGlobals) << name;
    lua_pop(L, 1);
  }
  for (const char *chunk : {"assert(type(Color) == 'function')", "assert(type(Ini) == 'function')",
                            "assert(type(tools.fstruct) == 'function')", "assert(type(lfs.currentdir) == 'function')",
                            "assert(package.loaded.lfs == lfs)", "assert(debug and io and os and utf8)"})
    EXPECT_TRUE(lua.DoString(chunk)) << chunk << "\n" << LuaLastError();
  EXPECT_EQ(lua_gettop(L), 0);
}

INSTANTIATE_TEST_SUITE_P(Flags, OpenFlags,
                         ::testing::Values(OpenCase{0, false}, OpenCase{1, true}, OpenCase{2, false},
                                           OpenCase{255, true}));

TEST(cLua, VectorValuesPushedIntoAStateOpenedWithoutTheTypesHaveTheirMethods)
{
  cLua lua;
  ASSERT_TRUE(lua.Open(0));
  lua_State *L = lua.State();
  cVertex3D v;
  v.x = 3;
  v.y = 4;
  LuaPushVec3(L, &v);
  lua_setglobal(L, "v");
  LuaPushMat3(L, nullptr)->m[12] = 0; // content filled by the caller
  lua_pop(L, 1);
  ASSERT_TRUE(lua.DoString("assert(v:length() == 5); assert(tostring(v) == 'Vec3(3, 4, 0, 0x0)')")) << LuaLastError();
}

TEST(cLua, OpenAgainGivesAFreshStateAndBorrowedWrappersCloseNothing)
{
  cLua lua;
  ASSERT_TRUE(lua.Open(cLua::kOpenAll));
  ASSERT_TRUE(lua.DoString("leftover = 1"));
  {
    cLua borrowed(lua.State());
    EXPECT_TRUE(borrowed.IsBorrowed());
  }
  ASSERT_TRUE(lua.DoString("assert(leftover == 1)")) << LuaLastError();
  ASSERT_TRUE(lua.Open(cLua::kOpenAll));
  EXPECT_TRUE(lua.DoString("assert(leftover == nil)")) << LuaLastError();
}

// The collector, held back while the libraries register, runs in every opened state: garbage made
// by a script is collected, and the globals and modules the libraries put in place are all there.
TEST(cLua, AnOpenedStateCollectsItsGarbage)
{
  cLua lua;
  ASSERT_TRUE(lua.Open(cLua::kOpenAll));
  EXPECT_TRUE(lua.DoString("assert(collectgarbage('isrunning'))\n"
                           "assert(package.loaded.string == string and package.loaded._G == _G and _G.math == math)\n"
                           "local start, most = collectgarbage('count'), 0\n"
                           "for i = 1, 200000 do local t = {i, i, i} if i % 5000 == 0 then\n"
                           "  most = math.max(most, collectgarbage('count')) end end\n"
                           "assert(most < start + 4096, most - start)"))
      << LuaLastError();
}

// The allocator of opened states over a cache of freed blocks: a block keeps its bytes through
// every change of size (within its class, to another class, to and from malloc's large blocks),
// a freed small block is kept and handed out again for its class, a large one is not kept.
TEST(cLua, TheCachedAllocatorKeepsABlocksBytesThroughEverySize)
{
  cBlockCache cache(64 * 1024);
  auto fill = [](void *block, size_t size, int seed) {
    for (size_t i = 0; i < size; ++i)
      static_cast<unsigned char *>(block)[i] = static_cast<unsigned char>(seed + i * 7);
  };
  auto holds = [](const void *block, size_t size, int seed) {
    for (size_t i = 0; i < size; ++i)
      if (static_cast<const unsigned char *>(block)[i] != static_cast<unsigned char>(seed + i * 7))
        return false;
    return true;
  };
  // A null block's old size is Lua's object kind: never copied from.
  void *block = LuaCachedAlloc(cache, nullptr, LUA_TTABLE, 24);
  ASSERT_NE(block, nullptr);
  fill(block, 24, 0);
  size_t size = 24;
  // Within a class the block stays where it is; between classes (or to and from a large block) it
  // moves; between two large sizes malloc's realloc decides (-1).
  const struct {
    size_t to;
    int samePlace;
  } steps[] = {{30, 1},   {32, 1},   {33, 0},    {200, 0}, {1024, 0}, {1025, 0},
               {4000, -1}, {3000, -1}, {1000, 0}, {17, 0},  {1, 0},     {16, 1}};
  for (int k = 0; k < int(std::size(steps)); ++k) {
    void *moved = LuaCachedAlloc(cache, block, size, steps[k].to);
    ASSERT_NE(moved, nullptr) << steps[k].to;
    if (steps[k].samePlace >= 0) {
      EXPECT_EQ(moved == block, steps[k].samePlace == 1) << size << " -> " << steps[k].to;
    }
    EXPECT_TRUE(holds(moved, std::min(size, steps[k].to), k)) << size << " -> " << steps[k].to;
    block = moved;
    size = steps[k].to;
    fill(block, size, k + 1);
  }
  const size_t kept = cache.KeptBytes();
  EXPECT_EQ(LuaCachedAlloc(cache, block, size, 0), nullptr);
  EXPECT_EQ(cache.KeptBytes(), kept + 16);
  EXPECT_EQ(LuaCachedAlloc(cache, nullptr, LUA_TSTRING, 9), block);
  void *large = LuaCachedAlloc(cache, nullptr, LUA_TSTRING, 5000);
  ASSERT_NE(large, nullptr);
  std::memset(large, 3, 5000);
  const size_t before = cache.KeptBytes();
  LuaCachedAlloc(cache, large, 5000, 0);
  EXPECT_EQ(cache.KeptBytes(), before);
  LuaCachedAlloc(cache, block, 9, 0);

  // A cache of 8-byte classes: a block keeps its place only within its own class.
  cBlockCache fine(64 * 1024, cBlockCache::kFineStep);
  void *small = LuaCachedAlloc(fine, nullptr, LUA_TSTRING, 40);
  ASSERT_NE(small, nullptr);
  fill(small, 40, 5);
  void *grown = LuaCachedAlloc(fine, small, 40, 48);
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(grown, small) << "40 and 48 bytes are two classes of the fine cache";
  EXPECT_TRUE(holds(grown, 40, 5));
  fill(grown, 48, 6);
  EXPECT_EQ(LuaCachedAlloc(fine, grown, 48, 41), grown);
  EXPECT_TRUE(holds(grown, 41, 6));
  LuaCachedAlloc(fine, grown, 41, 0);

  // A whole state over it: tables and strings of every size made, grown, dropped and collected.
  lua_State *L = lua_newstate(
      [](void *ud, void *ptr, size_t oldSize, size_t newSize) {
        return LuaCachedAlloc(*static_cast<cBlockCache *>(ud), ptr, oldSize, newSize);
      },
      &cache);
  ASSERT_NE(L, nullptr);
  luaL_openlibs(L);
  ASSERT_EQ(luaL_dostring(L, "local sum = 0\n"
                             "for round = 1, 30 do\n"
                             "  local t, keys = {}, {}\n"
                             "  for i = 1, 300 do t[i] = i * round; keys['k' .. i] = string.rep('x', i * 7) end\n"
                             "  for i = 1, 300 do sum = sum + t[i] + #keys['k' .. i] end\n"
                             "  collectgarbage()\n"
                             "end\n"
                             "assert(sum == 45150 * (465 + 210), sum)"),
            LUA_OK)
      << lua_tostring(L, -1);
  lua_close(L);
  EXPECT_GT(cache.KeptBytes(), 0u);
  EXPECT_LE(cache.KeptBytes(), 64u * 1024);
}

// The allocator of a state opened without one of its own: blocks up to the cache's largest class
// are never refused, whatever the limit, and each holds all its bytes (many at once, none
// overlapping another); a larger block, new or grown from a small one, is counted against the
// limit and refused above it, the small block then left as it was.
TEST(cLua, TheStatesAllocatorRefusesOnlyLargeBlocksAboveTheLimit)
{
  cLua lua;
  ASSERT_TRUE(lua.Open(0));
  void *data = nullptr;
  const lua_Alloc alloc = lua_getallocf(lua.State(), &data);
  const size_t limit = LuaSetMemoryLimit(1);
  struct Block {
    unsigned char *bytes;
    size_t size;
  };
  std::vector<Block> blocks;
  for (int round = 0; round < 2; ++round) {
    for (size_t size : {size_t(1), size_t(8), size_t(16), size_t(17), size_t(100), size_t(1000), cBlockCache::kLargest})
      for (int copy = 0; copy < 20; ++copy) {
        auto *bytes = static_cast<unsigned char *>(alloc(data, nullptr, LUA_TTABLE, size));
        ASSERT_NE(bytes, nullptr) << size;
        std::memset(bytes, int(blocks.size() & 0xff), size);
        blocks.push_back({bytes, size});
      }
    for (size_t k = 0; k < blocks.size(); ++k)
      for (size_t i = 0; i < blocks[k].size; ++i)
        ASSERT_EQ(blocks[k].bytes[i], (unsigned char)(k & 0xff)) << blocks[k].size << " byte " << i;
    // The first round's blocks go back to the cache, which hands them out again in the second.
    for (const Block &block : blocks)
      EXPECT_EQ(alloc(data, block.bytes, block.size, 0), nullptr);
    blocks.clear();
  }
  EXPECT_EQ(alloc(data, nullptr, LUA_TSTRING, cBlockCache::kLargest + 1), nullptr);
  EXPECT_EQ(alloc(data, nullptr, LUA_TSTRING, 5000), nullptr);
  auto *small = static_cast<unsigned char *>(alloc(data, nullptr, LUA_TSTRING, 40));
  ASSERT_NE(small, nullptr);
  std::memset(small, 7, 40);
  EXPECT_EQ(alloc(data, small, 40, 5000), nullptr);
  EXPECT_EQ(small[0], 7);
  EXPECT_EQ(small[39], 7);
  LuaSetMemoryLimit(limit);
  void *large = alloc(data, small, 40, 5000);
  ASSERT_NE(large, nullptr) << "under the limit the block grows";
  EXPECT_EQ(static_cast<unsigned char *>(large)[39], 7);
  EXPECT_EQ(alloc(data, large, 5000, 0), nullptr);
}

std::vector<std::string> gOpened;

TEST(cLuaLibraryList, OpensBySlotThenByOrderOfAddingAndHonoursTheFlags)
{
  cLuaLibraryList list;
  list.Add(LuaLibrarySlot::Color, "color", 0, [](lua_State *) { gOpened.push_back("color"); });
  list.Add(LuaLibrarySlot::Tools, "tools", 0, [](lua_State *) { gOpened.push_back("tools"); });
  list.Add(LuaLibrarySlot::Dialog, "dialog", cLua::kOpenUserInterface,
           [](lua_State *) { gOpened.push_back("dialog"); });
  list.Add(LuaLibrarySlot::Tools, "tools2", 0, [](lua_State *L) {
    gOpened.push_back("tools2");
    lua_pushinteger(L, 1); // left on the stack: the host empties it
  });
  gOpened.clear();
  cLua lua;
  ASSERT_TRUE(lua.Open(cLua::kOpenVectorTypes, list));
  EXPECT_EQ(gOpened, (std::vector<std::string>{"tools", "tools2", "color"}));
  EXPECT_EQ(lua_gettop(lua.State()), 0);
  gOpened.clear();
  ASSERT_TRUE(lua.Open(cLua::kOpenAll, list));
  EXPECT_EQ(gOpened, (std::vector<std::string>{"tools", "tools2", "dialog", "color"}));
}

// ================================================================================================
// Script files
// ================================================================================================

class ScriptFiles : public ScriptFixture {
protected:
  void SetUp() override
  {
    ScriptFixture::SetUp();
    savedFolder = ProgramFolder();
    folder = mdlt::testing::MakeTempDir("program");
    SetProgramFolder(folder.string());
  }
  void TearDown() override { SetProgramFolder(savedFolder); }
  // DoFile's first result as text, or "failed".
  std::string DoFileResult(const char *name)
  {
    lua_State *L = lua.State();
    if (!lua.DoFile(name))
      return "failed";
    std::string text = luaL_tolstring(L, -1, nullptr);
    lua_settop(L, 0);
    return text;
  }
  fs::path folder;
  std::string savedFolder;
};

TEST_F(ScriptFiles, DoFileRunsThePrecompiledChunkBeforeTheTextOne)
{
  WriteFile(folder / "Modelith.LUA", "return 'text'");
  EXPECT_EQ(DoFileResult("Modelith"), "text");
  WriteFile(folder / "Modelith.OUT", Precompiled("return 'compiled'", folder));
  EXPECT_EQ(DoFileResult("Modelith"), "compiled");
  // Lookups ignore case, as on the system the scripts come from.
  EXPECT_EQ(DoFileResult("modelith"), "compiled");
}

TEST_F(ScriptFiles, DoFileTakesTextOnlyFromLuaAndPrecompiledOnlyFromOut)
{
  WriteFile(folder / "a.OUT", "return 'text in OUT'");
  WriteFile(folder / "a.LUA", "return 'lua'");
  EXPECT_EQ(DoFileResult("a"), "lua"); // the text .OUT is passed over without a report
  EXPECT_EQ(LuaLastError(), "");
  fs::remove(folder / "a.OUT");
  WriteFile(folder / "a.LUA", Precompiled("return 'compiled in LUA'", folder));
  EXPECT_EQ(DoFileResult("a"), "failed");
  EXPECT_NE(LuaLastError().find("attempt to load a binary chunk"), std::string::npos) << LuaLastError();
}

TEST_F(ScriptFiles, DoFileOfANameWithADotRunsItAsItStandsTextOrBinary)
{
  WriteFile(folder / "name.txt", Precompiled("return 'dotted'", folder));
  EXPECT_EQ(DoFileResult("name.txt"), "dotted");
  WriteFile(folder / "sub" / "t.lua", "return 'sub'");
  EXPECT_EQ(DoFileResult("\\sub\\t.lua"), "sub"); // backslash path, leading separator
}

TEST_F(ScriptFiles, DoFileKeepsTheFirstResultOrNil)
{
  WriteFile(folder / "two.LUA", "return 1, 2");
  WriteFile(folder / "none.LUA", "local x = 1");
  EXPECT_EQ(DoFileResult("two"), "1");
  EXPECT_EQ(DoFileResult("none"), "nil");
  EXPECT_EQ(DoFileResult(""), "failed");
  EXPECT_FALSE(lua.DoFile(nullptr));
}

TEST_F(ScriptFiles, IncludeTriesTheTextFileFirstAndReportsItsFailureBeforeTheOutFile)
{
  WriteFile(folder / "x.OUT", Precompiled("included = 'out'", folder));
  EXPECT_TRUE(lua.Include("x", true));
  EXPECT_NE(LuaLastError().find("x.LUA"), std::string::npos) << LuaLastError();
  EXPECT_EQ(Eval("included"), "out");
  WriteFile(folder / "x.LUA", "included = 'lua'");
  EXPECT_TRUE(lua.Include("x", true));
  EXPECT_EQ(Eval("included"), "lua");
}

TEST_F(ScriptFiles, IncludeAcceptsBackslashPathsAndAbsolutePaths)
{
  WriteFile(folder / "Sub" / "y.lua", "fromSub = true");
  EXPECT_TRUE(lua.Include("sub\\Y.lua", true)) << LuaLastError();
  EXPECT_EQ(Eval("fromSub"), "true");
  WriteFile(folder / "abs.lua", "fromAbsolute = 7");
  EXPECT_TRUE(lua.Include((folder / "abs").string().c_str(), false)) << LuaLastError(); // ".LUA" found without case
  EXPECT_EQ(Eval("fromAbsolute"), "7");
  EXPECT_FALSE(lua.Include((folder / "missing.lua").string().c_str(), false));
}

TEST_F(ScriptFiles, ScriptFileFunctionsTakeBackslashPaths)
{
  WriteFile(folder / "Data" / "v.txt", "payload");
  const std::string chunk = "local f = assert(io.open([[" + folder.string() +
                            "\\data\\V.TXT]])); got = f:read('a'); f:close()";
  EXPECT_EQ(Run(chunk), "");
  EXPECT_EQ(Eval("got"), "payload");
}

// ================================================================================================
// Errors and their report
// ================================================================================================

TEST_F(ScriptFixture, RuntimeErrorsAreKeptWithTheirTraceback)
{
  cTraceCapture trace;
  const std::string error = Run("local function f() error('boom') end\nf()");
  EXPECT_EQ(error.rfind("SOURCE\n(command line):1: boom", 0), 0u) << error;
  EXPECT_NE(error.find("stack traceback:"), std::string::npos) << error;
  EXPECT_EQ(trace.Text().rfind("SOURCE: \n(command line):1: boom", 0), 0u) << trace.Text();
  EXPECT_EQ(lua_gettop(lua.State()), 0);
}

TEST_F(ScriptFixture, LoadErrorsHaveNoTraceback)
{
  const std::string error = Run("x = = 1");
  EXPECT_EQ(error.rfind("SOURCE\n(command line):1:", 0), 0u) << error;
  EXPECT_EQ(error.find("stack traceback"), std::string::npos);
}

TEST_F(ScriptFixture, TheKeptErrorIsCutAt510Characters)
{
  const std::string error = Run("error(string.rep('x', 600), 0)");
  EXPECT_EQ(error, "SOURCE\n" + std::string(503, 'x'));
}

struct ErrorObjectCase {
  const char *chunk;
  const char *kept;
};

class ErrorObjects : public ScriptFixture, public ::testing::WithParamInterface<ErrorObjectCase> {};

TEST_P(ErrorObjects, BecomeTextsThroughTheMessageHandler)
{
  EXPECT_EQ(Run(GetParam().chunk), GetParam().kept);
  EXPECT_EQ(lua_gettop(lua.State()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorObjects,
    ::testing::Values(ErrorObjectCase{"error({})", "SOURCE\n(no error message)"},
                      ErrorObjectCase{"error(42)", "SOURCE\n(no error message)"},
                      ErrorObjectCase{"error(setmetatable({}, {__tostring = function() return 'mine' end}))",
                                      "SOURCE\nmine"},
                      ErrorObjectCase{"error(setmetatable({}, {__tostring = function() return 5 end}))",
                                      "SOURCE\n(error object is not a string)"}));

TEST_F(ScriptFixture, ANilErrorObjectIsNotReportedAndNotLeftOnTheStack)
{
  ASSERT_NE(Run("error('earlier', 0)"), "");
  const std::string earlier = LuaLastError();
  lua_State *L = lua.State();
  for (int i = 0; i < 3; ++i) {
    // Regression: the nil stayed on the long-lived main state, one more at each failure.
    EXPECT_FALSE(lua.DoString("error(nil)"));
    EXPECT_EQ(lua_gettop(L), 0);
  }
  ASSERT_EQ(luaL_loadstring(L, "error()"), LUA_OK);
  EXPECT_EQ(LuaReport(L, LuaDoCall(L, 0, 0)), LUA_ERRRUN);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(earlier.rfind("SOURCE\nearlier\nstack traceback:", 0), 0u) << earlier;
  EXPECT_EQ(LuaLastError(), earlier); // nil errors keep nothing
}

TEST_F(ScriptFixture, TheLastErrorOutlivesSuccessesUntilClearedOrTaken)
{
  EXPECT_FALSE(lua.DoString("error('first', 0)"));
  EXPECT_FALSE(lua.DoString("error('second', 0)"));
  EXPECT_TRUE(lua.DoString("x = 1"));
  EXPECT_EQ(LuaTakeLastError().rfind("SOURCE\nsecond\n", 0), 0u);
  EXPECT_EQ(LuaTakeLastError(), "");
  EXPECT_FALSE(lua.DoString("error('third', 0)"));
  // A remote request starting clears it, so its own success is not answered with "third".
  LuaClearLastError();
  EXPECT_TRUE(lua.DoString("x = 2"));
  EXPECT_EQ(LuaLastError(), "");
}

std::atomic<bool> gLoopStarted{false};

int MarkStarted(lua_State *)
{
  gLoopStarted = true;
  return 0;
}

void IgnoreSignal(int) {}

TEST_F(ScriptFixture, CtrlCStopsAnEndlessLoopAndLeavesTheStateUsable)
{
  // The handler the program had before is ours again after each call.
  auto outside = std::signal(SIGINT, IgnoreSignal);
  lua_register(lua.State(), "started", MarkStarted);
  gLoopStarted = false;
  std::thread interrupter([] {
    while (!gLoopStarted)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::raise(SIGINT);
  });
  const std::string error = Run("started() while true do end");
  interrupter.join();
  EXPECT_NE(error.find("interrupted!"), std::string::npos) << error;
  EXPECT_EQ(std::signal(SIGINT, IgnoreSignal), IgnoreSignal);
  EXPECT_EQ(Run("y = 1 + 1"), "");
  EXPECT_EQ(Eval("y"), "2");
  std::signal(SIGINT, outside);
}

// ================================================================================================
// Stopping and ending scripts in the studio: Escape, os.exit
// ================================================================================================

std::vector<UINT> gMainCloses; // WM_CLOSE as the main window received it

LRESULT StudioMainProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_CLOSE) {
    gMainCloses.push_back(message);
    return 0; // the studio asks its question here; the window stays
  }
  return DefWindowProc(h, message, wParam, lParam);
}

class StudioScripts : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    InstallElementScriptHost();
    ASSERT_TRUE(lua.Open(cLua::kOpenAll));
    RegisterWindowClass("StudioScriptsMain", StudioMainProc);
    studio.main = CreateWindowEx(0, "StudioScriptsMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr);
    SetScriptStudio(&studio);
    ProcessEvents();
    gMainCloses.clear();
  }
  void TearDown() override
  {
    SetScriptStudio(nullptr);
    DestroyWindow(studio.main);
    lua.Close();
    DeleteUnheldRegisteredAtoms();
  }
  // A key press typed into the studio, queued as the user's keys are.
  void Type(Qt::Key key)
  {
    QCoreApplication::postEvent(WidgetOfWindow(studio.main), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
  }
  std::string Run(const std::string &chunk)
  {
    LuaClearLastError();
    return lua.DoString(chunk.c_str()) ? std::string() : LuaLastError();
  }
  cLua lua;
  cScriptStudioDouble studio;
};

// A script that loops for ever froze the studio (only a signal stopped it): Escape stops it with
// its error, also when it catches errors in its loop, and the state runs the next script.
TEST_F(StudioScripts, EscapeStopsARunningScriptWithItsError)
{
  for (const char *chunk : {"while true do end", "while true do pcall(function() while true do end end) end",
                            "local function f() return 1 + f() end while true do pcall(f) end"}) {
    SCOPED_TRACE(chunk);
    Type(Qt::Key_A);
    Type(Qt::Key_Escape);
    const std::string error = Run(chunk);
    EXPECT_NE(error.find("interrupted!"), std::string::npos) << error;
  }
  EXPECT_EQ(Run("y = 1 + 1"), "");
  EXPECT_EQ(EvalResults(lua.State(), "y"), "2");
}

// A short script (a key hook) does not look at the keys: the Escape typed meanwhile stays queued.
TEST_F(StudioScripts, AShortScriptLeavesTheKeysAlone)
{
  Type(Qt::Key_Escape);
  EXPECT_EQ(Run("local n = 0 for i = 1, 1000 do n = n + i end"), "");
  EXPECT_TRUE(PollEscapeKey());
}

// A script waiting in a form: its call runs the event loop for long, and the form's message
// function, a short call of its own, took away the keys typed into the form meanwhile.
HWND gFormMain = nullptr;
int WaitInFormThenCall(lua_State *L)
{
  std::this_thread::sleep_for(std::chrono::milliseconds(350)); // the watch looks more than twice
  QCoreApplication::postEvent(WidgetOfWindow(gFormMain), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  lua_pushvalue(L, 1);
  lua_pushinteger(L, LuaDoCall(L, 0, 0));
  return 1;
}

TEST_F(StudioScripts, AFormsMessageFunctionLeavesTheKeysAlone)
{
  gFormMain = studio.main;
  lua_register(lua.State(), "wait_then_call", WaitInFormThenCall);
  EXPECT_EQ(Run("status = wait_then_call(function() local n = 0 for i = 1, 1000 do n = n + i end end)"), "");
  EXPECT_EQ(EvalResults(lua.State(), "status"), "0");
  EXPECT_TRUE(PollEscapeKey());
  // A message function that loops is still stopped by the Escape typed meanwhile, and so is the
  // script around it.
  const std::string error = Run("wait_then_call(function() while true do end end) after = 1");
  EXPECT_NE(error.find("interrupted!"), std::string::npos) << error;
  EXPECT_EQ(EvalResults(lua.State(), "after"), "nil");
}

// os.exit ended the studio at once, without the save question: it asks the main window to close,
// as its close box does (posted, handled once the script is over), and ends the script quietly.
TEST_F(StudioScripts, OsExitClosesTheMainWindowTheNormalWay)
{
  EXPECT_EQ(Run("os.exit(3) x = 1"), "");
  EXPECT_EQ(EvalResults(lua.State(), "x"), "nil");
  EXPECT_TRUE(gMainCloses.empty());
  ProcessEvents();
  EXPECT_EQ(gMainCloses, std::vector<UINT>{WM_CLOSE});
  EXPECT_EQ(Run("z = 1"), "");
}

// ================================================================================================
// Trace output
// ================================================================================================

TEST_F(ScriptFixture, PrintAndWarningsGoToTheTraceOutput)
{
  cTraceCapture trace;
  EXPECT_EQ(Run("print(1, 'a', nil, 2.5)"), "");
  EXPECT_EQ(trace.Text(), "1\ta\tnil\t2.5\n");
  trace.Clear();
  EXPECT_EQ(Run("warn('not shown')"), "");
  EXPECT_EQ(trace.Text(), "");
  EXPECT_EQ(Run("warn('@on') warn('hello ', 'world')"), "");
  EXPECT_EQ(trace.Text(), "Lua warning: hello world\n");
}

TEST(LuaDebugPrintf, WritesOnlyWhileDebuggingIsOn)
{
  cTraceCapture trace;
  SetLuaDebugEnabled(false);
  LuaDebugPrintf("%d", 1);
  LuaDebugPrintf(nullptr);
  EXPECT_EQ(trace.Text(), "");
  SetLuaDebugEnabled(true);
  LuaDebugPrintf("value %d", 7);
  LuaDebugPrintf(nullptr);
  SetLuaDebugEnabled(false);
  EXPECT_EQ(trace.Text(), "value 7\n\n");
}

// ================================================================================================
// Module registration
// ================================================================================================

int ReturnOne(lua_State *L)
{
  lua_pushinteger(L, 1);
  return 1;
}

int ReturnTwo(lua_State *L)
{
  lua_pushinteger(L, 2);
  return 1;
}

TEST_F(ScriptFixture, OpenLibExtendsAModuleAndCreatesDottedNames)
{
  lua_State *L = lua.State();
  const luaL_Reg first[] = {{"one", ReturnOne}, {"off", nullptr}, {nullptr, nullptr}};
  const luaL_Reg second[] = {{"two", ReturnTwo}, {nullptr, nullptr}};
  LuaOpenLib(L, "mine", first);
  lua_pop(L, 1);
  LuaOpenLib(L, "mine", second);
  lua_pop(L, 1);
  LuaOpenLib(L, "deep.er", second);
  lua_pop(L, 1);
  EXPECT_EQ(Eval("mine.one() + mine.two()"), "3");
  EXPECT_EQ(Eval("mine.off"), "false");
  EXPECT_EQ(Eval("deep.er.two()"), "2");
  EXPECT_EQ(Eval("package.loaded['deep.er'] == deep.er"), "true");
  EXPECT_EQ(lua_gettop(L), 0);
}

int OpenConflict(lua_State *L)
{
  const luaL_Reg list[] = {{"two", ReturnTwo}, {nullptr, nullptr}};
  LuaOpenLib(L, "a.b", list);
  return 0;
}

TEST_F(ScriptFixture, OpenLibRefusesANameBlockedByAValue)
{
  lua_State *L = lua.State();
  ASSERT_EQ(Run("a = 5"), "");
  lua_pushcfunction(L, OpenConflict);
  ASSERT_NE(LuaDoCall(L, 0, 0), LUA_OK);
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("name conflict for module 'a.b'"), std::string::npos);
  lua_pop(L, 1);
}

TEST_F(ScriptFixture, FindTableAnswersTheRestOfTheNameWhereAValueBlocksIt)
{
  lua_State *L = lua.State();
  ASSERT_EQ(Run("x = {y = 'text'}"), "");
  lua_pushglobaltable(L);
  const char *rest = LuaFindTable(L, 0, "x.y.z", 1);
  ASSERT_NE(rest, nullptr);
  EXPECT_STREQ(rest, "y.z");
  EXPECT_EQ(lua_gettop(L), 0);
  lua_pushglobaltable(L);
  EXPECT_EQ(LuaFindTable(L, -1, "p.q", 4), nullptr);
  EXPECT_TRUE(lua_istable(L, -1));
  lua_settop(L, 0);
  EXPECT_EQ(Eval("type(p.q)"), "table");
}

} // namespace
