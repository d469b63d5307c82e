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
  void ToggleLibraryPanel(cGraphPage &) override
  {
    panel = !panel;
    ++panelToggles;
  }
  void ToggleLibraryBrowser(cGraphPage &) override
  {
    browser = !browser;
    ++browserToggles;
  }
  bool PanelOpen(cGraphPage &) override { return panel; }
  bool BrowserOpen(cGraphPage &) override { return browser; }
  bool panel = false, browser = false;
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
