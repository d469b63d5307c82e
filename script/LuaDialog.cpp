// Script dialogs: the description read into a template, the modal run, the event protocol, the
// tab pages, the positions kept in "MDLT-5.INI", the dialog object's methods, and the layout.
#include "LuaDialog.h"

#include "CIni.h"
#include "MessageBoxes.h"
#include "ProgramFolder.h"
#include "ScriptStudio.h"
#include "WinCommCtrl.h"
#include "cLua.h"

#include <QFontDatabase>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// The registry key that ties LuaOpenDialog, which creates the metatable, to LuaDialogNew,
// LuaCheckDialog and DlgGc, which look it up by this name.
constexpr const char *kDialogMetatable = "lua_dialogbox1";

// Set by OnInitDialog and cleared by OnDestroy. LuaDialogNew remembers the outer dialog before a
// nested run and puts it back afterwards, so a Dialog call made from an event handler gets the
// right owner window.
HWND gCurrentDialog = nullptr; // the innermost script dialog open now
// Both counters are held against cLuaDialog::kMaxNesting before another level starts, because each
// level uses native stack for a modal loop or a script call.
int gDialogDepth = 0;          // Dialog calls running
int gEventDepth = 0;           // event calls running

// Adds one level for the lifetime of a scope. The destructor takes it back on each return path,
// and also when a Lua error leaves the scope, provided such an error unwinds C++ frames.
struct cDepthGuard {
  int &depth;
  explicit cDepthGuard(int &d) : depth(d) { ++depth; }
  ~cDepthGuard() { --depth; }
};

// Null equals nothing here, not even another null, so a missing class or kind name simply fails to
// match.
bool EqualNoCase(const char *a, const char *b) { return a && b && strcasecmp(a, b) == 0; }
bool Has(const std::string &letters, char c) { return letters.find(c) != std::string::npos; }

// ---- reading the description -------------------------------------------------------------------

// A text field of the table at `t`: absent (nil) gives `def`; another type than a string is an
// argument error.
std::string TextField(lua_State *L, int t, const char *key, const char *def, bool *present = nullptr)
{
  lua_getfield(L, t, key);
  std::string value = def;
  const int type = lua_type(L, -1);
  // Tells a missing field from an empty string. AddControls needs the difference: style = "" still
  // registers a layout anchor, no style at all does not.
  if (present)
    *present = type != LUA_TNIL;
  // The exact type is tested because lua_isstring would also accept numbers: title = 5 is an
  // argument error, not the title "5".
  if (type == LUA_TSTRING)
    value = lua_tostring(L, -1);
  else if (type != LUA_TNIL) {
    lua_pop(L, 1);
    luaL_argerror(L, 1, lua_pushfstring(L, "string expected for '%s'", key));
  }
  lua_pop(L, 1);
  return value;
}

// A 16-bit integer field: required ones must be there; every one must be an integer that fits in
// 16 bits (the template's fields), else an argument error rather than a value narrowed silently.
int ShortField(lua_State *L, int t, const char *key, bool required, int def)
{
  lua_getfield(L, t, key);
  if (lua_isnil(L, -1) && !required) {
    lua_pop(L, 1);
    return def;
  }
  // Only Lua's integer subtype passes: 10 is accepted, while 10.0 and "10" are refused.
  if (!lua_isinteger(L, -1)) {
    lua_pop(L, 1);
    luaL_argerror(L, 1, lua_pushfstring(L, "integer expected for '%s'", key));
  }
  const lua_Integer v = lua_tointeger(L, -1);
  lua_pop(L, 1);
  // The value is still 64 bits wide here, so the test sees the real number: x = 40000 raises an
  // error, where a cast to 16 bits would have placed the control at -25536.
  if (v < INT16_MIN || v > INT16_MAX)
    luaL_argerror(L, 1, lua_pushfstring(L, "'%s' outside 16 bits (%I)", key, static_cast<LUAI_UACINT>(v)));
  return static_cast<int>(v);
}

// Entry `i` of the table at `t`, a function called for its one result; a table is left on top.
void PushEntry(lua_State *L, int t, lua_Integer i)
{
  // An entry that is a function runs each time it is fetched. Page functions are therefore called
  // twice, once here for their controls and again in OnInitDialog for the tab's title, and should
  // return the same page both times. The call is unprotected: an error in it goes straight to the
  // caller of Dialog.
  lua_rawgeti(L, t, i);
  if (lua_isfunction(L, -1))
    lua_call(L, 0, 1);
  if (!lua_istable(L, -1))
    luaL_argerror(L, 1, "table expected");
}

// ---- the kinds ---------------------------------------------------------------------------------

enum class Build { Button, Check, Static, Edit, GrayRect, WhiteRect, BlackFrame, Radio, Trackbar, View3D, View2D,
                   ListBox, ComboBox, Editor, ListView, GroupBox };
// Pairs the word a script writes in "ctrl" with the branch of AddControls that builds it.
struct cKindName {
  const char *name;
  Build build;
};
// Matched without regard to case. A new kind needs a Build value, a row here and a case in
// AddControls. To raise events it must also be recognised by GetControlKind, which works from the
// window class and not from this table, and be handled in OnCommand or OnNotify.
constexpr cKindName kKinds[] = {
    {"button", Build::Button},         {"checkbox", Build::Check},       {"static", Build::Static},
    {"edit", Build::Edit},             {"grayrect", Build::GrayRect},    {"whiterect", Build::WhiteRect},
    {"blackframe", Build::BlackFrame}, {"radio", Build::Radio},          {"trackbar", Build::Trackbar},
    {"view3d", Build::View3D},         {"view2d", Build::View2D},        {"listbox", Build::ListBox},
    {"combobox", Build::ComboBox},     {"editor", Build::Editor},        {"listview", Build::ListView},
    {"groupbox", Build::GroupBox},
};

// Letters are case-sensitive and add up: "mvw" gives a multi-line edit with a vertical scroll bar
// that takes the Return key. In a resizable dialog the same string also goes to the sizer as the
// control's anchor letters.
DWORD EditLetters(const std::string &s)
{
  DWORD style = 0;
  if (Has(s, 'u')) style |= ES_UPPERCASE;
  if (Has(s, 'n')) style |= ES_NUMBER;
  if (Has(s, 'o')) style |= ES_READONLY;
  if (Has(s, 'm')) style |= ES_MULTILINE | ES_AUTOVSCROLL;
  if (Has(s, 'w')) style |= ES_WANTRETURN;
  if (Has(s, 'v')) style |= WS_VSCROLL;
  if (Has(s, 'h')) style |= WS_HSCROLL;
  // The lower-case style is borrowed as a marker that travels inside the window style until
  // InitControls finds it, removes it and sets the font.
  if (Has(s, 'S')) style |= ES_LOWERCASE; // the code font, set at initialisation
  return style;
}

// Shared by check boxes and radio buttons; push buttons do not read these letters.
DWORD ButtonLetters(const std::string &s)
{
  DWORD style = 0;
  if (Has(s, 'l')) style |= BS_LEFTTEXT;
  if (Has(s, '>')) style |= BS_RIGHT;
  if (Has(s, 'p')) style |= BS_PUSHLIKE;
  return style;
}

// The dialog object of a script value.
cLuaDialog *LuaCheckDialog(lua_State *L)
{
  // Two cases are refused alike: a value that is no dialog, and a dialog whose pointer DlgGc has
  // already cleared.
  auto **block = static_cast<cLuaDialog **>(luaL_testudata(L, 1, kDialogMetatable));
  if (!block || !*block)
    luaL_error(L, "Invalid operand\n");
  return *block;
}

// luaL_checkstring also takes a number and converts it, so a method called with 1 looks for the
// control named "1".
const char *CheckName(lua_State *L, int index) { return luaL_checkstring(L, index); }

} // namespace

HWND CurrentScriptDialog() { return gCurrentDialog; }

// ================================================================================================
// Layout anchors
// ================================================================================================

void cResizeLuaDlg::Add(int id, const char *letters)
{
  ResizeAnchor a;
  a.id = id;
  // strncpy writes no terminator when the source fills the 15 characters, so the last byte is set
  // by hand. Longer letter strings are cut, and null counts as no letters.
  std::strncpy(a.letters, letters ? letters : "", 15);
  a.letters[15] = 0;
  anchors.push_back(a);
}

// The first entry with the control's id wins, and `letters` is left untouched when the answer is
// false. An id of 0 is refused because GetDlgCtrlID also returns 0 when it fails.
bool cResizeLuaDlg::GetAnchor(HWND control, char letters[16])
{
  const int id = GetDlgCtrlID(control);
  if (id == 0)
    return false;
  for (const ResizeAnchor &a : anchors)
    if (a.id == id) {
      std::memcpy(letters, a.letters, 16);
      letters[15] = 0;
      return true;
    }
  return false;
}

// ================================================================================================
// Kinds
// ================================================================================================

LuaDlgKind GetControlKind(HWND control)
{
  // Null and destroyed windows are answered with None, so callers can pass on the result of
  // FindControl or GetDlgItem without a test of their own.
  if (!control || !IsWindow(control))
    return LuaDlgKind::None;
  const std::string cls = GetClassNameString(control);
  const char *c = cls.c_str();
  if (EqualNoCase(c, "BUTTON")) {
    // All button kinds share one window class, so the low style bits decide. An automatic check
    // box has type 3 and passes the first test. An automatic radio button has type 9: 9 & 3 is 1,
    // which fails the first test, and 9 & 9 is 9, which passes the second. Plain and default push
    // buttons (0 and 1) pass neither.
    const auto style = static_cast<DWORD>(GetWindowLongPtr(control, GWL_STYLE));
    if ((style & 3) == 3)
      return LuaDlgKind::CheckBox;
    if ((style & 9) == 9)
      return LuaDlgKind::Radio;
    return LuaDlgKind::PushButton;
  }
  if (EqualNoCase(c, "STATIC")) return LuaDlgKind::Static;
  if (EqualNoCase(c, "EDIT")) return LuaDlgKind::Edit;
  if (EqualNoCase(c, "LISTBOX")) return LuaDlgKind::ListBox;
  if (EqualNoCase(c, "COMBOBOX")) return LuaDlgKind::ComboBox;
  if (EqualNoCase(c, "msctls_trackbar32")) return LuaDlgKind::Trackbar;
  if (EqualNoCase(c, "MDVIEW3D")) return LuaDlgKind::View3D;
  if (EqualNoCase(c, "MDVIEW2D")) return LuaDlgKind::View2D;
  if (EqualNoCase(c, "SysListView32")) return LuaDlgKind::ListView;
  if (EqualNoCase(c, "Scintilla")) return LuaDlgKind::Editor;
  return LuaDlgKind::None;
}

// ================================================================================================
// The dialog object
// ================================================================================================

cLuaDialog::cLuaDialog(lua_State *state, int descriptionRef) : L(state), descRef(descriptionRef) {}

// Frees what the object made for itself. The registry references are not released here:
// LuaDialogNew drops them when the modal run is over, which can be long before the script value is
// collected.
cLuaDialog::~cLuaDialog()
{
  // A set cellEditorList means that cellEditor is hooked into a window; EndDialog and OnDestroy
  // unhook it and clear the pointer together.
  if (cellEditorList)
    cellEditor.Unsubclass();
  if (tooltip && IsWindow(tooltip))
    DestroyWindow(tooltip);
  // DlgGc deletes the object only when it has no window, so no control is still drawing with this
  // font.
  if (codeFont)
    DeleteObject(codeFont);
}

// Looks at the description table at each call instead of remembering the answer, so a script that
// adds or removes "message" while the dialog is open changes how the next OK or cancel is treated.
bool cLuaDialog::HasMessage()
{
  lua_rawgeti(L, LUA_REGISTRYINDEX, descRef);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  lua_getfield(L, -1, "message");
  const bool present = !lua_isnil(L, -1);
  lua_pop(L, 2);
  return present;
}

// A control's place in `names` is its id minus kFirstId, so the third control is looked up as
// kFirstId + 2. Buttons named "ok" and "cancel" carry IDOK and IDCANCEL instead, and for them the
// search returns null, as it does for unknown names.
HWND cLuaDialog::FindControl(const char *name) const
{
  HWND h = Window();
  if (!h || !name)
    return nullptr;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name)
      return GetDlgItem(h, kFirstId + static_cast<int>(i));
  return nullptr;
}

// ---- the template ------------------------------------------------------------------------------

void cLuaDialog::BuildTemplate()
{
  // Runs before there is a window, so errors in the description can be raised directly to the
  // script. Later, inside OnInitDialog, they have to be stored in pendingError instead.
  lua_rawgeti(L, LUA_REGISTRYINDEX, descRef);
  const int d = lua_gettop(L);
  title = TextField(L, d, "title", "noname");
  // Only the presence of the field counts here, and it adds the help button to the caption.
  // GetHelpId checks whether the value can be called.
  lua_getfield(L, d, "help");
  const bool help = !lua_isnil(L, -1);
  lua_pop(L, 1);
  const std::string style = TextField(L, d, "style", "");
  // Has to be known before AddControls runs, since only resizable dialogs collect layout anchors.
  resizable = Has(style, 's');
  marge = ShortField(L, d, "marge", false, -1);
  fontSize = ShortField(L, d, "fontsize", false, 9);
  DWORD dialogStyle = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS |
                      DS_MODALFRAME | DS_NOFAILCREATE | DS_NOIDLEMSG;
  if (resizable)
    dialogStyle |= WS_THICKFRAME;
  tmpl.Clear();
  // Position and size are provisional: OnInitDialog fits the window to its controls and centres
  // it.
  tmpl.Begin(dialogStyle, help ? WS_EX_CONTEXTHELP : 0, title.c_str(), 32, 32, 180, 240,
             static_cast<int16_t>(fontSize));
  // The pages' controls get their ids first and the dialog's own controls follow. The latter
  // belong to no page range, so they stay visible whichever tab is chosen.
  lua_getfield(L, d, "pages");
  if (lua_istable(L, -1)) {
    const int p = lua_gettop(L);
    hasTabs = true;
    tmpl.AddItem(WS_CLIPSIBLINGS | WS_GROUP | TCS_FOCUSNEVER | TCS_HOTTRACK, 0, "", "SysTabControl32", 0, 0, 200, 32,
                 kTabId);
    const lua_Integer count = luaL_len(L, p);
    for (lua_Integer i = 1; i <= count; ++i) {
      PushEntry(L, p, i);
      Page page;
      // A page is the half-open id range from first to end. With ids starting at 100, a page of
      // three controls followed by one of two gives 100 to 103 and 103 to 105, and the dialog's
      // own controls go on from 105.
      page.first = runningId;
      AddControls(lua_gettop(L));
      page.end = runningId;
      pages.push_back(page);
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  AddControls(d);
  lua_settop(L, d - 1);
}

// Appends the entries of the table at `t` to the template. It is called once for each page and
// once for the dialog itself, and runningId, usedNames and the parallel vectors carry on across
// these calls.
void cLuaDialog::AddControls(int t)
{
  const lua_Integer count = luaL_len(L, t);
  for (lua_Integer i = 1; i <= count; ++i) {
    PushEntry(L, t, i);
    const int e = lua_gettop(L);
    lua_getfield(L, e, "ctrl");
    if (lua_type(L, -1) != LUA_TSTRING)
      luaL_argerror(L, 1, "string expected for 'ctrl'");
    const std::string ctrl = lua_tostring(L, -1);
    lua_pop(L, 1);
    const std::string text = TextField(L, e, "text", "");
    bool hasStyle = false;
    const std::string letters = TextField(L, e, "style", "", &hasStyle);
    const std::string tip = TextField(L, e, "tooltip", "");
    std::string name = TextField(L, e, "id", "");
    const int x = ShortField(L, e, "x", true, 0), y = ShortField(L, e, "y", true, 0);
    const int cx = ShortField(L, e, "cx", true, 0), cy = ShortField(L, e, "cy", true, 0);
    // Registered under the running id before the kind is known. Push buttons are registered again
    // below, under the id they really get.
    if (hasStyle && resizable)
      sizer.Add(runningId, letters.c_str());
    const cKindName *kind = nullptr;
    for (const cKindName &k : kKinds)
      if (EqualNoCase(k.name, ctrl.c_str()))
        kind = &k;
    // The set spans the whole dialog, so two pages cannot use the same name either. Controls
    // without a name are exempt, and any number of them may exist.
    if (!name.empty() && !usedNames.insert(name).second)
      luaL_error(L, "'id' key already used in dialogbox");
    if (!kind)
      luaL_error(L, "Undefined control type");
    // Ids are 16-bit and run from 100: none may wrap onto IDOK, IDCANCEL or the pseudo controls.
    if (runningId > 0xFFFF)
      luaL_error(L, "too many controls in dialogbox (at most %d)", 0xFFFF - kFirstId + 1);
    // One entry is added for every control, also when name and tip are empty. Leaving one out
    // would shift each later control away from its id, and events would arrive under the wrong
    // name.
    names.push_back(name);
    tooltips.push_back(tip);

    // The letter D disables a control of any kind from the start.
    DWORD style = Has(letters, 'D') ? WS_DISABLED : 0, ex = 0;
    WORD atom = 0;
    const char *cls = nullptr;
    std::string itemText = text;
    int id = runningId;
    switch (kind->build) {
    case Build::Button:
      atom = ATOM_BUTTON;
      // The comparison is case-sensitive. With IDOK or IDCANCEL a click takes the same path as the
      // dialog's own OK and cancel, through CloseRequest, while the running id is still used up so
      // that the vectors stay in step.
      if (name == "ok")
        id = IDOK;
      else if (name == "cancel")
        id = IDCANCEL;
      style |= WS_GROUP | (id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      // GetAnchor searches by the real control id, which for "ok" and "cancel" differs from the
      // running id used above. For other buttons this only repeats an equal entry, and the first
      // one is used.
      if (resizable)
        sizer.Add(id, letters.c_str());
      break;
    case Build::Check:
      atom = ATOM_BUTTON;
      style |= WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX | ButtonLetters(letters);
      break;
    case Build::Static:
      atom = ATOM_STATIC;
      style |= WS_GROUP | (Has(letters, 'm') ? SS_EDITCONTROL : SS_CENTERIMAGE);
      if (Has(letters, 'r')) style |= SS_RIGHT;
      if (Has(letters, 'c')) style |= SS_CENTER;
      if (Has(letters, 'e')) ex |= WS_EX_STATICEDGE;
      break;
    case Build::Edit:
      atom = ATOM_EDIT;
      style |= WS_BORDER | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL | EditLetters(letters);
      break;
    case Build::GrayRect:
    case Build::WhiteRect:
      atom = ATOM_STATIC;
      style |= WS_GROUP | (kind->build == Build::GrayRect ? SS_GRAYRECT : SS_WHITERECT);
      usedNames.erase(names.back()); // no name kept: a later control may take it
      names.back().clear();
      break;
    case Build::BlackFrame:
      atom = ATOM_STATIC;
      // The letter w wins over g, and without either the frame is black.
      style |= WS_GROUP | (Has(letters, 'w') ? SS_WHITEFRAME : Has(letters, 'g') ? SS_GRAYFRAME : SS_BLACKFRAME);
      ex |= WS_EX_TRANSPARENT;
      usedNames.erase(names.back());
      names.back().clear();
      break;
    case Build::Radio:
      atom = ATOM_BUTTON;
      // The one kind without WS_GROUP. Windows treats the buttons from one WS_GROUP control to the
      // next as one set, so radio entries that follow each other exclude one another, and two
      // separate sets need a control of another kind between them.
      style |= WS_TABSTOP | BS_AUTORADIOBUTTON | ButtonLetters(letters);
      break;
    case Build::Trackbar:
      cls = "msctls_trackbar32";
      style |= WS_GROUP | WS_TABSTOP | TBS_AUTOTICKS | TBS_TOP;
      break;
    case Build::View3D:
    case Build::View2D:
      cls = kind->build == Build::View3D ? "MDVIEW3D" : "MDVIEW2D";
      style |= WS_BORDER | WS_GROUP;
      break;
    case Build::ListBox:
      atom = ATOM_LISTBOX;
      style |= WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_USETABSTOPS | LBS_NOTIFY;
      if (Has(letters, 's')) style |= LBS_SORT;
      if (Has(letters, 'm')) style |= LBS_MULTIPLESEL;
      if (Has(letters, 'e')) style |= LBS_EXTENDEDSEL;
      break;
    case Build::ComboBox:
      atom = ATOM_COMBOBOX;
      style |= WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP | CBS_HASSTRINGS;
      // The letter d wins over l; with neither, the user can only pick from the list and not type.
      if (Has(letters, 'd'))
        style |= CBS_DROPDOWN;
      else if (Has(letters, 'l'))
        style |= CBS_SIMPLE | CBS_NOINTEGRALHEIGHT;
      else
        style |= CBS_DROPDOWNLIST;
      if (Has(letters, 's')) style |= CBS_SORT;
      if (Has(letters, 'u')) style |= CBS_UPPERCASE;
      break;
    case Build::Editor:
      if (EditorClassAvailable()) {
        cls = "Scintilla";
        style = (Has(letters, 'D') ? WS_DISABLED : 0) | WS_BORDER | WS_GROUP;
      } else {
        // Without the editor class a multi-line edit stands in. It carries the same lower-case
        // marker as the letter S, so InitControls gives it the code font. From then on
        // GetControlKind reports it as Edit, and its events are those of an edit.
        atom = ATOM_EDIT;
        style |= WS_BORDER | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                 ES_AUTOVSCROLL | ES_LOWERCASE | EditLetters(letters);
      }
      break;
    case Build::ListView:
      cls = "SysListView32";
      style |= WS_VSCROLL | WS_HSCROLL | WS_GROUP | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL;
      if (Has(letters, 'k'))
        ex |= WS_EX_STATICEDGE;
      else if (Has(letters, 'r'))
        ex |= WS_EX_WINDOWEDGE;
      else
        style |= WS_BORDER;
      if (Has(letters, 's')) style |= LVS_SORTASCENDING;
      if (Has(letters, 'a')) style |= LVS_SHOWSELALWAYS;
      if (Has(letters, 'h')) style |= LVS_NOCOLUMNHEADER;
      // A list view shows no caption, so its window text is used to carry the style letters to
      // InitListView. The entry's "text" field has no effect for this kind.
      itemText = letters;
      break;
    case Build::GroupBox:
      atom = ATOM_BUTTON;
      style |= WS_GROUP | BS_GROUPBOX;
      ex |= WS_EX_TRANSPARENT;
      break;
    }
    // Standard controls are named by their class atom, the others by class name. The casts to 16
    // bits lose nothing, as ShortField has checked the ranges.
    const bool added =
        cls ? tmpl.AddItem(style, ex, itemText.c_str(), cls, static_cast<int16_t>(x), static_cast<int16_t>(y),
                           static_cast<int16_t>(cx), static_cast<int16_t>(cy), static_cast<WORD>(id))
            : tmpl.AddItem(style, ex, itemText.c_str(), atom, static_cast<int16_t>(x), static_cast<int16_t>(y),
                           static_cast<int16_t>(cx), static_cast<int16_t>(cy), static_cast<WORD>(id));
    if (!added)
      luaL_error(L, "too many controls in dialogbox (the template holds at most 65535)");
    // Advances for every control, whatever id it was given, and the stack is then cut back to
    // where it stood before this entry.
    ++runningId;
    lua_settop(L, e - 1);
  }
}

// ---- initialisation ----------------------------------------------------------------------------

bool cLuaDialog::OnInitDialog(HWND)
{
  // Set before InitControls sends the first event, so that a dialog opened from that event is
  // owned by this one.
  gCurrentDialog = hWnd;
  tooltip = CreateTooltipWindow();
  // Controls far out (16-bit dialog units reach tens of thousands of pixels) would make a dialog
  // whose backing image takes gigabytes: no control reaches past twice the screen, so the dialog
  // fitted to them keeps the maximum tracking size.
  {
    const int maxW = GetSystemMetrics(SM_CXSCREEN) * 2, maxH = GetSystemMetrics(SM_CYSCREEN) * 2;
    for (HWND c : GetChildWindows(hWnd)) {
      const RECT r = ChildRectInParent(hWnd, c);
      if (r.right > maxW || r.bottom > maxH) {
        // Keeps the corner where it is inside the limit and trims the rest. On a screen 1920
        // pixels wide the limit is 3840: a control from 3000 to 5000 stays at 3000 and becomes 840
        // wide.
        const int left = std::min<int>(r.left, maxW), top = std::min<int>(r.top, maxH);
        SetWindowPos(c, nullptr, left, top, std::min<int>(r.right, maxW) - left, std::min<int>(r.bottom, maxH) - top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
    // A margin wider than the screen would do the same.
    FitToControls(std::min(marge, std::min(maxW, maxH) / 2), true);
    RECT w;
    GetWindowRect(hWnd, &w);
    if (w.right - w.left > maxW || w.bottom - w.top > maxH)
      SetWindowPos(hWnd, nullptr, 0, 0, std::min<int>(w.right - w.left, maxW), std::min<int>(w.bottom - w.top, maxH),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (hasTabs) {
    HWND strip = GetDlgItem(hWnd, kTabId);
    if (strip && EqualNoCase(GetClassNameString(strip).c_str(), "SysTabControl32")) {
      tabs = strip;
      // The height of the strip depends on the font and the theme, so it is measured: with one
      // blank tab in place, TCM_ADJUSTRECT turns the client area into the area below the tabs, and
      // the distance between the two tops is the height. The blank tab is removed before the real
      // ones go in.
      TCITEM item;
      item.mask = TCIF_TEXT;
      char blank[] = " ";
      item.pszText = blank;
      SendMessage(tabs, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
      RECT client;
      GetClientRect(hWnd, &client);
      RECT display = client;
      SendMessage(tabs, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&display));
      const int stripHeight = std::max<int>(0, display.top - client.top);
      SetWindowPos(tabs, nullptr, 0, 1, client.right, stripHeight, SWP_NOZORDER | SWP_NOACTIVATE);
      SendMessage(tabs, TCM_DELETEALLITEMS, 0, 0);
      lua_rawgeti(L, LUA_REGISTRYINDEX, descRef);
      lua_getfield(L, -1, "pages");
      const int p = lua_gettop(L);
      for (size_t i = 0; i < pages.size(); ++i) {
        lua_rawgeti(L, p, static_cast<lua_Integer>(i + 1));
        // A protected call, because an error must not unwind through the window procedure. Its
        // text is kept in pendingError, the dialog is ended, and LuaDialogNew raises it once the
        // modal loop has returned.
        if (lua_isfunction(L, -1) && LuaDoCall(L, 0, 1) != 0) {
          pendingError = lua_isstring(L, -1) ? lua_tostring(L, -1) : "page function failed";
          // The description lies at p - 1 and "pages" at p, so cutting to p - 2 removes both and
          // everything above them.
          lua_settop(L, p - 2);
          EndDialog(-1);
          return true;
        }
        if (!lua_istable(L, -1)) {
          pendingError = "bad argument #1 to 'Dialog' (table expected)";
          lua_settop(L, p - 2);
          EndDialog(-1);
          return true;
        }
        // A title that is not a string is replaced by the tab's position: the second page without
        // a title reads "2".
        lua_getfield(L, -1, "title");
        std::string tabTitle = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : std::to_string(i + 1);
        lua_pop(L, 2);
        TCITEM tab;
        tab.mask = TCIF_TEXT | TCIF_PARAM;
        tab.pszText = tabTitle.data();
        SendMessage(tabs, TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
        if (i > 0)
          for (int id = pages[i].first; id < pages[i].end; ++id)
            if (HWND c = GetDlgItem(hWnd, id))
              ShowWindow(c, SW_HIDE);
      }
      lua_settop(L, p - 2);
      RECT w;
      GetWindowRect(hWnd, &w);
      // The window grows by the height of the strip and then every control except the strip moves
      // down by the same amount, so the layout below the tabs keeps its proportions.
      SetWindowPos(hWnd, nullptr, 0, 0, w.right - w.left, w.bottom - w.top + stripHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      for (HWND c : GetChildWindows(hWnd)) {
        if (c == tabs)
          continue;
        const RECT r = ChildRectInParent(hWnd, c);
        SetWindowPos(c, nullptr, r.left, r.top + stripHeight, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      GetClientRect(hWnd, &client);
      // The strip is first made one pixel narrower than the client area and then set to full
      // width, so both calls are real size changes for it.
      OnSize(SIZE_RESTORED, client.right - 1, client.bottom);
      OnSize(SIZE_RESTORED, client.right, client.bottom);
      shownPage = 0;
    }
  }
  RECT w;
  GetWindowRect(hWnd, &w);
  // The fitted size, strip included, becomes the smallest size the user can drag to; OnMessage
  // reads these two values. The sizer is attached after this point, when all controls stand in
  // their starting places.
  minWidth = w.right - w.left;
  minHeight = w.bottom - w.top;
  sizer.Attach(this);
  if (resizable)
    CreateSizeGrip();
  CenterOnParent(this);
  InitControls();
  // InitControls has run script code, which may already have ended the dialog, so the window is
  // asked for again before it gets the focus.
  if (Window())
    SetFocus(hWnd);
  return true;
}

// Prepares the named controls and then sends the first event. `busy` holds until the end, so
// messages caused by the setup, or by the script while it fills in its values, raise no events.
void cLuaDialog::InitControls()
{
  lua_rawgeti(L, LUA_REGISTRYINDEX, descRef);
  lua_getfield(L, -1, "message");
  const int type = lua_type(L, -1);
  lua_pop(L, 2);
  if (type == LUA_TNIL)
    return; // no values, no events: busy for good
  // The window already exists, so the error is stored and the dialog ended instead of raising it
  // from here.
  if (type != LUA_TFUNCTION) {
    pendingError = "message(dlg, id, value) field not a function";
    EndDialog(-1);
    return;
  }
  // The controls by id, found in one walk (thousands of controls would take a search each).
  std::vector<HWND> byIndex(names.size(), nullptr);
  for (HWND c : GetChildWindows(hWnd)) {
    // The buttons "ok" and "cancel" have ids 1 and 2, which give negative indexes, so they are
    // passed over.
    const int index = GetDlgCtrlID(c) - kFirstId;
    if (index >= 0 && index < static_cast<int>(byIndex.size()) && !byIndex[static_cast<size_t>(index)])
      byIndex[static_cast<size_t>(index)] = c;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty())
      continue;
    HWND c = byIndex[i];
    if (!c)
      continue;
    if (!tooltips[i].empty() && tooltip) {
      // The tool is identified by the control's window handle, and its text is asked for when the
      // tip appears. OnNotify answers that request, so nothing needs to be kept alive in this
      // structure.
      TOOLINFO info;
      info.cbSize = offsetof(TOOLINFO, lpReserved);
      info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      info.hwnd = hWnd;
      info.uId = reinterpret_cast<UINT_PTR>(c);
      info.lpszText = LPSTR_TEXTCALLBACK;
      SendMessage(tooltip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
    }
    switch (GetControlKind(c)) {
    case LuaDlgKind::Edit: {
      const auto style = static_cast<DWORD>(GetWindowLongPtr(c, GWL_STYLE));
      if (style & ES_LOWERCASE) {
        SetWindowLongPtr(c, GWL_STYLE, static_cast<LONG_PTR>(style & ~ES_LOWERCASE));
        SetCodeFont(c);
      }
      break;
    }
    case LuaDlgKind::Trackbar:
      // The track bar counts from 0 to 1000 with a tick at every 200, and OnCommand divides by
      // 1000, so the script sees 0 to 1: position 250 arrives as 0.25.
      SendMessage(c, TBM_SETRANGEMAX, 0, 1000);
      SendMessage(c, TBM_SETTICFREQ, 200, 0);
      break;
    case LuaDlgKind::ListView: InitListView(c); break;
    case LuaDlgKind::Editor: SetupCodeEditor(c); break;
    default: break;
    }
  }
  // The first event is message(dlg, nil, nil), by which the script knows that the controls exist
  // and can be filled. Events are let through only after it has returned, even if it failed, since
  // CallMessage reports errors and does not raise them.
  lua_pushnil(L);
  lua_pushnil(L);
  CallMessage();
  busy = false;
}

// Creates the font at first use and shares it among all code edits of the dialog; the destructor
// deletes it.
void cLuaDialog::SetCodeFont(HWND edit)
{
  if (!codeFont) {
    // fontconfig answers a substitute for any family: take a family only when it is really there.
    std::string face;
    for (const char *family : {"Consolas", "Courier New"})
      if (QFontDatabase::hasFamily(family)) {
        face = family;
        break;
      }
    if (face.empty())
      face = QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toStdString();
    LOGFONT font;
    // Integer arithmetic: -960 / 72 gives -13. A negative height asks for the height of the
    // characters instead of that of the whole line cell.
    font.lfHeight = -10 * 96 / 72; // 10 points at the screen's 96 pixels per inch
    std::strncpy(font.lfFaceName, face.c_str(), sizeof font.lfFaceName - 1);
    codeFont = CreateFontIndirect(&font);
  }
  SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(codeFont), 1);
  const int32_t tabStop = 6; // dialog template units: code indents by narrow tabs
  // A single value sets the distance for all tab stops of the control.
  SendMessage(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
}

void cLuaDialog::InitListView(HWND list)
{
  // Reads back the style letters that AddControls stored as window text. Case matters: g draws
  // grid lines, G turns on groups.
  const std::string options = GetWindowTextString(list);
  DWORD ex = LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT;
  if (Has(options, 'g'))
    ex |= LVS_EX_GRIDLINES;
  SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
  if (Has(options, 'G'))
    SendMessage(list, LVM_ENABLEGROUPVIEW, 1, 0);
  if (Has(options, 'e'))
    editableLists.push_back(-GetDlgCtrlID(list));
}

// ---- events ------------------------------------------------------------------------------------

void cLuaDialog::CallMessage()
{
  // Two values on top: the event's id and value.
  if (gEventDepth >= kMaxNesting) {
    // The two values are removed on every path, so callers find the stack as it was before they
    // pushed them. Refusing here stops a handler that keeps triggering itself before the native
    // stack runs out.
    lua_pop(L, 2);
    lua_pushstring(L, "Dialog: events nested too deeply (sendCommand, setText or Dialog called from message)");
    LuaReport(L, LUA_ERRRUN);
    return;
  }
  cDepthGuard depth(gEventDepth);
  lua_rawgeti(L, LUA_REGISTRYINDEX, descRef);
  // Fetched anew for each event, so a script may replace its handler while the dialog is open. If
  // the field is no longer a function, the event is dropped without a report.
  lua_getfield(L, -1, "message");
  lua_remove(L, -2);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 3);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, selfRef);
  // Before the call the stack holds id, value, function, dlg; turning the top four by two places
  // brings the function below its three arguments.
  lua_rotate(L, -4, 2); // function, dlg, id, value
  // An error in the handler is reported and goes no further, so the dialog stays open.
  const int status = LuaDoCall(L, 3, 0);
  if (status != 0)
    LuaReport(L, status);
}

// The common filter for control events: nothing is raised while busy, after the end, or for ids
// outside the controls or without a name. `push` runs only after these tests and must leave
// exactly one value, because CallMessage expects an id and a value on top.
template <class F> void cLuaDialog::RaiseFor(int id, F push)
{
  if (busy || ended || id < kFirstId || id - kFirstId >= static_cast<int>(names.size()))
    return;
  const std::string &name = names[static_cast<size_t>(id - kFirstId)];
  if (name.empty())
    return;
  lua_pushstring(L, name.c_str());
  push();
  CallMessage();
}

void cLuaDialog::RaiseText(int id, const char *value)
{
  RaiseFor(id, [this, value] { lua_pushstring(L, value); });
}

// For events that belong to no control: the id is any text the caller chooses, not a name from the
// description.
void cLuaDialog::RaiseCommand(const std::string &c, const std::string &a)
{
  if (busy || ended)
    return;
  lua_pushstring(L, c.c_str());
  lua_pushstring(L, a.c_str());
  CallMessage();
}

// Returns true when the command is dealt with. While the dialog is busy the first block is skipped
// but the OK and cancel tests below still apply, which is how a dialog without a message function
// can be closed.
bool cLuaDialog::OnCommand(int id, int code, HWND control)
{
  if (id >= kCommandId && id < kFirstId + static_cast<int>(names.size()) && !busy && !ended) {
    if (id == kCommandId) {
      // SendCommand sends no control handle, which marks the command as its own.
      if (!control) {
        // Copies are needed because the handler may call sendCommand itself, which overwrites both
        // members while this event is still running.
        const std::string c = command, a = argument;
        RaiseCommand(c, a);
      }
      return true;
    }
    if (names[static_cast<size_t>(id - kFirstId)].empty())
      return true;
    // A command may come without a handle; the control is then found by its id.
    HWND c = control ? control : GetDlgItem(hWnd, id);
    // Makes a push function that keeps only the pointer, so it is meant for literals like the ones
    // below.
    auto pushText = [this](const char *t) { return [this, t] { lua_pushstring(L, t); }; };
    switch (GetControlKind(c)) {
    case LuaDlgKind::PushButton:
      if (code == BN_CLICKED)
        RaiseFor(id, [this] { lua_pushboolean(L, 1); });
      break;
    case LuaDlgKind::CheckBox:
    case LuaDlgKind::Radio:
      // The automatic styles have changed the mark before the click is reported, so this reads the
      // new state.
      if (code == BN_CLICKED)
        RaiseFor(id, [this, c] { lua_pushboolean(L, SendMessage(c, BM_GETCHECK, 0, 0) == BST_CHECKED); });
      break;
    case LuaDlgKind::Edit:
      if (code == EN_CHANGE)
        RaiseFor(id, pushText("change"));
      break;
    case LuaDlgKind::ListBox:
      if (code == LBN_SELCHANGE)
        RaiseFor(id, pushText("selchange"));
      break;
    case LuaDlgKind::ComboBox:
      if (code == CBN_SELCHANGE)
        RaiseFor(id, pushText("selchange"));
      else if (code == CBN_EDITCHANGE)
        RaiseFor(id, pushText("change"));
      break;
    case LuaDlgKind::Trackbar:
      // The code OnHScroll passes on for a track bar.
      if (code == 8)
        RaiseFor(id, [this, c] { lua_pushnumber(L, static_cast<double>(SendMessage(c, TBM_GETPOS, 0, 0)) / 1000.0); });
      break;
    case LuaDlgKind::Editor:
      if (code == 0x300)
        RaiseFor(id, pushText("change"));
      else if (code == 0x400)
        RaiseFor(id, pushText("line"));
      break;
    default: break;
    }
    return true;
  }
  if (id == IDOK || id == 6) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL || id == 8) {
    OnCancel();
    return true;
  }
  return false;
}

// With a message function, OK and cancel do not close the dialog: they become the events "ok" and
// "cancel" with the value true, and the script closes it by calling exit. Without one, the dialog
// ends at once and Dialog returns 1 for OK and 2 for cancel.
void cLuaDialog::CloseRequest(const char *event, intptr_t result)
{
  if (ended)
    return;
  if (!HasMessage()) {
    EndDialog(result);
    return;
  }
  lua_pushstring(L, event);
  lua_pushboolean(L, 1);
  CallMessage();
}

void cLuaDialog::OnOK() { CloseRequest("ok", 1); }

void cLuaDialog::OnCancel() { CloseRequest("cancel", 2); }

// A track bar reports its moves as scroll messages. They are handed to OnCommand so that all
// control events share one path; a scroll without a control is ignored.
void cLuaDialog::OnHScroll(HWND scrollBar, int, int)
{
  if (scrollBar)
    OnCommand(GetDlgCtrlID(scrollBar), 8, scrollBar);
}

// Works once: a second call, or one without a window, does nothing. `ended` is set before the base
// class closes the window, so messages sent during closing no longer reach the script.
void cLuaDialog::EndDialog(intptr_t result)
{
  if (ended || !hWnd)
    return;
  ended = true;
  if (cellEditorList) {
    cellEditor.Unsubclass();
    cellEditorList = nullptr;
  }
  tabs = nullptr;
  cDlg::EndDialog(result);
}

// Repeats the shutdown for a window that is destroyed without going through EndDialog. Both flags
// are set first, since removing the list items below sends notifications that must not become
// script events.
bool cLuaDialog::OnDestroy()
{
  ended = true;
  busy = true;
  if (cellEditorList) {
    cellEditor.Unsubclass();
    cellEditorList = nullptr;
  }
  // The records of the list views' items go with their items, while the dialog still hears of them.
  for (HWND c : GetChildWindows(hWnd))
    if (GetControlKind(c) == LuaDlgKind::ListView)
      SendMessage(c, LVM_DELETEALLITEMS, 0, 0);
  // Cleared only while it still names this window, so another dialog's entry is left alone.
  if (gCurrentDialog == hWnd)
    gCurrentDialog = nullptr;
  return false;
}

// Returns 0 when the description has no help, and -1 when the request was dealt with here, be it
// by calling help(dlg), by the notice, or by dropping it at the nesting limit.
int cLuaDialog::GetHelpId()
{
  lua_rawgeti(L, LUA_REGISTRYINDEX, descRef);
  lua_getfield(L, -1, "help");
  lua_remove(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return 0;
  }
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    myNotaMsg("Help file absent");
    return -1;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, selfRef);
  if (gEventDepth >= kMaxNesting) {
    // Removes the help function and the dialog value pushed for it.
    lua_pop(L, 2);
    return -1;
  }
  cDepthGuard depth(gEventDepth);
  const int status = LuaDoCall(L, 1, 0);
  if (status != 0)
    LuaReport(L, status);
  return -1;
}

bool cLuaDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  // minWidth is set at the end of OnInitDialog's sizing, so the fitting and clamping before it are
  // not held to a minimum.
  if (message == WM_GETMINMAXINFO && minWidth > 0) {
    auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
    info->ptMinTrackSize.x = minWidth;
    info->ptMinTrackSize.y = minHeight;
    return true;
  }
  return cDlg::OnMessage(message, wParam, lParam);
}

LRESULT cLuaDialog::OnNotify(int id, NMHDR *header)
{
  if (!header)
    return 0;
  const LuaDlgKind kind = GetControlKind(header->hwndFrom);
  if (kind == LuaDlgKind::ListView)
    return ListViewNotify(id, header);
  if (kind == LuaDlgKind::Editor)
    return EditorNotify(id, header);
  if (header->code == TTN_GETDISPINFO) {
    auto *info = reinterpret_cast<NMTTDISPINFO *>(header);
    // The tools were added by window handle, so idFrom holds a handle and not a control id.
    const int control = GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom));
    const int index = control - kFirstId;
    tipBuffer.clear();
    if (index >= 0 && index < static_cast<int>(tooltips.size()))
      tipBuffer = tooltips[static_cast<size_t>(index)].substr(0, 127);
    // The buffer is a member because the tooltip reads the text after this function has returned.
    info->lpszText = tipBuffer.data();
    // A maximum width lets longer tips wrap over several lines.
    SendMessage(header->hwndFrom, TTM_SETMAXTIPWIDTH, 0, 200);
  } else if (header->code == TCN_SELCHANGING && tabs && header->hwndFrom == tabs) {
    const auto sel = static_cast<int>(SendMessage(tabs, TCM_GETCURSEL, 0, 0));
    if (sel >= 0) {
      TCITEM item;
      item.mask = TCIF_PARAM;
      // Before the tab changes, the focused window is stored in the tab being left. ShowPage takes
      // it from there when the user comes back to that page.
      item.lParam = reinterpret_cast<LPARAM>(GetFocus());
      SendMessage(tabs, TCM_SETITEM, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&item));
    }
  } else if (header->code == TCN_SELCHANGE && id == kTabId && tabs) {
    ShowPage();
  }
  return cDlg::OnNotify(id, header);
}

// ---- pages -------------------------------------------------------------------------------------

void cLuaDialog::ShowPage()
{
  if (!tabs || !Window())
    return;
  const auto sel = static_cast<int>(SendMessage(tabs, TCM_GETCURSEL, 0, 0));
  // Choosing the page already shown does nothing and sends no "(page)" event.
  if (sel < 0 || sel == shownPage || sel >= static_cast<int>(pages.size()))
    return;
  if (shownPage >= 0 && shownPage < static_cast<int>(pages.size()))
    for (int id = pages[static_cast<size_t>(shownPage)].first; id < pages[static_cast<size_t>(shownPage)].end; ++id)
      if (HWND c = GetDlgItem(hWnd, id))
        ShowWindow(c, SW_HIDE);
  for (int id = pages[static_cast<size_t>(sel)].first; id < pages[static_cast<size_t>(sel)].end; ++id)
    if (HWND c = GetDlgItem(hWnd, id))
      ShowWindow(c, SW_SHOW);
  shownPage = sel;
  TCITEM item;
  item.mask = TCIF_PARAM;
  SendMessage(tabs, TCM_GETITEM, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&item));
  HWND focus = reinterpret_cast<HWND>(item.lParam);
  // Moving the focus must raise no events. The old value is put back instead of plain false, since
  // a script may call setPage during the first event, when the dialog is still busy.
  const bool was = busy;
  busy = true;
  // The stored window may have been destroyed or hidden since; the first visible, enabled control
  // with a tab stop is used then.
  if (focus && IsWindow(focus) && IsWindowVisible(focus))
    SetFocus(focus);
  else
    for (HWND c : GetChildWindows(hWnd))
      if ((GetWindowLongPtr(c, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(c) && IsWindowEnabled(c)) {
        SetFocus(c);
        break;
      }
  busy = was;
  // Sent after `busy` is restored, with the number counted from 1 and as text: the second tab
  // gives message(dlg, "(page)", "2").
  SendCommand("(page)", std::to_string(sel + 1).c_str());
}

int cLuaDialog::SetPage(int n)
{
  if (!tabs || !Window())
    return 0;
  // Selecting a tab by message sends no change notifications, so ShowPage is called directly, and
  // the focus of the page being left is not recorded.
  SendMessage(tabs, TCM_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
  ShowPage();
  return 0;
}

// Counted from 1. The answer is 0 without tabs or window, and also when no tab is selected, since
// -1 + 1 is 0.
int cLuaDialog::GetPage() const
{
  if (!tabs || !Window())
    return 0;
  return static_cast<int>(SendMessage(tabs, TCM_GETCURSEL, 0, 0)) + 1;
}

// Leaves the two texts in members and sends the window a command, which OnCommand turns into an
// event. SendMessage waits, so the handler has finished when this returns.
void cLuaDialog::SendCommand(const char *c, const char *a)
{
  command = c ? c : "";
  argument = a ? a : "";
  if (HWND h = Window())
    SendMessage(h, WM_COMMAND, MAKEWPARAM(kCommandId, 0), 0);
}

// ---- positions ---------------------------------------------------------------------------------

namespace {
std::string PositionsFile() { return ProgramFolder() + "/MDLT-5.INI"; }
} // namespace

// Stores the window's edges in screen pixels under the script's key: a window of 400 by 300 at
// 100, 80 becomes "100|80|500|380". All dialogs share one section, so two that use the same key
// overwrite each other's position.
void cLuaDialog::SavePosition(const char *key)
{
  HWND h = Window();
  if (!h)
    return;
  RECT r;
  GetWindowRect(h, &r);
  CIni ini(PositionsFile().c_str());
  ini.SetSection("DIALOG");
  ini.Write(key, "%d|%d|%d|%d", static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
            static_cast<int>(r.bottom));
  ini.Flush();
}

void cLuaDialog::RestorePosition(const char *key)
{
  HWND h = Window();
  if (!h)
    return;
  CIni ini(PositionsFile().c_str());
  ini.SetSection("DIALOG");
  int left = 0, top = 0, right = 0, bottom = 0;
  const bool read = ini.Read(key, "%d|%d|%d|%d", &left, &top, &right, &bottom);
  ini.Flush();
  // A rectangle turned inside out (hand-edited or foreign) is not applied.
  if (!read || right < left || bottom < top)
    return;
  UINT flags = SWP_NOACTIVATE | SWP_NOZORDER;
  // A dialog of fixed size is only moved, so a size saved by an earlier layout cannot cut off its
  // controls.
  if (!resizable)
    flags |= SWP_NOSIZE;
  SetWindowPos(h, nullptr, left, top, right - left, bottom - top, flags);
  // Asks the dialog to move back onto the desktop, for a position saved on a larger or different
  // screen.
  SendMessage(h, DM_REPOSITION, 0, 0);
}

void cLuaDialog::Exit(intptr_t code)
{
  if (Window())
    EndDialog(code);
}

// ---- layout ------------------------------------------------------------------------------------

bool cLuaDialog::OnSize(int type, int width, int)
{
  if (type == SIZE_MINIMIZED)
    return false;
  struct cListWidth {
    HWND list;
    int width;
  };
  // The widths are taken before the layout runs and compared afterwards, so that one chosen column
  // in each list can absorb the change.
  std::vector<cListWidth> lists;
  for (HWND c : GetChildWindows(hWnd))
    if (EqualNoCase(GetClassNameString(c).c_str(), "SysListView32")) {
      RECT r;
      GetWindowRect(c, &r);
      lists.push_back({c, static_cast<int>(r.right - r.left)});
    }
  sizer.Layout();
  if (tabs) {
    const RECT r = ChildRectInParent(hWnd, tabs);
    SetWindowPos(tabs, nullptr, r.left, r.top, std::max<int>(0, width - r.left), r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(tabs, nullptr, true);
  }
  for (const cListWidth &l : lists) {
    RECT r;
    GetWindowRect(l.list, &r);
    const int change = static_cast<int>(r.right - r.left) - l.width;
    // The low 16 bits of the window's user data hold the stretching column counted from 1, and 0
    // means that there is none.
    const int column = static_cast<int>(GetWindowLongPtr(l.list, GWLP_USERDATA) & 0xFFFF);
    if (change == 0 || column == 0)
      continue;
    const auto current = static_cast<int>(SendMessage(l.list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column - 1), 0));
    // A list that grows from 300 to 340 pixels widens a column of 120 to 160. Results of 1 or less
    // are not applied, and large ones stop at 0x7FFF because the width travels in a 16-bit word.
    const int wanted = current + change;
    if (wanted > 1)
      SendMessage(l.list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column - 1),
                  MAKELPARAM(static_cast<WORD>(std::min(wanted, 0x7FFF)), 0));
  }
  return true;
}

// ================================================================================================
// Script functions
// ================================================================================================

namespace {

// Runs a whole dialog: it stores the description, creates the script value, builds the template,
// stays in the modal loop and returns the exit code. The script never gets the object from here;
// it meets it as the first argument of its message function.
int LuaDialogNew(lua_State *L)
{
  luaL_checktype(L, 1, LUA_TTABLE);
  if (gDialogDepth >= cLuaDialog::kMaxNesting)
    return luaL_error(L, "Dialog: too many nested dialogs (at most %d)", cLuaDialog::kMaxNesting);
  lua_pushvalue(L, 1);
  const int descRef = luaL_ref(L, LUA_REGISTRYINDEX);
  auto *dlg = new cLuaDialog(L, descRef);
  auto **block = static_cast<cLuaDialog **>(lua_newuserdatauv(L, sizeof(cLuaDialog *), 0));
  *block = dlg;
  luaL_setmetatable(L, kDialogMetatable);
  lua_pushvalue(L, -1);
  // Keeps the value from being collected during the run, and is what CallMessage and GetHelpId
  // push as dlg.
  const int selfRef = luaL_ref(L, LUA_REGISTRYINDEX);
  dlg->SetSelfRef(selfRef);
  // Both references go when Dialog returns, also by an error of the description.
  struct cRefs {
    lua_State *L;
    int a, b;
    ~cRefs()
    {
      luaL_unref(L, LUA_REGISTRYINDEX, a);
      luaL_unref(L, LUA_REGISTRYINDEX, b);
    }
  } refs{L, descRef, selfRef};
  cDepthGuard depth(gDialogDepth);
  dlg->BuildTemplate();
  // OnDestroy leaves gCurrentDialog null, so the outer dialog is remembered here, both as owner of
  // the new one and to be put back after the run.
  HWND previous = gCurrentDialog;
  HWND owner = previous ? previous : ScriptMainWindow();
  const intptr_t code = dlg->DoModalIndirect(dlg->TemplateWords(), owner);
  gCurrentDialog = previous;
  if (!dlg->pendingError.empty()) {
    const std::string error = dlg->pendingError;
    // The text goes through "%s" so that percent signs in a script's message are not read as
    // formats.
    return luaL_error(L, "%s", error.c_str());
  }
  lua_pushinteger(L, static_cast<lua_Integer>(code));
  return 1;
}

int DlgGc(lua_State *L)
{
  // Tested without raising, since a script can also reach __gc as a method. The pointer is cleared
  // before the delete, so a second call finds nothing to do, and other methods answer "Invalid
  // operand".
  auto **block = static_cast<cLuaDialog **>(luaL_testudata(L, 1, kDialogMetatable));
  if (block && *block) {
    cLuaDialog *dlg = *block;
    *block = nullptr;
    if (!dlg->hWnd)
      delete dlg;
    // (A dialog still on screen cannot be collected: its run holds a reference to it.)
  }
  return 0;
}

int DlgToString(lua_State *L)
{
  lua_pushstring(L, "Dialog");
  return 1;
}

// Makes the object read-only for scripts: a misspelt assignment raises an error instead of being
// lost. luaL_tolstring gives a printable form for keys of any type.
int DlgNewIndex(lua_State *L)
{
  return luaL_error(L, "Undefined index [%s] for DialogBox\n", luaL_tolstring(L, 2, nullptr));
}

int DlgSet(lua_State *L)
{
  cLuaDialog *dlg = LuaCheckDialog(L);
  CheckName(L, 2);
  return dlg->Set(L);
}

int DlgGet(lua_State *L)
{
  cLuaDialog *dlg = LuaCheckDialog(L);
  CheckName(L, 2);
  return dlg->Get(L);
}

int DlgSetPage(lua_State *L)
{
  cLuaDialog *dlg = LuaCheckDialog(L);
  const lua_Integer n = luaL_checkinteger(L, 2);
  // Clamped before it is narrowed: 4294967297 would otherwise turn into page 1.
  dlg->SetPage(static_cast<int>(std::clamp<lua_Integer>(n, INT16_MIN, INT16_MAX)));
  return 0;
}

int DlgGetPage(lua_State *L)
{
  lua_pushinteger(L, LuaCheckDialog(L)->GetPage());
  return 1;
}

// Asks the live window and not the description, so an "editor" built as an edit answers "edit".
// Push buttons, real editors and unknown names give nil.
int DlgCtrlType(lua_State *L)
{
  cLuaDialog *dlg = LuaCheckDialog(L);
  const char *kindName = nullptr;
  switch (GetControlKind(dlg->FindControl(CheckName(L, 2)))) {
  case LuaDlgKind::Static: kindName = "static"; break;
  case LuaDlgKind::Edit: kindName = "edit"; break;
  case LuaDlgKind::ListBox: kindName = "listbox"; break;
  case LuaDlgKind::ComboBox: kindName = "combobox"; break;
  case LuaDlgKind::Trackbar: kindName = "trackbar"; break;
  case LuaDlgKind::View3D: kindName = "view3d"; break;
  case LuaDlgKind::View2D: kindName = "view2d"; break;
  case LuaDlgKind::ListView: kindName = "listview"; break;
  case LuaDlgKind::CheckBox: kindName = "checkbox"; break;
  case LuaDlgKind::Radio: kindName = "radio"; break;
  default: break;
  }
  if (!kindName)
    lua_pushnil(L);
  else
    lua_pushstring(L, kindName);
  return 1;
}

int DlgSendCommand(lua_State *L)
{
  cLuaDialog *dlg = LuaCheckDialog(L);
  const char *c = luaL_checkstring(L, 2);
  // The second text is optional and arrives as "" when left out.
  const char *a = lua_isnoneornil(L, 3) ? "" : luaL_checkstring(L, 3);
  dlg->SendCommand(c, a);
  return 0;
}

int DlgSetFocus(lua_State *L)
{
  cLuaDialog *dlg = LuaCheckDialog(L);
  // Without a name the focus goes to the dialog window itself.
  if (lua_isnoneornil(L, 2)) {
    if (HWND h = dlg->Window())
      SetFocus(h);
    return 0;
  }
  if (HWND c = dlg->FindControl(CheckName(L, 2)))
    SetFocus(c);
  return 0;
}

int DlgGetFocus(lua_State *L)
{
  cLuaDialog *dlg = LuaCheckDialog(L);
  HWND focus = GetFocus();
  HWND h = dlg->Window();
  // Only a direct child of the dialog that has a name is reported. The buttons "ok" and "cancel"
  // have ids below kFirstId and give nil.
  if (h && focus && GetParent(focus) == h) {
    const int index = GetDlgCtrlID(focus) - cLuaDialog::kFirstId;
    const auto &names = dlg->Names();
    if (index >= 0 && index < static_cast<int>(names.size()) && !names[static_cast<size_t>(index)].empty()) {
      lua_pushstring(L, names[static_cast<size_t>(index)].c_str());
      return 1;
    }
  }
  lua_pushnil(L);
  return 1;
}

int DlgSetText(lua_State *L)
{
  cLuaDialog *dlg = LuaCheckDialog(L);
  const char *name = CheckName(L, 2);
  const char *text = luaL_checkstring(L, 3);
  // An unknown name is ignored. Changing an edit's text can raise its "change" event, so a handler
  // that sets the text of its own edit calls itself again, up to the nesting limit.
  if (HWND c = dlg->FindControl(name))
    SetWindowText(c, text);
  return 0;
}

int DlgEnable(lua_State *L)
{
  cLuaDialog *dlg = LuaCheckDialog(L);
  const char *name = CheckName(L, 2);
  // A real boolean is demanded: nil or a missing argument is an error instead of disabling the
  // control.
  luaL_checktype(L, 3, LUA_TBOOLEAN);
  if (HWND c = dlg->FindControl(name))
    EnableWindow(c, lua_toboolean(L, 3) != 0);
  return 0;
}

int DlgSetTitle(lua_State *L)
{
  cLuaDialog *dlg = LuaCheckDialog(L);
  const char *text = luaL_checkstring(L, 2);
  if (HWND h = dlg->Window())
    SetWindowText(h, text);
  return 0;
}

int DlgSavePosition(lua_State *L)
{
  cLuaDialog *dlg = LuaCheckDialog(L);
  dlg->SavePosition(luaL_checkstring(L, 2));
  return 0;
}

int DlgRestorePosition(lua_State *L)
{
  cLuaDialog *dlg = LuaCheckDialog(L);
  dlg->RestorePosition(luaL_checkstring(L, 2));
  return 0;
}

// The number given here becomes the result of the Dialog call; once the window is gone the call
// has no effect.
int DlgExit(lua_State *L)
{
  cLuaDialog *dlg = LuaCheckDialog(L);
  dlg->Exit(static_cast<intptr_t>(luaL_checkinteger(L, 2)));
  return 0;
}

// Serves as metatable and method table in one, because LuaOpenDialog sets __index to the metatable
// itself. The names starting with two underscores are therefore visible to scripts as methods too.
const luaL_Reg kDialogMethods[] = {
    {"__newindex", DlgNewIndex},
    {"__tostring", DlgToString},
    {"__gc", DlgGc},
    {"set", DlgSet},
    {"get", DlgGet},
    {"setPage", DlgSetPage},
    {"getPage", DlgGetPage},
    {"ctrlType", DlgCtrlType},
    {"sendCommand", DlgSendCommand},
    {"setFocus", DlgSetFocus},
    {"getFocus", DlgGetFocus},
    {"setText", DlgSetText},
    {"enable", DlgEnable},
    {"setTitle", DlgSetTitle},
    {"savePosition", DlgSavePosition},
    {"restorePosition", DlgRestorePosition},
    {"exit", DlgExit},
    {nullptr, nullptr},
};

const luaL_Reg kDialogConstructor[] = {
    {"Dialog", LuaDialogNew},
    {nullptr, nullptr},
};

} // namespace

// Must run before a script calls Dialog, since LuaDialogNew looks the metatable up by name. Each
// part pops the table it worked on, so the stack ends as it began.
void LuaOpenDialog(lua_State *L)
{
  LuaNewMetatable(L, kDialogMetatable, kDialogMethods);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  LuaOpenLib(L, "_G", kDialogConstructor);
  lua_pop(L, 1);
}
