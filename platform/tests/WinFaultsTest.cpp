// Behaviours where the layer once followed Qt instead of Windows, each with the case that showed
// it: edit limits, modal dialogs destroyed without EndDialog, the Escape poll, help routing and F1,
// and left-text check boxes.
#include "DialogTemplate.h"
#include "WinQt.h"
#include "WinWindow.h"

#include "QtTestFixture.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace mdlt::win;

struct cHostLog {
  std::vector<std::pair<WORD, WORD>> commands; // (id, code)
  std::vector<WPARAM> keys;                    // WM_KEYDOWN
  std::vector<HELPINFO> help;
  std::vector<UINT> timers;
  std::vector<std::pair<int, WORD>> wheels; // WM_MOUSEWHEEL: (delta, key flags)
};
cHostLog gHost;

LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  switch (m) {
  case WM_COMMAND: gHost.commands.emplace_back(LOWORD(w), HIWORD(w)); return 0;
  case WM_KEYDOWN: gHost.keys.push_back(w); return 0;
  case WM_TIMER: gHost.timers.push_back(static_cast<UINT>(w)); return 0;
  case WM_MOUSEWHEEL: gHost.wheels.emplace_back(static_cast<int16_t>(HIWORD(w)), LOWORD(w)); return 0;
  case WM_HELP: gHost.help.push_back(*reinterpret_cast<HELPINFO *>(l)); return 1;
  default: return DefWindowProc(h, m, w, l);
  }
}

class WinFaults : public mdlt::testing::QtTestFixture {
protected:
  static void SetUpTestSuite()
  {
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("FaultHost", &HostProc);
  }
  void SetUp() override
  {
    gHost = cHostLog{};
    host = CreateWindowEx(0, "FaultHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr);
    ASSERT_NE(host, nullptr);
  }
  void TearDown() override { DestroyWindow(host); }
  HWND Child(const char *cls, const char *text, DWORD style, int id, int width = 80)
  {
    return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, width, 20, host,
                          static_cast<uintptr_t>(id), nullptr);
  }
  static void Type(HWND control, Qt::Key key, const QString &text)
  {
    QWidget *w = WidgetOfWindow(control);
    if (QWidget *proxy = w->focusProxy())
      w = proxy;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
  }
  bool Got(WORD id, WORD code) const
  {
    return std::count(gHost.commands.begin(), gHost.commands.end(), std::make_pair(id, code)) > 0;
  }
  HWND host = nullptr;
};

// ---------------------------------------------------------------------------------------------
// EM_LIMITTEXT limits typing only: a "%4d" field showing 123456 gives 123456 back.

struct cLimitCase {
  const char *name;
  const char *cls;
  DWORD style;
  UINT limitMessage;
};

class WinLimitCases : public WinFaults, public ::testing::WithParamInterface<cLimitCase> {};

TEST_P(WinLimitCases, TheLimitKeepsTheProgramsTextAndRefusesTypingBeyondIt)
{
  const cLimitCase &c = GetParam();
  HWND field = Child(c.cls, "", c.style, 10);
  SetWindowText(field, "123456");
  SendMessage(field, c.limitMessage, 4, 0);
  EXPECT_EQ(GetWindowTextString(field), "123456"); // the text already there stays whole
  SetWindowText(field, "abcdefgh");
  EXPECT_EQ(GetWindowTextString(field), "abcdefgh"); // and so does a text set later
  SetWindowText(field, "12");
  if (std::string(c.cls) == "EDIT") // the caret after "12"
    SendMessage(field, EM_SETSEL, 2, 2);
  else
    SendMessage(field, CB_SETEDITSEL, 0, MAKELPARAM(2, 2));
  SetFocus(field);
  for (const char *k : {"3", "4", "5"})
    Type(field, static_cast<Qt::Key>(Qt::Key_0 + (k[0] - '0')), QString::fromLatin1(k));
  EXPECT_EQ(GetWindowTextString(field), "1234"); // the fifth character is refused
  if (std::string(c.cls) == "EDIT") {
    EXPECT_TRUE(Got(10, EN_MAXTEXT));
    EXPECT_EQ(SendMessage(field, EM_GETLIMITTEXT, 0, 0), 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, WinLimitCases,
                         ::testing::Values(cLimitCase{"Edit", "EDIT", ES_AUTOHSCROLL, EM_LIMITTEXT},
                                           cLimitCase{"MultiLineEdit", "EDIT", ES_MULTILINE, EM_LIMITTEXT},
                                           cLimitCase{"Combo", "COMBOBOX", CBS_DROPDOWN, CB_LIMITTEXT}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A modal dialog destroyed without EndDialog ends its loop and answers 0.

std::vector<uint16_t> SmallDialog()
{
  cDialogTemplateWriter t;
  t.Begin(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, "Modal", 0, 0, 100, 40, 8, "MS Shell Dlg");
  t.AddItem(BS_DEFPUSHBUTTON | WS_TABSTOP, 0, "OK", ATOM_BUTTON, {}, 4, 4, 40, 14, IDOK);
  return t.Words();
}

LRESULT QuietDialogProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG ? 1 : 0; }

TEST_F(WinFaults, AModalDialogDestroyedWithoutEndDialogReturns)
{
  for (int who = 0; who < 2; ++who) {
    HWND owner = CreateWindowEx(0, "FaultHost", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, 0, nullptr);
    RunLater([owner, who] {
      HWND dialog = nullptr;
      for (HWND h : GetTopLevelWindows())
        if (GetClassNameString(h) == "#32770")
          dialog = h;
      ASSERT_NE(dialog, nullptr);
      DestroyWindow(who == 0 ? dialog : owner); // the dialog itself, or its owner with it
    });
    const auto words = SmallDialog();
    EXPECT_EQ(DialogBoxIndirectParam(words.data(), words.size(), owner, &QuietDialogProc, 0), 0) << who;
    EXPECT_EQ(IsWindow(owner), who == 0);
    if (IsWindow(owner)) {
      EXPECT_TRUE(IsWindowEnabled(owner)); // enabled again
      DestroyWindow(owner);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The Escape poll: keys A, B, Escape, C queued with a posted command. It answers true; A and B
// are gone; the command and C are not dispatched inside it and arrive afterwards, in order.

TEST_F(WinFaults, EscapePollLooksAtKeysOnlyAndDispatchesNothingElse)
{
  ShowWindow(host, SW_SHOW);
  ProcessEvents();
  gHost = cHostLog{};
  QWidget *w = WidgetOfWindow(host);
  PostMessage(host, WM_COMMAND, MAKEWPARAM(77, 0), 0);
  for (Qt::Key k : {Qt::Key_A, Qt::Key_B, Qt::Key_Escape, Qt::Key_C})
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier));
  EXPECT_TRUE(PollEscapeKey());
  EXPECT_TRUE(gHost.commands.empty());
  EXPECT_TRUE(gHost.keys.empty());
  ProcessEvents();
  EXPECT_EQ(gHost.commands, (std::vector<std::pair<WORD, WORD>>{{77, 0}}));
  EXPECT_EQ(gHost.keys, std::vector<WPARAM>{'C'});

  // Without an Escape: false, and the keys looked at are gone.
  gHost = cHostLog{};
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier));
  EXPECT_FALSE(PollEscapeKey());
  ProcessEvents();
  EXPECT_TRUE(gHost.keys.empty());
}

// The paint-only pass between the steps of a long task: a posted command, keys and a close request
// stay queued through it and arrive afterwards, in order.
TEST_F(WinFaults, PaintOnlyPassHoldsCommandsKeysAndCloseRequests)
{
  ShowWindow(host, SW_SHOW);
  ProcessEvents();
  gHost = cHostLog{};
  QWidget *w = WidgetOfWindow(host);
  PostMessage(host, WM_COMMAND, MAKEWPARAM(78, 0), 0);
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier));
  EXPECT_TRUE(DispatchPaintingOnly());
  EXPECT_TRUE(gHost.commands.empty());
  EXPECT_TRUE(gHost.keys.empty());
  EXPECT_TRUE(IsWindow(host));
  ProcessEvents();
  EXPECT_EQ(gHost.commands, (std::vector<std::pair<WORD, WORD>>{{78, 0}}));
  EXPECT_EQ(gHost.keys, std::vector<WPARAM>{'E'});
}

// ---------------------------------------------------------------------------------------------
// Help: WM_HELP goes from a control to its window and from a top-level window to its owner; F1
// gives WM_HELP for the focus control.

LRESULT PassingProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

TEST_F(WinFaults, HelpTravelsToTheOwnerAndF1AsksForIt)
{
  RegisterWindowClass("FaultPassing", &PassingProc);
  HWND owned = CreateWindowEx(0, "FaultPassing", "owned", WS_POPUP | WS_CAPTION, 0, 0, 200, 100, host, 0, nullptr);
  HWND edit = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 4, 80, 20, owned, 42, nullptr);
  ASSERT_NE(edit, nullptr);
  HELPINFO info;
  info.iCtrlId = 42;
  EXPECT_EQ(SendMessage(edit, WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), 1); // answered by the owner
  ASSERT_EQ(gHost.help.size(), 1u);
  EXPECT_EQ(gHost.help[0].iCtrlId, 42);

  gHost = cHostLog{};
  ShowWindow(owned, SW_SHOW);
  SetFocus(edit);
  Type(edit, Qt::Key_F1, QString());
  ASSERT_EQ(gHost.help.size(), 1u);
  EXPECT_EQ(gHost.help[0].iContextType, HELPINFO_WINDOW);
  EXPECT_EQ(gHost.help[0].iCtrlId, 42);
  EXPECT_EQ(gHost.help[0].hItemHandle, static_cast<void *>(edit));
  DestroyWindow(owned);
}

// ---------------------------------------------------------------------------------------------
// BS_LEFTTEXT: the label on the left, left-aligned; the box at the right edge.

// The first and last columns holding anything but the background (text and box outlines); the
// middle of these wide controls is background.
std::pair<int, int> InkColumns(const QImage &image)
{
  const QColor background = image.pixelColor(image.width() / 2, image.height() / 2);
  auto differs = [&](QColor c) {
    return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
               std::abs(c.blue() - background.blue()) > 60;
  };
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (differs(image.pixelColor(x, y))) {
        if (first < 0)
          first = x;
        last = x;
        break;
      }
  return {first, last};
}

TEST_F(WinFaults, LeftTextLabelsStayLeftAlignedWithTheBoxOnTheRight)
{
  for (DWORD type : {BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON}) {
    HWND left = Child("BUTTON", "Texte", type | BS_LEFTTEXT, 1, 240);
    HWND plain = Child("BUTTON", "Texte", type, 2, 240);
    const QImage leftImage = WidgetOfWindow(left)->grab().toImage();
    const QImage plainImage = WidgetOfWindow(plain)->grab().toImage();
    const auto [leftFirst, leftLast] = InkColumns(leftImage);
    const auto [plainFirst, plainLast] = InkColumns(plainImage);
    ASSERT_GE(leftFirst, 0);
    ASSERT_GE(plainFirst, 0);
    EXPECT_LT(leftFirst, 8) << "the label starts at the left edge";
    EXPECT_GT(leftLast, 240 - 30) << "the box sits at the right edge";
    EXPECT_LT(plainLast, 120) << "without the style: box then label, from the left";
    // A click on the label checks the box, as on Windows.
    SendMessage(left, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessage(left, BM_GETCHECK, 0, 0), BST_CHECKED);
    DestroyWindow(left);
    DestroyWindow(plain);
  }
}

// ---------------------------------------------------------------------------------------------
// A child made without WS_VISIBLE inside a hidden parent stays hidden when the parent is shown,
// for windows of our own classes and for controls alike, until it is shown itself.

TEST_F(WinFaults, AChildWithoutTheVisibleStyleStaysHiddenWhenItsParentIsShown)
{
  struct cCase {
    const char *cls;
    DWORD style;
  };
  const cCase cases[] = {{"FaultHost", 0}, {"FaultHost", WS_VISIBLE}, {"BUTTON", 0}, {"BUTTON", WS_VISIBLE},
                         {"EDIT", 0}, {"EDIT", WS_VISIBLE}};
  std::vector<HWND> children;
  for (const cCase &c : cases)
    children.push_back(CreateWindowEx(0, c.cls, "", WS_CHILD | c.style, 0, 0, 40, 20, host, 7, nullptr));
  ShowWindow(host, SW_SHOW);
  for (size_t i = 0; i < children.size(); ++i) {
    const bool visible = cases[i].style & WS_VISIBLE;
    ASSERT_NE(children[i], nullptr);
    EXPECT_EQ(WidgetOfWindow(children[i])->isVisible(), visible) << cases[i].cls << " " << visible;
    EXPECT_EQ(IsWindowVisible(children[i]), visible) << cases[i].cls << " " << visible;
    ShowWindow(children[i], SW_SHOW);
    EXPECT_TRUE(WidgetOfWindow(children[i])->isVisible()) << cases[i].cls << " shown itself";
  }
}

// The wheel as Qt delivers it: turned into a horizontal one while Alt is held. The window hears the
// vertical turn with its sign either way (Alt + wheel pans a page up or down).

TEST_F(WinFaults, AltWheelReachesTheWindowAsTheVerticalTurnWithItsSign)
{
  struct cCase {
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
    int delta;
  };
  const cCase cases[] = {{{0, 120}, Qt::NoModifier, 120},     {{0, -120}, Qt::NoModifier, -120},
                         {{120, 0}, Qt::AltModifier, 120},    {{-120, 0}, Qt::AltModifier, -120},
                         {{0, -120}, Qt::AltModifier, -120},  {{-120, 0}, Qt::AltModifier | Qt::ShiftModifier, -120}};
  QWidget *w = WidgetOfWindow(host);
  for (const cCase &c : cases) {
    gHost.wheels.clear();
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), c.angle, Qt::NoButton, c.modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &wheel);
    ASSERT_EQ(gHost.wheels.size(), 1u);
    EXPECT_EQ(gHost.wheels[0].first, c.delta) << c.angle.x() << "," << c.angle.y();
  }
}

} // namespace
