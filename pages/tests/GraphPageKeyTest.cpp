// Keyboard routing of a graphic page: which page operation a key reaches, whether the key's
// character message is taken off, and keys the page does not take reaching the main window once.
#include "TestGraphPage.h"

#include "MessageBoxes.h"
#include "PageMainWindowDouble.h"
#include "QtTestFixture.h"
#include "WinQt.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

std::vector<WPARAM> mainWindowChars;

LRESULT MainProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_SYSCHAR)
    mainWindowChars.push_back(w);
  return DefWindowProc(h, m, w, l);
}

struct cKeyCase {
  const char *name;
  int qtKey;
  Qt::KeyboardModifiers modifiers;
  const char *text;           // what the key types
  std::vector<int> taken;     // keys whose handler answers true
  std::vector<std::string> calls;
  bool characterDelivered;    // the page still sees the WM_CHAR
  bool toMainWindow;          // posted once to the main window as WM_SYSCHAR
};

class GraphPageKeys : public mdlt::testing::QtTestFixture, public ::testing::WithParamInterface<cKeyCase> {};

TEST_P(GraphPageKeys, RouteTheKeyAndItsCharacter)
{
  const cKeyCase &c = GetParam();
  RegisterWindowClass("TestGraphMain", MainProc);
  struct cMain : cPageMainWindowDouble {
    HWND MainWindow() override { return frame; }
    HWND frame = CreateWindowEx(0, "TestGraphMain", "main", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr);
  } main;
  mainWindowChars.clear();
  {
    cTestGraphPage page;
    std::string error;
    ASSERT_TRUE(page.Open(error)) << error;
    page.takenKeys = c.taken;
    ProcessEvents(); // the page's own first redraw request
    page.calls.clear();
    const bool shift = c.modifiers & Qt::ShiftModifier;
    SetKeyDown(VK_SHIFT, shift);
    QKeyEvent press(QEvent::KeyPress, c.qtKey, c.modifiers, QString::fromUtf8(c.text));
    QCoreApplication::sendEvent(mdlt::win::WidgetOfWindow(page.hWnd), &press);
    SetKeyDown(VK_SHIFT, false);
    EXPECT_EQ(page.calls, c.calls);
    ProcessEvents(); // the posted key reaches the main window
    EXPECT_EQ(!page.characters.empty(), c.characterDelivered);
    // The letter cases send 'A' (the virtual key of the letter, whatever the case typed).
    EXPECT_EQ(mainWindowChars, c.toMainWindow ? std::vector<WPARAM>{'A'} : std::vector<WPARAM>{});
  }
  DestroyWindow(main.frame);
}

const auto kKeypad = Qt::KeypadModifier;
const int kNum5 = VK_NUMPAD0 + 5;

INSTANTIATE_TEST_SUITE_P(
    Keys, GraphPageKeys,
    ::testing::Values(
        cKeyCase{"LetterNobodyTakes", Qt::Key_A, Qt::NoModifier, "a", {}, {"OnEditKey 65"}, false, true},
        cKeyCase{"LetterTheViewTakes", Qt::Key_A, Qt::NoModifier, "a", {'A'}, {"OnEditKey 65"}, true, false},
        cKeyCase{"ShiftedLetterNobodyTakes", Qt::Key_A, Qt::ShiftModifier, "A", {}, {"OnEditKey 65"}, true, false},
        cKeyCase{"KeypadDigit", Qt::Key_5, kKeypad, "5", {kNum5}, {"OnViewKey 101", "Redraw"}, false, false},
        cKeyCase{"KeypadDigitRefused", Qt::Key_5, kKeypad, "5", {}, {"OnViewKey 101"}, false, false},
        cKeyCase{"ShiftKeypadStar", Qt::Key_Asterisk, kKeypad | Qt::ShiftModifier, "*", {VK_MULTIPLY},
                 {"ScaleSelectionKey 106", "Redraw"}, false, false},
        cKeyCase{"ShiftKeypadDigitIgnored", Qt::Key_5, kKeypad | Qt::ShiftModifier, "5", {}, {}, true, false},
        cKeyCase{"Arrow", Qt::Key_Left, Qt::NoModifier, "", {VK_LEFT}, {"MoveCursorKey 37"}, false, false},
        cKeyCase{"ShiftArrow", Qt::Key_Left, Qt::ShiftModifier, "", {VK_LEFT}, {"NudgeSelection 37", "Redraw"}, false,
                 false},
        cKeyCase{"Enter", Qt::Key_Return, Qt::NoModifier, "\r", {}, {"OnEnterKey"}, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

struct cWheelCase {
  const char *name;
  int delta;       // 120 a notch away from the user
  uint32_t keys;   // MK_SHIFT
  bool alt;
  std::string call;
};

class GraphPageWheel : public mdlt::testing::QtTestFixture, public ::testing::WithParamInterface<cWheelCase> {};

// The wheel is a keypad key: * away and / towards the user, arrows with Alt; the page redraws.
TEST_P(GraphPageWheel, TurnsIntoAKeypadKey)
{
  const cWheelCase &c = GetParam();
  cTestGraphPage page;
  std::string error;
  ASSERT_TRUE(page.Open(error)) << error;
  ProcessEvents();
  page.calls.clear();
  SetKeyDown(VK_MENU, c.alt);
  SendMessage(page.hWnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(c.keys), static_cast<WORD>(c.delta)), 0);
  SetKeyDown(VK_MENU, false);
  EXPECT_EQ(page.calls, (std::vector<std::string>{c.call, "Redraw"}));
}

INSTANTIATE_TEST_SUITE_P(
    Wheel, GraphPageWheel,
    ::testing::Values(cWheelCase{"Away", 120, 0, false, "OnViewKey 106"},
                      cWheelCase{"Towards", -120, 0, false, "OnViewKey 111"},
                      cWheelCase{"ShiftAway", 120, MK_SHIFT, false, "ScaleSelectionKey 106"},
                      cWheelCase{"AltTowards", -120, 0, true, "OnViewAltKey 98"},
                      cWheelCase{"AltShiftAway", 120, MK_SHIFT, true, "OnViewAltKey 102"}),
    [](const auto &info) { return std::string(info.param.name); });

// The scroll bars step like the keypad arrows; the line steps are the fine ones (Ctrl simulated
// while the key runs).
TEST(GraphPageScroll, StepsAreKeypadArrows)
{
  cTestGraphPage page; // no window needed
  struct {
    bool horizontal;
    int code;
    std::string call;
  } cases[] = {{true, SB_LINEUP, "OnViewKey 100 simulated 17"}, {true, SB_PAGEDOWN, "OnViewKey 102"},
               {false, SB_LINEUP, "OnViewKey 104 simulated 17"}, {false, SB_PAGEDOWN, "OnViewKey 98"},
               {false, SB_ENDSCROLL, ""}};
  for (const auto &c : cases) {
    page.calls.clear();
    if (c.horizontal)
      page.OnHScroll(nullptr, c.code, 0);
    else
      page.OnVScroll(nullptr, c.code, 0);
    EXPECT_EQ(page.calls.empty() ? "" : page.calls.front(), c.call) << c.horizontal << " " << c.code;
    EXPECT_EQ(SimulatedModifierKey, 0);
  }
}

} // namespace
