// The set and get commands of script dialog controls, kind by kind, and the list views' item
// records, cell colours, groups and in-place cell editing.
#include "LuaDialog.h"

#include "cAtomList.h"
#include "PageRequests.h"
#include "WinCommCtrl.h"
#include "cLua.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// Ignores case, so "CURSEL" and "cursel" name one command. The edit control and code editor
// commands use strcmp instead and must be written in lower case.
bool Is(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// An argument read as a number: another value counts as 0; out of the 32-bit range it is cut.
int NumberArg(lua_State *L, int index)
{
  // lua_isnumber also accepts a string that converts, so "12" counts as 12.
  if (!lua_isnumber(L, index))
    return 0;
  const double v = lua_tonumber(L, index);
  // This must come before the clamp: a NaN would pass through std::clamp unchanged and the cast to
  // int would be undefined. Infinity becomes 0 too, not a limit.
  if (!std::isfinite(v))
    return 0;
  // The fraction is dropped towards zero, so 2.9 gives 2 and 3e9 gives 2147483647.
  return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Stricter than NumberArg: a value with no integer form, such as 2.5 or a table, raises a Lua
// error and ends the command at that point.
int IntArg(lua_State *L, int index)
{
  const lua_Integer v = luaL_checkinteger(L, index);
  // Clamped because a plain cast would wrap: 4294967297 would turn into 1 and address the first
  // item.
  return static_cast<int>(std::clamp<lua_Integer>(v, INT32_MIN, INT32_MAX));
}

// Raises a Lua error when the argument is neither a string nor a number. The text belongs to Lua
// and is valid while the value stays on the stack.
const char *TextArg(lua_State *L, int index) { return luaL_checkstring(L, index); }

// The command of a kind that takes one: a string, not a number turned into one.
const char *CommandArg(lua_State *L, int index)
{
  // lua_isstring would say yes to numbers as well, so the exact type is compared.
  if (lua_type(L, index) != LUA_TSTRING)
    luaL_typeerror(L, index, "string");
  return lua_tostring(L, index);
}

// The last argument as a text; another value empties it.
const char *LastText(lua_State *L, int top) { return lua_type(L, top) == LUA_TSTRING ? lua_tostring(L, top) : ""; }

// Serves list boxes and combo boxes alike: the caller passes the length and text messages of its
// kind. The index counts from 0.
std::string ListBoxText(HWND c, UINT lenMessage, UINT textMessage, int index)
{
  const auto length = SendMessage(c, lenMessage, static_cast<WPARAM>(index), 0);
  // A negative length is the control's error result for an index that does not exist.
  if (length < 0)
    return {};
  // The length leaves out the closing zero, which the control writes too, hence one byte more.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessage(c, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  // Drops the extra byte, and also any surplus when the reported length was larger than the text.
  text.resize(std::strlen(text.c_str()));
  return text;
}


// Number of item records in existence. It goes up once an item has accepted its record and down in
// FreeListItemRecord, so it returns to 0 when the items that had records are gone.
int gLive = 0;

// The item's record, made (zeroed) on first use; null when the item does not exist.
ListItemData *ListItemRecord(HWND list, int index, bool make)
{
  LVITEM item;
  item.mask = LVIF_PARAM;
  item.iItem = index;
  if (index < 0 || !SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)))
    return nullptr;
  // Without make, an item that has no record yet gives null here, the same answer as a missing
  // item.
  if (item.lParam || !make)
    return reinterpret_cast<ListItemData *>(item.lParam);
  auto *record = new ListItemData;
  // The pointer lives in the item's lParam, so the item owns the record until LVN_DELETEITEM hands
  // it back to be freed. Nothing else may use lParam of these lists for other data.
  item.lParam = reinterpret_cast<LPARAM>(record);
  // If the item refuses the pointer nobody would own the record, so it is deleted here, before it
  // is counted.
  if (!SendMessage(list, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item))) {
    delete record;
    return nullptr;
  }
  ++gLive;
  return record;
}

void FreeListItemRecord(LPARAM data)
{
  // Items that never got a value or colour have no record and arrive with 0.
  if (!data)
    return;
  delete reinterpret_cast<ListItemData *>(data);
  --gLive;
}

} // namespace

int ListItemDataLive() { return gLive; }

// ================================================================================================
// set and get
// ================================================================================================

int cLuaDialog::Set(lua_State *S)
{
  // Index of the last argument. Kinds that take a plain value read it from there, however many
  // arguments precede it.
  const int top = lua_gettop(S);
  HWND c = FindControl(lua_tostring(S, 2));
  if (!c)
    return 0;
  // The changes made here raise no events; the flag is clear when set ends, even if it was set.
  busy = true;
  // Clears the flag in its destructor, which covers the early return of the list view case as well
  // as the normal end.
  struct cClear {
    bool &flag;
    ~cClear() { flag = false; }
  } clear{busy};
  switch (GetControlKind(c)) {
  case LuaDlgKind::Static: SetWindowText(c, LastText(S, top)); break;
  case LuaDlgKind::Edit: SetEdit(S, c, top); break;
  case LuaDlgKind::ListBox: SetListBox(S, c, top); break;
  case LuaDlgKind::ComboBox: SetComboBox(S, c, top); break;
  // The one kind whose set can hand a value back to the script: "inserttext" returns the new
  // item's number.
  case LuaDlgKind::ListView: return SetListView(S, c, top);
  case LuaDlgKind::Trackbar: {
    // The control holds whole thousandths of the script's value: 1.5 is stored as 1500 and Get
    // turns it back into 1.5.
    double v = lua_isnumber(S, top) ? lua_tonumber(S, top) : 0.0;
    // Limited after the multiplication, since that is what can leave the int range: 3000000
    // becomes 3e9 and is cut to 2147483647.
    v = std::isfinite(v) ? std::clamp(v * 1000.0, -2147483648.0, 2147483647.0) : 0.0;
    SendMessage(c, TBM_SETPOS, 1, static_cast<LPARAM>(static_cast<int>(std::trunc(v))));
    break;
  }
  case LuaDlgKind::CheckBox:
    // No conversion here: 0, 1 or nil raise a Lua error instead of being read as a state.
    luaL_checktype(S, top, LUA_TBOOLEAN);
    SendMessage(c, BM_SETCHECK, lua_toboolean(S, top) ? BST_CHECKED : BST_UNCHECKED, 0);
    break;
  // The argument is not looked at: a set on a radio button selects it, even with false.
  case LuaDlgKind::Radio: SetRadio(c); break;
  case LuaDlgKind::View3D: SetViewCtrl(S, c, top, true); break;
  case LuaDlgKind::View2D: SetViewCtrl(S, c, top, false); break;
  case LuaDlgKind::Editor: SetEditor(S, c, top); break;
  default: break;
  }
  return 0;
}

int cLuaDialog::Get(lua_State *S)
{
  const int top = lua_gettop(S);
  HWND c = FindControl(lua_tostring(S, 2));
  // No value is pushed for an unknown control, whereas a known control of an unhandled kind gives
  // nil.
  if (!c)
    return 0;
  switch (GetControlKind(c)) {
  case LuaDlgKind::Static: lua_pushstring(S, GetWindowTextString(c).c_str()); return 1;
  case LuaDlgKind::Edit: return GetEdit(S, c, top);
  case LuaDlgKind::ListBox: return GetListBox(S, c, top);
  case LuaDlgKind::ComboBox: return GetComboBox(S, c, top);
  case LuaDlgKind::ListView: return GetListView(S, c, top);
  case LuaDlgKind::Trackbar:
    // Reverses the scale of Set: position 1500 reads as 1.5.
    lua_pushnumber(S, static_cast<double>(SendMessage(c, TBM_GETPOS, 0, 0)) * 0.001);
    return 1;
  case LuaDlgKind::CheckBox:
  case LuaDlgKind::Radio: lua_pushboolean(S, SendMessage(c, BM_GETCHECK, 0, 0) == BST_CHECKED); return 1;
  case LuaDlgKind::View3D:
  case LuaDlgKind::View2D: return GetViewCtrl(S, c);
  case LuaDlgKind::Editor: return GetEditor(S, c, top);
  default: lua_pushnil(S); return 1;
  }
}

// ---- edit controls -----------------------------------------------------------------------------

void cLuaDialog::SetEdit(lua_State *S, HWND c, int top)
{
  // Exactly four arguments mean a command with its value. With any other count the last argument
  // becomes the text.
  if (top != 4) {
    SetWindowText(c, LastText(S, top));
    return;
  }
  const char *cmd = CommandArg(S, 3);
  if (std::strcmp(cmd, "setlimit") == 0) {
    const int n = IntArg(S, 4);
    // A limit of 0 or less is ignored and the present one stays.
    if (n > 0)
      SetTextLimit(GetDlgCtrlID(c), n);
  } else if (std::strcmp(cmd, "modify") == 0) {
    SendMessage(c, EM_SETMODIFY, lua_toboolean(S, 4) ? 1 : 0, 0);
  } else if (std::strcmp(cmd, "tabs") == 0) {
    std::vector<int32_t> stops;
    cLua(S).GetIntList(stops, 4);
    // The message takes the number of stops and a pointer to 32-bit integers, hence the int32_t
    // vector.
    SendMessage(c, EM_SETTABSTOPS, stops.size(), reinterpret_cast<LPARAM>(stops.data()));
  } else if (std::strcmp(cmd, "gotoline") == 0) {
    const int n = IntArg(S, 4);
    // Scripts count lines from 1, the control from 0.
    const auto start = SendMessage(c, EM_LINEINDEX, static_cast<WPARAM>(n - 1), 0);
    // A negative start means there is no such line; the caret then stays where it is.
    if (start >= 0)
      SendMessage(c, EM_SETSEL, static_cast<WPARAM>(start), start);
    const auto first = static_cast<int>(SendMessage(c, EM_GETFIRSTVISIBLELINE, 0, 0));
    SendMessage(c, EM_LINESCROLL, 0, static_cast<LPARAM>(n - 1 - first));
  } else if (std::strcmp(cmd, "cuebanner") == 0) {
    SendMessage(c, EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(TextArg(S, 4)));
  } else {
    // An unknown command is an error here, while the list box, combo box and list view setters
    // ignore one.
    luaL_error(S, "Bad parameters");
  }
}

int cLuaDialog::GetEdit(lua_State *S, HWND c, int top)
{
  // A third argument that is not a string is no command, and the text is returned.
  if (top >= 3 && lua_type(S, 3) == LUA_TSTRING) {
    const char *cmd = lua_tostring(S, 3);
    if (std::strcmp(cmd, "modify") == 0) {
      lua_pushboolean(S, SendMessage(c, EM_GETMODIFY, 0, 0) != 0);
      return 1;
    }
    if (std::strcmp(cmd, "formula") == 0) {
      lua_pushnumber(S, ReadNumberField(c));
      return 1;
    }
  }
  // Also reached with an unknown command, which therefore gives the text and no error.
  lua_pushstring(S, GetWindowTextString(c).c_str());
  return 1;
}

// ---- list boxes and combo boxes ----------------------------------------------------------------

void cLuaDialog::SetListBox(lua_State *S, HWND c, int top)
{
  const char *cmd = CommandArg(S, 3);
  if (Is(cmd, "addstring")) {
    const auto index = SendMessage(c, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TextArg(S, 4)));
    // The fifth argument is an optional number kept with the item. After a failed add the index is
    // negative and there is no item to attach it to.
    if (top >= 5 && index >= 0)
      SendMessage(c, LB_SETITEMDATA, static_cast<WPARAM>(index), NumberArg(S, 5));
  } else if (Is(cmd, "cursel")) {
    // Items count from 1 for the script. A value that is not a number reads as 0, which means no
    // item.
    const int n = NumberArg(S, 4);
    const auto style = static_cast<DWORD>(GetWindowLongPtr(c, GWL_STYLE));
    // With multiple selection the sign carries the action: 3 selects the third item, -3 deselects
    // it and 0 deselects all, for which the message uses index -1. The value is widened before it
    // is negated, so the lowest int does not overflow.
    if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
      if (n > 0)
        SendMessage(c, LB_SETSEL, 1, n - 1);
      else if (n < 0)
        SendMessage(c, LB_SETSEL, 0, -static_cast<LPARAM>(n) - 1);
      else
        SendMessage(c, LB_SETSEL, 0, -1);
    } else {
      // Here 0 becomes index -1, which removes the selection.
      SendMessage(c, LB_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
    }
  } else if (Is(cmd, "selectstring")) {
    // A start of -1 searches from the top, and the whole text has to match. Without a match the
    // result is -1, so the next call removes the selection.
    const auto index = SendMessage(c, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(TextArg(S, 4)));
    SendMessage(c, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  } else if (Is(cmd, "tabs")) {
    std::vector<int32_t> stops;
    cLua(S).GetIntList(stops, 4);
    SendMessage(c, LB_SETTABSTOPS, stops.size(), reinterpret_cast<LPARAM>(stops.data()));
  } else if (Is(cmd, "clear")) {
    SendMessage(c, LB_RESETCONTENT, 0, 0);
  } else if (Is(cmd, "insertstring")) {
    const int n = NumberArg(S, 4);
    // Unlike "addstring", this does not sort the text into place. Position 0 becomes -1, which
    // appends at the end.
    SendMessage(c, LB_INSERTSTRING, static_cast<WPARAM>(n - 1), reinterpret_cast<LPARAM>(TextArg(S, 5)));
  } else if (Is(cmd, "deletestring")) {
    SendMessage(c, LB_DELETESTRING, static_cast<WPARAM>(NumberArg(S, 4) - 1), 0);
  } else if (Is(cmd, "replacestring")) {
    const int n = NumberArg(S, 4);
    // Read before the list is touched: a wrong argument raises its error while the item is still
    // there and painting is still on.
    const char *text = TextArg(S, 5);
    // There is no message to change an item's text, so the item is deleted and inserted again at
    // the same index. The selection is remembered because deleting can lose it.
    const auto selected = SendMessage(c, LB_GETCURSEL, 0, 0);
    SendMessage(c, WM_SETREDRAW, 0, 0); // no repainting until the item is back
    SendMessage(c, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendMessage(c, LB_DELETESTRING, static_cast<WPARAM>(n - 1), 0);
    // The new item starts without the old one's number; the caller has to pass it again as the
    // sixth argument to keep it.
    const auto index = SendMessage(c, LB_INSERTSTRING, static_cast<WPARAM>(n - 1), reinterpret_cast<LPARAM>(text));
    if (top >= 6 && index >= 0)
      SendMessage(c, LB_SETITEMDATA, static_cast<WPARAM>(index), NumberArg(S, 6));
    // The other items are back at their old indexes, so the remembered one still fits. If nothing
    // was selected it is -1 and nothing gets selected.
    SendMessage(c, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    SendMessage(c, WM_SETREDRAW, 1, 0);
    // Turning redraw on again does not paint what changed in the meantime, so the whole box is
    // invalidated.
    InvalidateRect(c, nullptr, true);
  }
}

int cLuaDialog::GetListBox(lua_State *S, HWND c, int)
{
  const char *cmd = CommandArg(S, 3);
  if (Is(cmd, "lbtext")) {
    const int n = NumberArg(S, 4);
    // The length query doubles as the test whether the item exists, so a missing item gives nil
    // and not an empty text.
    if (n == 0 || SendMessage(c, LB_GETTEXTLEN, static_cast<WPARAM>(n - 1), 0) < 0)
      lua_pushnil(S);
    else
      lua_pushstring(S, ListBoxText(c, LB_GETTEXTLEN, LB_GETTEXT, n - 1).c_str());
  } else if (Is(cmd, "lbdata")) {
    const int n = NumberArg(S, 4);
    if (n == 0)
      lua_pushnil(S);
    else
      lua_pushinteger(S, static_cast<lua_Integer>(SendMessage(c, LB_GETITEMDATA, static_cast<WPARAM>(n - 1), 0)));
  } else if (Is(cmd, "cursel")) {
    // Any error result is raised to -1 and then shifted: no selection gives 0, index 2 gives 3.
    lua_pushinteger(S, static_cast<lua_Integer>(std::max<LRESULT>(SendMessage(c, LB_GETCURSEL, 0, 0), -1) + 1));
  } else if (Is(cmd, "count")) {
    lua_pushinteger(S, static_cast<lua_Integer>(SendMessage(c, LB_GETCOUNT, 0, 0)));
  } else if (Is(cmd, "getselitems")) {
    // The table is made first, so the script gets an empty one when nothing is selected or the box
    // allows a single selection, where the count is negative.
    lua_newtable(S);
    const auto count = SendMessage(c, LB_GETSELCOUNT, 0, 0);
    if (count > 0) {
      std::vector<int32_t> items(static_cast<size_t>(count));
      const auto got = SendMessage(c, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(items.data()));
      // Bounded by both numbers, as the selection reported may differ from the size the vector was
      // given.
      for (LRESULT i = 0; i < got && i < count; ++i) {
        // Indexes 0 and 4 come out as the table {1, 5}.
        lua_pushinteger(S, items[static_cast<size_t>(i)] + 1);
        lua_rawseti(S, -2, static_cast<lua_Integer>(i + 1));
      }
    }
  } else {
    lua_pushnil(S);
  }
  return 1;
}

void cLuaDialog::SetComboBox(lua_State *S, HWND c, int top)
{
  const char *cmd = CommandArg(S, 3);
  if (Is(cmd, "addstring")) {
    const auto index = SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TextArg(S, 4)));
    // As in a list box: the number is optional and is skipped when the add failed.
    if (top >= 5 && index >= 0)
      SendMessage(c, CB_SETITEMDATA, static_cast<WPARAM>(index), NumberArg(S, 5));
  } else if (Is(cmd, "cursel")) {
    // 0 becomes index -1, which removes the selection.
    SendMessage(c, CB_SETCURSEL, static_cast<WPARAM>(NumberArg(S, 4) - 1), 0);
  } else if (Is(cmd, "selectstring")) {
    const auto index = SendMessage(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(TextArg(S, 4)));
    // When no entry matches exactly, index is -1 and the selection is removed.
    SendMessage(c, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  } else if (Is(cmd, "tabs")) {
    // Only combo boxes with a list of their own take tab stops. Where the combo box draws its
    // list itself (no list window), it takes the list's tab stops.
    std::vector<int32_t> stops;
    cLua(S).GetIntList(stops, 4);
    HWND list = FindComboListBox(c);
    SendMessage(list ? list : c, LB_SETTABSTOPS, stops.size(), reinterpret_cast<LPARAM>(stops.data()));
  } else if (Is(cmd, "clear")) {
    SendMessage(c, CB_RESETCONTENT, 0, 0);
  } else if (Is(cmd, "text")) {
    SetWindowText(c, TextArg(S, 4));
  } else if (Is(cmd, "deletestring")) {
    SendMessage(c, CB_DELETESTRING, static_cast<WPARAM>(NumberArg(S, 4) - 1), 0);
  }
}

int cLuaDialog::GetComboBox(lua_State *S, HWND c, int top)
{
  // Without a command a combo box gives its text, whereas a list box insists on one.
  const char *cmd = top >= 3 ? CommandArg(S, 3) : "text";
  if (Is(cmd, "lbtext")) {
    const int n = NumberArg(S, 4);
    // Numbers below 1 are turned away first; the length query then finds those past the end.
    if (n < 1 || SendMessage(c, CB_GETLBTEXTLEN, static_cast<WPARAM>(n - 1), 0) < 0)
      lua_pushnil(S);
    else
      lua_pushstring(S, ListBoxText(c, CB_GETLBTEXTLEN, CB_GETLBTEXT, n - 1).c_str());
  } else if (Is(cmd, "lbdata")) {
    const int n = NumberArg(S, 4);
    if (n < 1)
      lua_pushnil(S);
    else
      lua_pushinteger(S, static_cast<lua_Integer>(SendMessage(c, CB_GETITEMDATA, static_cast<WPARAM>(n - 1), 0)));
  } else if (Is(cmd, "cursel")) {
    // Gives 0 for no selection, otherwise the entry's number from 1.
    lua_pushinteger(S, static_cast<lua_Integer>(std::max<LRESULT>(SendMessage(c, CB_GETCURSEL, 0, 0), -1) + 1));
  } else if (Is(cmd, "text")) {
    lua_pushstring(S, GetWindowTextString(c).c_str());
  } else if (Is(cmd, "count")) {
    lua_pushinteger(S, static_cast<lua_Integer>(SendMessage(c, CB_GETCOUNT, 0, 0)));
  } else {
    lua_pushnil(S);
  }
  return 1;
}

// ---- check boxes and radio buttons -------------------------------------------------------------

void cLuaDialog::SetRadio(HWND c)
{
  HWND h = Window();
  const int id = GetDlgCtrlID(c);
  auto inRun = [h](int other) {
    if (other < kFirstId)
      return false;
    HWND o = GetDlgItem(h, other);
    return o && GetControlKind(o) == LuaDlgKind::Radio && !(GetWindowLongPtr(o, GWL_STYLE) & WS_GROUP);
  };
  // The run is followed through consecutive ids, so a gap ends it: with 201, 202 and 204, setting
  // 201 reaches 202 but not 204.
  int first = id, last = id;
  while (inRun(first - 1))
    --first;
  // Control ids are 16 bits wide, which bounds the search upwards.
  while (last < 0xFFFF && inRun(last + 1))
    ++last;
  // BM_SETCHECK does not clear the neighbours by itself, so the loop writes a state to each button
  // of the run and leaves just the wanted one checked.
  for (int other = first; other <= last; ++other)
    if (HWND o = GetDlgItem(h, other))
      SendMessage(o, BM_SETCHECK, other == id ? BST_CHECKED : BST_UNCHECKED, 0);
}

// ---- list views --------------------------------------------------------------------------------

int cLuaDialog::SetListView(lua_State *S, HWND c, int)
{
  const char *cmd = CommandArg(S, 3);
  if (Is(cmd, "coltext")) {
    const int column = IntArg(S, 4);
    // A copy, because the structure takes a pointer to writable text. It must outlive the
    // SendMessage call.
    std::string text = TextArg(S, 5);
    // The width is in dialog units and its sign picks the alignment: -60 makes a right-aligned
    // column as wide as 60.
    const int width = IntArg(S, 6);
    RECT r{0, 0, std::clamp(std::abs(width), 0, 0x7FFF), 0};
    // Converts the dialog units to pixels for the dialog's font; r.right is the result.
    MapDialogRect(hWnd, &r);
    LVCOLUMN col;
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    col.fmt = width < 0 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    col.cx = r.right;
    col.pszText = text.data();
    SendMessage(c, LVM_INSERTCOLUMN, static_cast<WPARAM>(column - 1), reinterpret_cast<LPARAM>(&col));
  } else if (Is(cmd, "inserttext")) {
    const int n = IntArg(S, 4);
    std::string text = TextArg(S, 5);
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = n - 1;
    item.pszText = text.data();
    // The group is optional and has to be a true Lua integer: a missing argument, a string or 3.0
    // leaves the item without one.
    if (lua_isinteger(S, 6)) {
      item.mask |= LVIF_GROUPID;
      item.iGroupId = IntArg(S, 6);
    }
    const auto index = SendMessage(c, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    // A failed insert returns -1, which the script sees as 0.
    lua_pushinteger(S, static_cast<lua_Integer>(index + 1));
    return 1;
  } else if (Is(cmd, "settext")) {
    const int n = IntArg(S, 4), column = IntArg(S, 5);
    std::string text = TextArg(S, 6);
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = n - 1;
    // Column 1 is the item's own text, subitem 0.
    item.iSubItem = column - 1;
    item.pszText = text.data();
    SendMessage(c, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
  } else if (Is(cmd, "cursel")) {
    const int n = IntArg(S, 4);
    cListCtrl list;
    list.hWnd = c;
    list.SelectItem(n - 1, false);
    // The helper is lent the control's handle for this one call and gives it up before it goes out
    // of scope.
    list.hWnd = nullptr;
  } else if (Is(cmd, "clear")) {
    // The records are not freed here: each deleted item reports LVN_DELETEITEM, and ListViewNotify
    // frees its record. The same holds for "delitem".
    SendMessage(c, LVM_DELETEALLITEMS, 0, 0);
  } else if (Is(cmd, "delitem")) {
    SendMessage(c, LVM_DELETEITEM, static_cast<WPARAM>(IntArg(S, 4) - 1), 0);
  } else if (Is(cmd, "param")) {
    const int n = IntArg(S, 4), value = IntArg(S, 5);
    // Makes the record when the item has none. A number that fits no item gives null and the value
    // is dropped.
    if (ListItemData *record = ListItemRecord(c, n - 1, true))
      record->value = value;
  } else if (Is(cmd, "colwidth")) {
    cListCtrl list;
    list.hWnd = c;
    list.SetColumnWidths(TextArg(S, 4));
    list.hWnd = nullptr;
  } else if (Is(cmd, "bkclr")) {
    const auto colour = static_cast<LPARAM>(static_cast<uint32_t>(luaL_checkinteger(S, 4)));
    // Both backgrounds are set, as the area behind the text has a colour of its own and would
    // otherwise keep the old one.
    SendMessage(c, LVM_SETBKCOLOR, 0, colour);
    SendMessage(c, LVM_SETTEXTBKCOLOR, 0, colour);
    InvalidateRect(c, nullptr, true);
  } else if (Is(cmd, "textclr") || Is(cmd, "textbk")) {
    const int n = IntArg(S, 4);
    // The low 24 bits are the colour, the upper 8 say which columns take it. 0x030000FF means red
    // in the first two columns. A missing or nil value gives 0, which marks no column, so the item
    // returns to the list's colours.
    const auto colour = lua_isnoneornil(S, 5) ? 0u : static_cast<uint32_t>(luaL_checkinteger(S, 5));
    if (ListItemData *record = ListItemRecord(c, n - 1, true)) {
      (Is(cmd, "textclr") ? record->textColor : record->backColor) = colour;
      // The control knows nothing of the record, so it has to be told to paint again.
      InvalidateRect(c, nullptr, true);
    }
  } else if (Is(cmd, "sizingcol")) {
    // Kept in the control's own user data, cut to 16 bits: -1 is stored as 65535.
    SetWindowLongPtr(c, GWLP_USERDATA, IntArg(S, 4) & 0xFFFF);
  } else if (Is(cmd, "addgroup")) {
    const int id = IntArg(S, 4);
    std::string header = TextArg(S, 5);
    LVGROUP group;
    group.mask = LVGF_HEADER | LVGF_GROUPID | LVGF_ALIGN | LVGF_STATE;
    group.pszHeader = header.data();
    group.cchHeader = static_cast<int>(header.size());
    group.iGroupId = id;
    group.uAlign = LVGA_HEADER_CENTER;
    group.state = LVGS_COLLAPSIBLE;
    group.stateMask = 0;
    // An index of -1 puts the group after the existing ones. Its id is what "inserttext" takes as
    // sixth argument.
    SendMessage(c, LVM_INSERTGROUP, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&group));
  } else if (Is(cmd, "visible")) {
    SendMessage(c, LVM_ENSUREVISIBLE, static_cast<WPARAM>(IntArg(S, 4) - 1), 0);
  }
  return 0;
}

int cLuaDialog::GetListView(lua_State *S, HWND c, int)
{
  const char *cmd = CommandArg(S, 3);
  if (Is(cmd, "cursel")) {
    // Asks for the focused item, which need not be selected. Without one, -1 + 1 gives 0.
    lua_pushinteger(S, static_cast<lua_Integer>(SendMessage(c, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED) + 1));
  } else if (Is(cmd, "gettext")) {
    const int n = IntArg(S, 4), column = IntArg(S, 5);
    char buffer[261] = {};
    LVITEM item;
    item.iSubItem = column - 1;
    item.pszText = buffer;
    // Room for 260 characters and the closing zero; a longer text is cut.
    item.cchTextMax = sizeof buffer;
    SendMessage(c, LVM_GETITEMTEXT, static_cast<WPARAM>(n - 1), reinterpret_cast<LPARAM>(&item));
    buffer[260] = 0;
    lua_pushstring(S, buffer);
  } else if (Is(cmd, "itemcount")) {
    lua_pushinteger(S, static_cast<lua_Integer>(SendMessage(c, LVM_GETITEMCOUNT, 0, 0)));
  } else if (Is(cmd, "param")) {
    // Reading makes no record, so an item without one and a missing item both read as 0.
    const ListItemData *record = ListItemRecord(c, IntArg(S, 4) - 1, false);
    lua_pushinteger(S, record ? record->value : 0);
  } else if (Is(cmd, "colwidth")) {
    cListCtrl list;
    list.hWnd = c;
    std::string widths;
    list.GetColumnWidths(widths);
    list.hWnd = nullptr;
    lua_pushstring(S, widths.c_str());
  } else if (Is(cmd, "groupid")) {
    LVITEM item;
    item.mask = LVIF_GROUPID;
    item.iItem = IntArg(S, 4) - 1;
    // A missing item gives -1.
    if (item.iItem < 0 || !SendMessage(c, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)))
      lua_pushinteger(S, -1);
    else
      lua_pushinteger(S, item.iGroupId);
  } else if (Is(cmd, "columncount")) {
    // The columns are counted by the header control inside the list view; without a header the
    // answer is 0.
    HWND header = reinterpret_cast<HWND>(SendMessage(c, LVM_GETHEADER, 0, 0));
    lua_pushinteger(S, header ? static_cast<lua_Integer>(SendMessage(header, HDM_GETITEMCOUNT, 0, 0)) : 0);
  } else {
    lua_pushnil(S);
  }
  return 1;
}

// Frees item records, colours the cells, moves the cell editor to the list with the focus and
// turns the remaining notices into script events. Codes it does not handle go to cDlg::OnNotify.
LRESULT cLuaDialog::ListViewNotify(int id, NMHDR *header)
{
  HWND list = header->hwndFrom;
  auto selected = [list] { return SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) >= 0; };
  auto event = [this, id](const char *name) { RaiseText(id, name); };
  switch (header->code) {
  case LVN_DELETEITEM:
    // The last moment the record can be reached: the notice carries the item's lParam, and
    // afterwards the item is gone.
    FreeListItemRecord(reinterpret_cast<NMLISTVIEW *>(header)->lParam);
    return 0;
  case NM_CUSTOMDRAW: {
    auto *draw = reinterpret_cast<NMLVCUSTOMDRAW *>(header);
    const DWORD stage = draw->nmcd.dwDrawStage;
    // Painting is asked for step by step: the answer to the first stage brings a notice for each
    // item, and the answer to that one a notice for each cell. CDRF_NOTIFYSUBITEMDRAW has the same
    // value as CDRF_NOTIFYITEMDRAW, so one reply suits both stages.
    if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) {
      // A dialog procedure cannot return the result directly: it goes into DWLP_MSGRESULT, and the
      // 1 says that it counts.
      SetWindowLongPtr(hWnd, DWLP_MSGRESULT, CDRF_NOTIFYSUBITEMDRAW);
      return 1;
    }
    if (stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
      const auto *record =
          reinterpret_cast<const ListItemData *>(ListViewGetItemData(list, static_cast<int>(draw->nmcd.dwItemSpec)));
      if (record) {
        // Bit 24 stands for the first column, bit 25 for the second, up to bit 31 for the eighth.
        // With textColor 0x020000FF, the second column (24 + 1 = 25) is red and the first keeps
        // the list's colour.
        const int bit = (24 + draw->iSubItem) % 32;
        // A colour is written for unmarked cells too, so that one set for a cell does not carry
        // over to the next.
        draw->clrTextBk = (record->backColor >> bit) & 1
                              ? (record->backColor & 0xFFFFFF)
                              : static_cast<COLORREF>(SendMessage(list, LVM_GETBKCOLOR, 0, 0));
        draw->clrText = (record->textColor >> bit) & 1 ? (record->textColor & 0xFFFFFF)
                                                        : static_cast<COLORREF>(SendMessage(list, LVM_GETTEXTCOLOR, 0, 0));
      }
      SetWindowLongPtr(hWnd, DWLP_MSGRESULT, CDRF_DODEFAULT);
      return 1;
    }
    return 0;
  }
  case NM_SETFOCUS: {
    const int listId = GetDlgCtrlID(list);
    // The lists meant here are entered under their negated id: list 205 is looked for as -205. The
    // list that already has the editor is left alone.
    if (list != cellEditorList &&
        std::find(editableLists.begin(), editableLists.end(), -listId) != editableLists.end()) {
      cellEditor.firstColumnReadOnly = true;
      // One editor serves the dialog's lists, so it has to leave the old list before it is
      // attached to the new one.
      if (cellEditorList)
        cellEditor.Unsubclass();
      // Null after a failure, so the next focus on the list tries again.
      cellEditorList = cellEditor.Subclass(list) ? list : nullptr;
    }
    return 0;
  }
  case LVN_ITEMCHANGED: {
    const auto *change = reinterpret_cast<NMLISTVIEW *>(header);
    // Moving the selection reports the item that loses it as well. That change has neither flag in
    // its new state and raises nothing.
    if (selected() && (change->uNewState & (LVIS_FOCUSED | LVIS_SELECTED)))
      event("selchange");
    return 0;
  }
  case LVN_COLUMNCLICK: event("columnclick"); return 0;
  case LVN_ENDLABELEDITA: {
    auto *info = reinterpret_cast<NMLVDISPINFO *>(header);
    // A null text means the edit was cancelled: nothing is stored and no event is raised.
    if (info->item.pszText) {
      LVITEM cell;
      cell.iSubItem = info->item.iSubItem;
      cell.pszText = info->item.pszText;
      // Written to the cell before the event is raised, so a handler that asks for "gettext" gets
      // the new text.
      SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(info->item.iItem), reinterpret_cast<LPARAM>(&cell));
      event("endedit");
    }
    return 0;
  }
  case NM_RCLICK:
    if (selected())
      event("rightclick");
    return 0;
  case NM_DBLCLK:
    if (selected())
      event("dblclick");
    return 0;
  default: return cDlg::OnNotify(id, header);
  }
}

// ---- embedded views ----------------------------------------------------------------------------

void cLuaDialog::SetViewCtrl(lua_State *S, HWND c, int top, bool is3D)
{
  // Any string is taken as a command, and an unknown one ends here without effect.
  if (lua_type(S, 3) == LUA_TSTRING) {
    const char *cmd = lua_tostring(S, 3);
    if (Is(cmd, "refresh")) {
      SendPageRequest(c, PageRequest::kRedrawAll);
    } else if (Is(cmd, "fit")) {
      cPageRequest list;
      // The answer can hold several types. It is used if it is a list pointer, not null, with at
      // least one element, so "fit" on an empty view does nothing.
      if (SendPageRequest(c, PageRequest::kMainList, list) == kPageRequestDone)
        if (auto *const *atoms = std::get_if<cAtomList *>(&list.answer); atoms && *atoms && (*atoms)->First()) {
          cPageRequest zoom;
          zoom.argument = static_cast<cAtom *>(*atoms); // the whole list, every element in sight
          SendPageRequest(c, PageRequest::kZoomToAtom, zoom);
        }
    } else if (Is(cmd, "render") && is3D) {
      const char *style = top >= 4 && lua_type(S, 4) == LUA_TSTRING ? lua_tostring(S, 4) : "";
      cPageRequest render;
      // "color" sends 1, "light" 2, and anything else, a missing style included, 0.
      render.argument = int32_t(Is(style, "color") ? 1 : Is(style, "light") ? 2 : 0);
      SendPageRequest(c, PageRequest::kActivateGL, render);
    }
    return;
  }
  // A nil empties the view; the redraw follows even if the view did not hand over its list.
  if (lua_isnil(S, top)) {
    cPageRequest list;
    if (SendPageRequest(c, PageRequest::kMainList, list) == kPageRequestDone)
      if (auto *const *atoms = std::get_if<cAtomList *>(&list.answer); atoms && *atoms)
        (*atoms)->TakeAll(); // the elements stay, free, under the script's references
    SendPageRequest(c, PageRequest::kRedrawAll);
    return;
  }
  cAtom *atom = cLua(S).CheckAtom(top);
  cPageRequest add;
  add.argument = atom;
  // Added before the zoom request, which refers to this same element.
  SendPageRequest(c, PageRequest::kAddAtom, add);
  cPageRequest zoom;
  zoom.argument = atom;
  SendPageRequest(c, PageRequest::kZoomToAtom, zoom);
}

int cLuaDialog::GetViewCtrl(lua_State *S, HWND c)
{
  cPageRequest list;
  // Gives the first element of the view's list, or nil when the list is empty or the view did not
  // answer.
  if (SendPageRequest(c, PageRequest::kMainList, list) == kPageRequestDone)
    if (auto *const *atoms = std::get_if<cAtomList *>(&list.answer); atoms && *atoms && (*atoms)->First()) {
      cLua(S).PushAtom((*atoms)->First());
      return 1;
    }
  lua_pushnil(S);
  return 1;
}
