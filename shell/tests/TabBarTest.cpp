// The main window's tab bar: cell layout, page tabs and their ownership, indicator texts and clicks,
// hiding the tabs when narrow; the start-up splash; the render-result rebar; StrSplit.
#include "CSplash.h"
#include "cStatus.h"
#include "cToolbarRebar.h"

#include "DialogTemplate.h"
#include "ImageIO.h"
#include "MainWindowDouble.h"
#include "MessageLoop.h"
#include "QtTestFixture.h"
#include "WinPaint.h"
#include "WinQt.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the tab bar, the splash, the rebar and the splitter by window messages and direct calls,
// then reads back rectangles, pixels, texts and counts. The fixture gives a test a fresh main
// window whose procedure logs commands and notifications in gMain, so a test sends input to the
// bar and compares the log. Test doubles for pages, glyphs and the render dialog write into
// records that outlive them, because the checks run after the watched object is gone. Settings
// shared through globals are put back by the fixture or by the test that changed them, which keeps
// the tests independent of their order.
struct cMainRecord {
  std::vector<int> commands;
  std::vector<UINT> notifications;
} gMain;

// Both messages are answered with 0 and not passed on. LOWORD keeps the command id and drops the
// notification code that WM_COMMAND carries in its high word.
LRESULT MainProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_COMMAND) {
    gMain.commands.push_back(LOWORD(w));
    return 0;
  }
  if (m == WM_NOTIFY) {
    // The code is copied out because the header belongs to the sender: in the test below it is a
    // local variable, so a stored pointer would dangle.
    gMain.notifications.push_back(reinterpret_cast<NMHDR *>(l)->code);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

// SetUp does not clear this list, so a test that reads it must empty it first.
std::vector<int> gKeys; // WM_KEYDOWN seen by the focus double
// The key still goes to DefWindowProc, so recording it does not swallow it.
LRESULT FocusProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_KEYDOWN)
    gKeys.push_back(static_cast<int>(w));
  return DefWindowProc(h, m, w, l);
}

// A page double: counts how it ends.
struct cPageCounts {
  // Counted apart, so that a page deleted without its OnDestroy call can be told from one that was
  // ended properly.
  int onDestroy = 0, deleted = 0;
};
// The destructor writes to the counts through a reference, so they must outlive the page. Tests
// therefore declare the counts before the cStatus: locals are destroyed in reverse order, and the
// bar ends its remaining pages while the counts still exist.
class cTestPage : public cWin {
public:
  cTestPage(int kind, cPageCounts &counts) : kind(kind), counts(counts) {}
  ~cTestPage() override { ++counts.deleted; }
  int GetKind() override { return kind; }
  bool OnDestroy() override
  {
    ++counts.onDestroy;
    return true;
  }
  int kind;
  cPageCounts &counts;
};


// Integer division drops the half pixel: left 10 and right 13 give x = 11. For a rectangle with
// positive coordinates and some area the result lies inside, as right and bottom are exclusive.
POINT Centre(const RECT &r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class TabBar : public mdlt::testing::QtTestFixture {
protected:
  // This hides the static function of the base class, so the base must be called by hand. The
  // window classes are registered here, once for the suite, because SetUp creates its window by
  // class name.
  static void SetUpTestSuite()
  {
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("TabBarTestMain", &MainProc);
    RegisterWindowClass("TabBarTestFocus", &FocusProc);
  }
  // The log is cleared before the window is made, so messages sent during creation land in the new
  // log. A failed ASSERT here keeps the test body from running with a null window.
  void SetUp() override
  {
    gMain = cMainRecord{};
    mainDouble = std::make_unique<cScopedMainWindow>("TabBarTestMain", 1200, 400);
    main = mainDouble->hWnd;
    ASSERT_NE(main, nullptr);
    // Two clearly different colours, so that one pixel tells background from shadow.
    SchemeAltFaceColor = RGB(180, 190, 200);
    SchemeShadowColor = RGB(90, 90, 90);
    StatusBarClicks = false;
  }
  void TearDown() override
  {
    mainDouble.reset();
    // A global that some tests switch on; left on, it would change how clicks act in whatever test
    // runs next.
    StatusBarClicks = false;
  }
  std::unique_ptr<cScopedMainWindow> mainDouble;
  // A plain copy of the handle that mainDouble owns. Whoever replaces mainDouble must refresh this
  // too.
  HWND main = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Layout

TEST_F(TabBar, CellsShareTheRoomBeforeThePenAndTheTabsFollowTheScale)
{
  cStatus bar;
  ASSERT_NE(bar.Create(main), nullptr);
  RECT pen{226, 0, 0, 0}; // the pen cell's left edge in the template, in dialog units
  // Converts dialog units to pixels with the dialog's own font, so the expected numbers hold
  // whatever that font measures.
  MapDialogRect(bar.hWnd, &pen);
  // The room left of the pen, less a margin of 2, is split in four and the remainder dropped. With
  // pen.left = 400, w is 398 / 4 = 99: the cells start at 2, 101, 200 and 299 and are 98 wide,
  // which leaves a gap of one pixel.
  const int w = (pen.left - 2) / 4;
  RECT client;
  GetClientRect(bar.hWnd, &client);
  const int ids[] = {kIndicatorX, kIndicatorY, kIndicatorZ, kIndicatorD};
  for (int k = 0; k < 4; ++k) {
    const RECT r = ChildRectInParent(bar.hWnd, GetDlgItem(bar.hWnd, ids[k]));
    EXPECT_EQ(r.left, 2 + k * w) << k;
    EXPECT_EQ(r.right - r.left, w - 1) << k;
    EXPECT_EQ(r.top, 3);
    EXPECT_EQ(r.bottom, client.bottom - 2);
  }
  // Where a fifth cell would start. Because of the dropped remainder this can be up to 3 pixels
  // left of the template's place: 398 instead of 400 in the example above.
  int x = 2 + 4 * w;
  for (int id : {kIndicatorPen, kIndicatorType, kIndicatorName, kIndicatorScale}) {
    const RECT r = ChildRectInParent(bar.hWnd, GetDlgItem(bar.hWnd, id));
    EXPECT_EQ(r.left, x) << id;
    x = r.right + 1;
  }
  // After the loop x is one past the right edge of the scale cell, so x - 1 is that edge and the
  // tab control starts 3 pixels beyond it.
  EXPECT_EQ(ChildRectInParent(bar.hWnd, bar.hTab).left, x - 1 + 3);
}

TEST_F(TabBar, NarrowingHidesTheTabsAndWideningShowsThemAgain)
{
  cStatus bar;
  ASSERT_NE(bar.Create(main), nullptr);
  // IsWindowVisible also looks at the ancestors, so with a hidden main window the cases that
  // expect visible tabs would fail.
  ShowWindow(main, SW_SHOW);
  const int left = ChildRectInParent(bar.hWnd, bar.hTab).left;
  const int scroll = GetSystemMetrics(SM_CXVSCROLL);
  // Hidden and shown alternate, so each case after the first must undo the state the one before it
  // left. The first width is one pixel short of six scroll bar widths.
  struct Case {
    int width;
    bool shown;
  } cases[] = {{left + 6 * scroll - 1, false}, {left + 6 * scroll + 40, true}, {left + 10, false}, {left + 500, true}};
  for (const Case &c : cases) {
    // Sent by hand: the bar's real size stays as it was, and the width in lParam alone drives the
    // layout.
    SendMessage(bar.hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(c.width), 24));
    EXPECT_EQ(IsWindowVisible(bar.hTab), c.shown) << c.width;
    if (c.shown) {
      const RECT r = ChildRectInParent(bar.hWnd, bar.hTab);
      EXPECT_EQ(r.top, 1);
      // One scroll bar width stays free at the right. With left = 500 and scroll = 17 the second
      // case is 642 wide, and the tabs get 642 - 500 - 17 = 125 pixels.
      EXPECT_EQ(r.right - r.left, c.width - left - scroll);
      EXPECT_EQ(r.bottom - r.top, 22);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Tabs and pages

TEST_F(TabBar, TabsShowTheirPageKindAndHoldThePage)
{
  cPageCounts counts; // outlives the tab bar, which ends the pages
  cStatus bar;
  ASSERT_NE(bar.Create(main), nullptr);
  auto *p3 = new cTestPage(3, counts);
  auto *p2 = new cTestPage(2, counts);
  auto *note = new cTestPage(4, counts);
  EXPECT_EQ(bar.InsertTab("Page3D", p3), 0);
  EXPECT_EQ(bar.InsertTab("Page2D", p2), 1);
  EXPECT_EQ(bar.InsertTab("Notes", note), 2);
  // A null page is refused with -1 and adds no tab, as the count of 3 on the next line confirms.
  EXPECT_EQ(bar.InsertTab("nothing", nullptr), -1);
  EXPECT_EQ(bar.TabCount(), 3);
  // Image per tab in insertion order: kind 3 shows image 2, kind 2 shows image 1 and kind 4 shows
  // image 3.
  const int wantImage[] = {2, 1, 3};
  for (int k = 0; k < 3; ++k) {
    TCITEM item;
    // The mask names the fields that TCM_GETITEM fills in; the rest of the item is not to be read.
    item.mask = TCIF_IMAGE;
    ASSERT_TRUE(SendMessage(bar.hTab, TCM_GETITEM, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.iImage, wantImage[k]) << k;
  }
  EXPECT_EQ(bar.PageAt(1), p2);
  EXPECT_EQ(bar.FindPageByName("Notes"), note);
  // Page names are told apart without regard to case, as the page-name check keeps them.
  EXPECT_EQ(bar.FindPageByName("NOTES"), note);
  EXPECT_EQ(bar.FindPageByName("page2d"), p2);
  EXPECT_EQ(FindView3DByName(bar, "PAGE3D"), p3);
  // A prefix of "Notes" is no match: the whole name has to agree.
  EXPECT_EQ(bar.FindPageByName("Note"), nullptr);
  EXPECT_EQ(FindView3DByName(bar, "Page3D"), p3);
  EXPECT_EQ(FindView3DByName(bar, "Page2D"), nullptr); // not a 3D page
  EXPECT_EQ(FindView3DByName(bar, "Missing"), nullptr);
  EXPECT_EQ(ImageList_GetImageCount(bar.tabImages), 4);
}

TEST_F(TabBar, SwappingTabsExchangesEverythingAndSelectsTheSecond)
{
  cPageCounts counts; // outlives the tab bar, which ends the pages
  cStatus bar;
  ASSERT_NE(bar.Create(main), nullptr);
  // The pointers are kept to compare identities after the swap; the bar ends the pages.
  cWin *pages[] = {new cTestPage(3, counts), new cTestPage(2, counts), new cTestPage(4, counts)};
  bar.InsertTab("A", pages[0]);
  bar.InsertTab("B", pages[1]);
  bar.InsertTab("C", pages[2]);
  // The order becomes C, B, A. The selection follows the second argument, here index 2.
  ASSERT_TRUE(bar.SwapTabs(0, 2));
  EXPECT_EQ(bar.Selection(), 2);
  EXPECT_EQ(bar.TabText(0), "C");
  EXPECT_EQ(bar.TabText(2), "A");
  EXPECT_EQ(bar.PageAt(0), pages[2]);
  EXPECT_EQ(bar.PageAt(2), pages[0]);
  TCITEM item;
  item.mask = TCIF_IMAGE;
  // Tab 0 now holds the page of kind 4, so its image must have moved along with the text and the
  // page.
  SendMessage(bar.hTab, TCM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.iImage, 3);
  // With three tabs index 7 is out of range, and the swap must fail before it changes either tab.
  EXPECT_FALSE(bar.SwapTabs(0, 7));
  EXPECT_EQ(bar.TabText(0), "C"); // nothing changed by the failed swap
  // Swapping moves pages between tabs without ending one.
  EXPECT_EQ(counts.deleted, 0);
}

// Runs 3 window states times 5 ways of letting go, 15 rounds in all, each with two pages. The
// counts are read once while the bar object lives and again after its destructor, so a page ended
// twice shows up as well as one never ended.
TEST_F(TabBar, EveryPageEndsExactlyOnce)
{
  // However the tab bar lets a page go, and whether the page has a window, still has it or lost it
  // before: OnDestroy once, deleted once, and no window left bound to a deleted page.
  enum class How { RemoveTab, DeleteAll, TabBarDeleted, MainWindowDestroyed, TakenThenEnded };
  enum class Window { None, Alive, GoneBefore };
  // The class stays registered for the process, so a repeated run of this test finds it already
  // there.
  if (!IsWindowClassRegistered("TabBarTestPage"))
    RegisterWindowClass("TabBarTestPage", WndProcCommon);
  for (Window window : {Window::None, Window::Alive, Window::GoneBefore})
    for (How how : {How::RemoveTab, How::DeleteAll, How::TabBarDeleted, How::MainWindowDestroyed, How::TakenThenEnded}) {
      SCOPED_TRACE(::testing::Message() << "how " << static_cast<int>(how) << ", window " << static_cast<int>(window));
      // The MainWindowDestroyed round leaves no main window for the next one. The old double is
      // reset first, because a plain assignment would build the new double while the old one still
      // existed.
      if (!IsWindow(main)) {
        mainDouble.reset();
        mainDouble = std::make_unique<cScopedMainWindow>("TabBarTestMain", 1200, 400);
        main = mainDouble->hWnd;
      }
      cPageCounts counts;
      std::vector<HWND> windows;
      {
        // The inner scope exists for its closing brace: the bar's destructor runs there, before
        // the final counts are checked.
        cStatus bar;
        ASSERT_NE(bar.Create(main), nullptr);
        for (int kind : {3, 2}) {
          auto *page = new cTestPage(kind, counts);
          if (window != Window::None) {
            // Set around CreateWindowEx so that the window is bound to this page while it is being
            // created; the ASSERT below checks that the page got the handle. It is cleared at
            // once, or the next window created could be taken for this page's.
            WinMapCreating = page;
            // The page window is a child of the main window, not of the bar, so destroying the
            // main window takes it away while the bar still holds the page.
            windows.push_back(CreateWindowEx(0, "TabBarTestPage", "", WS_CHILD, 0, 0, 10, 10, main, 0, nullptr));
            WinMapCreating = nullptr;
            ASSERT_EQ(page->hWnd, windows.back());
          }
          bar.InsertTab(kind == 3 ? "one" : "two", page);
        }
        // The windows die while the tabs still hold their pages, so ending such a page has to cope
        // with a window that no longer exists.
        if (window == Window::GoneBefore)
          for (HWND h : windows)
            DestroyWindow(h);
        switch (how) {
        case How::RemoveTab:
          // Removing the last tab first keeps index 0 valid for the second call. The third call
          // meets an empty bar and must report false.
          EXPECT_TRUE(bar.RemoveTab(1));
          EXPECT_TRUE(bar.RemoveTab(0));
          EXPECT_FALSE(bar.RemoveTab(0));
          break;
        case How::DeleteAll: bar.DeleteAllTabs(); break;
        // Nothing to do here: leaving the scope deletes the bar.
        case How::TabBarDeleted: break;
        // The bar's window goes down with its parent while the cStatus object lives on. The pages
        // must have ended by the check below, and the destructor must not end them again.
        case How::MainWindowDestroyed: DestroyWindow(main); break;
        case How::TakenThenEnded: {
          // Taking a tab hands the page to the caller, who then has to end it. The second page
          // moves to index 0, which is why the same index is taken again below, and an empty bar
          // gives null.
          cWin *taken = bar.TakeTab(0);
          ASSERT_NE(taken, nullptr);
          EXPECT_EQ(bar.TabCount(), 1);
          EXPECT_EQ(counts.deleted, 0) << "taken, not ended";
          bar.EndPage(taken);
          bar.EndPage(bar.TakeTab(0));
          EXPECT_EQ(bar.TakeTab(0), nullptr);
          break;
        }
        }
        // In the TabBarDeleted round the pages are still alive at this point, so they are checked
        // after the scope.
        if (how != How::TabBarDeleted) {
          EXPECT_EQ(counts.deleted, 2);
          EXPECT_EQ(bar.TabCount(), 0);
        }
      }
      EXPECT_EQ(counts.onDestroy, 2);
      EXPECT_EQ(counts.deleted, 2);
      // Without page windows the list is empty and nothing is checked here.
      for (HWND h : windows) {
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(WinMapFind(h), nullptr);
      }
    }
}

// ---------------------------------------------------------------------------------------------
// Indicators

TEST_F(TabBar, IndicatorTextsNeverOverflow)
{
  cStatus bar;
  ASSERT_NE(bar.Create(main), nullptr);
  bar.SetItemTextf(kIndicatorX, " X: %.2f", 12.5);
  EXPECT_EQ(GetDlgItemTextString(bar.hWnd, kIndicatorX), " X: 12.50");
  // 63 characters and the terminator make 64 bytes, the longest text that is shown. One character
  // more, and the whole text is replaced by a fixed message instead of being cut.
  const std::string longest(63, 'n');
  bar.SetItemTextf(kIndicatorName, "%s", longest.c_str());
  EXPECT_EQ(GetDlgItemTextString(bar.hWnd, kIndicatorName), longest);
  bar.SetItemTextf(kIndicatorName, "%s!", longest.c_str());
  EXPECT_EQ(GetDlgItemTextString(bar.hWnd, kIndicatorName), "Too long string!");
}

TEST_F(TabBar, IndicatorsShowForDrawingPagesOnly)
{
  cStatus bar;
  ASSERT_NE(bar.Create(main), nullptr);
  ShowWindow(main, SW_SHOW);
  for (int kind : {0, 1, 2, 3, 4}) {
    bar.ShowViewControls(kind);
    // The loop relies on the indicator ids being consecutive from X to the scale. Kinds 0 and 1
    // hide them; 2, 3 and 4 show them.
    for (int id = kIndicatorX; id <= kIndicatorScale; ++id)
      EXPECT_EQ(IsWindowVisible(GetDlgItem(bar.hWnd, id)), kind >= 2) << kind << " " << id;
  }
}

TEST_F(TabBar, ClicksOnIndicatorsRunTheirCommandWhenPressedAndReleasedOnTheSameOne)
{
  cStatus bar;
  ASSERT_NE(bar.Create(main), nullptr);
  HWND focus = CreateWindowEx(0, "TabBarTestFocus", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, main, 9, nullptr);
  // Gives the centre of a cell in the bar's client coordinates, the ones mouse messages carry.
  auto at = [&](int id) { return Centre(ChildRectInParent(bar.hWnd, GetDlgItem(bar.hWnd, id))); };
  for (int id = kIndicatorX; id <= kIndicatorName; ++id)
    EXPECT_EQ(bar.GetControlAt(at(id)), id);
  EXPECT_EQ(bar.GetControlAt(at(kIndicatorScale)), 0); // the scale is not looked at
  EXPECT_EQ(bar.GetControlAt(POINT{-5, -5}), 0);

  // One press and release with what must come out: commands in the main window, or keys in the
  // focused window. The pen cell is the one that sends a key, a space, and no command. Pressing X
  // and releasing on Y gives neither.
  struct Case {
    bool clicksOn;
    int press, release;
    std::vector<int> commands;
    std::vector<int> keys;
  } cases[] = {
      {false, kIndicatorX, kIndicatorX, {}, {}},
      {true, kIndicatorX, kIndicatorX, {40104}, {}},
      {true, kIndicatorX, kIndicatorY, {}, {}},
      {true, kIndicatorY, kIndicatorY, {40105}, {}},
      {true, kIndicatorZ, kIndicatorZ, {40106}, {}},
      {true, kIndicatorD, kIndicatorD, {40107}, {}},
      {true, kIndicatorType, kIndicatorType, {40028}, {}},
      {true, kIndicatorName, kIndicatorName, {40072}, {}},
      {true, kIndicatorPen, kIndicatorPen, {}, {VK_SPACE}},
  };
  for (const Case &c : cases) {
    StatusBarClicks = c.clicksOn;
    gMain.commands.clear();
    gKeys.clear();
    // The space key goes to the window that has the focus, so the focus is set again for each
    // case.
    SetFocus(focus);
    const POINT down = at(c.press), up = at(c.release);
    SendMessage(bar.hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(down.x), static_cast<WORD>(down.y)));
    // wParam is 0 because the button is no longer held when its release is reported.
    SendMessage(bar.hWnd, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(up.x), static_cast<WORD>(up.y)));
    EXPECT_EQ(gMain.commands, c.commands) << c.press << " -> " << c.release;
    EXPECT_EQ(gKeys, c.keys) << c.press << " -> " << c.release;
  }
}

TEST_F(TabBar, TabNotificationsGoToTheMainWindow)
{
  cStatus bar;
  ASSERT_NE(bar.Create(main), nullptr);
  NMHDR header;
  header.hwndFrom = bar.hTab;
  header.idFrom = kTabControlId;
  header.code = TCN_SELCHANGE;
  SendMessage(bar.hWnd, WM_NOTIFY, kTabControlId, reinterpret_cast<LPARAM>(&header));
  // The same header again, now naming the bar as its sender; a notification like this must not be
  // passed on.
  header.hwndFrom = bar.hWnd; // not the tab control's
  header.code = NM_CLICK;
  SendMessage(bar.hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  EXPECT_EQ(gMain.notifications, std::vector<UINT>{TCN_SELCHANGE});
}

TEST_F(TabBar, TheSizeGripIsDrawnUnlessTheMainWindowIsMaximised)
{
  cStatus bar;
  ASSERT_NE(bar.Create(main), nullptr);
  // A fixed size gives the grip known room: the pixel scan below is worked out from the client
  // width and height.
  SetWindowPos(bar.hWnd, nullptr, 0, 0, 300, 24, SWP_NOZORDER);
  // Shadow pixels on the grip's diagonals (from (W - 4, i) down-left), after a paint with the
  // main window in `show` state.
  auto gripPixels = [&](int show) {
    ShowWindow(main, show);
    // Lets the change of window state take effect before the bar is painted.
    ProcessEvents();
    RECT client;
    GetClientRect(bar.hWnd, &client);
    InvalidateRect(bar.hWnd, nullptr, true);
    UpdateWindow(bar.hWnd);
    HDC dc = GetDC(bar.hWnd);
    const int W = client.right, H = client.bottom;
    int shadow = 0;
    // Walks every second diagonal in the lower half of the corner. With H = 24, i is 12, 14, 16,
    // 18, 20 and k runs up to 10, 8, 6, 4, 2, so each diagonal ends in row 22.
    for (int i = H / 2; i < H - 2; i += 2)
      for (int k = 0; W - 4 - k >= W - 2 - H + i; ++k)
        shadow += GetPixel(dc, W - 4 - k, i + k) == SchemeShadowColor;
    // Row 1 lies above the cells, which start at y = 3. It must show the background in both
    // states, which proves that a paint happened even when no grip is found.
    EXPECT_EQ(GetPixel(dc, 5, 1), SchemeAltFaceColor);
    ReleaseDC(bar.hWnd, dc);
    return shadow;
  };
  EXPECT_GT(gripPixels(SW_SHOWNORMAL), 4);
  EXPECT_EQ(gripPixels(SW_SHOWMAXIMIZED), 0);
}

// ---------------------------------------------------------------------------------------------
// Splash

TEST_F(TabBar, TheSplashShowsTheProgramFoldersPictureWhateverItsCase)
{
  const std::string folder = ::testing::TempDir() + "/splash-case";
  // Pictures left by an aborted run would spoil the check for an empty folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  EXPECT_EQ(FindSplashBitmap(folder), "");
  CSplash none;
  // An empty path must give neither a window nor a current splash.
  EXPECT_FALSE(none.Show(FindSplashBitmap(folder)));
  EXPECT_EQ(none.hWnd, nullptr);
  EXPECT_EQ(CurrentSplash, nullptr);

  // Four bytes per pixel, blue first; the stride passed on saving is 40 * 4 = 160.
  std::vector<uint8_t> bgra(40 * 30 * 4, 0);
  for (size_t k = 0; k < bgra.size(); k += 4) {
    bgra[k] = 200;     // blue
    bgra[k + 1] = 100; // green
    bgra[k + 2] = 50;  // red
    bgra[k + 3] = 255;
  }
  ASSERT_TRUE(mdlt::SaveImageFile(folder + "/SpLaSh.BMP", "BMP", bgra.data(), 40, 30, 160));
  const std::string found = FindSplashBitmap(folder);
  // The path comes back with the spelling found on disk, not the one searched for.
  EXPECT_EQ(found, folder + "/SpLaSh.BMP");
  {
    CSplash splash;
    ASSERT_TRUE(splash.Show(found));
    EXPECT_EQ(CurrentSplash, &splash);
    EXPECT_EQ(GetWindowTextString(splash.hWnd), "Banner");
    EXPECT_EQ(GetClassNameString(splash.hWnd), "SPLASH");
    EXPECT_TRUE(GetWindowLongPtr(splash.hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(IsWindowVisible(splash.hWnd));
    RECT r;
    GetClientRect(splash.hWnd, &r);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 30);
    HDC dc = GetDC(splash.hWnd);
    EXPECT_EQ(GetPixel(dc, 20, 15), RGB(50, 100, 200)); // drawn opaque
    ReleaseDC(splash.hWnd, dc);
    // Copied first, since the old handle is needed after Destroy to ask whether the window is
    // gone.
    const HWND window = splash.hWnd;
    splash.Destroy();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(CurrentSplash, nullptr);
    EXPECT_EQ(splash.bitmap, nullptr);
  }
  // The exact name wins over other cases.
  ASSERT_TRUE(mdlt::SaveImageFile(folder + "/splash.bmp", "BMP", bgra.data(), 40, 30, 160));
  // Both spellings now lie side by side, which takes a file system that tells case apart.
  EXPECT_EQ(FindSplashBitmap(folder), folder + "/splash.bmp");
  // A file that is no picture gives no splash.
  FILE *f = std::fopen((folder + "/broken.bmp").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a picture", f);
  std::fclose(f);
  CSplash broken;
  EXPECT_FALSE(broken.Show(folder + "/broken.bmp"));
  EXPECT_EQ(broken.hWnd, nullptr);
  std::filesystem::remove_all(folder);
}

// ---------------------------------------------------------------------------------------------
// Rebar

std::vector<uint32_t> gGlyphs;
// Answers the index the image would get, counting from 0, but adds nothing to the image list. The
// list must be cleared before use, or the indices would not start at 0.
int RecordGlyph(HIMAGELIST, unsigned glyph)
{
  gGlyphs.push_back(glyph);
  return static_cast<int>(gGlyphs.size()) - 1;
}

// The name ends at the parenthesis and keeps its '&'; the hex digits inside give the glyph, in
// upper or lower case. "Faux(zz)" holds no hex number, so the glyph falls back to the unknown one
// although the name is still cut.
TEST(ToolbarRebarItems, NamesEndAtTheParenthesisAndGlyphsDefaultToTheUnknownOne)
{
  struct Case {
    const char *text;
    const char *name;
    uint32_t glyph;
  } cases[] = {
      {"Enregi&strer...(E74E)", "Enregi&strer...", 0xE74E},
      {"&Fermer(e894)", "&Fermer", 0xE894},
      {"Sans glyphe", "Sans glyphe", kUnknownGlyph},
      {"Faux(zz)", "Faux", kUnknownGlyph},
      {"", "", kUnknownGlyph},
  };
  for (const Case &c : cases) {
    const cToolbarRebar::cButton b = cToolbarRebar::ParseItem(7, c.text);
    EXPECT_EQ(b.name, c.name) << c.text;
    EXPECT_EQ(b.glyph, c.glyph) << c.text;
    EXPECT_EQ(b.command, 7);
  }
}

TEST_F(TabBar, TheRebarCarriesOneToolbarBandWithTheMenusButtons)
{
  gGlyphs.clear();
  SetGlyphAdder(&RecordGlyph);
  HIMAGELIST images = ImageList_Create(18, 18, ILC_COLOR8 | ILC_MASK, 8, 1);
  cToolbarRebar rebar(images);
  rebar.LoadButtons();
  const std::vector<std::pair<int, std::string>> want = {
      {40331, "Enregi&strer..."}, {40347, "&Email"},  {40233, "&Copier"}, {32779, "&Modifier..."},
      {40343, "&Panorama"},       {32781, "Ch&arger"}, {40226, "&Fermer"}};
  ASSERT_EQ(rebar.buttons.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(rebar.buttons[k].command, want[k].first);
    EXPECT_EQ(rebar.buttons[k].name, want[k].second);
  }
  EXPECT_EQ(gGlyphs, (std::vector<uint32_t>{0xE74E, 0xE715, 0xE8C8, 0xE70F, 0xE7AD, 0xE896, 0xE894}));
  // The recorder has to go before the last part of the test, which needs real glyphs, and it must
  // not stay installed for later tests.
  SetGlyphAdder(nullptr);

  HWND rb = rebar.Create(main);
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(GetClassNameString(rb), REBARCLASSNAME);
  EXPECT_EQ(SendMessage(rb, RB_GETBANDCOUNT, 0, 0), 1);
  char text[32] = {};
  REBARBANDINFO band;
  // The mask selects the fields to fill in; the text also needs a buffer and its size, which are
  // set below.
  band.fMask = RBBIM_TEXT | RBBIM_CHILD | RBBIM_SIZE | RBBIM_STYLE;
  band.lpText = text;
  band.cch = sizeof text;
  ASSERT_TRUE(SendMessage(rb, RB_GETBANDINFO, 0, reinterpret_cast<LPARAM>(&band)));
  EXPECT_STREQ(text, "Tool Bar");
  EXPECT_EQ(band.hwndChild, rebar.hToolbar);
  EXPECT_EQ(band.cx, 250u);
  EXPECT_EQ(band.fStyle, RBBS_CHILDEDGE | RBBS_FIXEDBMP);
  ASSERT_EQ(SendMessage(rebar.hToolbar, TB_BUTTONCOUNT, 0, 0), 7);
  TBBUTTON b;
  // Index 5 is the sixth button. Its bitmap is 5 because the recorder answered 5 for the sixth
  // glyph.
  ASSERT_TRUE(SendMessage(rebar.hToolbar, TB_GETBUTTON, 5, reinterpret_cast<LPARAM>(&b)));
  EXPECT_EQ(b.idCommand, 32781);
  EXPECT_EQ(b.iBitmap, 5);
  EXPECT_TRUE(b.fsState & TBSTATE_ENABLED);
  char name[32] = {};
  // This message takes the command id, not the index, and is given no length, so the buffer must
  // be large enough for the name.
  SendMessage(rebar.hToolbar, TB_GETBUTTONTEXTA, 32781, reinterpret_cast<LPARAM>(name));
  EXPECT_STREQ(name, "Ch&arger");
  // The studio's glyphs fill the image list, one per button.
  cToolbarRebar plain(images);
  plain.LoadButtons();
  // The recorder left the list empty, so the seven images all come from this second rebar.
  EXPECT_EQ(ImageList_GetImageCount(images), 7);
  ImageList_Destroy(images);
}

// The render-result dialog double: opens as the real one does (buttons, then the rebar) and
// tells what it was given.
struct cRenderRun {
  // Kept in a global because the dialog, its rebar and its image list are gone when the test
  // looks.
  int imageWidth = 0, imageHeight = 0, images = 0;
  COLORREF background = 0;
  HWND rebarWindow = nullptr;
  HIMAGELIST list = nullptr;
  bool ended = false;
} gRender;

class cRenderDialogDouble : public cRenderResultDialog {
public:
  ~cRenderDialogDouble() override { gRender.ended = true; }
  // Size and background are read before the buttons load, the image count after. The result 2
  // differs from the -1 for a missing dialog, so the test can see that it is handed back
  // unchanged.
  intptr_t Run(HWND owner, cToolbarRebar &rebar) override
  {
    gRender.list = rebar.imageList;
    ImageList_GetIconSize(rebar.imageList, &gRender.imageWidth, &gRender.imageHeight);
    gRender.background = ImageList_GetBkColor(rebar.imageList);
    rebar.LoadButtons();
    gRender.images = ImageList_GetImageCount(rebar.imageList);
    gRender.rebarWindow = rebar.Create(owner);
    return 2;
  }
};

TEST_F(TabBar, TheRenderResultDialogGetsAFreshRebarThatIsFreedAfterwards)
{
  EXPECT_EQ(ShowRenderDialog(main), -1); // no dialog installed
  // The installer hands back the previous factory, which the last line of the test puts back.
  const auto previous = InstallRenderResultDialog([] { return std::make_unique<cRenderDialogDouble>(); });
  gRender = cRenderRun{};
  EXPECT_EQ(ShowRenderDialog(main), 2);
  EXPECT_EQ(gRender.imageWidth, 18);
  EXPECT_EQ(gRender.imageHeight, 18);
  EXPECT_EQ(gRender.background, GetSysColor(COLOR_MENU));
  // Seven images for seven buttons: the list was empty when the dialog got it.
  EXPECT_EQ(gRender.images, 7);
  EXPECT_NE(gRender.rebarWindow, nullptr);
  EXPECT_TRUE(gRender.ended);
  EXPECT_FALSE(ImageList_Destroy(gRender.list)); // already destroyed
  InstallRenderResultDialog(previous);
}

// ---------------------------------------------------------------------------------------------

TEST(StrSplitText, RunsBetweenDelimitersWithoutEmptyParts)
{
  // The delimiters are a set of single characters: with ",;" either one splits. With an empty set
  // the whole text is one part.
  struct Case {
    const char *text, *delimiters;
    std::vector<std::string> parts;
  } cases[] = {
      {"a,b,,c", ",", {"a", "b", "c"}},
      {",,lead and trail;;", ",;", {"lead and trail"}},
      {"a b\tc", " \t", {"a", "b", "c"}},
      {"", ",", {}},
      {",,,", ",", {}},
      {"whole", "", {"whole"}},
  };
  // Starts with a leftover entry, and the same vector serves all cases, so a split that appends
  // instead of replacing would fail.
  std::vector<std::string> parts{"stale"};
  for (const Case &c : cases) {
    EXPECT_EQ(StrSplit(c.text, c.delimiters, parts), static_cast<int>(c.parts.size())) << c.text;
    EXPECT_EQ(parts, c.parts) << c.text;
  }
}

} // namespace

TEST_F(TabBar, MouseClicksOnAnIndicatorReachTheBar)
{
  // The indicators are statics: the button goes through them to the bar, as the pointer gives it.
  StatusBarClicks = true;
  cStatus bar;
  ASSERT_NE(bar.Create(main), nullptr);
  gMain.commands.clear();
  // Sends a press and a release straight to the control's widget, not to the bar. sendEvent
  // returns after delivery, so the events may live on the stack. The press reports the button as
  // held, the release reports none.
  const auto click = [](HWND control, Qt::MouseButton button) {
    QWidget *w = mdlt::win::WidgetOfWindow(control);
    ASSERT_NE(w, nullptr);
    const QPointF at(w->width() / 2, w->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
  };
  click(GetDlgItem(bar.hWnd, kIndicatorX), Qt::LeftButton);
  click(GetDlgItem(bar.hWnd, kIndicatorName), Qt::LeftButton);
  click(GetDlgItem(bar.hWnd, kIndicatorScale), Qt::LeftButton); // not an indicator that acts
  EXPECT_EQ(gMain.commands, (std::vector<int>{40104, 40072}));
}
