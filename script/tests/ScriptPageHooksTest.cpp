// The pages' hooks of the application script ("OnKey", "OnEstimate", the "ToolBar" list) and the
// script buttons' command, run on real Lua states.
#include "ScriptPageHooks.h"

#include "MessageBox.h"
#include "ProgramFolder.h"
#include "TestEnvironment.h"
#include "MessageBox.h"
#include "cLua.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ScriptPageHooks : public ::testing::Test {
protected:
  void SetUp() override
  {
    saved = ProgramFolder();
    folder = mdlt::testing::MakeTempDir("page-hooks");
    SetProgramFolder(folder.string());
    LuaClearLastError();
  }
  void TearDown() override { SetProgramFolder(saved); }
  void WriteAppScript(const std::string &text) { std::ofstream(folder / "Modelith.LUA") << text; }
  std::string Keys()
  {
    std::ifstream in(folder / "keys.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path folder;
  std::string saved;
  cScriptPageHooks hooks;
};

TEST_F(ScriptPageHooks, CallsOnKeyWithTheKeyInAFreshStateEachTime)
{
  // A global set by one call is gone at the next: every key gets a fresh state.
  WriteAppScript("return { OnKey = function(k) local f = assert(io.open('" + (folder / "keys.txt").string() +
                 "', 'a')); f:write(k, ' ', tostring(seen), '\\n'); f:close(); seen = true end }");
  hooks.RunOnKey(5);
  hooks.RunOnKey(16 + 32 + 9);
  EXPECT_EQ(Keys(), "5 nil\n57 nil\n");
  EXPECT_EQ(LuaLastError(), "");
}

TEST_F(ScriptPageHooks, ReportsAnErrorOfTheHookAndIgnoresScriptsWithoutOne)
{
  WriteAppScript("return { OnKey = function(k) error('no key ' .. k) end }");
  hooks.RunOnKey(3);
  EXPECT_NE(LuaLastError().find("no key 3"), std::string::npos) << LuaLastError();

  for (const char *script : {"return 42", "return { OnKey = 'text' }", "return {}"}) {
    SCOPED_TRACE(script);
    LuaClearLastError();
    WriteAppScript(script);
    hooks.RunOnKey(1);
    EXPECT_EQ(LuaLastError(), "");
  }
}

TEST_F(ScriptPageHooks, CallsOnEstimateWithoutArgumentsAndReportsItsError)
{
  WriteAppScript("return { OnKey = function() error('not this one') end, OnEstimate = function(...) local f = "
                 "assert(io.open('" + (folder / "keys.txt").string() + "', 'a')); f:write(select('#', ...), '\\n'); "
                 "f:close() end }");
  hooks.RunOnEstimate();
  EXPECT_EQ(Keys(), "0\n");
  EXPECT_EQ(LuaLastError(), "");
  WriteAppScript("return { OnEstimate = function() error('no estimate') end }");
  hooks.RunOnEstimate();
  EXPECT_NE(LuaLastError().find("no estimate"), std::string::npos) << LuaLastError();
}

TEST_F(ScriptPageHooks, AnEstimateThatCannotRunSaysWhyInOneErrorBox)
{
  // The estimate is a command: a missing script, a script without the hook or a hook that fails
  // each show one error box naming the cause; a hook that runs shows none.
  struct Case {
    const char *name;
    const char *script; // nullptr: no application script at all
    std::vector<std::string> said; // pieces of the box's text; empty: no box
  };
  const Case cases[] = {
      {"no script", nullptr, {"Devis impossible", "Modelith.LUA"}},
      {"a script that does not compile", "return {", {"Devis impossible", "n'a pas pu être exécuté"}},
      {"a script without the hook", "return { OnKey = function() end }", {"Devis impossible", "OnEstimate"}},
      {"a script that returns no table", "return 42", {"Devis impossible", "OnEstimate"}},
      {"a hook that fails", "return { OnEstimate = function() error('prix manquant') end }",
       {"Devis impossible", "prix manquant"}},
      {"a hook that runs", "return { OnEstimate = function() end }", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / "Modelith.LUA");
    if (c.script)
      WriteAppScript(c.script);
    mdlt::ClearMessageBoxLog();
    hooks.RunOnEstimate();
    const auto boxes = mdlt::MessageBoxLog();
    if (c.said.empty()) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.caption, "Erreur");
    for (const std::string &piece : c.said)
      EXPECT_NE(boxes[0].request.text.find(piece), std::string::npos) << boxes[0].request.text;
  }
  // A key passes through a missing script without a box.
  fs::remove(folder / "Modelith.LUA");
  mdlt::ClearMessageBoxLog();
  hooks.RunOnKey(3);
  EXPECT_TRUE(mdlt::MessageBoxLog().empty());
}

TEST_F(ScriptPageHooks, ReadsTheToolBarListAsSectionsOfTexts)
{
  // Numbered entries become sections "1", "2", ...; a function value gives its result.
  WriteAppScript("return { ToolBar = { { text = 'A', id_img = '5', source = 'tool', context = '23' },"
                 " { text = function() return 'computed' end }, [4] = { text = 'four' } } }");
  ScriptSectionTable sections;
  ASSERT_TRUE(hooks.ReadToolBar(sections));
  EXPECT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections["1"]["id_img"], "5");
  EXPECT_EQ(sections["1"]["context"], "23");
  EXPECT_EQ(sections["2"]["text"], "computed");
  EXPECT_EQ(sections["4"]["text"], "four");
  EXPECT_EQ(LuaLastError(), "");

  // Without a list, or with one of the wrong form, nothing is read (the damage is reported).
  for (const char *script : {"return {}", "return 7", "error('broken')", "return { ToolBar = 'no' }",
                             "return { ToolBar = { 'not a section' } }", "return { ToolBar = { { text = {} } } }"}) {
    SCOPED_TRACE(script);
    WriteAppScript(script);
    sections = {{"kept", {}}};
    EXPECT_FALSE(hooks.ReadToolBar(sections));
    EXPECT_EQ(sections.size(), 1u);
  }
}

TEST_F(ScriptPageHooks, AScriptButtonCallsOnCommandOfItsSourceWithItsValue)
{
  std::ofstream(folder / "tool.lua") << "return { OnCommand = function(v, more) local f = assert(io.open('" +
                                            (folder / "keys.txt").string() +
                                            "', 'a')); f:write(math.type(v), ' ', v, ' ', tostring(more), '\\n'); f:close() end }";
  RunScriptButton("tool", 5);
  RunScriptButton("tool.lua", 12);
  EXPECT_EQ(Keys(), "integer 5 nil\ninteger 12 nil\n");
  std::ofstream(folder / "bad.lua") << "return { OnCommand = function(v) error('button ' .. v) end }";
  // A button whose script fails, or whose script is missing, says why in one box; its error
  // stays the last one. Both once did nothing the user could see.
  std::vector<std::string> boxes;
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
    boxes.push_back(request.text);
    return mdlt::MessageBoxDefaultAnswer(request.style);
  });
  RunScriptButton("bad", 3);
  EXPECT_NE(LuaLastError().find("button 3"), std::string::npos) << LuaLastError();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("The script [bad] failed:\n", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("bad.lua:1: button 3"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[0].find("traceback"), std::string::npos) << boxes[0];
  LuaClearLastError();
  RunScriptButton("missing", 1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].rfind("The script [missing] failed:\n", 0), 0u) << boxes[1];
  EXPECT_EQ(Keys(), "integer 5 nil\ninteger 12 nil\n");
}

} // namespace
