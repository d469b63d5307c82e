// The common controls answer their messages as Windows does and tell their parent what a Windows
// program hears: notification codes with their records, WM_COMMAND, WM_HSCROLL / WM_VSCROLL.
#include "MessageBox.h"
#include "QtMessageBox.h"
#include "WinCommCtrl.h"
#include "WinCommonInternal.h"
#include "WinGdi.h"
#include "WinInternal.h"
#include "WinQt.h"
#include "WinWindow.h"

#include "QtTestFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QImage>
#include <QPixmap>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace {

using namespace mdlt;
using namespace mdlt::win;

// What the parent heard.
struct cHeard {
  // HostProc fills the first four members by position, so message, code, id and from have to stay
  // first and in this order; the later members are set by name for the notifications that carry
  // them.
  UINT message = 0;
  UINT code = 0;     // WM_NOTIFY code, WM_COMMAND notification, scroll code
  // The wParam of a WM_NOTIFY, or the low word of wParam for WM_COMMAND. Scroll messages name no
  // id, so it stays 0 for them and the sender has to be told by its window.
  int id = 0;
  HWND from = nullptr;
  // Stays -1 when the notification names no item or HostProc does not read one from its record, so
  // a real item 0 can be told from nothing.
  int item = -1, subItem = 0;
  UINT newState = 0, oldState = 0;
  // The item's own data as the program gave it, except for TVN_KEYDOWN, where param holds the
  // virtual-key code. oldParam is filled for tree views alone, from the record's old item.
  LPARAM param = 0, oldParam = 0;
  // An up-down fills these with its position and the proposed change, a scroll message fills
  // position alone, and TBN_DROPDOWN borrows them for the left and bottom of the button's
  // rectangle.
  int position = 0, delta = 0;
  UINT action = 0;
  LRESULT readBack = 0; // what the control answered when asked during the notification
};

// Kept in the order in which HostProc finished looking at the messages, which is what the sequence
// checks compare. Tests clear it between steps so that a count covers one step and not the set-up
// before it.
std::vector<cHeard> gHeard;
std::map<UINT, LRESULT> gAnswers; // WM_NOTIFY code -> the parent's answer
// It is sent with zero wParam and lParam, so it suits queries that need neither, such as
// TBM_GETPOS. 0 means that nothing is asked.
UINT gReadBackMessage = 0;        // sent to the notifying control while the parent handles it
// The tests store lambdas that capture their locals by reference, so it has to be emptied before
// those locals go: TearDown still destroys the host window after the test body has returned.
std::function<LRESULT(NMHDR *)> gCustomDraw; // answers NM_CUSTOMDRAW when set
// The label edits heard: the item, and at the end the text (nullopt: cancelled).
struct cLabelEdit {
  UINT code = 0;
  int item = -1;
  LPARAM param = 0;
  std::optional<std::string> text;
};
// Label edits are entered here and in gHeard as well; the gHeard entry has the code but neither
// the item nor the text.
std::vector<cLabelEdit> gLabelEdits;

// WM_NOTIFY is recorded and answered here without reaching DefWindowProc, since the control acts
// on the returned value. WM_COMMAND and the scroll messages are recorded and then passed on. The
// lParam of a notification points to a record whose type depends on the control's class and the
// code, so both are checked before a cast to anything larger than NMHDR.
LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  // Comes before the recording, so while a custom-draw handler is set its questions do not appear
  // in gHeard and painting cannot upset the sequence checks.
  if (m == WM_NOTIFY && gCustomDraw && reinterpret_cast<NMHDR *>(l)->code == NM_CUSTOMDRAW)
    return gCustomDraw(reinterpret_cast<NMHDR *>(l));
  if (m == WM_NOTIFY) {
    const auto *hdr = reinterpret_cast<const NMHDR *>(l);
    cHeard e{m, hdr->code, static_cast<int>(w), hdr->hwndFrom};
    // The same code comes with different records from different controls: NM_CLICK from a list
    // view brings an NMITEMACTIVATE, while a tree view or a tab control sends the bare NMHDR.
    // Without the class, the casts below could read past the end of the smaller record.
    const std::string cls = GetClassNameString(hdr->hwndFrom);
    const UINT c = hdr->code;
    if (cls == WC_LISTVIEW && (c == LVN_BEGINLABELEDIT || c == LVN_ENDLABELEDIT)) {
      const auto *n = reinterpret_cast<const NMLVDISPINFO *>(l);
      cLabelEdit edit{c, n->item.iItem, n->item.lParam, {}};
      // A null pointer leaves the optional without a value, which keeps a cancelled edit apart
      // from one that ended with an empty text. The text is copied because the pointer need not
      // outlive the notification.
      if (n->item.pszText)
        edit.text = n->item.pszText;
      gLabelEdits.push_back(edit);
    } else if (cls == WC_LISTVIEW && (c == NM_CLICK || c == NM_DBLCLK || c == NM_RCLICK)) {
      const auto *n = reinterpret_cast<const NMITEMACTIVATE *>(l);
      e.item = n->iItem;
      e.subItem = n->iSubItem;
      e.param = n->lParam;
    } else if (cls == WC_LISTVIEW && c >= LVN_DELETEALLITEMS && c <= LVN_ITEMCHANGING) {
      // The Windows LVN_ codes count downwards from LVN_FIRST, so LVN_DELETEALLITEMS is the low
      // end of the range and LVN_ITEMCHANGING the high end. Between them lie the insertion,
      // deletion and change notices, which share the NMLISTVIEW record.
      const auto *n = reinterpret_cast<const NMLISTVIEW *>(l);
      e.item = n->iItem;
      e.subItem = n->iSubItem;
      e.newState = n->uNewState;
      e.oldState = n->uOldState;
      e.param = n->lParam;
    } else if (cls == WC_LISTVIEW && c == LVN_COLUMNCLICK) {
      // A header click concerns a column and no row, so item keeps its -1.
      e.subItem = reinterpret_cast<const NMLISTVIEW *>(l)->iSubItem;
    } else if (cls == WC_TREEVIEW && c == TVN_KEYDOWN) {
      // Has to be caught before the general tree-view branch, which would read this smaller record
      // as an NMTREEVIEW.
      e.param = reinterpret_cast<const NMTVKEYDOWN *>(l)->wVKey;
    } else if (cls == WC_TREEVIEW && c != NM_CLICK && c != NM_RCLICK && c != NM_DBLCLK && c != NM_SETFOCUS &&
               c != NM_KILLFOCUS) {
      // The codes excluded above come with a bare NMHDR. For a deletion the item is described in
      // itemOld, so tests of TVN_DELETEITEM look at oldParam and not at param.
      const auto *n = reinterpret_cast<const NMTREEVIEW *>(l);
      e.action = n->action;
      e.param = n->itemNew.lParam;
      e.oldParam = n->itemOld.lParam;
      e.newState = n->itemNew.state;
    } else if (c == TBN_DROPDOWN) {
      const auto *n = reinterpret_cast<const NMTOOLBAR *>(l);
      // Here item is the button's command id, not its index on the toolbar.
      e.item = n->iItem;
      e.position = n->rcButton.left;
      e.delta = n->rcButton.bottom;
    } else if (c == UDN_DELTAPOS) {
      const auto *n = reinterpret_cast<const NMUPDOWN *>(l);
      e.position = n->iPos;
      e.delta = n->iDelta;
    }
    // Asked while the control is still waiting for the parent's answer, so the value shows whether
    // the control had already changed its state when it told of the change.
    if (gReadBackMessage)
      e.readBack = SendMessage(hdr->hwndFrom, gReadBackMessage, 0, 0);
    // Entered whatever the answer will be, so a change that the parent refuses is still heard.
    gHeard.push_back(e);
    // Without an entry the parent answers 0. What a nonzero answer means depends on the code: for
    // TVN_SELCHANGING it refuses the change, for LVN_ENDLABELEDIT it accepts the new label.
    auto answer = gAnswers.find(c);
    return answer == gAnswers.end() ? 0 : answer->second;
  }
  if (m == WM_COMMAND)
    gHeard.push_back(cHeard{m, HIWORD(w), LOWORD(w), reinterpret_cast<HWND>(l)});
  if (m == WM_HSCROLL || m == WM_VSCROLL) {
    cHeard e{m, LOWORD(w), 0, reinterpret_cast<HWND>(l)};
    // The position travels in 16 bits; the cast restores its sign, so a high word of 0xFFFF is
    // read as -1 and not as 65535.
    e.position = static_cast<int16_t>(HIWORD(w));
    // A window's own scroll bars send a null lParam; there is then no control to ask.
    if (gReadBackMessage && l)
      e.readBack = SendMessage(reinterpret_cast<HWND>(l), gReadBackMessage, 0, 0);
    gHeard.push_back(e);
  }
  return DefWindowProc(h, m, w, l);
}

// Gives each test an empty record and a fresh host window whose procedure is HostProc. Controls
// are made as children of the host, the test drives them by messages or by Qt events, and then
// reads what arrived in gHeard.
class CommonControls : public mdlt::testing::QtTestFixture {
protected:
  // Runs once for the suite, since a window class is registered under its name once and then
  // serves the host of each test. The base class's set-up goes first.
  static void SetUpTestSuite()
  {
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("CommonHost", &HostProc);
  }
  // The records are globals that outlive a test, so the answers and handlers of the one before
  // have to be dropped before the new host can receive anything.
  void SetUp() override
  {
    gHeard.clear();
    gAnswers.clear();
    gReadBackMessage = 0;
    gCustomDraw = nullptr;
    gLabelEdits.clear();
    // The host is made visible because several tests grab pictures of its children or click at
    // places taken from their layout.
    host = CreateWindowEx(0, "CommonHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0, nullptr);
    ASSERT_NE(host, nullptr);
  }
  // Destroying a window destroys its children too, so a test may leave its controls behind. It has
  // to destroy one itself only when it checks the destruction or wants the control gone earlier.
  void TearDown() override { DestroyWindow(host); }
  // Creates a visible child at the parent's top-left corner, with the host as parent unless
  // another is given. The id takes the place of the menu argument, as for any child window, and
  // comes back in the notifications.
  HWND Child(const char *cls, DWORD style, int id, int w = 300, int h = 200, HWND parent = nullptr)
  {
    return CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, w, h, parent ? parent : host,
                          static_cast<uintptr_t>(id), nullptr);
  }
  // Returns copies, so the result stays valid after gHeard is cleared. It compares the code alone,
  // whichever message brought it, and keeps the order of arrival.
  static std::vector<cHeard> Heard(UINT code)
  {
    std::vector<cHeard> out;
    for (const cHeard &e : gHeard)
      if (e.code == code)
        out.push_back(e);
    return out;
  }
  // Reduces the record to the codes of one kind of message, in order, so that a whole sequence can
  // be compared at once. An unexpected extra notice then fails the test just as a missing one
  // does.
  static std::vector<UINT> Codes(UINT message = WM_NOTIFY)
  {
    std::vector<UINT> out;
    for (const cHeard &e : gHeard)
      if (e.message == message)
        out.push_back(e.code);
    return out;
  }
  // The point is in the widget's own coordinates; for an item view the widget has to be the
  // viewport, which receives the mouse events. sendEvent delivers at once, so what the click
  // caused directly is in gHeard on return. The release names no button as still held, while the
  // press does.
  static void Click(QWidget *w, QPoint p, Qt::MouseButton button = Qt::LeftButton)
  {
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  // Sends the press without a release, to the widget directly, so it needs no keyboard focus.
  static void Key(QWidget *w, int key)
  {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  }
  HWND host = nullptr;
};

// ---------------------------------------------------------------------------------------------
// List view

LRESULT InsertColumn(HWND lv, int at, const char *text, int width, int fmt = LVCFMT_LEFT)
{
  // The mask says which members count. The message answers the index the column really got, which
  // differs from the one asked for when that lies past the end.
  LVCOLUMN c;
  c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  c.pszText = const_cast<char *>(text);
  c.cx = width;
  c.fmt = fmt;
  return SendMessage(lv, LVM_INSERTCOLUMN, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&c));
}

LRESULT InsertItem(HWND lv, int at, const char *text, LPARAM param = 0)
{
  // The answer is the index the item landed on; in a sorted list this need not be the requested
  // one. The optional param is the item's data, by which the tests recognise it in later
  // notifications.
  LVITEM i;
  i.mask = LVIF_TEXT | LVIF_PARAM;
  i.iItem = at;
  i.pszText = const_cast<char *>(text);
  i.lParam = param;
  return SendMessage(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&i));
}

std::string ItemText(HWND lv, int item, int sub)
{
  // Starting from zeros makes the result an empty string when the message fails and writes
  // nothing. The buffer holds 63 characters and the terminator.
  char text[64] = {};
  LVITEM i;
  i.iSubItem = sub;
  i.pszText = text;
  i.cchTextMax = sizeof text;
  SendMessage(lv, LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i));
  return text;
}

void SetState(HWND lv, int item, UINT state, UINT mask)
{
  // Only the bits in the mask change: a bit in the mask but not in the state is cleared, and a bit
  // outside the mask is left alone. Item -1 reaches the whole list.
  LVITEM i;
  i.state = state;
  i.stateMask = mask;
  SendMessage(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i));
}

// Columns may be asked for past the end and are then appended, while reading or writing a column
// that does not exist answers 0.
TEST_F(CommonControls, ListViewColumnsAndSubItems)
{
  HWND lv = Child(WC_LISTVIEW, LVS_REPORT, 100);
  EXPECT_EQ(InsertColumn(lv, 0, "Nom", 80, LVCFMT_RIGHT), 0);
  EXPECT_EQ(InsertColumn(lv, 7, "Taille", 60, LVCFMT_RIGHT), 1); // past the end: appended
  EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 1, 0), 60);
  LVCOLUMN c;
  c.mask = LVCF_FMT;
  ASSERT_TRUE(SendMessage(lv, LVM_GETCOLUMN, 0, reinterpret_cast<LPARAM>(&c)));
  EXPECT_EQ(c.fmt, LVCFMT_LEFT); // the first column is always left-aligned
  // The mask is still LVCF_FMT from the query before, so the structure can be used again as it is.
  SendMessage(lv, LVM_GETCOLUMN, 1, reinterpret_cast<LPARAM>(&c));
  EXPECT_EQ(c.fmt, LVCFMT_RIGHT);
  // The width is the low word of lParam, so 120 is packed with a zero high word.
  EXPECT_EQ(SendMessage(lv, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(120, 0)), 1);
  EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 0, 0), 120);
  EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMN, 2, reinterpret_cast<LPARAM>(&c)), 0);

  EXPECT_EQ(InsertItem(lv, 0, "b"), 0);
  // Like a column, an item asked for past the end is appended: with one item present, 99 becomes
  // index 1.
  EXPECT_EQ(InsertItem(lv, 99, "c"), 1);
  LVITEM sub;
  sub.iSubItem = 1;
  sub.pszText = const_cast<char *>("12 Ko");
  EXPECT_EQ(SendMessage(lv, LVM_SETITEMTEXT, 1, reinterpret_cast<LPARAM>(&sub)), 1);
  EXPECT_EQ(ItemText(lv, 1, 1), "12 Ko");
  EXPECT_EQ(ItemText(lv, 1, 0), "c");
  sub.iSubItem = 2; // no such column
  EXPECT_EQ(SendMessage(lv, LVM_SETITEMTEXT, 1, reinterpret_cast<LPARAM>(&sub)), 0);
  // LVM_GETITEMTEXT answers the length copied, cut to the buffer.
  char small[3];
  // The three bytes take two characters and the terminator, so "12 Ko" comes back as "12" and the
  // answer is 2, not the full length of 5.
  LVITEM get;
  get.iSubItem = 1;
  get.pszText = small;
  get.cchTextMax = sizeof small;
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMTEXT, 1, reinterpret_cast<LPARAM>(&get)), 2);
  EXPECT_STREQ(small, "12");
  EXPECT_EQ(SendMessage(lv, LVM_DELETECOLUMN, 1, 0), 1);
  EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMN, 1, reinterpret_cast<LPARAM>(&c)), 0);
}

// The list's header window counts the list's columns as they come and go; it is one window for
// the list's life and goes with it.
TEST_F(CommonControls, ListViewHeaderCountsTheColumns)
{
  HWND lv = Child(WC_LISTVIEW, LVS_REPORT, 109);
  const auto header = reinterpret_cast<HWND>(SendMessage(lv, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(GetClassNameString(header), WC_HEADER);
  EXPECT_EQ(GetParent(header), lv);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(lv, LVM_GETHEADER, 0, 0)), header);
  EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 0);
  InsertColumn(lv, 0, "Nom", 80);
  InsertColumn(lv, 1, "Taille", 60);
  InsertColumn(lv, 2, "Date", 60);
  EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 3);
  // Takes away the first of three columns, so the header has to count two; the last step then
  // shows that the header window is gone once the list is destroyed.
  SendMessage(lv, LVM_DELETECOLUMN, 0, 0);
  EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 2);
  DestroyWindow(lv);
  EXPECT_FALSE(IsWindow(header));
}

// LVM_GETSTRINGWIDTH measures in the list's own font: widths add up over the characters' run, a
// longer text is wider, and no text is 0. LVM_SETCOLUMN with LVCF_FMT re-aligns any column but
// the first, which stays left-aligned as at insertion.
TEST_F(CommonControls, ListViewStringWidthAndColumnFormat)
{
  HWND lv = Child(WC_LISTVIEW, LVS_REPORT, 100);
  // The text goes in lParam and the answer is its width in pixels.
  auto width = [&](const char *text) {
    return SendMessage(lv, LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(text));
  };
  const LRESULT five = width("ABCDE"), one = width("A");
  EXPECT_GT(one, 0);
  // Five letters are compared with three times one letter rather than five times, which leaves
  // room for rounding and spacing.
  EXPECT_GT(five, one * 3) << "five capitals are wider than three";
  EXPECT_EQ(width(""), 0);
  EXPECT_EQ(SendMessage(lv, LVM_GETSTRINGWIDTH, 0, 0), 0);
  EXPECT_EQ(width("WWWWW") > width("iiiii"), true) << "a proportional font, as the list's";

  InsertColumn(lv, 0, "0", 50);
  InsertColumn(lv, 1, "1", 50);
  LVCOLUMN c;
  c.mask = LVCF_FMT;
  for (int column : {0, 1}) {
    c.fmt = LVCFMT_RIGHT;
    EXPECT_EQ(SendMessage(lv, LVM_SETCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c)), 1);
    // Overwritten so that a query which wrote nothing could not pass on the LVCFMT_RIGHT left from
    // the step before.
    c.fmt = -1;
    SendMessage(lv, LVM_GETCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
    EXPECT_EQ(c.fmt, column == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT) << column;
  }
  c.fmt = LVCFMT_LEFT;
  SendMessage(lv, LVM_SETCOLUMN, 1, reinterpret_cast<LPARAM>(&c));
  SendMessage(lv, LVM_GETCOLUMN, 1, reinterpret_cast<LPARAM>(&c));
  EXPECT_EQ(c.fmt, LVCFMT_LEFT);
}

// The check box is stored as the state image index: 1 is the empty box and 2 the checked one,
// packed into the state by INDEXTOSTATEIMAGEMASK; 0 means no box. Item 0 exists before the style
// is set and item 1 comes after it, and both must show an empty box.
TEST_F(CommonControls, ListViewCheckBoxesAreTheItemsStateImages)
{
  HWND lv = Child(WC_LISTVIEW, LVS_REPORT | LVS_NOCOLUMNHEADER, 104);
  InsertColumn(lv, 0, "Nom", 80);
  InsertItem(lv, 0, "avant");
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), 0) << "no box without the style";
  // wParam is the mask of styles to change and lParam their new values, so this touches the check
  // box style alone.
  SendMessage(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  InsertItem(lv, 1, "après");
  for (int item : {0, 1})
    EXPECT_EQ(SendMessage(lv, LVM_GETITEMSTATE, item, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << item;

  gHeard.clear();
  LVITEM check;
  check.stateMask = LVIS_STATEIMAGEMASK;
  check.state = INDEXTOSTATEIMAGEMASK(2);
  EXPECT_EQ(SendMessage(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&check)), 1);
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
  // One notice in all: checking item 1 must not tell of item 0 as well.
  ASSERT_EQ(gHeard.size(), 1u);
  EXPECT_EQ(gHeard[0].code, LVN_ITEMCHANGED);
  EXPECT_EQ(gHeard[0].item, 1);
  EXPECT_EQ(gHeard[0].oldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
  EXPECT_EQ(gHeard[0].newState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
  // Selection and check are separate parts of the state.
  LVITEM select;
  select.stateMask = LVIS_SELECTED;
  select.state = LVIS_SELECTED;
  SendMessage(lv, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&select));
  // Asking for both parts at once shows that selecting the item left its empty box in place.
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK | LVIS_SELECTED),
            INDEXTOSTATEIMAGEMASK(1) | LVIS_SELECTED);
  check.state = INDEXTOSTATEIMAGEMASK(1);
  SendMessage(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&check));
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));

  // The same mask with no value takes the style away, after which the state image reads 0 again
  // and not 1.
  SendMessage(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, 0);
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), 0);
}

// The list sorts itself, so the index given at insertion does not decide the place. "poire" lands
// at 0, "Abricot" goes before it at 0, and "banane" goes between them at 1, which is why index 1
// holds param 3 below.
TEST_F(CommonControls, ListViewItemsAreToldInsertedAndDeleted)
{
  HWND lv = Child(WC_LISTVIEW, LVS_REPORT | LVS_SORTASCENDING, 101);
  InsertColumn(lv, 0, "Nom", 80);
  for (auto [text, param] : {std::pair{"poire", 1}, {"Abricot", 2}, {"banane", 3}})
    InsertItem(lv, 0, text, param);
  EXPECT_EQ(ItemText(lv, 0, 0), "Abricot"); // sorted without regard to case
  EXPECT_EQ(ItemText(lv, 2, 0), "poire");
  const auto inserted = Heard(LVN_INSERTITEM);
  ASSERT_EQ(inserted.size(), 3u);
  EXPECT_EQ(inserted[1].item, 0); // "Abricot" went first
  EXPECT_EQ(inserted[1].param, 2);
  LVITEM get;
  get.mask = LVIF_PARAM;
  get.iItem = 1;
  ASSERT_TRUE(SendMessage(lv, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get)));
  EXPECT_EQ(get.lParam, 3);
  get.iItem = 9;
  EXPECT_EQ(SendMessage(lv, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get)), 0);

  gHeard.clear();
  // Index 1 is "banane", so the notice has to carry 3.
  EXPECT_EQ(SendMessage(lv, LVM_DELETEITEM, 1, 0), 1);
  ASSERT_EQ(Heard(LVN_DELETEITEM).size(), 1u);
  EXPECT_EQ(Heard(LVN_DELETEITEM)[0].param, 3);
  EXPECT_EQ(SendMessage(lv, LVM_DELETEITEM, 5, 0), 0);

  // Deleting all: LVN_DELETEALLITEMS first; a nonzero answer spares the item-by-item notices.
  gHeard.clear();
  // The first round answers 1 and hears a single code. The second clears the answers, so the same
  // message is followed by one LVN_DELETEITEM per item, in index order: 40, then 41.
  gAnswers[LVN_DELETEALLITEMS] = 1;
  SendMessage(lv, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(Codes(), std::vector<UINT>{LVN_DELETEALLITEMS});
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMCOUNT, 0, 0), 0);
  InsertItem(lv, 0, "x", 40);
  InsertItem(lv, 1, "y", 41);
  gHeard.clear();
  gAnswers.clear();
  SendMessage(lv, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(Codes(), (std::vector<UINT>{LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM}));
  EXPECT_EQ(Heard(LVN_DELETEITEM)[0].param, 40);
  EXPECT_EQ(Heard(LVN_DELETEITEM)[1].param, 41);
  // The window's end tells of the items that go with it (their data can be freed).
  InsertItem(lv, 0, "z", 42);
  // Cleared after the insertion and just before the list is destroyed, so the one deletion heard
  // comes from the destruction. The host still exists and can receive it.
  gHeard.clear();
  DestroyWindow(lv);
  ASSERT_EQ(Heard(LVN_DELETEITEM).size(), 1u);
  EXPECT_EQ(Heard(LVN_DELETEITEM)[0].param, 42);
}

// The items carry 10 to 13, so item 2 is recognised by param 12. The changes are made by message
// and not by the user, and must be told all the same.
TEST_F(CommonControls, ListViewStateChangesAreToldWhoeverMakesThem)
{
  HWND lv = Child(WC_LISTVIEW, LVS_REPORT | LVS_SINGLESEL, 102);
  InsertColumn(lv, 0, "Nom", 80);
  for (int i = 0; i < 4; ++i)
    InsertItem(lv, i, "item", 10 + i);
  gHeard.clear();
  SetState(lv, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // The last notice is the one examined, which leaves the list free to send others before it.
  auto changed = Heard(LVN_ITEMCHANGED);
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(changed.back().item, 2);
  EXPECT_EQ(changed.back().oldState, 0u);
  EXPECT_EQ(changed.back().newState, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(changed.back().param, 12);
  // A single-selection list gives up the old selection.
  gHeard.clear();
  // Only the selection is asked for; the focus has to stay on item 2, as the table and the state
  // query below check.
  SetState(lv, 0, LVIS_SELECTED, LVIS_SELECTED);
  changed = Heard(LVN_ITEMCHANGED);
  bool lost = false;
  // Looks for the notice of item 2 losing its selection anywhere among those heard, so the order
  // relative to the gain of item 0 is not fixed.
  for (const cHeard &e : changed)
    lost = lost || (e.item == 2 && (e.oldState & LVIS_SELECTED) && !(e.newState & LVIS_SELECTED));
  EXPECT_TRUE(lost);
  EXPECT_EQ(SendMessage(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  // The search begins after the start index, and -1 begins before the first item. With item 0
  // selected and item 2 focused, starting at 0 finds no further selected item, and starting at 3,
  // the last of four, finds nothing at all.
  struct {
    int start;
    UINT flags;
    LRESULT next;
  } const next[] = {{-1, LVNI_SELECTED, 0}, {0, LVNI_SELECTED, -1}, {-1, LVNI_FOCUSED, 2}, {-1, LVNI_ALL, 0},
                    {2, LVNI_ALL, 3},       {3, LVNI_ALL, -1}};
  for (const auto &n : next)
    EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(n.start), n.flags), n.next)
        << n.start << " " << n.flags;
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMSTATE, 2, LVIS_FOCUSED | LVIS_SELECTED), LVIS_FOCUSED);
  // Item -1 addresses every item.
  SetState(lv, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(SendMessage(lv, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), -1);
}

// Uses the rectangle of a cell to aim a hit test and then a real mouse click at the same place, so
// the geometry the control reports is checked against where it reacts.
TEST_F(CommonControls, ListViewUserClicksHitTestsAndRectangles)
{
  HWND lv = Child(WC_LISTVIEW, LVS_REPORT, 103);
  InsertColumn(lv, 0, "A", 100);
  InsertColumn(lv, 1, "B", 100);
  for (int i = 0; i < 3; ++i)
    InsertItem(lv, i, "row", 20 + i);
  ProcessEvents();
  RECT cell;
  // The rectangle is input as well as output: before the call top holds the sub-item and left the
  // part wanted, and the control then overwrites them with the cell's edges.
  cell.top = 1;
  cell.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessage(lv, LVM_GETSUBITEMRECT, 2, reinterpret_cast<LPARAM>(&cell)));
  // Column 0 is 100 wide, so column 1 starts there; two pixels are allowed for the view's own
  // edges.
  EXPECT_GE(cell.left, 100 - 2);
  LVHITTESTINFO hit;
  hit.pt = POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
  EXPECT_EQ(SendMessage(lv, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 2);
  EXPECT_EQ(hit.iItem, 2);
  EXPECT_EQ(hit.iSubItem, 1);
  EXPECT_EQ(hit.flags, LVHT_ONITEMLABEL);
  LVHITTESTINFO nowhere;
  // Near the bottom of a control 200 pixels high, well below its three rows.
  nowhere.pt = POINT{5, 190};
  EXPECT_EQ(SendMessage(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&nowhere)), -1);
  EXPECT_EQ(nowhere.flags, LVHT_NOWHERE);

  // The user's click selects the row (LVN_ITEMCHANGED) and is told as NM_CLICK with the cell.
  auto *view = WidgetOfWindow(lv)->findChild<QTreeView *>(); // the report view
  ASSERT_TRUE(view);
  // The messages speak in coordinates of the control, while the click goes to the viewport, which
  // lies below the header, so the point has to be converted.
  const QPoint inViewport = view->viewport()->mapFrom(WidgetOfWindow(lv), QPoint(hit.pt.x, hit.pt.y));
  gHeard.clear();
  Click(view->viewport(), inViewport);
  EXPECT_FALSE(Heard(LVN_ITEMCHANGED).empty());
  ASSERT_EQ(Heard(NM_CLICK).size(), 1u);
  EXPECT_EQ(Heard(NM_CLICK)[0].item, 2);
  EXPECT_EQ(Heard(NM_CLICK)[0].subItem, 1);
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
  Click(view->viewport(), inViewport, Qt::RightButton);
  // The row clicked is item 2, inserted with 20 + 2, hence the 22 expected as its data.
  ASSERT_EQ(Heard(NM_RCLICK).size(), 1u);
  EXPECT_EQ(Heard(NM_RCLICK)[0].param, 22);
}

// Editing a label: the parent may refuse the start, hears the end with the text (null when
// cancelled) and decides by its answer whether the label takes it.
TEST_F(CommonControls, ListViewLabelEditingAsksAndTellsTheParent)
{
  // One way of ending an edit: what is done to the edit window, what the parent answers, which
  // text the parent must be told, and which label must remain.
  struct Case {
    const char *name;
    std::function<void(HWND edit)> finish;
    LRESULT endAnswer;
    std::optional<std::string> told;
    std::string label;
  };
  // Builds an action that sends the key straight to the edit window, as the keyboard would; the
  // lParam of 1 is the repeat count.
  const auto key = [](int vk) { return [vk](HWND edit) { SendMessage(edit, WM_KEYDOWN, WPARAM(vk), 1); }; };
  const Case cases[] = {
      {"Enter, accepted", key(VK_RETURN), 1, "neuf", "neuf"},
      {"Enter, refused by the parent", key(VK_RETURN), 0, "neuf", "vieux"},
      {"Escape cancels", key(VK_ESCAPE), 1, std::nullopt, "vieux"},
      {"losing the focus keeps the text", [this](HWND) { SetFocus(host); }, 1, "neuf", "neuf"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each case, because an accepted edit changes the label the next case starts
    // from.
    HWND lv = Child(WC_LISTVIEW, LVS_REPORT | LVS_EDITLABELS, 104);
    InsertColumn(lv, 0, "A", 100);
    InsertItem(lv, 0, "autre", 7);
    InsertItem(lv, 1, "vieux", 8);
    ProcessEvents();
    gLabelEdits.clear();
    gAnswers[LVN_ENDLABELEDIT] = c.endAnswer;
    auto edit = reinterpret_cast<HWND>(SendMessage(lv, LVM_EDITLABEL, 1, 0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(lv, LVM_GETEDITCONTROL, 0, 0)), edit);
    EXPECT_EQ(GetWindowTextString(edit), "vieux");
    // The parent has been asked by the time LVM_EDITLABEL returns, so the start is recorded
    // without processing events.
    ASSERT_EQ(gLabelEdits.size(), 1u);
    EXPECT_EQ(gLabelEdits[0].code, LVN_BEGINLABELEDIT);
    EXPECT_EQ(gLabelEdits[0].param, 8);
    // The text typed is the same in each case, so a different outcome can come only from the way
    // of ending and the parent's answer.
    SetWindowText(edit, "neuf");
    c.finish(edit);
    ASSERT_EQ(gLabelEdits.size(), 2u);
    EXPECT_EQ(gLabelEdits[1].code, LVN_ENDLABELEDIT);
    EXPECT_EQ(gLabelEdits[1].item, 1);
    EXPECT_EQ(gLabelEdits[1].text, c.told);
    EXPECT_EQ(ItemText(lv, 1, 0), c.label);
    EXPECT_FALSE(IsWindow(edit)) << "the edit goes when the editing ends";
    EXPECT_EQ(SendMessage(lv, LVM_GETEDITCONTROL, 0, 0), 0);
    DestroyWindow(lv);
  }

  // The remaining steps need their own list: a refused start, an item that does not exist, a
  // cancel by message, and the user's click.
  HWND lv = Child(WC_LISTVIEW, LVS_REPORT | LVS_EDITLABELS, 105);
  InsertColumn(lv, 0, "A", 100);
  InsertItem(lv, 0, "x", 1);
  gAnswers[LVN_BEGINLABELEDIT] = 1; // the parent refuses
  EXPECT_EQ(SendMessage(lv, LVM_EDITLABEL, 0, 0), 0);
  EXPECT_EQ(SendMessage(lv, LVM_EDITLABEL, 5, 0), 0) << "no such item";
  gAnswers.erase(LVN_BEGINLABELEDIT);
  gLabelEdits.clear();
  auto edit = reinterpret_cast<HWND>(SendMessage(lv, LVM_EDITLABEL, 0, 0));
  ASSERT_NE(edit, nullptr);
  SendMessage(lv, LVM_EDITLABEL, static_cast<WPARAM>(-1), 0); // -1 ends the edit as cancelled
  // The start and the end of the cancelled edit, the second without a text. No answer for the end
  // matters here, since there is nothing to accept.
  ASSERT_EQ(gLabelEdits.size(), 2u);
  EXPECT_FALSE(gLabelEdits[1].text.has_value());
  EXPECT_FALSE(IsWindow(edit));

  // The user's way in: a click on the label of the item that is already selected and focused
  // opens the edit once the time for a double click has passed.
  gLabelEdits.clear();
  // Set by message beforehand; on an item not yet selected, the click would select it rather than
  // open the edit.
  SetState(lv, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  RECT label;
  label.left = LVIR_LABEL;
  ASSERT_TRUE(SendMessage(lv, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&label)));
  auto *view = WidgetOfWindow(lv)->findChild<QTreeView *>();
  ASSERT_TRUE(view);
  Click(view->viewport(), view->viewport()->mapFrom(WidgetOfWindow(lv), QPoint(label.left + 5, (label.top + label.bottom) / 2)));
  // The edit opens after a delay, so the loop keeps handling events until the edit control exists.
  // Five seconds bound the wait, so a click that opens nothing fails the test instead of hanging
  // it.
  QElapsedTimer waited;
  waited.start();
  while (!SendMessage(lv, LVM_GETEDITCONTROL, 0, 0) && waited.elapsed() < 5000)
    ProcessEvents();
  ASSERT_NE(SendMessage(lv, LVM_GETEDITCONTROL, 0, 0), 0) << "the click opened no edit";
  ASSERT_EQ(gLabelEdits.size(), 1u);
  EXPECT_EQ(gLabelEdits[0].code, LVN_BEGINLABELEDIT);
  EXPECT_EQ(gLabelEdits[0].item, 0);
}

// Group view shows each group's header above its items, the groups in their order; the items keep
// their indexes, an item of no group is not shown, and a click in the grouped list selects the
// item under it as the program knows it.
TEST_F(CommonControls, ListViewGroupViewShowsItemsUnderTheirGroups)
{
  // A single-selection list high enough to show six rows and two headers without scrolling.
  HWND lv = Child(WC_LISTVIEW, LVS_REPORT | LVS_SINGLESEL, 110, 300, 260);
  InsertColumn(lv, 0, "Nom", 120);
  // The position goes in wParam and -1 appends. The answer is the group's index, or -1 when it is
  // not taken.
  const auto addGroup = [lv](int id, const char *header, int at = -1) {
    LVGROUP g;
    g.mask = LVGF_HEADER | LVGF_GROUPID | LVGF_ALIGN | LVGF_STATE;
    g.pszHeader = const_cast<char *>(header);
    g.iGroupId = id;
    g.uAlign = LVGA_HEADER_CENTER;
    g.state = LVGS_COLLAPSIBLE; // with an empty state mask: no state
    return SendMessage(lv, LVM_INSERTGROUP, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&g));
  };
  const auto setGroup = [lv](int item, int group) {
    LVITEM i;
    i.mask = LVIF_GROUPID;
    i.iItem = item;
    i.iGroupId = group;
    return SendMessage(lv, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&i));
  };
  // Answers -99 when the message fails, a value that differs from I_GROUPIDNONE and from the group
  // ids used here, so a failure cannot pass for an item of no group.
  const auto groupOf = [lv](int item) {
    LVITEM i;
    i.mask = LVIF_GROUPID;
    i.iItem = item;
    return SendMessage(lv, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&i)) ? i.iGroupId : -99;
  };
  // Answers the top edge of an item as shown, or -1 when the control gives no rectangle, which is
  // how a hidden item is recognised. The left member carries the part wanted into the call.
  const auto top = [lv](int item) {
    RECT r;
    r.left = LVIR_BOUNDS;
    return SendMessage(lv, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r)) ? r.top : -1;
  };

  EXPECT_EQ(SendMessage(lv, LVM_ISGROUPVIEWENABLED, 0, 0), 0);
  // The answer tells whether anything changed: 1 when the view is switched, 0 when it was already
  // so.
  EXPECT_EQ(SendMessage(lv, LVM_ENABLEGROUPVIEW, 1, 0), 1);
  EXPECT_EQ(SendMessage(lv, LVM_ENABLEGROUPVIEW, 1, 0), 0) << "already on";
  EXPECT_EQ(SendMessage(lv, LVM_ISGROUPVIEWENABLED, 0, 0), 1);
  EXPECT_EQ(addGroup(20, "Outils"), 0);
  EXPECT_EQ(addGroup(10, "Meubles", 0), 0) << "placed first";
  EXPECT_EQ(addGroup(20, "Encore"), -1) << "the id is taken";
  // The mask leaves out LVGF_GROUPID; without an id no item could name the group, so it is
  // refused.
  LVGROUP noId;
  noId.mask = LVGF_HEADER;
  EXPECT_EQ(SendMessage(lv, LVM_INSERTGROUP, WPARAM(-1), reinterpret_cast<LPARAM>(&noId)), -1);

  // Items a, b, c, d, e: a and c in "Outils", b and d in "Meubles", e in none.
  for (const char *text : {"a", "b", "c", "d", "e"})
    InsertItem(lv, 99, text);
  EXPECT_EQ(groupOf(0), I_GROUPIDNONE);
  LVITEM withGroup;
  withGroup.mask = LVIF_TEXT | LVIF_GROUPID;
  withGroup.iItem = 99;
  withGroup.pszText = const_cast<char *>("f");
  withGroup.iGroupId = 10;
  // Five items exist, so index 99 appends at 5. The group comes with the insertion here, where the
  // other items get theirs afterwards.
  EXPECT_EQ(SendMessage(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&withGroup)), 5);
  for (auto [item, group] : {std::pair{0, 20}, {1, 10}, {2, 20}, {3, 10}})
    EXPECT_EQ(setGroup(item, group), 1);
  for (auto [item, group] : {std::pair{0, 20}, {1, 10}, {2, 20}, {3, 10}, {4, I_GROUPIDNONE}, {5, 10}})
    EXPECT_EQ(groupOf(item), group) << item;
  EXPECT_EQ(ItemText(lv, 0, 0), "a") << "indexes stay the program's";
  ProcessEvents();

  // Shown: Meubles (b, d, f), then Outils (a, c); each group starts below a header.
  const int b = top(1), d = top(3), f = top(5), a = top(0), c = top(2);
  // b and d are neighbours in the same group, so the distance between them is the height of one
  // row, the unit for the checks that follow.
  const int line = d - b;
  ASSERT_GT(line, 0);
  EXPECT_GT(b, 0) << "the first group's header is above its first item";
  EXPECT_EQ(f - d, line);
  // From the top of f to the top of a lie the row of f and one header, so a header takes as much
  // height as a row. This is also why half a row above b is the middle of the first header.
  EXPECT_EQ(a - f, 2 * line) << "Outils' header between f and a";
  EXPECT_EQ(c - a, line);
  LVHITTESTINFO onHeader;
  onHeader.pt = POINT{20, b - line / 2};
  EXPECT_EQ(SendMessage(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&onHeader)), -1) << "a header is no item";
  EXPECT_EQ(top(4), -1) << "an item of no group is not shown";

  // A click on c selects item 2, told as such.
  QTreeView *view = nullptr; // the list shown
  // The control holds more than one tree view inside; the visible one is the one being shown, and
  // a click on another would test nothing.
  for (auto *v : WidgetOfWindow(lv)->findChildren<QTreeView *>())
    if (v->isVisible())
      view = v;
  ASSERT_TRUE(view);
  EXPECT_EQ(view->model()->index(0, 0).data().toString(), "Meubles"); // the headers' titles
  EXPECT_EQ(view->model()->index(1, 0).data().toString(), "Outils");
  gHeard.clear();
  // Half a row below the top of c, which is its middle, converted from the control's coordinates
  // to the viewport's.
  Click(view->viewport(), view->viewport()->mapFrom(WidgetOfWindow(lv), QPoint(20, c + line / 2)));
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 2);
  bool told = false;
  for (const cHeard &e : Heard(LVN_ITEMCHANGED))
    told |= e.item == 2 && (e.newState & LVIS_SELECTED);
  EXPECT_TRUE(told);
  // The program's selection shows in the grouped list, and moving an item moves it on screen.
  SetState(lv, 3, LVIS_SELECTED, LVIS_SELECTED);
  // The list allows one selection, so finding 3 first also shows that item 2 has given its
  // selection up.
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 3);
  // f joins a and c and has the highest index of the three, so it belongs one row below c.
  setGroup(5, 20);
  ProcessEvents();
  EXPECT_EQ(top(5) - top(2), line) << "f now last of Outils";

  // Group view off: the items in their order again, every one shown.
  EXPECT_EQ(SendMessage(lv, LVM_ENABLEGROUPVIEW, 0, 0), 1);
  ProcessEvents();
  // Six items one row apart give five equal distances; item 4, hidden while grouped, is among them
  // again.
  for (int item = 1; item < 6; ++item)
    EXPECT_EQ(top(item) - top(item - 1), line) << item;
}

// direction is the wParam of LVM_SORTITEMS: 1 sorts upwards and -1 turns the sign round. The
// result counts by its sign, and with data from 1 to 3 the product fits an int.
int CALLBACK_ByParam(LPARAM a, LPARAM b, LPARAM direction) { return int((a - b) * direction); }

// LVM_SORTITEMS orders the items by the program's comparison of their data; texts, sub-items and
// states go with their items, and nothing is told.
TEST_F(CommonControls, ListViewSortsItemsByTheProgramsComparison)
{
  HWND lv = Child(WC_LISTVIEW, LVS_REPORT, 106);
  InsertColumn(lv, 0, "A", 80);
  InsertColumn(lv, 1, "B", 80);
  // Two items share the data 1, so the sort has equal items whose order can be checked.
  const std::pair<const char *, LPARAM> items[] = {{"trois", 3}, {"un", 1}, {"deux", 2}, {"un bis", 1}};
  for (int i = 0; i < 4; ++i) {
    InsertItem(lv, i, items[i].first, items[i].second);
    LVITEM sub;
    sub.iSubItem = 1;
    // The string lives for one turn of the loop, which is enough because the message that reads it
    // is sent within the same turn.
    std::string text = std::to_string(items[i].second);
    sub.pszText = text.data();
    SendMessage(lv, LVM_SETITEMTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&sub));
  }
  SetState(lv, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED); // "deux"
  gHeard.clear();
  EXPECT_EQ(SendMessage(lv, LVM_SORTITEMS, 1, reinterpret_cast<LPARAM>(&CALLBACK_ByParam)), 1);
  EXPECT_EQ(ItemText(lv, 0, 0), "un");
  EXPECT_EQ(ItemText(lv, 1, 0), "un bis") << "equal items keep their order";
  EXPECT_EQ(ItemText(lv, 2, 0), "deux");
  EXPECT_EQ(ItemText(lv, 2, 1), "2");
  EXPECT_EQ(ItemText(lv, 3, 0), "trois");
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
  // "deux" stands at index 2 both before and after this first sort, so finding it there does not
  // yet show that the state moves with the item. The reversed sort below gives trois, deux, un, un
  // bis, and the selection has to be found at 1.
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
  EXPECT_TRUE(Heard(LVN_ITEMCHANGED).empty()) << "a sort changes no state";
  SendMessage(lv, LVM_SORTITEMS, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&CALLBACK_ByParam));
  EXPECT_EQ(ItemText(lv, 0, 0), "trois");
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
  // A null comparison function is refused rather than called.
  EXPECT_EQ(SendMessage(lv, LVM_SORTITEMS, 0, 0), 0) << "no comparison";
}

TEST_F(CommonControls, ListViewColoursStylesAndIconMode)
{
  HWND lv = Child(WC_LISTVIEW, LVS_REPORT, 104);
  EXPECT_EQ(SendMessage(lv, LVM_SETBKCOLOR, 0, RGB(1, 2, 3)), 1);
  EXPECT_EQ(static_cast<COLORREF>(SendMessage(lv, LVM_GETBKCOLOR, 0, 0)), RGB(1, 2, 3));
  SendMessage(lv, LVM_SETTEXTBKCOLOR, 0, RGB(4, 5, 6));
  EXPECT_EQ(static_cast<COLORREF>(SendMessage(lv, LVM_GETTEXTBKCOLOR, 0, 0)), RGB(4, 5, 6));
  // A mask of 0 means that the whole set is replaced. The message answers the styles as they were:
  // 0 here, and both of them on the next call, which clears the grid lines alone.
  EXPECT_EQ(SendMessage(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES), 0);
  EXPECT_EQ(SendMessage(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, 0),
            static_cast<LRESULT>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
  EXPECT_EQ(SendMessage(lv, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), static_cast<LRESULT>(LVS_EX_FULLROWSELECT));

  // Icon mode shows the items with their images; the same messages keep working.
  HIMAGELIST images = ImageList_Create(32, 32, ILC_COLOR32, 1, 1);
  // 64 pixels wide for images of 32, so the bitmap gives two images; the item below uses the
  // second one, index 1.
  QImage strip(64, 32, QImage::Format_RGB32);
  strip.fill(Qt::red);
  HBITMAP bitmap = detail::CreateBitmapFromImage(strip);
  EXPECT_EQ(ImageList_Add(images, bitmap, nullptr), 0);
  // Answers the image list that was set before, and there was none.
  EXPECT_EQ(SendMessage(lv, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images)), 0);
  LVITEM item;
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.pszText = const_cast<char *>("Chaise");
  item.iImage = 1;
  SendMessage(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
  // Replaces just the view bits of the style and keeps the rest; without the mask the old view's
  // bits could mix with the new ones.
  SetWindowLongPtr(lv, GWL_STYLE, (GetWindowLongPtr(lv, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_ICON);
  ProcessEvents();
  LVITEM get;
  get.mask = LVIF_IMAGE;
  ASSERT_TRUE(SendMessage(lv, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get)));
  EXPECT_EQ(get.iImage, 1);
  RECT r;
  r.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessage(lv, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)));
  EXPECT_GE(r.bottom - r.top, 32); // the big icon is shown
  LVHITTESTINFO hit;
  hit.pt = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  EXPECT_EQ(SendMessage(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 0);
  DestroyWindow(lv);
  ImageList_Destroy(images);
  DeleteObject(bitmap);
}

// Custom drawing is a chain of questions: the answer to the first stage decides whether items are
// asked about, and the answer for an item decides whether its cells are. The test colours one cell
// through the whole chain, then breaks the chain at its first link.
TEST_F(CommonControls, ListViewAsksItsParentForCellColours)
{
  HWND lv = Child(WC_LISTVIEW, LVS_REPORT, 105);
  InsertColumn(lv, 0, "A", 80);
  InsertColumn(lv, 1, "B", 80);
  InsertItem(lv, 0, "un", 70);
  InsertItem(lv, 1, "deux", 71);
  std::vector<DWORD> stages;
  gCustomDraw = [&](NMHDR *hdr) -> LRESULT {
    auto *n = reinterpret_cast<NMLVCUSTOMDRAW *>(hdr);
    stages.push_back(n->nmcd.dwDrawStage);
    switch (n->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      // Data 71 is item 1 and sub-item 1 the second column, so exactly one of the four cells turns
      // green.
      if (n->nmcd.lItemlParam == 71 && n->iSubItem == 1)
        n->clrTextBk = RGB(0, 200, 0);
      return CDRF_DODEFAULT;
    default: return CDRF_DODEFAULT;
    }
  };
  ProcessEvents(); // the paint
  ProcessEvents(); // the questions after it
  const QImage picture = WidgetOfWindow(lv)->grab().toImage();
  ASSERT_FALSE(stages.empty());
  EXPECT_EQ(stages.front(), CDDS_PREPAINT);
  EXPECT_NE(std::find(stages.begin(), stages.end(), CDDS_ITEMPREPAINT), stages.end());
  RECT cell, other;
  cell.top = 1;
  cell.left = LVIR_BOUNDS;
  SendMessage(lv, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell));
  // The cell above in the same column; it was asked about too but given no colour, so it must not
  // be green.
  other.top = 1;
  other.left = LVIR_BOUNDS;
  SendMessage(lv, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&other));
  // Four pixels in from the right edge and two from the top, away from the short left-aligned
  // text, so that the sample is background.
  EXPECT_EQ(picture.pixelColor(cell.right - 4, cell.top + 2), QColor(0, 200, 0));
  EXPECT_NE(picture.pixelColor(other.right - 4, other.top + 2), QColor(0, 200, 0));
  // Without the item answer no item is asked, and the cells lose their colour.
  stages.clear();
  // Answers the first stage with CDRF_DODEFAULT, so no stage for an item may follow, and the green
  // kept from the earlier answers has to go.
  gCustomDraw = [&](NMHDR *hdr) -> LRESULT {
    stages.push_back(reinterpret_cast<NMCUSTOMDRAW *>(hdr)->dwDrawStage);
    return CDRF_DODEFAULT;
  };
  WidgetOfWindow(lv)->grab(); // a paint
  ProcessEvents();
  EXPECT_NE(std::find(stages.begin(), stages.end(), CDDS_PREPAINT), stages.end());
  EXPECT_EQ(std::count(stages.begin(), stages.end(), CDDS_ITEMPREPAINT), 0);
  EXPECT_NE(WidgetOfWindow(lv)->grab().toImage().pixelColor(cell.right - 4, cell.top + 2), QColor(0, 200, 0));
  gCustomDraw = nullptr;
}

// A question asked from the custom-draw handler is shown and waits for the user: it used to be
// asked inside Qt's paint event, where a box is only queued and answered with its default button
// at once (here Yes, which the user never chose).
TEST_F(CommonControls, ListViewCustomDrawHandlerGetsTheUsersAnswer)
{
  cScopedMessageBoxPresenter presenter(PresentMessageBoxWithQt);
  HWND lv = Child(WC_LISTVIEW, LVS_REPORT, 106);
  InsertColumn(lv, 0, "A", 80);
  InsertItem(lv, 0, "un", 70);
  ProcessEvents();
  // waiting is true exactly while the handler is held in ShowMessageBox; shownWhileWaiting copies
  // it at the moment a box is found, which proves that the box was up before the call returned.
  bool waiting = false, shownWhileWaiting = false;
  int answer = 0, questions = 0;
  gCustomDraw = [&](NMHDR *hdr) -> LRESULT {
    // The first paint asks and later ones do not. The counter goes up before the box is shown,
    // because a further paint can come while it is open and would otherwise ask again.
    if (reinterpret_cast<NMCUSTOMDRAW *>(hdr)->dwDrawStage != CDDS_PREPAINT || questions > 0)
      return CDRF_DODEFAULT;
    ++questions;
    waiting = true;
    answer = ShowMessageBox("Colorer les lignes ?", "Question", MB_YESNO | MB_ICONQUESTION);
    waiting = false;
    return CDRF_DODEFAULT;
  };
  // The user answers No to whatever box comes up.
  QTimer user;
  // Looks for a modal box at each tick and presses its button by role, not by its text, which
  // depends on the language. The handler is blocked meanwhile, so the answer has to come from the
  // event loop.
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      shownWhileWaiting = waiting;
      for (QAbstractButton *b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::NoRole)
          b->click();
    }
  });
  user.start(10);
  WidgetOfWindow(lv)->grab(); // a paint
  // Goes on until the question has been asked, its handler has returned and no box is pending, and
  // gives up after 50 rounds so that a lost question fails instead of hanging.
  for (int i = 0; i < 50 && (questions == 0 || waiting || PendingMessageBoxes() > 0); ++i)
    ProcessEvents();
  user.stop();
  EXPECT_EQ(questions, 1);
  EXPECT_TRUE(shownWhileWaiting);
  // No is not the default button, so this value can have come only from the click.
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(PendingMessageBoxes(), 0);
  gCustomDraw = nullptr;
  DestroyWindow(lv);
}

// ---------------------------------------------------------------------------------------------
// Tree view

HTREEITEM Insert(HWND tv, HTREEITEM parent, HTREEITEM after, const char *text, LPARAM param = 0)
{
  // The answer is the new item's handle, or null when the parent does not exist. hInsertAfter
  // takes a sibling's handle or one of TVI_FIRST, TVI_LAST and TVI_SORT.
  TVINSERTSTRUCT in;
  in.hParent = parent;
  in.hInsertAfter = after;
  in.item.mask = TVIF_TEXT | TVIF_PARAM;
  in.item.pszText = const_cast<char *>(text);
  in.item.lParam = param;
  return reinterpret_cast<HTREEITEM>(SendMessage(tv, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&in)));
}

HTREEITEM Next(HWND tv, HTREEITEM item, UINT relation)
{
  // Answers null when there is no such relative, which ends a walk through siblings. For TVGN_ROOT
  // and TVGN_CARET the starting item plays no part and the callers pass null.
  return reinterpret_cast<HTREEITEM>(SendMessage(tv, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

std::string Text(HWND tv, HTREEITEM item)
{
  // The zeros make a failed query read as an empty text.
  char text[64] = {};
  TVITEM get;
  get.mask = TVIF_TEXT;
  get.hItem = item;
  get.pszText = text;
  get.cchTextMax = sizeof text;
  SendMessage(tv, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get));
  return text;
}

// The five children are placed in turn: Banane; abricot sorted before it; cerise at the end; zeste
// at the front; mangue right after Banane. The expected list is the sum of these steps, with the
// root making six items in all.
TEST_F(CommonControls, TreeViewInsertionOrderAndRelations)
{
  HWND tv = Child(WC_TREEVIEW, TVS_HASBUTTONS | TVS_LINESATROOT, 110);
  HTREEITEM root = Insert(tv, TVI_ROOT, TVI_LAST, "racine");
  HTREEITEM b = Insert(tv, root, TVI_SORT, "Banane");
  HTREEITEM a = Insert(tv, root, TVI_SORT, "abricot");
  HTREEITEM c = Insert(tv, root, TVI_LAST, "cerise");
  HTREEITEM z = Insert(tv, root, TVI_FIRST, "zeste");
  HTREEITEM m = Insert(tv, root, b, "mangue"); // after a sibling
  std::vector<std::string> order;
  // Starts at the first child and follows the next sibling until null, so it sees the children in
  // shown order and nothing below them.
  for (HTREEITEM i = Next(tv, root, TVGN_CHILD); i; i = Next(tv, i, TVGN_NEXT))
    order.push_back(Text(tv, i));
  EXPECT_EQ(order, (std::vector<std::string>{"zeste", "abricot", "Banane", "mangue", "cerise"}));
  EXPECT_EQ(Next(tv, m, TVGN_PREVIOUS), b);
  EXPECT_EQ(Next(tv, a, TVGN_PARENT), root);
  EXPECT_EQ(Next(tv, nullptr, TVGN_ROOT), root);
  EXPECT_EQ(Next(tv, root, TVGN_PARENT), nullptr);
  EXPECT_EQ(SendMessage(tv, TVM_GETCOUNT, 0, 0), 6);
  EXPECT_EQ(Insert(tv, reinterpret_cast<HTREEITEM>(uintptr_t{12345}), TVI_LAST, "x"), nullptr); // no such parent
  (void)c;
  (void)z;
  // Handles of deleted items are never given again.
  SendMessage(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a));
  HTREEITEM again = Insert(tv, root, TVI_LAST, "nouveau");
  EXPECT_NE(again, a);
  TVITEM get;
  get.mask = TVIF_TEXT;
  get.hItem = a;
  EXPECT_EQ(SendMessage(tv, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get)), 0);
}

TEST_F(CommonControls, TreeViewSelectionIsAskedAndTold)
{
  HWND tv = Child(WC_TREEVIEW, TVS_HASBUTTONS, 111);
  HTREEITEM one = Insert(tv, TVI_ROOT, TVI_LAST, "un", 1);
  HTREEITEM two = Insert(tv, TVI_ROOT, TVI_LAST, "deux", 2);
  EXPECT_EQ(SendMessage(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(one)), 1);
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_SELCHANGING, TVN_SELCHANGED}));
  // A selection made by message is reported as TVC_UNKNOWN, while the click further down has to
  // give TVC_BYMOUSE.
  EXPECT_EQ(Heard(TVN_SELCHANGED)[0].action, TVC_UNKNOWN);
  EXPECT_EQ(Heard(TVN_SELCHANGED)[0].param, 1);
  EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), one);
  // The parent refuses: the caret stays.
  gHeard.clear();
  gAnswers[TVN_SELCHANGING] = 1;
  EXPECT_EQ(SendMessage(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(two)), 0);
  EXPECT_EQ(Codes(), std::vector<UINT>{TVN_SELCHANGING});
  EXPECT_EQ(Heard(TVN_SELCHANGING)[0].oldParam, 1);
  EXPECT_EQ(Heard(TVN_SELCHANGING)[0].param, 2);
  EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), one);
  // The refusal has to be withdrawn, or the click below would be refused as well.
  gAnswers.clear();
  // The user's click moves the caret by mouse.
  ProcessEvents();
  auto *tree = dynamic_cast<QTreeWidget *>(WidgetOfWindow(tv));
  ASSERT_TRUE(tree);
  gHeard.clear();
  // visualItemRect answers in viewport coordinates, so the centre can be passed on without
  // conversion.
  Click(tree->viewport(), tree->visualItemRect(tree->topLevelItem(1)).center());
  ASSERT_EQ(Heard(TVN_SELCHANGED).size(), 1u);
  EXPECT_EQ(Heard(TVN_SELCHANGED)[0].action, TVC_BYMOUSE);
  EXPECT_EQ(Next(tv, nullptr, TVGN_CARET), two);
  EXPECT_EQ(Heard(NM_CLICK).size(), 1u);
}

// Every key reaches the parent as TVN_KEYDOWN with its virtual-key code, the caret keys before the
// caret moves.
TEST_F(CommonControls, TreeViewTellsItsKeys)
{
  HWND tv = Child(WC_TREEVIEW, TVS_HASBUTTONS, 113);
  Insert(tv, TVI_ROOT, TVI_LAST, "un", 1);
  Insert(tv, TVI_ROOT, TVI_LAST, "deux", 2);
  ProcessEvents();
  auto *tree = dynamic_cast<QTreeWidget *>(WidgetOfWindow(tv));
  ASSERT_TRUE(tree);
  gHeard.clear();
  Key(tree, Qt::Key_Space);
  Key(tree, Qt::Key_Down);
  Key(tree, Qt::Key_A);
  std::vector<std::pair<UINT, LPARAM>> heard;
  // Focus notices are left out because their number and moment are not what is tested. For codes
  // other than TVN_KEYDOWN the data is replaced by 0, so the table compares the key codes and the
  // order alone.
  for (const cHeard &e : gHeard)
    if (e.message == WM_NOTIFY && e.code != NM_SETFOCUS && e.code != NM_KILLFOCUS)
      heard.emplace_back(e.code, e.code == TVN_KEYDOWN ? e.param : 0);
  // Down is told before the selection starts to change, and the letter arrives as its capital's
  // code, which is what Windows uses for letter keys.
  EXPECT_EQ(heard, (std::vector<std::pair<UINT, LPARAM>>{{TVN_KEYDOWN, VK_SPACE},
                                                          {TVN_KEYDOWN, VK_DOWN},
                                                          {TVN_SELCHANGING, 0},
                                                          {TVN_SELCHANGED, 0},
                                                          {TVN_KEYDOWN, 'A'}}));
}

// The tree has three levels, [dossier], fichier and petit, so that opening, refusing and deleting
// can be seen on items with something below them.
TEST_F(CommonControls, TreeViewExpansionAndDeletion)
{
  HWND tv = Child(WC_TREEVIEW, TVS_HASBUTTONS | TVS_LINESATROOT, 112);
  HTREEITEM folder = Insert(tv, TVI_ROOT, TVI_LAST, "[dossier]", 10);
  HTREEITEM leaf = Insert(tv, folder, TVI_LAST, "fichier", 11);
  Insert(tv, leaf, TVI_LAST, "petit", 12);
  // The program's expanding is silent; an item without children cannot be expanded.
  EXPECT_EQ(SendMessage(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder)), 1);
  EXPECT_TRUE(Codes().empty());
  TVITEM state;
  state.mask = TVIF_STATE;
  state.hItem = folder;
  // Asks for the expanded bit alone, so the other state bits cannot disturb the comparison.
  state.stateMask = TVIS_EXPANDED;
  SendMessage(tv, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(state.state, TVIS_EXPANDED);
  HTREEITEM lone = Insert(tv, TVI_ROOT, TVI_LAST, "seul");
  EXPECT_EQ(SendMessage(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(lone)), 0);
  // The user's expanding is asked and told; a refusal undoes it.
  auto *tree = dynamic_cast<QTreeWidget *>(WidgetOfWindow(tv));
  gAnswers[TVN_ITEMEXPANDING] = 1;
  // Goes through the Qt item and not through a message, which is how the control sees an action of
  // the user. The refusal leaves TVN_ITEMEXPANDING as the only code, with no TVN_ITEMEXPANDED
  // after it.
  tree->topLevelItem(0)->child(0)->setExpanded(true);
  EXPECT_EQ(Codes(), std::vector<UINT>{TVN_ITEMEXPANDING});
  EXPECT_FALSE(tree->topLevelItem(0)->child(0)->isExpanded());
  gAnswers.clear();
  gHeard.clear();
  tree->topLevelItem(0)->setExpanded(false);
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  EXPECT_EQ(Heard(TVN_ITEMEXPANDING)[0].action, TVE_COLLAPSE);
  // Deleting tells each item, the deepest first.
  gHeard.clear();
  EXPECT_EQ(SendMessage(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(folder)), 1);
  std::vector<LPARAM> gone;
  // The deleted item is described in the record's old half, hence oldParam. A program that frees
  // its data per item thus hears of children before their parent: petit, fichier, [dossier].
  for (const cHeard &e : Heard(TVN_DELETEITEM))
    gone.push_back(e.oldParam);
  EXPECT_EQ(gone, (std::vector<LPARAM>{12, 11, 10}));
  // "seul" is still there, as it stood beside the deleted branch.
  EXPECT_EQ(SendMessage(tv, TVM_GETCOUNT, 0, 0), 1);
  SendMessage(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  EXPECT_EQ(SendMessage(tv, TVM_GETCOUNT, 0, 0), 0);
}

// ---------------------------------------------------------------------------------------------
// Tab control

LRESULT AddTab(HWND tab, int at, const char *text, LPARAM param)
{
  // Answers the index the tab got; a position past the end appends.
  TCITEM item;
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = const_cast<char *>(text);
  item.lParam = param;
  return SendMessage(tab, TCM_INSERTITEM, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
}

TEST_F(CommonControls, TabControlMessages)
{
  HWND tab = Child(WC_TABCONTROL, 0, 120);
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), -1);
  EXPECT_EQ(AddTab(tab, 0, "Page 1", 501), 0);
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0); // the first tab is selected
  EXPECT_EQ(AddTab(tab, 5, "Page 2", 502), 1);
  // Put before the selected tab, which moves from 0 to 1 and stays selected. That is why the later
  // TCM_SETCURSEL answers 1 as the previous selection.
  EXPECT_EQ(AddTab(tab, 0, "Page 0", 500), 0);
  EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 3);
  TCITEM get;
  char text[16];
  get.mask = TCIF_TEXT | TCIF_PARAM;
  get.pszText = text;
  get.cchTextMax = sizeof text;
  ASSERT_TRUE(SendMessage(tab, TCM_GETITEM, 2, reinterpret_cast<LPARAM>(&get)));
  EXPECT_STREQ(text, "Page 2");
  EXPECT_EQ(get.lParam, 502);
  // The program's selection is silent and answers the previous one.
  EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 2, 0), 1);
  // No tab has index 9, so there is nothing to select and the answer is -1.
  EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 9, 0), -1);
  EXPECT_TRUE(Codes().empty());
  RECT r;
  ASSERT_TRUE(SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
  TCHITTESTINFO hit;
  hit.pt = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  EXPECT_EQ(SendMessage(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  EXPECT_EQ(hit.flags, TCHT_ONITEMLABEL);
  hit.pt = POINT{5, 150};
  EXPECT_EQ(SendMessage(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
  // The display area lies inside the window and the larger rectangle gives it back.
  RECT area{0, 0, 300, 200};
  // With wParam 0 a window rectangle is turned into the area left for the page; with 1 the
  // calculation runs backwards. Applying both in turn must bring the top back to 0 and the right
  // edge back to 300.
  SendMessage(tab, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&area));
  EXPECT_GT(area.top, 10);
  EXPECT_LT(area.bottom, 200);
  SendMessage(tab, TCM_ADJUSTRECT, 1, reinterpret_cast<LPARAM>(&area));
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, 300);
  EXPECT_EQ(SendMessage(tab, TCM_DELETEITEM, 0, 0), 1);
  EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessage(tab, TCM_DELETEALLITEMS, 0, 0), 1);
  EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 0);
}

// The parent is asked before the change and told after it. Both steps come from the mouse here; a
// selection made by message sends neither.
TEST_F(CommonControls, TabControlAsksBeforeTheUserChangesTab)
{
  HWND tab = Child(WC_TABCONTROL, 0, 121);
  AddTab(tab, 0, "Un", 1);
  AddTab(tab, 1, "Deux", 2);
  ProcessEvents();
  auto *bar = WidgetOfWindow(tab)->findChild<QTabBar *>();
  ASSERT_TRUE(bar);
  const QPoint second = bar->tabRect(1).center();
  gAnswers[TCN_SELCHANGING] = 1; // the page refuses to be left
  Click(bar, second);
  // The click itself is still told, last, even though the change was refused; TCN_SELCHANGE is
  // missing because nothing changed.
  EXPECT_EQ(Codes(), (std::vector<UINT>{TCN_SELCHANGING, NM_CLICK}));
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
  gAnswers.clear();
  gHeard.clear();
  Click(bar, second);
  EXPECT_EQ(Codes(), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK}));
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
  gHeard.clear();
  Click(bar, bar->tabRect(0).center(), Qt::RightButton);
  EXPECT_EQ(Codes(), std::vector<UINT>{NM_RCLICK});
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1); // a right click selects nothing
}

// ---------------------------------------------------------------------------------------------
// Toolbar and rebar

TEST_F(CommonControls, ToolbarButtonsStatesAndCommands)
{
  HWND rebar = Child(REBARCLASSNAME, RBS_AUTOSIZE | RBS_VARHEIGHT | CCS_NODIVIDER, 130, 32, 32);
  HWND bar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | TBSTYLE_FLAT | CCS_TOP, 0, 0, 10, 10, rebar, 131, nullptr);
  ASSERT_TRUE(bar);
  // One block of strings, each ended by a zero and the whole by a second one, which the literal's
  // own terminator supplies. The answer is the index of the first new string, so the three are 0,
  // 1 and 2, as used for iString.
  EXPECT_EQ(SendMessage(bar, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Ouvrir\0Grille\0Aide\0")), 0);
  TBBUTTON buttons[3];
  const int ids[] = {301, 302, 303};
  for (int i = 0; i < 3; ++i) {
    buttons[i].iBitmap = i;
    buttons[i].idCommand = ids[i];
    buttons[i].fsState = TBSTATE_ENABLED;
    // The middle button alone is a check button, so a click on it leaves a state that can be read
    // back.
    buttons[i].fsStyle = static_cast<BYTE>(BTNS_SHOWTEXT | (i == 1 ? BTNS_CHECK : 0));
    buttons[i].iString = i;
  }
  EXPECT_EQ(SendMessage(bar, TB_ADDBUTTONS, 3, reinterpret_cast<LPARAM>(buttons)), 1);
  SendMessage(bar, TB_AUTOSIZE, 0, 0);
  EXPECT_EQ(SendMessage(bar, TB_BUTTONCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(bar, TB_COMMANDTOINDEX, 302, 0), 1);
  EXPECT_EQ(SendMessage(bar, TB_COMMANDTOINDEX, 999, 0), -1);
  EXPECT_EQ(SendMessage(bar, TB_ENABLEBUTTON, 303, MAKELPARAM(0, 0)), 1);
  // The same lParam goes with each message; it means enable for TB_ENABLEBUTTON and has no use for
  // the queries. An unknown command answers -1 to TB_GETSTATE, as 0 is already the valid state of
  // the disabled button 303.
  struct {
    UINT message;
    int id;
    LRESULT answer;
  } const states[] = {{TB_ISBUTTONENABLED, 301, TBSTATE_ENABLED}, {TB_ISBUTTONENABLED, 303, 0},
                      {TB_ISBUTTONCHECKED, 302, 0},               {TB_GETSTATE, 303, 0},
                      {TB_GETSTATE, 999, -1},                     {TB_ENABLEBUTTON, 999, 0}};
  for (const auto &s : states)
    EXPECT_EQ(SendMessage(bar, s.message, static_cast<WPARAM>(s.id), MAKELPARAM(1, 0)), s.answer) << s.message << " " << s.id;
  REBARBANDINFO band;
  // The mask names the members that count; on the way back a different mask selects the three that
  // are compared.
  band.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_STYLE | RBBIM_ID | RBBIM_LPARAM;
  band.fStyle = RBBS_CHILDEDGE | RBBS_FIXEDBMP;
  band.hwndChild = bar;
  band.cyMinChild = 28;
  band.cxMinChild = 120;
  band.wID = 7;
  band.lParam = 77;
  EXPECT_EQ(SendMessage(rebar, RB_INSERTBAND, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band)), 1);
  EXPECT_EQ(Heard(RBN_HEIGHTCHANGE).size(), 1u);
  EXPECT_EQ(SendMessage(rebar, RB_GETBANDCOUNT, 0, 0), 1);
  EXPECT_GE(SendMessage(rebar, RB_GETBARHEIGHT, 0, 0), 28);
  RECT rr, hostClient;
  GetClientRect(rebar, &rr);
  GetClientRect(host, &hostClient);
  EXPECT_EQ(rr.right, hostClient.right); // the rebar spans its parent
  REBARBANDINFO back;
  back.fMask = RBBIM_ID | RBBIM_LPARAM | RBBIM_CHILD;
  ASSERT_TRUE(SendMessage(rebar, RB_GETBANDINFO, 0, reinterpret_cast<LPARAM>(&back)));
  EXPECT_EQ(back.wID, 7u);
  EXPECT_EQ(back.lParam, 77);
  EXPECT_EQ(back.hwndChild, bar);

  // A click on a check button changes its state, then WM_COMMAND goes through the rebar to its parent.
  auto tools = WidgetOfWindow(bar)->findChildren<QToolButton *>();
  ASSERT_EQ(tools.size(), 3);
  EXPECT_EQ(tools[0]->text(), "Ouvrir");
  gHeard.clear();
  gReadBackMessage = 0;
  // The second button, command 302. Although the message comes by way of the rebar, the window it
  // names is the toolbar itself.
  tools[1]->click();
  ASSERT_EQ(Codes(WM_COMMAND).size(), 1u);
  EXPECT_EQ(gHeard.back().id, 302);
  EXPECT_EQ(gHeard.back().code, BN_CLICKED);
  EXPECT_EQ(gHeard.back().from, bar);
  EXPECT_NE(SendMessage(bar, TB_ISBUTTONCHECKED, 302, 0), 0);
  gHeard.clear();
  tools[2]->click(); // disabled
  EXPECT_TRUE(Codes(WM_COMMAND).empty());

  // A drop-down button (whole or plain) tells its parent TBN_DROPDOWN with the command and the
  // button's rectangle instead of sending a command.
  for (BYTE style : {BTNS_WHOLEDROPDOWN, BTNS_DROPDOWN}) {
    SCOPED_TRACE(int(style));
    TBBUTTON drop;
    drop.idCommand = 304;
    drop.fsState = TBSTATE_ENABLED;
    drop.fsStyle = static_cast<BYTE>(BTNS_SHOWTEXT | style);
    drop.iString = 2;
    ASSERT_EQ(SendMessage(bar, TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&drop)), 1);
    RECT place;
    ASSERT_TRUE(SendMessage(bar, TB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&place)));
    gHeard.clear();
    // The button added last is the last one found, and it is pressed through Qt as the user would.
    WidgetOfWindow(bar)->findChildren<QToolButton *>().back()->click();
    EXPECT_TRUE(Codes(WM_COMMAND).empty());
    const auto drops = Heard(TBN_DROPDOWN);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].from, bar);
    EXPECT_EQ(drops[0].id, 131); // wParam: the toolbar's id
    EXPECT_EQ(drops[0].item, 304);
    EXPECT_EQ(drops[0].position, place.left);
    EXPECT_EQ(drops[0].delta, place.bottom);
    // Removes the button again, so in the next round the new one is once more at index 3 and is
    // the last tool button.
    EXPECT_EQ(SendMessage(bar, TB_DELETEBUTTON, 3, 0), 1);
  }
}

// A whole-button drop-down draws its down arrow inside the button, right of its label, and is
// that much wider than the same button without it.
TEST_F(CommonControls, AWholeDropDownButtonDrawsItsArrow)
{
  HWND bar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST, 0, 0, 300,
                            30, host, 132, nullptr);
  ASSERT_TRUE(bar);
  EXPECT_EQ(SendMessage(bar, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Tools\0")), 0);
  TBBUTTON buttons[2];
  // The two buttons share text and state and differ in the drop-down style alone, so the extra
  // width and the extra ink belong to the arrow.
  for (int i = 0; i < 2; ++i) {
    buttons[i].idCommand = 310 + i;
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = static_cast<BYTE>(BTNS_SHOWTEXT | (i == 1 ? BTNS_WHOLEDROPDOWN : BTNS_BUTTON));
    buttons[i].iString = 0;
  }
  ASSERT_EQ(SendMessage(bar, TB_ADDBUTTONS, 2, reinterpret_cast<LPARAM>(buttons)), 1);
  SendMessage(bar, TB_AUTOSIZE, 0, 0);
  RECT plain, drop;
  ASSERT_TRUE(SendMessage(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&plain)));
  ASSERT_TRUE(SendMessage(bar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&drop)));
  EXPECT_GE((drop.right - drop.left) - (plain.right - plain.left), 8);
  EXPECT_EQ(plain.bottom - plain.top, drop.bottom - drop.top);

  // The picture of each button; the ink is what differs from the bar's own background.
  const QImage picture = WidgetOfWindow(bar)->grab().toImage();
  // Taken at the bar's right edge halfway down, beyond the two short buttons, so it shows the bare
  // bar.
  const QRgb background = picture.pixel(picture.width() - 1, picture.height() / 2);
  // Counts a pixel as ink when its grey value is more than 60 steps from the background, so faint
  // shading and the soft edges of letters do not count.
  auto ink = [&](int x, int y) {
    const QRgb c = picture.pixel(x, y);
    return std::abs(qGray(c) - qGray(background)) > 60;
  };
  // The plain button's right part, as wide as the arrow zone, holds no arrow; the drop-down's
  // does: a shape narrowing downwards (rows of ink, the widest first).
  auto rows = [&](int left, int right, int top, int bottom) {
    // Gives the number of ink pixels per row from top to bottom and leaves out rows without any.
    // An empty result thus means that nothing is drawn in the area.
    std::vector<int> widths;
    for (int y = top; y < bottom; ++y) {
      int n = 0;
      for (int x = left; x < right; ++x)
        n += ink(x, y) ? 1 : 0;
      if (n)
        widths.push_back(n);
    }
    return widths;
  };
  // The strip from 14 to 2 pixels before the right edge, with two pixels left off at the top and
  // bottom to keep the button's border out.
  const auto arrow = rows(drop.right - 14, drop.right - 2, drop.top + 2, drop.bottom - 2);
  ASSERT_GE(arrow.size(), 2u) << "no arrow drawn";
  EXPECT_GT(arrow.front(), arrow.back());
  // Read from the bottom upwards the widths must not fall, which is the same as never widening
  // downwards. Equal neighbouring rows are allowed.
  EXPECT_TRUE(std::is_sorted(arrow.rbegin(), arrow.rend())) << "the arrow does not narrow downwards";
  // The label stays left of the arrow: the drop-down's text is where the plain button's is.
  const auto plainText = rows(plain.left, plain.right, plain.top, plain.bottom);
  const auto dropText = rows(drop.left, drop.right - 14, drop.top, drop.bottom);
  // Compares the number of rows with ink, so the two labels must have the same height of text; the
  // arrow's strip is left out of the second count.
  EXPECT_EQ(plainText.size(), dropText.size());
  EXPECT_TRUE(rows(plain.right - 6, plain.right, plain.top + 2, plain.bottom - 2).empty());
  DestroyWindow(bar);
}

// ---------------------------------------------------------------------------------------------
// Status bar

TEST_F(CommonControls, StatusBarPartsAndTexts)
{
  // The size passed here is too small on purpose of the check below: the bar has to take its place
  // and width from the parent, not from the caller.
  HWND sb = Child(STATUSCLASSNAME, SBARS_SIZEGRIP, 140, 10, 10);
  RECT r;
  GetWindowRect(sb, &r);
  // The window rectangle is in screen coordinates and the host's client area is not, so the corner
  // is converted before the two are compared.
  POINT corner{r.left, r.top};
  ScreenToClient(host, &corner);
  RECT client;
  GetClientRect(host, &client);
  EXPECT_EQ(corner.y + (r.bottom - r.top), client.bottom); // it sits on the parent's bottom edge
  EXPECT_EQ(r.right - r.left, client.right);
  // Each number is the right edge of a part, not its width; -1 lets the last part run to the bar's
  // end.
  const int rights[] = {100, 200, -1};
  EXPECT_EQ(SendMessage(sb, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(rights)), 1);
  int back[5] = {};
  EXPECT_EQ(SendMessage(sb, SB_GETPARTS, 5, reinterpret_cast<LPARAM>(back)), 3);
  EXPECT_EQ(back[1], 200);
  EXPECT_EQ(back[2], -1);
  // The part number and the drawing style share wParam, part 1 in the low byte with SBT_NOBORDERS
  // above it. The reply to SB_GETTEXT is packed in a similar way: the length, 5 for "X: 12", in
  // the low word and the style in the high word.
  EXPECT_EQ(SendMessage(sb, SB_SETTEXT, 1 | SBT_NOBORDERS, reinterpret_cast<LPARAM>("X: 12")), 1);
  char text[32] = {};
  const LRESULT got = SendMessage(sb, SB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(got)), 5);
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(got)), SBT_NOBORDERS);
  EXPECT_STREQ(text, "X: 12");
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(SendMessage(sb, SB_GETTEXTLENGTH, 1, 0))), 5);
  EXPECT_EQ(SendMessage(sb, SB_SETTEXT, 7, reinterpret_cast<LPARAM>("x")), 0); // no such part
  SetWindowText(sb, "prêt");
  EXPECT_EQ(GetWindowTextString(sb), "prêt"); // the window text is part 0's
  RECT part;
  ASSERT_TRUE(SendMessage(sb, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part)));
  EXPECT_EQ(part.right, 200);
  // A part's text is drawn on one line: a line break at its end looks as a blank does, and the
  // program reads it back as it gave it.
  auto drawn = [&](const char *t) {
    // Sets the text of the last part and takes a picture of the whole bar, so two pictures are
    // equal only if the texts look the same.
    SendMessage(sb, SB_SETTEXT, 2, reinterpret_cast<LPARAM>(t));
    return WidgetOfWindow(sb)->grab().toImage();
  };
  EXPECT_EQ(drawn(" done \n"), drawn(" done  "));
  // Guards the comparison above: if the text were not drawn at all, those two pictures would be
  // equal as well.
  EXPECT_NE(drawn(" done  "), drawn(" "));
  SendMessage(sb, SB_SETTEXT, 2, reinterpret_cast<LPARAM>(" done \n"));
  EXPECT_STREQ((SendMessage(sb, SB_GETTEXT, 2, reinterpret_cast<LPARAM>(text)), text), " done \n");
  // The parent passes its WM_SIZE on and the bar follows the new bottom edge.
  MoveWindow(host, 0, 0, 500, 400, true);
  // Sent by hand, in place of the parent passing its own WM_SIZE on. The bar works out its
  // position from the parent, so the zero sizes do no harm.
  SendMessage(sb, WM_SIZE, 0, 0);
  GetClientRect(host, &client);
  GetWindowRect(sb, &r);
  corner = POINT{r.left, r.top};
  ScreenToClient(host, &corner);
  EXPECT_EQ(corner.y + (r.bottom - r.top), client.bottom);
  EXPECT_EQ(r.right - r.left, client.right);
}

// ---------------------------------------------------------------------------------------------
// Trackbar, up-down, progress bar

TEST_F(CommonControls, TrackbarMovesThenTellsTheParent)
{
  HWND tb = Child(TRACKBAR_CLASS, TBS_AUTOTICKS | TBS_TOP, 150, 200, 30);
  EXPECT_EQ(SendMessage(tb, TBM_GETRANGEMAX, 0, 0), 100);
  SendMessage(tb, TBM_SETRANGEMAX, 0, 1000);
  SendMessage(tb, TBM_SETTICFREQ, 200, 0);
  // Ticks at 0, 200, 400, 600, 800 and 1000: five steps make six marks, both ends counted.
  EXPECT_EQ(SendMessage(tb, TBM_GETNUMTICS, 0, 0), 6);
  SendMessage(tb, TBM_SETPOS, 1, 1500); // clamped, and silent
  EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 1000);
  SendMessage(tb, TBM_SETPOS, 1, 400);
  EXPECT_TRUE(gHeard.empty());
  // Answers the page size in force before, 20, although the range has grown to 1000 by now. The
  // new size of 100 takes the position from 400 to 500 with one Page Down.
  EXPECT_EQ(SendMessage(tb, TBM_SETPAGESIZE, 0, 100), 20);
  // The user's Page Down: the position moves first, then WM_HSCROLL TB_PAGEDOWN and TB_ENDTRACK.
  gReadBackMessage = TBM_GETPOS;
  Key(WidgetOfWindow(tb), Qt::Key_PageDown);
  ASSERT_EQ(Codes(WM_HSCROLL), (std::vector<UINT>{TB_PAGEDOWN, TB_ENDTRACK}));
  // The position asked for during the first message is already 500, which proves that the control
  // moves before it tells.
  EXPECT_EQ(gHeard[0].readBack, 500);
  EXPECT_EQ(gHeard[0].from, tb);
  EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 500);
  // A vertical trackbar speaks with WM_VSCROLL.
  HWND vertical = Child(TRACKBAR_CLASS, TBS_VERT, 151, 30, 150);
  gHeard.clear();
  Key(WidgetOfWindow(vertical), Qt::Key_End);
  EXPECT_EQ(Codes(WM_VSCROLL), (std::vector<UINT>{TB_BOTTOM, TB_ENDTRACK}));
  // This trackbar was given no range, so End goes to the default maximum of 100.
  EXPECT_EQ(SendMessage(vertical, TBM_GETPOS, 0, 0), 100);
  // The channel colour shows inside the channel.
  EXPECT_EQ(SetTrackbarChannelColor(tb, RGB(0, 0, 255)), CLR_NONE);
  RECT channel;
  SendMessage(tb, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  RECT thumb;
  SendMessage(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  const QImage picture = WidgetOfWindow(tb)->grab().toImage();
  const int y = (channel.top + channel.bottom) / 2;
  // The thumb may cover either end of the channel. When it starts more than 10 pixels from the
  // left end, the sample is taken near that end, otherwise near the right one.
  const int x = thumb.left > channel.left + 10 ? channel.left + 4 : channel.right - 4;
  EXPECT_EQ(picture.pixelColor(x, y), QColor(0, 0, 255)) << x << "," << y;
}

// The edit is created first because UDS_AUTOBUDDY takes the window that comes before the up-down
// among its siblings.
TEST_F(CommonControls, UpDownAsksTheParentThenMoves)
{
  HWND edit = Child("EDIT", WS_BORDER, 160, 80, 22);
  HWND ud = Child(UPDOWN_CLASS, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 161, 16, 22);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(ud, UDM_GETBUDDY, 0, 0)), edit);
  RECT e, u;
  GetWindowRect(edit, &e);
  GetWindowRect(ud, &u);
  EXPECT_EQ(e.right, u.left); // placed at the buddy's right edge, inside its old rectangle
  // The edit gives up the width of the arrows, so the two together still take the 80 pixels it had
  // alone.
  EXPECT_EQ(u.right - e.left, 80);
  // The default range runs from 100 (bottom) to 0 (top): the up arrow lowers the position.
  EXPECT_EQ(SendMessage(ud, UDM_GETRANGE, 0, 0), MAKELPARAM(0, 100));
  // The low word is the position. UDS_SETBUDDYINT makes the control write it into the edit, which
  // the next line reads back.
  SendMessage(ud, UDM_SETPOS, 0, MAKELPARAM(50, 0));
  EXPECT_EQ(GetWindowTextString(edit), "50");
  PressUpDownArrow(ud, true);
  ASSERT_EQ(Heard(UDN_DELTAPOS).size(), 1u);
  EXPECT_EQ(Heard(UDN_DELTAPOS)[0].position, 50);
  // With the range running from 100 at the bottom to 0 at the top, going up means going down in
  // number, so 50 becomes 49.
  EXPECT_EQ(Heard(UDN_DELTAPOS)[0].delta, -1);
  EXPECT_EQ(Codes(WM_VSCROLL), (std::vector<UINT>{SB_THUMBPOSITION, SB_ENDSCROLL}));
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(SendMessage(ud, UDM_GETPOS, 0, 0))), 49);
  EXPECT_EQ(GetWindowTextString(edit), "49");
  // The position follows what the user typed in the buddy.
  SetWindowText(edit, "7");
  // The low word is the number read from the edit, and a zero high word says that it could be
  // read. With "abc" in the edit the high word is not zero.
  EXPECT_EQ(SendMessage(ud, UDM_GETPOS, 0, 0), MAKELPARAM(7, 0));
  SetWindowText(edit, "abc");
  EXPECT_NE(HIWORD(static_cast<uintptr_t>(SendMessage(ud, UDM_GETPOS, 0, 0))), 0);
  // A refusal keeps everything; the range's end stops (or, with UDS_WRAP, wraps).
  SendMessage(ud, UDM_SETRANGE32, 0, 3);
  // Places the position at the upper end of the new range from 0 to 3, so the next steps up have
  // nowhere to go.
  SendMessage(ud, UDM_SETPOS32, 0, 3);
  gHeard.clear();
  gAnswers[UDN_DELTAPOS] = 1;
  PressUpDownArrow(ud, true);
  EXPECT_EQ(Codes(), std::vector<UINT>{UDN_DELTAPOS});
  EXPECT_TRUE(Codes(WM_VSCROLL).empty());
  gAnswers.clear();
  // The parent agrees this time, yet the position stays at 3 because the range ends there. With
  // UDS_WRAP added below, the same press goes round to 0.
  PressUpDownArrow(ud, true);
  EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, 0), 3);
  SetWindowLongPtr(ud, GWL_STYLE, GetWindowLongPtr(ud, GWL_STYLE) | UDS_WRAP);
  PressUpDownArrow(ud, true);
  EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, 0), 0);
}

TEST_F(CommonControls, ProgressBarAnswersThePreviousValues)
{
  HWND pb = Child(PROGRESS_CLASS, 0, 170, 200, 20);
  // The rows run in order on one control and each starts from what the row before left, so a row
  // cannot be moved or removed alone. After the range 0 to 50, the range 10 to 20 pulls the
  // position from 25 to 20 and answers the old limits.
  struct {
    UINT message;
    WPARAM w;
    LPARAM l;
    LRESULT answer;
    int position; // afterwards
  } const steps[] = {
      {PBM_SETPOS, 30, 0, 0, 30},
      {PBM_DELTAPOS, 15, 0, 30, 45},
      {PBM_SETPOS, 250, 0, 45, 100},                                 // clamped
      {PBM_SETSTEP, 25, 0, 10, 100},                                 // the default step is 10
      {PBM_STEPIT, 0, 0, 100, 25},                                   // past the end it starts over
      {PBM_SETRANGE, 0, MAKELPARAM(0, 50), MAKELPARAM(0, 100), 25},  // answers the old range
      {PBM_SETRANGE32, 10, 20, MAKELPARAM(0, 50), 20},
      {PBM_GETPOS, 0, 0, 20, 20},
  };
  for (const auto &s : steps) {
    EXPECT_EQ(SendMessage(pb, s.message, s.w, s.l), s.answer) << s.message;
    EXPECT_EQ(SendMessage(pb, PBM_GETPOS, 0, 0), s.position) << s.message;
  }
  PBRANGE range;
  // wParam 1 asks for the low limit as the answer, while the structure receives both.
  EXPECT_EQ(SendMessage(pb, PBM_GETRANGE, 1, reinterpret_cast<LPARAM>(&range)), 10);
  EXPECT_EQ(range.iHigh, 20);
  EXPECT_EQ(static_cast<COLORREF>(SendMessage(pb, PBM_SETBARCOLOR, 0, RGB(0, 128, 0))), CLR_DEFAULT);
}

// ---------------------------------------------------------------------------------------------
// Image lists

TEST_F(CommonControls, ImageListsCutBitmapsAndMaskTheirColour)
{
  HIMAGELIST list = ImageList_Create(16, 15, ILC_COLOR8 | ILC_MASK, 4, 1);
  // 48 pixels wide for images of 16, so one bitmap adds three images at once; the answer is the
  // index of the first, 0 and then 3.
  QImage strip(48, 15, QImage::Format_RGB32);
  strip.fill(QColor(200, 10, 10));
  // Column 20 of the strip lies in the second image, which starts at 16, so it is column 4 of
  // image 1, where the queries below look.
  for (int y = 0; y < 15; ++y)
    strip.setPixel(20, y, qRgb(51, 153, 153)); // the mask colour, in the second image
  HBITMAP bitmap = detail::CreateBitmapFromImage(strip);
  EXPECT_EQ(ImageList_AddMasked(list, bitmap, RGB(51, 153, 153)), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  EXPECT_EQ(ImageList_AddMasked(list, bitmap, RGB(51, 153, 153)), 3);
  EXPECT_EQ(ImageList_GetPixel(list, 1, 4, 3), CLR_NONE);
  EXPECT_EQ(ImageList_GetPixel(list, 1, 5, 3), RGB(200, 10, 10));
  // Six images exist by now, so index 9 is invalid, which is answered differently from a
  // transparent pixel.
  EXPECT_EQ(ImageList_GetPixel(list, 9, 0, 0), CLR_INVALID);
  // Drawn over a background colour, the masked pixels show it.
  EXPECT_EQ(ImageList_SetBkColor(list, RGB(1, 2, 3)), CLR_NONE);
  EXPECT_EQ(ImageList_GetPixel(list, 1, 4, 3), RGB(1, 2, 3));
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 15);
  // Takes one image out of six and leaves five; -1 further down empties the list.
  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_EQ(ImageList_GetImageCount(list), 5);
  EXPECT_EQ(ImageList_Add(list, nullptr, nullptr), -1);
  // A bitmap narrower than one image adds nothing.
  HBITMAP narrow = detail::CreateBitmapFromImage(QImage(8, 15, QImage::Format_RGB32));
  EXPECT_EQ(ImageList_Add(list, narrow, nullptr), -1);
  EXPECT_TRUE(ImageList_Remove(list, -1));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  DeleteObject(bitmap);
  DeleteObject(narrow);
}

TEST_F(CommonControls, ImageListsTakeEveryPixelOfTheirCutOpaqueOrMasked)
{
  // Three images of 5 x 4 cut from a strip of 3 rows (the fourth row of each stays empty), every
  // pixel of its own colour and alpha, the mask colour on a few of them.
  constexpr int kWidth = 5, kHeight = 4, kRows = 3, kCount = 3;
  const QRgb maskRgb = qRgb(51, 153, 153);
  QImage strip(kWidth * kCount, kRows, QImage::Format_ARGB32);
  // Red is 10x + 7 for the ordinary pixels and so never 51, which means the mask colour occurs
  // exactly where the pattern puts it. The varied alpha is there to show that it does not reach
  // the result.
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < strip.width(); ++x)
      strip.setPixel(x, y, (x + 2 * y) % 4 == 0 ? maskRgb : qRgba(10 * x + 7, 40 * y + 3, 250 - 9 * x, 20 * x + y));
  QImage mask(strip.size(), QImage::Format_RGB32); // white lets the background through
  // The white pixels follow another pattern than the mask colour does, so the two ways of masking
  // give different pictures and cannot be confused.
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < strip.width(); ++x)
      mask.setPixel(x, y, (3 * x + y) % 5 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  HBITMAP bitmap = detail::CreateBitmapFromImage(strip), maskBitmap = detail::CreateBitmapFromImage(mask);
  // Each case pairs a way of adding the strip with the rule for which of its pixels must come out
  // clear. The last asks for a mask colour on a list made without ILC_MASK, where it must have no
  // effect.
  const struct {
    const char *how;
    UINT flags;
    std::function<int(HIMAGELIST)> add;
    std::function<bool(int, int)> clear; // at a pixel of the strip
  } cases[] = {
      {"masked colour", ILC_COLOR32 | ILC_MASK, [&](HIMAGELIST l) { return ImageList_AddMasked(l, bitmap, RGB(51, 153, 153)); },
       [&](int x, int y) { return strip.pixel(x, y) == maskRgb; }},
      {"mask bitmap", ILC_COLOR32 | ILC_MASK, [&](HIMAGELIST l) { return ImageList_Add(l, bitmap, maskBitmap); },
       [&](int x, int y) { return mask.pixel(x, y) == qRgb(255, 255, 255); }},
      {"no mask", ILC_COLOR32, [&](HIMAGELIST l) { return ImageList_AddMasked(l, bitmap, RGB(51, 153, 153)); },
       [](int, int) { return false; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    HIMAGELIST list = ImageList_Create(kWidth, kHeight, c.flags, 4, 1);
    ASSERT_EQ(c.add(list), 0);
    ASSERT_EQ(ImageList_GetImageCount(list), kCount);
    int wrong = 0;
    for (int k = 0; k < kCount; ++k) {
      const QImage image = detail::ImageListImage(list, k);
      ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          // Turns a place in image k back into the strip's column: column 2 of image 1 is 5 + 2 =
          // 7.
          const int sx = k * kWidth + x;
          // Rows below the strip and masked pixels must be wholly zero, colour included. Any other
          // pixel keeps its colour and becomes opaque: strip pixel (7, 1) is red 77, green 43,
          // blue 187, with alpha 255 whatever it had.
          const QRgb expected = y >= kRows || c.clear(sx, y) ? 0 : (strip.pixel(sx, y) | 0xFF000000u);
          // Counts each wrong pixel but reports just the first three, as a single mistake in the
          // cutting could otherwise print one failure per pixel.
          if (image.pixel(x, y) != expected && ++wrong <= 3)
            ADD_FAILURE() << "image " << k << " at " << x << "," << y << ": " << std::hex << image.pixel(x, y)
                          << " instead of " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
    ImageList_Destroy(list);
  }
  DeleteObject(bitmap);
  DeleteObject(maskBitmap);
}

TEST_F(CommonControls, ImageListsDrawOnContextsTransparentBlendedAndScaled)
{
  // One 4 x 4 image: red, its top-left pixel the mask colour.
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 1, 1);
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(QColor(200, 0, 0));
  red.setPixel(0, 0, qRgb(51, 153, 153));
  HBITMAP bitmap = detail::CreateBitmapFromImage(red);
  ASSERT_EQ(ImageList_AddMasked(list, bitmap, RGB(51, 153, 153)), 0);
  // Blue appears nowhere else in the picture, so it shows where the list's background has been
  // painted behind the masked pixel.
  ImageList_SetBkColor(list, RGB(0, 0, 255));
  HBITMAP picture = CreateCompatibleBitmap(nullptr, 20, 20); // black
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, picture);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // share is out of 256: 128 gives halves and 64 a quarter of the second colour. With 200 and 0
  // these are 100 and 150, rounded down by the integer division.
  auto mix = [](int a, int b, int share) { return (a * (256 - share) + b * share) / 256; };
  // Expected colours at the masked corner and inside the image. ILD_TRANSPARENT leaves the black
  // of the picture in the corner, while ILD_NORMAL fills it with the list's background; the blends
  // mix the system highlight into the body and leave the corner alone.
  struct {
    UINT style;
    COLORREF masked; // at the image's top-left pixel
    COLORREF body;
  } cases[] = {
      {ILD_TRANSPARENT, RGB(0, 0, 0), RGB(200, 0, 0)},
      {ILD_NORMAL, RGB(0, 0, 255), RGB(200, 0, 0)},
      {ILD_TRANSPARENT | ILD_BLEND50, RGB(0, 0, 0),
       RGB(mix(200, highlight & 0xFF, 128), mix(0, (highlight >> 8) & 0xFF, 128), mix(0, (highlight >> 16) & 0xFF, 128))},
      {ILD_TRANSPARENT | ILD_BLEND25, RGB(0, 0, 0),
       RGB(mix(200, highlight & 0xFF, 64), mix(0, (highlight >> 8) & 0xFF, 64), mix(0, (highlight >> 16) & 0xFF, 64))},
  };
  int x = 0;
  for (const auto &c : cases) {
    ASSERT_TRUE(ImageList_Draw(list, 0, dc, x, 2, c.style)) << c.style;
    EXPECT_EQ(GetPixel(dc, x, 2), c.masked) << c.style;
    EXPECT_EQ(GetPixel(dc, x + 2, 4), c.body) << c.style;
    EXPECT_EQ(GetPixel(dc, x + 4, 4), RGB(0, 0, 0)) << "only the image's width";
    // One pixel more than the image's width, which leaves a black column between the drawings for
    // the check just above. The fourth drawing starts at 15 and still fits the 20 pixels.
    x += 5;
  }
  // Scaled to 8 x 8 at (0, 10): the image covers twice its size.
  ASSERT_TRUE(ImageList_DrawEx(list, 0, dc, 0, 10, 8, 8, CLR_NONE, CLR_DEFAULT, ILD_TRANSPARENT));
  // The scaled image covers columns 0 to 7 and rows 10 to 17, so this pixel is in its last row and
  // the next one checked is the first column outside.
  EXPECT_EQ(GetPixel(dc, 6, 17), RGB(200, 0, 0));
  EXPECT_EQ(GetPixel(dc, 8, 17), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 10), RGB(0, 0, 0)); // the masked corner, scaled
  EXPECT_FALSE(ImageList_Draw(list, 1, dc, 0, 0, ILD_NORMAL));
  EXPECT_FALSE(ImageList_Draw(list, -1, dc, 0, 0, ILD_NORMAL));
  EXPECT_FALSE(ImageList_Draw(list, 0, nullptr, 0, 0, ILD_NORMAL));
  DeleteDC(dc);
  DeleteObject(picture);
  DeleteObject(bitmap);
  ImageList_Destroy(list);
  EXPECT_FALSE(ImageList_Draw(list, 0, dc, 0, 0, ILD_NORMAL));
}

} // namespace
