// The global-illumination ray tracer: one 3D page seen through its camera, traced with Embree
// into an RGBE image, with direct light from the page's lights and one of four kinds of indirect
// light (a constant ambient term, ambient occlusion, hemisphere sampling, virtual point lights).
// Set up on the user-interface thread, rendered on a worker thread whose passes are OpenMP row
// loops; reports go to the progress window as message 1138.
#pragma once

#include "GlProjection.h"
#include "HdrImage.h"
#include "TracerScene.h"
#include "TracerTextures.h"
#include "WinMessages.h"

using mdlt::win::HWND;
using mdlt::win::LPARAM;
using mdlt::win::WPARAM;
#include "cColor3D.h"
#include "cSplineSurf.h"
#include "cVIEW_PARAM3D.h"

#include <embree3/rtcore.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class cAtomList;
struct CapturedTriangle;

// Process-wide state of the tracer.
extern std::atomic<bool> RenderBusy;             // raised by Setup, dropped at the end or to stop
extern std::atomic<uint32_t> RenderProgressMessage; // 1138
extern std::atomic<uint32_t> RayCounter;          // traced and occlusion rays of the render

// Options word (the dialog's RTC_FLAGS layout).
inline constexpr uint32_t kRtMethodMask = 0x3, kRtAntialias = 0x8, kRtFullAntialias = 0x20, kRtPanorama = 0x40;

// Multiply-with-carry generator of the pixels.
struct cMwcRandom {
  uint32_t z = 521288629, w = 362436069;
  uint32_t Next()
  {
    z = 18000 * (z & 0xFFFF) + (z >> 16);
    w = 30903 * (w & 0xFFFF) + (w >> 16);
    return (z << 16) + (w & 0xFFFF);
  }
  float Uniform() { return float(double(Next()) / 4294967296.0); }
  int Rand15() { return int(Next() >> 17); } // 0..32767, as the C library's rand()
};

struct cLight {
  virtual ~cLight() = default;
  float position[3] = {0, 0, 0};
  float radius = 0;
  float colour[3] = {0, 0, 0};
  uint32_t flags = 0; // bit 0 attenuation, bit 1 directional, bit 3 visible glow
  float indirect[3] = {0, 0, 0};
  float weight = 0;   // luminance weight
  float direction[3] = {0, 0, 0};
};

struct VirtualLight {
  float normal[3];
  uint32_t packedNormal;
  float position[3];
  float power[3];
};

// Material record of one geometry (its Embree user data).
using cRtMaterialRecord = cTracerMaterial;

// One ray and what it found.
struct cRtRay {
  RTCIntersectContext context; // first: the occlusion filter reaches the weight through it
  float weight = 1;
  RTCRayHit rh;
  float hit[3] = {0, 0, 0};
  float ng[3] = {0, 0, 0}; // facing geometric normal
  float ns[3] = {0, 0, 0}; // shading normal
  float colour[3] = {0, 0, 0};
  const cRtMaterialRecord *record = nullptr;
  bool Hit() const { return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID; }
};

// Packed normals: the core's packing (each component x 510 in 10 bits).
inline uint32_t PackedNormal(const float n[3]) { return uint32_t(PackNormal(n)); }

class cEmbreeRT {
public:
  cEmbreeRT();
  virtual ~cEmbreeRT();

  // On the user-interface thread with the page's context current and its camera applied.
  bool Setup(HWND progress, cAtomList *mainList, cAtomList *auxList, const cVIEW_PARAM3D &camera, const int size[2],
             cHdrImage *image, uint32_t options, float directFactor, float indirectFactor);
  // The same with the camera's matrices given (no OpenGL needed).
  bool SetupWithMatrices(HWND progress, cAtomList *mainList, cAtomList *auxList, const cVIEW_PARAM3D &camera,
                         const int size[2], cHdrImage *image, uint32_t options, float directFactor,
                         float indirectFactor, const double modelView[16], const double projection[16]);
  void Render();

  // Reports: kind 1 text, 2 percentage, 0 completion.
  void Report(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void SendReport(WPARAM kind, LPARAM value);

  // Pieces of the tracing, public for the checks.
  void CameraRay(float x, float y, float origin[3], float direction[3]) const;
  // `traced`: the camera ray's answer, when it was traced already (with the row's other camera rays).
  void TracePixel(const float origin[3], const float direction[3], cMwcRandom &random, float out[3],
                  uint32_t &id, int thread, const RTCRayHit *traced = nullptr);
  // `traced`: ray.rh already holds Embree's answer.
  void IntersectAndShade(cRtRay &ray, int depth, cMwcRandom &random, bool traced = false);
  void DirectLight(const cRtRay &hit, const cLight &light, float budget, cMwcRandom &random, float out[3]);
  void ShadeLocal(const cRtRay &hit, float a, const float l[3], float cosine, float out[3]) const;
  void AmbientOcclusion(const cRtRay &hit, cMwcRandom &random, float out[3]);
  void AmbientSampling(const cRtRay &hit, cMwcRandom &random, float out[3]);
  void GatherVirtualLights(const cRtRay &hit, float out[3]);
  void DirectLightAt(const cRtRay &hit, float out[3]);
  void BuildVirtualLights(float indirectFactor);
  bool IsVirtualLightUseful(const VirtualLight &vl, const float view[3]);
  void MergeVirtualLights();
  // Occlusion ray: the light weight that passes (0 when blocked).
  float Occlusion(const float origin[3], const float direction[3], float tnear, float tfar);

  // Set-up results.
  const std::vector<cLight> &Lights() const { return lights; }
  const std::vector<VirtualLight> &VirtualLights() const { return virtualLights; }
  unsigned GeometryCount() const { return geometryCount; }
  unsigned CurvedCount() const { return curvedCount; }
  unsigned DroppedTriangles() const { return droppedTriangles; }
  const cTextureCache &Textures() const { return textures; }
  float RayEpsilonValue() const { return rayEpsilon; }
  float Attenuation() const { return attenuationA; }
  const std::vector<std::string> &ReportLog() const { return reportLog; }
  size_t AmbientCacheSize(int thread) const { return caches[size_t(thread)].count; }
  int ExtraSamplesCap() const { return kMaxExtraSamples; }
  // Extra samples of full antialiasing for a luminance spread (non-finite: none; capped).
  static int ExtraSamples(float smallest, float largest);

  static constexpr int kAmbientCacheEntries = 512;
  static constexpr int kMaxExtraSamples = 64;

  // Options and factors, as Setup stored them.
  int method = 0;
  bool antialias = false, fullAntialias = false, panorama = false;
  bool aaPass = false, glow = false;
  float indirectFactor = 1, sampleMultiplier = 1;

private:
  struct cCacheEntry {
    float normal[3];
    float colour[3];
    const cRtMaterialRecord *record;
    float offset;
  };
  struct cAmbientCache {
    cCacheEntry entries[kAmbientCacheEntries];
    int count = 0;
  };
  bool Fail();
  void CollectLights(cAtomList *mainList, cAtomList *auxList, const double modelView[16]);
  void AddLightElement(const class cAtomSpot3D &light);
  bool CaptureTriangles(cAtomList *mainList, cAtomList *auxList, std::vector<CapturedTriangle *> &out);
  void AddGeometry(CapturedTriangle *const *run, size_t count, bool curved);
  void Indirect(const cRtRay &hit, cMwcRandom &random, int thread, float out[3]);
  template <typename Body> void RowLoop(int first, int last, Body body);

  HWND progressWindow = nullptr;
  int width = 0, height = 0;
  cHdrImage *image = nullptr;
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;
  unsigned geometryCount = 0, curvedCount = 0, droppedTriangles = 0;
  std::vector<cLight> lights;
  std::vector<VirtualLight> virtualLights;
  std::vector<cRtMaterialRecord *> records;
  cColor3D background;
  cTextureCache textures;
  const cDIBDC *skyTexture = nullptr; // the sky's picture in the cache
  cVIEW_PARAM3D camera;
  cScreenRay screenRay;
  float panoramaEye[3] = {0, 0, 0};
  float sceneScale = 500, rayEpsilon = 1, attenuationA = 0, glowScale = 100, ambientIntensity = 0.15f;
  int maxRounds = 144;
  std::vector<cAmbientCache> caches;
  std::atomic<int> rowCounter{0};
  std::vector<std::string> reportLog;
};

// The worker: Render, "" and "* COMPLETED *", RenderBusy dropped, then the completion report.
unsigned EmbreeRenderThread(cEmbreeRT *tracer);

// "%d:%d'%d\"" of hours, minutes and seconds.
std::string FormatDuration(double seconds);
