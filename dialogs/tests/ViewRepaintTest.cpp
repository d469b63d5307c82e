// Dialogs that apply to an element while they stay open show the change in the view at once: the
// view is asked to redraw and its window is painted before the dialog goes on, not at some later
// turn of the event loop. The view double invalidates itself on the redraw requests, as the views
// do, and counts its paintings.
#include "ColorByNameDialog.h"
#include "Element2DDialogs.h"
#include "LightDialog.h"

#include "DialogDriver.h"
#include "PageRequests.h"
#include "QtTestFixture.h"
#include "SliderDriver.h"
#include "cAtomDim2D.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"
#include "cAtomSpot3D.h"
#include "cColor3D.h"

#include "WinCommCtrl.h"
#include "WinPaint.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using mdlt::testing::MoveSlider;
using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

int gPaints = 0;

LRESULT PaintedViewProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_USER_PAGE_REQUEST && w == WPARAM(PageRequest::kRedrawAll)) {
    InvalidateRect(h, nullptr, false);
    return kPageRequestDone;
  }
  if (m == WM_USER + 104) { // the 3D view's selection-changed redraw
    InvalidateRect(h, nullptr, false);
    return 0;
  }
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    ++gPaints;
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

class ViewRepaint : public mdlt::testing::QtTestFixture {
protected:
  static void SetUpTestSuite()
  {
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("PaintedViewDouble", &PaintedViewProc);
  }
  void SetUp() override
  {
    InstallElement2DDialogs();
    view = CreateWindowEx(0, "PaintedViewDouble", "view", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                          0, nullptr);
    ASSERT_NE(view, nullptr);
    UpdateWindow(view);
    gPaints = 0;
  }
  void TearDown() override { DestroyWindow(view); }
  // Runs `act` inside the open dialog and answers how often the view was painted during it,
  // without letting the event loop turn in between.
  static int PaintsDuring(const std::function<void()> &act)
  {
    const int before = gPaints;
    act();
    return gPaints - before;
  }
  HWND view = nullptr;
};

TEST_F(ViewRepaint, ApplyingShowsTheChangeBeforeTheDialogGoesOn)
{
  { // the dimension's "Appliquer": applied, the dialog stays open
    cAtomDim2D dimension;
    int paints = -1;
    WhenDialogShows([&](HWND d) {
      SetDlgItemText(d, 1190, "4");
      paints = PaintsDuring([&] { Press(d, 6); });
      EXPECT_TRUE(IsWindowVisible(d)) << "Appliquer keeps the dialog open";
      Press(d, 8);
    });
    RunDim2DDialog(view, dimension);
    EXPECT_EQ(dimension.decimals, 4);
    EXPECT_GE(paints, 1) << "dimension Appliquer";
  }
  { // the light: each slider move is applied and lit in the view
    cAtomSpot3D light;
    int paints = -1;
    WhenDialogShows([&](HWND d) {
      paints = PaintsDuring([&] { MoveSlider(d, 1016, 90); });
      Press(d, IDOK);
    });
    ASSERT_TRUE(RunLightDialog(view, light, 1, false));
    EXPECT_NEAR(light.colour[0], 90 / 255.0, 1e-6);
    EXPECT_GE(paints, 1) << "light slider";
  }
  { // colour by name: "&Coloriser" colours the named elements
    cAtomList page;
    auto *door = new cAtomPolyg3D;
    door->SetName("Porte", false);
    door->selectionNumber = 1;
    ASSERT_TRUE(page.Append(door));
    auto choose = [](HWND, cColor3D &material) {
      material.Rgba() = {9, 9, 9, 255};
      return true;
    };
    int paints = -1;
    WhenDialogShows([&](HWND d) {
      SendDlgItemMessage(d, 1449, LB_SETSEL, 1, 0);
      paints = PaintsDuring([&] { Press(d, 1448); });
      Press(d, IDCANCEL);
    });
    EXPECT_TRUE(RunColorByNameDialog(view, page, choose));
    EXPECT_EQ(door->GetColor()->Rgba(), (cRGBA{9, 9, 9, 255}));
    EXPECT_GE(paints, 1) << "colour by name";
  }
}

} // namespace
