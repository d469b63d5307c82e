// Script dialogs under Qt's offscreen platform: the template read back against the kinds table,
// description errors, the event protocol (busy flag, pages, sendCommand), self-closing and nested
// callbacks, positions in "MDLT-5.INI", the resizable layout and the commands of every kind.
#include "LuaDialog.h"
#include "LuaDialogEditorHost.h"

#include "CIni.h"
#include "DialogDriver.h"
#include "DialogFuzzBody.h"
#include "DialogTemplate.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "EmbeddedViews.h"
#include "LuaAtom.h"
#include "cGraphPage.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "QtTestFixture.h"
#include "ScriptTestSupport.h"
#include "TestEnvironment.h"
#include "WinCommCtrl.h"
#include "WinQt.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QWidget>

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <map>


namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;

// Each test gets a program folder of its own and a fresh Lua state with the test preamble, so
// script globals such as `log` or `code` do not pass from one test to the next. names and anchors
// belong to the last description that Template built; a refused description leaves the earlier
// values in place.
class ScriptDialogs : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    folder = mdlt::testing::MakeTempDir("sdlg-dialogs").string();
    // Set before a script runs, because saved dialog positions go to "MDLT-5.INI" in the program
    // folder and must land in the temporary one.
    SetProgramFolder(folder);
    ASSERT_TRUE(lua.Open(cLua::kOpenAll));
    ASSERT_TRUE(lua.DoString(kLuaTestPreamble));
  }
  void TearDown() override { lua.Close(); }
  std::string Eval(const std::string &expression) { return EvalResults(lua.State(), expression); }
  std::string Run(const std::string &chunk)
  {
    // The last error is cleared first, so that one left by an earlier chunk is not taken for an
    // error of this chunk. The result is empty when the chunk itself ran through; an error inside
    // a dialog's callback may only be reported, and then has to be read with LuaLastError.
    LuaClearLastError();
    return lua.DoString(chunk.c_str()) ? std::string() : LuaLastError();
  }
  // The global `log` of the script: its entries joined by " | ".
  std::string Log() { return Eval("table.concat(log, ' | ')"); }
  // The template of a description (a Lua expression), built without showing it.
  std::optional<mdlt::win::cDialogTemplate> Template(const std::string &description, std::string *error = nullptr)
  {
    lua_State *L = lua.State();
    if (luaL_dostring(L, ("return " + description).c_str()) != LUA_OK) {
      if (error)
        *error = lua_tostring(L, -1);
      lua_settop(L, 0);
      return std::nullopt;
    }
    // The registry reference takes the description off the stack and keeps it from being collected
    // while the dialog object reads it.
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    cLuaDialog dlg(L, ref);
    // A Lua error in the description comes back as a status with its message on the stack, instead
    // of leaving this function in the middle of the build.
    const int status = dlgfuzz::BuildProtected(L, dlg);
    // Released before the status is looked at, so both outcomes free the reference. luaL_unref
    // leaves the error message on top of the stack.
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    if (status != LUA_OK) {
      // Copied into the std::string before the stack is cleared: the pointer from lua_tostring is
      // only good while its value stays reachable.
      if (error)
        *error = lua_tostring(L, -1);
      lua_settop(L, 0);
      return std::nullopt;
    }
    names = dlg.Names();
    anchors = dlg.Sizer().Anchors();
    const auto &words = dlg.TemplateWords();
    return mdlt::win::ReadDialogTemplate(words.data(), words.size(), nullptr);
  }
  std::string folder;
  cLua lua;
  std::vector<std::string> names;
  std::vector<ResizeAnchor> anchors;
};

// ---- the template ------------------------------------------------------------------------------

TEST_F(ScriptDialogs, TemplateHoldsEveryKindWithItsStylesIdsAndClass)
{
  // One row of expectations: a Lua entry and what its item of the template must hold. style leaves
  // out WS_CHILD and WS_VISIBLE, which the comparison adds to each row, and name is "" for an
  // entry that has no id or whose kind does not keep it.
  struct Kind {
    const char *entry;
    const char *className;
    DWORD style, exStyle;
    const char *name; // kept in the names list
  };
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  // Each row spells out the complete style, so a missing bit and a bit too many both fail. Some
  // letters choose between alternatives instead of adding bits: 'g' gives a grey frame, 'gw' the
  // white frame alone. The radio row is the only one without WS_GROUP, so radio buttons that
  // follow each other stay in one group.
  const Kind kinds[] = {
      {"{ctrl='button', id='ok', text='OK'}", "BUTTON", WS_GROUP | BS_DEFPUSHBUTTON, 0, "ok"},
      {"{ctrl='Button', id='b'}", "BUTTON", WS_GROUP, 0, "b"},
      {"{ctrl='checkbox', id='c', style='l>pD'}", "BUTTON",
       WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_RIGHT | BS_PUSHLIKE | WS_DISABLED, 0, "c"},
      {"{ctrl='static', id='s', style='rce'}", "STATIC", WS_GROUP | SS_CENTERIMAGE | SS_RIGHT | SS_CENTER,
       WS_EX_STATICEDGE, "s"},
      {"{ctrl='static', style='m'}", "STATIC", WS_GROUP | SS_EDITCONTROL, 0, ""},
      {"{ctrl='edit', id='e', style='unomwvhS'}", "EDIT",
       WS_BORDER | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL | ES_UPPERCASE | ES_NUMBER | ES_READONLY | ES_MULTILINE |
           ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_HSCROLL | ES_LOWERCASE,
       0, "e"},
      {"{ctrl='grayrect', id='g'}", "STATIC", WS_GROUP | SS_GRAYRECT, 0, ""},
      {"{ctrl='whiterect', id='w'}", "STATIC", WS_GROUP | SS_WHITERECT, 0, ""},
      {"{ctrl='blackframe', id='f', style='gw'}", "STATIC", WS_GROUP | SS_WHITEFRAME, WS_EX_TRANSPARENT, ""},
      {"{ctrl='blackframe', style='g'}", "STATIC", WS_GROUP | SS_GRAYFRAME, WS_EX_TRANSPARENT, ""},
      {"{ctrl='radio', id='r', style='p'}", "BUTTON", WS_TABSTOP | BS_AUTORADIOBUTTON | BS_PUSHLIKE, 0, "r"},
      {"{ctrl='trackbar', id='t'}", "msctls_trackbar32", WS_GROUP | WS_TABSTOP | TBS_AUTOTICKS | TBS_TOP, 0, "t"},
      {"{ctrl='view3d', id='v3'}", "MDVIEW3D", WS_BORDER | WS_GROUP, 0, "v3"},
      {"{ctrl='view2d', id='v2'}", "MDVIEW2D", WS_BORDER | WS_GROUP, 0, "v2"},
      {"{ctrl='listbox', id='lb', style='sme'}", "LISTBOX",
       WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_USETABSTOPS | LBS_NOTIFY |
           LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL,
       0, "lb"},
      {"{ctrl='combobox', id='cb', style='su'}", "COMBOBOX",
       WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP | CBS_HASSTRINGS | CBS_DROPDOWNLIST | CBS_SORT | CBS_UPPERCASE,
       0, "cb"},
      {"{ctrl='combobox', style='ld'}", "COMBOBOX",
       WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP | CBS_HASSTRINGS | CBS_DROPDOWN, 0, ""},
      {"{ctrl='combobox', style='l'}", "COMBOBOX",
       WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP | CBS_HASSTRINGS | CBS_SIMPLE | CBS_NOINTEGRALHEIGHT, 0, ""},
      {"{ctrl='listview', id='lv', style='sahG'}", "SysListView32",
       WS_VSCROLL | WS_HSCROLL | WS_GROUP | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | WS_BORDER | LVS_SORTASCENDING |
           LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER,
       0, "lv"},
      {"{ctrl='listview', style='kr'}", "SysListView32",
       WS_VSCROLL | WS_HSCROLL | WS_GROUP | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL, WS_EX_STATICEDGE, ""},
      {"{ctrl='listview', style='r'}", "SysListView32",
       WS_VSCROLL | WS_HSCROLL | WS_GROUP | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL, WS_EX_WINDOWEDGE, ""},
      {"{ctrl='groupbox', id='gb'}", "BUTTON", WS_GROUP | BS_GROUPBOX, WS_EX_TRANSPARENT, "gb"},
  };
  std::string description = "{title='Kinds', fontsize=11, help=1";
  for (const Kind &k : kinds) {
    std::string entry = k.entry;
    // size() - 1 is the position of the closing brace, so the geometry becomes the last fields of
    // the entry: "{ctrl='static', style='m'}" turns into "{ctrl='static', style='m', x=1, y=2,
    // cx=30, cy=12}".
    entry.insert(entry.size() - 1, ", x=1, y=2, cx=30, cy=12");
    description += ", " + entry;
  }
  description += "}";
  std::string error;
  auto t = Template(description, &error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(t->title, "Kinds");
  EXPECT_EQ(t->pointSize, 11);
  EXPECT_EQ(t->exStyle, WS_EX_CONTEXTHELP);
  EXPECT_EQ(t->style & WS_THICKFRAME, 0u);
  EXPECT_EQ(t->style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_NOFAILCREATE),
            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_NOFAILCREATE);
  ASSERT_EQ(t->items.size(), std::size(kinds));
  for (size_t i = 0; i < std::size(kinds); ++i) {
    const auto &item = t->items[i];
    SCOPED_TRACE(kinds[i].entry);
    EXPECT_EQ(item.className, kinds[i].className);
    EXPECT_EQ(item.style, kinds[i].style | kChild);
    EXPECT_EQ(item.exStyle, kinds[i].exStyle);
    EXPECT_EQ(item.id, i == 0 ? IDOK : 100 + i); // "ok" takes IDOK; every entry takes the next id
    EXPECT_EQ(names[i], kinds[i].name);
    EXPECT_EQ(item.x, 1);
    EXPECT_EQ(item.cy, 12);
  }
  // Index 18 is the first list view of the table; a row added above it moves this index.
  EXPECT_EQ(t->items[18].text, "sahG"); // a list view's text is its style
  EXPECT_TRUE(anchors.empty());      // not resizable: no anchors
}

TEST_F(ScriptDialogs, PagesAndAnchorsOfAResizableDialog)
{
  // A page may be a table or a function that returns one. The template holds six items: the tab
  // strip, one control of each page, then the three controls of the dialog itself. The numbers run
  // on through pages and dialog alike: 100 and 101 for the pages, 102 for "cancel", which is used
  // up although the button gets IDCANCEL, then 103 and 104.
  auto t = Template("{style='s', pages={{title='Un', {ctrl='edit', id='a', style='LR', x=0,y=0,cx=10,cy=10}},"
                    " function() return {{ctrl='static', x=0,y=0,cx=10,cy=10}} end},"
                    " {ctrl='button', id='cancel', style='RB', x=0,y=0,cx=10,cy=10},"
                    " {ctrl='button', id='go', x=0,y=0,cx=10,cy=10},"
                    " {ctrl='edit', id='z', style='0123456789ABCDEFGH', x=0,y=0,cx=10,cy=10}}");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->style & WS_THICKFRAME);
  ASSERT_EQ(t->items.size(), 6u);
  EXPECT_EQ(t->items[0].className, "SysTabControl32");
  EXPECT_EQ(t->items[0].id, 98);
  EXPECT_EQ(t->items[0].style, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_GROUP | TCS_FOCUSNEVER | TCS_HOTTRACK);
  EXPECT_EQ(t->items[1].id, 100);
  EXPECT_EQ(t->items[2].id, 101);
  EXPECT_EQ(t->items[3].id, IDCANCEL);
  EXPECT_EQ(t->items[4].id, 103);
  EXPECT_EQ(t->items[5].id, 104);
  // Styled controls, then each push button with its own id (the first entry of "cancel" names 102).
  ASSERT_EQ(anchors.size(), 5u);
  // The static of the second page, 101, has no letters and is no push button, so it is absent from
  // the list. "go" has no letters either, but as a push button it gets an entry with an empty
  // text.
  EXPECT_EQ(anchors[0].id, 100);
  EXPECT_STREQ(anchors[0].letters, "LR");
  EXPECT_EQ(anchors[1].id, 102);
  EXPECT_EQ(anchors[2].id, IDCANCEL);
  EXPECT_STREQ(anchors[2].letters, "RB");
  EXPECT_EQ(anchors[3].id, 103);
  EXPECT_STREQ(anchors[3].letters, "");
  EXPECT_EQ(anchors[4].id, 104);
  EXPECT_STREQ(anchors[4].letters, "0123456789ABCDE"); // 15 characters kept
}

TEST_F(ScriptDialogs, BadDescriptionsAreArgumentErrorsAndNothingShows)
{
  // The numbers probe both ends of the 16-bit range: 65536 and 70000 lie above 65535, and -40000
  // lies below -32768. The other rows leave a field out, give one the wrong type, name an unknown
  // kind or use a name twice.
  const struct {
    const char *description;
    const char *error;
  } cases[] = {
      {"{{ctrl='edit', x=0, y=0, cx=1}}", "integer expected for 'cy'"},
      {"{{ctrl='edit', x=0.5, y=0, cx=1, cy=1}}", "integer expected for 'x'"},
      {"{{ctrl='edit', x=70000, y=0, cx=1, cy=1}}", "'x' outside 16 bits"},
      {"{{ctrl='edit', x=0, y=0, cx=1, cy=-40000}}", "'cy' outside 16 bits"},
      {"{fontsize=65536, {ctrl='edit', x=0, y=0, cx=1, cy=1}}", "'fontsize' outside 16 bits"},
      {"{marge=100000}", "'marge' outside 16 bits"},
      {"{{ctrl=3, x=0, y=0, cx=1, cy=1}}", "string expected for 'ctrl'"},
      {"{{x=0, y=0, cx=1, cy=1}}", "string expected for 'ctrl'"},
      {"{{ctrl='edit', text=1, x=0, y=0, cx=1, cy=1}}", "string expected for 'text'"},
      {"{title={}}", "string expected for 'title'"},
      {"{{ctrl='wheel', x=0, y=0, cx=1, cy=1}}", "Undefined control type"},
      {"{{ctrl='edit', id='a', x=0, y=0, cx=1, cy=1}, {ctrl='edit', id='a', x=0, y=0, cx=1, cy=1}}",
       "'id' key already used in dialogbox"},
      {"{3}", "table expected"},
      {"{pages={4}}", "table expected"},
      {"{function() return 'x' end}", "table expected"},
  };
  int shown = 0;
  for (const auto &c : cases) {
    std::string error;
    EXPECT_FALSE(Template(c.description, &error)) << c.description;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.description << ": " << error;
    // The same description goes through the global Dialog, as a script calls it, and must give the
    // same message.
    const std::string viaDialog = Eval(std::string("Dialog(") + c.description + ")");
    EXPECT_NE(viaDialog.find(c.error), std::string::npos) << viaDialog;
    // "#32770" is the window class of Windows dialogs. A refused description that left its window
    // open would show up here as the last top-level window and raise the count.
    shown += GetTopLevelWindows().size() > 0 && GetClassNameString(GetTopLevelWindows().back()) == "#32770";
  }
  EXPECT_EQ(shown, 0);
  EXPECT_NE(Eval("Dialog(3)").find("table expected"), std::string::npos);
  // Controls without a name in any number; the same name twice refused.
  EXPECT_TRUE(Template("{{ctrl='edit', x=0,y=0,cx=1,cy=1}, {ctrl='edit', x=0,y=0,cx=1,cy=1}}"));
  // Rectangles and frames keep no name: a later control may take the one they were given.
  for (const char *kind : {"grayrect", "whiterect", "blackframe"}) {
    std::string error;
    EXPECT_TRUE(Template(std::string("{{ctrl='") + kind + "', id='a', x=0,y=0,cx=1,cy=1},"
                         " {ctrl='edit', id='a', x=0,y=0,cx=1,cy=1}}", &error))
        << kind << ": " << error;
    // The frame stays in the list as an empty name, so the index of a name still matches the place
    // of its control.
    EXPECT_EQ(names, (std::vector<std::string>{"", "a"})) << kind;
  }
}

TEST_F(ScriptDialogs, ThousandsOfControlsNeverWrapTheirIds)
{
  // 5,000 controls open and close; 70,000 stop before anything shows rather than wrapping onto 1 or 2.
  ASSERT_EQ(Run("local d = {message = function(dlg, id) if id == nil then dlg:exit(7) end end}\n"
                "for i = 1, 5000 do d[i] = {ctrl='static', id='s'..i, x=i%300, y=i%200, cx=4, cy=4} end\n"
                "code = Dialog(d)"),
            "");
  EXPECT_EQ(Eval("code"), "7");
  // The first id is 100, so 65,436 controls end at 100 + 65,435 = 65,535, or 0xFFFF, the largest
  // id that 16 bits hold.
  auto t = Template("(function() local d = {} for i = 1, 65436 do d[i] = {ctrl='static', x=0,y=0,cx=1,cy=1} end "
                    "return d end)()");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->items.back().id, 0xFFFF);
  std::string error;
  EXPECT_FALSE(Template("(function() local d = {} for i = 1, 70000 do d[i] = {ctrl='static', x=0,y=0,cx=1,cy=1} "
                        "end return d end)()",
                        &error));
  EXPECT_NE(error.find("too many controls"), std::string::npos) << error;
}

TEST_F(ScriptDialogs, HugeControlsMakeNoHugeWindow)
{
  // The largest 16-bit units: the dialog fitted to them stays within twice the screen.
  WhenDialogShows([](HWND h) {
    RECT w;
    GetWindowRect(h, &w);
    EXPECT_LE(w.right - w.left, 2 * GetSystemMetrics(SM_CXSCREEN) + 64);
    EXPECT_LE(w.bottom - w.top, 2 * GetSystemMetrics(SM_CYSCREEN) + 64);
    Press(h, IDCANCEL);
  });
  // Dialog returns only when its window is closed, so the handler above has to be registered
  // before this call; otherwise nothing would press the button. The first control alone reaches
  // 32767 + 32767 = 65534 units to the right, twice the largest signed 16-bit value.
  ASSERT_EQ(Run("code = Dialog{marge=32767, {ctrl='static', id='s', x=32767, y=-32768, cx=32767, cy=32767},"
                " {ctrl='static', x=100, y=32000, cx=32767, cy=767}}"),
            "");
  EXPECT_EQ(Eval("code"), "2");
}

// ---- the event protocol ------------------------------------------------------------------------

constexpr const char *kEventDialog = R"(
log = {}
local function put(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end log[#log+1] = table.concat(t, ',') end
code = Dialog{title = 'Events',
  {ctrl='button', id='go', text='Go', x=4, y=4, cx=40, cy=12},
  {ctrl='checkbox', id='check', text='Check', x=4, y=20, cx=60, cy=12},
  {ctrl='edit', id='name', x=4, y=36, cx=60, cy=12},
  {ctrl='edit', x=4, y=52, cx=60, cy=12},
  {ctrl='listbox', id='list', x=70, y=4, cx=60, cy=40},
  {ctrl='combobox', id='combo', style='d', x=70, y=50, cx=60, cy=60},
  {ctrl='trackbar', id='track', x=4, y=70, cx=100, cy=16},
  {ctrl='button', id='ok', text='OK', x=4, y=90, cx=40, cy=14},
  {ctrl='button', id='cancel', text='Annuler', x=50, y=90, cx=40, cy=14},
  message = function(dlg, id, value)
    put(id, value)
    if id == nil then
      dlg:set('name', 'quiet')              -- no event while set runs
      dlg:set('list', 'addstring', 'a')
      dlg:set('list', 'addstring', 'b')
      dlg:set('combo', 'addstring', 'x')
      dlg:sendCommand('hello')              -- an empty argument
    elseif id == 'go' then
      dlg:setText('name', 'loud')           -- setText raises "change"
      dlg:sendCommand('cmd', 'arg')
    elseif id == 'ok' then
      dlg:exit(5)
      put('after exit', dlg:get('name'), dlg:ctrlType('name'))
      dlg:exit(6)                           -- a second exit does nothing
    end
  end}
)";

TEST_F(ScriptDialogs, EventProtocolAsTheUserActs)
{
  // The ids follow the order of the entries in kEventDialog: 100 "go", 101 "check", 102 "name",
  // 103 the edit without a name, 104 "list", 105 "combo" and 106 "track", while "ok" and "cancel"
  // have IDOK and IDCANCEL. An entry inserted there shifts the ids used here.
  WhenDialogShows([](HWND h) {
    // Sends what a control sends to its parent: its id in the low word, the notification code in
    // the high word and its window in lParam. The list needs it because LB_SETCURSEL, a change
    // made by program, raises no LBN_SELCHANGE of its own.
    auto command = [h](int id, WORD code) {
      SendMessage(h, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(GetDlgItem(h, id)));
    };
    Press(h, 100);                                  // go
    SendMessage(GetDlgItem(h, 101), BM_CLICK, 0, 0); // check: now checked
    SendMessage(GetDlgItem(h, 103), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("nameless")); // no name: no event
    SendMessage(GetDlgItem(h, 104), LB_SETCURSEL, 1, 0);
    command(104, LBN_SELCHANGE);
    command(105, CBN_EDITCHANGE);
    // Moving the thumb by message does not tell the parent, so the scroll message follows by hand.
    // Position 250 reaches the script as 0.25.
    SendMessage(GetDlgItem(h, 106), TBM_SETPOS, 1, 250);
    SendMessage(h, WM_HSCROLL, 0, reinterpret_cast<LPARAM>(GetDlgItem(h, 106)));
    SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); // Esc: only its event
    // With a message function the dialog does not close by itself on IDCANCEL: the script got
    // "cancel" and did not call exit.
    EXPECT_TRUE(IsWindowVisible(h));
    Press(h, IDOK);
  });
  ASSERT_EQ(Run(kEventDialog), "");
  EXPECT_EQ(Eval("code"), "5");
  // "hello" comes through during init although the changes made by set do not: the busy flag does
  // not hold sendCommand back. After "go", the change raised by setText is handled inside that
  // call, so "name,change" stands before "cmd,arg". The last entry ends in nil twice, since the
  // control is no longer found after exit.
  EXPECT_EQ(Log(), "nil,nil | hello, | go,true | name,change | cmd,arg | check,true | list,selchange | "
                   "combo,change | track,0.25 | cancel,true | ok,true | after exit,nil,nil");
}

TEST_F(ScriptDialogs, WithoutMessageOkAndCancelCloseWithOneAndTwo)
{
  for (int button : {IDOK, IDCANCEL}) {
    WhenDialogShows([button](HWND h) {
      // No init event, no values: the dialog stays busy for good.
      SendMessage(GetDlgItem(h, 100), BM_CLICK, 0, 0);
      Press(h, button);
    });
    ASSERT_EQ(Run("code = Dialog{{ctrl='checkbox', id='c', x=0, y=0, cx=40, cy=10},"
                  " {ctrl='button', id='ok', x=0, y=20, cx=40, cy=10}}"),
              "");
    EXPECT_EQ(Eval("code"), std::to_string(button));
  }
}

TEST_F(ScriptDialogs, PagesShowTheirControlsAndRaiseThePageEvent)
{
  // ctrlType answers nil for 'ok' as it does for the unknown 'zz': the button that has IDOK is not
  // found by its name. The log also shows that pages count from 1.
  ASSERT_EQ(Run(R"(
log = {}
calls = 0
code = Dialog{pages = {
    {title='Premier', {ctrl='edit', id='a', x=0, y=0, cx=50, cy=12}},
    function() calls = calls + 1 return {{ctrl='edit', id='b', x=0, y=0, cx=50, cy=12}} end},
  {ctrl='button', id='ok', x=0, y=30, cx=40, cy=12},
  message = function(dlg, id, value)
    log[#log+1] = tostring(id) .. '=' .. tostring(value)
    if id == nil then
      log[#log+1] = 'page ' .. dlg:getPage()
      log[#log+1] = tostring(dlg:ctrlType('a')) .. ' ' .. tostring(dlg:ctrlType('ok')) .. ' ' .. tostring(dlg:ctrlType('zz'))
      dlg:setPage(2)
      log[#log+1] = 'page ' .. dlg:getPage()
      dlg:exit(0)
    end
  end}
)"),
            "");
  EXPECT_EQ(Eval("calls"), "2"); // once for the template, once for the title
  // Inside the init event the dialog is busy: the page changes without its "(page)" event.
  EXPECT_EQ(Log(), "nil=nil | page 1 | edit nil nil | page 2");
  // setPage inside the init event: the busy flag holds "(page)" back until init ends; from a
  // command it passes.
  ASSERT_EQ(Run(R"(
log = {}
Dialog{pages = {{{ctrl='edit', id='a', x=0, y=0, cx=50, cy=12}}, {title='Deux', {ctrl='edit', id='b', x=0, y=0, cx=50, cy=12}}},
  message = function(dlg, id, value)
    log[#log+1] = tostring(id) .. '=' .. tostring(value)
    if id == nil then dlg:set('a', '') dlg:sendCommand('later')
    elseif id == 'later' then dlg:setPage(2)
    elseif id == '(page)' then log[#log+1] = 'page ' .. dlg:getPage() dlg:exit(1) end
  end}
)"),
            "");
  // These are nested calls: init sends "later" with an empty argument, "later" turns the page, and
  // the page event logs getPage and closes the dialog.
  EXPECT_EQ(Log(), "nil=nil | later= | (page)=2 | page 2");
  // A dialog without pages answers page 0, one below the first real page. The script replaces the
  // global `log` with that number.
  EXPECT_EQ(Eval("Dialog{message=function(d, id) if id == nil then log = d:getPage() d:exit(3) end end}"), "3");
  EXPECT_EQ(Eval("log"), "0");
}

TEST_F(ScriptDialogs, SelfClosingAndNestedCallbacksAreBounded)
{
  // exit in the init event; the object outlives the window and finds no controls afterwards.
  ASSERT_EQ(Run("d = nil code = Dialog{{ctrl='edit', id='e', x=0,y=0,cx=10,cy=10},"
                " message=function(dlg, id) d = dlg if id == nil then dlg:exit(4) dlg:set('e', 'x') end end}"),
            "");
  EXPECT_EQ(Eval("code"), "4");
  // d still refers to a dialog object here, but get finds no control and gives no value, which
  // Eval shows as an empty text.
  EXPECT_EQ(Eval("d:get('e')"), "");
  EXPECT_EQ(Eval("d:ctrlType('e')"), "nil");
  // Calls of exit after the window is gone do nothing, and the object still prints as "Dialog" and
  // answers page 0.
  EXPECT_EQ(Eval("(function() d:exit(1) d:exit(2) return tostring(d), d:getPage() end)()"), "Dialog 0");
  EXPECT_NE(Run("d.x = 1").find("Undefined index [x] for DialogBox"), std::string::npos);
  // set is fetched from the metatable so that it can be called with a plain table in place of a
  // dialog, which must be refused.
  EXPECT_NE(Eval("getmetatable(d).set({}, 'e')").find("Invalid operand"), std::string::npos);
  // sendCommand from message for ever: the nesting is cut with a reported error, no stack overflow.
  LuaClearLastError();
  // Each "again" sends the next one from inside its own event. The error at the limit does not
  // reach the init event: that goes on to exit(9), and the chunk ends without an error, so the
  // message has to be read from LuaLastError below.
  ASSERT_EQ(Run("depth = 0 code = Dialog{{ctrl='edit', id='e', x=0,y=0,cx=10,cy=10}, message=function(dlg, id)"
                " if id == nil then dlg:set('e', '') dlg:sendCommand('again') dlg:exit(9)"
                " elseif id == 'again' then depth = depth + 1 dlg:sendCommand('again') end end}"),
            "");
  EXPECT_EQ(Eval("code"), "9");
  // The init event takes the first level, which leaves kMaxNesting - 1 levels for "again". With a
  // limit of 10, depth would be 9.
  EXPECT_EQ(Eval("depth"), std::to_string(cLuaDialog::kMaxNesting - 1));
  EXPECT_NE(LuaLastError().find("nested too deeply"), std::string::npos) << LuaLastError();
}

TEST_F(ScriptDialogs, DialogsOpenedFromTheirOwnInitEventAreBounded)
{
  // A Dialog opening a Dialog in its init event, for ever.
  LuaClearLastError();
  // Each open runs in a pcall of the dialog around it. Only the call beyond the limit fails, and
  // its message lands in `refused`; then each dialog in turn calls exit(2) and returns to the one
  // that opened it. `opened` goes up before the next open is tried, so it ends equal to the number
  // of dialogs that were really shown.
  ASSERT_EQ(Run("opened = 0 function open() return Dialog{message=function(dlg, id)"
                " if id == nil then opened = opened + 1 local ok, err = pcall(open) if not ok then refused = err end"
                " dlg:exit(2) end end} end code = open()"),
            "");
  EXPECT_EQ(Eval("code"), "2");
  EXPECT_EQ(Eval("opened"), std::to_string(cLuaDialog::kMaxNesting));
  EXPECT_NE(Eval("refused").find("too many nested dialogs"), std::string::npos) << Eval("refused");
  // Once all levels have returned, no dialog may remain the current one, or a later lookup of a
  // control would go to a closed window.
  EXPECT_EQ(CurrentScriptDialog(), nullptr);
  // message of another type is an error of the initialisation, given to the caller.
  EXPECT_NE(Eval("Dialog{message=3}").find("message(dlg, id, value) field not a function"), std::string::npos);
}

TEST_F(ScriptDialogs, TheHelpButtonCallsHelpOrSaysTheFileIsAbsent)
{
  std::vector<std::string> boxes;
  // Takes the place of the message boxes, which would otherwise wait for a user: it notes the text
  // and answers IDOK.
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
    boxes.push_back(request.text);
    return mdlt::IDOK;
  });
  // help is either a function, called with the dialog, or the name of a file. The test does not
  // create the file it names, so the second round ends in the message box.
  for (const char *help : {"function(dlg) helped = tostring(dlg) end", "'aide.chm'"}) {
    WhenDialogShows([](HWND h) {
      SendMessage(h, WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
      Press(h, IDCANCEL);
    });
    ASSERT_EQ(Run(std::string("code = Dialog{help = ") + help + "}"), "");
    EXPECT_EQ(Eval("code"), "2");
  }
  EXPECT_EQ(Eval("helped"), "Dialog");
  // `helped` comes from the first round and the one box from the second, so the function form
  // shows no box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Help file absent");
}

// ---- positions ---------------------------------------------------------------------------------

TEST_F(ScriptDialogs, PositionsGoToTheDialogSectionOfMdlt5Ini)
{
  // The dialog closes itself in init after saving its place. restorePosition with a name that was
  // never saved must also leave no entry behind, which the check of "never" below confirms.
  ASSERT_EQ(Run(R"(
log = {}
Dialog{style='s', {ctrl='edit', id='e', x=0, y=0, cx=40, cy=12},
  message = function(dlg, id)
    if id ~= nil then return end
    dlg:restorePosition('never')   -- nothing
    dlg:savePosition('one')
    dlg:exit(0)
  end}
)"),
            "");
  const std::string file = ProgramFolder() + "/MDLT-5.INI";
  {
    // The block ends the CIni before the second dialog reads the same file. A position is stored
    // as left|top|right|bottom, so "40|50|440|350" is a window 400 wide and 300 high, while
    // "500|500|100|100" has its right edge left of its left edge.
    CIni ini(file.c_str());
    ini.SetSection("DIALOG");
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(ini.Read("one", "%d|%d|%d|%d", &l, &t, &r, &b)) << ini.GetProfileString("one", "");
    EXPECT_GT(r, l);
    EXPECT_GT(b, t);
    EXPECT_EQ(ini.GetProfileString("never", "absent"), "absent");
    ini.WritePrivateProfileString("one", "40|50|440|350");
    ini.WritePrivateProfileString("bad", "500|500|100|100");
  }
  // Button 100 is "bad" and 101 is "one". Their ids double as names of positions, since the script
  // passes the id on to restorePosition. The bad one comes first, while the window is still where
  // it opened, so the later move to "one" cannot hide an effect of it.
  WhenDialogShows([](HWND h) {
    RECT before, after;
    GetWindowRect(h, &before);
    Press(h, 100); // restorePosition('bad'): inside out, not applied
    GetWindowRect(h, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
    Press(h, 101); // restorePosition('one')
    GetWindowRect(h, &after);
    EXPECT_EQ(after.left, 40);
    EXPECT_EQ(after.top, 50);
    EXPECT_EQ(after.right, 440);
    EXPECT_EQ(after.bottom, 350);
    Press(h, IDOK);
  });
  ASSERT_EQ(Run(R"(
Dialog{style='s', {ctrl='button', id='bad', x=0, y=0, cx=40, cy=12}, {ctrl='button', id='one', x=0, y=14, cx=40, cy=12},
  {ctrl='button', id='ok', x=0, y=28, cx=40, cy=12},
  message = function(dlg, id)
    if id == 'ok' then dlg:exit(0) elseif id then dlg:restorePosition(id) end
  end}
)"),
            "");
}

// ---- layout ------------------------------------------------------------------------------------

TEST_F(ScriptDialogs, ResizableDialogLaysOutAnchorsKeepsItsMinimumAndStretchesTheSizingColumn)
{
  // The list is 100 and the static is 102, because the OK button uses up 101 although it has IDOK.
  // The rectangles are read before the window grows by 60 and 30 pixels and once more afterwards,
  // and the checks compare the differences.
  WhenDialogShows([](HWND h) {
    HWND list = GetDlgItem(h, 100), button = GetDlgItem(h, IDOK), fixed = GetDlgItem(h, 102);
    const RECT list0 = ChildRectInParent(h, list), button0 = ChildRectInParent(h, button),
               fixed0 = ChildRectInParent(h, fixed);
    const auto column0 = SendMessage(list, LVM_GETCOLUMNWIDTH, 1, 0);
    RECT w;
    GetWindowRect(h, &w);
    // Windows asks a window for its size limits with this message. The smallest size allowed must
    // be the one the window has once init is over.
    MINMAXINFO info{};
    SendMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, w.right - w.left);
    EXPECT_EQ(info.ptMinTrackSize.y, w.bottom - w.top);
    SetWindowPos(h, nullptr, 0, 0, w.right - w.left + 60, w.bottom - w.top + 30, SWP_NOMOVE | SWP_NOZORDER);
    const RECT list1 = ChildRectInParent(h, list), button1 = ChildRectInParent(h, button),
               fixed1 = ChildRectInParent(h, fixed);
    EXPECT_EQ(list1.right - list1.left, list0.right - list0.left + 60);   // "LRTB" stretches
    EXPECT_EQ(list1.bottom - list1.top, list0.bottom - list0.top + 30);
    EXPECT_EQ(button1.left, button0.left + 60);                           // "RB" follows the corner
    EXPECT_EQ(button1.top, button0.top + 30);
    EXPECT_EQ(fixed1.left, fixed0.left + 60);                             // no letters: narrower
    EXPECT_EQ(fixed1.right, fixed0.right);
    // Index 1 in the message is column 2 of the script, which counts from 1. This column takes the
    // whole 60 pixels that the list gains.
    EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, 1, 0), column0 + 60); // the sizing column (2)
    // Never smaller than at the end of the initialisation.
    SetWindowPos(h, nullptr, 0, 0, w.right - w.left - 80, w.bottom - w.top - 40, SWP_NOMOVE | SWP_NOZORDER);
    // The request is 80 by 40 pixels below the starting size, and the result must be exactly that
    // starting size, not the larger one the window had just before.
    RECT small;
    GetWindowRect(h, &small);
    EXPECT_EQ(small.right - small.left, w.right - w.left);
    EXPECT_EQ(small.bottom - small.top, w.bottom - w.top);
    Press(h, IDOK);
  });
  ASSERT_EQ(Run(R"(
Dialog{style='s',
  {ctrl='listview', id='lv', style='LRTB', x=4, y=4, cx=150, cy=80},
  {ctrl='button', id='ok', style='RB', x=120, y=90, cx=40, cy=12},
  {ctrl='static', id='fixed', style='-', x=4, y=90, cx=60, cy=12},
  message = function(dlg, id)
    if id == nil then
      dlg:set('lv', 'coltext', 1, 'Nom', 40)
      dlg:set('lv', 'coltext', 2, 'Valeur', 60)
      dlg:set('lv', 'sizingcol', 2)
    elseif id == 'ok' then dlg:exit(1) end
  end}
)"),
            "");
}

// ---- commands ----------------------------------------------------------------------------------

// Runs `body` (Lua, with `dlg` the dialog) in the init event of a dialog holding one of each kind,
// and answers the script's error, "" when none.
class ScriptDialogCommands : public ScriptDialogs {
protected:
  // The body runs in a pcall, so that a failing assert does not end the handler before dlg:exit(0)
  // and leave the dialog open. Its message is kept in the global `failure` and raised again once
  // Dialog has returned, which is how Run gets to see it. When the body succeeds, `failure`
  // becomes nil, which also clears the value of an earlier call.
  std::string InDialog(const std::string &body)
  {
    // The ids follow the order of the entries from 100 on, and listRedraws in the list box test
    // counts on 'lb' being the third. The radio test needs r1 to r3 next to each other between two
    // check boxes. A new control therefore belongs at the end.
    return Run(std::string(R"(
Dialog{
  {ctrl='static', id='s', text='avant', x=0, y=0, cx=40, cy=10},
  {ctrl='edit', id='e', style='m', x=0, y=12, cx=60, cy=30},
  {ctrl='listbox', id='lb', x=70, y=0, cx=40, cy=40},
  {ctrl='listbox', id='lbm', style='m', x=70, y=42, cx=40, cy=40},
  {ctrl='combobox', id='cb', style='d', x=120, y=0, cx=40, cy=60},
  {ctrl='trackbar', id='t', x=0, y=90, cx=80, cy=14},
  {ctrl='checkbox', id='c0', x=0, y=106, cx=40, cy=10},
  {ctrl='radio', id='r1', x=0, y=118, cx=40, cy=10},
  {ctrl='radio', id='r2', x=0, y=130, cx=40, cy=10},
  {ctrl='radio', id='r3', x=0, y=142, cx=40, cy=10},
  {ctrl='checkbox', id='c1', x=0, y=154, cx=40, cy=10},
  {ctrl='listview', id='lv', style='gGe', x=170, y=0, cx=150, cy=100},
  {ctrl='button', id='b', x=0, y=170, cx=40, cy=10},
  message = function(dlg, id)
    if id ~= nil then return end
    local ok, err = pcall(function()
)") + body + R"(
    end)
    failure = not ok and tostring(err) or nil
    dlg:exit(0)
  end}
if failure then error(failure) end
)");
  }
};

TEST_F(ScriptDialogCommands, StaticEditAndTrackbar)
{
  // A number alone empties the static, and in set('s', 'x', 'après') the last argument becomes the
  // text. 'formula' reads '2,5' with a decimal comma as 2.5, while the unknown word 'other' gives
  // the plain text. The trackbar works from 0 to 1: 1e300 ends at 1, and a string or NaN (0/0) at
  // 0. For an unknown name get gives no value at all, not even nil, which select('#') shows.
  EXPECT_EQ(InDialog(R"(
    assert(dlg:get('s') == 'avant')
    dlg:set('s', 12)                    assert(dlg:get('s') == '')
    dlg:set('s', 'x', 'après')          assert(dlg:get('s') == 'après')
    dlg:set('e', 'un\r\ndeux\r\ntrois') assert(dlg:get('e') == 'un\r\ndeux\r\ntrois')
    assert(dlg:get('e', 'modify') == false)
    dlg:set('e', 'modify', true)        assert(dlg:get('e', 'modify') == true)
    dlg:set('e', 'modify', nil)         assert(dlg:get('e', 'modify') == false)
    dlg:set('e', 'setlimit', 4)
    dlg:set('e', 'gotoline', 2)
    dlg:set('e', 'cuebanner', 'vide')
    dlg:set('e', 'tabs', {16})
    expectError(function() dlg:set('e', 'nope', 1) end, 'Bad parameters')
    expectError(function() dlg:set('e', 'setlimit', 'x') end, 'number expected')
    dlg:set('e', '2,5')                 assert(dlg:get('e', 'formula') == 2.5)
    assert(dlg:get('e', 'other') == '2,5')
    dlg:set('t', 0.5)                   assert(dlg:get('t') == 0.5)
    dlg:set('t', 'x')                   assert(dlg:get('t') == 0)
    dlg:set('t', 0/0)                   assert(dlg:get('t') == 0)
    dlg:set('t', 1e300)                 assert(dlg:get('t') == 1)
    dlg:set('b', 1)                     assert(dlg:get('b') == nil)
    assert(dlg:get('nobody') == nil and select('#', dlg:get('nobody')) == 0)
)"),
            "");
}

TEST_F(ScriptDialogCommands, ListBoxesAndComboBoxes)
{
  // listRedraws(): whether the list box 'lb' (the third control, id 102) repaints now.
  lua_register(lua.State(), "listRedraws", [](lua_State *S) {
    QWidget *w = mdlt::win::WidgetOfWindow(GetDlgItem(CurrentScriptDialog(), cLuaDialog::kFirstId + 2));
    // updatesEnabled is false while repainting of the widget is switched off. A missing widget
    // counts as not repainting, so the script's assert fails instead of a null pointer being used.
    lua_pushboolean(S, w && w->updatesEnabled());
    return 1;
  });
  // Positions count from 1. After 'un' and 'deux', 'zéro' is inserted at 1 and 'fin' at 0, which
  // appends it: zéro, un, deux, fin, so the data 11 is found at 2. Replacing entry 2 keeps it
  // selected and gives it the data 12. Selecting an absent text leaves cursel at 0, no selection.
  // In the multiple list cursel adds to the selection: after 1 and 3, the value -1 takes out entry
  // 1 and leaves 3, and 0 clears the rest.
  EXPECT_EQ(InDialog(R"(
    dlg:set('lb', 'tabs', {24, 48})     dlg:set('cb', 'tabs', {10})
    expectError(function() dlg:set('lb', 'tabs', 5) end, 'table expected')
    dlg:set('lb', 'addstring', 'un', 11)
    dlg:set('lb', 'addstring', 'deux')
    dlg:set('lb', 'insertstring', 1, 'zéro')
    dlg:set('lb', 'insertstring', 0, 'fin')
    assert(dlg:get('lb', 'count') == 4)
    assert(dlg:get('lb', 'lbtext', 1) == 'zéro' and dlg:get('lb', 'lbtext', 4) == 'fin')
    assert(dlg:get('lb', 'lbtext', 0) == nil and dlg:get('lb', 'lbtext', 9) == nil)
    assert(dlg:get('lb', 'lbdata', 2) == 11 and dlg:get('lb', 'lbdata', 0) == nil)
    dlg:set('lb', 'CurSel', 2)          assert(dlg:get('lb', 'cursel') == 2)
    assert(listRedraws())
    dlg:set('lb', 'replacestring', 2, 'UN', 12)
    assert(dlg:get('lb', 'cursel') == 2 and dlg:get('lb', 'lbtext', 2) == 'UN' and dlg:get('lb', 'lbdata', 2) == 12)
    assert(listRedraws()) -- redraw is on again after the replacement
    dlg:set('lb', 'selectstring', 'deux') assert(dlg:get('lb', 'cursel') == 3)
    dlg:set('lb', 'selectstring', 'absent') assert(dlg:get('lb', 'cursel') == 0)
    dlg:set('lb', 'deletestring', 1)    assert(dlg:get('lb', 'count') == 3)
    assert(#dlg:get('lb', 'getselitems') == 0)
    assert(dlg:get('lb', 'what') == nil)
    dlg:set('lb', 'clear')              assert(dlg:get('lb', 'count') == 0)
    for _, t in ipairs{'a', 'b', 'c'} do dlg:set('lbm', 'addstring', t) end
    dlg:set('lbm', 'cursel', 1) dlg:set('lbm', 'cursel', 3)
    local s = dlg:get('lbm', 'getselitems') assert(#s == 2 and s[1] == 1 and s[2] == 3)
    dlg:set('lbm', 'cursel', -1)        s = dlg:get('lbm', 'getselitems') assert(#s == 1 and s[1] == 3)
    dlg:set('lbm', 'cursel', 0)         assert(#dlg:get('lbm', 'getselitems') == 0)
    expectError(function() dlg:set('lb', 3) end, 'string expected')
    dlg:set('cb', 'addstring', 'rouge', 5)
    dlg:set('cb', 'addstring', 'vert')
    assert(dlg:get('cb', 'count') == 2 and dlg:get('cb', 'lbdata', 1) == 5 and dlg:get('cb', 'lbtext', 2) == 'vert')
    assert(dlg:get('cb', 'lbtext', 0) == nil and dlg:get('cb', 'lbdata', -1) == nil)
    dlg:set('cb', 'selectstring', 'vert') assert(dlg:get('cb', 'cursel') == 2 and dlg:get('cb') == 'vert')
    dlg:set('cb', 'text', 'libre')      assert(dlg:get('cb', 'text') == 'libre')
    dlg:set('cb', 'cursel', 0)          assert(dlg:get('cb', 'cursel') == 0)
    dlg:set('cb', 'deletestring', 1)    assert(dlg:get('cb', 'count') == 1)
    dlg:set('cb', 'clear')              assert(dlg:get('cb', 'count') == 0)
)"),
            "");
}

TEST_F(ScriptDialogCommands, CheckBoxesAndRadioGroups)
{
  // r1 to r3 form one group, because radio entries carry no WS_GROUP, and c1, which has it, starts
  // the next one. Setting r3 therefore unchecks r1. The check boxes are set before the radios, so
  // a change that reached beyond the group would show in them.
  EXPECT_EQ(InDialog(R"(
    dlg:set('c0', true) dlg:set('c1', true)
    dlg:set('r1', true) assert(dlg:get('r1') and not dlg:get('r2'))
    dlg:set('r3', false) -- a radio is checked whatever the value
    assert(not dlg:get('r1') and not dlg:get('r2') and dlg:get('r3'))
    assert(dlg:get('c0') and dlg:get('c1')) -- the check boxes around the group keep their state
    dlg:set('c0', false) assert(not dlg:get('c0'))
    expectError(function() dlg:set('c0', 1) end, 'boolean expected')
    assert(dlg:ctrlType('c0') == 'checkbox' and dlg:ctrlType('r2') == 'radio' and dlg:ctrlType('b') == nil)
    assert(dlg:ctrlType('lv') == 'listview' and dlg:ctrlType('t') == 'trackbar' and dlg:ctrlType('cb') == 'combobox')
)"),
            "");
}

TEST_F(ScriptDialogCommands, ListViewsWithRecordsColoursAndGroups)
{
  // The starting value, not zero, is the reference, so the result does not depend on what ran
  // earlier in the same process.
  const int live = ListItemDataLive();
  // inserttext answers the row it used, counted from 1. A text of 300 characters is read back with
  // 260, and the group of the absent row 9 is -1. At the end row 1, which held the parameter 42,
  // is deleted: the former row 2 moves up, so the parameter of row 1 is 0 again and two rows
  // remain.
  EXPECT_EQ(InDialog(R"(
    dlg:set('lv', 'coltext', 1, 'Nom', 40)
    dlg:set('lv', 'coltext', 2, 'Prix', -30)
    assert(dlg:get('lv', 'columncount') == 2)
    dlg:set('lv', 'addgroup', 1, 'Portes')
    dlg:set('lv', 'addgroup', 2, 'Fenêtres')
    assert(dlg:set('lv', 'inserttext', 1, 'porte', 1) == 1)
    assert(dlg:set('lv', 'InsertText', 2, 'fenêtre', 2) == 2)
    assert(dlg:set('lv', 'inserttext', 3, 'seule') == 3)
    dlg:set('lv', 'settext', 1, 2, '120')
    assert(dlg:get('lv', 'gettext', 1, 1) == 'porte' and dlg:get('lv', 'gettext', 1, 2) == '120')
    dlg:set('lv', 'settext', 3, 1, string.rep('x', 300))
    assert(#dlg:get('lv', 'gettext', 3, 1) == 260)
    assert(dlg:get('lv', 'itemcount') == 3)
    assert(dlg:get('lv', 'groupid', 2) == 2 and dlg:get('lv', 'groupid', 9) == -1)
    assert(dlg:get('lv', 'param', 1) == 0)
    dlg:set('lv', 'param', 1, 42)       assert(dlg:get('lv', 'param', 1) == 42)
    dlg:set('lv', 'textclr', 2, 0x020000FF)
    dlg:set('lv', 'textbk', 3, nil)
    dlg:set('lv', 'cursel', 2)          assert(dlg:get('lv', 'cursel') == 2)
    dlg:set('lv', 'colwidth', '50, 70') assert(dlg:get('lv', 'colwidth') == '50, 70')
    dlg:set('lv', 'visible', 3)
    dlg:set('lv', 'bkclr', 0xFFFFFF)
    assert(dlg:get('lv', 'what') == nil)
    expectError(function() dlg:set('lv', 'param', 'x', 1) end, 'number expected')
    dlg:set('lv', 'delitem', 1)         assert(dlg:get('lv', 'param', 1) == 0 and dlg:get('lv', 'itemcount') == 2)
)"),
            "");
  // Deleting items and destroying the list freed every record.
  EXPECT_EQ(ListItemDataLive(), live);
}

TEST_F(ScriptDialogCommands, ListViewRecordsGoWithTheClearCommand)
{
  const int live = ListItemDataLive();
  // The count is read again only after the dialog is gone. If clear dropped the rows without
  // freeing their records, those would be left over, since the list no longer has the rows when it
  // is destroyed.
  EXPECT_EQ(InDialog(R"(
    dlg:set('lv', 'coltext', 1, 'Nom', 40)
    for i = 1, 20 do dlg:set('lv', 'inserttext', i, 'n' .. i) dlg:set('lv', 'param', i, i) end
    dlg:set('lv', 'clear')
    assert(dlg:get('lv', 'itemcount') == 0)
)"),
            "");
  EXPECT_EQ(ListItemDataLive(), live);
}

} // namespace

// ---- the code editor ---------------------------------------------------------------------------
// (The fallback runs first: once loaded, the library's window class stays for the run.)

TEST_F(ScriptDialogs, EditorWithoutItsLibraryIsAPlainEditWithOneBoxPerRun)
{
  SetEditorLibraryPath(folder + "/no-such-editor.so");
  // The outcome of loading is remembered across dialogs, as the single box for two runs shows; the
  // reset makes this test start with a library not yet tried.
  ResetEditorLibraryState();
  std::vector<std::string> boxes;
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
    boxes.push_back(request.text);
    return mdlt::IDOK;
  });
  // Both dialogs must work with the plain edit, but only the first may bring up the box. ctrlType
  // is the sign of the fallback: it answers 'edit' here, and nil for an editor that found its
  // library.
  for (int run = 0; run < 2; ++run)
    EXPECT_EQ(Run(R"(
Dialog{{ctrl='editor', id='code', x=0, y=0, cx=100, cy=60}, message = function(dlg, id)
  if id ~= nil then return end
  assert(dlg:ctrlType('code') == 'edit')
  dlg:set('code', 'un\r\ndeux\r\ntrois')
  dlg:set('code', 'gotoline', 2)
  dlg:set('code', 'modify', true)
  assert(dlg:get('code', 'modify') == true)
  dlg:exit(0)
end}
)"),
              "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "DLL absent: SciLexer64 or SciLexer32 .DLL");
}

#ifdef MDLT_EDITOR_LIBRARY
TEST_F(ScriptDialogs, EditorAnswersAsQScintillaReports)
{
  SetEditorLibraryPath(MDLT_EDITOR_LIBRARY);
  ResetEditorLibraryState();
  auto sci = [](HWND e, UINT m, WPARAM w = 0, LPARAM l = 0) { return SendMessage(e, m, w, l); };
  auto text = [&](HWND e) {
    // The first message gives the length of the text. The buffer is one character longer for the
    // closing zero, which is cut off again after the second message has filled it.
    std::string t(static_cast<size_t>(sci(e, 2006)) + 1, '\0');
    sci(e, 2182, t.size(), reinterpret_cast<LPARAM>(t.data()));
    t.resize(t.size() - 1);
    return t;
  };
  // sendEvent returns after the event was handled, so the text can be checked right after the
  // call. s is the text the key types: Return passes "\r", while the Ctrl combinations pass none.
  auto key = [](QWidget *w, int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString &s = {}) {
    QKeyEvent press(QEvent::KeyPress, k, m, s);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, m, s);
    QApplication::sendEvent(w, &release);
  };
  WhenDialogShows([&](HWND h) {
    HWND e = GetDlgItem(h, 100), plain = GetDlgItem(h, 101);
    ASSERT_EQ(GetClassNameString(e), "Scintilla");
    EXPECT_EQ(sci(e, 4002), 15);                    // SCI_GETLEXER: the Lua lexer
    EXPECT_EQ(sci(e, 2121), 4);                     // SCI_GETTABWIDTH
    // Colours come back with blue in the high byte and red in the low one, so 0x1717A8 below means
    // red A8, green 17 and blue 17.
    EXPECT_EQ(sci(e, 2481, 5), 0x63453D);           // SCI_STYLEGETFORE: keywords
    EXPECT_EQ(sci(e, 2481, 13), 0x1717A8);          // keyword set 1
    EXPECT_EQ(sci(e, 2481, 1), 0x008000);           // comments
    EXPECT_EQ(sci(e, 2482, 34), 0xE0E0E0);          // SCI_STYLEGETBACK: brace highlight
    EXPECT_EQ(sci(e, 2485, 32), 10);                // SCI_STYLEGETSIZE of the default style
    EXPECT_EQ(sci(e, 2097), 0xF0FBFF);              // SCI_GETCARETLINEBACK
    EXPECT_EQ(sci(e, 2095), 1);                     // caret line shown
    EXPECT_EQ(sci(e, 2243, 2), 0);                  // no fold margin
    // The symbol margin shows the marker of "gotoline" with a negative line (it had width 0).
    EXPECT_GE(sci(e, 2243, 1), 12);                 // SCI_GETMARGINWIDTHN
    EXPECT_EQ(sci(e, 2245, 1) & 1, 1);              // SCI_GETMARGINMASKN: marker 0
    EXPECT_EQ(sci(plain, 4002), 0);                 // an editor without a name is not set up
    // "keywords" fills the lexer's list 1 (style 13), "keywords1" its list 2 (style 14).
    ASSERT_EQ(text(e), "local x = 1\nprint(x)");
    sci(e, 4003, 0, -1);                            // SCI_COLOURISE the whole text
    EXPECT_EQ(sci(e, 2010, 0), 13);                 // SCI_GETSTYLEAT: "local"
    EXPECT_EQ(sci(e, 2010, 6), 11);                 // "x": an identifier
    EXPECT_EQ(sci(e, 2010, 12), 14);                // "print"
    QWidget *w = nullptr;
    // The control of the dialog is an outer widget, and the keys have to go to the editor widget
    // inside it. That one is found by its Qt class name, so no header of the library is needed
    // here; if there is none, the assertion below ends the handler before a null pointer is used.
    for (QWidget *child : WidgetOfWindow(e)->findChildren<QWidget *>())
      if (child->inherits("QsciScintillaBase"))
        w = child;
    ASSERT_NE(w, nullptr);
    // Return at the end of an indented line indents the new one alike; Ctrl+D does nothing;
    // Ctrl+Z undoes.
    sci(e, 2181, 0, reinterpret_cast<LPARAM>("if x then\n  a = (1)"));
    // Puts the caret at the end by passing the length as position, so Return opens a line after "
    // a = (1)". The two leading spaces of that line must then appear on the new one.
    sci(e, 2025, static_cast<WPARAM>(sci(e, 2006)));
    key(w, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(text(e), "if x then\n  a = (1)\n  ");
    key(w, Qt::Key_D, Qt::ControlModifier);
    key(w, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(text(e), "if x then\n  a = (1)\n  ");
    key(w, Qt::Key_Z, Qt::ControlModifier);
    key(w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(e), "if x then\n  a = (1)");
    // A new line that already holds text is left alone.
    sci(e, 2181, 0, reinterpret_cast<LPARAM>("  xabc"));
    // Position 3 lies just after the two spaces and the x, so Return carries "abc" down to the new
    // line.
    sci(e, 2025, 3);
    key(w, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(text(e), "  x\nabc");
    ProcessEvents();
    Press(h, IDOK);
  });
  ASSERT_EQ(Run(R"(
log = {}
Dialog{{ctrl='editor', id='code', x=0, y=0, cx=200, cy=100}, {ctrl='editor', x=0, y=110, cx=60, cy=20},
  message = function(dlg, id, value)
    log[#log+1] = tostring(id) .. '=' .. tostring(value)
    if id == nil then
      assert(dlg:ctrlType('code') == nil)
      dlg:set('code', 'local x = 1\nprint(x)')
      assert(dlg:get('code') == 'local x = 1\nprint(x)' and dlg:get('code', 'modify') == false)
      dlg:set('code', 'gotoline', 2)      assert(dlg:get('code', 'curline') == 1)
      dlg:set('code', 'gotoline', 1)      assert(dlg:get('code', 'curline') == 0)
      dlg:set('code', 'keywords', 'local') dlg:set('code', 'keywords1', 'print')
      dlg:set('code', 'modify', true)     dlg:set('code', 'usetabs', false) dlg:set('code', 'setlimit', 1)
      expectError(function() dlg:set('code', 'nope', 1) end, 'Bad parameters')
      expectError(function() dlg:get('code', 'nope') end, 'Unknow command key')
      expectError(function() dlg:set('code', 'tabwidth', 'x') end, 'number expected')
    elseif id == 'ok' then
      final = dlg:get('code') modified = dlg:get('code', 'modify')
      dlg:exit(1)
    end
  end}
)"),
            "");
  EXPECT_EQ(Eval("modified"), "true");
  EXPECT_EQ(Eval("final"), "  x\nabc");
  // The typing raised "change" and, with the caret on another line, "line".
  EXPECT_NE(Log().find("code=change"), std::string::npos) << Log();
  EXPECT_NE(Log().find("code=line"), std::string::npos) << Log();
}
#endif

namespace {

TEST_F(ScriptDialogs, ColourMaskBit25ColoursTheSecondColumnOnly)
{
  // Counts the clearly red pixels of a cell. One pixel is left off on each side, so that the edge
  // of a neighbouring cell does not count, and the limits on green and blue keep white and grey
  // out.
  auto reddish = [](const QImage &image, const RECT &r) {
    int count = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
      for (int x = r.left + 1; x < r.right - 1; ++x) {
        const QColor c = image.pixelColor(x, y);
        count += c.red() > 150 && c.green() < 90 && c.blue() < 90;
      }
    return count;
  };
  WhenDialogShows([&](HWND h) {
    HWND lv = GetDlgItem(h, 100);
    ProcessEvents(); // the paint
    ProcessEvents(); // the questions after it
    const QImage picture = WidgetOfWindow(lv)->grab().toImage();
    auto cell = [lv](int item, int column) {
      // LVM_GETSUBITEMRECT takes its question in the rectangle itself: left holds the code of the
      // wanted area and top the column. The answer then overwrites the fields.
      RECT r{LVIR_BOUNDS, column, 0, 0};
      SendMessage(lv, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
      return r;
    };
    // Item 1: red text in column 2 only; item 2: a red background in column 2 only.
    EXPECT_EQ(reddish(picture, cell(0, 0)), 0);
    EXPECT_GT(reddish(picture, cell(0, 1)), 0);
    EXPECT_EQ(reddish(picture, cell(1, 0)), 0);
    const RECT back = cell(1, 1);
    // The sample is taken near the top right corner of the cell, where the background is expected
    // and not a letter.
    EXPECT_EQ(picture.pixelColor(back.right - 3, back.top + 2), QColor(255, 0, 0));
    Press(h, IDOK);
  });
  // 0x020000FF is bit 25 (0x02000000) with the colour 0x0000FF, which is red because red is the
  // low byte. The script counts rows and columns from 1 and the messages from 0, so row 1, column
  // 2 of the script is cell(0, 1) above.
  ASSERT_EQ(Run(R"(
Dialog{{ctrl='listview', id='lv', x=0, y=0, cx=200, cy=80}, {ctrl='button', id='ok', x=0, y=90, cx=40, cy=12},
  message = function(dlg, id)
    if id == nil then
      dlg:set('lv', 'coltext', 1, 'Nom', 60)
      dlg:set('lv', 'coltext', 2, 'Valeur', 60)
      dlg:set('lv', 'inserttext', 1, 'MMMMMMMM')  dlg:set('lv', 'settext', 1, 2, 'MMMMMMMM')
      dlg:set('lv', 'inserttext', 2, 'MMMMMMMM')  dlg:set('lv', 'settext', 2, 2, 'MMMMMMMM')
      dlg:set('lv', 'textclr', 1, 0x020000FF)
      dlg:set('lv', 'textbk', 2, 0x020000FF)
    elseif id == 'ok' then dlg:exit(1) end
  end}
)"),
            "");
}

} // namespace

namespace {

// viewPicture(id): the page of control `id` drawn again: the number of its pixels that differ from
// its corner (the background), its render style and its element count.
// The page of the view of control `id` (argument 1) with its context current, its viewport its
// client area and its view applied; null when there is none.
cGraphPage *AppliedViewPage(lua_State *S, RECT &client)
{
  HWND view = GetDlgItem(CurrentScriptDialog(), static_cast<int>(luaL_checkinteger(S, 1)));
  auto *page = dynamic_cast<cGraphPage *>(WinMapFind(view));
  // The cast gives null for a window that is no graphic page. The context has to be current before
  // the first gl call below. On failure `client` is left untouched, so a caller must test the
  // result before it uses the rectangle.
  if (!page || !page->MakeCurrent())
    return nullptr;
  client = RECT{};
  GetClientRect(view, &client);
  glViewport(0, 0, client.right, client.bottom);
  page->ApplyView();
  return page;
}

int ViewPicture(lua_State *S)
{
  RECT client;
  cGraphPage *page = AppliedViewPage(S, client);
  if (!page)
    return 0;
  page->Render();
  glFinish();
  // Four bytes a pixel make each row a multiple of four, so OpenGL's default row alignment adds no
  // padding and this size is exact.
  std::vector<unsigned char> rgba(size_t(client.right) * client.bottom * 4);
  glReadPixels(0, 0, client.right, client.bottom, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  lua_Integer inked = 0;
  // Compares the three colour bytes with those of the first pixel read, the lower left corner, and
  // leaves alpha out. A view that shows nothing but a plain background gives 0.
  for (size_t i = 0; i < rgba.size(); i += 4)
    inked += std::memcmp(&rgba[i], rgba.data(), 3) != 0;
  // The scripts collect the results in a table: [1] is the number of pixels, [2] the render style
  // and [3] the number of elements. Without a page nothing is pushed and that table stays empty.
  lua_pushinteger(S, inked);
  lua_pushinteger(S, page->renderStyle);
  lua_pushinteger(S, page->MainList().Count());
  return 3;
}

// The embedded views are live graphic pages: a script's box shown in the 3D view is drawn there,
// fitted, in the render style asked; nil takes it out (the element stays the script's), and a
// view that shows nothing answers nil. A 2D view draws its 2D element and takes no render style.
TEST_F(ScriptDialogs, EmbeddedViewsShowTheScriptsElements)
{
  RegisterOglDrawModes();
  RegisterElements3D();
  InstallElementScriptHost();
  RegisterEmbeddedViewClasses();
  lua_register(lua.State(), "viewPicture", ViewPicture);
  // The handler's body runs in a pcall so that dlg:exit(4) is reached after an error too;
  // `failure` then holds the message and is nil otherwise. set('v', nil) takes the box out before
  // the dialog closes, because a closing view deletes the element it still shows and the box is
  // destroyed by the script later. The polygon is left in its view and goes with it.
  ASSERT_EQ(Run(R"(
    box = Atom('BOX3D')
    code = Dialog{{ctrl='view3d', id='v', x=0, y=0, cx=120, cy=90}, {ctrl='view2d', id='w', x=0, y=95, cx=120, cy=60},
      message=function(dlg, id)
        if id ~= nil then return end
        local ok, e = pcall(function()
        kinds = dlg:ctrlType('v') .. ' ' .. dlg:ctrlType('w')
        empty = tostring(dlg:get('v'))
        blank = {viewPicture(100)}
        dlg:set('v', box)
        shown = dlg:get('v') and dlg:get('v'):getID() == box:getID()
        drawn = {viewPicture(100)}
        dlg:set('v', 'render', 'LIGHT')  lit = {viewPicture(100)}
        dlg:set('v', 'render', 'line')   lines = {viewPicture(100)}
        dlg:set('v', 'fit')  dlg:set('v', 'refresh')
        planBlank = {viewPicture(101)}
        dlg:set('w', Atom('POLYG2D', {Vec3(0, 0), Vec3(40, 0), Vec3(40, 30), Vec3(0, 30)}))
        dlg:set('w', 'render', 'color')  plan = {viewPicture(101)}
        dlg:set('v', nil)
        after = tostring(dlg:get('v')) .. ' ' .. select(3, viewPicture(100))
        end)
        failure = e
        dlg:exit(4)
      end}
  )"),
            "");
  EXPECT_EQ(Eval("failure"), "nil");
  EXPECT_EQ(Eval("code, kinds, empty"), "4 view3d view2d nil");
  EXPECT_EQ(Eval("blank[1], blank[3], shown, drawn[1] > 0, drawn[3]"), "0 0 true true 1");
  // Lit faces cover more of the view than the edges of lines.
  EXPECT_EQ(Eval("lit[2], lines[2], lines[1] > 0, lit[1] > 4 * lines[1]"), "6 0 true true");
  // The 2D view draws its polygon, fitted; the render style is the 3D views' only.
  EXPECT_EQ(Eval("planBlank[3], plan[3], plan[1] > planBlank[1], plan[2] == planBlank[2]"), "0 1 true true");
  EXPECT_EQ(Eval("after, box:getID() ~= nil"), "nil 0 true");
  EXPECT_EQ(Run("box:destroy()"), ""); // free again: the script's to delete
}

// seenInView(id, x, y, z): whether the model point falls inside the picture of the view of control
// `id` as its page sets up its projection now.
int SeenInView(lua_State *S)
{
  RECT client;
  if (!AppliedViewPage(S, client))
    return 0;
  GLdouble model[16], projection[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  const double p[4] = {luaL_checknumber(S, 2), luaL_checknumber(S, 3), luaL_checknumber(S, 4), 1};
  double eye[4] = {}, clip[4] = {};
  // OpenGL stores a matrix by columns, so the entry of a row and of column k is at k * 4 + row;
  // swapping the two would apply the transposed matrix. The model view matrix comes first and the
  // projection takes its result.
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 4; ++k)
      eye[row] += model[k * 4 + row] * p[k];
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 4; ++k)
      clip[row] += projection[k * 4 + row] * eye[k];
  // With w above 0, |x| <= w and |y| <= w mean that x/w and y/w lie between -1 and 1. The clip
  // point (2, 1, z, 4) is seen at (0.5, 0.25), while (5, 1, z, 4) is outside. w > 0 leaves out
  // points behind the eye; depth is not tested.
  lua_pushboolean(S, clip[3] > 0 && std::fabs(clip[0]) <= clip[3] && std::fabs(clip[1]) <= clip[3]);
  return 1;
}

// "fit" shows the whole of what a view holds, not only its first element: two elements far apart
// are both in sight afterwards, in a 3D view and in a 2D view.
TEST_F(ScriptDialogs, FitShowsEveryElementOfTheView)
{
  RegisterOglDrawModes();
  RegisterElements3D();
  InstallElementScriptHost();
  RegisterEmbeddedViewClasses();
  lua_register(lua.State(), "seenInView", SeenInView);
  // centre returns three numbers, and as the last argument of a call they are passed on as x, y
  // and z. The elements lie 5000 units apart, so a view zoomed to the second does not hold the
  // first, hence the false before "fit". Both views are emptied before exit, because the script
  // destroys the four elements itself afterwards and closing the views would have deleted them
  // first.
  ASSERT_EQ(Run(R"(
    near, far = Atom('BOX3D'), Atom('BOX3D')
    far:transfo(Mat3():translate(Vec3(5000, 0, 0)))
    here = Atom('POLYG2D', {Vec3(0, 0), Vec3(40, 0), Vec3(40, 30), Vec3(0, 30)})
    there = Atom('POLYG2D', {Vec3(5000, 0), Vec3(5040, 0), Vec3(5040, 30), Vec3(5000, 30)})
    local function centre(e) local lo, hi = e:getBBox() return (lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2 end
    Dialog{{ctrl='view3d', id='v', x=0, y=0, cx=120, cy=90}, {ctrl='view2d', id='w', x=0, y=95, cx=120, cy=60},
      message=function(dlg, id)
        if id ~= nil then return end
        local ok, e = pcall(function()
          dlg:set('v', near)  dlg:set('v', far)    -- each added element is zoomed to
          lastOnly = {seenInView(100, centre(near)), seenInView(100, centre(far))}
          dlg:set('v', 'fit')
          fitted = {seenInView(100, centre(near)), seenInView(100, centre(far))}
          dlg:set('w', here)  dlg:set('w', there)
          lastOnly2D = {seenInView(101, centre(here)), seenInView(101, centre(there))}
          dlg:set('w', 'fit')
          fitted2D = {seenInView(101, centre(here)), seenInView(101, centre(there))}
          dlg:set('v', nil)  dlg:set('w', nil)
        end)
        failure = e
        dlg:exit(1)
      end}
    near:destroy() far:destroy() here:destroy() there:destroy()
  )"),
            "");
  EXPECT_EQ(Eval("failure"), "nil");
  EXPECT_EQ(Eval("lastOnly[1], lastOnly[2], fitted[1], fitted[2]"), "false true true true");
  EXPECT_EQ(Eval("lastOnly2D[1], lastOnly2D[2], fitted2D[1], fitted2D[2]"), "false true true true");
}

// A dialog closed while its view shows a script's element deletes it with the page: the script's
// reference then names no element (an error, not a dangling pointer).
TEST_F(ScriptDialogs, ClosingAViewDeletesItsElementUnderTheScriptsReference)
{
  RegisterElements3D();
  InstallElementScriptHost();
  RegisterEmbeddedViewClasses();
  ASSERT_EQ(Run("box = Atom('BOX3D') Dialog{{ctrl='view3d', id='v', x=0, y=0, cx=60, cy=40},"
                " message=function(dlg, id) if id == nil then dlg:set('v', box) dlg:exit(1) end end}"),
            "");
  EXPECT_NE(Run("return box:getID()").find("Invalid reference to NULL Atom"), std::string::npos);
}

} // namespace

namespace {

// The kept corpus of the description builder's fuzz target: every seed runs without fault, and the
// named ones end as they must (built, or refused with a script error).
TEST(ScriptDialogFuzzReplay, KeptDescriptionCorpusRunsWithoutFault)
{
  // Gives for the name of a seed whether its description must build. Seeds that are not listed are
  // replayed as well, without a check of the result.
  const std::map<std::string, bool> expected = {
      {"every_kind", true},         {"ok_cancel_resizable", true}, {"pages_two", true},
      {"five_thousand", true},      {"seventy_thousand", false},   {"sizes_outside_16_bits", false},
      {"fontsize_outside", false},  {"duplicate_names", false},    {"unknown_kind_and_wrong_types", false},
      {"function_entries", false},  {"invalid_utf8_text", true},
  };
  const std::filesystem::path folder =
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_script_fuzz_dialog";
  int replayed = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being read as the
    // declaration of a function.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const bool built = dlgfuzz::FuzzDialogDescription(bytes.data(), bytes.size());
    if (const auto it = expected.find(name); it != expected.end()) {
      EXPECT_EQ(built, it->second);
    }
    ++replayed;
  }
  // The loop alone would pass on an empty folder. Only the number is compared: with the 11 names
  // listed above, at least 11 files must have been replayed.
  EXPECT_GE(replayed, static_cast<int>(expected.size()));
}

} // namespace

namespace {

// tipOf(id): the text the tooltip shows when the mouse rests on control `id` ("" for none).
int TipOf(lua_State *S)
{
  HWND control = GetDlgItem(CurrentScriptDialog(), static_cast<int>(luaL_checkinteger(S, 1)));
  QWidget *w = mdlt::win::WidgetOfWindow(control);
  if (!w)
    return 0;
  // The old tip is cleared first, so what the widget holds after the event was put there in answer
  // to it, and a control that gets no tip gives an empty text.
  w->setToolTip(QString());
  QHelpEvent rest(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(w, &rest);
  lua_pushstring(S, w->toolTip().toUtf8().constData());
  return 1;
}

// Tooltips show for named controls only, asked back from the dialog and cut to 127 characters;
// a dialog without `message` shows none.
TEST_F(ScriptDialogs, TooltipsShowForNamedControlsOnly)
{
  lua_register(lua.State(), "tipOf", TipOf);
  // The controls are 100 to 103 in this order: named with a tip, unnamed with a tip, named with a
  // tip of 200 characters, and named without one.
  ASSERT_EQ(Run(R"(
    local long = string.rep('x', 200)
    local controls = {
      {ctrl='button', id='b', text='B', tooltip='Appliquer', x=0, y=0, cx=30, cy=12},
      {ctrl='button', text='C', tooltip='sans nom', x=0, y=14, cx=30, cy=12},
      {ctrl='edit', id='e', tooltip=long, x=0, y=28, cx=30, cy=12},
      {ctrl='edit', id='f', x=0, y=42, cx=30, cy=12}}
    local d = {message=function(dlg, id)
      if id == nil then tips = {tipOf(100), tipOf(101), tipOf(102), tipOf(103)} dlg:exit(1) end end}
    for i, c in ipairs(controls) do d[i] = c end
    Dialog(d)
  )"),
            "");
  // Eval joins the results with spaces. The second and the fifth are empty, hence the two spaces
  // after "Appliquer" and the one at the end.
  EXPECT_EQ(Eval("tips[1], tips[2], #tips[3], tips[3] == string.rep('x', 127), tips[4]"), "Appliquer  127 true ");
}

} // namespace

namespace {

// editLook(id): whether edit control `id` still carries the code-font bit, whether its font is of
// fixed pitch, and its tab stop in dialog units (a quarter of the font's average character width).
int EditLook(lua_State *S)
{
  HWND edit = GetDlgItem(CurrentScriptDialog(), static_cast<int>(luaL_checkinteger(S, 1)));
  auto *text = qobject_cast<QPlainTextEdit *>(mdlt::win::WidgetOfWindow(edit));
  if (!text)
    return 0;
  lua_pushboolean(S, (GetWindowLongPtr(edit, GWL_STYLE) & ES_LOWERCASE) != 0);
  lua_pushboolean(S, QFontInfo(text->font()).fixedPitch());
  // With an average width of 8 pixels a unit is 2 pixels, and a tab stop at 12 pixels gives 6. The
  // rounding below takes up the fractions of real font metrics.
  const double quarter = QFontMetricsF(text->font()).averageCharWidth() / 4.0;
  lua_pushinteger(S, std::lround(text->tabStopDistance() / quarter));
  return 3;
}

// A named edit with the code-font letter loses the bit at initialisation and takes the fixed code
// font with narrow tab stops of 6 units; one without a name is left as it was built.
TEST_F(ScriptDialogs, CodeFontEditsTakeTheFixedFontAndNarrowTabs)
{
  lua_register(lua.State(), "editLook", EditLook);
  // The edits separate the two conditions: "code" has both a name and the letter 'S', the second
  // has the letter only, and "plain" has the name only.
  ASSERT_EQ(Run(R"(
    Dialog{{ctrl='edit', id='code', style='mS', x=0, y=0, cx=100, cy=40},
      {ctrl='edit', style='mS', x=0, y=42, cx=100, cy=40},
      {ctrl='edit', id='plain', style='m', x=0, y=84, cx=100, cy=40},
      message=function(dlg, id)
        if id == nil then code = {editLook(100)} unnamed = {editLook(101)} plain = {editLook(102)} dlg:exit(1) end
      end}
  )"),
            "");
  EXPECT_EQ(Eval("code[1], code[2], code[3]"), "false true 6");
  // The bit that is still set shows that initialisation passed over the unnamed edit. For "plain"
  // the bit is false because its style never asked for it.
  EXPECT_EQ(Eval("unnamed[1], unnamed[3] ~= 6"), "true true");
  EXPECT_EQ(Eval("plain[1], plain[3] ~= 6"), "false true");
}

} // namespace

namespace {

// tabCount(): the number of tabs of the current script dialog's tab strip (-1 without one);
// windowText(id): the text of its control `id`.
int TabCount(lua_State *S)
{
  HWND strip = GetDlgItem(CurrentScriptDialog(), cLuaDialog::kTabId);
  // -1 tells a dialog without a tab strip from one whose strip is empty, which gives 0.
  lua_pushinteger(S, strip ? static_cast<lua_Integer>(SendMessage(strip, TCM_GETITEMCOUNT, 0, 0)) : -1);
  return 1;
}
int WindowText(lua_State *S)
{
  lua_pushstring(S, GetWindowTextString(GetDlgItem(CurrentScriptDialog(), static_cast<int>(luaL_checkinteger(S, 1))))
                        .c_str());
  return 1;
}

// An empty "pages" table gives an empty tab strip and no page; a named group box is of the check
// box kind; the "ok" and "cancel" buttons cannot be reached by their names.
TEST_F(ScriptDialogs, EmptyPagesGroupBoxesAndTheButtonsOfOkAndCancel)
{
  lua_register(lua.State(), "tabCount", TabCount);
  lua_register(lua.State(), "windowText", WindowText);
  // There is no page 1 to show, so setPage(1) must do nothing and raise no error. The same goes
  // for setText and enable on the two buttons, which are not found by name. windowText therefore
  // asks by number, 1 for IDOK and 2 for IDCANCEL.
  ASSERT_EQ(Run(R"(
    code = Dialog{pages = {},
      {ctrl='groupbox', id='gb', text='Cadre', x=0, y=0, cx=100, cy=40},
      {ctrl='button', id='ok', text='OK', x=0, y=44, cx=40, cy=12},
      {ctrl='button', id='cancel', text='Annuler', x=44, y=44, cx=40, cy=12},
      message=function(dlg, id)
        if id ~= nil then return end
        local ok, e = pcall(function()
        tabs, page = tabCount(), dlg:getPage()
        dlg:setPage(1)
        kinds = tostring(dlg:ctrlType('gb')) .. ' ' .. tostring(dlg:ctrlType('ok')) .. ' ' .. tostring(dlg:ctrlType('cancel'))
        dlg:setText('ok', 'Oui')  dlg:enable('cancel', false)
        texts = windowText(1) .. ' ' .. windowText(2) .. ' ' .. select('#', dlg:get('ok'))
        end)
        failure = e
        dlg:exit(6)
      end}
  )"),
            "");
  EXPECT_EQ(Eval("failure"), "nil");
  EXPECT_EQ(Eval("code, tabs, page"), "6 0 0");
  EXPECT_EQ(Eval("kinds"), "checkbox nil nil");
  // The button still reads "OK" and not "Oui", so setText did not reach it, and the final 0 says
  // that get returned no value for it.
  EXPECT_EQ(Eval("texts"), "OK Annuler 0");
}

} // namespace
