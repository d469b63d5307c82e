// List-view wrappers, the in-place cell editor, and the list-view and combo-box helpers.
#include "ListCtrl.h"

#include "DialogTemplate.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// cListCtrl

bool cListCtrl::InsertColumn(int index, const char *text, int width)
{
  // The sign of the width carries the alignment: -80 makes a right-aligned column 80 pixels wide,
  // 80 a left-aligned one.
  LVCOLUMN column;
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = width < 0 ? LVCFMT_RIGHT : LVCFMT_LEFT;
  column.cx = width < 0 ? -width : width;
  column.pszText = const_cast<char *>(text ? text : "");
  return SendMessage(hWnd, LVM_INSERTCOLUMN, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)) != -1;
}

void cListCtrl::SelectItem(int index, bool focusOnly)
{
  // The old selection is cleared first because setting a state on one item leaves the others as
  // they are. Item index -1 addresses every item in one message.
  LVITEM clear;
  clear.stateMask = LVIS_SELECTED;
  clear.state = 0;
  SendMessage(hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
  LVITEM item;
  item.stateMask = LVIS_FOCUSED | (focusOnly ? 0 : LVIS_SELECTED);
  // State and mask hold the same bits, so the bits named are switched on and the rest stay
  // untouched.
  item.state = item.stateMask;
  SendMessage(hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

int cListCtrl::ColumnCount()
{
  // The columns are probed one by one until the list view refuses an index, and that index is the
  // count: with three columns, 0 to 2 succeed, 3 fails and 3 is returned.
  int n = 0;
  for (;; ++n) {
    LVCOLUMN column;
    column.mask = LVCF_WIDTH;
    if (!SendMessage(hWnd, LVM_GETCOLUMN, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&column)))
      return n;
  }
}

int cListCtrl::GetColumnWidths(std::string &out)
{
  out.clear();
  const int count = ColumnCount();
  for (int i = 0; i < count; ++i) {
    if (i)
      out += ", ";
    out += std::to_string(SendMessage(hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
  }
  return count;
}

void cListCtrl::SetColumnWidths(const char *text)
{
  // Reads back the text that GetColumnWidths writes. "50, 80,x,30" sets column 0 to 50 and column
  // 1 to 80, then stops at the x, so the 30 is not reached.
  if (!text)
    return;
  const int count = ColumnCount();
  int column = 0;
  const char *p = text;
  while (*p && column < count) {
    while (*p == ',' || *p == ' ' || *p == '\t')
      ++p;
    // Trailing separators may have brought the pointer to the end of the text.
    if (!*p)
      break;
    char *end = nullptr;
    const long width = std::strtol(p, &end, 10);
    if (end == p)
      break; // not a number: the list of widths ends here
    // Negative numbers become 0, which keeps out the list view's special negative widths for
    // automatic sizing.
    SendMessage(hWnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column++),
                MAKELPARAM(static_cast<WORD>(std::max<long>(width, 0)), 0));
    p = end;
  }
}

int cListCtrl::InsertColumnDlu(HWND listView, int index, const char *title, int width)
{
  LVCOLUMN column;
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = LVCFMT_LEFT;
  const int unit = LOWORD(static_cast<uintptr_t>(GetDialogBaseUnits()));
  // The product is formed in 64 bits so that it cannot overflow before it is cut to 16 bits. With
  // a unit of 8, a width of 20 gives 160 and 10000 gives 80000 - 65536 = 14464. Unlike in
  // InsertColumn, a negative width does not mean right-aligned.
  column.cx = static_cast<int>((static_cast<int64_t>(width) * unit) & 0xFFFF);
  column.pszText = const_cast<char *>(title ? title : "");
  return static_cast<int>(SendMessage(listView, LVM_INSERTCOLUMN, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
}

// ---------------------------------------------------------------------------------------------
// The cell editor

int (*cListCtrlEditSub::LibraryModifierKey)() = nullptr;

// Wraps the edit control laid over a cell and turns keys and loss of focus into Commit and Tab
// calls on the list. The list owns this object through editorObject, so the pointer back to it is
// a plain one.
class cCellEditor : public cWin {
public:
  explicit cCellEditor(cListCtrlEditSub *list) : list(list) {}
  LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    // Claims every key, as a dialog would otherwise use Tab, Enter and Escape for its own
    // navigation and buttons.
    if (message == WM_GETDLGCODE)
      return DLGC_WANTALLKEYS;
    return cWin::DefProc(message, wParam, lParam);
  }
  bool OnKillFocus(HWND) override
  {
    // This also arrives while Commit is destroying the editor; the committing flag then makes the
    // nested call return at once.
    list->Commit(true);
    return false;
  }
  bool OnMessage(UINT message, WPARAM wParam, LPARAM) override
  {
    if (message == WM_CHAR)
      return wParam == '|'; // a cell cannot hold '|'
    if (message != WM_KEYDOWN)
      return false;
    switch (wParam) {
    case VK_RETURN: {
      // The item must be read before Commit, which destroys the window that stores it.
      const int item = static_cast<int>(GetWindowLongPtr(hWnd, GWLP_USERDATA) & 0xFFFF);
      cListCtrlEditSub *owner = list;
      owner->Commit(true);
      owner->SelectItem(item, false);
      return true;
    }
    case VK_TAB: {
      const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
      const int modifier = cListCtrlEditSub::LibraryModifierKey ? cListCtrlEditSub::LibraryModifierKey() : 0;
      // Shift, Ctrl or a library modifier of 16 or 17 makes the move go backward.
      list->Tab(!shift && !control && modifier != 16 && modifier != 17);
      return true;
    }
    case VK_ESCAPE:
      // Escape abandons the edit: the text goes back to the cell's own before the editor closes,
      // so that the loss of focus that comes with closing finds nothing to commit.
      SetWindowText(hWnd, original.c_str());
      DestroyWindow(hWnd);
      return true;
    default: return false;
    }
  }
  cListCtrlEditSub *list;
  // The cell's text when the editor opened; Commit reports nothing while the editor still holds
  // the same text.
  std::string original;
};

cListCtrlEditSub::~cListCtrlEditSub()
{
  // Raising the flag first makes Commit return when the dying editor loses focus. By now the
  // derived part of the list is already destroyed, so its hooks must not be relied on.
  if (IsWindow(editor)) {
    committing = true; // the list goes: nothing is told
    DestroyWindow(editor);
  }
}

bool cListCtrlEditSub::SetColumnOption(int column, uint64_t value)
{
  if (!columnOptions)
    columnOptions = std::make_unique<std::map<int, uint64_t>>();
  (*columnOptions)[column] = value;
  return true;
}

uint64_t cListCtrlEditSub::ColumnOption(int column) const
{
  // A column without an option reads as 0, the same as one whose option was set to 0.
  if (!columnOptions)
    return 0;
  auto it = columnOptions->find(column);
  return it == columnOptions->end() ? 0 : it->second;
}

bool cListCtrlEditSub::EditCell(int item, int column)
{
  // The open editor is committed before the arguments are checked, so even a refused call closes
  // it.
  if (IsWindow(editor))
    Commit(true);
  if (item < 0 || column < 0 || !IsWindow(hWnd))
    return false;
  RECT rect;
  // The rectangle is input as well as output: top carries the column and left the part wanted, and
  // the list view overwrites both.
  rect.top = column;
  rect.left = LVIR_LABEL;
  if (!SendMessage(hWnd, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rect)))
    return false;
  char text[256] = {};
  LVITEM get;
  get.iSubItem = column;
  get.pszText = text;
  get.cchTextMax = sizeof text;
  SendMessage(hWnd, LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&get));
  // A read-only cell still gets an editor, so its text can be selected and Tab can pass through
  // it.
  const bool readOnly = IsCellReadOnly(item, column);
  editor = CreateWindowEx(0, "EDIT", text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | (readOnly ? ES_READONLY : 0),
                          rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, hWnd, 0, nullptr);
  if (!editor)
    return false;
  // The cell travels with the window: item in the low 16 bits, column above them. Item 5 in column
  // 2 is stored as 0x20005, which Commit and Tab take apart again.
  SetWindowLongPtr(editor, GWLP_USERDATA, static_cast<LONG_PTR>((column << 16) | (item & 0xFFFF)));
  auto object = std::make_unique<cCellEditor>(this);
  object->original = text;
  object->Subclass(editor);
  editorObject = std::move(object);
  SendMessage(editor, EM_SETSEL, 0, -1);
  SetFocus(editor);
  return true;
}

void cListCtrlEditSub::Commit(bool destroy)
{
  // Telling the parent or destroying the editor can move the focus and lead back here, hence the
  // flag.
  if (committing || !IsWindow(editor))
    return;
  committing = true;
  const HWND closing = editor;
  auto *object = static_cast<cCellEditor *>(editorObject.get());
  const LONG_PTR where = GetWindowLongPtr(closing, GWLP_USERDATA);
  const int item = static_cast<int>(where & 0xFFFF), column = static_cast<int>(where >> 16);
  std::string text = GetWindowTextString(closing);
  // The order matters: unchanged text ends here, then OnCellEdited may refuse, and only then is
  // the parent told. The text is not written into the list here; the parent receives it with the
  // notification.
  if (object && text != object->original && OnCellEdited(item, column, text.c_str())) {
    NMLVDISPINFO info;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = item;
    info.item.iSubItem = column;
    info.item.pszText = text.data();
    info.item.cchTextMax = static_cast<int>(text.size());
    info.hdr.hwndFrom = hWnd;
    info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hWnd));
    info.hdr.code = LVN_ENDLABELEDITA;
    SendMessage(GetParent(hWnd), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
  }
  if (destroy) {
    // Cleared before the window is destroyed, so that messages sent meanwhile find no open editor.
    editor = nullptr;
    DestroyWindow(closing);
    // The editor object may be the caller: it is freed when control returns to the event loop.
    if (editorObject) {
      // Releasing the pointer lets EditCell store a new object at once, as Tab does, without
      // deleting the old one while its key handler is still running.
      cWin *retired = editorObject.release();
      RunLater([retired] { delete retired; });
    }
  }
  committing = false;
}

void cListCtrlEditSub::Tab(bool forward)
{
  // Read before Commit destroys the window that holds the position.
  const LONG_PTR where = GetWindowLongPtr(editor, GWLP_USERDATA);
  int item = static_cast<int>(where & 0xFFFF), column = static_cast<int>(where >> 16);
  Commit(true);
  const int columns = ColumnCount();
  const int rows = static_cast<int>(SendMessage(hWnd, LVM_GETITEMCOUNT, 0, 0));
  const int first = firstColumnReadOnly ? 1 : 0;
  // With three columns and the first one read-only, forward from item 4, column 2 leads to item 5,
  // column 1, and backward returns the same way. At either end of the list nothing changes and the
  // same cell opens again.
  if (forward) {
    if (column + 1 < columns)
      ++column;
    else if (item + 1 < rows) {
      ++item;
      column = first;
    }
  } else {
    if (column - 1 >= first)
      --column;
    else if (item > 0) {
      --item;
      column = columns - 1;
    }
  }
  SelectItem(item, true);
  EditCell(item, column);
}

bool cListCtrlEditSub::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    if (wParam & (MK_SHIFT | MK_CONTROL))
      return false;
    LVHITTESTINFO hit;
    hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    SendMessage(hWnd, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // A click edits only when its row is already the sole selected one, so the first click on a
    // row selects it and the next one opens the editor.
    if (hit.iItem < 0 || !SendMessage(hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(hit.iItem), LVIS_SELECTED) ||
        SendMessage(hWnd, LVM_GETSELECTEDCOUNT, 0, 0) != 1)
      return false;
    LVITEM clear;
    clear.stateMask = LVIS_SELECTED;
    SendMessage(hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    EditCell(hit.iItem, hit.iSubItem);
    return true;
  }
  case WM_CHAR:
    // Typing in the list speaks to its parent as well.
    SendMessage(GetParent(hWnd), WM_CHAR, wParam, lParam);
    return false;
  default: return false;
  }
}

// Scrolling takes the focus from an open editor, which commits and closes it before it is left
// standing over the wrong cell.
void cListCtrlEditSub::OnHScroll(HWND, int, int) { SetFocus(hWnd); }
void cListCtrlEditSub::OnVScroll(HWND, int, int) { SetFocus(hWnd); }

// ---------------------------------------------------------------------------------------------
// Helpers

LPARAM ListViewGetItemData(HWND listView, int item)
{
  LVITEM get;
  get.mask = LVIF_PARAM;
  get.iItem = item;
  get.iSubItem = 0;
  return SendMessage(listView, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get)) ? get.lParam : 0;
}

namespace {

bool ClassIs(HWND window, const char *wanted)
{
  char name[31] = {};
  GetClassName(window, name, sizeof name);
  return strcasecmp(name, wanted) == 0;
}

} // namespace

bool IsComboBox(HWND window) { return ClassIs(window, "Combobox"); }

HWND FindComboListBox(HWND combo)
{
  if (HWND child = GetWindow(combo, GW_CHILD); child && ClassIs(child, "ComboLBox"))
    return child;
  if (HWND next = GetWindow(combo, GW_HWNDNEXT); next && ClassIs(next, "ComboLBox"))
    return next;
  return nullptr;
}

int ComboSyncTextToSel(HWND combo)
{
  const int selected = static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0));
  if (selected < 0)
    return selected;
  // The item's text in full (the original read it into 256 bytes without a bound).
  const LRESULT length = SendMessage(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
  if (length < 0)
    return selected;
  // One byte more than the length, for the terminator the combo box writes; the resize below drops
  // it again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  SetWindowText(combo, text.c_str());
  return selected;
}
