// OpenGL in a window without a display: the window gives its surface to the EGL back end, whose
// context draws off screen and presents each swapped picture in the window.
#include "GlBackend.h"
#include "WinCommCtrl.h"
#include "WinGl.h"
#include "WinQt.h"

#include "QtTestFixture.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QImage>
#include <QWindow>
#include <QWidget>

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

using namespace mdlt;
using namespace mdlt::win;

LRESULT GlViewProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

class WinGl : public mdlt::testing::QtTestFixture {};

TEST_F(WinGl, WithoutADisplayTheWindowShowsWhatItsContextSwapped)
{
  EXPECT_FALSE(InstallWindowGlBackend()); // the offscreen platform keeps the EGL back end
  RegisterWindowClass("HeadlessGlView", &GlViewProc);
  HWND view = CreateWindowEx(0, "HeadlessGlView", "gl", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, 0, nullptr);
  HWND button = CreateWindowEx(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, view, 1, nullptr);
  ProcessEvents();
  EXPECT_EQ(WindowGlSurface(button), nullptr); // controls are drawn by Qt
  cGlWindowSurface *surface = WindowGlSurface(view);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(WindowGlSurface(view), surface); // one surface per window
  EXPECT_EQ(surface->Width(), 64);
  EXPECT_EQ(surface->Height(), 48);

  GlContextRequest request;
  request.window = surface;
  request.width = surface->Width();
  request.height = surface->Height();
  std::string error;
  std::unique_ptr<cGlRenderContext> context = GlBackend().CreateContext(request, &error);
  ASSERT_TRUE(context) << error;
  EXPECT_TRUE(context->Format().window);
  ASSERT_TRUE(context->MakeCurrent());
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 10, 10); // OpenGL's lower left corner
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  EXPECT_TRUE(context->SwapBuffers());
  context->DoneCurrent();

  const QImage shown = WidgetOfWindow(view)->grab().toImage();
  EXPECT_EQ(shown.pixelColor(2, 45), QColor(255, 0, 0)); // the window's lower left corner
  EXPECT_EQ(shown.pixelColor(60, 2), QColor(0, 0, 255));
  context.reset();
  DestroyWindow(view);
}

int gPaints = 0; // WM_PAINT seen by PaintCountingProc

LRESULT PaintCountingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_PAINT)
    ++gPaints;
  return DefWindowProc(h, m, w, l);
}

// The native surface a display gives a GL view keeps no pixels: when a closed menu or dialog
// uncovers it, the window must paint again. It once stayed showing the closed popup until a click.
TEST_F(WinGl, AnUncoveredSurfaceMakesItsWindowPaintAgain)
{
  RegisterWindowClass("ExposedGlView", &PaintCountingProc);
  HWND view = CreateWindowEx(0, "ExposedGlView", "gl", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, 0, nullptr);
  cGlWindowSurface *surface = WindowGlSurface(view);
  ASSERT_NE(surface, nullptr);
  auto *window = static_cast<QWindow *>(surface->NativeWindow());
  ASSERT_NE(window, nullptr);
  ProcessEvents();
  ASSERT_TRUE(window->isExposed());
  gPaints = 0;
  QExposeEvent uncovered(QRegion(0, 0, 64, 48));
  QCoreApplication::sendEvent(window, &uncovered);
  ProcessEvents();
  EXPECT_GE(gPaints, 1);
  DestroyWindow(view);
}

// Hiding or showing a window's scroll bars changes its client area within the same widget: the
// surface follows it before the window hears of the new size. It once kept the old size, leaving
// strips where the bars had been.
int gSizedWidth = 0, gSurfaceWidthAtSize = 0; // seen by SurfaceSizeProc at WM_SIZE
cGlWindowSurface *gSizedSurface = nullptr;

LRESULT SurfaceSizeProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_SIZE && gSizedSurface) {
    gSizedWidth = LOWORD(l);
    gSurfaceWidthAtSize = gSizedSurface->Width();
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(WinGl, TheSurfaceFollowsTheClientAreaWhenScrollBarsComeAndGo)
{
  RegisterWindowClass("ScrolledGlView", &SurfaceSizeProc);
  HWND view = CreateWindowEx(0, "ScrolledGlView", "gl", WS_POPUP | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0, 200,
                             150, nullptr, 0, nullptr);
  cGlWindowSurface *surface = WindowGlSurface(view);
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(surface->NativeWindow(), nullptr);
  gSizedSurface = surface;
  ProcessEvents();
  auto client = [&] {
    RECT r{};
    GetClientRect(view, &r);
    return std::pair<int, int>(r.right, r.bottom);
  };
  const auto withBars = client();
  ASSERT_LT(withBars.first, 200);
  EXPECT_EQ(std::pair(surface->Width(), surface->Height()), withBars);
  for (bool show : {false, true}) {
    ShowScrollBar(view, SB_BOTH, show);
    ProcessEvents();
    const auto now = client();
    EXPECT_EQ(now.first, show ? withBars.first : 200);
    EXPECT_EQ(std::pair(surface->Width(), surface->Height()), now) << (show ? "bars shown" : "bars hidden");
    EXPECT_EQ(gSizedWidth, now.first);
    EXPECT_EQ(gSurfaceWidthAtSize, now.first) << "the surface had its size when WM_SIZE came";
  }
  gSizedSurface = nullptr;
  DestroyWindow(view);
}

} // namespace
