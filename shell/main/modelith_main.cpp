// The studio's entry point. Until the main window exists it wires the services that are built,
// checks what the platform offers (settings, database, OpenGL) and reports it, in a window when
// there is a display.
#include "DrawModes.h"
#include "Elements2D.h"
#include "Elements3D.h"
#include "GuiApplication.h"
#include "HeadlessGl.h"
#include "LibraryPlaceholders.h"
#include "Paths.h"
#include "PickContext.h"
#include "QtMessageBox.h"
#include "RouteCout.h"
#include "ScriptEvaluator.h"
#include "SettingsStore.h"
#include "SolidsServices.h"
#include "MessageBoxes.h"
#include "UserMessages.h"
#include "TraceOutput.h"
#include "WinGl.h"
#include "cStockTexture.h"
#include "cRegistry.h"
#include "OglMaterialServices.h"

#include <cstdio>
#include <string>

namespace {

std::string PlatformReport(int argc, char **argv)
{
  std::string report = "Modelith 5 (Linux build)\n";
  report += "program folder: " + mdlt::ProgramDataDir().string() + "\n";
  report += "settings file: " + mdlt::DefaultSettingsStore().File().string() + "\n";
  std::string database;
  GetDatabaseFile(database);
  report += "object-library database: " + database + "\n";
  std::string error;
  auto gl = mdlt::cHeadlessGl::Create({64, 64, 4}, &error);
  if (gl)
    report += "OpenGL: " + mdlt::cHeadlessGl::Describe() + ", " + std::to_string(gl->Samples()) +
              "x multisampling\n";
  else
    report += "OpenGL: not available (" + error + ")\n";
  for (int i = 1; i < argc; ++i)
    report += std::string("argument: ") + argv[i] + " (not opened: the document window is not built yet)\n";
  return report;
}

} // namespace

int main(int argc, char **argv)
{
  // Trace first, so that everything after it can report: platform diagnostics and the
  // standard streams go to the trace output (and from there to the trace console).
  InstallTraceDiagnosticSink();
  InstallRouteCout();
  // Services that lower folders reach through seams, wired before anything draws or evaluates.
  RegisterElements2D();
  RegisterElements3D();
  InstallPlanarCutter(); // the 3D polygon's booleans
  InstallLibraryPlaceholders(); // 3D: the box; 2D: none until the 2D text kind exists
  // The element core's error boxes (damaged records, library links) are the program's error box,
  // with its own caption.
  SetErrorBoxHandler([](std::string_view text, std::string_view) { myErrorMsg("%s", std::string(text).c_str()); });
  RegisterOglDrawModes();
  InstallPickContextHost();
  InstallMaterialServices(); // with the drawing layer's material host and the texture-use hook
  LoadTextureSettings();
  InstallExpressionEvaluator();
  mdlt::cGuiApplication app(argc, argv);
  const std::string report = PlatformReport(argc, argv);
  std::fputs(report.c_str(), stdout);
  if (app.Offscreen()) {
    std::puts("No display: the studio checked its platform headless (report above) and ended.");
    std::fflush(stdout);
    return 0;
  }
  mdlt::win::InstallQtMessageBoxPresenter();
  // With a display every OpenGL context of the studio comes from Qt (windows' surfaces, shared
  // objects); headless runs keep the EGL back end.
  mdlt::win::InstallWindowGlBackend();
  app.ShowTextWindow("Modelith-3D", report);
  return app.Exec();
}
