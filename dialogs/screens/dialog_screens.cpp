// Draws every edit and colour dialog of this folder on the display and writes one PNG a dialog
// into the folder given (run under Xvfb: xvfb-run -a dialog_screens <folder>).
#include "ColorDialogs.h"
#include "ElementEditDialogs.h"
#include "cAtomList.h"

#include "GuiApplication.h"
#include "WinMessages.h"
#include "WinWindow.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

using namespace mdlt::win;

namespace {

// Each dialog is opened with sample values, painted, saved as a picture and closed. Modal dialogs
// block their caller, so their saving is queued before they run; the two colour dialogs are
// modeless and are saved directly. Every save goes through one function that counts successes, and
// that count decides the exit status.
std::string gFolder;
int gWritten = 0;

void Settle()
{
  // Handling one event can post others, such as a repaint after a layout, so several passes are
  // made before the picture is taken.
  for (int i = 0; i < 5; ++i)
    QApplication::processEvents();
}

bool Save(HWND window, const std::string &name)
{
  Settle();
  const std::string path = gFolder + "/" + name + ".png";
  const bool ok = SaveWindowImage(window, path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
  // Adds 1 for a written picture and 0 for a failed one; main compares the total with the number
  // of dialogs.
  gWritten += ok;
  return ok;
}

// Runs a modal dialog, saves it once it shows and closes it with Cancel.
void Modal(const std::string &name, const std::function<void()> &run)
{
  // Queued before `run`, which does not return until the dialog closes; the queued call is
  // executed by the dialog's own message loop. The name is captured by value.
  RunLater([name] {
    for (HWND h : GetTopLevelWindows())
      if (GetClassNameString(h) == "#32770" && IsWindowVisible(h)) {
        // The picture has to be taken before Cancel is sent, because Cancel closes the window.
        Save(h, name);
        SendMessage(h, WM_COMMAND, IDCANCEL, 0);
        return;
      }
  });
  run();
}

LRESULT ViewProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

} // namespace

int main(int argc, char **argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: dialog_screens <folder>\n");
    return 2;
  }
  gFolder = argv[1];
  std::filesystem::create_directories(gFolder);
  mdlt::cGuiApplication gui(argc, argv);

  float diameter = 0.5f;
  int32_t tubeFlags = 2 | kTubeCaps | kTubeSmoothJoints;
  Modal("tube", [&] { RunTubeDialog(nullptr, diameter, tubeFlags); });
  int32_t gridFlags = kGridFaceLastColumn;
  bool isolate = false;
  Modal("grid", [&] { RunGridDialog(nullptr, gridFlags, isolate); });
  Modal("spline", [] { RunSplineDialog(nullptr, 1); });
  cVertex3D a, b;
  b.x = 2, b.y = 1, b.z = 0;
  Modal("rectangle", [&] { RunRectangleDialog(nullptr, a, &b, nullptr); });
  Modal("regular_polygon", [&] { RunRegularPolygonDialog(nullptr, a, cMatrix3D(), 1.5f); });
  cElementEditDialogs dialogs;
  Modal("curve_resolution", [&] { dialogs.EditCurveResolution(24, nullptr); });
  Modal("dimension", [&] { dialogs.EditDimension(cDimensionForm{}, nullptr); });
  cAtomList aux;
  const std::vector<cPageTab> tabs{{"Façade", true}, {"Plan", false}, {"Jardin", true}, {"Vue 1", true}};
  Modal("page_links", [&] { RunLinkViewDialog(nullptr, aux, "Vue 1", tabs, nullptr); });

  RegisterWindowClass("ScreensView", &ViewProc);
  HWND view = CreateWindowEx(0, "ScreensView", "view", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr);
  {
    // The inner scope ends the lifetime of both colour dialogs before their owner window is
    // destroyed.
    cColorDlg2D colour2D;
    if (HWND d = colour2D.Create(view)) {
      ShowWindow(d, SW_SHOW);
      Save(d, "colour_2d");
    }
    cColorDlg3D colour3D;
    colour3D.material.r = 180, colour3D.material.g = 90, colour3D.material.b = 40;
    if (HWND d = colour3D.Create(view)) {
      colour3D.Refresh();
      ShowWindow(d, SW_SHOW);
      Save(d, "colour_3d");
    }
  }
  DestroyWindow(view);
  // Eight modal dialogs and two colour dialogs make 10. A dialog added above needs this number
  // raised, or a complete run reports failure.
  return gWritten == 10 ? 0 : 1;
}
