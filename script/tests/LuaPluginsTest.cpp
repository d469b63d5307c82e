// The plug-in interface: the object's operations and their slots, the three loaders with the
// stand-in plug-ins built beside the tests (inits once per state, no reload, a missing export
// unloads, a missing file), the state the plug-in's functions are served with, plug-ins planted in
// the folders the studio must never load from, and the two picture functions of "pdf".
#include "LuaPlugins.h"

#include "GlBackend.h"
#include "HeadlessGl.h"
#include "LuaAtom.h"
#include "MessageBox.h"
#include "OffscreenRender.h"
#include "ProgramFolder.h"
#include "SceneServices.h"
#include "ScriptTestSupport.h"
#include "SharedLibrary.h"
#include "TestEnvironment.h"
#include "cAtomBmp2D.h"
#include "cOglScene2D.h"

#include <epoxy/gl.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using mdlt::testing::ReadFileBytes;

// The files mapped into this process now.
std::string Maps() { return ReadFileBytes("/proc/self/maps"); }

// Runs `body` as a protected Lua call on L: "" or the error message.
std::string Protected(lua_State *L, const std::function<void()> &body)
{
  // The closure gets the address of `body`, not a copy. That holds because lua_pcall below
  // finishes before this function returns, so the caller's function object outlives its use.
  lua_pushlightuserdata(L, const_cast<std::function<void()> *>(&body));
  // The address travels as an upvalue and not as an argument, so `body` starts on an empty stack
  // of its own. What it pushes first is at index 1, which is why the cases below check index 1 and
  // expect "bad argument #1".
  lua_pushcclosure(
      L,
      [](lua_State *S) -> int {
        (*static_cast<const std::function<void()> *>(lua_touserdata(S, lua_upvalueindex(1))))();
        // Answering no results drops whatever `body` left on its stack, so the caller's stack is
        // as it was before the call.
        return 0;
      },
      1);
  if (lua_pcall(L, 0, 0, 0) == LUA_OK)
    return "";
  // lua_tostring gives null for an error value that is neither a string nor a number, and a
  // std::string can't be built from null. The text is copied here because Lua's pointer is good
  // only while the value stays on the stack.
  std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
  lua_pop(L, 1);
  return message;
}

// The vtable slot of a virtual member function (Itanium: 1 + the slot's byte offset).
template <typename F> size_t Slot(F function)
{
  // A pointer to a member function takes two words in this ABI; the first holds the slot for a
  // virtual function and a plain address for any other, so `function` must be virtual. With 8-byte
  // pointers slot 2 is stored as 17, and (17 - 1) / 8 gives 2 again.
  uintptr_t raw = 0;
  std::memcpy(&raw, &function, sizeof raw);
  return (raw - 1) / sizeof(void *);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// The object

TEST(LuaPluginVm, OperationsSitInTheirSlotsAndFieldsFollowTheTable)
{
  // Slots 0 and 1 are the destructor's two entries; the operations follow in their order.
  const std::vector<std::pair<size_t, size_t>> slots = {
      {Slot(&cLuaVM::GetState), 2},    {Slot(&cLuaVM::RegisterLib), 3},  {Slot(&cLuaVM::Error), 4},
      {Slot(&cLuaVM::PushString), 5},  {Slot(&cLuaVM::PushInteger), 6},  {Slot(&cLuaVM::PushNumber), 7},
      {Slot(&cLuaVM::PushBoolean), 8}, {Slot(&cLuaVM::CheckString), 9},  {Slot(&cLuaVM::CheckInteger), 10},
      {Slot(&cLuaVM::CheckNumber), 11}, {Slot(&cLuaVM::ToBoolean), 12}, {Slot(&cLuaVM::IsNumber), 13},
      {Slot(&cLuaVM::IsBoolean), 14},  {Slot(&cLuaVM::IsInteger), 15},  {Slot(&cLuaVM::Pop), 16},
      {Slot(&cLuaVM::GetTop), 17}};
  for (size_t i = 0; i < slots.size(); ++i)
    EXPECT_EQ(slots[i].first, slots[i].second) << "operation " << i + 1;
// The layout outside plug-ins see is what is pinned here, whatever the class's other traits.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  EXPECT_EQ(offsetof(cLuaVM, state), 8u);
  // Three 8-byte steps follow the vtable pointer at offset 0: state at 8, module at 16, window at
  // 24. A field put in before one of them would shift it for plug-ins already built.
  EXPECT_EQ(offsetof(cLuaVM, module), 16u);
  EXPECT_EQ(offsetof(cLuaVM, window), 24u);
#pragma GCC diagnostic pop
  // The last field starts at 24 and 8 bytes remain, so a further pointer at the end of the class
  // would fail here even though the three offsets still held.
  EXPECT_EQ(sizeof(cLuaVM), 32u);
}

// Drives the operations straight from C++ on a real state, with no plug-in loaded. Each case
// leaves its values on the stack or raises a Lua error, and its outcome is compared as text. Cases
// that expect an error go through Protected, since an error raised outside a protected call would
// end the process.
TEST(LuaPluginVm, OperationsWorkOnTheStateTheyServe)
{
  cLua lua;
  ASSERT_TRUE(lua.Open(0));
  lua_State *L = lua.State();
  cLuaVM &vm = LuaPluginVM();
  // The object is shared by the whole process, so the state it served before is kept and put back
  // after the last case. Otherwise it would go on pointing at this test's own state.
  lua_State *saved = vm.state;
  vm.state = L;
  struct cCase {
    const char *what;
    std::function<std::string()> run; // the values pushed or answered, as text
    const char *expected;
  };
  // Describes the top value as "type text" and then empties the stack. The type has to be read
  // first, because luaL_tolstring pushes a string of its own and index -1 would then mean that
  // string.
  const auto top = [L] {
    std::string text = luaL_typename(L, -1);
    text += " ";
    text += luaL_tolstring(L, -1, nullptr);
    lua_settop(L, 0);
    return text;
  };
  const cCase cases[] = {
      {"PushString copies", [&] { const char *s = "abc"; const char *copy = vm.PushString(s);
                                  return std::string(copy != s && std::strcmp(copy, s) == 0 ? "copy " : "same ") + top(); },
       "copy string abc"},
      // Each push in a statement of its own: the operands of + are evaluated in no fixed order.
      {"PushString of null", [&] { std::string t = vm.PushString(nullptr) ? "text " : "null "; return t + top(); },
       "null nil nil"},
      {"PushInteger", [&] { std::string t = std::to_string(vm.PushInteger(-5)) + " ";
                            // lua_isinteger tells Lua's integer subtype from its float one: the 1
                            // shows that -5 went in as an integer, where PushNumber below gives 0
                            // for 1.5.
                            t += std::to_string(lua_isinteger(L, -1)) + " "; return t + top(); },
       "-5 1 number -5"},
      {"PushNumber", [&] { vm.PushNumber(1.5f); std::string t = std::to_string(lua_isinteger(L, -1)) + " "; return t + top(); },
       "0 number 1.5"},
      {"PushBoolean", [&] { vm.PushBoolean(true); std::string t = top(); vm.PushBoolean(false); return t + " " + top(); },
       "boolean true boolean false"},
      {"CheckNumber of 3", [&] { lua_pushinteger(L, 3); const float f = vm.CheckNumber(-1); lua_settop(L, 0);
                                 return std::to_string(f); }, "3.000000"},
      {"CheckNumber of \"3\"", [&] { return Protected(L, [&] { lua_pushstring(L, "3"); vm.CheckNumber(1); }); },
       "bad argument #1 to '?' (number expected, got string)"},
      {"CheckString of a number", [&] { return Protected(L, [&] { lua_pushinteger(L, 5); vm.CheckString(1); }); },
       "bad argument #1 to '?' (string expected, got number)"},
      {"CheckInteger of 4.0", [&] { lua_pushnumber(L, 4.0); const auto i = vm.CheckInteger(-1); lua_settop(L, 0);
                                    // A float with a whole value passes as an integer, so 4.0
                                    // answers 4; the next case shows 4.5 raising an error and not
                                    // being rounded.
                                    return std::to_string(i); }, "4"},
      {"CheckInteger of 4.5", [&] { return Protected(L, [&] { lua_pushnumber(L, 4.5); vm.CheckInteger(1); }); },
       "bad argument #1 to '?' (number has no integer representation)"},
      {"ToBoolean", [&] { lua_pushnil(L); lua_pushboolean(L, 0); lua_pushinteger(L, 0);
                          // Index 4 lies past the three values pushed. Nil and false read 0, the
                          // number 0 is true in Lua and reads 1, and the absent value reads 0,
                          // which makes "0010".
                          std::string t = std::to_string(vm.ToBoolean(1)) + std::to_string(vm.ToBoolean(2)) +
                                          std::to_string(vm.ToBoolean(3)) + std::to_string(vm.ToBoolean(4));
                          lua_settop(L, 0); return t; }, "0010"},
      {"IsNumber, IsInteger, IsBoolean", [&] { lua_pushstring(L, "3"); lua_pushnumber(L, 3.0); lua_pushinteger(L, 3);
                                               lua_pushboolean(L, 0);
                                               // The answers in order: the string "3" is no number
                                               // (0), 3.0 is one (1) but not an integer (0), 3 is
                                               // an integer (1), false is a boolean (1), and the
                                               // absent index 5 is not (0).
                                               std::string t = std::to_string(vm.IsNumber(1)) + std::to_string(vm.IsNumber(2)) +
                                                               std::to_string(vm.IsInteger(2)) + std::to_string(vm.IsInteger(3)) +
                                                               std::to_string(vm.IsBoolean(4)) + std::to_string(vm.IsBoolean(5));
                                               lua_settop(L, 0); return t; }, "010110"},
      {"Pop and GetTop", [&] { for (int i = 0; i < 5; ++i) lua_pushinteger(L, i);
                               // Of the values 0 to 4, popping two leaves 0, 1 and 2, hence a
                               // count of 3 with 2 on top. The count is taken in an earlier
                               // statement than top(), which empties the stack.
                               vm.Pop(2); std::string t = std::to_string(vm.GetTop()) + " "; return t + top(); }, "3 number 2"},
      {"Error formats two arguments", [&] { return Protected(L, [&] { vm.Error("%s=%d", reinterpret_cast<intptr_t>("x"), 42); }); },
       "x=42"},
      {"RegisterLib extends a module and sets false for a null function",
       [&] { static const cLuaVMFunction list[] = {{"f", [](lua_State *S) { lua_pushinteger(S, 9); return 1; }},
                                                   {"g", nullptr}, {nullptr, nullptr}};
             // The global table `mod` exists with a field of its own before RegisterLib runs.
             // Reading `kept` afterwards shows that the table was added to and not replaced.
             lua_newtable(L); lua_pushinteger(L, 1); lua_setfield(L, -2, "kept"); lua_setglobal(L, "mod");
             vm.RegisterLib("mod", list); lua_settop(L, 0);
             return EvalResults(L, "mod.kept, mod.f(), mod.g"); },
       "1 9 false"},
  };
  for (const cCase &c : cases) {
    // Cases use absolute indices such as 1 and 2, so one case's leftovers would shift what the
    // next one reads.
    lua_settop(L, 0);
    EXPECT_EQ(c.run(), c.expected) << c.what;
  }
  vm.state = saved;
}

// ------------------------------------------------------------------------------------------------
// The loaders

class LuaPluginLoaders : public ::testing::Test {
protected:
  // Gives each test a fresh folder with its own log file, named to the plug-ins through the
  // environment, and an empty message box record. Counts of log lines and boxes therefore start at
  // zero although the process and its loaded libraries are shared between tests.
  void SetUp() override
  {
    dir = mdlt::testing::MakeTempDir("plugins");
    log = dir / "log.txt";
    setenv("MDLT_PLUGIN_LOG", log.c_str(), 1);
    InstallElementScriptHost();
    mdlt::ClearMessageBoxLog();
  }
  // The raw-dump variable is set inside single tests. Clearing it here covers a test that returns
  // early at a failed ASSERT.
  void TearDown() override
  {
    unsetenv("MDLT_PLUGIN_LOG");
    unsetenv("MDLT_PLUGIN_RAW");
  }
  // A state with every library and the loaders over `folder`.
  std::unique_ptr<cLua> State(const fs::path &folder = MDLT_TEST_PLUGIN_DIR)
  {
    // The loaders for `folder` are opened after the full set of libraries, because Open with
    // kOpenAll already sets up loaders over the program's own folder. EXPECT is used as ASSERT
    // can't stand in a function that returns a value.
    auto lua = std::make_unique<cLua>();
    EXPECT_TRUE(lua->Open(cLua::kOpenAll));
    LuaOpenPluginToolsFrom(lua->State(), folder);
    return lua;
  }
  static std::string Eval(cLua &lua, const std::string &expression) { return EvalResults(lua.State(), expression); }
  // Counts the log lines that begin with `prefix`. rfind with position 0 can match at the start of
  // the line alone, so "init" counts the inits of all plug-ins and "init pdf" those of one.
  int Lines(const std::string &prefix) const
  {
    std::istringstream in(ReadFileBytes(log));
    int n = 0;
    for (std::string line; std::getline(in, line);)
      n += line.rfind(prefix, 0) == 0;
    return n;
  }
  // The boxes recorded since SetUp, as "caption: text" in the order of the record, so a test can
  // compare wording, number and order at once.
  std::vector<std::string> Boxes() const
  {
    std::vector<std::string> texts;
    for (const auto &record : mdlt::MessageBoxLog())
      texts.push_back(record.request.caption + ": " + record.request.text);
    return texts;
  }
  fs::path dir, log;
};

// Follows one plug-in through three states. The first require in a state runs the init and hands
// on its number, and a repeat answers true. The log counts the inits, while the plug-in's own
// counter, which lives in the library and not in a Lua state, shows whether the library stayed
// loaded.
TEST_F(LuaPluginLoaders, EachInitRunsOncePerStateAndThePluginLoadsOnce)
{
  auto a = State();
  EXPECT_EQ(Eval(*a, "tools.require_pdf()"), "11");
  EXPECT_EQ(Eval(*a, "tools.require_pdf()"), "true");
  EXPECT_EQ(Eval(*a, "pdf.add(1, 2), pdf.nothing, type(pdf.DrawAtomImg2D), type(pdf.RenderAtom3D)"),
            "3.0 false function function");
  EXPECT_EQ(Eval(*a, "tools.require_xl()"), "33");
  EXPECT_EQ(Eval(*a, "tools.require_slabkit()"), "22");
  EXPECT_EQ(Eval(*a, "ExcelWriter.add(2, 2), slabkit.add(0.5, 0.25), pdf.add(4, 5)"), "4.0 0.75 9.0");
  EXPECT_EQ(Lines("init pdf"), 1);

  // A new state initialises again; the library is not loaded again (its counter goes on).
  const int before = std::atoi(Eval(*a, "pdf.inits()").c_str());
  // The counter is compared with its value in `a` and not with a fixed number, because other tests
  // in this process may have raised it already. A fresh copy of the library would start counting
  // anew and miss before + 1.
  auto b = State();
  EXPECT_EQ(Eval(*b, "tools.require_pdf()"), "11");
  EXPECT_EQ(Eval(*b, "pdf.inits()"), std::to_string(before + 1));
  EXPECT_EQ(Lines("init pdf"), 2);
  // A state that already has the module's table gets true and no init.
  auto c = State();
  // The function wrapper lets an assignment run inside an expression. The init count for slabkit
  // stays at 1, the one from state `a`.
  EXPECT_EQ(Eval(*c, "(function() slabkit = {} return tools.require_slabkit() end)()"), "true");
  EXPECT_EQ(Lines("init slabkit"), 1);
  EXPECT_TRUE(Boxes().empty());
  const std::string maps = Maps();
  const std::string path = (fs::path(MDLT_TEST_PLUGIN_DIR) / "Vellum.so").string();
  // Finding the full path among the mapped files shows that the library came from the folder given
  // to State and not from elsewhere.
  EXPECT_NE(maps.find(path), std::string::npos);
}

// The object has a single state field, yet functions of several states call through it. For the
// length of a call it must point at the caller's state, and afterwards at whatever it held before,
// also when the call ends in an error.
TEST_F(LuaPluginLoaders, PluginFunctionsAreServedTheirCallingStateAndAClosedStateLeavesTheObject)
{
  auto a = State();
  auto b = State();
  ASSERT_EQ(Eval(*a, "tools.require_pdf()"), "11");
  ASSERT_EQ(Eval(*b, "tools.require_pdf()"), "11");
  EXPECT_EQ(LuaPluginVM().GetState(), b->State());
  // b loaded last; a's call still works on a's own stack.
  EXPECT_EQ(Eval(*a, "pdf.echo('from a')"), "from a true");
  // A coroutine has a lua_State and stack of its own. The argument is found only if the object
  // serves the coroutine and not the main state that loaded the plug-in.
  EXPECT_EQ(Eval(*a, "coroutine.wrap(function() return pdf.echo('in a coroutine') end)()"), "in a coroutine true");
  EXPECT_EQ(Eval(*a, "pcall(pdf.fail, 'no')"), "false plugin says no (7)");
  // The field is back at b after three calls from `a`, one of which left through a Lua error and
  // so skipped the normal return path.
  EXPECT_EQ(LuaPluginVM().GetState(), b->State());
  b.reset(); // the state the object served closes
  // Closing the served state must clear the field, or it would point at freed memory. GetTop then
  // answers 0 for the null state.
  EXPECT_EQ(LuaPluginVM().GetState(), nullptr);
  EXPECT_EQ(LuaPluginVM().GetTop(), 0);
  EXPECT_EQ(Eval(*a, "pdf.echo('after')"), "after true");
  // What was there before the call is put back, here null: serving `a` for one call does not make
  // `a` the object's lasting state.
  EXPECT_EQ(LuaPluginVM().GetState(), nullptr);
}

// Two ways for a load to fail: a library that lacks an export, and a folder without the files.
// Both answer nil and show a box, and neither may leave a module table, a mapped library or a
// logged init behind.
TEST_F(LuaPluginLoaders, AMissingExportUnloadsAndAMissingFileTellsTheUser)
{
  const fs::path noDrawing = fs::path(MDLT_TEST_PLUGIN_DIR) / "no_drawing";
  auto a = State(noDrawing);
  EXPECT_EQ(Eval(*a, "tools.require_pdf(), pdf"), "nil nil");
  EXPECT_EQ(Maps().find((noDrawing / "Vellum.so").string()), std::string::npos) << "the plug-in was not unloaded";
  EXPECT_EQ(LuaPluginVM().module, nullptr);
  const fs::path empty = dir / "empty";
  fs::create_directories(empty);
  auto b = State(empty);
  // Lua evaluates the three calls from left to right, so their boxes follow in the order pdf,
  // slabkit, xl after the one from state `a`.
  EXPECT_EQ(Eval(*b, "tools.require_pdf(), tools.require_slabkit(), tools.require_xl()"), "nil nil nil");
  const std::vector<std::string> expected = {
      "Error: Failed to get processus address in Vellumxx.DLL", "Error: Failed to load Vellum.so",
      "Error: Failed to load Slabkit.so",
      "Error: Failed to load 'Gridbook.so'\n\n failed with error 2: No such file or directory"};
  EXPECT_EQ(Boxes(), expected);
  // This covers the library with the missing export too: it has to be turned down before its init
  // runs.
  EXPECT_EQ(Lines("init"), 0);
}

// Plants a loadable copy in four tempting places, points the process at them and asks for the
// plug-in through the program's own loaders. The proof is threefold: no planted path is mapped, no
// init is logged, and the user is told of one failed load.
TEST_F(LuaPluginLoaders, PluginsPlantedOutsideThePluginFolderNeverLoad)
{
  // The program's plug-in folder holds no Vellum.so in a build tree; copies lie in the current
  // folder, the folder of the open document, the program's data folder and the loader's path.
  ASSERT_FALSE(fs::exists(PluginFolder() / "Vellum.so")) << PluginFolder();
  const fs::path source = fs::path(MDLT_TEST_PLUGIN_DIR) / "Vellum.so";
  std::vector<fs::path> planted;
  for (const char *where : {"current", "document", "data", "library-path"}) {
    fs::create_directories(dir / where);
    fs::copy_file(source, dir / where / "Vellum.so");
    planted.push_back(dir / where / "Vellum.so");
  }
  const fs::path savedCurrent = fs::current_path();
  const std::string savedFolder = ProgramFolder();
  fs::current_path(dir / "current");
  SetProgramFolder((dir / "data").string());
  cScriptStudioDouble studio;
  studio.projectFileName = (dir / "document" / "plan.320").string();
  SetScriptStudio(&studio);
  const char *savedPath = std::getenv("LD_LIBRARY_PATH");
  // setenv may overwrite or free the text getenv returned, so the value is copied first. After
  // that `savedPath` only tells whether the variable was set at all.
  const std::string keptPath = savedPath ? savedPath : "";
  setenv("LD_LIBRARY_PATH", (dir / "library-path").c_str(), 1);

  cLua lua;
  ASSERT_TRUE(lua.Open(cLua::kOpenAll)); // the program's own loaders
  EXPECT_EQ(EvalResults(lua.State(), "tools.require_pdf(), pdf"), "nil nil");

  if (savedPath)
    setenv("LD_LIBRARY_PATH", keptPath.c_str(), 1);
  else
    unsetenv("LD_LIBRARY_PATH");
  // The studio double is a local object, so the global pointer to it is cleared before it goes out
  // of scope. The process-wide settings are put back ahead of the ASSERT below, which could leave
  // the test early.
  SetScriptStudio(nullptr);
  SetProgramFolder(savedFolder);
  fs::current_path(savedCurrent);
  const std::string maps = Maps();
  for (const fs::path &path : planted)
    EXPECT_EQ(maps.find(path.string()), std::string::npos) << path;
  EXPECT_EQ(Lines("init"), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Error: Failed to load Vellum.so");
}

// ------------------------------------------------------------------------------------------------
// The pictures of "pdf"

namespace {

// The shared off-screen context: a headless framebuffer of the asked size.
class cOffscreenServices : public cSceneServices {
public:
  std::unique_ptr<cSceneMacro> NewMacro() override { return nullptr; }
  bool HasPage3D(const std::string &) override { return false; }
  void ForEachSceneElement(const std::string &, const std::function<void(cAtom &)> &) override {}
  void ForEachMainElement(const std::string &, const std::function<void(cAtom &)> &) override {}
  void DrawElementNumbers(const std::string &) override {}
  // Makes a context of exactly the asked size current, reusing the present one when the size
  // matches. The size is recorded first, so a request counts even if the context can't be made,
  // and an empty record means nobody asked.
  bool SharedGlMakeCurrent(int32_t width, int32_t height) override
  {
    sizes.push_back({width, height});
    if (!gl || gl->Width() != width || gl->Height() != height) {
      mdlt::HeadlessGlOptions options;
      options.width = width;
      options.height = height;
      // The old context is released before the new one is created; the assignment alone would have
      // both alive for a moment.
      gl.reset();
      gl = mdlt::cHeadlessGl::Create(options, nullptr);
    }
    if (!gl || !gl->MakeCurrent())
      return false;
    glViewport(0, 0, width, height);
    return true;
  }
  // A scene renders as a plain colour (style 1: green, else blue), or fails when asked to.
  bool RenderViewInto(cOglScene2D &, int32_t width, int32_t height, int32_t style) override
  {
    // Draws into whichever context is current, so the caller must have called SharedGlMakeCurrent
    // first. The arguments are recorded and the colour painted even when the answer is going to be
    // false.
    scenes.push_back({width, height, style});
    glClearColor(0, style == 1 ? 1.0f : 0.0f, style == 1 ? 0.0f : 1.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return sceneRenders;
  }
  bool ExchangeRenderBusy(bool) override { return false; }
  int32_t EditScene(cOglScene2D &, void *) override { return 0; }

  std::unique_ptr<mdlt::cHeadlessGl> gl;
  std::vector<std::pair<int32_t, int32_t>> sizes;
  std::vector<std::array<int32_t, 3>> scenes;
  bool sceneRenders = true;
};

} // namespace

// Adds to the loader fixture a state with "pdf" loaded and the off-screen services in place of the
// installed ones, so that the picture functions can run without a studio and their GL requests can
// be inspected.
class LuaPluginPictures : public LuaPluginLoaders {
protected:
  void SetUp() override
  {
    LuaPluginLoaders::SetUp();
    previous = SetSceneServices(&services);
    lua = State();
    ASSERT_EQ(Eval(*lua, "tools.require_pdf()"), "11");
  }
  void TearDown() override
  {
    // The order matters: closing the state lets go of the atoms its globals held, the unheld ones
    // can then be deleted, and the services and environment are put back last.
    lua.reset();
    DeleteUnheldRegisteredAtoms();
    SetSceneServices(previous);
    LuaPluginLoaders::TearDown();
  }
  // The last line the plug-in logged, which is the most recent picture handed over, or an empty
  // text when the log has no lines.
  std::string LastLine() const
  {
    std::istringstream in(ReadFileBytes(log));
    std::string last;
    for (std::string line; std::getline(in, line);)
      last = line;
    return last;
  }
  cOffscreenServices services;
  cSceneServices *previous = nullptr;
  std::unique_ptr<cLua> lua;
};

TEST_F(LuaPluginPictures, DrawAtomImg2DHandsTheBitmapsJpegBytes)
{
  cAtomBmp2D bitmap;
  // Seven bytes that begin with ff d8: the log line "jpeg 7 ffd8" below repeats the length and the
  // first two bytes, showing that the stored bytes are passed on as they are.
  bitmap.image.SetBytes({0xff, 0xd8, 0xff, 0xe0, 1, 2, 3});
  LuaPushAtom(lua->State(), &bitmap);
  lua_setglobal(lua->State(), "bitmap");
  EXPECT_EQ(Eval(*lua, "pdf.DrawAtomImg2D(bitmap, 1.5, 2)"), "true");
  // Width and height left out reach the plug-in as -1.
  EXPECT_EQ(LastLine(), "jpeg 7 ffd8 1.5 2 -1 -1");
  EXPECT_EQ(Eval(*lua, "pdf.DrawAtomImg2D(bitmap, 1, 2, 30, 40)"), "true");
  EXPECT_EQ(LastLine(), "jpeg 7 ffd8 1 2 30 40");
  EXPECT_EQ(Eval(*lua, "pdf.DrawAtomImg2D(Atom('POLYG2D', {Vec3(0, 0), Vec3(4, 0), Vec3(4, 2)}), 1, 2)"), "false");
  EXPECT_EQ(Eval(*lua, "pcall(pdf.DrawAtomImg2D, 5, 1, 2)"),
            "false bad argument #1 to 'pdf.DrawAtomImg2D' (atom_metatable expected, got number)");
  // Still the line of the second call: neither the polygon, which answers false, nor the wrong
  // argument type, which raises an error, handed anything over.
  EXPECT_EQ(LastLine(), "jpeg 7 ffd8 1 2 30 40");
}

TEST_F(LuaPluginPictures, RenderAtom3DSizesComeFromScaleAndSidesWithinBounds)
{
  ASSERT_EQ(Eval(*lua, "(function() box = Atom('BOX3D', Vec3(2, 3, 4)) return true end)()"), "true");
  struct cCase {
    const char *arguments;
    const char *result;
    const char *size; // of the pixels handed over; "" when none
  };
  // The arguments after the atom are style, x, y, width, height and scale. Scale 8 turns 10 by 5
  // into 80 by 40. Scale 0.5 or 40 falls back to 1, giving 10 by 5, and the width then drops to 8.
  // At scale 1 a side of 16385 is one over the limit.
  const cCase cases[] = {
      {"box, 0, 1, 2, 10, 5", "true", "80 40"},       // scale 8 when left out
      {"box, 0, 1, 2, 10, 5, 0.5", "true", "8 5"},    // below 1: 1, the width down to a multiple of 4
      {"box, 0, 1, 2, 10, 5, 40", "true", "8 5"},     // above 32: 1
      {"box, 0, 1, 2, 10, 5, 2", "true", "20 10"},
      {"box, 0, 1, 2, 0, 5", "false", ""},
      {"box, 0, 1, 2, -3, 5", "false", ""},
      {"box, 0, 1, 2, 10, 0/0", "false", ""},
      {"box, 0, 1, 2, 1/0, 5", "false", ""},
      {"box, 0, 1, 2, 16385, 5, 1", "false", ""},
      {"box, 0, 1, 2, 5000, 5", "false", ""},        // 40000 pixels wide
      {"Atom('POLYG2D', {Vec3(0, 0), Vec3(4, 0), Vec3(4, 2)}), 0, 1, 2, 10, 5", "false", ""},
  };
  for (const cCase &c : cases) {
    // Records and log are emptied for each case, or a refused call would be judged by the picture
    // of the case before it.
    services.sizes.clear();
    std::ofstream(log, std::ios::trunc).close();
    EXPECT_EQ(Eval(*lua, std::string("pdf.RenderAtom3D(") + c.arguments + ")"), c.result) << c.arguments;
    const std::string line = LastLine();
    if (*c.size) {
      EXPECT_EQ(line.rfind(std::string("raw ") + c.size + " 1 2 ", 0), 0u) << c.arguments << ": " << line;
      // Rendered at the pixel size, then the shared context back at its idle size.
      ASSERT_EQ(services.sizes.size(), 2u) << c.arguments;
      EXPECT_EQ(services.sizes[1], std::make_pair(32, 32));
    } else {
      EXPECT_EQ(line, "") << c.arguments;
      // Sizes and atom kind are checked before GL is touched, so a refused call doesn't even
      // resize the shared context.
      EXPECT_TRUE(services.sizes.empty()) << c.arguments << ": a context was made";
    }
  }
  EXPECT_EQ(Eval(*lua, "pcall(pdf.RenderAtom3D, box, 'x', 1, 2, 3, 4)"),
            "false bad argument #2 to 'pdf.RenderAtom3D' (number expected, got string)");
}

// Compares the bytes the plug-in received with a render of the same box made here in a separate
// context of the same size, for both styles.
TEST_F(LuaPluginPictures, RenderAtom3DHandsThePixelsOfAnOffscreenRender)
{
  ASSERT_EQ(Eval(*lua, "(function() box = Atom('BOX3D', Vec3(2, 3, 4)) box:setColor(Color(0.8, 0.15, 0.15)) return true end)()"),
            "true");
  lua_getglobal(lua->State(), "box");
  // Fetches the C++ object behind the script's global. The pointer stays good after the pop
  // because the global still holds the box.
  cAtom *box = LuaCheckAtomElement(lua->State(), -1);
  lua_pop(lua->State(), 1);
  const fs::path dump = dir / "pixels.raw";
  setenv("MDLT_PLUGIN_RAW", dump.c_str(), 1);
  for (int style : {0, 1}) {
    ASSERT_EQ(Eval(*lua, "pdf.RenderAtom3D(box, " + std::to_string(style) + ", 0, 0, 12, 9)"), "true");
    const std::string handed = ReadFileBytes(dump);
    // Scale is left out and so is 8: 12 by 9 becomes 96 by 72 pixels of three bytes, 20736 in all.
    ASSERT_EQ(handed.size(), 96u * 72u * 3u);

    mdlt::HeadlessGlOptions options;
    options.width = 96;
    options.height = 72;
    auto reference = mdlt::cHeadlessGl::Create(options, nullptr);
    ASSERT_TRUE(reference && reference->MakeCurrent());
    ASSERT_TRUE(RenderViewInto(true, box, 96, 72, style));
    glFinish();
    std::string expected(96u * 72u * 3u, '\0');
    // Rows are read without padding, to match a buffer of exactly width x height x 3. GL's default
    // alignment of 4 would pad rows whose byte length is not a multiple of 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 96, 72, GL_RGB, GL_UNSIGNED_BYTE, expected.data());
    reference.reset();
    // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of raw bytes.
    EXPECT_TRUE(handed == expected) << "style " << style;
    // Not a blank picture: the box shows in it.
    EXPECT_NE(handed.find_first_not_of(handed[0]), std::string::npos) << "style " << style;
  }
}

// A scene frame takes another path than a box: the drawing goes to the scene services. Size and
// style are checked in the recorded call, and the plain colour painted there must arrive in the
// dumped pixels.
TEST_F(LuaPluginPictures, RenderAtom3DOfASceneFrameRendersItsScene)
{
  cOglScene2D scene;
  LuaPushAtom(lua->State(), &scene);
  lua_setglobal(lua->State(), "scene");
  const fs::path dump = dir / "pixels.raw";
  setenv("MDLT_PLUGIN_RAW", dump.c_str(), 1);
  EXPECT_EQ(Eval(*lua, "pdf.RenderAtom3D(scene, 1, 0, 0, 3, 2, 4)"), "true");
  ASSERT_EQ(services.scenes.size(), 1u);
  // Scale 4 makes 3 by 2 into 12 by 8; the last number is the style, which the services paint as
  // green.
  EXPECT_EQ(services.scenes[0], (std::array<int32_t, 3>{12, 8, 1}));
  const std::string pixels = ReadFileBytes(dump);
  ASSERT_EQ(pixels.size(), 12u * 8u * 3u);
  for (size_t i = 0; i < pixels.size(); i += 3)
    ASSERT_EQ(pixels.substr(i, 3), std::string("\x00\xff\x00", 3)) << "pixel " << i / 3;
  // A scene that does not render hands nothing, and the shared context still goes back.
  services.sceneRenders = false;
  services.sizes.clear();
  std::ofstream(log, std::ios::trunc).close();
  EXPECT_EQ(Eval(*lua, "pdf.RenderAtom3D(scene, 0, 0, 0, 3, 2, 4)"), "false");
  EXPECT_EQ(LastLine(), "");
  // The context is sized for the scene and then set back to 32 by 32 although the render failed in
  // between.
  EXPECT_EQ(services.sizes, (std::vector<std::pair<int32_t, int32_t>>{{12, 8}, {32, 32}}));
}

TEST(LuaPluginSides, PixelSidesAreWholeNumbersFromOneTo16384)
{
  // The product is cut down, not rounded: 16384.9 gives 16384 and 8 x 0.1 gives 0, while 8 x 0.125
  // is exactly 1. Products outside the range, NaN and infinity give 0. The range has to be tested
  // on the double, since converting something like 32 x 1e300 to int32_t is undefined.
  const std::vector<std::tuple<double, double, int32_t>> cases = {
      {8, 10, 80}, {1, 16384, 16384}, {1, 16384.9, 16384}, {1, 16385, 0}, {8, 0.1, 0}, {8, 0.125, 1},
      {1, 0, 0},   {1, -1, 0},        {1, NAN, 0},         {NAN, 1, 0},   {1, INFINITY, 0}, {32, 1e300, 0}};
  for (const auto &[scale, side, pixels] : cases)
    EXPECT_EQ(RenderAtomPixelSide(scale, side), pixels) << scale << " x " << side;
}
