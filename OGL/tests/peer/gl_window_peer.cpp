// A program for the window GL test, run on a display (Xvfb): opens a window of the window layer,
// makes its context with CreateWindowGlContext, draws a triangle, swaps, and reads the window's
// pixels back from the display. Prints one "key value" line per finding; exits 0 when it could
// run the steps (the test judges the findings).
#include "WinGl.h"
#include "WinWindow.h"
#include "ProgramSettings.h"
#include "DrawModes.h"
#include "GlAccumBuffer.h"
#include "PictureScene.h"
#include "RenderPasses.h"
#include "cGlContext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <epoxy/gl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace mdlt::win;

namespace {

LPARAM gClick = -1; // lParam of the WM_LBUTTONDOWN the view received

LRESULT ViewProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_LBUTTONDOWN)
    gClick = l;
  return DefWindowProc(h, m, w, l);
}

int Fail(const std::string &why)
{
  std::printf("error %s\n", why.c_str());
  return 1;
}

void Draw()
{
  glViewport(0, 0, 160, 120);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 0, 0);
  glBegin(GL_TRIANGLES); // the lower left half of the window
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(-1, 1);
  glEnd();
}

} // namespace

int main(int argc, char **argv)
{
  QApplication app(argc, argv);
  // "--antialias": the multisample probe runs ("NO ANTIALIASING" cleared), as the settings allow.
  if (argc > 1 && std::string(argv[1]) == "--antialias")
    ProgramSettings().technoMask &= ~kTechnoNoAntialiasing;
  std::printf("platform %s\n", QGuiApplication::platformName().toUtf8().constData());
  std::printf("backend %d\n", InstallWindowGlBackend() ? 1 : 0);
  RegisterWindowClass("GlPeerView", &ViewProc);
  HWND view = CreateWindowEx(0, "GlPeerView", "gl", WS_POPUP | WS_VISIBLE, 20, 20, 160, 120, nullptr, 0, nullptr);
  if (!view)
    return Fail("no window");
  mdlt::cGlWindowSurface *surface = WindowGlSurface(view);
  if (!surface)
    return Fail("no surface");
  QElapsedTimer shown;
  shown.start();
  auto *window = static_cast<QWindow *>(surface->NativeWindow());
  while (!window->isExposed() && shown.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  std::printf("surface %dx%d\n", surface->Width(), surface->Height());

  std::string error;
  std::unique_ptr<mdlt::cGlRenderContext> context = CreateWindowGlContext(surface, 0, 0, &error);
  if (!context)
    return Fail("CreateWindowGlContext: " + error);
  std::printf("mode %s\n", MultisampleModeName().empty() ? "-" : MultisampleModeName().c_str());
  std::printf("samples %d\n", context->Format().samples);
  std::printf("window %d\n", context->Format().window ? 1 : 0);
  // A multisampled surface is a new native window: wait until it shows again.
  while (!window->isExposed() && shown.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (!context->MakeCurrent())
    return Fail("MakeCurrent");
  std::printf("renderer %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
  std::printf("probes %d\n", MultisampleProbeCount());
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  Draw();
  glFinish();
  context->SwapBuffers();
  glFinish();

  // Objects are shared: an off-screen context sees the window context's texture.
  {
    cGlContext keep;
    std::unique_ptr<mdlt::cGlRenderContext> other = CreateBitmapGlContext(8, 8, &error);
    if (!other || !other->MakeCurrent())
      return Fail("CreateBitmapGlContext: " + error);
    std::printf("shared %d\n", glIsTexture(texture) ? 1 : 0);
    other->DoneCurrent();
  }

  // The window's pixels as the display shows them.
  QCoreApplication::processEvents();
  const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
  std::printf("shot %dx%d\n", shot.width(), shot.height());
  auto pixel = [&](int x, int y) {
    const QColor c = shot.pixelColor(x, y);
    std::printf("pixel %d,%d %d %d %d\n", x, y, c.red(), c.green(), c.blue());
  };
  pixel(20, 100); // inside the triangle (lower left)
  pixel(140, 20); // outside (upper right)
  // A click on the GL surface reaches the window procedure.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(12, 34), window->mapToGlobal(QPointF(12, 34)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &press);
  std::printf("click %d,%d\n", GET_X_LPARAM(gClick), GET_Y_LPARAM(gClick));
  // The window context's accumulation buffer (emulated): the picture loaded at half weight and
  // returned gives half the red of the triangle.
  if (!context->MakeCurrent())
    return Fail("MakeCurrent");
  Draw();
  const bool accumulated = mdlt::GlAccum(GL_LOAD, 0.5f) && mdlt::GlAccum(GL_RETURN, 1.0f);
  unsigned char red[4] = {0, 0, 0, 0};
  glReadBuffer(GL_BACK);
  glReadPixels(20, 19, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, red);
  std::printf("accumbits %d\n", context->Format().accumBits);
  std::printf("accum %d %d\n", accumulated ? 1 : 0, int(red[0]) / 2 * 2); // 127 and 128 read alike
  // The multi-pass pictures in the window, probed in its back buffer.
  RegisterOglDrawModes();
  cAtomList scene, aux;
  BuildPeerScene(scene);
  for (const cPeerPicture &p : PeerPictures()) {
    DrawPeerPicture(p, scene, aux);
    std::printf("picture_%s", p.name);
    for (auto [x, y] : PeerProbes()) {
      unsigned char c[4] = {0, 0, 0, 0};
      glReadBuffer(GL_BACK);
      glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c);
      std::printf(" %d %d %d", c[0], c[1], c[2]);
    }
    std::printf("\n");
    if (p.kind >= 2) {
      std::vector<uint8_t> all(160 * 120 * 4);
      glReadBuffer(GL_BACK);
      glReadPixels(0, 0, 160, 120, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
      std::printf("dark_%s %d\n", p.name, DarkPixelCount(all.data(), 4, 160 * 4));
    }
  }
  SetDrawMode(0);
  context->DoneCurrent();
  context.reset();
  DestroyWindow(view);
  return 0;
}
