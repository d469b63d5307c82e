// The program's toolbars: templates and pixel layout, button state, commands to the main window,
// painting, tooltips, script buttons and the auto-repeat timing on an injected clock.
#include "cExToolBar.h"
#include "cMyToolBar.h"

#include "DialogTemplate.h"
#include "ImageIO.h"
#include "MainWindowDouble.h"
#include "MessageFont.h"
#include "MessageLoop.h"
#include "ProgramFolder.h"
#include "QtTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The main window double: records the commands and answers command texts.
struct cMainRecord {
  // Command ids in order of arrival, without the notification code.
  std::vector<int> commands;
  std::vector<LONG_PTR> bitsAtCommand; // the button's state bits while its command runs
  // While this is null, no state bits are recorded.
  HWND watchedButton = nullptr;
  std::vector<int> textRequests;
  // A window to destroy from inside the next command; it is used once.
  HWND destroyOnCommand = nullptr;
} gMain;

// Stands for the main window at both ends of the toolbar's traffic: it logs the commands and
// supplies tooltip texts. The button's bits are read before the command returns, which is the one
// moment the executing state can be seen.
LRESULT MainProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_COMMAND) {
    gMain.commands.push_back(LOWORD(w));
    if (gMain.watchedButton)
      gMain.bitsAtCommand.push_back(GetWindowLongPtr(gMain.watchedButton, GWLP_USERDATA));
    // The target is cleared before DestroyWindow runs, so a command that arrives during the
    // destruction cannot destroy it a second time.
    if (gMain.destroyOnCommand)
      DestroyWindow(std::exchange(gMain.destroyOnCommand, nullptr));
    return 0;
  }
  if (m == WM_USER_COMMAND_TEXT) {
    gMain.textRequests.push_back(static_cast<int>(w));
    // lParam is the caller's buffer, which must hold at least 128 bytes.
    std::snprintf(reinterpret_cast<char *>(l), 128, "Command %d", static_cast<int>(w));
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

// Adds a strip of four 22 x 22 images: image k is filled with grey level 40 k + 40, and the pixel
// (0, 0) of each image has the mask colour.
int AddTestStrip(HIMAGELIST list, int)
{
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP strip = CreateCompatibleBitmap(dc, 88, 22);
  // The bitmap the context started with is put back below, because the strip has to be out of the
  // context before it is added to the list and deleted.
  HBITMAP old = SelectObject(dc, strip);
  for (int k = 0; k < 4; ++k) {
    // Greys 40, 80, 120 and 160. Each image has its own value, so a single pixel tells which image
    // was drawn.
    const int g = 40 * k + 40;
    HBRUSH brush = CreateSolidBrush(RGB(g, g, g));
    const RECT r{22 * k, 0, 22 * k + 22, 22};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    SetPixel(dc, 22 * k, 0, kToolbarMaskColour);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  const int first = ImageList_AddMasked(list, strip, kToolbarMaskColour);
  DeleteObject(strip);
  // Answers how many images were added, not the index of the first one; a failed add counts as 0.
  return first < 0 ? 0 : 4;
}

// Must follow the same formula as the strip: Grey(2) is 120, the fill of image 2.
COLORREF Grey(int image) { return RGB(40 * image + 40, 40 * image + 40, 40 * image + 40); }


// Gives each test a main window, known scheme colours and a strip adder with known greys, so that
// drawing can be checked pixel by pixel. Drawing goes into an off-screen picture and does not
// depend on what is visible.
class Toolbar : public mdlt::testing::QtTestFixture {
protected:
  static void SetUpTestSuite()
  {
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("ToolbarTestMain", &MainProc);
  }
  void SetUp() override
  {
    gMain = cMainRecord{};
    mainDouble = std::make_unique<cScopedMainWindow>("ToolbarTestMain", 600, 500);
    main = mainDouble->hWnd;
    ASSERT_NE(main, nullptr);
    // Installed before a test creates its toolbar, so that the image lists are filled from the
    // test strip.
    SetToolbarStripAdder(&AddTestStrip);
    SchemeFaceColor = RGB(200, 200, 200);
    SchemeAltFaceColor = RGB(180, 190, 200);
    SchemeShadowColor = RGB(100, 100, 100);
    SchemeLightColor = RGB(250, 250, 250);
    SchemeDialogColor = RGB(210, 210, 210);
    // The repeat tests overwrite these two globals; TearDown puts them back.
    savedDelay = KeyRepeatDelay;
    savedInterval = KeyRepeatInterval;
  }
  void TearDown() override
  {
    SetToolbarStripAdder(nullptr);
    mainDouble.reset();
    KeyRepeatDelay = savedDelay;
    KeyRepeatInterval = savedInterval;
  }
  // Has the toolbar draw button `id` into a 28 x 28 picture; answers the picture's context.
  HDC DrawButtonPicture(cMyToolBar &bar, int id, UINT state, UINT action = ODA_DRAWENTIRE)
  {
    // The picture is made once and reused within a test, so a new drawing lands on top of the
    // previous one. The button has to paint its whole area for the pixel checks to hold.
    if (!picture) {
      pictureDc = CreateCompatibleDC(nullptr);
      picture = CreateCompatibleBitmap(pictureDc, 28, 28);
      SelectObject(pictureDc, picture);
    }
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_BUTTON;
    draw.CtlID = static_cast<UINT>(id);
    draw.itemAction = action;
    draw.itemState = state;
    draw.hwndItem = GetDlgItem(bar.hWnd, id);
    draw.hDC = pictureDc;
    draw.rcItem = RECT{0, 0, 28, 28};
    // The draw request is made by hand, so the pressed look comes from itemState and needs no real
    // mouse. With ODA_SELECT the same message also starts or ends the auto-repeat.
    SendMessage(bar.hWnd, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&draw));
    return pictureDc;
  }
  // The context goes first: a bitmap cannot be deleted while it is selected into one.
  void TearDownPicture()
  {
    if (pictureDc)
      DeleteDC(pictureDc);
    if (picture)
      DeleteObject(picture);
  }
  ~Toolbar() override { TearDownPicture(); }

  std::unique_ptr<cScopedMainWindow> mainDouble;
  HWND main = nullptr;
  HDC pictureDc = nullptr;
  HBITMAP picture = nullptr;
  int savedDelay = 0, savedInterval = 0;
};

// Pairs of command id and image index; 0xFFFF marks a separator and an id of 0 ends the table. The
// separator follows three buttons, an odd number, which leaves a half-filled row in two-column
// layouts.
const ToolbarButtonEntry kFourButtons[] = {{101, 1}, {102, 2}, {103, 3}, {0xFFFF, 0}, {104, 1}, {0, 0}};

// ---------------------------------------------------------------------------------------------
// Templates and layout

TEST_F(Toolbar, TemplatesPlaceButtonsAndSeparatorsInDialogUnits)
{
  struct Case {
    int flags;
    std::vector<std::pair<int, int>> positions; // x, y of each item in template order
  } cases[] = {
      // One column: a separator takes 18 units like a button.
      {1, {{0, 0}, {0, 18}, {0, 36}, {0, 54}, {0, 72}}},
      // Two columns: after an odd number of buttons the separator opens a new row first.
      {5, {{0, 0}, {18, 0}, {0, 18}, {0, 36}, {0, 54}}},
      // Horizontal: a separator sits 3 units after the last button, at the top.
      {2, {{0, 0}, {18, 0}, {36, 0}, {57, 0}, {60, 0}}},
  };
  // Buttons step by 18 units. In the horizontal case they stand at 0, 18 and 36 and the next place
  // would be 54, so the separator comes at 57 and the button after it at 60.
  for (const Case &c : cases) {
    const std::vector<uint16_t> words = ToolbarTemplate(c.flags, kFourButtons);
    std::string error;
    const auto t = ReadDialogTemplate(words.data(), words.size(), &error);
    ASSERT_TRUE(t) << error;
    ASSERT_EQ(t->items.size(), c.positions.size()) << c.flags;
    for (size_t k = 0; k < c.positions.size(); ++k) {
      EXPECT_EQ(t->items[k].x, c.positions[k].first) << "flags " << c.flags << " item " << k;
      EXPECT_EQ(t->items[k].y, c.positions[k].second) << "flags " << c.flags << " item " << k;
    }
    // The item text is the image index written as a number.
    EXPECT_EQ(t->items[0].text, "1");
    EXPECT_EQ(t->items[0].id, 101);
    EXPECT_EQ(t->items[3].id, kSeparatorId);
    EXPECT_EQ(t->items[3].text, "");
    // A separator is 36 units wide in the column layouts, whether one or two columns, and 1 unit
    // wide in the horizontal one.
    EXPECT_EQ(t->items[3].cx, (c.flags & kToolbarModeMask) < 2 ? 36 : 1);
  }
  // An id of 0 ends the table even when the image index beside it is not 0.
  const ToolbarButtonEntry none[] = {{0, 5}};
  const std::vector<uint16_t> empty = ToolbarTemplate(2, none);
  EXPECT_TRUE(ReadDialogTemplate(empty.data(), empty.size(), nullptr)->items.empty());
}

TEST_F(Toolbar, HorizontalToolbarsLayTheirButtonsOutInPixels)
{
  const ToolbarButtonEntry entries[] = {{101, 1}, {40047, 2}, {0xFFFF, 0}, {40156, 3}, {102, 1}, {0, 0}};
  cMyToolBar bar;
  ASSERT_NE(bar.Create(main, 3, 168, entries), nullptr);
  const std::vector<HWND> children = GetChildWindows(bar.hWnd);
  ASSERT_EQ(children.size(), 5u);
  // Most buttons here are 28 pixels wide, but 40047 and 40156 get 16. The separator has 8 pixels
  // of room on both sides: the second button ends at 46, the line covers 54 to 55, and the next
  // button starts at 63.
  const RECT expected[] = {{2, 2, 30, 30}, {30, 2, 46, 30}, {54, -4, 55, 32}, {63, 2, 79, 30}, {79, 2, 107, 30}};
  for (size_t k = 0; k < children.size(); ++k) {
    const RECT r = ChildRectInParent(bar.hWnd, children[k]);
    EXPECT_EQ(r.left, expected[k].left) << k;
    EXPECT_EQ(r.top, expected[k].top) << k;
    EXPECT_EQ(r.right, expected[k].right) << k;
    EXPECT_EQ(r.bottom, expected[k].bottom) << k;
  }
  // At (2, 2) in its parent, 33 - 2 pixels high.
  const RECT self = ChildRectInParent(main, bar.hWnd);
  EXPECT_EQ(self.left, 2);
  EXPECT_EQ(self.top, 2);
  EXPECT_EQ(self.bottom - self.top, 31);
  EXPECT_EQ(ImageList_GetImageCount(bar.ImageList()), 4);
  // The narrow buttons draw their 22-pixel image from x = 1.
  HWND narrow = GetDlgItem(bar.hWnd, 40047);
  DRAWITEMSTRUCT draw;
  // The shared picture is 28 pixels wide, so the narrow button gets a target of its own size.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(dc, 16, 28);
  SelectObject(dc, target);
  draw.CtlType = ODT_BUTTON;
  draw.CtlID = 40047;
  draw.itemAction = ODA_DRAWENTIRE;
  draw.hwndItem = narrow;
  draw.hDC = dc;
  draw.rcItem = RECT{0, 0, 16, 28};
  SendMessage(bar.hWnd, WM_DRAWITEM, 40047, reinterpret_cast<LPARAM>(&draw));
  // Row 10 keeps clear of the masked pixel in the image's top left corner.
  EXPECT_EQ(GetPixel(dc, 0, 10), SchemeAltFaceColor); // mode 3 background
  EXPECT_EQ(GetPixel(dc, 1, 10), Grey(2));
  // The target is still selected into the context, so the context is deleted first.
  DeleteDC(dc);
  DeleteObject(target);
}

TEST_F(Toolbar, VerticalToolbarsArrangeOneOrTwoColumns)
{
  struct Case {
    int flags, mode;
    std::vector<RECT> expected; // buttons and separator, in child order
  } cases[] = {
      {1, 1, {{2, 2, 30, 30}, {2, 30, 30, 58}, {2, 58, 30, 86}, {-1, 94, 33, 95}, {2, 103, 30, 131}}},
      // Two columns: the separator after three buttons closes the half row first.
      {5, 2, {{2, 2, 30, 30}, {31, 2, 59, 30}, {2, 30, 30, 58}, {-1, 66, 63, 67}, {2, 75, 30, 103}}},
  };
  for (const Case &c : cases) {
    cMyToolBar bar;
    ASSERT_NE(bar.Create(main, c.flags, 169, kFourButtons), nullptr);
    RECT client;
    GetClientRect(bar.hWnd, &client);
    // The client area is 30 pixels wide for one column and 60 for two.
    EXPECT_EQ(client.right, (c.flags & kToolbarWide) ? 60 : 30) << c.flags;
    // In one column the third button ends at 86, the separator lies 8 pixels below at 94, is 1
    // high, and the next button starts at 95 + 8 = 103. In two columns the half-filled row ends at
    // 58, which gives 66 and 75 in the same way.
    bar.ArrangeButtons(c.mode);
    const std::vector<HWND> children = GetChildWindows(bar.hWnd);
    ASSERT_EQ(children.size(), c.expected.size());
    for (size_t k = 0; k < children.size(); ++k) {
      const RECT r = ChildRectInParent(bar.hWnd, children[k]);
      EXPECT_EQ(r.left, c.expected[k].left) << c.flags << " child " << k;
      EXPECT_EQ(r.top, c.expected[k].top) << c.flags << " child " << k;
      EXPECT_EQ(r.right, c.expected[k].right) << c.flags << " child " << k;
      EXPECT_EQ(r.bottom, c.expected[k].bottom) << c.flags << " child " << k;
    }
  }
}

TEST_F(Toolbar, AnEmptyTableGivesAToolbarWithoutButtons)
{
  // Tried with one vertical and one horizontal layout.
  const ToolbarButtonEntry none[] = {{0, 0}};
  for (int flags : {1, 3}) {
    cMyToolBar bar;
    ASSERT_NE(bar.Create(main, flags, 0, none), nullptr);
    EXPECT_TRUE(GetChildWindows(bar.hWnd).empty());
    bar.ArrangeButtons(2); // nothing to arrange
    EXPECT_EQ(ImageList_GetImageCount(bar.ImageList()), 0);
  }
}

TEST_F(Toolbar, ToolbarsWriteWithTheMessageFont)
{
  {
    cMyToolBar plain;
    ASSERT_NE(plain.Create(main, 3, 0, kFourButtons), nullptr);
    EXPECT_EQ(SendMessage(plain.hWnd, WM_GETFONT, 0, 0), 0); // no message font made yet
  }
  // Set between the two toolbars: the first was created without a font, the second must pick this
  // one up when it is created.
  MessageFont = CreateMessageFont();
  ASSERT_NE(MessageFont, nullptr);
  {
    cMyToolBar bar;
    ASSERT_NE(bar.Create(main, 1, 0, kFourButtons), nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(bar.hWnd, WM_GETFONT, 0, 0)), MessageFont);
  }
  // The toolbar that uses the font is gone by now, as its scope has closed. The null below lets
  // later toolbars start without a message font again.
  DeleteObject(MessageFont);
  MessageFont = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Button state and commands

TEST_F(Toolbar, ButtonStateBitsFollowEnableCheckAndTheWholeToolbar)
{
  cMyToolBar bar;
  ASSERT_NE(bar.Create(main, 3, 168, kFourButtons), nullptr);
  HWND b101 = GetDlgItem(bar.hWnd, 101), b102 = GetDlgItem(bar.hWnd, 102);
  // A button keeps its state as bits in the window's user data.
  auto bits = [](HWND b) { return GetWindowLongPtr(b, GWLP_USERDATA); };
  EXPECT_TRUE(bar.EnableButton(101, false));
  EXPECT_TRUE(bar.CheckButton(101, true));
  // Disabled and checked are separate bits, and setting one leaves the other alone.
  EXPECT_EQ(bits(b101), kButtonDisabled | kButtonChecked);
  // An id without a button is reported with false.
  EXPECT_FALSE(bar.EnableButton(999, false));
  EXPECT_FALSE(bar.CheckButton(999, true));
  // The low word is the id and the high word says whether to enable: 0x10065 enables 101, and
  // plain 102 disables 102.
  const uint32_t values[] = {0x10000 | 101, 102};
  bar.EnableButtons(2, values);
  // Enabling clears the disabled bit alone, so the button is still checked.
  EXPECT_EQ(bits(b101), kButtonChecked);
  EXPECT_EQ(bits(b102), kButtonDisabled);
  cMyToolBar::EnableAllButtons(bar.hWnd, false);
  // The loop covers all children, the separator included.
  for (HWND child : GetChildWindows(bar.hWnd))
    EXPECT_TRUE(bits(child) & kButtonDisabled);
  cMyToolBar::EnableAllButtons(bar.hWnd, true);
  EXPECT_EQ(bits(b101), kButtonChecked);
  EXPECT_EQ(bits(b102), 0);
}

TEST_F(Toolbar, AClickRunsTheCommandInTheMainWindowWhileTheButtonShowsExecuting)
{
  cMyToolBar bar;
  ASSERT_NE(bar.Create(main, 3, 168, kFourButtons), nullptr);
  HWND button = GetDlgItem(bar.hWnd, 102);
  gMain.watchedButton = button;
  // The click is played on the button itself, so the command takes the full way from button to
  // toolbar to main window.
  SendMessage(button, BM_CLICK, 0, 0);
  ProcessEvents();
  EXPECT_EQ(gMain.commands, std::vector<int>{102});
  ASSERT_EQ(gMain.bitsAtCommand.size(), 1u);
  // The executing bit is set before the command is sent and cleared after it returns, which the
  // next line checks.
  EXPECT_EQ(gMain.bitsAtCommand[0], kButtonExecuting);
  EXPECT_EQ(GetWindowLongPtr(button, GWLP_USERDATA), 0);
  EXPECT_TRUE(ToolbarCommandIssued);
  // A disabled button runs nothing.
  bar.EnableButton(102, false);
  // Sent to the toolbar directly, past the disabled button, so it is the toolbar's own check of
  // the state that stops the command.
  SendMessage(bar.hWnd, WM_COMMAND, 102, 0);
  EXPECT_EQ(gMain.commands.size(), 1u);
}

TEST_F(Toolbar, ACommandThatClosesTheToolbarLeavesItAlone)
{
  cMyToolBar bar;
  ASSERT_NE(bar.Create(main, 3, 168, kFourButtons), nullptr);
  // The windows vanish in the middle of the command while the cMyToolBar object stays on the
  // stack. Clearing the executing state afterwards must cope with a button that no longer exists.
  gMain.destroyOnCommand = bar.hWnd;
  SendMessage(bar.hWnd, WM_COMMAND, 101, 0);
  EXPECT_EQ(gMain.commands, std::vector<int>{101});
  EXPECT_FALSE(IsWindow(GetDlgItem(bar.hWnd, 101)));
}

// ---------------------------------------------------------------------------------------------
// Painting

TEST_F(Toolbar, ButtonsDrawTheirImageFrameAndGreyedLook)
{
  cMyToolBar bar;
  ASSERT_NE(bar.Create(main, 1, 169, kFourButtons), nullptr);
  const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
  // The mean of image grey 120 and the highlight colour, channel by channel: a highlight value of
  // 215 gives (120 + 215) / 2 = 167.
  const COLORREF blended = RGB((120 + (hl & 0xFF)) / 2, (120 + ((hl >> 8) & 0xFF)) / 2, (120 + ((hl >> 16) & 0xFF)) / 2);
  struct Case {
    const char *what;
    LONG_PTR bits;
    UINT state;
    // Two probes tell whether the image moved. Unmoved it starts at (3, 3), so (4, 3) is already
    // grey; moved to (4, 4) it leaves (4, 3) as background. The point (5, 5) is inside the image
    // both times.
    COLORREF corner, at43, at55;
  } cases[] = {
      // The image (grey of image 2) from (3, 3): its masked corner shows the background.
      {"plain", 0, 0, SchemeFaceColor, Grey(2), Grey(2)},
      // Pressed, checked or executing: a sunken frame, the image moved by (1, 1).
      {"pushed", 0, ODS_SELECTED, SchemeShadowColor, SchemeFaceColor, Grey(2)},
      {"checked", kButtonChecked, 0, SchemeShadowColor, SchemeFaceColor, Grey(2)},
      {"executing", kButtonExecuting, 0, SchemeShadowColor, SchemeFaceColor, Grey(2)},
      // Disabled: the image blended; no frame even when checked (the image still moved).
      {"disabled", kButtonDisabled, 0, SchemeFaceColor, blended, blended},
      {"disabled checked", kButtonDisabled | kButtonChecked, 0, SchemeFaceColor, SchemeFaceColor, blended},
  };
  HWND button = GetDlgItem(bar.hWnd, 102);
  for (const Case &c : cases) {
    SetWindowLongPtr(button, GWLP_USERDATA, c.bits);
    HDC dc = DrawButtonPicture(bar, 102, c.state);
    EXPECT_EQ(GetPixel(dc, 0, 0), c.corner) << c.what;
    // Background in each case: either the masked corner of the unmoved image or a point outside
    // the moved one.
    EXPECT_EQ(GetPixel(dc, 3, 3), SchemeFaceColor) << c.what;
    EXPECT_EQ(GetPixel(dc, 4, 3), c.at43) << c.what;
    EXPECT_EQ(GetPixel(dc, 5, 5), c.at55) << c.what;
    // A sunken frame is dark at the top left and light at the bottom right, so this corner follows
    // from the first one.
    EXPECT_EQ(GetPixel(dc, 27, 27), c.corner == SchemeShadowColor ? SchemeLightColor : SchemeFaceColor) << c.what;
  }
}

TEST_F(Toolbar, HoveredButtonsShowABumpUntilTheMouseLeaves)
{
  cMyToolBar bar;
  ASSERT_NE(bar.Create(main, 1, 169, kFourButtons), nullptr);
  HWND button = GetDlgItem(bar.hWnd, 102), other = GetDlgItem(bar.hWnd, 103);
  // Drawn with state 0, so a changed corner can come from hovering alone.
  auto corner = [&](int id) { return GetPixel(DrawButtonPicture(bar, id, 0), 0, 0); };
  EXPECT_EQ(corner(102), SchemeFaceColor);
  SendMessage(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(corner(102), SchemeLightColor); // the raised outside of the bump
  EXPECT_EQ(GetPixel(pictureDc, 1, 1), SchemeShadowColor); // its sunken inside
  EXPECT_EQ(corner(103), SchemeFaceColor);  // one hovered button at a time
  // The first button has not yet seen the mouse leave, so it keeps the hover and the second one
  // gets none.
  SendMessage(other, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(corner(103), SchemeFaceColor);
  SendMessage(button, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(corner(102), SchemeFaceColor);
  // A disabled button takes no hover.
  bar.EnableButton(103, false);
  // No other button is hovered now, so the refusal comes from the disabled state.
  SendMessage(other, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(corner(103), SchemeFaceColor);
}

TEST_F(Toolbar, RepaintingShowsTheSeparatorsAgain)
{
  cMyToolBar bar;
  ASSERT_NE(bar.Create(main, 1, 0, kFourButtons), nullptr);
  // Without a visible parent the separator could not count as visible at the end.
  ShowWindow(main, SW_SHOW);
  HWND separator = GetDlgItem(bar.hWnd, kSeparatorId);
  ASSERT_NE(separator, nullptr);
  // Hidden on purpose, so that the repaint has something to bring back.
  ShowWindow(separator, SW_HIDE);
  RepaintToolbarChildren(bar.hWnd);
  EXPECT_TRUE(IsWindowVisible(separator));
}

// ---------------------------------------------------------------------------------------------
// Auto-repeat

TEST(ToolbarKeyRepeat, DesktopSettingsGiveTheDelayAndInterval)
{
  // Delay settings 0 to 3 give 250, 500, 750 and 1000 ms, and a missing one gives 400. The
  // interval goes in bands: speed 0 gives 250 ms, 1 and 9 give 150, 10 and 19 give 75, 20 and 31
  // give 30, and a missing speed gives 150.
  struct Case {
    std::optional<int> delay, speed;
    int wantDelay, wantInterval;
  } cases[] = {
      {1, 31, 500, 30}, {0, 0, 250, 250}, {3, 1, 1000, 150}, {std::nullopt, 9, 400, 150},
      {2, 10, 750, 75}, {2, 19, 750, 75}, {2, 20, 750, 30}, {std::nullopt, std::nullopt, 400, 150},
  };
  for (const Case &c : cases) {
    const cKeyRepeat r = KeyRepeatFromSettings(c.delay, c.speed);
    EXPECT_EQ(r.delay, c.wantDelay) << c.delay.value_or(-1) << "/" << c.speed.value_or(-1);
    EXPECT_EQ(r.interval, c.wantInterval) << c.delay.value_or(-1) << "/" << c.speed.value_or(-1);
  }
}

// Ticks come every 50 ms on a clock the test sets, so no real time passes. For 400 and 150 ms the
// first command needs more than 550 ms and so falls on 600. The next needs more than 150 ms after
// that: 750 would be exactly 150, too early, and the run ends at 700 anyway.
TEST_F(Toolbar, AHeldButtonRepeatsAfterTheDelayThenEveryInterval)
{
  struct Case {
    int delay, interval;
    std::vector<int> commandTimes; // clock times of the ticks that ran the command
  } cases[] = {
      // 500 ms and 30 ms: the first tick more than 530 ms after the press, then every tick.
      {500, 30, {550, 600, 650, 700}},
      // 400 ms and 150 ms: then every 150 ms at the 50 ms granularity (more than 150 passed).
      {400, 150, {600}},
  };
  for (const Case &c : cases) {
    KeyRepeatDelay = c.delay;
    KeyRepeatInterval = c.interval;
    // Declared before the toolbar, whose clock refers to it, so it is destroyed after the toolbar.
    int32_t now = 1000;
    cMyToolBar bar;
    // The clock is replaced before the window exists, so no reading of the real time can mix in.
    bar.SetClock([&now] { return now; });
    ASSERT_NE(bar.Create(main, 24, 311, kFourButtons), nullptr);
    gMain.commands.clear();
    DrawButtonPicture(bar, 103, ODS_SELECTED, ODA_SELECT); // pressed at 1000
    EXPECT_EQ(bar.RepeatCommand(), 103);
    std::vector<int> times;
    for (int t = 50; t <= 700; t += 50) {
      now = 1000 + t;
      // Comparing the size before and after shows whether this very tick ran the command.
      const size_t before = gMain.commands.size();
      SendMessage(bar.hWnd, WM_TIMER, kRepeatTimerId, 0);
      if (gMain.commands.size() > before)
        times.push_back(t);
    }
    EXPECT_EQ(times, c.commandTimes) << c.delay << "/" << c.interval;
    for (int command : gMain.commands)
      EXPECT_EQ(command, 103);
    // Released: the repeat ends.
    DrawButtonPicture(bar, 103, 0, ODA_SELECT);
    EXPECT_EQ(bar.RepeatCommand(), 0);
    // Long enough for any interval, so a command now would mean that the release had not ended the
    // repeat.
    now += 5000;
    const size_t before = gMain.commands.size();
    SendMessage(bar.hWnd, WM_TIMER, kRepeatTimerId, 0);
    EXPECT_EQ(gMain.commands.size(), before);
  }
}

TEST_F(Toolbar, OnlyFloatingToolbarsRepeatAndNeverADisabledButton)
{
  KeyRepeatDelay = 250;
  KeyRepeatInterval = 30;
  cMyToolBar docked;
  // Flags 1 make a docked toolbar and flags 24 a floating one; the same press starts a repeat in
  // the second only.
  ASSERT_NE(docked.Create(main, 1, 0, kFourButtons), nullptr);
  DrawButtonPicture(docked, 101, ODS_SELECTED, ODA_SELECT);
  EXPECT_EQ(docked.RepeatCommand(), 0);
  cMyToolBar keypad;
  ASSERT_NE(keypad.Create(main, 24, 0, kFourButtons), nullptr);
  keypad.EnableButton(101, false);
  DrawButtonPicture(keypad, 101, ODS_SELECTED, ODA_SELECT);
  EXPECT_EQ(keypad.RepeatCommand(), 0);
  // Pressing another button moves the repeat to it; StopRepeat of another id keeps it.
  DrawButtonPicture(keypad, 102, ODS_SELECTED, ODA_SELECT);
  DrawButtonPicture(keypad, 103, ODS_SELECTED, ODA_SELECT);
  EXPECT_EQ(keypad.RepeatCommand(), 103);
  keypad.StopRepeat(102);
  EXPECT_EQ(keypad.RepeatCommand(), 103);
  // -1 ends the repeat whichever button it belongs to.
  keypad.StopRepeat(-1);
  EXPECT_EQ(keypad.RepeatCommand(), 0);
}

// ---------------------------------------------------------------------------------------------
// Tooltips and script buttons

TEST_F(Toolbar, TooltipsAskTheMainWindowForTheCommandText)
{
  cMyToolBar bar;
  ASSERT_NE(bar.Create(main, 3, 168, kFourButtons), nullptr);
  NMTTDISPINFO info;
  info.hdr.code = TTN_GETDISPINFO;
  info.hdr.hwndFrom = bar.Tooltip();
  // The tooltip identifies its tool by window handle, so the toolbar has to turn the handle into
  // command 103 before it asks for the text.
  info.hdr.idFrom = reinterpret_cast<UINT_PTR>(GetDlgItem(bar.hWnd, 103));
  SendMessage(bar.hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(gMain.textRequests, std::vector<int>{103});
  ASSERT_NE(info.lpszText, nullptr);
  EXPECT_STREQ(info.lpszText, "Command 103");
}

std::vector<std::pair<std::string, int>> gScriptRuns;
// Takes the place of the script runner, so that no script is run.
void RecordScriptRun(const std::string &source, int value) { gScriptRuns.emplace_back(source, value); }

// The text reads value, space, tooltip, '|', source, '|', context. Both bars are required, though
// what follows them may be empty: "12 Tip||" is a script button and "3 Only one|bar" is not. The
// tooltip is found even then, and a text without a space, such as "5", is its own tooltip.
TEST(ToolbarScriptButtons, TextsSplitIntoValueTooltipSourceAndContext)
{
  struct Case {
    const char *text;
    bool isScript;
    int value;
    const char *tooltip, *source, *context;
  } cases[] = {
      {"7 Draw a wall|walls.lua|2d", true, 7, "Draw a wall", "walls.lua", "2d"},
      {"12 Tip||", true, 12, "Tip", "", ""},
      {"3 Only one|bar", false, 0, "Only one", "", ""},
      {"5", false, 0, "5", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(cExToolBar::ScriptTooltip(c.text), c.tooltip) << c.text;
    const auto parsed = cExToolBar::ParseScriptButton(c.text);
    // Fatal on a mismatch, because the lines below read through the optional.
    ASSERT_EQ(parsed.has_value(), c.isScript) << c.text;
    if (!parsed)
      continue;
    EXPECT_EQ(parsed->value, c.value);
    EXPECT_EQ(parsed->source, c.source);
    EXPECT_EQ(parsed->context, c.context);
  }
}

TEST_F(Toolbar, ScriptButtonsRunTheirHookAndNeverTheMainWindowsCommand)
{
  gScriptRuns.clear();
  SetScriptButtonRunner(&RecordScriptRun);
  cDialogTemplateWriter t;
  // The dialog title names the image strip; this file does not exist, so the toolbar must come up
  // without images.
  t.Begin(WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, "missing-strip.bmp", 0, 0, 42, 200, 9);
  t.AddItem(BS_OWNERDRAW, 0, "4 Hook|tool.lua|ctx", ATOM_BUTTON, {}, 0, 0, 18, 18, 501);
  t.AddItem(BS_OWNERDRAW, 0, "2 Half|tool.lua", ATOM_BUTTON, {}, 0, 18, 18, 18, 502);
  cExToolBar bar;
  bar.script = true;
  ASSERT_NE(bar.CreateFromFile(t.Words(), main), nullptr);
  EXPECT_EQ(ImageList_GetImageCount(bar.ImageList()), 0); // no strip file: an empty list
  SendMessage(bar.hWnd, WM_COMMAND, 501, 0);
  SendMessage(bar.hWnd, WM_COMMAND, 502, 0); // one '|': flashes only
  EXPECT_EQ(gScriptRuns, (std::vector<std::pair<std::string, int>>{{"tool.lua", 4}}));
  EXPECT_TRUE(gMain.commands.empty());
  // The flash of the half-written button must leave no state bit behind.
  EXPECT_EQ(GetWindowLongPtr(GetDlgItem(bar.hWnd, 502), GWLP_USERDATA), 0);
  NMTTDISPINFO info;
  info.hdr.code = TTN_GETDISPINFO;
  info.hdr.idFrom = reinterpret_cast<UINT_PTR>(GetDlgItem(bar.hWnd, 501));
  SendMessage(bar.hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_STREQ(info.lpszText, "Hook");
  // The tooltip came from the button's own text, without asking the main window.
  EXPECT_TRUE(gMain.textRequests.empty());
  // Without the script flag the same toolbar sends commands.
  bar.script = false;
  // The flag is looked at when a command arrives, so changing it works on a toolbar that already
  // exists.
  SendMessage(bar.hWnd, WM_COMMAND, 501, 0);
  EXPECT_EQ(gMain.commands, std::vector<int>{501});
  SetScriptButtonRunner(nullptr);
}

TEST_F(Toolbar, ScriptToolbarsLoadTheStripTheirTitleNames)
{
  const std::string folder = ::testing::TempDir() + "/toolbar-strips";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The program folder is global to the process, so it is kept here and put back at the end.
  const std::string savedFolder = ProgramFolder();
  SetProgramFolder(folder);
  // Two 22 x 22 images: green with a transparent top row (PNG) or a mask-coloured one (BMP).
  std::vector<uint8_t> png(44 * 22 * 4), bmp(44 * 22 * 4);
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 44; ++x) {
      uint8_t *p = &png[static_cast<size_t>((y * 44 + x) * 4)], *b = &bmp[static_cast<size_t>((y * 44 + x) * 4)];
      // Bytes in the order blue, green, red, alpha: green 160, with the top row fully transparent.
      p[0] = 0, p[1] = 160, p[2] = 0, p[3] = y == 0 ? 0 : 255;
      b[0] = y == 0 ? 0x99 : 0, b[1] = y == 0 ? 0x99 : 160, b[2] = y == 0 ? 0x33 : 0, b[3] = 255;
    }
  ASSERT_TRUE(mdlt::SaveImageFile(folder + "/strip.PNG", "PNG", png.data(), 44, 22, 44 * 4));
  ASSERT_TRUE(mdlt::SaveImageFile(folder + "/strip.bmp", "BMP", bmp.data(), 44, 22, 44 * 4));
  struct Case {
    std::string title;
    int images;
    COLORREF topRow; // as drawn: the background where the PNG is transparent, none for the mask
  } cases[] = {
      {"strip.PNG", 2, SchemeFaceColor},
      {"\\strip.PNG", 2, SchemeFaceColor}, // a leading '\' stays in the program folder
      {folder + "/strip.bmp", 2, CLR_NONE},
      {"missing.png", 0, CLR_INVALID},
  };
  for (const Case &c : cases) {
    cDialogTemplateWriter t;
    t.Begin(WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, c.title.c_str(), 0, 0, 42, 200, 9);
    t.AddItem(BS_OWNERDRAW, 0, "1 Tip|a.lua|", ATOM_BUTTON, {}, 0, 0, 18, 18, 601);
    cExToolBar bar;
    ASSERT_NE(bar.CreateFromFile(t.Words(), main), nullptr);
    EXPECT_EQ(ImageList_GetImageCount(bar.ImageList()), c.images) << c.title;
    // Without a background colour a masked pixel reads as CLR_NONE. The transparent PNG row still
    // reads as the face colour, so it was blended with that colour when the strip was loaded.
    const COLORREF saved = ImageList_SetBkColor(bar.ImageList(), CLR_NONE);
    // Looks at the second image, which also shows that the strip was cut at the right place.
    EXPECT_EQ(ImageList_GetPixel(bar.ImageList(), 1, 5, 0), c.topRow) << c.title;
    if (c.images) {
      EXPECT_EQ(ImageList_GetPixel(bar.ImageList(), 1, 5, 5), RGB(0, 160, 0)) << c.title;
    }
    ImageList_SetBkColor(bar.ImageList(), saved);
  }
  SetProgramFolder(savedFolder);
  std::filesystem::remove_all(folder);
}

// ---------------------------------------------------------------------------------------------
// The hosted child

int gHostedDeleted = 0;
struct cHosted : cWin {
  ~cHosted() override { ++gHostedDeleted; }
};

TEST_F(Toolbar, TheHostedChildFillsTheToolbarAndIsDeletedWithIt)
{
  gHostedDeleted = 0;
  {
    cMyToolBar bar;
    ASSERT_NE(bar.Create(main, 1, 0, kFourButtons), nullptr);
    // Allocated with new because the toolbar deletes it.
    auto *hosted = new cHosted;
    hosted->hWnd = CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, bar.hWnd, 77, nullptr);
    bar.hosted = hosted;
    // A client size of 40 x 90 is announced by hand, and the hosted child must take all of it.
    SendMessage(bar.hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(40, 90));
    RECT r;
    GetClientRect(hosted->hWnd, &r);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 90);
  }
  // Exactly one deletion: 0 would mean a leak.
  EXPECT_EQ(gHostedDeleted, 1);
}

} // namespace
