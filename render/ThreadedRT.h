// The threaded outline ray tracer: a 3D view's scene traced with Embree into a 24-bit picture
// whose pixels are patterns of five rays, so that contours, creases and depth steps come out dark
// against flat tones (mode 0 white, 1 material colours, 2 colours mixed with direct light).
// One worker thread shares the rows out to an OpenMP team while the stoppable task dialog runs.
#pragma once

#include "GlProjection.h"
#include "TracerScene.h"
#include "TracerTextures.h"
#include "cColor3D.h"

#include <embree3/rtcore.h>

#include <atomic>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "WinMessages.h"

class cAtomList;
class cAtomSpot3D;
class cDIBDC;

// The stop and busy flags of this renderer (the stoppable task protocol).
extern std::atomic<uint8_t> ThreadedRtStop, ThreadedRtBusy;

struct RtLightRecord {
  float position[3] = {0, 0, 0};
  float radius = 0;
  float direction[3] = {0, 0, 0};
  int32_t flags = 0; // bit 0 attenuated, bit 1 spot, bit 3 visible glow
  float colour[3] = {0, 0, 0};
};
RtLightRecord MakeLightRecord(const cAtomSpot3D &light);

using RtGeometryMaterial = cTracerMaterial;

struct RtHit {
  RTCRayHit rh;
  float point[3] = {0, 0, 0};
  float ng[3] = {0, 0, 0};
  float ns[3] = {0, 0, 0};
  float colour[4] = {0, 0, 0, 0};
  const RtGeometryMaterial *material = nullptr;
};

class cRT {
public:
  cRT();
  virtual ~cRT();
  bool Setup(mdlt::win::HWND window, cAtomList *mainList, cAtomList *auxList, const cScreenRay &ray, cDIBDC *image);
  void RenderThread();
  void Release();

  void PixelColor(float x, float y, float out[3]);
  void SampleLayer(float x, float y, float &nearDistance, float colour[3], float &transmission);
  void TraceRay(float x, float y, float nearDistance, RtHit &hit);
  void DirectLight(const RtHit &hit, float out[3]);

  int mode = 0;
  float shadeRate = 0.5f;
  bool castShadows = false;
  const std::vector<RtLightRecord> &Lights() const { return lights; }
  unsigned DroppedTriangles() const { return dropped; }
  const cTextureCache &Textures() const { return *textures; }
  float Epsilon() const { return epsilon; }
  std::vector<std::string> traceLines; // the progress lines, also traced

private:
  void TraceLinePrintf(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void ShadeHit(RtHit &hit);

  mdlt::win::HWND window = nullptr;
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;
  int lastGeometry = -1;
  unsigned curved = 0, dropped = 0;
  cColor3D background;
  std::unique_ptr<cTextureCache> textures;
  std::vector<RtLightRecord> lights;
  std::vector<RtGeometryMaterial *> materials;
  cScreenRay screenRay;
  float attenuation = 0.1f, epsilon = 0.1f;
  cDIBDC *image = nullptr;
};

// Renders the scene into `image` (resized to the ray's viewport) while the stoppable task dialog
// runs; true when the render ran to its end, false when stopped or when it could not start.
bool RunThreadedRayTracer(mdlt::win::HWND window, cAtomList *mainList, cAtomList *auxList, const cScreenRay &ray,
                          int mode, cDIBDC &image);
// The picture over the current GL viewport.
void DrawRayTraceImage(const cDIBDC &image);
// The progress title of row `row` with `step` rows a star (at most 32 stars).
std::string RenderingProgressTitle(int row, int step);
