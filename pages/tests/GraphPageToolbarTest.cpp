// The tool palette and the library windows of graphic pages.
#include "TestGraphPage.h"

#include "PageLibraryWindows.h"
#include "QtTestFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Library windows that only remember what is open and how often each was toggled.
class cLibraryDouble : public cPageLibraryWindows {
public:
  cLibraryDouble() { previous = SetPageLibraryWindows(this); }
  ~cLibraryDouble() override { SetPageLibraryWindows(previous); }
  void ToggleLibraryPanel(cGraphPage &page) override
  {
    ++panelToggles;
    if (!dock) {
      panel = !panel;
      return;
    }
    // A window in the library slot, docked as the library folder docks its pane.
    cToolbarSlot &slot = page.toolbars[2];
    if (slot.bar.hWnd) {
      DestroyWindow(slot.bar.hWnd);
      return;
    }
    static const ToolbarButtonEntry buttons[] = {{40070, 1}, {0, 0}};
    slot.dockCode = 9;
    if (slot.bar.Create(GetParent(page.hWnd), kToolbarKeepSize, 0, buttons))
      slot.bar.hParent = page.hWnd;
  }
  void ToggleLibraryBrowser(cGraphPage &) override
  {
    browser = !browser;
    ++browserToggles;
  }
  bool PanelOpen(cGraphPage &page) override { return dock ? page.toolbars[2].bar.hWnd != nullptr : panel; }
  bool BrowserOpen(cGraphPage &) override { return browser; }
  bool panel = false, browser = false;
  bool dock = false; // a real window in the page's library slot
  int panelToggles = 0, browserToggles = 0;
  cPageLibraryWindows *previous = nullptr;
};

class GraphPageToolbars : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    std::string error;
    ASSERT_TRUE(page.Open(error, 200)) << error;
    ProcessEvents();
  }
  cTestGraphPage page;
  cLibraryDouble library;
};

TEST_F(GraphPageToolbars, ThePaletteOpensBesideThePageAndCloses)
{
  EXPECT_EQ(page.ToggleToolbars(1), 1);
  HWND palette = page.toolbars[1].bar.hWnd;
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(GetParent(palette), page.desk);
  // A button for every command of the 3D table.
  int buttons = 0;
  for (const ToolbarButtonEntry *e = cGraphPage::PaletteButtons(kPageKind3D); e->id; ++e)
    if (e->image) {
      EXPECT_NE(GetDlgItem(palette, e->id), nullptr) << e->id;
      ++buttons;
    }
  EXPECT_EQ(buttons, 31);
  // Repainting the page's toolbars shows a separator that was hidden again.
  HWND separator = GetDlgItem(palette, kSeparatorId);
  ASSERT_NE(separator, nullptr);
  ShowWindow(separator, SW_HIDE);
  ASSERT_FALSE(GetWindowLongPtr(separator, GWL_STYLE) & WS_VISIBLE);
  page.RepaintToolbars();
  EXPECT_TRUE(GetWindowLongPtr(separator, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(page.ToggleToolbars(1), 0);
  EXPECT_EQ(page.toolbars[1].bar.hWnd, nullptr);
}

TEST_F(GraphPageToolbars, LibraryWindowsToggleAndReload)
{
  EXPECT_EQ(page.ToggleToolbars(2), 2);
  EXPECT_EQ(page.ToggleToolbars(3), 1) << "palette opened, panel closed";
  page.ToggleToolbars(3);
  library.browser = true;
  library.panelToggles = library.browserToggles = 0;
  SendMessage(page.hWnd, WM_PAGE_RELOAD_LIBRARIES, 0, 0);
  EXPECT_EQ(library.panelToggles, 2);
  EXPECT_EQ(library.browserToggles, 2);
  EXPECT_TRUE(library.panel);
  EXPECT_TRUE(library.browser);
  DestroyWindow(page.hWnd); // a closing page closes its browser
  page.hWnd = nullptr;
  EXPECT_FALSE(library.browser);
}

} // namespace

// The pane in the third slot (dock code 9: right) is laid out with the page: the page gives up its
// width and the pane takes the full height; with the palette (right, slot 2) open too, the palette
// is outermost. The pane goes with its owner page's deactivation and comes back with it.
TEST_F(GraphPageToolbars, TheLibraryPaneDocksRightOfThePageAndGivesItsWidthBack)
{
  library.dock = true;
  const RECT before = ChildRectInParent(page.desk, page.hWnd);
  ASSERT_EQ(page.ToggleToolbars(2), 2);
  HWND pane = page.toolbars[2].bar.hWnd;
  ASSERT_NE(pane, nullptr);
  RECT paneBox = ChildRectInParent(page.desk, pane);
  RECT pageBox = ChildRectInParent(page.desk, page.hWnd);
  const int width = paneBox.right - paneBox.left;
  ASSERT_GT(width, 0);
  EXPECT_EQ(pageBox.right, before.right - width);
  EXPECT_EQ(pageBox.left, before.left);
  EXPECT_EQ(paneBox.left, pageBox.right);
  EXPECT_EQ(paneBox.top, before.top);
  EXPECT_EQ(paneBox.bottom, before.bottom);

  ASSERT_EQ(page.ToggleToolbars(1), 3) << "palette and pane";
  HWND palette = page.toolbars[1].bar.hWnd;
  const RECT paletteBox = ChildRectInParent(page.desk, palette);
  paneBox = ChildRectInParent(page.desk, pane);
  pageBox = ChildRectInParent(page.desk, page.hWnd);
  EXPECT_EQ(paletteBox.right, before.right);
  EXPECT_EQ(paneBox.right, paletteBox.left);
  EXPECT_EQ(pageBox.right, paneBox.left);
  EXPECT_EQ(pageBox.right, before.right - width - (paletteBox.right - paletteBox.left));

  page.OnDeactivatePage();
  EXPECT_FALSE(IsWindowVisible(pane)) << "hidden with its page";
  page.OnActivatePage();
  EXPECT_TRUE(IsWindowVisible(pane));

  EXPECT_EQ(page.ToggleToolbars(3), 0) << "both closed";
  EXPECT_EQ(page.toolbars[2].bar.hWnd, nullptr);
  pageBox = ChildRectInParent(page.desk, page.hWnd);
  EXPECT_EQ(pageBox.right, before.right);
}
