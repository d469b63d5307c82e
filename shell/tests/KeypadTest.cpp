// The on-screen keypad: its keys laid out from the Insert key's size, presses reaching the active
// page's window as WM_KEYDOWN, greyed keys, repeat while held, the place kept between openings.
#include "KeypadDlg.h"

#include "MainWindowDouble.h"
#include "QtTestFixture.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "cRegistry.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Drives the on-screen keypad with window messages, against a main window and a child view made
// for the test. The fixture leaves the pad closed: a test calls Toggle with a function that
// returns the active page, then presses, draws or moves. Key codes that reach the view collect in
// gKeys, which ViewProc fills, the tests compare and SetUp empties. Control ids double as the key
// codes expected there, so pressing button 40 must deliver 40.
std::vector<WPARAM> gKeys;

LRESULT ViewProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_KEYDOWN) {
    EXPECT_EQ(lParam, 0);
    gKeys.push_back(wParam);
    return 0;
  }
  return DefWindowProc(h, message, wParam, lParam);
}

LRESULT MainProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProc(h, message, wParam, lParam); }

class Keypad : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    RegisterWindowClass("KeypadTestMain", &MainProc);
    RegisterWindowClass("KeypadTestView", &ViewProc);
    main = std::make_unique<cScopedMainWindow>("KeypadTestMain", 600, 500);
    view = CreateWindowEx(0, "KeypadTestView", "view", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, main->hWnd, 0, nullptr);
    store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("keypad") / "settings.reg");
    // Registry works on a store in a new temporary folder, so what one test saves cannot reach
    // another.
    Registry.UseStore(store.get());
    gKeys.clear();
  }
  void TearDown() override
  {
    // The pad closes while the store is still attached. The store is then detached before the
    // fixture frees it, and the main window goes last, taking its child view with it.
    if (pad.IsOpen())
      DestroyWindow(pad.hWnd);
    Registry.UseStore(nullptr);
    main.reset();
  }
  // Sends the dialog what a click would: the id in the low word, BN_CLICKED in the high one. The
  // button itself is bypassed, so a greyed key stays silent only if the dialog refuses it.
  void Press(int id)
  {
    SendMessage(pad.hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(pad.hWnd, id)));
  }
  RECT Key(int id) { return ChildRectInParent(pad.hWnd, GetDlgItem(pad.hWnd, id)); }

  std::unique_ptr<cScopedMainWindow> main;
  HWND view = nullptr;
  HWND activePage = nullptr;
  std::unique_ptr<mdlt::cSettingsStore> store;
  cKeyboardDlg pad;
};

TEST_F(Keypad, KeysSitOnTheGridOfTheInsertKey)
{
  ASSERT_TRUE(pad.Toggle(main->hWnd, [this] { return activePage; }));
  const RECT insert = Key(45);
  const int w = insert.right - insert.left, h = insert.bottom - insert.top;
  // Neighbouring keys are one pixel apart, hence steps of w + 1 and h + 1. A key two rows tall
  // also covers the gap: 2 * h + 1.
  const int a = w + 1, c = h + 1;
  ASSERT_GT(w, 0);
  struct cPlace {
    int id, x, y, width, height;
  };
  // The right-hand block starts three and a half steps in, rounded down: w = 28 gives a = 29 and
  // pad7 = 101.
  const int pad7 = 7 * a / 2;
  const cPlace places[] = {
      {45, 0, 0, w, h},          {36, a, 0, w, h},          {33, 2 * a, 0, w, h},
      {46, 0, c, w, h},          {35, a, c, w, h},          {34, 2 * a, c, w, h},
      {38, a, 3 * c, w, h},      {37, 0, 4 * c, w, h},      {40, a, 4 * c, w, h},
      {39, 2 * a, 4 * c, w, h},  {144, pad7, 0, w, h},      {111, pad7 + a, 0, w, h},
      {106, pad7 + 2 * a, 0, w, h}, {109, pad7 + 3 * a, 0, w, h}, {103, pad7, c, w, h},
      {107, pad7 + 3 * a, c, w, 2 * h + 1}, {100, pad7, 2 * c, w, h}, {102, pad7 + 2 * a, 2 * c, w, h},
      {97, pad7, 3 * c, w, h},   {13, pad7 + 3 * a, 3 * c, w, 2 * h + 1}, {96, pad7, 4 * c, 2 * w + 1, h},
      {110, pad7 + 2 * a, 4 * c, w, h},
  };
  for (const cPlace &p : places) {
    const RECT r = Key(p.id);
    EXPECT_EQ(r.left, p.x + 3) << p.id;
    EXPECT_EQ(r.top, p.y + 3) << p.id;
    EXPECT_EQ(r.right - r.left, p.width) << p.id;
    EXPECT_EQ(r.bottom - r.top, p.height) << p.id;
  }
  // The window encloses every key.
  RECT client{};
  GetClientRect(pad.hWnd, &client);
  // Key 109 stands in the rightmost column. Key 96 ends on the lowest edge, 4 * c + h, which
  // equals the bottom of the tall key 13, 3 * c + 2 * h + 1.
  EXPECT_GE(client.right, Key(109).right);
  EXPECT_GE(client.bottom, Key(96).bottom);
  EXPECT_STREQ(pad.GetClassName(), "DlgKeyPad");
}

TEST_F(Keypad, PressesReachTheActivePageAndGreyedKeysDoNothing)
{
  ASSERT_TRUE(pad.Toggle(main->hWnd, [this] { return activePage; }));
  Press(40);
  EXPECT_TRUE(gKeys.empty()) << "no page: nothing";
  // The page is looked up at press time, so setting it after Toggle is enough.
  activePage = view;
  for (int id : {40, 38, 45, 96, 107, 13, 144, 110})
    Press(id);
  EXPECT_EQ(gKeys, (std::vector<WPARAM>{40, 38, 45, 96, 107, 13}));
  for (int id : {144, 110})
    EXPECT_TRUE(GetWindowLongPtr(GetDlgItem(pad.hWnd, id), GWLP_USERDATA) & kButtonDisabled) << id;
  EXPECT_FALSE(GetWindowLongPtr(GetDlgItem(pad.hWnd, 13), GWLP_USERDATA) & kButtonDisabled);
}

TEST_F(Keypad, AHeldKeyRepeatsAtTheSetRate)
{
  const int savedDelay = KeyRepeatDelay, savedInterval = KeyRepeatInterval;
  activePage = view;
  int32_t now = 1000;
  pad.SetClock([&now] { return now; });
  ASSERT_TRUE(pad.Toggle(main->hWnd, [this] { return activePage; }));
  KeyRepeatDelay = 500;
  KeyRepeatInterval = 30;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP picture = CreateCompatibleBitmap(dc, 28, 28);
  SelectObject(dc, picture);
  DRAWITEMSTRUCT draw{};
  draw.CtlType = ODT_BUTTON;
  draw.CtlID = 40;
  draw.itemAction = ODA_SELECT;
  draw.itemState = ODS_SELECTED;
  draw.hwndItem = GetDlgItem(pad.hWnd, 40);
  draw.hDC = dc;
  draw.rcItem = RECT{0, 0, 28, 28};
  // Drawing the button as selected starts the hold but sends no key, so gKeys below holds repeats
  // only.
  SendMessage(pad.hWnd, WM_DRAWITEM, 40, reinterpret_cast<LPARAM>(&draw)); // held from 1000
  ASSERT_EQ(pad.RepeatCommand(), 40);
  // The first repeat is due at 500 + 30 = 530 ms: the ticks up to 500 send nothing, those at 550,
  // 600, 650 and 700 one key each.
  for (int t = 50; t <= 700; t += 50) {
    now = 1000 + t;
    SendMessage(pad.hWnd, WM_TIMER, kRepeatTimerId, 0);
  }
  EXPECT_EQ(gKeys, (std::vector<WPARAM>{40, 40, 40, 40})) << "after 530 ms, then at every tick";
  draw.itemState = 0;
  SendMessage(pad.hWnd, WM_DRAWITEM, 40, reinterpret_cast<LPARAM>(&draw));
  EXPECT_EQ(pad.RepeatCommand(), 0);
  // A bitmap cannot be deleted while it is selected into a DC, so the DC goes first.
  DeleteDC(dc);
  DeleteObject(picture);
  KeyRepeatDelay = savedDelay;
  KeyRepeatInterval = savedInterval;
}

TEST_F(Keypad, ReopensWhereItWasClosed)
{
  ASSERT_TRUE(pad.Toggle(main->hWnd, {}));
  SetWindowPos(pad.hWnd, nullptr, 140, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT before{};
  GetWindowRect(pad.hWnd, &before);
  EXPECT_FALSE(pad.Toggle(main->hWnd, {})) << "the second toggle closes";
  EXPECT_FALSE(pad.IsOpen());
  ASSERT_TRUE(pad.Toggle(main->hWnd, {}));
  RECT after{};
  GetWindowRect(pad.hWnd, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
}

} // namespace
