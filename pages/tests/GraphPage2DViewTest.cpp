// The 2D page in a window with its own OpenGL context: the wheel zooms about the pointer under a
// zoomed and panned view, Alt turns the wheel into scrolling, zoom to a window rectangle and
// selection in a rectangle go through the projection, and the scroll thumbs follow the centre.
#include "PrinterDouble.h"

#include "DrawModes.h"
#include "Elements2D.h"
#include "MessageBoxes.h"
#include "QtTestFixture.h"
#include "cAtomPolyg2D.h"
#include "cGraphPage2D.h"

#include <gtest/gtest.h>

namespace {

class GraphPage2DView : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    RegisterOglDrawModes();
    RegisterElements2D();
    RegisterWindowClass("Test2DDesk", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "Test2DDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0, nullptr);
    ASSERT_TRUE(page.CreatePageWindow(desk));
    MoveWindow(page.hWnd, 0, 0, 200, 100, false);
    ShowWindow(page.hWnd, SW_SHOW);
    ASSERT_TRUE(page.MakeCurrent()) << "the page makes its own context";
    // A zoomed and panned view.
    page.view.scale = 0.5f;
    page.view.centre[0] = 37;
    page.view.centre[1] = -12;
    page.view.viewHeight = 60;
    page.Redraw();
  }
  void TearDown() override
  {
    SimulatedModifierKey = 0;
    if (page.hWnd)
      DestroyWindow(page.hWnd);
    if (desk)
      DestroyWindow(desk);
  }

  void Wheel(int delta, int x, int y)
  {
    POINT p{x, y};
    ClientToScreen(page.hWnd, &p);
    SendMessage(page.hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<uint16_t>(static_cast<int16_t>(delta))),
                MAKELPARAM(p.x, p.y));
  }

  void ModelAt(int x, int y, double &mx, double &my)
  {
    ASSERT_TRUE(page.MakeCurrent());
    page.ApplyView();
    ASSERT_TRUE(page.WindowToModel(x, y, mx, my));
  }

  cPrinterDouble printers;
  cGraphPage2D page{cPageSetupDlg::NoDefault{}};
  HWND desk = nullptr;
};

TEST_F(GraphPage2DView, WheelZoomKeepsTheModelPointUnderThePointer)
{
  struct Case {
    int delta, x, y;
    float zoomFactor;
  } cases[] = {{120, 150, 30, 0.9f}, {-120, 150, 30, 1 / 0.9f}, {120, 10, 90, 0.9f}, {-120, 199, 0, 1 / 0.9f}};
  for (const Case &c : cases) {
    double bx = 0, by = 0;
    ModelAt(c.x, c.y, bx, by);
    const float zoom = page.view.viewHeight;
    Wheel(c.delta, c.x, c.y);
    EXPECT_NEAR(page.view.viewHeight, zoom * c.zoomFactor, 1e-3) << c.delta;
    double ax = 0, ay = 0;
    ModelAt(c.x, c.y, ax, ay);
    EXPECT_NEAR(ax, bx, 1e-3) << c.delta << " at " << c.x << "," << c.y;
    EXPECT_NEAR(ay, by, 1e-3) << c.delta << " at " << c.x << "," << c.y;
  }
  // The centre moved towards the pointer when zooming in about a point right of it.
  EXPECT_NE(page.view.centre[0], 37.0f);
}

TEST_F(GraphPage2DView, AltWheelScrollsByKeypadSteps)
{
  SimulatedModifierKey = VK_MENU;
  const float y = page.view.centre[1], x = page.view.centre[0], zoom = page.view.viewHeight;
  const float step = zoom / page.view.scale * 0.1f;
  Wheel(120, 50, 50);
  EXPECT_FLOAT_EQ(page.view.centre[1], y + step) << "away from the user: keypad 8";
  EXPECT_FLOAT_EQ(page.view.viewHeight, zoom);
  Wheel(-120, 50, 50);
  EXPECT_FLOAT_EQ(page.view.centre[1], y);
  EXPECT_FLOAT_EQ(page.view.centre[0], x);
}

TEST_F(GraphPage2DView, ZoomAndSelectionRectanglesGoThroughTheProjection)
{
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ModelAt(20, 10, x0, y0);
  ModelAt(120, 90, x1, y1);
  page.ZoomToRect(RECT{20, 10, 120, 90});
  EXPECT_NEAR(page.view.centre[0], (x0 + x1) / 2, 1e-3);
  EXPECT_NEAR(page.view.centre[1], (y0 + y1) / 2, 1e-3);
  EXPECT_NEAR(page.view.viewHeight, (std::abs(x1 - x0) + std::abs(y1 - y0)) * 0.5 / 2, 1e-3);

  // Elements wholly inside the rectangle are selected, the others deselected unless Shift or Ctrl.
  page.CenterSheet();
  page.view.scale = 1;
  page.view.centre[0] = 50;
  page.view.centre[1] = 25;
  page.view.viewHeight = 50; // the window shows x 0..100, y 0..50
  const cVertex2D inside[3] = {{10, 10}, {20, 10}, {15, 20}};
  const cVertex2D across[3] = {{40, 10}, {70, 10}, {55, 20}};
  cAtomPolyg2D *a = NewPolyg2D(3, inside), *b = NewPolyg2D(3, across);
  page.MainList().Append(a);
  page.MainList().Append(b);
  b->Select(true);
  // Window x 0..100 is model x 0..50; window y 40..100 is model y 0..30.
  ASSERT_TRUE(page.SelectInRect(MK_SHIFT, RECT{0, 40, 100, 100}, 0));
  EXPECT_NE(a->selectionNumber, 0);
  EXPECT_NE(b->selectionNumber, 0) << "Shift keeps the others";
  ASSERT_TRUE(page.SelectInRect(0, RECT{0, 40, 100, 100}, 0));
  EXPECT_NE(a->selectionNumber, 0);
  EXPECT_EQ(b->selectionNumber, 0);
}

TEST_F(GraphPage2DView, ScrollThumbsFollowTheCentre)
{
  page.view.sheet[0] = 200;
  page.view.sheet[1] = 100;
  page.view.scale = 2;
  page.view.centre[0] = 25;  // 2 x 100 x 25 / 200 = 25
  page.view.centre[1] = 10;  // (1 - 2 x 10 / 100) x 100 = 80
  page.ApplyView();
  EXPECT_EQ(page.scrollThumbs[0], 25);
  EXPECT_EQ(page.scrollThumbs[1], 80);
  page.OnHScrollTrack(25);
  EXPECT_FLOAT_EQ(page.view.centre[0], 25);
  page.OnVScrollTrack(80);
  EXPECT_FLOAT_EQ(page.view.centre[1], 10);
}

} // namespace
