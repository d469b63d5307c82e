// The 3D view's photographic render and panorama.
#include "View3DRenderServices.h"

#include "CIni.h"
#include "DialogInput.h"
#include "MessageBoxes.h"
#include "NumericLocale.h"
#include "PageMainWindow.h"
#include "ProgramFolder.h"
#include "SceneServices.h"
#include "TraceOutput.h"
#include "cRegistry.h"
#include "cView3D.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {
// Runs the 3D view's two long renders: the photographic one hands the scene to an outside tracer,
// the panorama looks out from a construction point through the lit renderer. Both reach those
// workers through a single installed pointer, which stays null until it is set. Each command
// gathers starting values, lets a form change them, and starts work only after OK. The panorama's
// lighting travels through RT.INI, its width and test choice through the registry.
cView3DRenderServices *renderServices = nullptr;

// "%g" without the locale.
std::string ShortFloat(float v) { return mdlt::FormatNumber(double(v), "%g"); }
} // namespace

std::string RtIniPath() { return ProgramFolder() + "/RT.INI"; }

// The previous pointer comes back so that a caller can put it in place again. Nothing here deletes
// a services object, so the one installed must outlive its use.
cView3DRenderServices *SetView3DRenderServices(cView3DRenderServices *services)
{
  return std::exchange(renderServices, services);
}
cView3DRenderServices *View3DRenderServices() { return renderServices; }

void ReadPanoramaLight(float &ambient, int &kLight)
{
  CIni ini(RtIniPath().c_str());
  ini.SetSection("renderer");
  const std::string a = ini.GetProfileString("ambient_ao", "");
  // An empty text leaves the caller's value alone. ParseNumber is tried first; atof is the
  // fallback and gives 0 for text that is no number.
  if (!a.empty())
    ambient = float(mdlt::ParseNumber(a).value_or(std::atof(a.c_str())));
  const std::string k = ini.GetProfileString("kLight", "");
  if (!k.empty())
    kLight = std::atoi(k.c_str());
}

void WritePanoramaLight(float ambient, int kLight)
{
  CIni ini(RtIniPath().c_str());
  ini.SetSection("renderer");
  ini.WritePrivateProfileString("ambient_ao", ShortFloat(ambient).c_str());
  ini.WritePrivateProfileString("kLight", std::to_string(kLight).c_str());
  ini.Flush();
}

bool AskPanoramaSettings(HWND view, int &width, bool &test, int &kLight, float &ambient)
{
  // Cancel ends the loop even after a refused width, so on false the caller must not use the four
  // values: they may hold a refused entry.
  for (;;) {
    if (!DialogInput(view, 40329, "Panoramique",
                     "&Largeur de la bitmap [pixels] %5u; &Test à l'écran %b;Coef. &Eclairement (50000) %8u; Coef. "
                     "&Ambiance (0.5) %6f;",
                     &width, &test, &kLight, &ambient))
      return false;
    if (width >= 32 && width <= 8192)
      return true;
    myErrorMsg("Too small/big size (8k max) !");
  }
}

void cView3D::PhotographicRender()
{
  cView3DRenderServices *services = View3DRenderServices();
  if (!services) {
    TracePrintf("the photographic render is not available\n");
    return;
  }
  if (!mainList.First() && !auxList.FindByType(ATOM_LINKVIEW3D)) {
    myError(40005);
    return;
  }
  // The tracer's state is read again after the stop instead of relying on StopTracer's answer; if
  // it still runs, nothing new is started.
  if (services->TracerRunning()) {
    if (!myConfirmNo(40078))
      return;
    services->StopTracer();
    if (services->TracerRunning())
      return;
  }
  RECT client{};
  GetClientRect(hWnd, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  uint32_t flags = 0;
  double light = 1.0, ambient = 1.0, gamma = 1.0;
  if (!services->EditPhotoSettings(hWnd, flags, light, ambient, gamma))
    return;
  cWaitCursor wait;
  ActivateGL();
  // Ambient comes before light here, but light before ambient in EditPhotoSettings. Both are
  // doubles, so the compiler would not notice a swap.
  services->ExportAndStartTracer(hWnd, mainList, auxList, camera, flags, width, height, ambient, light, gamma);
}

void cView3D::PanoramaCommand()
{
  cView3DRenderServices *services = View3DRenderServices();
  if (points.count < 1 || points.count > 2)
    return;
  ActivateGL();
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The viewport width is only the first default: a stored registry width replaces it, and the
  // form has the last word.
  int width = viewport[2];
  bool test = true;
  float ambient = 0.5f;
  int kLight = 50000;
  ReadPanoramaLight(ambient, kLight);
  int32_t storedWidth = 0;
  if (RegReadBinary("pano_width", &storedWidth, sizeof storedWidth))
    width = storedWidth;
  bool storedTest = true;
  if (RegReadBinary("pano_test", &storedTest, sizeof storedTest))
    test = storedTest;
  if (!AskPanoramaSettings(hWnd, width, test, kLight, ambient))
    return;
  // LitRender receives neither lighting value as an argument; they are written to RT.INI before it
  // is called.
  WritePanoramaLight(ambient, kLight);
  cWaitCursor wait;
  cSceneServices *scene = SceneServices();
  const bool busyBefore = scene ? scene->ExchangeRenderBusy(true) : false;
  cVIEW_PARAM3D panorama;
  panorama.kind = kViewPanoramic;
  panorama.frameWidth = float(width);
  // Integer halving gives a 2:1 frame: width 1025 yields height 512.
  panorama.frameHeight = float(width / 2);
  panorama.framePixels = 1;
  const cVertex3D &eye = points.points[0];
  panorama.eye[0] = eye.x, panorama.eye[1] = eye.y, panorama.eye[2] = eye.z;
  panorama.target[0] = eye.x, panorama.target[1] = eye.y, panorama.target[2] = eye.z;
  panorama.zNear = 0;
  // The first point is the eye; a second one sets zNear to its distance. Eye (0,0,0) and second
  // point (3,4,0) give 5; a single point leaves 0.
  if (points.count == 2) {
    const cVertex3D &b = points.points[1];
    panorama.zNear = std::sqrt((b.x - eye.x) * (b.x - eye.x) + (b.y - eye.y) * (b.y - eye.y) + (b.z - eye.z) * (b.z - eye.z));
  }
  bool ended = false;
  if (services)
    ended = services->LitRender(hWnd, panorama, mainList, auxList, !test);
  else
    TracePrintf("the lit render is not available\n");
  EndRenderCommand(busyBefore);
  const int32_t w = width;
  RegWriteBinary("pano_width", &w, sizeof w);
  RegWriteBinary("pano_test", &test, sizeof test);
  // The main window gets the command only after a final render that ended normally, not after a
  // screen test or a stopped render.
  if (!test && ended)
    if (cPageMainWindow *main = PageMainWindow(); main && main->MainWindow())
      SendMessage(main->MainWindow(), WM_COMMAND, 40232, 0);
}
