// The window layer's controls answering their messages and notifying their parent, and the
// resource catalogue's reading of its text format.
#include "DialogTemplate.h"
#include "ResourceCatalogue.h"
#include "WinGdi.h"
#include "WinPaint.h"
#include "WinQt.h"
#include "WinWindow.h"

#include "QtTestFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStringListModel>
#include <QWidget>

#include <gtest/gtest.h>

#include <tuple>

#include <cstdio>
#include <cstring>
#include <functional>

#include <algorithm>
#include <cmath>

// QtGui's entry for a key press the desktop delivers, before the focused widget sees it: the
// shortcut map, which hands a mnemonic to its control (the entry Qt's own test keys go through).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString &text, bool autorep, ushort count);

namespace {

using namespace mdlt::win;

std::vector<std::pair<WORD, WORD>> gCommands; // (id, code) received by the host
std::vector<MEASUREITEMSTRUCT> gMeasured;       // WM_MEASUREITEM asked of the host
std::vector<DRAWITEMSTRUCT> gDrawn;             // WM_DRAWITEM asked of the host
std::vector<std::tuple<UINT, int, int>> gHostMouse; // left-button messages of the host, at its client points
std::function<void(const DRAWITEMSTRUCT &)> gHostDraw; // when set, the host's own drawing of an item

LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP)
    gHostMouse.emplace_back(m, GET_X_LPARAM(l), GET_Y_LPARAM(l));
  if (m == WM_COMMAND)
    gCommands.emplace_back(LOWORD(w), HIWORD(w));
  if (m == WM_MEASUREITEM) {
    auto *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(l);
    gMeasured.push_back(*measure);
    measure->itemHeight = 24;
    return 1;
  }
  if (m == WM_DRAWITEM) {
    auto *draw = reinterpret_cast<DRAWITEMSTRUCT *>(l);
    gDrawn.push_back(*draw);
    if (gHostDraw) {
      gHostDraw(*draw);
      return 1;
    }
    // Item 1 blue, the others green; a selected item red.
    const COLORREF colour = (draw->itemState & ODS_SELECTED) ? RGB(200, 0, 0)
                            : draw->itemID == 1              ? RGB(0, 0, 200)
                                                             : RGB(0, 200, 0);
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(draw->hDC, &draw->rcItem, brush);
    DeleteObject(brush);
    return 1;
  }
  return DefWindowProc(h, m, w, l);
}

class WinControls : public mdlt::testing::QtTestFixture {
protected:
  static void SetUpTestSuite()
  {
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("ControlHost", &HostProc);
  }
  void SetUp() override
  {
    gCommands.clear();
    host = CreateWindowEx(0, "ControlHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr);
    ASSERT_NE(host, nullptr);
  }
  void TearDown() override { DestroyWindow(host); }
  HWND Child(const char *cls, const char *text, DWORD style, int id)
  {
    return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 20, host, static_cast<uintptr_t>(id),
                          nullptr);
  }
  bool Got(WORD id, WORD code) const
  {
    return std::find(gCommands.begin(), gCommands.end(), std::make_pair(id, code)) != gCommands.end();
  }
  HWND host = nullptr;
};

// Each item is drawn on a picture black as a new one, whatever the item above it drew: what the
// host leaves undrawn shows black.
TEST_F(WinControls, WhatAnOwnerLeavesOfAListItemUndrawnIsBlackWhateverTheItemBefore)
{
  gHostDraw = [](const DRAWITEMSTRUCT &draw) {
    // Items 0 and 3 green, item 1 its left half blue, item 2 nothing.
    RECT part = draw.rcItem;
    if (draw.itemID == 1)
      part.right = (part.left + part.right) / 2;
    if (draw.itemID == 2)
      return;
    HBRUSH brush = CreateSolidBrush(draw.itemID == 1 ? RGB(0, 0, 200) : RGB(0, 200, 0));
    FillRect(draw.hDC, &part, brush);
    DeleteObject(brush);
  };
  HWND list = CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT, 0, 0,
                             120, 100, host, 32, nullptr);
  ASSERT_NE(list, nullptr);
  for (const char *text : {"a", "b", "c", "d"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  ShowWindow(host, SW_SHOW);
  auto *view = qobject_cast<QAbstractItemView *>(WidgetOfWindow(list));
  ASSERT_NE(view, nullptr);
  const QImage shown = view->viewport()->grab().toImage();
  gHostDraw = nullptr;
  const int width = view->viewport()->width();
  struct cSpot {
    int item;
    double across; // of the item's width
    QColor colour;
  };
  for (const cSpot &spot : {cSpot{0, 0.75, QColor(0, 200, 0)}, cSpot{1, 0.25, QColor(0, 0, 200)},
                            cSpot{1, 0.75, QColor(0, 0, 0)}, cSpot{2, 0.25, QColor(0, 0, 0)},
                            cSpot{2, 0.75, QColor(0, 0, 0)}, cSpot{3, 0.75, QColor(0, 200, 0)}}) {
    SCOPED_TRACE(spot.item);
    const QPoint at(int(width * spot.across), spot.item * 24 + 12);
    ASSERT_TRUE(shown.rect().contains(at));
    EXPECT_EQ(shown.pixelColor(at), spot.colour) << spot.across;
  }
}

TEST_F(WinControls, OwnerDrawnListItemsAreMeasuredOnceAndDrawnByTheParent)
{
  gMeasured.clear();
  gDrawn.clear();
  HWND list = CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOTIFY, 0, 0, 120, 100,
                             host, 31, nullptr);
  ASSERT_NE(list, nullptr);
  for (const char *text : {"a", "b", "c"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SendMessage(list, LB_SETCURSEL, 2, 0);
  ShowWindow(host, SW_SHOW);
  const QImage shown = WidgetOfWindow(list)->grab().toImage();
  ASSERT_FALSE(gMeasured.empty());
  EXPECT_EQ(gMeasured[0].CtlType, UINT(ODT_LISTBOX));
  EXPECT_EQ(gMeasured[0].CtlID, 31u);
  ASSERT_GE(gDrawn.size(), 3u);
  for (const DRAWITEMSTRUCT &d : gDrawn) {
    EXPECT_EQ(d.CtlType, UINT(ODT_LISTBOX));
    EXPECT_EQ(d.hwndItem, list);
    EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 24);
    EXPECT_EQ((d.itemState & ODS_SELECTED) != 0, d.itemID == 2) << d.itemID;
  }
  // The items stand 24 pixels high, one under the other, as the host drew them.
  int green = -1, blue = -1, red = -1;
  for (int y = 0; y < shown.height(); ++y) {
    const QColor c = shown.pixelColor(shown.width() / 2, y);
    if (c == QColor(0, 200, 0) && green < 0)
      green = y;
    if (c == QColor(0, 0, 200) && blue < 0)
      blue = y;
    if (c == QColor(200, 0, 0) && red < 0)
      red = y;
  }
  ASSERT_GE(green, 0);
  EXPECT_EQ(blue - green, 24);
  EXPECT_EQ(red - blue, 24);
}

// Owner-drawn combo boxes: the parent measures the field (item -1) when the box is made, then the
// items (once for all with CBS_OWNERDRAWFIXED, each as it comes with CBS_OWNERDRAWVARIABLE), and
// draws the field and the dropped list's items, each with its data. Without CBS_HASSTRINGS the
// added value is the item's data, never read as a text.
TEST_F(WinControls, OwnerDrawnCombosAreMeasuredAndDrawnByTheParent)
{
  struct Case {
    const char *name;
    DWORD style;
    std::vector<int> measuredAtCreation, measuredAfterAdding; // item ids asked
  };
  const Case cases[] = {
      {"fixed", CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, {-1, 0}, {}},
      {"variable", CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS, {-1}, {0, 1, 2}},
      {"variable, data only", CBS_OWNERDRAWVARIABLE, {-1}, {0, 1, 2}},
  };
  const auto ids = [] {
    std::vector<int> out;
    for (const MEASUREITEMSTRUCT &m : gMeasured) {
      EXPECT_EQ(m.CtlType, UINT(ODT_COMBOBOX));
      EXPECT_EQ(m.CtlID, 41u);
      out.push_back(static_cast<int>(m.itemID));
    }
    return out;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gMeasured.clear();
    gDrawn.clear();
    HWND combo = CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | c.style, 0, 0, 150, 120,
                                host, 41, nullptr);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(ids(), c.measuredAtCreation);
    gMeasured.clear();
    const bool texts = c.style & CBS_HASSTRINGS;
    const char *words[] = {"un", "deux", "trois"};
    for (int i = 0; i < 3; ++i) {
      const LPARAM value = texts ? reinterpret_cast<LPARAM>(words[i]) : LPARAM(700 + i);
      EXPECT_EQ(SendMessage(combo, CB_ADDSTRING, 0, value), i);
      if (texts)
        SendMessage(combo, CB_SETITEMDATA, WPARAM(i), LPARAM(700 + i));
    }
    EXPECT_EQ(ids(), c.measuredAfterAdding);
    if (!texts) {
      for (size_t i = 0; i < gMeasured.size(); ++i)
        EXPECT_EQ(gMeasured[i].itemData, 700u + i) << "the value added is the item";
    }
    EXPECT_EQ(SendMessage(combo, CB_GETITEMDATA, 1, 0), 701);
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 1, 0), 1);

    // The field: item 1 drawn by the parent (blue), the box as high as the measured 24 pixels
    // and its frame.
    ShowWindow(host, SW_SHOW);
    QWidget *box = WidgetOfWindow(combo);
    const QImage shown = box->grab().toImage();
    ASSERT_FALSE(gDrawn.empty());
    const DRAWITEMSTRUCT field = gDrawn.back();
    EXPECT_EQ(field.CtlType, UINT(ODT_COMBOBOX));
    EXPECT_EQ(field.hwndItem, combo);
    EXPECT_EQ(field.itemID, 1u);
    EXPECT_EQ(field.itemData, 701u);
    EXPECT_TRUE(field.itemState & ODS_COMBOBOXEDIT);
    EXPECT_EQ(field.rcItem.bottom - field.rcItem.top, 24);
    EXPECT_EQ(shown.pixelColor(box->width() / 3, box->height() / 2), QColor(0, 0, 200));
    EXPECT_GE(box->height(), 24);
    EXPECT_LT(box->height(), 120) << "the dropped list's height is not the box's";

    // The dropped list: every item drawn by the parent, 24 pixels each, with its data.
    gDrawn.clear();
    SendMessage(combo, CB_SHOWDROPDOWN, 1, 0);
    auto *list = box->findChild<QAbstractItemView *>();
    ASSERT_TRUE(list);
    list->viewport()->grab();
    std::vector<UINT> items;
    for (const DRAWITEMSTRUCT &d : gDrawn) {
      EXPECT_FALSE(d.itemState & ODS_COMBOBOXEDIT);
      EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 24);
      EXPECT_EQ(d.itemData, 700u + d.itemID);
      if (std::find(items.begin(), items.end(), d.itemID) == items.end())
        items.push_back(d.itemID);
    }
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<UINT>{0, 1, 2}));
    SendMessage(combo, CB_SHOWDROPDOWN, 0, 0);
    DestroyWindow(combo);
  }
}

// A multi-column owner-drawn list: items run down a column as many as fit the height, then into the
// next column to the right, each column as wide as LB_SETCOLUMNWIDTH says; the parent measures the
// height and draws each item in a cell of the column's width.
TEST_F(WinControls, MultiColumnListsFillColumnsFromTheTopThenToTheRight)
{
  gMeasured.clear();
  gDrawn.clear();
  HWND list = CreateWindowEx(0, "LISTBOX", "",
                             WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN | LBS_NOINTEGRALHEIGHT |
                                 LBS_HASSTRINGS | LBS_NOTIFY,
                             0, 0, 200, 100, host, 32, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SendMessage(list, LB_SETCOLUMNWIDTH, 50, 0), 0);
  for (const char *text : {"a", "b", "c", "d", "e", "f", "g"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  ShowWindow(host, SW_SHOW);
  EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, 0, 0), 24);
  RECT client{};
  GetClientRect(list, &client);
  std::vector<RECT> cells;
  for (int i = 0; i < 7; ++i) {
    RECT r{};
    ASSERT_EQ(SendMessage(list, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r)), 1) << i;
    EXPECT_EQ(r.right - r.left, 50) << i;
    EXPECT_EQ(r.bottom - r.top, 24) << i;
    cells.push_back(r);
  }
  // Rows: as many 24-pixel items as the height holds (the room of a horizontal scroll bar kept).
  int rows = 0;
  while (rows < 7 && cells[size_t(rows)].left == cells[0].left)
    ++rows;
  EXPECT_LE(rows, (client.bottom - cells[0].top) / 24);
  EXPECT_LE(cells[size_t(rows - 1)].bottom, client.bottom);
  ASSERT_GE(rows, 2);
  ASSERT_LT(rows, 7);
  for (int i = 1; i < 7; ++i) {
    const bool sameColumn = i % rows != 0;
    if (sameColumn) {
      EXPECT_EQ(cells[i].left, cells[i - 1].left) << i;
      EXPECT_EQ(cells[i].top, cells[i - 1].bottom) << i;
    } else {
      EXPECT_EQ(cells[i].left, cells[i - 1].left + 50) << "item " << i << " starts the next column";
      EXPECT_EQ(cells[i].top, cells[0].top) << i;
    }
  }
  // Drawn by the parent in cells of a column's width.
  WidgetOfWindow(list)->grab();
  ASSERT_FALSE(gDrawn.empty());
  for (const DRAWITEMSTRUCT &d : gDrawn)
    EXPECT_EQ(d.rcItem.right - d.rcItem.left, 50);
  RECT none{};
  EXPECT_EQ(SendMessage(list, LB_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&none)), LB_ERR);
  // A list of one column takes no column width.
  HWND single = Child("LISTBOX", "", LBS_NOTIFY, 33);
  EXPECT_EQ(SendMessage(single, LB_SETCOLUMNWIDTH, 50, 0), LB_ERR);
}

// The first column of dark ink inside `item` (its border left out), -1 when there is none.
int FirstDarkColumn(const QImage &image, const QRect &item)
{
  for (int x = item.left() + 1; x < item.right(); ++x)
    for (int y = item.top() + 1; y < item.bottom(); ++y)
      if (qGray(image.pixel(x, y)) < 110)
        return x;
  return -1;
}

// LB_SETTABSTOPS on an LBS_USETABSTOPS list: a tab moves the text on to the next stop, stops in
// dialog units (a quarter of the average character width); none given means every 32 units, one
// given every multiple of it. Lists without the style refuse it.
TEST_F(WinControls, ListTabStopsPlaceTheTextAfterATab)
{
  HWND list = Child("LISTBOX", "", LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT, 34);
  ASSERT_NE(list, nullptr);
  MoveWindow(list, 0, 0, 280, 60, true);
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\tW"));
  ShowWindow(host, SW_SHOW);
  // The first dark column of the item: where the W after the tab starts.
  const auto inkStart = [&] {
    RECT item{};
    SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    return FirstDarkColumn(WidgetOfWindow(list)->grab().toImage(),
                           QRect(QPoint(item.left, item.top), QPoint(item.right - 1, item.bottom - 1)));
  };
  const double unit = WidgetOfWindow(list)->fontMetrics().averageCharWidth() / 4.0;
  const int32_t twenty[] = {20}, sixty[] = {60}, thirtyTwo[] = {32}, several[] = {50, 90};
  EXPECT_EQ(SendMessage(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(twenty)), 1);
  const int at20 = inkStart();
  SendMessage(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(sixty));
  const int at60 = inkStart();
  ASSERT_GT(at20, 0);
  EXPECT_NEAR(at60 - at20, 40 * unit, 1.5);
  SendMessage(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(several));
  EXPECT_NEAR(inkStart() - at20, 30 * unit, 1.5);
  SendMessage(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(thirtyTwo));
  const int at32 = inkStart();
  EXPECT_EQ(SendMessage(list, LB_SETTABSTOPS, 0, 0), 1);
  EXPECT_EQ(inkStart(), at32); // the default: every 32 dialog units
  EXPECT_NEAR(at32 - at20, 12 * unit, 1.5);
  HWND plain = Child("LISTBOX", "", LBS_NOTIFY, 35);
  EXPECT_EQ(SendMessage(plain, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(twenty)), 0);
}

// A combo box with a permanent list (CBS_SIMPLE) takes the list's tab stops and draws its items
// with them; one with a drop-down list has no list of its own to take them.
TEST_F(WinControls, SimpleCombosTakeTheirListsTabStops)
{
  HWND simple = Child("COMBOBOX", "", CBS_SIMPLE, 36);
  HWND dropDown = Child("COMBOBOX", "", CBS_DROPDOWNLIST, 37);
  for (HWND c : {simple, dropDown})
    SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\tW"));
  auto *combo = qobject_cast<QComboBox *>(WidgetOfWindow(simple));
  ASSERT_NE(combo, nullptr);
  // The first dark column of item 0 as the combo box's list draws it.
  MoveWindow(simple, 0, 0, 280, 100, true);
  ShowWindow(host, SW_SHOW);
  combo->showPopup();
  const auto inkStart = [&] {
    QAbstractItemView *view = combo->view();
    const QRect item = view->visualRect(combo->model()->index(0, 0));
    return FirstDarkColumn(view->viewport()->grab().toImage(), item);
  };
  const double unit = combo->view()->fontMetrics().averageCharWidth() / 4.0;
  const int32_t twenty[] = {20}, sixty[] = {60};
  EXPECT_EQ(SendMessage(simple, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(twenty)), 1);
  const int at20 = inkStart();
  SendMessage(simple, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(sixty));
  const int at60 = inkStart();
  ASSERT_GT(at20, 0);
  EXPECT_NEAR(at60 - at20, 40 * unit, 1.5);
  combo->hidePopup();
  EXPECT_EQ(SendMessage(dropDown, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(twenty)), 0);
}

TEST_F(WinControls, AutoRadioButtonsFollowTheirGroup)
{
  HWND a = Child("BUTTON", "A", BS_AUTORADIOBUTTON | WS_GROUP, 1);
  HWND b = Child("BUTTON", "B", BS_AUTORADIOBUTTON, 2);
  HWND c = Child("BUTTON", "C", BS_AUTORADIOBUTTON | WS_GROUP, 3);
  SendMessage(a, BM_CLICK, 0, 0);
  SendMessage(c, BM_CLICK, 0, 0);
  SendMessage(b, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessage(c, BM_GETCHECK, 0, 0), BST_CHECKED); // another group
  EXPECT_TRUE(Got(2, BN_CLICKED));
  // A plain check box does not check itself: the program does.
  HWND manual = Child("BUTTON", "M", BS_CHECKBOX, 4);
  SendMessage(manual, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessage(manual, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(Got(4, BN_CLICKED));
}

// A mnemonic clicks its button before the next key is handled, so that a Return typed at once
// reads the new state: a check box is ticked, a radio button takes its group's check, a push
// button has told its parent.
TEST_F(WinControls, MnemonicsClickTheirButtonBeforeTheNextKey)
{
  HWND check = Child("BUTTON", "Voir &Masquées", BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 70);
  HWND inside = Child("BUTTON", "&Intérieur", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 71);
  HWND outside = Child("BUTTON", "&Extérieur", BS_AUTORADIOBUTTON, 72);
  Child("BUTTON", "&Go", BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, 73);
  Child("BUTTON", "&Tracé", BS_OWNERDRAW | WS_TABSTOP, 76); // drawn by its parent, its text still its own
  SendMessage(inside, BM_SETCHECK, BST_CHECKED, 0);
  ShowWindow(host, SW_SHOW);
  QWidget *top = WidgetOfWindow(host)->window();
  top->activateWindow();
  QApplication::setActiveWindow(top);
  QCoreApplication::processEvents();
  auto alt = [&](int key) {
    gCommands.clear();
    return qt_sendShortcutOverrideEvent(top, 0, key, Qt::AltModifier, {}, false, 1);
  };
  ASSERT_TRUE(alt(Qt::Key_M));
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(Got(70, BN_CLICKED));
  EXPECT_EQ(GetFocus(), check);
  ASSERT_TRUE(alt(Qt::Key_E));
  EXPECT_EQ(SendMessage(outside, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessage(inside, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(Got(72, BN_CLICKED));
  ASSERT_TRUE(alt(Qt::Key_G));
  EXPECT_TRUE(Got(73, BN_CLICKED));
  ASSERT_TRUE(alt(Qt::Key_T));
  EXPECT_TRUE(Got(76, BN_CLICKED));
  // A second mnemonic of the check box unticks it, at once as well.
  ASSERT_TRUE(alt(Qt::Key_M));
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // A label's mnemonic gives the control after it the focus and clicks nothing, not even later.
  HWND label = Child("STATIC", "&Nom", 0, 74);
  HWND named = Child("BUTTON", "", BS_AUTOCHECKBOX | WS_TABSTOP, 75);
  auto *text = qobject_cast<QLabel *>(WidgetOfWindow(label));
  ASSERT_NE(text, nullptr);
  // As a dialog's labels are given the control after them.
  text->setBuddy(WidgetOfWindow(named));
  text->setText("&Nom");
  ASSERT_TRUE(alt(Qt::Key_N));
  EXPECT_EQ(GetFocus(), named);
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 250)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(SendMessage(named, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_FALSE(Got(75, BN_CLICKED));
}

// BS_PUSHLIKE check boxes and radio buttons are push buttons that stay pressed in while checked;
// their check state answers as a check box's and a radio button's do.
TEST_F(WinControls, PushLikeButtonsLookPressedWhileChecked)
{
  HWND check = Child("BUTTON", "C", BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_GROUP, 60);
  HWND manual = Child("BUTTON", "M", BS_CHECKBOX | BS_PUSHLIKE | WS_GROUP, 61);
  HWND r1 = Child("BUTTON", "R1", BS_AUTORADIOBUTTON | BS_PUSHLIKE | WS_GROUP, 62);
  HWND r2 = Child("BUTTON", "R2", BS_AUTORADIOBUTTON | BS_PUSHLIKE, 63);
  ShowWindow(host, SW_SHOW);
  auto push = [](HWND h) { return qobject_cast<QPushButton *>(WidgetOfWindow(h)); };
  for (HWND h : {check, manual, r1, r2}) {
    ASSERT_NE(push(h), nullptr);
    EXPECT_TRUE(push(h)->isCheckable());
  }
  const QImage up = push(check)->grab().toImage();
  SendMessage(check, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(push(check)->isChecked());
  EXPECT_NE(push(check)->grab().toImage(), up); // drawn pressed in
  SendMessage(check, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_FALSE(push(check)->isChecked());
  EXPECT_EQ(push(check)->grab().toImage(), up);
  // A plain one shows what the program keeps: a click alone does not press it in.
  SendMessage(manual, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessage(manual, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_FALSE(push(manual)->isChecked());
  SendMessage(manual, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_TRUE(push(manual)->isChecked());
  // Radio buttons: the one clicked pressed, the other of its group released.
  SendMessage(r1, BM_CLICK, 0, 0);
  SendMessage(r2, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessage(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_FALSE(push(r1)->isChecked());
  EXPECT_TRUE(push(r2)->isChecked());
  EXPECT_TRUE(Got(63, BN_CLICKED));
}

TEST_F(WinControls, EditTextLimitsAndNotifications)
{
  HWND e = Child("EDIT", "", WS_BORDER, 10);
  SetWindowText(e, "hello");
  EXPECT_TRUE(Got(10, EN_CHANGE));
  SendMessage(e, EM_SETSEL, 1, 3);
  DWORD s = 0, en = 0;
  SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&en));
  EXPECT_EQ(s, 1u);
  EXPECT_EQ(en, 3u);
  char small[4];
  EXPECT_EQ(GetWindowText(e, small, sizeof small), 3);
  EXPECT_STREQ(small, "hel");
  HWND multi = Child("EDIT", "", ES_MULTILINE, 11);
  SetWindowText(multi, "a\r\nb");
  EXPECT_EQ(GetWindowTextString(multi), "a\r\nb");
  HWND upper = Child("EDIT", "", ES_UPPERCASE, 12);
  SetWindowText(upper, "abc");
  EXPECT_EQ(GetWindowTextString(upper), "ABC");
  BOOL ok = 0;
  SetWindowText(e, "-42");
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(host, 10, &ok, true)), -42);
  EXPECT_TRUE(ok);
  SetWindowText(e, "4x");
  GetDlgItemInt(host, 10, &ok, true);
  EXPECT_FALSE(ok);
}

// Text the program sets leaves the modified flag clear; typing (here a replaced selection) sets
// it, and the flag can be set and cleared by message, on single-line and multi-line edits alike.
TEST_F(WinControls, EditModifiedFlagFollowsTheUserNotTheProgram)
{
  for (DWORD style : {DWORD(0), ES_MULTILINE}) {
    SCOPED_TRACE(style);
    HWND e = Child("EDIT", "", style, 13);
    EXPECT_EQ(SendMessage(e, EM_GETMODIFY, 0, 0), 0);
    SetWindowText(e, "1.25");
    EXPECT_EQ(SendMessage(e, EM_GETMODIFY, 0, 0), 0);
    SendMessage(e, EM_SETSEL, 0, -1);
    SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("2"));
    EXPECT_NE(SendMessage(e, EM_GETMODIFY, 0, 0), 0);
    SetWindowText(e, "3");
    EXPECT_EQ(SendMessage(e, EM_GETMODIFY, 0, 0), 0);
    SendMessage(e, EM_SETMODIFY, 1, 0);
    EXPECT_NE(SendMessage(e, EM_GETMODIFY, 0, 0), 0);
    SendMessage(e, EM_SETMODIFY, 0, 0);
    EXPECT_EQ(SendMessage(e, EM_GETMODIFY, 0, 0), 0);
    DestroyWindow(e);
  }
}

// The lines an edit shows: a word-wrapped multi-line edit breaks a paragraph at a blank, which
// stays at the end of the first line; EM_GETLINE copies without a terminating zero, cut to the
// size in the buffer's first word.
TEST_F(WinControls, EditCutCopyPasteClearAndUndoActOnTheSelection)
{
  HWND multi = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 100, host, 15, nullptr);
  ASSERT_NE(multi, nullptr);
  SetWindowText(multi, "one two three");
  EXPECT_EQ(SendMessage(multi, EM_CANUNDO, 0, 0), 0) << "text set by the program leaves nothing to undo";
  SendMessage(multi, EM_SETSEL, 4, 8); // "two "
  SendMessage(multi, WM_CUT, 0, 0);
  EXPECT_EQ(GetWindowTextString(multi), "one three");
  EXPECT_EQ(SendMessage(multi, EM_CANUNDO, 0, 0), 1);
  SendMessage(multi, EM_SETSEL, 9, 9);
  SendMessage(multi, WM_PASTE, 0, 0);
  EXPECT_EQ(GetWindowTextString(multi), "one threetwo ");
  SendMessage(multi, EM_SETSEL, 0, 4);
  SendMessage(multi, WM_COPY, 0, 0);
  EXPECT_EQ(GetWindowTextString(multi), "one threetwo ") << "copy leaves the text";
  SendMessage(multi, WM_CLEAR, 0, 0);
  EXPECT_EQ(GetWindowTextString(multi), "threetwo ");
  SendMessage(multi, EM_SETSEL, 0, 0);
  SendMessage(multi, WM_PASTE, 0, 0);
  EXPECT_EQ(GetWindowTextString(multi), "one threetwo ") << "the copied text pastes";
  SendMessage(multi, WM_UNDO, 0, 0);
  EXPECT_EQ(GetWindowTextString(multi), "threetwo ");
  SendMessage(multi, EM_SETREADONLY, 1, 0);
  SendMessage(multi, EM_SETSEL, 0, -1);
  SendMessage(multi, WM_CLEAR, 0, 0);
  EXPECT_EQ(GetWindowTextString(multi), "threetwo ") << "a read-only edit keeps its text";
  DestroyWindow(multi);
  // A single-line edit clears its selection only: with none, nothing goes.
  HWND line = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 20, host, 16, nullptr);
  ASSERT_NE(line, nullptr);
  SetWindowText(line, "abcdef");
  SendMessage(line, EM_SETSEL, 2, 2);
  SendMessage(line, WM_CLEAR, 0, 0);
  EXPECT_EQ(GetWindowTextString(line), "abcdef") << "no selection, no character cleared";
  SendMessage(line, EM_SETSEL, 1, 3);
  SendMessage(line, WM_CLEAR, 0, 0);
  EXPECT_EQ(GetWindowTextString(line), "adef");
  DestroyWindow(line);
}

TEST_F(WinControls, EditAnswersTheLinesItShows)
{
  HWND multi = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 120, 200, host, 14, nullptr);
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(SendMessage(multi, EM_GETLINECOUNT, 0, 0), 1) << "an empty edit shows one line";
  const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
  SetWindowText(multi, (words + "\r\nlast").c_str());
  ProcessEvents();
  const auto count = SendMessage(multi, EM_GETLINECOUNT, 0, 0);
  ASSERT_GT(count, 2) << "the long paragraph wraps at 120 pixels";
  std::string joined;
  for (LRESULT i = 0; i < count; ++i) {
    char buffer[128];
    const WORD size = sizeof buffer;
    std::memcpy(buffer, &size, sizeof size);
    const auto n = SendMessage(multi, EM_GETLINE, WPARAM(i), reinterpret_cast<LPARAM>(buffer));
    const std::string shown(buffer, size_t(n));
    if (i + 2 < count) {
      EXPECT_EQ(shown.back(), ' ') << "a wrapped line keeps its blank: " << shown;
    }
    if (i + 1 == count)
      EXPECT_EQ(shown, "last");
    else
      joined += shown;
  }
  EXPECT_EQ(joined, words);
  char small[8];
  const WORD size = 3;
  std::memcpy(small, &size, sizeof size);
  EXPECT_EQ(SendMessage(multi, EM_GETLINE, WPARAM(count - 1), reinterpret_cast<LPARAM>(small)), 3);
  EXPECT_EQ(std::string(small, 3), "las");
  EXPECT_EQ(SendMessage(multi, EM_GETLINE, WPARAM(count), reinterpret_cast<LPARAM>(small)), 0) << "no such line";
  HWND one = Child("EDIT", "", 0, 15);
  SetWindowText(one, "seule");
  char buffer[16];
  const WORD big = sizeof buffer;
  std::memcpy(buffer, &big, sizeof big);
  EXPECT_EQ(SendMessage(one, EM_GETLINECOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessage(one, EM_GETLINE, 0, reinterpret_cast<LPARAM>(buffer)), 5);
  EXPECT_EQ(std::string(buffer, 5), "seule");
}

TEST_F(WinControls, ANullFormattingRectangleRestoresTheDefaultOne)
{
  HWND multi = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 120, host, 16, nullptr);
  ASSERT_NE(multi, nullptr);
  SetWindowText(multi, "alpha beta gamma delta epsilon zeta eta theta");
  ProcessEvents();
  RECT client{};
  GetClientRect(multi, &client);
  const auto wide = SendMessage(multi, EM_GETLINECOUNT, 0, 0);
  const RECT narrow{4, 2, 60, 100};
  SendMessage(multi, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&narrow));
  ProcessEvents();
  RECT got{};
  SendMessage(multi, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
  auto corners = [](const RECT &r) { return std::tie(r.left, r.top, r.right, r.bottom); };
  EXPECT_EQ(corners(got), corners(narrow));
  ASSERT_GT(SendMessage(multi, EM_GETLINECOUNT, 0, 0), wide) << "the text wraps inside the narrow rectangle";
  SendMessage(multi, EM_SETRECT, 0, 0);
  ProcessEvents();
  SendMessage(multi, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(corners(got), corners(client));
  EXPECT_EQ(SendMessage(multi, EM_GETLINECOUNT, 0, 0), wide) << "the text wraps at the client width again";
}

std::vector<UINT> gButtonMouse; // mouse messages seen by the subclass procedure
WNDPROC gButtonOwnProc = nullptr;

LRESULT ButtonSubclassProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_MOUSEMOVE || m == WM_MOUSELEAVE)
    gButtonMouse.push_back(m);
  return CallWindowProc(gButtonOwnProc, h, m, w, l);
}

TEST_F(WinControls, SubclassedButtonsSeeTheMouseMoveOverThemAndLeave)
{
  HWND plain = Child("BUTTON", "p", BS_PUSHBUTTON, 40);
  HWND button = Child("BUTTON", "b", BS_OWNERDRAW, 41);
  gButtonOwnProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ButtonSubclassProc)));
  ASSERT_NE(gButtonOwnProc, nullptr);
  gButtonMouse.clear();
  for (HWND target : {plain, button}) {
    QWidget *w = WidgetOfWindow(target);
    ASSERT_NE(w, nullptr);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
  }
  // Only the subclassed one is told, the move first.
  EXPECT_EQ(gButtonMouse, (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSELEAVE}));
  // Its own procedure back: nothing more reaches the subclass.
  SetWindowLongPtr(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gButtonOwnProc));
  gButtonMouse.clear();
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(WidgetOfWindow(button), &leave);
  EXPECT_TRUE(gButtonMouse.empty());
}

TEST_F(WinControls, ClicksOnAStaticReachItsParent)
{
  // A static is transparent to the mouse: its parent hears the click at its own client point.
  HWND label = CreateWindowEx(0, "STATIC", " X:", WS_CHILD | WS_VISIBLE | SS_LEFT, 30, 40, 80, 20, host, 50, nullptr);
  HWND framed = CreateWindowEx(WS_EX_STATICEDGE, "STATIC", "1:1000", WS_CHILD | WS_VISIBLE | SS_CENTER, 120, 40, 80, 20,
                               host, 51, nullptr);
  ASSERT_NE(label, nullptr);
  ASSERT_NE(framed, nullptr);
  for (HWND target : {label, framed}) {
    gHostMouse.clear();
    QWidget *w = WidgetOfWindow(target);
    ASSERT_NE(w, nullptr);
    const QPointF at(5, 6);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
    RECT r{};
    GetWindowRect(target, &r);
    POINT origin{r.left, r.top};
    ScreenToClient(host, &origin);
    const std::vector<std::tuple<UINT, int, int>> want = {{WM_LBUTTONDOWN, origin.x + 5, origin.y + 6},
                                                          {WM_LBUTTONUP, origin.x + 5, origin.y + 6}};
    EXPECT_EQ(gHostMouse, want) << GetWindowTextString(target);
  }
}

std::vector<std::pair<UINT, WPARAM>> gListMouse; // mouse messages (and their MK_ keys) the subclass saw
WNDPROC gListOwnProc = nullptr;
bool gListConsumesRight = true;

LRESULT ListSubclassProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_RBUTTONDOWN || m == WM_RBUTTONUP || m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) {
    gListMouse.push_back({m, w});
    if (gListConsumesRight && (m == WM_RBUTTONDOWN || m == WM_RBUTTONUP || m == WM_MOUSEMOVE))
      return 0; // consumed: the list itself never sees it
  }
  return CallWindowProc(gListOwnProc, h, m, w, l);
}

TEST_F(WinControls, SubclassedListBoxesGetTheirItemsMouseButtonsAndMovesFirst)
{
  HWND list = Child("LISTBOX", "", LBS_NOTIFY, 50);
  for (const char *item : {"one", "two", "three"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  auto *area = qobject_cast<QAbstractScrollArea *>(WidgetOfWindow(list));
  ASSERT_NE(area, nullptr);
  QWidget *items = area->viewport();
  auto press = [items](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPointF at) {
    QMouseEvent event(type, at, items->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(items, &event);
  };
  // Not subclassed: the list handles its mouse itself.
  press(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPointF(5, 3));
  EXPECT_TRUE(gListMouse.empty());

  gListOwnProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListSubclassProc)));
  gListMouse.clear();
  press(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPointF(5, 3));
  press(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, QPointF(200, 90)); // outside, the button held
  press(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPointF(200, 90));
  const std::vector<std::pair<UINT, WPARAM>> expected{{WM_RBUTTONDOWN, MK_RBUTTON}, {WM_MOUSEMOVE, MK_RBUTTON},
                                                      {WM_RBUTTONUP, 0}};
  EXPECT_EQ(gListMouse, expected);
  // A left press passed on to the list's own procedure reaches the list: it selects the item.
  gListMouse.clear();
  press(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPointF(5, 3));
  press(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPointF(5, 3));
  ASSERT_FALSE(gListMouse.empty());
  EXPECT_EQ(gListMouse.front().first, UINT(WM_LBUTTONDOWN));
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
  SetWindowLongPtr(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gListOwnProc));
}

TEST_F(WinControls, KeyboardSpeedIsOnTheWindowsScaleAndTheDelayIsNotTold)
{
  int speed = -1, delay = -1;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETKEYBOARDSPEED, 0, &speed, 0));
  // Qt's rate in repeats a second, on the 0..31 scale.
  const int rate = QGuiApplication::styleHints()->keyboardAutoRepeatRate();
  EXPECT_EQ(speed, std::clamp(static_cast<int>(std::lround((rate - 2.5) * 31.0 / 27.5)), 0, 31));
  EXPECT_FALSE(SystemParametersInfo(SPI_GETKEYBOARDDELAY, 0, &delay, 0));
  EXPECT_EQ(delay, -1);
  EXPECT_FALSE(SystemParametersInfo(SPI_GETKEYBOARDSPEED, 0, nullptr, 0));
}

TEST_F(WinControls, ComboAndListAnswerTheirMessages)
{
  HWND combo = Child("COMBOBOX", "", CBS_DROPDOWNLIST | CBS_SORT, 20);
  for (const char *t : {"poire", "Abricot", "banane"})
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BANANE")), 1);
  SendMessage(combo, CB_SETITEMDATA, 2, 77);
  SendMessage(combo, CB_SETCURSEL, 2, 0);
  EXPECT_EQ(GetWindowTextString(combo), "poire");
  EXPECT_EQ(SendMessage(combo, CB_GETITEMDATA, 2, 0), 77);
  EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 9, 0), CB_ERR);
  EXPECT_FALSE(Got(20, CBN_SELCHANGE)); // the program's own change is not notified

  HWND list = Child("LISTBOX", "", LBS_NOTIFY, 21);
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("un"));
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("deux"));
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 1, 0), 4);
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 5, 0), LB_ERR);
}

// The texts of a list and of a combo box come back byte for byte in UTF-8, their lengths in bytes:
// plain ASCII short and long, with the first and last ASCII characters, and with letters beyond.
TEST_F(WinControls, ListAndComboTextsComeBackAsTheirUtf8Bytes)
{
  HWND list = Child("LISTBOX", "", 0, 22);
  HWND combo = Child("COMBOBOX", "", CBS_DROPDOWNLIST, 23);
  const std::vector<std::string> texts{"OBJ00042",
                                       std::string(40, 'x') + "~ !\x7F",
                                       "\x01tab\there",
                                       "Chaise \xC3\xA9t\xC3\xA9",
                                       "\xE2\x82\xAC 12",
                                       "smile \xF0\x9F\x98\x80",
                                       "ascii then \xC3\x80"};
  for (const std::string &text : texts) {
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    char back[128] = {};
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, WPARAM(i), 0), LRESULT(texts[i].size()));
    EXPECT_EQ(SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(back)), LRESULT(texts[i].size()));
    EXPECT_EQ(std::string(back), texts[i]);
    char comboBack[128] = {};
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, WPARAM(i), 0), LRESULT(texts[i].size()));
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(comboBack)),
              LRESULT(texts[i].size()));
    EXPECT_EQ(std::string(comboBack), texts[i]);
  }
}

// A list box's items answer the view's index questions as Qt's own list model does for the same
// rows: rows and columns out of range, and a parent (a list has no children), give no index.
TEST_F(WinControls, AListsItemsAnswerIndexesAsQtsListModel)
{
  HWND list = Child("LISTBOX", "", LBS_NOTIFY, 24);
  auto *view = qobject_cast<QAbstractItemView *>(WidgetOfWindow(list));
  ASSERT_NE(view, nullptr);
  for (const char *item : {"a", "b", "c"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  ShowWindow(host, SW_SHOW);
  view->grab(); // the view told of the items
  QAbstractItemModel *items = view->model();
  ASSERT_EQ(items->rowCount(), 3);
  QStringListModel peer(QStringList{"a", "b", "c"});
  for (const bool child : {false, true}) {
    const QModelIndex parent = child ? items->index(0, 0) : QModelIndex();
    const QModelIndex peerParent = child ? peer.index(0, 0) : QModelIndex();
    for (int row : {-1, 0, 2, 3, 100})
      for (int column : {-1, 0, 1}) {
        const QModelIndex mine = items->index(row, column, parent), theirs = peer.index(row, column, peerParent);
        SCOPED_TRACE(::testing::Message() << "row " << row << ", column " << column << ", child " << child);
        EXPECT_EQ(mine.isValid(), theirs.isValid());
        EXPECT_EQ(mine.row(), theirs.row());
        EXPECT_EQ(mine.column(), theirs.column());
        if (mine.isValid()) {
          EXPECT_EQ(mine.model(), items);
          EXPECT_EQ(mine.data().toString(), theirs.data().toString());
        }
      }
  }
}

// A list filled with thousands of items tells its view once, yet answers every message on the items
// as they stand; LB_INITSTORAGE reserves room for the items to come.
TEST_F(WinControls, ListBoxesFillInOneStepAndKeepTheirWindowsOrder)
{
  HWND sorted = Child("LISTBOX", "", LBS_SORT | LBS_NOTIFY, 22);
  auto *view = qobject_cast<QAbstractItemView *>(WidgetOfWindow(sorted));
  ASSERT_NE(view, nullptr);
  int told = 0;
  QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, view, [&told] { ++told; });
  EXPECT_GE(SendMessage(sorted, LB_INITSTORAGE, 2000, 2000 * 6), 2000);
  char text[16];
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(text, sizeof text, "n%04d", i);
    ASSERT_EQ(SendMessage(sorted, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)), i);
  }
  EXPECT_EQ(SendMessage(sorted, LB_GETCOUNT, 0, 0), 2000);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(view->model()->rowCount(), 2000);
  // Sorted without regard to case, after the items equal to it.
  EXPECT_EQ(SendMessage(sorted, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("N0005")), 6);
  EXPECT_EQ(SendMessage(sorted, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a")), 0);
  EXPECT_EQ(SendMessage(sorted, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("z")), 2002);
  const std::vector<std::pair<int, std::string>> order{{0, "a"}, {6, "n0005"}, {7, "N0005"}, {8, "n0006"}, {2002, "z"}};
  for (const auto &[at, expected] : order) {
    ASSERT_EQ(SendMessage(sorted, LB_GETTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text)), LRESULT(expected.size()));
    EXPECT_EQ(std::string(text), expected) << at;
  }
  EXPECT_EQ(SendMessage(sorted, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("N1999")), 2001);

  // Items appended and not yet told: a paint shows them, item data and insertions in the middle
  // see them.
  HWND plain = Child("LISTBOX", "", LBS_NOTIFY, 23);
  auto *plainView = qobject_cast<QAbstractItemView *>(WidgetOfWindow(plain));
  ASSERT_NE(plainView, nullptr);
  for (const char *item : {"un", "trois"})
    SendMessage(plain, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  ShowWindow(host, SW_SHOW);
  plainView->grab();
  EXPECT_EQ(plainView->model()->rowCount(), 2);
  EXPECT_EQ(SendMessage(plain, LB_INSERTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("quatre")), 2);
  EXPECT_EQ(SendMessage(plain, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("deux")), 1);
  EXPECT_EQ(SendMessage(plain, LB_SETITEMDATA, 3, 44), 0);
  EXPECT_EQ(SendMessage(plain, LB_GETITEMDATA, 3, 0), 44);
  SendMessage(plain, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::string(text), "quatre");
  EXPECT_EQ(SendMessage(plain, LB_DELETESTRING, 0, 0), 3);
  RECT box{};
  ASSERT_EQ(SendMessage(plain, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&box)), 1);
  EXPECT_GT(box.bottom, box.top);

  // The program's selection is not notified, the user's is.
  gCommands.clear();
  EXPECT_EQ(SendMessage(plain, LB_SETCURSEL, 2, 0), 2);
  EXPECT_FALSE(Got(23, LBN_SELCHANGE));
  const QRect first = plainView->visualRect(plainView->model()->index(0, 0));
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, first.center(), plainView->viewport()->mapToGlobal(first.center()), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plainView->viewport(), &event);
  }
  EXPECT_TRUE(Got(23, LBN_SELCHANGE));
  EXPECT_EQ(SendMessage(plain, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessage(plain, LB_RESETCONTENT, 0, 0), 0);
  EXPECT_EQ(SendMessage(plain, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(plain, LB_GETCURSEL, 0, 0), LB_ERR);
}

// A list filled from a source of texts answers every message as the same list filled with
// LB_ADDSTRING does (the oracle: such a list beside it), asking only the texts it needs: those of
// the rows it paints (an owner-drawn list's, whose items are of one height) and of the rows a
// message or the keyboard reaches.
TEST_F(WinControls, AListFilledLazilyAnswersAsTheListFilledItemByItem)
{
  const int count = 3000;
  const auto textOf = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, i % 7 == 3 ? "Z%04d\xC3\xA9" : "n%04d", i);
    return std::string(text);
  };
  std::vector<int> asked;
  const auto fill = [&](HWND list) {
    if (list == nullptr)
      return false;
    return FillListBoxLazily(list, count, [&](int i) {
      asked.push_back(i);
      return textOf(i);
    });
  };
  const auto makeLists = [&](int id) {
    const DWORD style = LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
    HWND byItem = Child("LISTBOX", "", style, id), lazy = Child("LISTBOX", "", style, id + 1);
    MoveWindow(byItem, 0, 0, 80, 100, false);
    MoveWindow(lazy, 100, 0, 80, 100, false);
    SendMessage(lazy, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("before")); // replaced by the fill
    for (int i = 0; i < count; ++i)
      SendMessage(byItem, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(textOf(i).c_str()));
    EXPECT_TRUE(fill(lazy));
    return std::make_pair(byItem, lazy);
  };
  const auto textAt = [](HWND list, int i) {
    char text[32] = "";
    const LRESULT length = SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    return std::to_string(length) + ":" + text;
  };
  const auto same = [&](HWND a, HWND b, const char *step) {
    ASSERT_EQ(SendMessage(a, LB_GETCOUNT, 0, 0), SendMessage(b, LB_GETCOUNT, 0, 0)) << step;
    EXPECT_EQ(SendMessage(a, LB_GETCURSEL, 0, 0), SendMessage(b, LB_GETCURSEL, 0, 0)) << step;
    for (int i = -1; i <= int(SendMessage(a, LB_GETCOUNT, 0, 0)); ++i) {
      ASSERT_EQ(textAt(a, i), textAt(b, i)) << step << " item " << i;
      ASSERT_EQ(SendMessage(a, LB_GETTEXTLEN, WPARAM(i), 0), SendMessage(b, LB_GETTEXTLEN, WPARAM(i), 0)) << i;
      ASSERT_EQ(SendMessage(a, LB_GETITEMDATA, WPARAM(i), 0), SendMessage(b, LB_GETITEMDATA, WPARAM(i), 0)) << i;
    }
  };
  auto [byItem, lazy] = makeLists(30);
  ShowWindow(host, SW_SHOW);
  auto *lazyView = qobject_cast<QAbstractItemView *>(WidgetOfWindow(lazy));
  ASSERT_NE(lazyView, nullptr);
  EXPECT_EQ(SendMessage(lazy, LB_SETCURSEL, 0, 0), 0);
  SendMessage(byItem, LB_SETCURSEL, 0, 0);
  lazyView->grab();
  EXPECT_EQ(lazyView->model()->rowCount(), count);
  // Its first screen asked for the rows it shows, no others.
  ASSERT_FALSE(asked.empty());
  EXPECT_LT(*std::max_element(asked.begin(), asked.end()), 20);

  // Messages that reach rows further on, on both lists, answer alike.
  struct cStep {
    UINT message;
    WPARAM w;
    const char *text;
  };
  const std::vector<cStep> steps{
      // The data of items whose texts were not asked for yet (the pointer is the value kept).
      {LB_GETITEMDATA, 2400, nullptr},      {LB_SETITEMDATA, 2500, "data"}, {LB_GETITEMDATA, 2500, nullptr},
      {LB_SETITEMDATA, 3000, "out"},        {LB_GETITEMDATA, 2999, nullptr}, {LB_GETITEMDATA, 2000, nullptr},
      {LB_FINDSTRING, WPARAM(-1), "z0010"}, {LB_FINDSTRINGEXACT, 100, "N0050"}, {LB_FINDSTRING, 2990, "n00"},
      {LB_SELECTSTRING, WPARAM(-1), "n2999"}, {LB_FINDSTRINGEXACT, WPARAM(-1), "absent"}, {LB_SETCURSEL, 1500, nullptr},
      {LB_GETTEXTLEN, 2998, nullptr},       {LB_SETCURSEL, 3000, nullptr},
  };
  for (const cStep &step : steps)
    EXPECT_EQ(SendMessage(lazy, step.message, step.w, reinterpret_cast<LPARAM>(step.text)),
              SendMessage(byItem, step.message, step.w, reinterpret_cast<LPARAM>(step.text)))
        << step.message << " " << (step.text ? step.text : "");
  same(byItem, lazy, "found");

  // Typing a name selects as in the list filled item by item.
  for (HWND list : {byItem, lazy}) {
    SendMessage(list, LB_SETCURSEL, 0, 0);
    auto *view = qobject_cast<QAbstractItemView *>(WidgetOfWindow(list));
    view->setFocus();
    for (const char *typed : {"z", "0", "0", "2", "4"}) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromLatin1(typed));
      QCoreApplication::sendEvent(view, &press);
    }
  }
  EXPECT_GT(SendMessage(lazy, LB_GETCURSEL, 0, 0), 0);
  same(byItem, lazy, "typed");

  // Changes of the items: every text is taken first, the items change as in the other list.
  for (HWND list : {byItem, lazy}) {
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 2, 0), count - 1);
    EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 5, reinterpret_cast<LPARAM>("inserted")), 5);
    EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("last")), count);
  }
  same(byItem, lazy, "changed");
  asked.clear();
  EXPECT_EQ(SendMessage(lazy, LB_RESETCONTENT, 0, 0), 0);
  EXPECT_EQ(SendMessage(lazy, LB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(asked.empty()); // the source forgotten asks nothing more

  // Refused: a sorted list (its order is its own), another window, a negative count.
  HWND sorted = Child("LISTBOX", "", LBS_SORT, 40);
  EXPECT_FALSE(fill(sorted));
  EXPECT_FALSE(fill(host));
  EXPECT_FALSE(FillListBoxLazily(lazy, -1, textOf));
  EXPECT_EQ(SendMessage(sorted, LB_GETCOUNT, 0, 0), 0);
  // An empty fill empties the list.
  EXPECT_TRUE(FillListBoxLazily(byItem, 0, textOf));
  EXPECT_EQ(SendMessage(byItem, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(WinControls, DestroyingAParentUnbindsEveryChild)
{
  HWND e = Child("EDIT", "x", 0, 30);
  HWND b = Child("BUTTON", "y", 0, 31);
  EXPECT_EQ(GetChildWindows(host).size(), 2u);
  EXPECT_EQ(GetDlgItem(host, 31), b);
  DestroyWindow(host);
  EXPECT_FALSE(IsWindow(e));
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(SendMessage(e, WM_GETTEXTLENGTH, 0, 0), 0);
  host = CreateWindowEx(0, "ControlHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr);
}

TEST_F(WinControls, ResourceTextErrorsNameTheirLineAndSkipOnlyTheirResource)
{
  std::vector<std::string> errors;
  const char *text = "STRINGTABLE\n 61001 \"bon\"\n 61002 pas-de-guillemets\nEND\n"
                     "DIALOG 61003 0 0 10 10 \"Cassé\"\n CONTROL 1 NOCLASS_OK \"x\" 0 0 5 5 WS_NOPE\nEND\n"
                     "DIALOG 61004 0 0 100 40 \"Bon\"\n CONTROL 7 EDIT \"\" 4 4 50 12 WS_TABSTOP|ES_NUMBER\nEND\n"
                     "ACCELERATORS 61005\n VK_F5 300\n O 301 CONTROL\nEND\n";
  EXPECT_FALSE(AddResourceText(text, "test.res", &errors));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("test.res:3:", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1].rfind("test.res:6:", 0), 0u) << errors[1];
  EXPECT_EQ(LoadStringResource(61001).value_or(""), "bon");
  EXPECT_FALSE(DialogResource(61003));
  auto words = DialogResource(61004);
  ASSERT_TRUE(words);
  auto t = ReadDialogTemplate(words->data(), words->size(), nullptr);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->items.size(), 1u);
  EXPECT_EQ(t->items[0].style & ES_NUMBER, ES_NUMBER);
  HACCEL table = LoadAccelerators(61005);
  EXPECT_EQ(FindAccelerator(table, 'O', false, true, false), 301);
  EXPECT_EQ(FindAccelerator(table, 'O', false, false, false), 0);
  EXPECT_EQ(FindAccelerator(table, VK_F1 + 4, false, false, false), 300);
  DestroyAcceleratorTable(table);
}

TEST_F(WinControls, DialogUnitsFollowTheFontMetrics)
{
  const SIZE small = DialogBaseUnits("MS Shell Dlg", 8), large = DialogBaseUnits("MS Shell Dlg", 16);
  EXPECT_GT(small.cx, 0);
  EXPECT_GT(large.cx, small.cx);
  EXPECT_GT(large.cy, small.cy);
}

} // namespace

namespace {

std::vector<std::pair<WPARAM, bool>> gKeysSeen; // (key, Shift held as the key-down was handled)

LRESULT KeyStateHostProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_KEYDOWN && w >= 'A' && w <= 'Z')
    gKeysSeen.emplace_back(w, GetKeyState(VK_SHIFT) < 0);
  return DefWindowProc(h, m, w, l);
}

// The key state a window procedure reads is the state the input handed to the program so far
// carries: Shift held for the key typed after its press, released for the key after its release.
TEST_F(WinControls, KeyStateFollowsTheInputDeliveredSoFar)
{
  RegisterWindowClass("KeyStateHost", &KeyStateHostProc);
  HWND window = CreateWindowEx(0, "KeyStateHost", "keys", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr, 0, nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOW);
  QWidget *w = WidgetOfWindow(window);
  ASSERT_NE(w, nullptr);
  gKeysSeen.clear();
  auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString &text = {}) {
    QKeyEvent e(type, key, mods, text);
    QCoreApplication::sendEvent(w, &e);
  };
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  // As the desktop sends them: a modifier key's event carries the state before it.
  send(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  send(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
  send(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, "A");
  send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  send(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
  send(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, "b");
  EXPECT_EQ(gKeysSeen, (std::vector<std::pair<WPARAM, bool>>{{WPARAM('A'), true}, {WPARAM('B'), false}}));
  // Shift pressed while another program had the keyboard: the pointer move that comes with it
  // carries it.
  auto move = [&](Qt::KeyboardModifiers mods) {
    QMouseEvent e(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton, mods);
    QCoreApplication::sendEvent(w, &e);
  };
  move(Qt::ShiftModifier);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  move(Qt::NoModifier);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  DestroyWindow(window);
}

} // namespace
