// The control wrappers the dialogs share: list-view columns, selection and widths, the in-place
// cell editor, the folder tree, the combo helpers, the colour controls, and finding a window of a
// process.
#include "ColourControls.h"
#include "DialogTemplate.h"
#include "ListCtrl.h"
#include "cListD_Prev.h"
#include "ProgramUtils.h"
#include "TreeCtrl.h"
#include "WinQt.h"

#include "QtTestFixture.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct cEdited {
  int item, column;
  std::string text;
};
std::vector<cEdited> gTold; // LVN_ENDLABELEDITA heard by the parent
std::vector<std::pair<UINT, WPARAM>> gListHeard; // WM_COMMAND and WM_CONTEXTMENU from the list box

LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_COMMAND || m == WM_CONTEXTMENU)
    gListHeard.push_back({m, w});
  if (m == WM_NOTIFY && reinterpret_cast<NMHDR *>(l)->code == LVN_ENDLABELEDITA) {
    const auto *info = reinterpret_cast<NMLVDISPINFO *>(l);
    EXPECT_EQ(info->item.mask, LVIF_TEXT);
    EXPECT_EQ(info->item.cchTextMax, static_cast<int>(std::strlen(info->item.pszText)));
    gTold.push_back({info->item.iItem, info->item.iSubItem, info->item.pszText});
  }
  return DefWindowProc(h, m, w, l);
}

class cEditList : public cListCtrlEditSub {
public:
  bool OnCellEdited(int item, int column, const char *text) override
  {
    asked.push_back({item, column, text});
    return accept;
  }
  bool IsCellReadOnly(int, int column) override { return column == readOnlyColumn; }
  std::vector<cEdited> asked;
  bool accept = true;
  int readOnlyColumn = -1;
};

class ControlWrappers : public mdlt::testing::QtTestFixture {
protected:
  static void SetUpTestSuite()
  {
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("WrapperParent", &ParentProc);
  }
  void SetUp() override
  {
    gTold.clear();
    parent = CreateWindowEx(0, "WrapperParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 300, nullptr, 0, nullptr);
    ASSERT_TRUE(parent);
  }
  void TearDown() override { DestroyWindow(parent); }
  HWND List(int columns, int rows)
  {
    HWND lv = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 400, 200, parent, 50, nullptr);
    cListCtrl wrapper;
    wrapper.hWnd = lv;
    for (int c = 0; c < columns; ++c)
      wrapper.InsertColumn(c, ("C" + std::to_string(c)).c_str(), 60 + c);
    for (int r = 0; r < rows; ++r) {
      LVITEM item;
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = r;
      const std::string text = "r" + std::to_string(r);
      item.pszText = const_cast<char *>(text.c_str());
      item.lParam = 100 + r;
      SendMessage(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
      for (int c = 1; c < columns; ++c) {
        const std::string cell = "r" + std::to_string(r) + "c" + std::to_string(c);
        LVITEM sub;
        sub.iSubItem = c;
        sub.pszText = const_cast<char *>(cell.c_str());
        SendMessage(lv, LVM_SETITEMTEXT, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&sub));
      }
    }
    ProcessEvents();
    return lv;
  }
  static void Type(HWND window, int key, const QString &text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
  {
    QWidget *w = WidgetOfWindow(window);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
  }
  static LPARAM Point(HWND lv, int item, int column)
  {
    RECT r;
    r.top = column;
    r.left = LVIR_BOUNDS;
    SendMessage(lv, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
    return MAKELPARAM(static_cast<WORD>((r.left + r.right) / 2), static_cast<WORD>((r.top + r.bottom) / 2));
  }
  static std::pair<int, int> EditorCell(cListCtrlEditSub &list)
  {
    const LONG_PTR where = GetWindowLongPtr(list.Editor(), GWLP_USERDATA);
    return {static_cast<int>(where & 0xFFFF), static_cast<int>(where >> 16)};
  }
  HWND parent = nullptr;
};

TEST_F(ControlWrappers, ColumnsWidthsAndSelection)
{
  HWND lv = List(0, 0);
  cListCtrl list;
  list.hWnd = lv;
  std::string widths = "x";
  EXPECT_EQ(list.GetColumnWidths(widths), 0);
  EXPECT_EQ(widths, "");
  EXPECT_TRUE(list.InsertColumn(0, "Nom", 80));
  EXPECT_TRUE(list.InsertColumn(1, "Prix", -50)); // right-aligned, 50 wide
  EXPECT_TRUE(list.InsertColumn(2, "Note", 30));
  LVCOLUMN c;
  c.mask = LVCF_FMT | LVCF_WIDTH;
  SendMessage(lv, LVM_GETCOLUMN, 1, reinterpret_cast<LPARAM>(&c));
  EXPECT_EQ(c.fmt, LVCFMT_RIGHT);
  EXPECT_EQ(c.cx, 50);
  EXPECT_EQ(list.GetColumnWidths(widths), 3);
  EXPECT_EQ(widths, "80, 50, 30");
  struct {
    const char *text;
    const char *after;
  } const cases[] = {{"120,  70", "120, 70, 30"}, // two numbers set the first two columns only
                     {"", "120, 70, 30"},         // an empty text changes nothing
                     {"10 20,30,40", "10, 20, 30"}};
  for (const auto &k : cases) {
    list.SetColumnWidths(k.text);
    list.GetColumnWidths(widths);
    EXPECT_EQ(widths, k.after) << k.text;
  }
  // Columns in average characters.
  const int unit = LOWORD(static_cast<uintptr_t>(GetDialogBaseUnits()));
  EXPECT_EQ(cListCtrl::InsertColumnDlu(lv, 3, "Dlu", 10), 3);
  EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 3, 0), 10 * unit);
  EXPECT_EQ(cListCtrl::InsertColumnDlu(nullptr, 0, "x", 1), 0); // no list: no column (answer of a dead window)

  for (int r = 0; r < 3; ++r) {
    LVITEM item;
    item.mask = LVIF_PARAM;
    item.iItem = r;
    item.lParam = 7 + r;
    SendMessage(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
  }
  EXPECT_EQ(ListViewGetItemData(lv, 2), 9);
  EXPECT_EQ(ListViewGetItemData(lv, 5), 0);
  list.SelectItem(1, false);
  list.SelectItem(2, true); // focus only: the old selection is cleared
  EXPECT_EQ(SendMessage(lv, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
  list.SelectItem(0, false);
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  EXPECT_EQ(SendMessage(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);
}

TEST_F(ControlWrappers, CellEditorOpensOnTheOnlySelectedRowAndTellsItsChange)
{
  HWND lv = List(3, 3);
  cEditList list;
  ASSERT_TRUE(list.Subclass(lv));
  // A click on a row that is not selected is the list's own.
  SendMessage(lv, WM_LBUTTONDOWN, MK_LBUTTON, Point(lv, 1, 2));
  EXPECT_FALSE(list.Editor());
  list.SelectItem(1, false);
  // With Ctrl held the click stays the list's.
  SendMessage(lv, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, Point(lv, 1, 2));
  EXPECT_FALSE(list.Editor());
  SendMessage(lv, WM_LBUTTONDOWN, MK_LBUTTON, Point(lv, 1, 2));
  ASSERT_TRUE(list.Editor());
  EXPECT_EQ(EditorCell(list), std::make_pair(1, 2));
  EXPECT_EQ(GetWindowTextString(list.Editor()), "r1c2");
  EXPECT_EQ(SendMessage(lv, LVM_GETSELECTEDCOUNT, 0, 0), 0); // the selection was cleared
  EXPECT_EQ(SendMessage(list.Editor(), WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
  // '|' cannot be typed; other characters can.
  SetWindowText(list.Editor(), "");
  Type(list.Editor(), Qt::Key_Bar, "|");
  Type(list.Editor(), Qt::Key_A, "a");
  EXPECT_EQ(GetWindowTextString(list.Editor()), "a");
  // Enter commits: the list is asked, the parent told, the row selected again.
  Type(list.Editor(), Qt::Key_Return, "\r");
  EXPECT_FALSE(IsWindow(list.Editor()));
  ASSERT_EQ(list.asked.size(), 1u);
  ASSERT_EQ(gTold.size(), 1u);
  EXPECT_EQ(gTold[0].item, 1);
  EXPECT_EQ(gTold[0].column, 2);
  EXPECT_EQ(gTold[0].text, "a");
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
  // A refused edit is dropped silently; an unchanged one is not asked about.
  list.accept = false;
  ASSERT_TRUE(list.EditCell(0, 1));
  SetWindowText(list.Editor(), "refusé");
  Type(list.Editor(), Qt::Key_Return, "\r");
  EXPECT_EQ(list.asked.size(), 2u);
  EXPECT_EQ(gTold.size(), 1u);
  ASSERT_TRUE(list.EditCell(0, 1));
  Type(list.Editor(), Qt::Key_Escape, "\x1b");
  EXPECT_FALSE(IsWindow(list.Editor()));
  EXPECT_EQ(list.asked.size(), 2u);
  // Escape abandons a changed text too, though the editor held the focus it loses in closing.
  list.accept = true;
  ASSERT_TRUE(list.EditCell(0, 1));
  ASSERT_EQ(GetFocus(), list.Editor());
  SetWindowText(list.Editor(), "abandonné");
  Type(list.Editor(), Qt::Key_Escape, "\x1b");
  ProcessEvents();
  EXPECT_FALSE(IsWindow(list.Editor()));
  EXPECT_EQ(list.asked.size(), 2u);
  EXPECT_EQ(gTold.size(), 1u);
  // A read-only cell opens a read-only editor.
  list.readOnlyColumn = 0;
  ASSERT_TRUE(list.EditCell(2, 0));
  EXPECT_NE(GetWindowLongPtr(list.Editor(), GWL_STYLE) & ES_READONLY, 0);
  Type(list.Editor(), Qt::Key_Escape, "\x1b");
  list.Unsubclass();
}

TEST_F(ControlWrappers, TabMovesThroughTheCells)
{
  HWND lv = List(3, 2);
  cEditList list;
  list.Subclass(lv);
  list.firstColumnReadOnly = true;
  struct {
    int item, column;
    bool forward;
    int toItem, toColumn;
  } const moves[] = {
      {0, 1, true, 0, 2},  {0, 2, true, 1, 1}, // past the last column: the first editable one of the next row
      {1, 2, true, 1, 2},                      // the last cell of the last row: the same cell again
      {1, 1, false, 0, 2},                     // back past the first editable column: the previous row's last
      {0, 1, false, 0, 1},                     // the first editable cell of row 0 stays
  };
  for (const auto &m : moves) {
    ASSERT_TRUE(list.EditCell(m.item, m.column));
    Type(list.Editor(), Qt::Key_Tab, "\t", m.forward ? Qt::NoModifier : Qt::ShiftModifier);
    if (!m.forward)
      SetKeyDown(VK_SHIFT, false);
    ASSERT_TRUE(IsWindow(list.Editor())) << m.item << "," << m.column;
    EXPECT_EQ(EditorCell(list), std::make_pair(m.toItem, m.toColumn)) << m.item << "," << m.column << " " << m.forward;
    EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), m.toItem);
    EXPECT_EQ(SendMessage(lv, LVM_GETSELECTEDCOUNT, 0, 0), 0); // focused, not selected
  }
  // A changed cell is committed on the way.
  list.asked.clear();
  list.EditCell(0, 1);
  SetWindowText(list.Editor(), "neuf");
  Type(list.Editor(), Qt::Key_Tab, "\t");
  ASSERT_EQ(gTold.size(), 1u);
  EXPECT_EQ(gTold[0].text, "neuf");
  // The library dialogs' modifier stops the forward move.
  cListCtrlEditSub::LibraryModifierKey = [] { return 16; };
  list.EditCell(0, 1);
  Type(list.Editor(), Qt::Key_Tab, "\t");
  EXPECT_EQ(EditorCell(list), std::make_pair(0, 1)); // backward from the first editable cell: stays
  cListCtrlEditSub::LibraryModifierKey = nullptr;
  Type(list.Editor(), Qt::Key_Escape, "\x1b");
  list.Unsubclass();
}

TEST_F(ControlWrappers, ComboHelpers)
{
  HWND combo = CreateWindowEx(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 0, 0, 100, 100, parent, 60, nullptr);
  HWND edit = CreateWindowEx(0, "EDIT", "", WS_CHILD, 0, 0, 100, 20, parent, 61, nullptr);
  EXPECT_TRUE(IsComboBox(combo));
  EXPECT_FALSE(IsComboBox(edit));
  EXPECT_FALSE(IsComboBox(nullptr));
  EXPECT_EQ(FindComboListBox(combo), nullptr); // Qt draws the list: there is no list window
  EXPECT_EQ(ComboSyncTextToSel(combo), CB_ERR);
  const std::string longText(400, 'x'); // longer than the 256 bytes the helper once read into
  for (const char *t : {"un", "deux", longText.c_str()})
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SetWindowText(combo, "tapé");
  EXPECT_EQ(ComboSyncTextToSel(combo), CB_ERR);
  EXPECT_EQ(GetWindowTextString(combo), "tapé"); // no selection: nothing copied
  SendMessage(combo, CB_SETCURSEL, 1, 0);
  SetWindowText(combo, "autre");
  EXPECT_EQ(ComboSyncTextToSel(combo), 1);
  EXPECT_EQ(GetWindowTextString(combo), "deux");
  SendMessage(combo, CB_SETCURSEL, 2, 0);
  EXPECT_EQ(ComboSyncTextToSel(combo), 2);
  EXPECT_EQ(GetWindowTextString(combo), longText);
}

TEST_F(ControlWrappers, FolderTreePathsAndSelection)
{
  const fs::path root = mdlt::testing::MakeTempDir("tree");
  fs::create_directories(root / "Scripts" / "Outils");
  fs::create_directories(root / "vide");
  for (const char *f : {"Scripts/Mur.lua", "Scripts/notes.txt", "Scripts/Outils/x.LUA", "racine.lua", "sans", ".cache.lua"})
    std::ofstream(root / f) << "x";
  fs::create_directory_symlink(root, root / "Scripts" / "boucle"); // a loop: never followed
  HWND tv = CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 0, 300, 200, parent, 70, nullptr);
  cTreeCtrl tree;
  tree.hWnd = tv;
  tree.FillFolders(".LUA ", TVI_ROOT, root);
  std::vector<std::string> top;
  for (auto i = reinterpret_cast<HTREEITEM>(SendMessage(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0)); i;
       i = reinterpret_cast<HTREEITEM>(SendMessage(tv, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(i))))
    top.push_back(tree.ItemText(i));
  // Sorted without regard to case ('[' before letters), folders in brackets, only matching files,
  // hidden files and names without extension left out.
  EXPECT_EQ(top, (std::vector<std::string>{"[Scripts]", "[vide]", "racine.lua"}));
  EXPECT_EQ(SendMessage(tv, TVM_GETCOUNT, 0, 0), 6); // + Mur.lua, [Outils], x.LUA

  std::string buffer;
  HTREEITEM found = tree.SelectPath(reinterpret_cast<HTREEITEM>(SendMessage(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0)),
                                    "scripts\\OUTILS\\x.lua", buffer, 0, false);
  ASSERT_TRUE(found);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(tv, TVM_GETNEXTITEM, TVGN_CARET, 0)), found);
  std::string path;
  ASSERT_TRUE(tree.GetItemPath(found, path, false));
  EXPECT_EQ(path, "Scripts/Outils/x.LUA");
  ASSERT_TRUE(tree.GetItemPath(found, path, true));
  EXPECT_EQ(path, "[Scripts]/[Outils]/x.LUA");
  // The same file through '/' and another case; a folder's own text is matched only through its children.
  buffer.clear();
  EXPECT_EQ(tree.SelectPath(reinterpret_cast<HTREEITEM>(SendMessage(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0)),
                            "Scripts/Outils/X.lua", buffer, 0, false),
            found);
  buffer.clear();
  EXPECT_EQ(tree.SelectPath(reinterpret_cast<HTREEITEM>(SendMessage(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0)), "Scripts",
                            buffer, 0, false),
            nullptr);
  // A folder without children keeps its brackets.
  HTREEITEM empty = nullptr;
  for (auto i = reinterpret_cast<HTREEITEM>(SendMessage(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0)); i;
       i = reinterpret_cast<HTREEITEM>(SendMessage(tv, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(i))))
    if (tree.ItemText(i) == "[vide]")
      empty = i;
  ASSERT_TRUE(tree.GetItemPath(empty, path, false));
  EXPECT_EQ(path, "[vide]");
  // Everything with children opens.
  tree.ExpandAll(reinterpret_cast<HTREEITEM>(SendMessage(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0)), TVE_EXPAND);
  TVITEM state;
  state.mask = TVIF_STATE;
  state.stateMask = TVIS_EXPANDED;
  state.hItem = reinterpret_cast<HTREEITEM>(SendMessage(tv, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(found)));
  SendMessage(tv, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(state.state, TVIS_EXPANDED);
  // Without a filter only folders, without brackets; a folder that cannot be listed adds nothing.
  SendMessage(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  tree.FillFolders(nullptr, TVI_ROOT, root);
  EXPECT_EQ(SendMessage(tv, TVM_GETCOUNT, 0, 0), 3);
  tree.FillFolders(nullptr, TVI_ROOT, root / "absent");
  EXPECT_EQ(SendMessage(tv, TVM_GETCOUNT, 0, 0), 3);
}

TEST_F(ControlWrappers, ColourSwatchAndTrackbar)
{
  struct {
    COLORREF colour;
    const char *brightness;
    COLORREF text;
  } const swatches[] = {{RGB(255, 255, 255), "100%", RGB(0, 0, 0)},
                        {RGB(0, 0, 0), "0%", RGB(255, 255, 255)},
                        {RGB(100, 100, 100), "39%", RGB(255, 255, 255)},
                        {RGB(10, 100, 200), "40%", RGB(245, 255, 55)}};
  for (const auto &s : swatches) {
    EXPECT_EQ(cStaticClr::BrightnessText(s.colour), s.brightness);
    EXPECT_EQ(cStaticClr::TextColour(s.colour), s.text);
  }
  HWND st = CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 30, parent, 80, nullptr);
  cStaticClr swatch;
  ASSERT_TRUE(swatch.Subclass(st));
  swatch.SetColor(RGB(10, 100, 200), true);
  ProcessEvents();
  const QImage picture = WidgetOfWindow(st)->grab().toImage();
  EXPECT_EQ(picture.pixelColor(2, 2), QColor(10, 100, 200));
  DestroyWindow(st);
  EXPECT_EQ(WinMapFind(st), nullptr); // it left the window map when its window went

  HWND tb = CreateWindowEx(0, TRACKBAR_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 40, 200, 30, parent, 81, nullptr);
  cTrackBarClr track;
  ASSERT_TRUE(track.Subclass(tb));
  track.SetColor(RGB(255, 0, 0));
  EXPECT_EQ(SetTrackbarChannelColor(tb, RGB(255, 0, 0)), RGB(255, 0, 0)); // the colour the wrapper gave
  track.Unsubclass();
}

TEST_F(ControlWrappers, FindProcessWindowFindsTheFirstWindowOfThisProcess)
{
  FoundProcessWindow = nullptr;
  EXPECT_FALSE(EnumWindows(&FindProcessWindowProc, static_cast<LPARAM>(getpid())));
  EXPECT_TRUE(IsWindow(FoundProcessWindow));
  EXPECT_EQ(GetParent(FoundProcessWindow), nullptr);
  FoundProcessWindow = nullptr;
  EXPECT_TRUE(EnumWindows(&FindProcessWindowProc, static_cast<LPARAM>(getpid()) + 1)); // another process: none
  EXPECT_EQ(FoundProcessWindow, nullptr);
}

} // namespace

namespace {

// The library browser's list box: the right button selects (telling the parent), a right click on
// the selected item asks for the context menu, and a right-button drag ends in the drag handler.
TEST_F(ControlWrappers, LibraryListSelectsWithTheRightButtonAndDragsOut)
{
  HWND list = CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 10, 10, 120, 100, parent,
                             static_cast<uintptr_t>(1162), nullptr);
  ASSERT_TRUE(list);
  for (const char *item : {"BANC", "BOITE", "CHAISE"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessage(list, LB_SETCURSEL, 0, 0);
  cListD_Prev wrapper;
  ASSERT_TRUE(wrapper.Subclass(list));
  std::vector<POINT> drops;
  wrapper.dragOut = [&drops](POINT at) {
    drops.push_back(at);
    return true;
  };
  RECT second{};
  SendMessage(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  const int x = second.left + 5, y = (second.top + second.bottom) / 2;
  gListHeard.clear();
  SendMessage(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
  ASSERT_EQ(gListHeard.size(), 1u);
  EXPECT_EQ(gListHeard[0], std::make_pair(UINT(WM_COMMAND), MAKEWPARAM(1162, LBN_SELCHANGE)));
  SendMessage(list, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
  ASSERT_EQ(gListHeard.size(), 2u);
  EXPECT_EQ(gListHeard[1].first, UINT(WM_CONTEXTMENU)) << "a click on the selected item asks for the menu";
  EXPECT_TRUE(drops.empty());

  // Held and moved beyond the drag distance, released over the parent: the drop handler is told.
  SendMessage(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
  SendMessage(list, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(x + 1, y)); // within the drag distance
  EXPECT_EQ(GetCapture(), nullptr);
  SendMessage(list, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(x + 200, y));
  EXPECT_EQ(GetCapture(), list);
  SendMessage(list, WM_RBUTTONUP, 0, MAKELPARAM(x + 200, y));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(drops.size(), 1u);
  EXPECT_EQ(gListHeard.size(), 2u) << "the end of a drag asks for no menu";
  wrapper.Unsubclass();
  DestroyWindow(list);
}

} // namespace
