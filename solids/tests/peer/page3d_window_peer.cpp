// A program for the 3D page's window test: a 3D view with a box on a reflective ground, a light and
// a mirror draws its four kinds of multi-pass picture (hidden lines, jittered shading, photo with
// reflections, artistic) and writes each as <output>/<kind>.png.
// Usage: page3d_window_peer <output folder> [--window]. With --window the view is a window of the
// window layer on the display (run under Xvfb); without it, the headless context of the tests.
// Prints "ok" when every picture was written; exits 0 then.
#include "ArtRender.h"
#include "DrawModes.h"
#include "Page3DDemoScene.h"
#include "PhotoRender.h"
#include "ProgramSettings.h"
#include "RenderPasses.h"
#include "SolidsServices.h"
#include "WinGl.h"
#include "WinWindow.h"
#include "cAtomPolyg3D.h"
#include "cGlContext.h"
#include "cPageWinBase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 160, kHeight = 120;

void BuildScene(cView3D &view)
{
  auto *box = new cAtomBox;
  box->m_matrix = scenetest::Placement(200, 200, 200, -100, 0, -100);
  box->material.r = 210, box->material.g = 50, box->material.b = 40;
  view.MainList().Append(box);
  // A mirror standing behind the box, facing it.
  const cVertex3D corners[4] = {{-400, 0, -300, 0, 0}, {400, 0, -300, 0, 0}, {400, 500, -300, 0, 0}, {-400, 500, -300, 0, 0}};
  if (cAtomPolyg3D *mirror = cAtomPolyg3D::Create(4, corners)) {
    mirror->material.r = 40, mirror->material.g = 40, mirror->material.b = 70;
    mirror->material.SetReflect(0.8f);
    view.MainList().Append(mirror);
  }
  auto *light = new cAtomSpot3D;
  light->points.push_back({-300, 900, 700});
  light->colour[0] = light->colour[1] = light->colour[2] = 0.7f;
  view.MainList().Append(light);
  auto *ground = new cAtomGround3D;
  ground->material.SetReflect(0.4f);
  view.AuxList().Append(ground);
  const float extent[6] = {-400, 0, -400, 400, 400, 400};
  view.FitCamera(extent, false);
  view.camera.kind = kViewPerspective;
  view.camera.zNear = 400;
  view.camera.zoom = 200;
  for (int key : {4, 2, 2})
    view.OnViewAltKey(mdlt::win::VK_NUMPAD0 + key);
}

bool Save(cView3D &view, const std::string &file)
{
  glFinish();
  const std::vector<uint8_t> rgba = view.glContext->ReadPixelsRGBA();
  const int w = view.glContext->Width(), h = view.glContext->Height();
  if (rgba.size() < size_t(w) * h * 4)
    return false;
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t *p = &rgba[(size_t(h - 1 - y) * w + x) * 4];
      image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
    }
  return image.save(QString::fromStdString(file));
}

} // namespace

int main(int argc, char **argv)
{
  QApplication app(argc, argv);
  if (argc < 2)
    return 2;
  const std::string out = argv[1];
  const bool window = argc > 2 && std::strcmp(argv[2], "--window") == 0;
  if (window && !mdlt::win::InstallWindowGlBackend()) {
    std::printf("error no window back end\n");
    return 1;
  }
  ProgramSettings().technoMask |= kTechnoNoAntialiasing;
  ProgramSettings().renderingQualityMask = 0x10; // mirrors on
  ProgramSettings().animationAAPasses = 4;
  RegisterSolidsElements();
  RegisterOglDrawModes();
  InstallSceneLighting();

  RegisterPageWindowClass();
  cPageWinBase deskObject;
  WinMapCreating = &deskObject;
  HWND desk = CreateWindowEx(0, kPageWindowClass, "desk", WS_POPUP | (window ? WS_VISIBLE : 0), 20, 20, kWidth,
                             kHeight, nullptr, 0, nullptr);
  WinMapCreating = nullptr;
  auto view = std::make_unique<cView3D>();
  if (!desk || !view->CreatePageWindow(desk)) {
    std::printf("error no view window\n");
    return 1;
  }
  ShowScrollBar(view->hWnd, SB_BOTH, false);
  MoveWindow(view->hWnd, 0, 0, kWidth, kHeight, false);
  ShowWindow(view->hWnd, SW_SHOW);
  SendMessage(view->hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(kWidth, kHeight));
  QElapsedTimer shown;
  shown.start();
  while (window && shown.elapsed() < 1500)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (!view->glContext || !view->MakeCurrent()) {
    std::printf("error no context\n");
    return 1;
  }
  std::printf("context %dx%d window %d\n", view->glContext->Width(), view->glContext->Height(),
              view->glContext->Format().window ? 1 : 0);
  BuildScene(*view);
  view->ActivateGL();
  cAtomList &main = view->MainList(), &aux = view->AuxList();
  bool ok = true;
  DrawHiddenLineScene(&main, &aux, view->camera, 0, nullptr);
  ok = Save(*view, out + "/hidden_lines.png") && ok;
  view->ActivateGL();
  RenderJitteredPasses(&main, &aux, nullptr, view->camera, 0x1FF, nullptr);
  ok = Save(*view, out + "/shaded.png") && ok;
  view->ActivateGL();
  RenderMultiPass(&main, &aux, nullptr, view->camera, 0, nullptr);
  ok = Save(*view, out + "/photo.png") && ok;
  view->ActivateGL();
  RenderArtView(ProgramResources(), &main, &aux, view->camera, nullptr);
  ok = Save(*view, out + "/artistic.png") && ok;
  SetDrawMode(0);
  DestroyWindow(view->hWnd);
  view.reset();
  DestroyWindow(desk);
  std::printf(ok ? "ok\n" : "error a picture was not written\n");
  return ok ? 0 : 1;
}
