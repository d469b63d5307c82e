/*
 * Ray traces a scene on Embree. The setup turns captured triangles into an Embree scene and the
 * lights into a weighted list; the render then shares the rows among an OpenMP team and stores
 * RGBE pixels. A pixel follows a small queue of refracted and mirrored rays, and every surface
 * they meet gets direct light through shadow rays and indirect light by the chosen method. The
 * setup must succeed before the render thread starts, since it sets the busy flag that the row
 * loops poll. Caches, random state and Halton indices belong to one thread each, so rows need no
 * locks.
 */
#include "EmbreeRT.h"
#include "MulDiv.h"

#include "EmbreeErrors.h"
#include "TracerScene.h"
#include "ProgramSettings.h"
#include "TraceOutput.h"
#include "WinCrossThread.h"
#include "cAtomList.h"
#include "cDIBDC.h"
#include "cAtomSpot3D.h"
#include "cGlTrapCall.h"
#include "cGlTrapTriangle.h"
#include "GlBackend.h"

#include <epoxy/gl.h>
#include <omp.h>
#include <xmmintrin.h>
#include <pmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

// Serves as the lock between renders and as the stop signal: a setup is refused while it is true,
// and the row loops skip their remaining rows once it is false.
std::atomic<bool> RenderBusy{false};
std::atomic<uint32_t> RenderProgressMessage{1138};
std::atomic<uint32_t> RayCounter{0};

namespace {

constexpr float kTiny = 1.1920929e-7f; // 2^-23
// One step of an 8-bit colour channel. Ray weights, glass transmission and light falloff below it
// are dropped.
constexpr float kByte = 1.0f / 255.0f;
constexpr float kPi = 3.14159265358979f;

inline float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float Length(const float a[3]) { return std::sqrt(Dot(a, a)); }
// A zero vector is left as it is, which avoids a division by zero.
inline void Normalise(float a[3])
{
  const float l = Length(a);
  if (l > 0)
    for (int i = 0; i < 3; ++i)
      a[i] /= l;
}
inline float Luminance(const float c[3]) { return 0.212f * c[0] + 0.715f * c[1] + 0.072f * c[2]; }

static_assert(std::is_trivially_destructible_v<cRtRay>); // queued in raw storage, never destroyed

void InitRay(cRtRay &ray, const float origin[3], const float direction[3], float tnear, float tfar, float weight)
{
  rtcInitIntersectContext(&ray.context);
  ray.weight = weight;
  FillRayHit(ray.rh, origin, direction, tnear, tfar);
  ray.record = nullptr;
}

// The occlusion query's own record: the context first, so that the filter finds the weight.
struct cShadowQuery {
  RTCIntersectContext context;
  float weight;
  // The glass faces already counted: a ray through the edge two triangles of one face share is
  // offered both, at the same distance and facing the same way, and must pass that face's
  // transmission once. Two faces that touch (panes laid against each other) face opposite ways
  // and are each counted.
  static constexpr int kKept = 32;
  int kept = 0;
  unsigned geometry[kKept];
  float distance[kKept];
  float facing[kKept][3];
  // The distance tolerance grows with the distance: 0.0001 up to t = 1, but 0.05 at t = 500. The
  // facing limit of 0.999 allows about 2.6 degrees between the two unit normals.
  bool Counted(unsigned geomID, float t, const float n[3]) const
  {
    for (int k = 0; k < kept; ++k)
      if (geometry[k] == geomID && std::fabs(distance[k] - t) <= 1e-4f * std::max(1.0f, t) &&
          facing[k][0] * n[0] + facing[k][1] * n[1] + facing[k][2] * n[2] > 0.999f)
        return true;
    return false;
  }
};

// Runs on each candidate hit of a shadow ray with transparent geometry. Setting valid to 0 rejects
// the hit, so the ray goes on; leaving it at -1 accepts the hit and blocks the ray. With a
// transmission of 0.5 the weight halves at each face, and the eighth face leaves 1/256, which is
// below kByte and ends the ray. The context is cast to cShadowQuery, so the ray must have been
// started with one, as Occlusion does.
void TransparencyFilter(const RTCFilterFunctionNArguments *args)
{
  auto *query = reinterpret_cast<cShadowQuery *>(args->context);
  const auto *record = static_cast<const cRtMaterialRecord *>(args->geometryUserPtr);
  for (unsigned i = 0; i < args->N; ++i) {
    if (args->valid[i] != -1)
      continue;
    const unsigned geomID = RTCHitN_geomID(args->hit, args->N, i);
    // Inside a filter Embree keeps the distance of the candidate hit in the ray's tfar.
    const float t = RTCRayN_tfar(args->ray, args->N, i);
    float n[3] = {RTCHitN_Ng_x(args->hit, args->N, i), RTCHitN_Ng_y(args->hit, args->N, i),
                  RTCHitN_Ng_z(args->hit, args->N, i)};
    // Embree's Ng is not of unit length, and the facing test in Counted needs unit vectors. A
    // degenerate normal becomes zero and then matches no kept face.
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float &c : n)
      c = length > 0 ? c / length : 0;
    if (query->Counted(geomID, t, n)) {
      args->valid[i] = 0; // the same face again
      continue;
    }
    // When all 32 places are taken, further faces still weaken the ray but are no longer
    // remembered.
    if (query->kept < cShadowQuery::kKept) {
      query->geometry[query->kept] = geomID;
      query->distance[query->kept] = t;
      std::copy(n, n + 3, query->facing[query->kept]);
      ++query->kept;
    }
    query->weight *= record->material.GetTransmit();
    if (query->weight > kByte)
      args->valid[i] = 0; // the ray goes on through the glass
  }
}

// Each thread counts its rays and adds them to RayCounter once a row: one shared increment a ray
// would have every thread of the team wait on the same cache line.
thread_local uint32_t PendingRays = 0;
// PendingRays is thread-local, so a thread can flush only its own count and has to do so itself.
// Relaxed order is enough because the counter guards no other data.
void FlushRayCount()
{
  if (PendingRays) {
    RayCounter.fetch_add(PendingRays, std::memory_order_relaxed);
    PendingRays = 0;
  }
}

// The incremental Halton index of one thread, on a cache line of its own.
struct alignas(64) cHaltonState {
  uint32_t index = 0;
};

// Mirrors the digits of i behind the point, which gives values from 0 up to but not including 1.
// For i = 6 in base 2 the digits 110 become 0.011: r goes 0, 0.25, 0.375. An index of 0 gives 0.
double RadicalInverse(uint32_t i, uint32_t base)
{
  double f = 1, r = 0;
  while (i > 0) {
    f /= base;
    r += f * (i % base);
    i /= base;
  }
  return r;
}

} // namespace

// Fractions of a second are cut off and nothing is padded: 3725.9 seconds become 1:2'5".
std::string FormatDuration(double seconds)
{
  const int s = int(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%d:%d'%d\"", s / 3600, (s / 60) % 60, s % 60);
  return text;
}

// Turns the luminance range of a pixel's first samples into a number of further ones: a range from
// 0.25 to 0.75 asks for 0.5 * 18 = 9, if the cap allows it. The cap is tested before the
// conversion, so a huge spread never reaches the int cast.
int cEmbreeRT::ExtraSamples(float smallest, float largest)
{
  const float spread = (largest - smallest) * 18.0f;
  if (!std::isfinite(spread) || spread <= 0)
    return 0;
  return spread >= float(kMaxExtraSamples) ? kMaxExtraSamples : int(spread);
}

cEmbreeRT::cEmbreeRT()
{
  background.r = background.g = background.b = 128;
  background.a = 255;
  background.SetTexFactor(1.0f);
}

// The material records belong to the tracer and are freed here. The scene goes before the device
// it was made on, and either may be null after a setup that failed early.
cEmbreeRT::~cEmbreeRT()
{
  for (auto *r : records)
    delete r;
  if (scene)
    rtcReleaseScene(scene);
  if (device)
    rtcReleaseDevice(device);
}

// Kind 1 carries a line of text, kind 2 a percentage and kind 0 the end of the render. Without a
// progress window nothing is sent.
void cEmbreeRT::SendReport(WPARAM kind, LPARAM value)
{
  if (progressWindow)
    mdlt::win::SendMessageAcross(progressWindow, RenderProgressMessage.load(), kind, value);
}

// The message carries a pointer into this stack frame, good only until Report returns, while
// reportLog keeps a copy. Lines longer than 259 characters are cut.
void cEmbreeRT::Report(const char *format, ...)
{
  char text[260];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  reportLog.emplace_back(text);
  SendReport(1, reinterpret_cast<LPARAM>(text));
}

// Gives the busy flag back, so that a refused setup does not lock out the next one.
bool cEmbreeRT::Fail()
{
  RenderBusy = false;
  return false;
}

// Takes the matrices from the current OpenGL context and falls back to identity matrices when
// there is none.
bool cEmbreeRT::Setup(HWND progress, cAtomList *mainList, cAtomList *auxList, const cVIEW_PARAM3D &cam,
                      const int size[2], cHdrImage *img, uint32_t options, float directFactor, float indirect)
{
  double mv[16], pr[16];
  Matrix3DIdentity(*reinterpret_cast<cMatrix3D *>(mv));
  Matrix3DIdentity(*reinterpret_cast<cMatrix3D *>(pr));
  if (mdlt::GlContextIsCurrent()) {
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
  }
  return SetupWithMatrices(progress, mainList, auxList, cam, size, img, options, directFactor, indirect, mv, pr);
}

bool cEmbreeRT::SetupWithMatrices(HWND progress, cAtomList *mainList, cAtomList *auxList, const cVIEW_PARAM3D &cam,
                                  const int size[2], cHdrImage *img, uint32_t options, float directFactor,
                                  float indirect, const double modelView[16], const double projection[16])
{
  // 1. One render at a time, and something to render.
  if (RenderBusy)
    return false;
  // A link view in the auxiliary list counts as something to render even when the main list is
  // empty.
  bool anyLink = false;
  if (auxList)
    for (cAtom *e = auxList->First(); e; e = e->next)
      anyLink = anyLink || e->TypeId() == ATOM_LINKVIEW3D;
  if ((!mainList || !mainList->First()) && !anyLink)
    return false;
  // From here on each refusal has to leave through Fail, or the flag would stay set and block
  // later renders.
  RenderBusy = true;
  BeginEmbreeErrorReports();

  // 2. Options and constants.
  method = int(options & kRtMethodMask);
  antialias = (options & kRtAntialias) != 0;
  fullAntialias = antialias && (options & kRtFullAntialias) != 0;
  panorama = (options & kRtPanorama) != 0;
  progressWindow = progress;
  image = img;
  width = size[0];
  height = size[1];
  camera = cam;
  // Caps the rounds of 36 shadow rays per light and surface point: 64 rounds are 2304 rays, 144
  // are 5184. The lower cap goes with full antialiasing, where each pixel is sampled at least six
  // times anyway.
  maxRounds = fullAntialias ? 64 : 144;
  const int units = ProgramSettings().units;
  // The lengths below follow from this scale. At 50 rayEpsilon is 0.1, attenuationA is 1/5000 and
  // glowScale is 10; at 500 they are 1, 1/500000 and 100. A fading light at distance 50 in the
  // smaller scale thus keeps 1 / (2500/5000 + 1), about 0.67.
  sceneScale = units < 2 ? 50.0f : 500.0f;
  rayEpsilon = sceneScale * 0.002f;
  attenuationA = 1.0f / (2.0f * sceneScale * sceneScale);
  glowScale = sceneScale * 0.2f;
  sampleMultiplier = units < 2 ? 10.0f : 1.0f;
  ambientIntensity = ProgramSettings().ambientIntensity;
  indirectFactor = indirect;

  // Sizes are refused before anything is made for them (the caller allocates after us too).
  if (width < 1 || height < 1 || width > cHdrImage::kMaxSide || height > cHdrImage::kMaxSide || !image ||
      image->Width() != width || image->Height() != height)
    return Fail();

  // 3. The camera.
  screenRay.Set(modelView, projection, width, height);
  if (panorama)
    std::copy(cam.eye, cam.eye + 3, panoramaEye);

  // 4.
  Report("%s", "");
  Report("%s", "===============================");

  // 5. Background: white, or the sky's material.
  background.r = background.g = background.b = background.a = 255;
  // The sky's material replaces the white as a whole, including its texture and texture factor.
  if (auxList)
    if (cAtom *sky = auxList->FindByType(ATOM_SKY3D))
      if (const cColor3D *m = sky->GetColor())
        background = *m;
  skyTexture = nullptr;
  if (background.GetTextureId()) {
    textures.Load(uint32_t(background.GetTextureId()));
    skyTexture = textures.Find(uint32_t(background.GetTextureId()));
  }

  // 6. Device and scene; without them nothing goes on.
  device = rtcNewDevice("ignore_config_files=1");
  // With no device to ask, Embree reports the creation error through a null device.
  if (!device) {
    TracePrintf("error %d: cannot create device\n", int(rtcGetDeviceError(nullptr)));
    return Fail();
  }
  rtcSetDeviceErrorFunction(device, &OnEmbreeError, nullptr);
  scene = rtcNewScene(device);
  if (!scene) {
    TracePrintf("error %d: cannot create scene\n", int(rtcGetDeviceError(device)));
    return Fail();
  }
  rtcSetSceneFlags(scene, RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION);
  // A high-quality build takes longer but makes each ray cheaper.
  rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);

  // 8. Lights, then the triangles, in world space.
  const cDrawModeState saved = SaveDrawModeState();
  CollectLights(mainList, auxList, modelView);
  std::vector<CapturedTriangle *> triangles;
  const bool captured = CaptureTriangles(mainList, auxList, triangles);

  // 9. One geometry per run of one material.
  ForEachMaterialRun(triangles, [&](size_t first, size_t count, bool curved) {
    AddGeometry(triangles.data() + first, count, curved);
  });
  // The geometries must all be attached before the commit, and the commit must come before the
  // first ray.
  rtcCommitScene(scene); // Embree's own threads build now, before the row loops
  Report("Geometry count = %d (Curved = %d)", int(geometryCount), int(curvedCount));

  // 10.
  RestoreDrawModeState(saved);
  (void)captured;
  // One cache for each thread OpenMP may use. RowLoop and the Halton states take their size from
  // this vector, so a thread number is always a valid index into all of them.
  caches.assign(size_t(std::max(1, omp_get_max_threads())), cAmbientCache{});

  // 11.
  if (method == 2)
    Report("Ambient sampling method...");
  if (method == 3) {
    Report("Virtual indirect lighting method...");
    // Runs before the loop below scales the lights, so it works from their unscaled colours and
    // receives the indirect factor as an argument.
    BuildVirtualLights(indirect);
    FlushRayCount();
  }
  // 12.
  for (cLight &l : lights) {
    // Lights that fade with distance get five times the factor to offset the falloff. At a scene
    // scale of 50 the two cancel at a distance of about 141, where d2 / 5000 + 1 is 5. The weights
    // from CollectLights are left as they were.
    const float k = (l.flags & 1) ? directFactor * 5.0f : directFactor;
    for (int i = 0; i < 3; ++i) {
      l.colour[i] *= k;
      l.indirect[i] *= indirect;
    }
    glow = glow || (l.flags & 8);
  }
  Report("Textures count = %d", int(textures.Count()));
  return true;
}

// Makes one light of each point and divides the colour among them, so four points give a quarter
// each and the total stays the same. An element without points adds nothing.
void cEmbreeRT::AddLightElement(const cAtomSpot3D &light)
{
  const size_t n = light.points.size();
  for (const cVector3D &p : light.points) {
    cLight l;
    l.position[0] = p.x;
    l.position[1] = p.y;
    l.position[2] = p.z;
    l.radius = light.radius;
    for (int i = 0; i < 3; ++i)
      l.colour[i] = l.indirect[i] = light.colour[i] / float(n);
    // Packs the element's flags for the tracer: 1 fades with distance, 2 shines along a direction,
    // and 0x10 becomes 8, the glow.
    l.flags = (light.flags & 1 ? 1u : 0u) | (light.flags & 2 ? 2u : 0u) | (light.flags & 0x10 ? 8u : 0u);
    // Reversed to point back at the light, so that its dot product with the direction from surface
    // to light is positive inside the beam.
    l.direction[0] = -light.direction.x;
    l.direction[1] = -light.direction.y;
    l.direction[2] = -light.direction.z;
    lights.push_back(l);
  }
}

void cEmbreeRT::CollectLights(cAtomList *mainList, cAtomList *auxList, const double modelView[16])
{
  lights.clear();
  ForEachSceneLight(mainList, auxList, [this](const cAtomSpot3D &light) { AddLightElement(light); });
  // A scene without lights of its own would be black except for the indirect part and the
  // background.
  if (lights.empty()) {
    // The default lights of the views, placed for this camera in world space.
    cMatrix3D view;
    std::copy(modelView, modelView + 16, view.m);
    const int n = SetupDefaultLights(view);
    for (int i = 0; i < n; ++i)
      AddLightElement(StaticLight(i));
  }
  Report("Light count = %d", int(lights.size()));
  float total = 0;
  // The weight is a light's share of the total luminance and later sets how many shadow rays it
  // gets. A directed light adds only half to the total but keeps its full weight: one plain and
  // one directed light of luminance 1 give a total of 1.5 and weights of 0.67 each.
  for (cLight &l : lights) {
    l.weight = Luminance(l.colour);
    total += (l.flags & 2) ? l.weight * 0.5f : l.weight;
  }
  // Written as a negation so that a NaN total is caught too. Black lights then get weight 0
  // instead of 0 / 0.
  if (!(total >= kTiny))
    total = 1;
  for (cLight &l : lights)
    l.weight /= total;
}

bool cEmbreeRT::CaptureTriangles(cAtomList *mainList, cAtomList *auxList, std::vector<CapturedTriangle *> &out)
{
  int total = 0;
  if (!CaptureSceneTriangles(mainList, auxList, 1e-4f, out, total, droppedTriangles))
    return false;
  Report("%d triangles (%d too small deleted)", total, int(droppedTriangles));
  return true;
}

void cEmbreeRT::AddGeometry(CapturedTriangle *const *run, size_t count, bool curved)
{
  // A run shares one material, so its first triangle decides for all. Opaque runs get no filter,
  // and their first hit ends a shadow ray at once.
  const bool transparent = count > 0 && run[0]->material && run[0]->material->IsTransparent();
  cTracerMaterial *record =
      AddRunGeometry(device, scene, run, count, curved, textures, transparent ? &TransparencyFilter : nullptr);
  if (!record)
    return;
  if (curved)
    ++curvedCount;
  if (count == 0)
    Report("Empty geometry defined");
  records.push_back(record);
  ++geometryCount;
}

// ---------------------------------------------------------------------------------------------
// Tracing

void cEmbreeRT::CameraRay(float x, float y, float origin[3], float direction[3]) const
{
  // The ray comes from the view and projection matrices, so perspective and parallel views both
  // work here.
  if (!panorama) {
    double p[3], d[3];
    screenRay.FromScreen(x, y, p, d); // through (x, y) itself, no half-pixel offset
    for (int i = 0; i < 3; ++i) {
      origin[i] = float(p[i]);
      direction[i] = float(d[i]);
    }
    return;
  }
  // The width covers a full turn and the height half a turn. The centre of the image gives phi =
  // theta = pi/2 and looks along -z; y = 0 looks along -y, y = height along +y, and the left and
  // right edges meet at +z.
  const float phi = (x - width / 2.0f) * 2 * kPi / float(width) + kPi / 2;
  const float theta = (y - height / 2.0f) * kPi / float(height) + kPi / 2;
  direction[0] = -std::sin(theta) * std::cos(phi);
  direction[1] = -std::cos(theta);
  direction[2] = -std::sin(theta) * std::sin(phi);
  std::copy(panoramaEye, panoramaEye + 3, origin);
}

// Returns the part of the light that gets through: 1 for a free path, 0 for a blocked one, and
// between them the product of the transmissions that TransparencyFilter gathered in the query.
float cEmbreeRT::Occlusion(const float origin[3], const float direction[3], float tnear, float tfar)
{
  cShadowQuery query;
  rtcInitIntersectContext(&query.context);
  query.weight = 1;
  RTCRay r;
  FillRay(r, origin, direction, tnear, tfar);
  rtcOccluded1(scene, &query.context, &r);
  ++PendingRays;
  // Embree sets tfar to minus infinity when something blocks the ray and leaves it unchanged
  // otherwise.
  return r.tfar >= 0 ? query.weight : 0.0f;
}

// Finds the nearest surface and fills in colour, hit point and normals. With traced set, the hit
// is already in the ray and only the counting and shading remain. On a miss just the colour is
// set, so callers must test Hit() before they use the record or the normals.
void cEmbreeRT::IntersectAndShade(cRtRay &ray, int depth, cMwcRandom &random, bool traced)
{
  if (!traced)
    rtcIntersect1(scene, &ray.context, &ray.rh);
  ++PendingRays;
  if (!ray.Hit()) {
    ray.colour[0] = background.r / 255.0f;
    ray.colour[1] = background.g / 255.0f;
    ray.colour[2] = background.b / 255.0f;
    // In a parallel view all camera rays share one direction and would read the same texel of the
    // sky.
    if (screenRay.perspective)
      if (const cDIBDC *sky = skyTexture) {
        const float d[3] = {ray.rh.ray.dir_x, ray.rh.ray.dir_y, ray.rh.ray.dir_z};
        float t[3];
        SkyTexel(*sky, background.GetTexFactor(), d, t);
        for (int i = 0; i < 3; ++i)
          ray.colour[i] *= t[i];
      }
    return;
  }
  RTCGeometry g = rtcGetGeometry(scene, ray.rh.hit.geomID);
  // This is the same record that TransparencyFilter receives as its geometry pointer.
  ray.record = static_cast<const cRtMaterialRecord *>(rtcGetGeometryUserData(g));
  const cColor3D &m = ray.record->material;
  ray.colour[0] = m.r / 255.0f;
  ray.colour[1] = m.g / 255.0f;
  ray.colour[2] = m.b / 255.0f;
  if (ray.record->Textured())
    if (const cDIBDC *image = ray.record->texture) {
      float st[2], t[3];
      InterpolateTexCoords(*ray.record, ray.rh.hit.primID, ray.rh.hit.u, ray.rh.hit.v, st);
      SampleTexture(*image, m.GetTexFactor(), st[0], st[1], depth < 3 && !fullAntialias, m.IsTexSymmetric(), t);
      for (int i = 0; i < 3; ++i)
        ray.colour[i] *= t[i];
    }
  const RTCRay &r = ray.rh.ray;
  const float dir[3] = {r.dir_x, r.dir_y, r.dir_z};
  ray.hit[0] = r.org_x + r.tfar * r.dir_x;
  ray.hit[1] = r.org_y + r.tfar * r.dir_y;
  ray.hit[2] = r.org_z + r.tfar * r.dir_z;
  ray.ng[0] = ray.rh.hit.Ng_x;
  ray.ng[1] = ray.rh.hit.Ng_y;
  ray.ng[2] = ray.rh.hit.Ng_z;
  Normalise(ray.ng);
  // Both normals are turned against the ray, so a surface seen from behind is shaded like its
  // front.
  if (Dot(ray.ng, dir) > 0)
    for (float &c : ray.ng)
      c = -c;
  if (ray.record->curved) {
    const float u = ray.rh.hit.u, v = ray.rh.hit.v;
    float n0[3], n1[3], n2[3];
    // Curved geometry stores three packed normals per triangle. Corner 0 is weighted by 1 - u - v,
    // corner 1 by u and corner 2 by v, so u = v = 0 gives exactly the first normal.
    const uint32_t *packed = &ray.record->normals[3 * size_t(ray.rh.hit.primID)];
    UnpackNormal(int32_t(packed[0]), n0);
    UnpackNormal(int32_t(packed[1]), n1);
    UnpackNormal(int32_t(packed[2]), n2);
    for (int i = 0; i < 3; ++i)
      ray.ns[i] = u * n1[i] + (1 - u - v) * n0[i] + v * n2[i];
    Normalise(ray.ns);
    if (Dot(ray.ns, dir) > 0)
      for (float &c : ray.ns)
        c = -c;
  } else {
    std::copy(ray.ng, ray.ng + 3, ray.ns);
  }
  // Adds a random vector of length 0.02 to the normal, which tilts it by little more than one
  // degree. Taking e evenly from -1 to 1 spreads the vectors evenly over the sphere. The depth is
  // the number of rays queued after the camera ray, and from 4 on the normal stays smooth.
  if (depth < 4 && (m.GetEffect1() & 1)) { // rough surface
    const float e = 1 - 2 * random.Rand15() / 32767.0f;
    const float s = std::sqrt(std::max(0.0f, 1 - e * e)) * 0.02f;
    const float phi = random.Rand15() * 2 * kPi / 32767.0f;
    ray.ns[0] += s * std::cos(phi);
    ray.ns[1] += s * std::sin(phi);
    ray.ns[2] += 0.02f * e;
    Normalise(ray.ns);
  }
}

// Here a is the light that arrives, visibility times falloff. The diffuse part follows the cosine,
// and the highlight adds a wide lobe, scaled by a squared, to a very narrow one: at c = 0.999,
// about 2.6 degrees off, its power of 1000 is already down to 0.37. On metal the highlight takes
// the surface colour.
void cEmbreeRT::ShadeLocal(const cRtRay &hit, float a, const float l[3], float cosine, float out[3]) const
{
  const cColor3D &m = hit.record->material;
  if (m.GetSpecular() == 0) { // no highlight: its powers would only be multiplied by 0
    for (int i = 0; i < 3; ++i)
      out[i] = a * cosine * hit.colour[i];
    return;
  }
  const RTCRay &r = hit.rh.ray;
  float h[3] = {l[0] - r.dir_x, l[1] - r.dir_y, l[2] - r.dir_z};
  Normalise(h);
  const float c = std::max(0.0f, Dot(h, hit.ns));
  const float spec = m.GetSpecular() * (a * a * std::pow(c, 50 * m.GetShininessSquared()) +
                                        (m.GetShininess() + m.GetReflect()) / 2 * std::pow(c, 1000.0f));
  for (int i = 0; i < 3; ++i)
    out[i] = a * cosine * hit.colour[i] + (m.IsMetal() ? spec * hit.colour[i] : spec);
}

// Adds one light's share to out and leaves out untouched when nothing arrives. The budget, the
// light's weight divided by the rays queued so far, decides how finely a soft shadow is sampled.
void cEmbreeRT::DirectLight(const cRtRay &hit, const cLight &light, float budget, cMwcRandom &random, float out[3])
{
  float L[3] = {light.position[0] - hit.hit[0], light.position[1] - hit.hit[1], light.position[2] - hit.hit[2]};
  const float d2 = Dot(L, L);
  if (budget < kTiny || Dot(L, hit.ns) <= kTiny || d2 <= rayEpsilon)
    return;
  const float dist = std::sqrt(d2);
  const float l[3] = {L[0] / dist, L[1] / dist, L[2] / dist};
  float a = 1;
  // The falloff never divides by zero, even close to the light. With attenuationA at 1/5000 a
  // light is dropped beyond a distance of about 1127, where less than 1/255 of it is left.
  if (light.flags & 1) {
    a = 1 / (d2 * attenuationA + 1);
    if (a < kByte)
      return;
  }
  if (light.flags & 2) {
    const float c = Dot(l, light.direction);
    if (c < kByte)
      return;
    a *= c;
  }
  // Capped before it becomes an int: a large light's count passes any int.
  const float wanted = budget * sampleMultiplier * light.radius * light.radius * a;
  // A light of radius 0 gives 0 rounds and so a single ray with a hard shadow edge. A budget of
  // 0.5, a multiplier of 1, a radius of 4 and a = 1 give 8 rounds. The negated test also sends NaN
  // to 0.
  const int rounds = !(wanted > 0) ? 0 : wanted >= float(maxRounds) ? maxRounds : int(wanted);
  float V = 0;
  if (rounds <= 1) {
    V = Occlusion(hit.hit, l, rayEpsilon, dist);
  } else {
    float sumMeans = 0, meanBefore = 0;
    int done = 0;
    for (int round = 0; round < rounds; ++round) {
      float sum = 0;
      for (int j = 0; j < 36; ++j) {
        const float u2 = random.Uniform(), u1 = random.Uniform();
        // Spreads the 36 samples evenly over the light's sphere, one in each cell of six height
        // bands by six sectors. For j = 8 with u1 = 0.5 and u2 = 0, k is 0.25, so z = 0.5, s =
        // 0.87 and the angle is 120 degrees.
        const float k = (float(j / 6) + u1) / 6.0f;
        const float z = 1 - 2 * k;
        const float az = (float(j % 6) + u2) * kPi / 3.0f;
        const float s = 2 * std::sqrt(k * (1 - k));
        float d[3] = {light.position[0] + light.radius * s * std::cos(az) - hit.hit[0],
                      light.position[1] + light.radius * z - hit.hit[1],
                      light.position[2] + light.radius * s * std::sin(az) - hit.hit[2]};
        const float dl = Length(d);
        if (!(dl > 0))
          continue;
        for (float &c : d)
          c /= dl;
        sum += Occlusion(hit.hit, d, rayEpsilon, dist);
      }
      const float mean = sum / 36.0f;
      sumMeans += mean;
      ++done;
      const float meanAfter = sumMeans / float(done);
      if (round == 0) {
        if (!(sum >= kByte && sum <= 254.0f / 255.0f))
          break;
      } else if (!(float(round + 1) * (meanAfter - meanBefore) >= 0.03f / a)) {
        break;
      }
      meanBefore = meanAfter;
    }
    V = sumMeans / float(std::max(1, done));
  }
  if (V * a < kTiny)
    return;
  float shade[3];
  // The surface is shaded once, with the direction to the light's centre; the samples only decide
  // how much of the light is visible.
  ShadeLocal(hit, V * a, l, Dot(l, hit.ns), shade);
  for (int i = 0; i < 3; ++i)
    out[i] += shade[i] * light.colour[i];
}

// Overwrites out with the indirect light. Method 0 is a constant ambient term and needs no rays;
// the others may reuse a cached result during the antialiasing pass.
void cEmbreeRT::Indirect(const cRtRay &hit, cMwcRandom &random, int thread, float out[3])
{
  out[0] = out[1] = out[2] = 0;
  if (method == 0) {
    for (int i = 0; i < 3; ++i)
      out[i] = ambientIntensity * indirectFactor * hit.colour[i];
    return;
  }
  cAmbientCache *cache = (aaPass && thread < int(caches.size())) ? &caches[size_t(thread)] : nullptr;
  if (cache)
    for (int k = 0; k < cache->count; ++k) {
      const cCacheEntry &e = cache->entries[k];
      // An entry fits if the material record is the same, the normals differ by less than one
      // degree and the point lies within rayEpsilon of the stored plane. The position within that
      // plane is not compared, so entries hold only for one pixel and Render empties the cache
      // before each.
      if (e.record == hit.record && Dot(e.normal, hit.ns) > 0.9998477f &&
          std::fabs(Dot(e.normal, hit.hit) + e.offset) <= rayEpsilon) {
        std::copy(e.colour, e.colour + 3, out);
        return;
      }
    }
  if (method == 1)
    AmbientOcclusion(hit, random, out);
  else if (method == 2)
    AmbientSampling(hit, random, out);
  else
    GatherVirtualLights(hit, out);
  if (cache && cache->count < kAmbientCacheEntries) { // full: no more entries
    cCacheEntry &e = cache->entries[cache->count++];
    std::copy(hit.ns, hit.ns + 3, e.normal);
    std::copy(out, out + 3, e.colour);
    e.record = hit.record;
    // The plane offset that makes dot(normal, p) + offset zero at this point, as the lookup above
    // tests it.
    e.offset = -Dot(hit.ns, hit.hit);
  }
}

// Works through the queue in order while surfaces append their refracted and mirrored rays to its
// end. Each ray carries the weight with which it counts in the pixel. A caller that has already
// traced the camera ray passes its answer in traced, and only the first ray uses it.
void cEmbreeRT::TracePixel(const float origin[3], const float direction[3], cMwcRandom &random, float out[3],
                           uint32_t &id, int thread, const RTCRayHit *traced)
{
  constexpr int kQueue = 64;
  // The rays are made as they are queued: a pixel mostly needs one or two of the 64, and making
  // them all was most of a pixel's own cost.
  alignas(cRtRay) unsigned char storage[kQueue * sizeof(cRtRay)];
  cRtRay *const queue = reinterpret_cast<cRtRay *>(storage);
  int queued = 0;
  auto enqueue = [&](const float from[3], const float d[3], float tnear, float weight) {
    InitRay(*new (&queue[queued++]) cRtRay, from, d, tnear, 1e32f, weight);
  };
  enqueue(origin, direction, 0, 1);
  out[0] = out[1] = out[2] = 0;
  id = 0;
  int best = -1;
  float bestWeight = -1;
  float cameraHit[3] = {0, 0, 0};
  bool cameraHitSomething = false;
  for (int q = 0; q < queued; ++q) {
    cRtRay &ray = queue[q];
    if (q == 0 && traced) {
      ray.rh.ray.tfar = traced->ray.tfar;
      ray.rh.hit = traced->hit;
    }
    IntersectAndShade(ray, queued - 1, random, q == 0 && traced);
    if (!ray.Hit()) {
      // A camera ray that misses shows the background brightened by 1.2 and ends the pixel with id
      // 0. Later rays that miss add the plain background by their weight.
      if (q == 0) {
        for (int i = 0; i < 3; ++i)
          out[i] = ray.colour[i] * 1.2f;
        return;
      }
      for (int i = 0; i < 3; ++i)
        out[i] += ray.weight * ray.colour[i];
      continue;
    }
    if (q == 0) {
      cameraHitSomething = true;
      std::copy(ray.hit, ray.hit + 3, cameraHit);
    }
    const cColor3D &m = ray.record->material;
    const float dir[3] = {ray.rh.ray.dir_x, ray.rh.ray.dir_y, ray.rh.ray.dir_z};
    const float t = m.GetTransmit() * ray.weight;
    float r = m.GetReflect() * ray.weight;
    // Makes the reflection depend on the angle: a reflectance of 0.5 falls to 0.5 / 21, about
    // 0.024, when seen head-on and returns to 0.5 at a grazing view.
    if ((m.GetEffect1() & 2) && r >= kByte)
      r = r / (1 - 20 * Dot(dir, ray.ns));
    // The surface's own share shrinks as it passes more on. With weight 1, transmission 0.5 and
    // reflection 0.25 it keeps 1 / 1.75, about 0.57. The ray with the largest share later provides
    // the pixel's id.
    const float L = ray.weight / (1 + t + r);
    if (L > bestWeight) {
      bestWeight = L;
      best = q;
    }
    float light[3] = {0, 0, 0};
    for (const cLight &l : lights)
      DirectLight(ray, l, l.weight / float(queued), random, light);
    float indirect[3];
    Indirect(ray, random, thread, indirect);
    for (int i = 0; i < 3; ++i)
      out[i] += (light[i] + indirect[i]) * L;
    // enqueue does not check for space itself, so this test and the one for the mirrored ray keep
    // the queue within its storage. When it is full, further rays are dropped.
    if (t > kByte && queued < kQueue) {
      const float c = -Dot(dir, ray.ns);
      const float eta = 0.952381f;
      // Snell's law with a ratio of 1 / 1.05, where k is the squared cosine of the refracted ray.
      // The normal always faces the ray, so the same ratio applies on entering and leaving glass.
      const float k = 1 - (1 - c * c) * eta * eta;
      if (k > 0) {
        float d[3];
        for (int i = 0; i < 3; ++i)
          d[i] = eta * dir[i] + (eta * c - std::sqrt(k)) * ray.ns[i];
        // Starting at rayEpsilon keeps the ray from hitting the very surface it leaves.
        enqueue(ray.hit, d, rayEpsilon, t);
      }
    }
    if (r >= kByte && queued < kQueue) {
      const float dn = Dot(ray.ns, dir);
      float d[3];
      for (int i = 0; i < 3; ++i)
        d[i] = dir[i] - 2 * dn * ray.ns[i];
      enqueue(ray.hit, d, rayEpsilon, r);
    }
  }
  if (glow && cameraHitSomething)
    for (const cLight &l : lights) {
      if (!(l.flags & 8))
        continue;
      float d[3] = {cameraHit[0] - l.position[0], cameraHit[1] - l.position[1], cameraHit[2] - l.position[2]};
      Normalise(d);
      const float c = Dot(d, l.position);
      float perp[3] = {l.position[0] - c * d[0], l.position[1] - c * d[1], l.position[2] - c * d[2]};
      const float D = Length(perp);
      const float pl = Length(l.position);
      float h = pl > 0 ? (l.position[0] * d[0] + l.position[1] * d[1] + l.position[2] * d[2]) / pl : 0;
      h = (h > 0 && D > 0) ? h / D : 0;
      for (int i = 0; i < 3; ++i)
        out[i] += h * glowScale * l.colour[i];
    }
  // The second pass compares these ids to find edges. Halving primID gives triangles 6 and 7 the
  // same value, so the diagonal between such a pair is no edge. Geometry 2, triangle 7 and three
  // queued rays give 2097152 ^ 3 ^ 98304 = 2195459.
  if (cameraHitSomething && !aaPass && !fullAntialias && best >= 0)
    id = (queue[best].rh.hit.geomID << 20) ^ (queue[best].rh.hit.primID >> 1) ^ (uint32_t(queued) << 15);
}

// Calls body(y, random, thread) once for each row from first up to but not including last. Rows
// are handed out one at a time because their cost varies widely, so they finish in no fixed order.
template <typename Body> void cEmbreeRT::RowLoop(int first, int last, Body body)
{
  rowCounter = 0;
  const int rows = last - first;
  // The team is as large as the per-thread caches Setup made, whatever this thread's own setting.
  const int threads = int(std::max<size_t>(1, caches.size()));
#pragma omp parallel num_threads(threads)
  {
    // This mode belongs to a thread's own floating-point register, so each thread of the team must
    // set it.
    FlushDenormalsToZero();
    cMwcRandom random;
    const int thread = omp_get_thread_num();
#pragma omp for schedule(dynamic, 1)
    for (int y = first; y < last; ++y) {
      // An OpenMP loop cannot be left with break, so after a stop the remaining rows are passed
      // over one by one.
      if (!RenderBusy)
        continue;
      body(y, random, thread);
      FlushRayCount();
      // Progress counts finished rows, not y. Every 24th is reported: with 480 rows, before = 48
      // sends 49 * 100 / 480, which is 10 percent.
      const int before = rowCounter.fetch_add(1);
      if (before % 24 == 0)
        SendReport(2, MulDiv(before + 1, 100, rows > 0 ? rows : 1));
    }
  }
}

void cEmbreeRT::Render()
{
  FlushDenormalsToZero();
  const double start = omp_get_wtime();
  if (panorama)
    Report("Equirectangular %d x %d (Last used size) panoramic image", width, height);
  Report("Using %d thread(s)", omp_get_max_threads());
  Report("%s", "");
  double passStart = start;
  if (fullAntialias) {
    Report("* Lighting + full antialiasing *");
    // Each thread continues its own sequence from pixel to pixel, so neighbouring pixels of a row
    // get different sample positions.
    std::vector<cHaltonState> halton(std::max<size_t>(1, caches.size()));
    RowLoop(0, height, [&](int y, cMwcRandom &random, int thread) {
      uint32_t &index = halton[size_t(thread)].index;
      for (int x = 0; x < width; ++x) {
        float sum[3] = {0, 0, 0};
        float lo = 1e30f, hi = -1e30f;
        auto sample = [&](float &lum) {
          // Counted up first, because index 0 would place the sample exactly on the pixel's
          // corner. Index 1 gives the offsets 0.5 and 0.333, index 2 gives 0.25 and 0.667.
          ++index;
          const float h2 = float(RadicalInverse(index, 2)), h3 = float(RadicalInverse(index, 3));
          float o[3], d[3], c[3];
          uint32_t id;
          CameraRay(float(x) + h2, float(y) + h3, o, d);
          TracePixel(o, d, random, c, id, thread);
          for (int i = 0; i < 3; ++i)
            sum[i] += c[i];
          lum = Luminance(c);
        };
        for (int s = 0; s < 6; ++s) {
          float lum;
          sample(lum);
          if (std::isfinite(lum)) {
            lo = std::min(lo, lum);
            hi = std::max(hi, lum);
          }
        }
        // If none of the six luminances was finite, lo is still above hi and no further samples
        // are asked for.
        const int extra = lo <= hi ? ExtraSamples(lo, hi) : 0;
        for (int s = 0; s < extra; ++s) {
          float lum;
          sample(lum);
        }
        const float k = 1.0f / float(6 + extra);
        image->At(x, y).rgbe = EncodeRgbe(sum[0] * k, sum[1] * k, sum[2] * k);
      }
    });
  } else {
    Report("* Lighting pass 1/%d *", antialias ? 2 : 1);
    // The camera rays of a stretch of a row go to Embree together (coherent rays cost less each),
    // then each pixel is traced on from its camera ray's answer.
    RowLoop(0, height, [&](int y, cMwcRandom &random, int thread) {
      constexpr int kStretch = 64;
      struct cCameraRay {
        RTCRayHit rh;
        float o[3], d[3];
      };
      cCameraRay rays[kStretch];
      // A row of 150 pixels is done in stretches of 64, 64 and 22.
      for (int x0 = 0; x0 < width; x0 += kStretch) {
        const int count = std::min(kStretch, width - x0);
        for (int j = 0; j < count; ++j) {
          cCameraRay &r = rays[j];
          CameraRay(float(x0 + j), float(y), r.o, r.d);
          // The range 0 to 1e32 must match the one TracePixel gives its camera ray, since it takes
          // this answer in place of its own.
          FillRayHit(r.rh, r.o, r.d, 0, 1e32f);
        }
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        // The stride is that of cCameraRay, because each ray record is followed by the origin and
        // direction kept for TracePixel.
        rtcIntersect1M(scene, &context, &rays[0].rh, unsigned(count), sizeof(cCameraRay));
        for (int j = 0; j < count; ++j) {
          float c[3];
          uint32_t id;
          TracePixel(rays[j].o, rays[j].d, random, c, id, thread, &rays[j].rh);
          image->At(x0 + j, y).rgbe = EncodeRgbe(c[0], c[1], c[2]);
          image->At(x0 + j, y).id = id;
        }
      }
    });
    // A render stopped in the first pass skips the second.
    if (antialias && RenderBusy) {
      const double now = omp_get_wtime();
      Report("%s", FormatDuration(now - passStart).c_str());
      passStart = now;
      Report("* Antialiasing pass 2/2 (x%d) *", 8);
      // Turns on the ambient caches in Indirect and stops TracePixel from making ids. It is
      // changed only outside the parallel loop, so the threads merely read it.
      aaPass = true;
      // The offsets are odd sixteenths of a pixel, and no two samples share a column or a row, so
      // near-vertical and near-horizontal edges both get eight distinct steps.
      static const float offsets[8][2] = {{0.0625f, -0.0625f}, {-0.4375f, 0.4375f}, {-0.1875f, 0.1875f},
                                          {0.1875f, 0.3125f},  {0.3125f, -0.3125f}, {0.4375f, 0.0625f},
                                          {-0.0625f, -0.4375f}, {-0.3125f, -0.1875f}};
      // Reads neighbours of the first pass: work from a copy so that rows done meanwhile do not count.
      const std::vector<HdrPixel> first = image->Pixels();
      auto at = [&](int x, int y) -> const HdrPixel & { return first[size_t(y) * size_t(width) + size_t(x)]; };
      // Border rows and columns keep their first-pass colour, since they lack diagonal neighbours.
      // For a height of 1 or 2 the range is 1 to 1, which is empty.
      RowLoop(1, std::max(1, height - 1), [&](int y, cMwcRandom &random, int thread) {
        for (int x = 1; x < width - 1; ++x) {
          const HdrPixel &p = at(x, y);
          const HdrPixel *diag[4] = {&at(x - 1, y - 1), &at(x + 1, y - 1), &at(x - 1, y + 1), &at(x + 1, y + 1)};
          float c0[3];
          DecodeRgbe(p.rgbe, c0);
          bool same = true;
          for (const HdrPixel *q : diag) {
            float c[3];
            DecodeRgbe(q->rgbe, c);
            // Only a pixel whose four diagonal neighbours have its id and practically its colour
            // is left alone, so smooth shading is refined as well as edges.
            same = same && q->id == p.id && std::fabs(c[0] - c0[0]) <= kTiny && std::fabs(c[1] - c0[1]) <= kTiny &&
                   std::fabs(c[2] - c0[2]) <= kTiny;
          }
          if (same)
            continue;
          caches[size_t(thread)].count = 0;
          // The first-pass colour counts as the ninth sample, hence the division by 9 below.
          float sum[3] = {c0[0], c0[1], c0[2]};
          for (const auto &off : offsets) {
            float o[3], d[3], c[3];
            uint32_t id;
            CameraRay(float(x) + off[0], float(y) + off[1], o, d);
            TracePixel(o, d, random, c, id, thread);
            for (int i = 0; i < 3; ++i)
              sum[i] += c[i];
          }
          image->At(x, y).rgbe = EncodeRgbe(sum[0] / 9, sum[1] / 9, sum[2] / 9);
        }
      });
      aaPass = false;
    }
  }
  const double end = omp_get_wtime();
  Report("%s", FormatDuration(end - passStart).c_str());
  // A MRay here is 2^20 rays, so 3145728 rays are shown as 3.00.
  const double mray = RayCounter.load() / 1048576.0;
  Report("Rendering time = %s for %.2f MRay  (%.2f Mrps)", FormatDuration(end - start).c_str(), mray,
         end > start ? mray / (end - start) : 0.0);
}

unsigned EmbreeRenderThread(cEmbreeRT *tracer)
{
  tracer->Render();
  tracer->Report("%s", "");
  tracer->Report("* COMPLETED *");
  // Cleared before the closing message, so that whoever receives it can start another setup at
  // once.
  RenderBusy = false;
  tracer->SendReport(0, 0);
  return 0;
}
