// Menus shown on windows, popup menus, accelerators and the scroll bars the program positions,
// with what a Windows program observes of them.
#include "WinCommCtrl.h"
#include "WinInternal.h"
#include "WinMenu.h"
#include "WinPaint.h"
#include "WinQt.h"
#include "WinWindow.h"
#include "MessageLoop.h"

#include "QtTestFixture.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace mdlt::win;

struct cSeen {
  UINT message;
  WPARAM w;
  LPARAM l;
};
std::vector<cSeen> gSeen;
std::vector<MEASUREITEMSTRUCT> gMeasured;
std::vector<DRAWITEMSTRUCT> gDrawn;
HMENU gCheckOnInit = nullptr; // WM_INITMENUPOPUP checks command 11 of this menu
HMENU gSwapOnInit = nullptr;  // WM_INITMENUPOPUP enables command 12 of this menu and greys command 10
HWND gScrollSetter = nullptr; // answers SB_LINEDOWN by moving its vertical bar one step
std::function<void()> gOnInit; // run at each WM_INITMENUPOPUP

LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  switch (m) {
  case WM_COMMAND:
  case WM_INITMENUPOPUP:
  case WM_MENUSELECT:
  case WM_USER + 1:
  case WM_SIZE:
  case WM_HSCROLL:
  case WM_VSCROLL:
  case WM_LBUTTONDOWN:
  case WM_KEYDOWN:
  case WM_SYSCHAR: gSeen.push_back({m, w, l}); break;
  default: break;
  }
  if (m == WM_MEASUREITEM) {
    auto *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(l);
    gMeasured.push_back(*measure);
    measure->itemWidth = 120;
    measure->itemHeight = measure->itemID ? 20 : 6;
    // Answered 0 on purpose: the menu reads the size back whatever the answer, as on Windows (the
    // studio's window procedure answers 0 to every message it handles; its items once fell back to
    // plain ones for that).
    return 0;
  }
  if (m == WM_DRAWITEM) {
    auto *draw = reinterpret_cast<DRAWITEMSTRUCT *>(l);
    gDrawn.push_back(*draw);
    HBRUSH brush = CreateSolidBrush((draw->itemState & ODS_SELECTED) ? RGB(200, 0, 0) : RGB(0, 200, 0));
    FillRect(draw->hDC, &draw->rcItem, brush);
    DeleteObject(brush);
    return 1;
  }
  if (m == WM_INITMENUPOPUP && gOnInit)
    gOnInit();
  if (m == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(w) == gCheckOnInit)
    CheckMenuItem(gCheckOnInit, 11, MF_CHECKED);
  if (m == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(w) == gSwapOnInit) {
    EnableMenuItem(gSwapOnInit, 12, MF_ENABLED);
    EnableMenuItem(gSwapOnInit, 10, MF_GRAYED);
  }
  if ((m == WM_VSCROLL || m == WM_HSCROLL) && h == gScrollSetter && LOWORD(w) == SB_LINEDOWN) {
    const int bar = m == WM_VSCROLL ? SB_VERT : SB_HORZ;
    SetScrollPos(l ? reinterpret_cast<HWND>(l) : h, l ? SB_CTL : bar, GetScrollPos(l ? reinterpret_cast<HWND>(l) : h, l ? SB_CTL : bar) + 1, true);
  }
  return DefWindowProc(h, m, w, l);
}

class MenusAndScrolling : public mdlt::testing::QtTestFixture {
protected:
  static void SetUpTestSuite()
  {
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("MenuFrame", &FrameProc);
  }
  void SetUp() override
  {
    gSeen.clear();
    gCheckOnInit = nullptr;
    gSwapOnInit = nullptr;
    gScrollSetter = nullptr;
    gOnInit = nullptr;
    frame = CreateWindowEx(0, "MenuFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, nullptr, 0, nullptr);
    ASSERT_TRUE(frame);
    gSeen.clear();
  }
  void TearDown() override { DestroyWindow(frame); }
  static std::vector<cSeen> Seen(UINT message)
  {
    std::vector<cSeen> out;
    for (const cSeen &s : gSeen)
      if (s.message == message)
        out.push_back(s);
    return out;
  }
  // The one WM_COMMAND of `command` seen (its high word `code`), or none when `command` is 0.
  static void ExpectCommandSent(int command, WORD code, const std::string &what)
  {
    const auto commands = Seen(WM_COMMAND);
    if (!command) {
      EXPECT_TRUE(commands.empty()) << what;
      return;
    }
    ASSERT_EQ(commands.size(), 1u) << what;
    EXPECT_EQ(commands[0].w, MAKEWPARAM(static_cast<WORD>(command), code)) << what;
  }
  HMENU MakeBar()
  {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 10, "&Ouvrir...\tCtrl+O");
    AppendMenu(file, MF_STRING, 11, "&Grille");
    AppendMenu(file, MF_SEPARATOR, 0, nullptr);
    AppendMenu(file, MF_STRING | MF_GRAYED, 12, "&Imprimer");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&Fichier");
    AppendMenu(bar, MF_STRING, 20, "&Aide");
    return bar;
  }
  HWND frame = nullptr;
};

TEST_F(MenusAndScrolling, MenuBarTakesItsRoomFromTheClientArea)
{
  RECT before;
  GetClientRect(frame, &before);
  HMENU bar = MakeBar();
  ASSERT_TRUE(SetMenu(frame, bar));
  EXPECT_EQ(GetMenu(frame), bar);
  auto *menuBar = qobject_cast<QMenuBar *>(MenuBarWidgetOf(frame));
  ASSERT_TRUE(menuBar);
  ASSERT_EQ(menuBar->actions().size(), 2);
  EXPECT_EQ(menuBar->actions()[0]->text(), "&Fichier");
  const int height = menuBar->height();
  EXPECT_GT(height, 10);
  RECT after;
  GetClientRect(frame, &after);
  EXPECT_EQ(after.bottom, before.bottom - height);
  EXPECT_EQ(after.right, before.right);
  // The window is told of its smaller client area.
  ASSERT_FALSE(Seen(WM_SIZE).empty());
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(Seen(WM_SIZE).back().l)), after.bottom);
  // A child at client (0, 0) sits under the bar, and client coordinates agree with the screen.
  HWND child = CreateWindowEx(0, "STATIC", "x", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, frame, 1, nullptr);
  EXPECT_EQ(WidgetOfWindow(child)->y(), height);
  POINT origin{0, 0};
  ClientToScreen(frame, &origin);
  RECT childRect;
  GetWindowRect(child, &childRect);
  EXPECT_EQ(origin.x, childRect.left);
  EXPECT_EQ(origin.y, childRect.top);
  POINT back = origin;
  ScreenToClient(frame, &back);
  EXPECT_EQ(back.y, 0);
  // Taking the bar away gives the room back.
  SetMenu(frame, nullptr);
  RECT restored;
  GetClientRect(frame, &restored);
  EXPECT_EQ(restored.bottom, before.bottom);
  EXPECT_EQ(WidgetOfWindow(child)->y(), 0);
  DestroyMenu(bar);
}

TEST_F(MenusAndScrolling, MenuBarPopupsShowTheStatesSetAtInitAndPostTheirCommand)
{
  HMENU bar = MakeBar();
  SetMenu(frame, bar);
  auto *menuBar = qobject_cast<QMenuBar *>(MenuBarWidgetOf(frame));
  QMenu *file = menuBar->actions()[0]->menu();
  ASSERT_TRUE(file);
  gCheckOnInit = GetSubMenu(bar, 0);
  gSeen.clear();
  emit file->aboutToShow();
  ASSERT_EQ(Seen(WM_INITMENUPOPUP).size(), 1u);
  EXPECT_EQ(reinterpret_cast<HMENU>(Seen(WM_INITMENUPOPUP)[0].w), GetSubMenu(bar, 0));
  const auto actions = file->actions();
  ASSERT_EQ(actions.size(), 4);
  EXPECT_TRUE(actions[1]->isChecked()); // checked by the program during WM_INITMENUPOPUP
  EXPECT_FALSE(actions[3]->isEnabled());
  EXPECT_EQ(actions[0]->text(), "&Ouvrir...\tCtrl+O");
  EXPECT_TRUE(actions[0]->shortcut().isEmpty()); // the accelerator table is the only shortcut
  actions[0]->trigger();
  EXPECT_TRUE(Seen(WM_COMMAND).empty()); // posted, as Windows does once the menu has closed
  ProcessEvents();
  ASSERT_EQ(Seen(WM_COMMAND).size(), 1u);
  EXPECT_EQ(Seen(WM_COMMAND)[0].w, MAKEWPARAM(10, 0));
  // The menu closes: the window is told its menu loop ended.
  EXPECT_TRUE(Seen(WM_MENUSELECT).empty());
  emit file->aboutToHide();
  ASSERT_EQ(Seen(WM_MENUSELECT).size(), 1u);
  EXPECT_EQ(Seen(WM_MENUSELECT)[0].w, MAKEWPARAM(0, 0xFFFF));
  EXPECT_EQ(Seen(WM_MENUSELECT)[0].l, 0);
  // A changed bar shows after DrawMenuBar.
  EnableMenuItem(bar, 0, MF_BYPOSITION | MF_GRAYED);
  DrawMenuBar(frame);
  EXPECT_FALSE(menuBar->actions()[0]->isEnabled());
  SetMenu(frame, nullptr);
  DestroyMenu(bar);
}

TEST_F(MenusAndScrolling, DrawMenuBarRemakesTheBarOnlyWhenAnItemChanged)
{
  HMENU bar = MakeBar();
  SetMenu(frame, bar);
  auto *menuBar = qobject_cast<QMenuBar *>(MenuBarWidgetOf(frame));
  ASSERT_TRUE(menuBar);
  const auto entries = [menuBar] {
    std::string shown;
    for (QAction *a : menuBar->actions())
      shown += (shown.empty() ? "" : " | ") + std::string(a->isEnabled() ? "" : "(grey)") + a->text().toStdString();
    return shown;
  };
  // Unchanged items: the entries stay as they are, an open popup with them.
  QAction *file = menuBar->actions()[0];
  DrawMenuBar(frame);
  SetMenu(frame, bar);
  EXPECT_EQ(menuBar->actions()[0], file);
  EXPECT_EQ(entries(), "&Fichier | &Aide");

  HMENU other = CreatePopupMenu(), first = GetSubMenu(bar, 0);
  AppendMenu(other, MF_STRING, 30, "&Nouveau");
  const struct {
    const char *change;
    std::function<void()> make;
    std::string shown;
  } cases[] = {
      {"text", [&] { SetMenuItemText(bar, 1, MF_BYPOSITION, "&Aide !"); }, "&Fichier | &Aide !"},
      {"state", [&] { EnableMenuItem(bar, 1, MF_BYPOSITION | MF_GRAYED); }, "&Fichier | (grey)&Aide !"},
      {"added", [&] { AppendMenu(bar, MF_STRING, 21, "&Outils"); }, "&Fichier | (grey)&Aide ! | &Outils"},
      {"removed", [&] { DeleteMenu(bar, 1, MF_BYPOSITION); }, "&Fichier | &Outils"},
      {"command", [&] {
         MENUITEMINFO info;
         info.fMask = MIIM_ID;
         info.wID = 22;
         SetMenuItemInfo(bar, 1, true, &info);
       }, "&Fichier | &Outils"},
      {"popup", [&] {
         RemoveMenu(bar, 0, MF_BYPOSITION);
         InsertMenu(bar, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(other), "&Fichier");
       }, "&Fichier | &Outils"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    DrawMenuBar(frame);
    EXPECT_EQ(entries(), c.shown);
  }
  // The last two changes show in what the entries do: the new command is posted, and the popup
  // at the first place is the new one.
  gSeen.clear();
  menuBar->actions()[1]->trigger();
  ProcessEvents();
  ASSERT_EQ(Seen(WM_COMMAND).size(), 1u);
  EXPECT_EQ(Seen(WM_COMMAND)[0].w, MAKEWPARAM(22, 0));
  QMenu *popup = menuBar->actions()[0]->menu();
  ASSERT_TRUE(popup);
  emit popup->aboutToShow();
  ASSERT_EQ(Seen(WM_INITMENUPOPUP).size(), 1u);
  EXPECT_EQ(reinterpret_cast<HMENU>(Seen(WM_INITMENUPOPUP)[0].w), other);
  ASSERT_EQ(popup->actions().size(), 1);
  EXPECT_EQ(popup->actions()[0]->text(), "&Nouveau");
  SetMenu(frame, nullptr);
  DestroyMenu(bar);
  DestroyMenu(first);
}

// Each filling of the bar, and each opening of a menu with submenus, makes the popups anew: the
// ones made before must go, or every page switch and every opening leaves menus behind, or one
// still open or opening must stay until it closes.
TEST_F(MenusAndScrolling, PopupsMadeAgainLetTheOldOnesGoOnceTheyAreClosed)
{
  HMENU bar = MakeBar(), file = GetSubMenu(bar, 0), recent = CreatePopupMenu();
  AppendMenu(recent, MF_STRING, 40, "&1 plan.mdl");
  AppendMenu(file, MF_POPUP, reinterpret_cast<uintptr_t>(recent), "&Récents");
  SetMenu(frame, bar);
  auto *menuBar = qobject_cast<QMenuBar *>(MenuBarWidgetOf(frame));
  ASSERT_TRUE(menuBar);
  // The bar's own overflow menu is Qt's and has no title; the program's popups all have one.
  const auto menusLeft = [menuBar] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int count = 0;
    for (QMenu *menu : menuBar->findChildren<QMenu *>())
      count += !menu->title().isEmpty();
    return count;
  };
  const auto open = [](QMenu *menu) {
    emit menu->aboutToShow();
    return menu;
  };
  QMenu *first = menuBar->actions()[0]->menu();
  ASSERT_TRUE(first);
  for (int i = 0; i < 5; ++i)
    open(first);
  EXPECT_EQ(menusLeft(), 2); // the bar's popup and the one submenu of its last filling
  ASSERT_EQ(first->actions().size(), 5);
  QMenu *sub = first->actions()[4]->menu();
  ASSERT_TRUE(sub);
  open(sub);
  ASSERT_EQ(sub->actions().size(), 1);
  EXPECT_EQ(sub->actions()[0]->text(), "&1 plan.mdl");

  // Real refills of the bar (its second entry's text changes each time).
  for (int i = 0; i < 5; ++i) {
    SetMenuItemText(bar, 1, MF_BYPOSITION, i % 2 ? "&Aide" : "&Aide !");
    DrawMenuBar(frame);
    open(menuBar->actions()[0]->menu());
  }
  EXPECT_EQ(menusLeft(), 2);
  QPointer<QMenu> shown = menuBar->actions()[0]->menu();
  ASSERT_TRUE(shown);

  // A popup open while the bar is filled again stays until it closes.
  shown->popup(QPoint(20, 20));
  ProcessEvents();
  SetMenuItemText(bar, 1, MF_BYPOSITION, "&Aide ?");
  DrawMenuBar(frame);
  EXPECT_EQ(menusLeft(), 3);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->isVisible());
  shown->hide();
  ProcessEvents();
  EXPECT_FALSE(shown);
  EXPECT_EQ(menusLeft(), 1); // the new bar's popup, not opened yet

  // So does one whose program fills the bar again while it is told the popup opens.
  QPointer<QMenu> opening = menuBar->actions()[0]->menu();
  ASSERT_TRUE(opening);
  gOnInit = [this, bar] {
    SetMenuItemText(bar, 1, MF_BYPOSITION, "&Aide");
    DrawMenuBar(frame);
    gOnInit = nullptr;
  };
  opening->popup(QPoint(20, 20));
  ProcessEvents();
  ASSERT_TRUE(opening);
  EXPECT_TRUE(opening->isVisible());
  EXPECT_EQ(opening->actions().size(), 5); // filled as it opened
  opening->hide();
  ProcessEvents();
  EXPECT_FALSE(opening);
  EXPECT_EQ(menusLeft(), 1);
  SetMenu(frame, nullptr);
  DestroyMenu(bar);
}

TEST_F(MenusAndScrolling, TrackPopupMenuAnswersOrPostsTheChoice)
{
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 31, "Un");
  AppendMenu(popup, MF_STRING, 32, "Deux");
  PopupMenuPresenter old = SetPopupMenuPresenter([](HMENU, POINT) -> UINT { return 32; });
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, 5, 5, frame), 32);
  EXPECT_EQ(Seen(WM_INITMENUPOPUP).size(), 1u); // the owner prepares the popup first
  // and hears when the menu has closed
  ASSERT_EQ(Seen(WM_MENUSELECT).size(), 1u);
  EXPECT_EQ(Seen(WM_MENUSELECT)[0].w, MAKEWPARAM(0, 0xFFFF));
  EXPECT_EQ(Seen(WM_MENUSELECT)[0].l, 0);
  ProcessEvents();
  EXPECT_TRUE(Seen(WM_COMMAND).empty());
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 5, 5, frame), 1);
  ProcessEvents();
  ASSERT_EQ(Seen(WM_COMMAND).size(), 1u);
  EXPECT_EQ(LOWORD(Seen(WM_COMMAND)[0].w), 32);
  SetPopupMenuPresenter([](HMENU, POINT) -> UINT { return 0; }); // dismissed
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 5, 5, frame), 0);
  SetPopupMenuPresenter(std::move(old));
  // Check and enable states as the program reads them back.
  EXPECT_EQ(CheckMenuItem(popup, 31, MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(GetMenuState(popup, 31, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(EnableMenuItem(popup, 1, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(GetMenuState(popup, 32, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(GetMenuState(popup, 99, MF_BYCOMMAND), 0xFFFFFFFFu);
  DestroyMenu(popup);
}

TEST_F(MenusAndScrolling, PendingMouseInputIsRemovedAndTheRestStaysInItsOrder)
{
  ShowWindow(frame, SW_SHOW);
  ProcessEvents();
  gSeen.clear();
  QWidget *widget = WidgetOfWindow(frame);
  ASSERT_NE(widget, nullptr);
  const auto press = [widget] {
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, QPointF(20, 40), QPointF(20, 40),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  };
  PostMessage(frame, WM_USER + 1, 1, 0);
  press();
  PostMessage(frame, WM_USER + 1, 2, 0);
  press();
  EXPECT_EQ(RemovePendingMouseInput(), 2);
  EXPECT_TRUE(gSeen.empty()) << "nothing is dispatched while removing";
  ProcessEvents();
  ASSERT_EQ(Seen(WM_USER + 1).size(), 2u);
  EXPECT_EQ(Seen(WM_USER + 1)[0].w, 1u);
  EXPECT_EQ(Seen(WM_USER + 1)[1].w, 2u);
  EXPECT_TRUE(Seen(WM_LBUTTONDOWN).empty());
  // Without the removal the press arrives (the test's own control).
  press();
  ProcessEvents();
  EXPECT_EQ(Seen(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(RemovePendingMouseInput(), 0);
}

TEST_F(MenusAndScrolling, TranslateAcceleratorSendsCommandsOfEnabledItems)
{
  HMENU bar = MakeBar();
  SetMenu(frame, bar);
  HACCEL table = CreateAcceleratorTable({cAccelerator{FVIRTKEY | FCONTROL, 'O', 10},
                                         cAccelerator{FVIRTKEY, VK_F1 + 4, 12},
                                         cAccelerator{FVIRTKEY | FALT, 'X', 40},
                                         cAccelerator{0, '+', 41}});
  struct {
    UINT message;
    WPARAM key;
    bool control;
    int answer;
    int command; // sent, 0 = none
  } const cases[] = {
      {WM_KEYDOWN, 'O', true, 1, 10},     {WM_KEYDOWN, 'O', false, 0, 0}, // the modifiers must match
      {WM_KEYDOWN, VK_F1 + 4, false, 1, 0},   // greyed item: taken, nothing sent
      {WM_SYSKEYDOWN, 'X', false, 1, 40}, // Alt: a system key
      {WM_CHAR, '+', false, 1, 41},       {WM_CHAR, '-', false, 0, 0}, {WM_KEYUP, 'O', true, 0, 0},
  };
  for (const auto &c : cases) {
    gSeen.clear();
    SetKeyDown(VK_CONTROL, c.control);
    MSG msg{frame, c.message, c.key, 0};
    EXPECT_EQ(TranslateAccelerator(frame, table, &msg), c.answer) << c.message << " " << c.key;
    ExpectCommandSent(c.command, 1, std::to_string(c.key));
  }
  SetKeyDown(VK_CONTROL, false);
  DestroyAcceleratorTable(table);
  SetMenu(frame, nullptr);
  DestroyMenu(bar);
}

// An accelerator lets the program set its item's state first, as opening the menu would: the
// state left from the last time the menu was open does not decide.
TEST_F(MenusAndScrolling, TranslateAcceleratorAsksTheItemsStateOfItsPopupFirst)
{
  HMENU bar = CreateMenu();
  AppendMenu(bar, MF_STRING, 20, "&Aide");
  HMENU outer = CreatePopupMenu();
  HMENU file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 10, "&Ouvrir...\tCtrl+O");
  AppendMenu(file, MF_STRING | MF_GRAYED, 12, "&Imprimer");
  AppendMenu(outer, MF_STRING, 30, "&Nouveau");
  AppendMenu(outer, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&Fichier");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(outer), "&Document");
  SetMenu(frame, bar);
  gSwapOnInit = file;
  HACCEL table = CreateAcceleratorTable({cAccelerator{FVIRTKEY | FCONTROL, 'O', 10},
                                         cAccelerator{FVIRTKEY, VK_F1 + 4, 12}, cAccelerator{FVIRTKEY, VK_F1, 20}});
  struct {
    WPARAM key;
    bool control;
    int command; // sent, 0 = none
    size_t popupsInitialised;
  } const cases[] = {
      {VK_F1 + 4, false, 12, 2}, // greyed when the menu was made, enabled by the program now
      {'O', true, 0, 2},         // enabled when the menu was made, greyed by the program now
      {VK_F1, false, 20, 0},     // an item of the bar itself: no popup to open
  };
  for (const auto &c : cases) {
    gSeen.clear();
    SetKeyDown(VK_CONTROL, c.control);
    MSG msg{frame, WM_KEYDOWN, c.key, 0};
    EXPECT_EQ(TranslateAccelerator(frame, table, &msg), 1) << c.key;
    ExpectCommandSent(c.command, 1, std::to_string(c.key));
    const auto inits = Seen(WM_INITMENUPOPUP);
    ASSERT_EQ(inits.size(), c.popupsInitialised) << c.key;
    if (c.popupsInitialised == 2) {
      // Outermost first, each with its position in its parent.
      EXPECT_EQ(reinterpret_cast<HMENU>(inits[0].w), outer);
      EXPECT_EQ(LOWORD(static_cast<uintptr_t>(inits[0].l)), 1);
      EXPECT_EQ(reinterpret_cast<HMENU>(inits[1].w), file);
      EXPECT_EQ(LOWORD(static_cast<uintptr_t>(inits[1].l)), 1);
    }
  }
  SetKeyDown(VK_CONTROL, false);
  DestroyAcceleratorTable(table);
  SetMenu(frame, nullptr);
  DestroyMenu(bar);
}

TEST_F(MenusAndScrolling, PostedKeysPassTheMainWindowsAcceleratorsOnceBeforeDelivery)
{
  HWND child = CreateWindowEx(0, "MenuFrame", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame, 0, nullptr);
  ASSERT_TRUE(child);
  HACCEL table = CreateAcceleratorTable({cAccelerator{FALT, 'G', 50}, cAccelerator{FVIRTKEY, VK_F1 + 2, 51}});
  cMessageLoopState &loop = MessageLoopState();
  const cMessageLoopState saved = loop;
  loop.mainWindow = frame;
  loop.accelerators = table;
  SetActiveWindow(frame);
  ProcessEvents();
  ASSERT_EQ(GetActiveWindow(), frame);
  constexpr LPARAM kAltContext = static_cast<LPARAM>(0xE0000001u);
  struct {
    HWND to;
    UINT message;
    WPARAM key;
    int command;   // sent to the main window, 0 = none
    bool delivered; // the message reached its window
  } const cases[] = {
      {frame, WM_SYSCHAR, 'G', 50, false}, // a character entry with Alt: taken
      {frame, WM_SYSCHAR, 'H', 0, true},   // no entry: delivered as posted
      {child, WM_SYSCHAR, 'G', 50, false}, // posted to another window: the command still goes to the main one
      {child, WM_KEYDOWN, VK_F1 + 2, 51, false},
      {child, WM_USER + 1, 'G', 0, true}, // not a key
  };
  for (const auto &c : cases) {
    gSeen.clear();
    ASSERT_TRUE(PostMessage(c.to, c.message, c.key, kAltContext));
    EXPECT_TRUE(gSeen.empty()) << "posted, not sent";
    ProcessEvents();
    ExpectCommandSent(c.command, 1, std::to_string(c.key));
    EXPECT_EQ(Seen(c.message).size(), c.delivered ? 1u : 0u) << c.message << " " << c.key;
  }
  // Without a table (the main window inactive) the key is delivered untouched.
  loop.accelerators = nullptr;
  gSeen.clear();
  PostMessage(child, WM_SYSCHAR, 'G', kAltContext);
  ProcessEvents();
  EXPECT_TRUE(Seen(WM_COMMAND).empty());
  EXPECT_EQ(Seen(WM_SYSCHAR).size(), 1u);
  loop = saved;
  DestroyAcceleratorTable(table);
  DestroyWindow(child);
}

TEST_F(MenusAndScrolling, AltCharactersOpenTheMenuBarItemOfTheirMnemonic)
{
  ShowWindow(frame, SW_SHOW);
  HMENU bar = MakeBar();
  SetMenu(frame, bar);
  auto *menuBar = qobject_cast<QMenuBar *>(MenuBarWidgetOf(frame));
  ASSERT_TRUE(menuBar);
  QMenu *file = menuBar->actions()[0]->menu();
  ASSERT_TRUE(file);
  constexpr LPARAM kAlt = static_cast<LPARAM>(0xE0000001u), kNoAlt = 1;
  struct {
    WPARAM character;
    LPARAM flags;
    bool fileOpens;
    int command; // posted, 0 = none
  } const cases[] = {
      {'F', kAlt, true, 0}, {'f', kAlt, true, 0}, // either case
      {'A', kAlt, false, 20},                      // a plain item of the bar sends its command
      {'Z', kAlt, false, 0},                       // no such mnemonic
      {'F', kNoAlt, false, 0},                     // not a menu key without Alt
  };
  for (const auto &c : cases) {
    gSeen.clear();
    SendMessage(frame, WM_SYSCHAR, c.character, c.flags);
    ProcessEvents();
    EXPECT_EQ(file->isVisible(), c.fileOpens) << char(c.character);
    ExpectCommandSent(c.command, 0, std::string(1, char(c.character))); // a menu's command
    file->hide();
    menuBar->setActiveAction(nullptr);
    ProcessEvents();
  }
  SetMenu(frame, nullptr);
  DestroyMenu(bar);
}

TEST_F(MenusAndScrolling, ScrollBarControlMovesOnlyWhenTheProgramSetsIt)
{
  HWND bar = CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 17, 200, frame, 5, nullptr);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = 99;
  info.nPage = 10;
  info.nPos = 95; // beyond nMax - nPage + 1: pulled back
  EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &info, true), 90);
  SCROLLINFO back;
  back.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &back));
  EXPECT_EQ(back.nMax, 99); // the maximum includes the page
  EXPECT_EQ(back.nPage, 10u);
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 20, true), 90);
  // The user's click on the arrow: the owner hears it and nothing moves by itself.
  ScrollBarUserAction(bar, SB_CTL, SB_LINEDOWN, 0);
  ASSERT_EQ(Seen(WM_VSCROLL).size(), 1u);
  EXPECT_EQ(LOWORD(Seen(WM_VSCROLL)[0].w), SB_LINEDOWN);
  EXPECT_EQ(reinterpret_cast<HWND>(Seen(WM_VSCROLL)[0].l), bar);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 20);
  auto *widget = qobject_cast<QScrollBar *>(WidgetOfWindow(bar));
  EXPECT_EQ(widget->sliderPosition(), 20);
  // An owner that answers moves it.
  gScrollSetter = frame;
  ScrollBarUserAction(bar, SB_CTL, SB_LINEDOWN, 0);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 21);
  EXPECT_EQ(widget->sliderPosition(), 21);
  gScrollSetter = nullptr;
  // A dragged thumb follows the mouse and goes back when let go without the program's word.
  gSeen.clear();
  ScrollBarUserAction(bar, SB_CTL, SB_THUMBTRACK, 60);
  EXPECT_EQ(widget->sliderPosition(), 60);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 21);
  ScrollBarUserAction(bar, SB_CTL, SB_THUMBPOSITION, 60);
  std::vector<WORD> codes;
  for (const cSeen &s : Seen(WM_VSCROLL))
    codes.push_back(LOWORD(s.w));
  EXPECT_EQ(codes, (std::vector<WORD>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
  EXPECT_EQ(static_cast<int16_t>(HIWORD(Seen(WM_VSCROLL)[0].w)), 60);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 21);
  EXPECT_EQ(widget->sliderPosition(), 21);
}

TEST_F(MenusAndScrolling, WindowScrollBarsTakeRoomAndTellTheirOwner)
{
  HWND view = CreateWindowEx(0, "MenuFrame", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0, 200, 150, frame,
                             7, nullptr);
  RECT client;
  GetClientRect(view, &client);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(client.right, 200 - bar);
  EXPECT_EQ(client.bottom, 150 - bar);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_POS;
  info.nMin = 0;
  info.nMax = 100;
  info.nPos = 50;
  SetScrollInfo(view, SB_VERT, &info, true);
  SetScrollInfo(view, SB_HORZ, &info, true);
  EXPECT_EQ(GetScrollPos(view, SB_VERT), 50);
  gSeen.clear();
  ScrollBarUserAction(view, SB_VERT, SB_LINEDOWN, 0);
  ASSERT_EQ(Seen(WM_VSCROLL).size(), 1u);
  EXPECT_EQ(Seen(WM_VSCROLL)[0].l, 0); // a window's own bar: no control handle
  EXPECT_EQ(GetScrollPos(view, SB_VERT), 50);
  // Hiding both gives the client area back and says so.
  gSeen.clear();
  EXPECT_TRUE(ShowScrollBar(view, SB_BOTH, false));
  GetClientRect(view, &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 150);
  ASSERT_FALSE(Seen(WM_SIZE).empty());
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(Seen(WM_SIZE).back().l)), 200);
  EXPECT_EQ(GetWindowLongPtr(view, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
  // A window without scroll bars has no scroll information.
  HWND plain = CreateWindowEx(0, "MenuFrame", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame, 8, nullptr);
  SCROLLINFO none;
  none.fMask = SIF_ALL;
  EXPECT_FALSE(GetScrollInfo(plain, SB_VERT, &none));
}

TEST_F(MenusAndScrolling, OwnedWindowsStayEnabledWhenTheirOwnerIsDisabled)
{
  HWND owned = CreateWindowEx(0, "MenuFrame", "owned", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, frame, 0, nullptr);
  EnableWindow(frame, false); // what a modal dialog does to its owner
  EXPECT_FALSE(IsWindowEnabled(frame));
  EXPECT_FALSE(WidgetOfWindow(frame)->isEnabled());
  EXPECT_TRUE(WidgetOfWindow(owned)->isEnabled());
  HWND later = CreateWindowEx(0, "MenuFrame", "later", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, frame, 0, nullptr);
  EXPECT_TRUE(WidgetOfWindow(later)->isEnabled());
  HWND child = CreateWindowEx(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, frame, 3, nullptr);
  EXPECT_FALSE(WidgetOfWindow(child)->isEnabled()); // a child goes with its parent
  EnableWindow(frame, true);
  EXPECT_TRUE(WidgetOfWindow(child)->isEnabled());
  EXPECT_TRUE(WidgetOfWindow(owned)->isEnabled());
}

TEST_F(MenusAndScrolling, MenuItemInfoReadsAndChangesTypeStateIdDataAndText)
{
  HMENU bar = MakeBar();
  HMENU file = GetSubMenu(bar, 0);
  MENUITEMINFO info;
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_SUBMENU;
  ASSERT_TRUE(GetMenuItemInfo(bar, 12, false, &info)); // by command, through the submenus
  EXPECT_EQ(info.fType, MFT_STRING);
  EXPECT_EQ(info.fState, MFS_GRAYED);
  EXPECT_EQ(info.wID, 12u);
  EXPECT_EQ(info.dwItemData, 0u);
  ASSERT_TRUE(GetMenuItemInfo(bar, 0, true, &info));
  EXPECT_EQ(info.hSubMenu, file);
  ASSERT_TRUE(GetMenuItemInfo(file, 2, true, &info));
  EXPECT_EQ(info.fType, MFT_SEPARATOR);

  // The type changes and the text stays; the data is the program's.
  MENUITEMINFO change;
  change.fMask = MIIM_FTYPE | MIIM_DATA;
  change.fType = MFT_OWNERDRAW;
  change.dwItemData = 77;
  ASSERT_TRUE(SetMenuItemInfo(file, 10, false, &change));
  EXPECT_TRUE(GetMenuState(file, 10, MF_BYCOMMAND) & MF_OWNERDRAW);
  EXPECT_EQ(GetMenuItem(file, 10, MF_BYCOMMAND)->data, 77u);
  char text[32];
  GetMenuString(file, 10, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&Ouvrir...\tCtrl+O");
  change.fMask = MIIM_FTYPE;
  change.fType = MFT_STRING;
  ASSERT_TRUE(SetMenuItemInfo(file, 0, true, &change));
  EXPECT_FALSE(GetMenuState(file, 10, MF_BYCOMMAND) & MF_OWNERDRAW);
  EXPECT_EQ(GetMenuItem(file, 10, MF_BYCOMMAND)->data, 77u);
  // A separator keeps no command.
  change.fType = MFT_SEPARATOR;
  ASSERT_TRUE(SetMenuItemInfo(file, 1, true, &change));
  EXPECT_EQ(GetMenuItemID(file, 1), 0u);
  EXPECT_EQ(GetMenuState(file, 11, MF_BYCOMMAND), 0xFFFFFFFFu);
  // State, id and text.
  change.fMask = MIIM_STATE | MIIM_ID | MIIM_STRING;
  change.fState = MFS_CHECKED;
  change.wID = 99;
  char neu[] = "Neu";
  change.dwTypeData = neu;
  ASSERT_TRUE(SetMenuItemInfo(file, 12, false, &change));
  EXPECT_EQ(GetMenuItemID(file, 3), 99u);
  EXPECT_EQ(GetMenuState(file, 99, MF_BYCOMMAND) & (MF_CHECKED | MF_GRAYED), MF_CHECKED);
  MENUITEMINFO read;
  read.fMask = MIIM_STRING;
  ASSERT_TRUE(GetMenuItemInfo(file, 0, true, &read));
  EXPECT_EQ(read.cch, 17u); // the length, asked without a buffer
  char small[5];
  read.dwTypeData = small;
  read.cch = sizeof small;
  ASSERT_TRUE(GetMenuItemInfo(file, 0, true, &read));
  EXPECT_STREQ(small, "&Ouv");
  EXPECT_EQ(read.cch, 4u);
  ASSERT_TRUE(GetMenuItemInfo(file, 99, false, &read));
  EXPECT_STREQ(small, "Neu");

  // Errors: a wrong size, a missing item, a dead menu, a dead submenu.
  MENUITEMINFO wrong;
  wrong.cbSize = 12;
  EXPECT_FALSE(GetMenuItemInfo(file, 0, true, &wrong));
  EXPECT_FALSE(SetMenuItemInfo(file, 0, true, &wrong));
  EXPECT_FALSE(GetMenuItemInfo(file, 9, true, &info));
  EXPECT_FALSE(GetMenuItemInfo(file, 4242, false, &info));
  MENUITEMINFO dead;
  dead.fMask = MIIM_SUBMENU;
  dead.hSubMenu = reinterpret_cast<HMENU>(uintptr_t{0x7777});
  EXPECT_FALSE(SetMenuItemInfo(bar, 0, true, &dead));
  EXPECT_EQ(GetSubMenu(bar, 0), file);
  DestroyMenu(bar);
  EXPECT_FALSE(GetMenuItemInfo(bar, 0, true, &info));
}

TEST_F(MenusAndScrolling, OwnerDrawnItemsAreMeasuredAndDrawnByTheWindow)
{
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenu(file, MF_OWNERDRAW, 10, "Un");
  AppendMenu(file, MF_OWNERDRAW | MF_SEPARATOR, 0, nullptr);
  AppendMenu(file, MF_OWNERDRAW | MF_GRAYED, 12, "Trois");
  AppendMenu(file, MF_OWNERDRAW | MF_CHECKED, 13, "Quatre");
  AppendMenu(file, MF_STRING, 14, "Cinq");
  MENUITEMINFO data;
  data.fMask = MIIM_DATA;
  data.dwItemData = 55;
  SetMenuItemInfo(file, 10, false, &data);
  AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&Fichier");
  SetMenu(frame, bar);
  QMenu *popup = qobject_cast<QMenuBar *>(MenuBarWidgetOf(frame))->actions()[0]->menu();
  ASSERT_TRUE(popup);
  gMeasured.clear();
  emit popup->aboutToShow();
  const auto actions = popup->actions();
  ASSERT_EQ(actions.size(), 5);
  ASSERT_EQ(gMeasured.size(), 4u); // every owner-drawn item, the separator too
  EXPECT_EQ(gMeasured[0].CtlType, ODT_MENU);
  EXPECT_EQ(gMeasured[0].itemID, 10u);
  EXPECT_EQ(gMeasured[0].itemData, 55u);
  EXPECT_EQ(gMeasured[1].itemID, 0u);
  auto widgetOf = [](QAction *a) {
    auto *wa = qobject_cast<QWidgetAction *>(a);
    return wa ? wa->defaultWidget() : nullptr;
  };
  ASSERT_TRUE(widgetOf(actions[0]));
  EXPECT_EQ(widgetOf(actions[0])->sizeHint(), QSize(120, 20));
  EXPECT_EQ(widgetOf(actions[1])->sizeHint(), QSize(120, 6));
  EXPECT_FALSE(widgetOf(actions[4])); // a plain item stays Qt's
  EXPECT_EQ(actions[4]->text(), "Cinq");
  EXPECT_FALSE(actions[1]->isEnabled());
  EXPECT_FALSE(actions[2]->isEnabled());
  EXPECT_TRUE(actions[3]->isEnabled());

  // Each is drawn by the window, with its record, when Qt shows it.
  struct {
    int index;
    UINT id, state;
  } cases[] = {{0, 10, 0}, {1, 0, 0}, {2, 12, ODS_GRAYED}, {3, 13, ODS_CHECKED}};
  for (const auto &c : cases) {
    gDrawn.clear();
    const QImage shown = widgetOf(actions[c.index])->grab().toImage();
    ASSERT_FALSE(gDrawn.empty()) << c.index;
    const DRAWITEMSTRUCT &d = gDrawn.back();
    EXPECT_EQ(d.CtlType, ODT_MENU);
    EXPECT_EQ(d.itemID, c.id);
    EXPECT_EQ(d.itemState, c.state) << c.index;
    EXPECT_EQ(d.hwndItem, reinterpret_cast<HWND>(file));
    EXPECT_EQ(d.rcItem.right, 120);
    EXPECT_EQ(d.rcItem.bottom, c.id ? 20 : 6);
    EXPECT_EQ(d.itemData, c.index == 0 ? 55u : 0u);
    EXPECT_EQ(shown.pixelColor(5, 3), QColor(0, 200, 0)) << c.index;
  }
  // The active item is drawn selected.
  popup->setActiveAction(actions[0]);
  gDrawn.clear();
  const QImage selected = widgetOf(actions[0])->grab().toImage();
  ASSERT_FALSE(gDrawn.empty());
  EXPECT_EQ(gDrawn.back().itemState, UINT{ODS_SELECTED});
  EXPECT_EQ(selected.pixelColor(5, 3), QColor(200, 0, 0));

  // A click chooses the item: the window gets its command once the menu has closed; a greyed item
  // takes no click.
  auto click = [](QWidget *w) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  };
  gSeen.clear();
  click(widgetOf(actions[2]));
  click(widgetOf(actions[1]));
  ProcessEvents();
  EXPECT_TRUE(Seen(WM_COMMAND).empty());
  click(widgetOf(actions[3]));
  ProcessEvents();
  ASSERT_EQ(Seen(WM_COMMAND).size(), 1u);
  EXPECT_EQ(Seen(WM_COMMAND)[0].w, MAKEWPARAM(13, 0));
  SetMenu(frame, nullptr);
  DestroyMenu(bar);
}

TEST_F(MenusAndScrolling, PopupMenuAlignmentFlagsPlaceTheMenuAroundThePoint)
{
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 51, "Premier");
  AppendMenu(popup, MF_STRING, 52, "Second");
  AppendMenu(popup, MF_STRING, 53, "Troisième");
  struct Case {
    UINT flags;
    const char *corner; // the corner of the menu that lies on the point
  };
  const Case cases[] = {{TPM_LEFTALIGN, "top-left"},
                        {TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | TPM_VERTICAL, "bottom-left"},
                        {TPM_RIGHTALIGN, "top-right"},
                        {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, "bottom-right"}};
  const QPoint at(300, 320);
  for (const Case &c : cases) {
    QRect shown;
    QTimer::singleShot(0, [&shown] {
      if (QWidget *open = QApplication::activePopupWidget()) {
        shown = open->geometry();
        open->close();
      }
    });
    EXPECT_EQ(TrackPopupMenu(popup, c.flags | TPM_RETURNCMD, at.x(), at.y(), frame), 0) << c.corner;
    ASSERT_FALSE(shown.isEmpty()) << c.corner;
    const std::string corner = c.corner;
    const int x = corner.ends_with("left") ? shown.left() : shown.right() + 1;
    const int y = corner.starts_with("top") ? shown.top() : shown.bottom() + 1;
    EXPECT_EQ(QPoint(x, y), at) << c.corner << " at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                << shown.height();
  }
  DestroyMenu(popup);
}

TEST_F(MenusAndScrolling, PopupMenusShowOwnerDrawnItemsAndAnswerTheirChoice)
{
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_OWNERDRAW, 31, "Un");
  AppendMenu(popup, MF_STRING, 32, "Deux");
  // While the menu is open, click its owner-drawn item.
  QTimer::singleShot(0, [] {
    auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(open);
    auto *item = qobject_cast<QWidgetAction *>(open->actions().value(0));
    ASSERT_TRUE(item && item->defaultWidget());
    QWidget *w = item->defaultWidget();
    w->grab(); // shown now: drawn by the owner
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  });
  gDrawn.clear();
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 20, 20, frame), 31);
  ASSERT_FALSE(gDrawn.empty()); // drawn by the owner while it showed
  EXPECT_EQ(gDrawn.back().itemID, 31u);
  EXPECT_EQ(gDrawn.back().hwndItem, reinterpret_cast<HWND>(popup));

  // An owner that does not measure menu items leaves them one line of the menu's font high, still
  // owner-drawn and still chosen by the keyboard.
  RegisterWindowClass("QuietOwner", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
  HWND quiet = CreateWindowEx(0, "QuietOwner", "q", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr);
  QTimer::singleShot(0, [] {
    auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(open);
    auto *first = qobject_cast<QWidgetAction *>(open->actions().value(0));
    ASSERT_TRUE(first && first->defaultWidget());
    EXPECT_EQ(first->defaultWidget()->sizeHint().height(), QFontMetrics(open->font()).height());
    open->setActiveAction(first);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(open, &enter);
  });
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 20, 20, quiet), 31);
  DestroyWindow(quiet);
  DestroyMenu(popup);

  // An owner-drawn item's mnemonic chooses it from the keyboard, as a plain item's does (the menus
  // were once reached with Alt+F then C, and owner drawing took that away).
  HMENU keyed = CreatePopupMenu();
  AppendMenu(keyed, MF_OWNERDRAW, 41, "&Premier");
  AppendMenu(keyed, MF_OWNERDRAW, 42, "&Second\tCtrl+S");
  QTimer::singleShot(0, [] {
    auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(open);
    QKeyEvent s(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
    QApplication::sendEvent(open, &s);
  });
  QTimer::singleShot(2000, [] { // never left open, whatever happens
    if (QWidget *open = QApplication::activePopupWidget())
      open->close();
  });
  EXPECT_EQ(TrackPopupMenu(keyed, TPM_RETURNCMD, 20, 20, frame), 42);
  DestroyMenu(keyed);
}

} // namespace

namespace {

HMENU gMenuAtCreate = reinterpret_cast<HMENU>(uintptr_t{1}); // what WM_CREATE found with GetMenu

// A top-level window made with a menu has it as its menu bar when its WM_CREATE runs, as on
// Windows. The studio's main window activates its first page during WM_CREATE and the page puts its
// own popups into the main menu then; without a menu they came only at the first tab click.
TEST_F(MenusAndScrolling, ATopLevelWindowHasTheMenuItWasMadeWithDuringItsCreation)
{
  RegisterWindowClass("MenuAtCreate", [](HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CREATE)
      gMenuAtCreate = GetMenu(h);
    return DefWindowProc(h, m, w, l);
  });
  HMENU bar = MakeBar();
  HWND window = CreateWindowEx(0, "MenuAtCreate", "m", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                               reinterpret_cast<uintptr_t>(bar), nullptr);
  ASSERT_TRUE(window);
  EXPECT_EQ(gMenuAtCreate, bar);
  EXPECT_EQ(GetMenu(window), bar);
  EXPECT_TRUE(MenuBarWidgetOf(window));
  DestroyWindow(window);

  // A child's number is its id, never a menu, even when a menu has that number.
  HWND child = CreateWindowEx(0, "MenuAtCreate", "c", WS_CHILD, 0, 0, 20, 20, frame, reinterpret_cast<uintptr_t>(bar),
                              nullptr);
  ASSERT_TRUE(child);
  EXPECT_EQ(gMenuAtCreate, nullptr);
  EXPECT_EQ(GetDlgCtrlID(child), static_cast<int>(reinterpret_cast<uintptr_t>(bar)));
  DestroyWindow(child);
  DestroyMenu(bar);
}

} // namespace
