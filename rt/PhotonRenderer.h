// The photon renderer's one scene-and-render state: the receiver of the studio's records, the
// scene it builds in the render engine, and the render thread that renders frames until a limit,
// saves the picture and shows it.
#pragma once

#include "DibImage.h"
#include "OspEngine.h"
#include "RtSettings.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <array>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// What the render needs of the window: the status line, the busy and idle states, trace output.
// Called from the render thread; implementations hand them to the user-interface thread.
class cRenderHost {
public:
  virtual ~cRenderHost() = default;
  virtual void Progress(const std::string &text) = 0; // the four status parts, split at commas
  virtual void RenderStarted() = 0;                   // busy title, Stop and Pause enabled
  virtual void RenderEnded() = 0;                     // idle title, Start, Copy, Fast AO, Tools enabled
  virtual void InvalidateImage() = 0;
  virtual void Trace(const std::string &line) = 0;
  // The session kept awake while rendering (on) and let go (off); `cancelled` says when the render
  // is being stopped, so that a slow answer to the inhibit never holds the stop up (the release,
  // once the render is over, waits for its answer within its own bound).
  virtual void KeepAwake(bool /*on*/, const std::function<bool()> & /*cancelled*/) {}
};

class cPhotonRenderer {
public:
  cPhotonRenderer(cRenderHost &host, cRtIni &ini, std::string resultPath);
  ~cPhotonRenderer(); // stops and waits for the render, releases the scene and the engine

  // One record of the link; always 0.
  int OnCopyDataScene(uint32_t code, std::string_view data);

  bool StopRender();
  // Pause or resume between frames; with no render the flag becomes false. The new flag.
  bool TogglePause();
  bool Busy() const { return running.load(); }
  bool Paused() const { return paused.load(); }
  // Waits for the render thread to end (tests and exit).
  void Join();

  const cRenderSettings &Settings() const { return settings; }
  int Units() const { return units; }
  bool Latched() const { return latch != 0; }
  std::string RendererName() const { return rendererName; }
  int Width() const { return frameWidth; }
  int Height() const { return frameHeight; }
  size_t LightCount() const { return lights.size(); }
  int FramesRendered() const { return framesRendered; }
  OSPMaterial CurrentMaterial() const { return material; }
  OSPLight LightAt(size_t i) const { return lights[i]; }
  OSPModel Model() const { return model; }
  const std::string &Backplate() const { return backplate; }
  // Whether the camera shoots its rays through the view record's projection.
  bool CameraTakesTheView() const { return cameraTakesView; }

  // The displayed image and its lock (the render thread writes it in each report).
  std::mutex imageMutex;
  DibImage image;

private:
  void RtTrace(const char *format, ...);
  void ReleaseScene();
  void SetMaterial(std::string_view d);
  void MakeObjMaterial(osp::vec3f c, float specular, float shininess, float transmission, float reflection,
                       const std::string &texture);
  void AddLight(std::string_view d);
  void AddTriangles(std::string_view d, bool fan);
  OSPTexture GetTexture(const std::string &name, bool flip);
  void ClearTextures();
  void StartRender();
  void SetupToneMapper(int preset);
  void RenderThreadProc();
  void ReportProgress(int frame, int v, int vmin, int64_t t0, const char *suffix);
  bool CopyFrameBuffer(DibImage &target);
  int FrameLimit() const;

  cRenderHost &host;
  cRtIni &ini;
  std::string resultPath;
  cRenderSettings settings;
  std::string rendererName = "pathtracer";
  OSPDevice device = nullptr;
  OSPModel model = nullptr;
  OSPRenderer renderer = nullptr;
  OSPCamera camera = nullptr;
  OSPFrameBuffer frameBuffer = nullptr;
  OSPPixelOp toneMapper = nullptr;
  OSPMaterial material = nullptr;
  std::vector<OSPLight> lights;
  OSPData lightData = nullptr;
  OSPData pendingTexCoords = nullptr;
  size_t pendingTexCoordCount = 0;
  int frameWidth = 32, frameHeight = 32;
  std::map<std::string, OSPTexture> textures;
  std::string backplate;
  int units = 1;
  int latch = 0;
  bool cameraTakesView = false;
  int framesRendered = 0;
  // The view record: `viewNext` as received, which only the init right after it gives to its scene
  // (`viewScene`), whose camera record takes it.
  std::optional<std::array<float, 16>> viewNext, viewScene;

  std::thread thread;
  std::atomic<bool> stop{true}, running{false}, paused{false};
  std::mutex pauseMutex;
  std::condition_variable pauseCv;
};

// The status line of a report: " Frame %d / %d, Variance %.2f / %.2f, Chrono %d:%02d:%02d%s \n".
std::string FormatProgress(int frameShown, int limit, int v, int vmin, int64_t elapsedMs, const char *suffix);
