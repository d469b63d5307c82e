// The lit render of a 3D view ("&Eclairé"): the scene captured through drawing mode 17 into the
// render engine, the "scivis" renderer with the light elements and an ambient light, frames
// accumulated on a worker thread while the user-interface thread waits in the stoppable dialog,
// each shown frame drawn into the view's back buffer.
#pragma once

#include "OspEngine.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class cAtomList;
class cVIEW_PARAM3D;

// The [renderer] keys of "RT.INI" the render reads at its start.
struct LitRenderSettings {
  float ambientAo = 0.5f;    // level of the ambient light
  float kLight = 100000.f;   // intensity factor of the light elements
  int passAo = 8;            // frames accumulated
};

// Reads the keys from the file; a missing or empty key keeps the value it had.
void LoadLitRenderSettings(const std::string &iniPath, LitRenderSettings &settings);

// The modal dialog the user-interface thread waits in while the worker renders.
class cLitRenderWait {
public:
  virtual ~cLitRenderWait() = default;
  // Runs until the worker's end notice (true) or the user closes it (false). `ended` is raised by
  // the worker when it ends: a dialog that opens after that closes at once.
  virtual bool Run(const std::atomic<bool> &ended) = 0;
  // Worker thread: the title ("Pass %d => %d"), and the end notice.
  virtual void SetTitle(const std::string &title) = 0;
  virtual void EndNotice() = 0;
};

// The shared stoppable task dialog, when one is installed; the studio's own wait stands in until then.
using StoppableTaskWaitFactory = std::function<std::unique_ptr<cLitRenderWait>()>;
StoppableTaskWaitFactory SetStoppableTaskWait(StoppableTaskWaitFactory factory); // answers the one it replaces
const StoppableTaskWaitFactory &InstalledStoppableTaskWait();

struct LitRenderHooks {
  cLitRenderWait *wait = nullptr;                      // none: the frames render without a dialog
  std::function<void(const std::string &)> showError;  // the error box
  std::function<bool()> makeCurrent;                   // the view's GL context again after the dialog
  std::function<void()> invalidate;                    // the parent window after the first frame
  std::string iniPath;                                 // "RT.INI"
  std::string imagePath;                               // "rndr.jpg"
  // The engine's module and device calls.
  int (*loadModule)(const char *) = ospLoadModule;
  OSPDevice (*newDevice)(const char *) = ospNewDevice;
};

// What one render made, as the engine holds it.
struct LitRenderLight {
  std::string type; // "sphere", "spot", "ambient"
  float intensity = 0;
  osp::vec3f color{0, 0, 0};
  osp::vec3f position{0, 0, 0};
};
struct LitRenderReport {
  std::string cameraType;
  int width = 0, height = 0;     // the frame
  int framesRendered = 0;
  std::vector<LitRenderLight> lights;
  bool saved = false;            // the picture went to the image path
};

// The settings kept from one render to the next.
LitRenderSettings &CurrentLitRenderSettings();

// Renders with the view's GL context current and its camera applied; true when every frame was
// rendered, false when the user stopped it or the device could not be made ("OSP error %d").
bool RunOsprayRender(const cVIEW_PARAM3D &camera, cAtomList &mainList, cAtomList &auxList, const LitRenderHooks &hooks,
                     LitRenderReport *report = nullptr);

// Lets the device go (at the end of the program; tests start again without one).
void ShutdownOsprayDevice();
