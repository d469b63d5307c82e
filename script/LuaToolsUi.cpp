// Module "tools", user-interface functions.
#include "LuaToolsUi.h"

#include "ChildProcess.h"
#include "ColorDialogs.h"
#include "LuaAtom.h"
#include "LuaColor.h"
#include "FileDialogs.h"
#include "HelpTopics.h"
#include "MenuBitmap.h"
#include "MenuUtils.h"
#include "MessageBox.h"
#include "PageMainWindow.h"
#include "ProgramSettings.h"
#include "ResIni.h"
#include "ResourceCatalogue.h"
#include "ScriptStudio.h"
#include "TextUtils.h"
#include "cDlgInput.h"
#include "cLua.h"

#include "WinMenu.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// ================================================================================================
// msgBox
// ================================================================================================

struct cStyleKeyword {
  const char *keyword;
  uint32_t value;
};
// In the order they are tested; every keyword counts.
constexpr cStyleKeyword kStyleKeywords[] = {
    {"OK", 0x0},           {"OKCANCEL", 0x1},         {"ABORTRETRYIGNORE", 0x2}, {"YESNOCANCEL", 0x3},
    {"YESNO", 0x4},        {"RETRYCANCEL", 0x5},      {"CANCELTRYCONTINUE", 0x6}, {"ICONHAND", 0x10},
    {"ICONQUESTION", 0x20}, {"?", 0x20},              {"ICONEXCLAMATION", 0x30}, {"!", 0x30},
    {"ICONASTERISK", 0x40}, {"*", 0x40},              {"USERICON", 0x80},        {"ICONWARNING", 0x30},
    {"ICONERROR", 0x10},   {"ICONINFORMATION", 0x40}, {"i", 0x40},               {"ICONSTOP", 0x10},
    {"1", 0x0},            {"2", 0x100},              {"3", 0x200},              {"4", 0x300},
};

int ToolsMsgBox(lua_State *L)
{
  const int n = lua_gettop(L);
  std::string text = "?", caption = "Message", style = "OK";
  if (n >= 1 && n <= 3) {
    text = luaL_checkstring(L, 1);
    if (n >= 2)
      caption = luaL_checkstring(L, 2);
    if (n == 3)
      style = luaL_checkstring(L, 3);
  }
  lua_pushinteger(L, mdlt::ShowMessageBox(text, caption, MessageBoxStyleFromText(style)));
  return 1;
}

// ================================================================================================
// inputBox
// ================================================================================================

// The owner of the input box: the window in the foreground, else the main window.
HWND ForegroundOwner()
{
  HWND active = GetActiveWindow();
  return active ? active : ScriptMainWindow();
}

int ToolsInputBox(lua_State *L)
{
  std::string prompt = luaL_checkstring(L, 1);
  std::string info, title = "?";
  int n = lua_gettop(L);
  if (n == 4) {
    info = luaL_checkstring(L, 4);
    lua_settop(L, --n);
  }
  if (n == 3) {
    title = luaL_checkstring(L, 3);
    lua_settop(L, --n);
  }
  if (n != 2)
    return luaL_error(L, "Bad arguments count");
  bool upper = false;
  if (prompt.size() >= 2)
    if (const size_t at = prompt.find("/u"); at != std::string::npos) {
      prompt.resize(at);
      upper = true;
    }
  cDlgInput dialog;
  dialog.owner = ForegroundOwner();
  dialog.info = info;
  if (lua_type(L, 2) == LUA_TNUMBER && !lua_isinteger(L, 2)) {
    dialog.mode = cDlgInput::kNumber;
    dialog.number = lua_tonumber(L, 2);
  } else if (lua_isinteger(L, 2)) {
    dialog.mode = cDlgInput::kInteger;
    dialog.integer = static_cast<int32_t>(lua_tointeger(L, 2));
  } else {
    dialog.mode = cDlgInput::kText | (upper ? cDlgInput::kUpperCase : 0);
    StrCopy255(dialog.value, luaL_checkstring(L, 2));
  }
  const bool ok = dialog.DoModal(prompt.c_str(), title.c_str());
  if (!ok) {
    lua_pushvalue(L, 2);
  } else if (dialog.mode == cDlgInput::kNumber) {
    lua_pushnumber(L, dialog.number);
  } else if (dialog.mode == cDlgInput::kInteger) {
    lua_pushinteger(L, dialog.integer);
  } else {
    lua_pushlstring(L, dialog.value.data(), dialog.value.size());
  }
  lua_pushboolean(L, ok);
  return 2;
}

// ================================================================================================
// Functions of parts the program does not have yet
// ================================================================================================

cLoadAtomDialogRunner &LoadAtomDialogRunner()
{
  static cLoadAtomDialogRunner runner;
  return runner;
}

// dialogLoadAtom(is3D): the object-library browser of that dimension; the chosen object as a new
// element (not on any page), or nil. The argument is the top value, a boolean.
int ToolsDialogLoadAtom(lua_State *L)
{
  luaL_checktype(L, std::max(1, lua_gettop(L)), LUA_TBOOLEAN);
  const bool is3D = lua_toboolean(L, std::max(1, lua_gettop(L))) != 0;
  if (!LoadAtomDialogRunner())
    return luaL_error(L, "tools.dialogLoadAtom - not available");
  cAtom *element = LoadAtomDialogRunner()(is3D);
  if (!element) {
    lua_pushnil(L);
    return 1;
  }
  LuaPushAtom(L, element);
  return 1;
}

// ================================================================================================
// dialogColor3
// ================================================================================================

// dialogColor3([color]): the modal material dialog on the Color's material (the default material
// without one, or when the Color's material was released); a new Color of the dialog's material
// and true after OK, else a new Color of the start material and false.
int ToolsDialogColor3(lua_State *L)
{
  cColor3D start;
  if (lua_gettop(L) >= 1) {
    const LuaColor *color = LuaCheckColor(L, lua_gettop(L));
    if (color->material)
      start = *color->material;
    lua_pop(L, 1);
  }
  cColorModalDlg3D dialog;
  dialog.material = start;
  HWND owner = GetFocus();
  if (!owner)
    owner = ScriptMainWindow();
  const bool ok = dialog.Run(owner);
  LuaPushColor(L, ok ? &dialog.material : &start);
  lua_pushboolean(L, ok);
  return 2;
}

// ================================================================================================
// popupMenu
// ================================================================================================

// The menu, its bar and the icon entries of one popupMenu call, released however it ends.
struct cScriptPopup {
  HMENU bar = CreateMenu();
  HMENU popup = CreatePopupMenu();
  std::vector<int> icons;
  cScriptPopup() { AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(popup), "Lua"); }
  ~cScriptPopup()
  {
    for (int command : icons)
      MenuIconTable.erase(command);
    DestroyMenu(bar); // the popup goes with it
  }
  cScriptPopup(const cScriptPopup &) = delete;
  cScriptPopup &operator=(const cScriptPopup &) = delete;
};

enum class EntryKind { Separator, Item, Bad };

// The entry on top of the stack: raw length below 1 (an empty table or text, a number, nil) or a
// nil first element is a separator; an item is a table whose first element is its text. Other
// values (a non-empty text, a userdata) are refused.
EntryKind KindOfEntry(lua_State *L)
{
  if (lua_rawlen(L, -1) < 1)
    return EntryKind::Separator;
  if (!lua_istable(L, -1))
    return EntryKind::Bad;
  const int type = lua_rawgeti(L, -1, 1);
  lua_pop(L, 1);
  if (type == LUA_TNIL)
    return EntryKind::Separator;
  return type == LUA_TSTRING ? EntryKind::Item : EntryKind::Bad;
}

int ToolsPopupMenu(lua_State *L)
{
  const int items = lua_gettop(L);
  if (items < 1 || !lua_istable(L, items))
    return luaL_error(L, "Invalid popupMenu table");
  const lua_Unsigned count = lua_rawlen(L, items);
  if (count < 1 || count > 64)
    return luaL_error(L, "Invalid popupMenu table");
  // Every entry is checked before anything is made.
  for (lua_Unsigned i = 1; i <= count; ++i) {
    lua_rawgeti(L, items, static_cast<lua_Integer>(i));
    const EntryKind kind = KindOfEntry(L);
    lua_pop(L, 1);
    if (kind == EntryKind::Bad)
      return luaL_error(L, "Invalid popupMenu table");
  }

  cScriptPopup menu;
  int command = 0;
  for (lua_Unsigned i = 1; i <= count; ++i) {
    lua_rawgeti(L, items, static_cast<lua_Integer>(i));
    if (KindOfEntry(L) == EntryKind::Separator) {
      AppendMenu(menu.popup, MF_SEPARATOR, 0, nullptr);
      lua_pop(L, 1);
      continue;
    }
    lua_rawgeti(L, -1, 1);
    const std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    bool enabled = true, checked = false;
    if (lua_rawlen(L, -1) >= 2) {
      lua_rawgeti(L, -1, 2);
      if (lua_isboolean(L, -1)) {
        enabled = lua_toboolean(L, -1);
      } else {
        const lua_Integer state = lua_tointeger(L, -1);
        enabled = (state & 1) != 0;
        checked = (state & 2) != 0;
      }
      lua_pop(L, 1);
    }
    ++command;
    lua_pushliteral(L, "icon");
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TSTRING && lua_rawlen(L, -1) < 256) {
      MenuIconTable[command] = std::string(lua_tostring(L, -1), lua_rawlen(L, -1));
      menu.icons.push_back(command);
    } else if (lua_isinteger(L, -1)) {
      const lua_Integer glyph = lua_tointeger(L, -1);
      const char program[3] = {'g', static_cast<char>(glyph & 0xFF), static_cast<char>((glyph >> 8) & 0xFF)};
      MenuIconTable[command] = std::string(program, 3);
      menu.icons.push_back(command);
    }
    lua_pop(L, 2); // icon, e
    AppendMenu(menu.popup, MF_STRING | (enabled ? 0 : MF_GRAYED) | (checked ? MF_CHECKED : 0),
               static_cast<uintptr_t>(command), text.c_str());
  }
  lua_pushliteral(L, "name");
  if (lua_rawget(L, items) == LUA_TSTRING)
    ResIniTranslateMenu(menu.popup, lua_tostring(L, -1), 3);
  lua_pop(L, 1);
  std::optional<POINT> at;
  lua_pushliteral(L, "style");
  lua_rawget(L, items);
  if (lua_type(L, -1) == LUA_TSTRING && std::strchr(lua_tostring(L, -1), 't')) {
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT mainRect{};
    if (HWND main = ScriptMainWindow())
      GetWindowRect(main, &mainRect);
    at = POINT{cursor.x, mainRect.top};
  }
  lua_pop(L, 1);
  const UINT chosen = PopupMenuAtButton(menu.popup, at ? &*at : nullptr, false, true);
  // The index in items: the chosen item's position in the popup, counted from 1.
  int index = 0;
  if (chosen != 0)
    for (int position = 0; position < GetMenuItemCount(menu.popup); ++position)
      if (GetMenuItemID(menu.popup, position) == chosen) {
        index = position + 1;
        break;
      }
  lua_pushinteger(L, chosen);
  lua_pushinteger(L, index);
  return 2;
}

// ================================================================================================
// Main menu, string table, help, messages
// ================================================================================================

void FillMenuTable(lua_State *L, HMENU menu, bool shortForm, int depth)
{
  lua_newtable(L);
  const int count = GetMenuItemCount(menu);
  lua_Integer slot = 0;
  for (int position = 0; position < count; ++position) {
    const std::optional<cMenuItem> item = GetMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION);
    if (!item || item->text.empty())
      continue;
    std::string text = mdlt::Utf8FirstCharacters(item->text, 259);
    MenuTextClean(text, shortForm);
    lua_pushlstring(L, text.data(), text.size());
    lua_rawseti(L, -2, ++slot);
    if (item->submenu && depth < 16) // menus nest a few levels; a deeper loop is cut off
      FillMenuTable(L, item->submenu, shortForm, depth + 1);
    else
      lua_pushinteger(L, item->id);
    lua_rawseti(L, -2, ++slot);
  }
}

int ToolsGetMainMenu(lua_State *L)
{
  const bool longForm = lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TSTRING && lua_tostring(L, 1)[0] == 's';
  HWND main = ScriptMainWindow();
  HMENU menu = main ? GetMenu(main) : nullptr;
  if (menu)
    FillMenuTable(L, menu, !longForm, 0);
  else
    lua_newtable(L);
  LuaTracePrintf("depth = %d\n", lua_gettop(L));
  return 1;
}

int ToolsGetStringRes(lua_State *L)
{
  lua_newtable(L);
  for (int k = 1; k <= 200; ++k) {
    std::optional<std::string> text = mdlt::win::LoadStringResource(39999 + k);
    if (!text)
      break;
    if (text->size() > 1023)
      text->resize(1023);
    lua_pushlstring(L, text->data(), text->size());
    lua_rawseti(L, -2, k);
  }
  return 1;
}

int ToolsHelp(lua_State *L)
{
  // The top value (argument 1 when there is none: the standard type error names it).
  ShowHelpTopicOrSay(luaL_checkstring(L, std::max(1, lua_gettop(L))));
  return 0;
}

int ToolsPostMsg(lua_State *L)
{
  const lua_Integer wParam = luaL_checkinteger(L, 1), lParam = luaL_checkinteger(L, 2);
  cScriptStudio *studio = ScriptStudio();
  const UINT message = studio ? studio->UniqueMessage() : 0;
  int posted = 0;
  if (message != 0) {
    posted = 1;
    for (HWND window : GetTopLevelWindows())
      PostMessage(window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
  }
  lua_pushinteger(L, posted);
  return 1;
}

int ToolsIsLibDecor(lua_State *L)
{
  const std::string name = luaL_checkstring(L, 1);
  bool decor = true;
  if (!name.empty()) {
    std::string list = ProgramSettings().decorLibraries.substr(0, 254);
    if (list.empty()) {
      decor = false;
    } else {
      if (list.back() != ';')
        list += ';';
      decor = StrIStr(list, name + ";").has_value();
    }
  }
  lua_pushboolean(L, decor);
  return 1;
}

// web(title, url): the address goes to the desktop's opener, as an argument (no shell); the
// title has no window to name here.
int ToolsWeb(lua_State *L)
{
  luaL_checkstring(L, 1);
  const char *url = luaL_checkstring(L, 2);
  lua_pushboolean(L, *url && mdlt::OpenWithDesktop(url));
  return 1;
}

// ================================================================================================
// File dialogs, wait cursor, pages
// ================================================================================================

int RunFileDialog(lua_State *L, bool save)
{
  std::string title = luaL_checkstring(L, 1);
  const char *description = luaL_checkstring(L, 2);
  const char *patterns = luaL_checkstring(L, 3);
  cDlgOpenAny dialog;
  if (title.size() > 80)
    title.resize(80);
  dialog.title = title;
  dialog.SetFilter(description, patterns);
  if (save && lua_gettop(L) >= 4) {
    std::string name = luaL_checkstring(L, 4);
    if (name.size() > 260)
      name.resize(260);
    dialog.path = name;
  }
  const bool chosen = save ? dialog.DoSave(ScriptMainWindow()) : dialog.DoOpen(ScriptMainWindow());
  if (chosen)
    lua_pushlstring(L, dialog.path.data(), dialog.path.size());
  else
    lua_pushnil(L);
  return 1;
}

int ToolsDialogOpenFile(lua_State *L) { return RunFileDialog(L, false); }
int ToolsDialogSaveFile(lua_State *L) { return RunFileDialog(L, true); }

// The wait cursor a script asked for: shown once however often it is asked for, and the cursor
// from before comes back when the script ends it.
bool gScriptWaitCursor = false;

int ToolsWaitCursor(lua_State *L)
{
  const bool on = lua_toboolean(L, 1);
  if (on && !gScriptWaitCursor) {
    PushWaitCursor();
    gScriptWaitCursor = true;
  } else if (!on && gScriptWaitCursor) {
    PopWaitCursor();
    gScriptWaitCursor = false;
  }
  return 0;
}

int ToolsViewGetCount(lua_State *L)
{
  cPageMainWindow *main = PageMainWindow();
  lua_pushinteger(L, main ? main->PageCount() : 0);
  return 1;
}

const luaL_Reg kToolsUi[] = {
    {"msgBox", ToolsMsgBox},
    {"inputBox", ToolsInputBox},
    {"dialogColor3", ToolsDialogColor3},
    {"dialogLoadAtom", ToolsDialogLoadAtom},
    {"popupMenu", ToolsPopupMenu},
    {"getMainMenu", ToolsGetMainMenu},
    {"getStringRes", ToolsGetStringRes},
    {"help", ToolsHelp},
    {"postMsg", ToolsPostMsg},
    {"isLibDecor", ToolsIsLibDecor},
    {"web", ToolsWeb},
    {"dialogOpenFile", ToolsDialogOpenFile},
    {"dialogSaveFile", ToolsDialogSaveFile},
    {"waitCursor", ToolsWaitCursor},
    {"viewGetCount", ToolsViewGetCount},
    {nullptr, nullptr},
};

} // namespace

uint32_t MessageBoxStyleFromText(std::string_view style)
{
  const std::string text = std::string(style) + "+";
  uint32_t type = 0;
  for (const cStyleKeyword &entry : kStyleKeywords)
    if (text.find(std::string(entry.keyword) + "+") != std::string::npos)
      type |= entry.value;
  return type;
}

void LuaOpenToolsUi(lua_State *L) { LuaOpenLib(L, "tools", kToolsUi); }

cLoadAtomDialogRunner SetLoadAtomDialogRunner(cLoadAtomDialogRunner runner)
{
  std::swap(LoadAtomDialogRunner(), runner);
  return runner;
}
