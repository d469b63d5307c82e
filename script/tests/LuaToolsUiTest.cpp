// The user-interface tools under Qt's offscreen platform: boxes through an injected presenter,
// popup menus through the menu presenter, the input box driven as the user would, the main menu
// of a main-window double, file dialogs through an injected chooser.
#include "DialogDriver.h"
#include "FileDialogs.h"
#include "LuaToolsUi.h"
#include "MenuBitmap.h"
#include "MessageBox.h"
#include "ProgramSettings.h"
#include "ResourceCatalogue.h"
#include "QtTestFixture.h"
#include "ScriptStudio.h"
#include "ScriptTestSupport.h"
#include "SliderDriver.h"

#include "WinMenu.h"

#include <QApplication>

namespace {

TEST(MessageBoxStyle, KeywordsFollowedByPlusAddTheirValues)
{
  // The expected types are sums of the Win32 flags: YESNOCANCEL 0x3, ICONQUESTION 0x20 and the
  // second button as default 0x100 make 0x123. YESNO is also contained in YESNOCANCEL, but its 0x4
  // must not be added there.
  const struct {
    const char *style;
    uint32_t type;
  } cases[] = {
      {"OK", 0x0},
      {"YESNO+ICONSTOP", 0x14},
      {"YESNOCANCEL+ICONQUESTION+2", 0x123},
      {"yesno", 0x0},               // compared as they stand
      {"OKCANCEL", 0x1},
      {"RETRYCANCEL+!", 0x35},
      {"ABORTRETRYIGNORE+i+4", 0x342},
      {"CANCELTRYCONTINUE+*", 0x46},
      {"USERICON+3", 0x280},
      {"ICONINFORMATION", 0x40},    // "i" is not followed by "+" inside the word
      {"?", 0x20},
      {"XYESNO", 0x4},              // a plain substring test
  };
  for (const auto &c : cases)
    EXPECT_EQ(MessageBoxStyleFromText(c.style), c.type) << c.style;
}

LRESULT MainProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
std::vector<std::pair<UINT, WPARAM>> gPosted;

LRESULT MainProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Recording this one number makes the count in the postMsg test independent of the other
  // messages the window receives.
  if (message == 0xC123)
    gPosted.emplace_back(message, wParam);
  return DefWindowProc(h, message, wParam, lParam);
}

class ToolsUi : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(lua.Open(cLua::kOpenAll));
    RegisterWindowClass("ToolsUiMain", MainProc);
    studio.main = CreateWindowEx(0, "ToolsUiMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr);
    // The bar holds File and Help, and File holds Open, a separator and the submenu Recent. The
    // texts carry ampersands, a tab with a shortcut and trailing dots, so the tests can see what
    // getMainMenu removes.
    HMENU bar = CreateMenu(), file = CreatePopupMenu(), recent = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 100, "&Open...\tCtrl+O");
    AppendMenu(file, MF_SEPARATOR, 0, nullptr);
    AppendMenu(recent, MF_STRING, 201, "&1 house.320");
    AppendMenu(file, MF_POPUP, reinterpret_cast<uintptr_t>(recent), "&Recent");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File");
    AppendMenu(bar, MF_STRING, 300, "&Help..");
    SetMenu(studio.main, bar);
    // Set last, when the window and its menu are complete. TearDown detaches it before the window
    // is destroyed.
    SetScriptStudio(&studio);
    gPosted.clear();
  }
  void TearDown() override
  {
    SetScriptStudio(nullptr);
    DestroyWindow(studio.main);
  }
  std::string Eval(const std::string &expression) { return EvalResults(lua.State(), expression); }
  cLua lua;
  cScriptStudioDouble studio;
};

TEST_F(ToolsUi, MsgBoxShowsItsTextCaptionAndTypeAndAnswersTheButton)
{
  std::vector<mdlt::cMessageBoxRequest> shown;
  int answer = mdlt::IDOK;
  // The presenter holds a reference to answer, so changing the variable between calls chooses the
  // next button. It also copies each request for the checks below.
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
    shown.push_back(request);
    return answer;
  });
  EXPECT_EQ(Eval("tools.msgBox()"), "1");
  answer = mdlt::IDNO;
  EXPECT_EQ(Eval("tools.msgBox('Save?', 'House', 'YESNOCANCEL+ICONQUESTION+2')"), "7");
  // Four arguments: the defaults, whose OK box cannot answer No (the box counts as closed: OK).
  EXPECT_EQ(Eval("tools.msgBox('a', 'b', 'YESNO', 'd')"), "1");
  answer = mdlt::IDOK;
  EXPECT_EQ(Eval("tools.msgBox('only')"), "1");
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].text, "?");
  EXPECT_EQ(shown[0].caption, "Message");
  EXPECT_EQ(shown[0].style, 0u);
  EXPECT_EQ(shown[1].text, "Save?");
  EXPECT_EQ(shown[1].caption, "House");
  EXPECT_EQ(shown[1].style, 0x123u);
  // The question mark is the default text, which shows that none of the four arguments was used.
  EXPECT_EQ(shown[2].text, "?");
  EXPECT_EQ(shown[3].caption, "Message");
  EXPECT_EQ(Eval("tools.msgBox({})").rfind("ERROR: ", 0), 0u);
}

TEST_F(ToolsUi, PopupMenuBuildsItemsAndAnswersCommandAndIndex)
{
  struct cSeen {
    std::vector<mdlt::win::cMenuItem> items;
    std::map<int, std::string> icons;
  } seen;
  UINT choice = 0;
  // The presenter takes the place of the user: it copies the items while the menu exists and
  // returns the chosen command id, with 0 for no choice.
  auto previous = SetPopupMenuPresenter([&](HMENU menu, POINT) {
    seen.items.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
      seen.items.push_back(*GetMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION));
    // Copied here because the table is empty again once popupMenu has returned.
    seen.icons = MenuIconTable;
    return choice;
  });
  choice = 2;
  // Separators get no command id but do count in the index. 'Two' is therefore command 2 and entry
  // 3, hence "2 3". The plain 5 at the end becomes a separator.
  EXPECT_EQ(Eval("tools.popupMenu({{'One'}, {}, {'Two', 2, icon = 0xE715}, {'Three', false, icon = 'f'}, 5})"),
            "2 3");
  ASSERT_EQ(seen.items.size(), 5u);
  EXPECT_EQ(seen.items[0].text, "One");
  EXPECT_EQ(seen.items[0].id, 1u);
  EXPECT_TRUE(seen.items[1].flags & MF_SEPARATOR);
  EXPECT_EQ(seen.items[2].id, 2u);
  EXPECT_TRUE(seen.items[2].flags & MF_GRAYED) << "state 2: bit 0 clear, not enabled";
  // Bit 1 of the state is the check mark, so 2 is checked and greyed. The 3 further down sets both
  // bits: enabled and checked. A state of false is greyed without a mark.
  EXPECT_TRUE(seen.items[2].flags & MF_CHECKED);
  EXPECT_TRUE(seen.items[3].flags & MF_GRAYED);
  EXPECT_FALSE(seen.items[3].flags & MF_CHECKED);
  EXPECT_TRUE(seen.items[4].flags & MF_SEPARATOR);
  // A numeric icon is stored as the letter g followed by the code's two bytes, low byte first:
  // 0xE715 becomes 0x15, 0xE7. The length is given because the literal is meant as bytes.
  EXPECT_EQ(seen.icons[2], std::string("g\x15\xE7", 3));
  EXPECT_EQ(seen.icons[3], "f");
  EXPECT_TRUE(MenuIconTable.empty()) << "the icon entries last only while the menu is open";
  choice = 0;
  EXPECT_EQ(Eval("tools.popupMenu({{'One', 3}})"), "0 0");
  EXPECT_FALSE(seen.items[0].flags & MF_GRAYED);
  EXPECT_TRUE(seen.items[0].flags & MF_CHECKED);

  const char *bad[] = {"tools.popupMenu({})", "tools.popupMenu(5)", "tools.popupMenu({{5}})",
                       "tools.popupMenu({'text'})"};
  for (const char *call : bad)
    EXPECT_NE(Eval(call).find("Invalid popupMenu table"), std::string::npos) << call;
  // A table of 65 entries is refused as a whole, with the same message as a malformed one.
  EXPECT_NE(Eval("(function() local t = {} for i = 1, 65 do t[i] = {'x'} end return tools.popupMenu(t) end)()").find("Invalid popupMenu table"), std::string::npos);
  // The installed function refers to local variables of this test and must be replaced before they
  // go.
  SetPopupMenuPresenter(previous);
}

TEST_F(ToolsUi, InputBoxEditsNumbersIntegersAndTexts)
{
  // The type of the start value decides the type of the result: typing 4 over 2.5 gives a float,
  // and typing 9 over 3 gives an integer. The second result tells whether OK was pressed.
  struct Case {
    const char *call;
    const char *typed; // null: Cancel
    const char *result;
  } cases[] = {
      {"tools.inputBox('Size', 2.5)", "3.25", "3.25 true"},
      {"math.type(tools.inputBox('Size', 2.5, 'T'))", "4", "float"},
      {"tools.inputBox('Count', 3, 'T', 'help text')", "12", "12 true"},
      {"math.type(tools.inputBox('Count', 3))", "9", "integer"},
      {"tools.inputBox('Name/u', 'ab')", nullptr, "ab false"},
      {"tools.inputBox('Name', 'ab')", "xyz", "xyz true"},
  };
  for (const Case &c : cases) {
    std::string prompt;
    // Registered before the call, because inputBox does not return until its dialog has ended. The
    // function runs while Eval is still waiting.
    mdlt::testing::WhenDialogShows([&](HWND dialog) {
      // Read while the dialog is open, since its controls are gone when Eval returns.
      prompt = GetDlgItemTextString(dialog, 1063);
      if (c.typed) {
        SetDlgItemText(dialog, 1000, c.typed);
        mdlt::testing::Press(dialog, IDOK);
      } else {
        mdlt::testing::Press(dialog, IDCANCEL);
      }
    });
    EXPECT_EQ(Eval(c.call), c.result) << c.call;
    if (std::string(c.call).find("/u") != std::string::npos) {
      EXPECT_EQ(prompt, "Name") << "the prompt is cut before /u";
    }
  }
  // Five arguments are too many, and the single one on the next line is too few. The cases above
  // use two, three and four.
  EXPECT_NE(Eval("tools.inputBox('a', 1, 't', 'i', 5)").find("Bad arguments count"), std::string::npos);
  EXPECT_NE(Eval("tools.inputBox('a')").find("Bad arguments count"), std::string::npos);
}

TEST_F(ToolsUi, MainMenuInShortAndLongForms)
{
  cTraceCapture trace;
  // The table alternates a text with its command id, or with a nested table for a submenu. The
  // separator leaves no entry, so Recent follows directly after Open and 100. Ampersands, the
  // shortcut and the dots after Help are removed.
  EXPECT_EQ(Eval("(function() local t = tools.getMainMenu() return t[1], t[2][1], t[2][2], t[2][3], t[2][4][1], "
                 "t[2][4][2], t[3], t[4] end)()"),
            "File Open 100 Recent 1 house.320 201 Help 300");
  EXPECT_NE(trace.Text().find("depth = "), std::string::npos);
  // An argument beginning with 's' keeps the shortcut, and the tab before it turns into a space
  // and square brackets.
  EXPECT_EQ(Eval("tools.getMainMenu('s')[2][1]"), "Open [Ctrl+O]");
  EXPECT_EQ(Eval("tools.getMainMenu('long')[2][1]"), "Open") << "a text not beginning with 's'";
}

TEST_F(ToolsUi, LibraryDecorNamesAndPostedMessages)
{
  // The settings are shared by the whole program, so the list is kept here and put back after the
  // loop.
  const std::string saved = ProgramSettings().decorLibraries;
  const struct {
    const char *list;
    const char *name;
    bool decor;
  } cases[] = {
      {"WOOD;Metal", "", true},      {"WOOD;Metal", "Wood", true}, {"WOOD;Metal", "metal", true},
      {"OakWood;", "Wood", true},    {"WOOD;Metal", "Iron", false}, {"", "Wood", false},
      {"WOOD;Metal", "WOOD;M", false},
  };
  for (const auto &c : cases) {
    ProgramSettings().decorLibraries = c.list;
    // The comparison ignores case and accepts a part of an entry, as "Wood" in "OakWood" shows. A
    // name reaching over the semicolon, such as "WOOD;M", does not match, while an empty name
    // counts as decor.
    EXPECT_EQ(Eval(std::string("tools.isLibDecor('") + c.name + "')"), c.decor ? "true" : "false")
        << c.list << " / " << c.name;
  }
  ProgramSettings().decorLibraries = saved;

  EXPECT_EQ(Eval("tools.postMsg(7, 8)"), "1");
  // The message is posted, not sent, so it reaches MainProc only when the queue is run. Without
  // this call the list would still be empty.
  ProcessEvents();
  ASSERT_EQ(gPosted.size(), 1u);
  EXPECT_EQ(gPosted[0].second, 7u);
  // With no studio there is no main window to post to, and the functions answer 0 without raising
  // an error.
  SetScriptStudio(nullptr);
  EXPECT_EQ(Eval("tools.postMsg(7, 8)"), "0");
  EXPECT_EQ(Eval("tools.viewGetCount()"), "0");
}

TEST_F(ToolsUi, FileDialogsPassTitleAndFilterAndAnswerThePath)
{
  std::vector<FileDialogRequest> requests;
  std::optional<FileDialogAnswer> answer = FileDialogAnswer{"/home/u/a.lua", 1};
  // The chooser records each request and returns the current value of answer, which the test
  // changes between calls.
  SetFileChooser([&](const FileDialogRequest &request) {
    requests.push_back(request);
    return answer;
  });
  EXPECT_EQ(Eval("tools.dialogOpenFile('Open a script', 'Scripts', '*.lua;*.txt')"), "/home/u/a.lua");
  EXPECT_EQ(Eval("tools.dialogSaveFile(string.rep('t', 100), 'Text', '*.txt', 'out.txt')"), "/home/u/a.lua");
  // An empty answer means that the user cancelled, and Lua receives nil for it.
  answer.reset();
  EXPECT_EQ(Eval("tools.dialogOpenFile('', 'Scripts', '*.lua')"), "nil");
  // The missing pattern raises an error before the chooser is called, so this call adds no request
  // to the three counted below.
  EXPECT_EQ(Eval("tools.dialogOpenFile('t', 'Scripts')").rfind("ERROR: ", 0), 0u);
  // Removed before the assertions, because the chooser refers to local variables and a failing
  // ASSERT would leave it installed.
  SetFileChooser({});
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_FALSE(requests[0].save);
  EXPECT_EQ(requests[0].title, "Open a script");
  ASSERT_FALSE(requests[0].filters.empty());
  EXPECT_EQ(requests[0].filters[0], (FileFilter{"Scripts", "*.lua;*.txt"}));
  EXPECT_TRUE(requests[1].save);
  // The title of 100 characters was cut to 80.
  EXPECT_EQ(requests[1].title, std::string(80, 't'));
  EXPECT_NE(requests[1].proposedName.find("out.txt"), std::string::npos);
}

TEST_F(ToolsUi, WaitCursorComesBackAfterRepeatedRequests)
{
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Eval("tools.waitCursor(true)"), "");
  EXPECT_EQ(Eval("tools.waitCursor(1)"), "");
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Eval("tools.waitCursor(false)"), "");
  // Qt keeps override cursors on a stack, so two pushes would need two restores. A single release
  // is enough here, which means the repeated request added nothing. The nil call after it finds
  // nothing to restore and changes nothing.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Eval("tools.waitCursor(nil)"), "");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ToolsUi, DialogColor3EditsACopyOfTheColorsMaterial)
{
  using mdlt::testing::MoveSlider;
  using mdlt::testing::Press;
  using mdlt::testing::Slider;
  // OK: a new Color of the material as the user left it; the Color given keeps its own.
  mdlt::testing::WhenDialogShows([](HWND d) {
    // Slider 1016 is the red part, and 1.0 gives 255. Slider 1018 is the green part; its 51 comes
    // back below as the second component.
    EXPECT_EQ(Slider(d, 1016), 255) << "the dialog starts on the Color's material";
    MoveSlider(d, 1018, 51);
    Press(d, IDOK);
  });
  // Adding 0.5 before floor rounds to the nearest step, so a green value just under 0.2 still
  // yields 51 and not 50. The final false shows that the result is another object than the Color
  // passed in.
  EXPECT_EQ(EvalResults(lua.State(), R"((function()
    local start = Color(1, 0, 0)
    local chosen, ok = tools.dialogColor3(start)
    local function bytes(c)
      local r, g = c:getRGB()
      return math.floor(r * 255 + 0.5), math.floor(g * 255 + 0.5)
    end
    local r, g = bytes(chosen)
    local sr, sg = bytes(start)
    return ok, r, g, sr, sg, rawequal(chosen, start)
  end)())"),
            "true 255 51 255 0 false");
  // Cancel: a new Color of the start material, and false; without an argument the start is the
  // default grey.
  mdlt::testing::WhenDialogShows([](HWND d) {
    // The default grey is 0.5, and 127.5 is rounded up to 128.
    EXPECT_EQ(Slider(d, 1016), 128);
    // Moved before Cancel on purpose: the result must still be the grey of 0.50, without this
    // change.
    MoveSlider(d, 1018, 3);
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(EvalResults(lua.State(), "(function() local c, ok = tools.dialogColor3() return ok, tostring(c) end)()"),
            "false Color {r=0.50, g=0.50, b=0.50}");
  EXPECT_NE(Eval("tools.dialogColor3(5)").find("Invalid operand\n"), std::string::npos) << "no dialog for a bad value";
}

TEST_F(ToolsUi, StringResourcesFrom40000UpToTheFirstMissingOne)
{
  // The test depends on number 40000 being free at the start, since otherwise the added strings
  // would not be the first ones found.
  ASSERT_FALSE(mdlt::win::LoadStringResource(40000)) << "the program's tables start later";
  EXPECT_EQ(Eval("#tools.getStringRes()"), "0");
  // Number 40002 is left out, so the list ends after "second" and the string at 40003 is not
  // returned.
  ASSERT_TRUE(mdlt::win::AddResourceText("STRINGTABLE\n  40000 \"first\"\n  40001 \"second\"\n"
                                         "  40003 \"after the gap\"\nEND\n",
                                         "getStringRes test"));
  EXPECT_EQ(EvalResults(lua.State(), "table.unpack(tools.getStringRes())"), "first second");
}

TEST_F(ToolsUi, HelpWithoutATopicNamesTheMissingArgument)
{
  // The topic is the top value: with none, argument 1 is named (nothing below it is read).
  EXPECT_NE(Eval("tools.help()").find("bad argument #1 to 'help' (string expected, got no value)"),
            std::string::npos);
  EXPECT_NE(Eval("tools.help({})").find("string expected, got table"), std::string::npos);
}

TEST_F(ToolsUi, LaterDialogsRaiseAndPlainStatesLackTheseFunctions)
{
  // No browser is installed in this test, so a valid argument leads to the "not available" error.
  // The argument is checked first: a wrong type or a missing value gets its own message.
  EXPECT_NE(Eval("tools.dialogLoadAtom(true)").find("tools.dialogLoadAtom - not available"), std::string::npos);
  EXPECT_NE(Eval("tools.dialogLoadAtom('3D')").find("boolean expected, got string"), std::string::npos);
  EXPECT_NE(Eval("tools.dialogLoadAtom()").find("bad argument #1 to 'dialogLoadAtom' (boolean expected, got no value)"),
            std::string::npos);
  cLua plain;
  // A state opened with 0 has the tools library but not its user-interface functions, as the
  // presence of hash and the absence of msgBox show.
  ASSERT_TRUE(plain.Open(0));
  EXPECT_TRUE(plain.DoString("assert(tools.msgBox == nil and tools.popupMenu == nil and tools.hash ~= nil)"));
}

TEST_F(ToolsUi, DialogLoadAtomRunsTheInstalledBrowserOfTheDimension)
{
  std::vector<bool> asked;
  // The runner receives the dimension as a flag and notes it. Its null pointer becomes nil in Lua,
  // not an error.
  cLoadAtomDialogRunner previous = SetLoadAtomDialogRunner([&asked](bool is3D) -> cAtom * {
    asked.push_back(is3D);
    return nullptr; // the user cancelled, or the library held nothing
  });
  EXPECT_EQ(Eval("tools.dialogLoadAtom(true)"), "nil");
  EXPECT_EQ(Eval("tools.dialogLoadAtom(false)"), "nil");
  EXPECT_NE(Eval("tools.dialogLoadAtom('3D')").find("boolean expected, got string"), std::string::npos);
  // Only the two boolean calls arrive here, in their order. The call with '3D' failed its argument
  // check before the runner was asked.
  EXPECT_EQ(asked, (std::vector<bool>{true, false}));
  // The runner refers to the local list, so the previous one goes back before the test ends.
  SetLoadAtomDialogRunner(previous);
}

} // namespace
