/*
 * Ray traces a 3D scene into a BGR image with Embree on a worker thread, while a dialog lets the
 * user stop it, and can paint the result into the GL view. RunThreadedRayTracer first has Setup
 * build lights, materials and geometry on the calling thread; RenderThread then shares that data
 * between its OpenMP rows, each writing its own scanline. A pixel passes down through PixelColor
 * (transparent layers), SampleLayer (five rays per layer) and TraceRay with ShadeHit and
 * DirectLight. Two atomics carry the stop request and the busy state between the threads.
 */
#include "ThreadedRT.h"

#include "EmbreeErrors.h"
#include "TracerScene.h"
#include "GlBackend.h"
#include "PickContext.h"
#include "ProgramSettings.h"
#include "RenderPasses.h"
#include "StoppableTaskDlg.h"
#include "TraceOutput.h"
#include "cAtomList.h"
#include "cAtomSpot3D.h"
#include "cDIBDC.h"
#include "cGlTrapCall.h"
#include "cGlTrapTriangle.h"
#include "cSplineSurf.h"

#include <epoxy/gl.h>
#include <omp.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <thread>

std::atomic<uint8_t> ThreadedRtStop{1}, ThreadedRtBusy{0};

namespace {

constexpr float kByte = 1.0f / 255.0f;
[[maybe_unused]] constexpr float kPi = 3.14159265358979f;

inline float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Normalise(float a[3])
{
  // A zero vector is left as it is, which avoids a division by zero.
  const float l = std::sqrt(Dot(a, a));
  if (l > 0)
    for (int i = 0; i < 3; ++i)
      a[i] /= l;
}

} // namespace

RtLightRecord MakeLightRecord(const cAtomSpot3D &light)
{
  RtLightRecord r;
  const cVector3D c = light.Centroid();
  r.position[0] = c.x;
  r.position[1] = c.y;
  r.position[2] = c.z;
  r.radius = light.radius;
  r.direction[0] = -light.direction.x;
  r.direction[1] = -light.direction.y;
  r.direction[2] = -light.direction.z;
  // Bits 1 and 2 keep their place and 0x10 moves to 8, so 0x13 becomes 0xB. DirectLight reads bit
  // 1 as "fades with distance".
  r.flags = (light.flags & 1 ? 1 : 0) | (light.flags & 2 ? 2 : 0) | (light.flags & 0x10 ? 8 : 0);
  // A light with 4 points records a quarter of its colour; one without points keeps it whole.
  const float n = light.points.empty() ? 1.0f : float(light.points.size());
  for (int i = 0; i < 3; ++i)
    r.colour[i] = light.colour[i] / n;
  return r;
}

std::string RenderingProgressTitle(int row, int step)
{
  // With a height of 100 the step is 3 and row 99 gives 33. Without the clamp, 32 - k would be
  // negative and turn into a huge size_t.
  const int k = std::clamp(row / std::max(1, step), 0, 32); // a last short band stays at 32 stars
  return "Rendering : [" + std::string(size_t(k), '*') + std::string(size_t(32 - k), '-') + "]";
}

cRT::cRT()
{
  background.r = background.g = background.b = background.a = 255;
}

cRT::~cRT() { Release(); }

// Pointers are nulled and lists emptied, so repeated calls do nothing more: Setup calls this on
// failure, then RunThreadedRayTracer and the destructor call it again. No ray may be traced
// afterwards, since ShadeHit reads the materials through the scene's geometries.
void cRT::Release()
{
  for (auto *m : materials)
    delete m;
  materials.clear();
  if (scene)
    rtcReleaseScene(scene);
  scene = nullptr;
  if (device)
    rtcReleaseDevice(device);
  device = nullptr;
  textures.reset();
  lights.clear();
}

void cRT::TraceLinePrintf(const char *format, ...)
{
  // Longer text is cut to 259 characters by vsnprintf.
  char text[260];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  traceLines.emplace_back(text);
  TracePrintf("%s\n", text);
}

bool cRT::Setup(mdlt::win::HWND w, cAtomList *mainList, cAtomList *auxList, const cScreenRay &ray, cDIBDC *img)
{
  if ((!mainList || !mainList->First()) && (!auxList || !auxList->First()))
    return false;
  image = img;
  window = w;
  FlushDenormalsToZero();
  device = rtcNewDevice(nullptr);
  if (!device) {
    // Without a device, Embree keeps the creation error under the null device.
    TracePrintf("error %d: cannot create device\n", int(rtcGetDeviceError(nullptr)));
    return false;
  }
  rtcSetDeviceErrorFunction(device, &EmbreeErrorHandler, nullptr);
  // The unit setting fixes both tolerances. Small units give attenuation 0.1 / (2 * 50 * 50) =
  // 2e-5, so a fading light is halved at about 224 units; the others give 2e-7 and about 2236.
  const bool small = ProgramSettings().units <= 1;
  epsilon = small ? 0.1f : 1.0f;
  const float scale = small ? 50.0f : 500.0f;
  attenuation = 0.1f / (2 * scale * scale);
  screenRay = ray;
  scene = rtcNewScene(device);
  if (!scene) {
    TracePrintf("error %d: cannot create scene\n", int(rtcGetDeviceError(device)));
    Release();
    return false;
  }
  rtcSetSceneFlags(scene, RTC_SCENE_FLAG_NONE);
  rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);
  textures = std::make_unique<cTextureCache>();
  if (auxList)
    if (cAtom *sky = auxList->FindByType(ATOM_SKY3D))
      if (const cColor3D *m = sky->GetColor()) {
        background.CopyFrom(m);
        // Loaded now because ShadeHit, running on the render threads, merely looks textures up.
        if (background.GetTextureId())
          textures->Load(uint32_t(background.GetTextureId()));
      }
  if (image)
    image->Create(screenRay.width, screenRay.height);

  lights.clear();
  ForEachSceneLight(mainList, auxList, [this](const cAtomSpot3D &light) { lights.push_back(MakeLightRecord(light)); });
  if (lights.empty()) {
    // The defaults placed for the view's camera (the model-view matrix the ray was set from).
    cMatrix3D view;
    if (mdlt::GlContextIsCurrent())
      glGetDoublev(GL_MODELVIEW_MATRIX, view.m);
    const int n = SetupDefaultLights(view);
    for (int i = 0; i < n; ++i)
      lights.push_back(MakeLightRecord(StaticLight(i)));
  }
  TraceLinePrintf("Light count = %d", int(lights.size()));

  // Capture.
  const cDrawModeState saved = SaveDrawModeState();
  std::vector<CapturedTriangle *> triangles;
  int walked = 0;
  CaptureSceneTriangles(mainList, auxList, 0.0001f, triangles, walked, dropped);
  TraceLinePrintf("%d triangles (%d too small deleted)", walked, int(dropped));
  if (triangles.empty()) {
    RestoreDrawModeState(saved);
    Release();
    return false;
  }
  ForEachMaterialRun(triangles, [&](size_t start, size_t n, bool isCurved) {
    unsigned id = 0;
    // A run that yields no material is skipped and adds nothing to the counts.
    if (cTracerMaterial *m = AddRunGeometry(device, scene, triangles.data() + start, n, isCurved, *textures, nullptr, &id)) {
      materials.push_back(m);
      lastGeometry = int(id);
      curved += isCurved ? 1 : 0;
    }
  });
  // Embree builds its search structure here, so this must follow the last added geometry and
  // precede the first ray.
  rtcCommitScene(scene);
  TraceLinePrintf("Geometry count = %d (Curved = %d)", lastGeometry + 1, int(curved));
  RestoreDrawModeState(saved);
  return true;
}

void cRT::ShadeHit(RtHit &hit)
{
  const RTCRay &r = hit.rh.ray;
  const float dir[3] = {r.dir_x, r.dir_y, r.dir_z};
  if (hit.rh.hit.geomID == RTC_INVALID_GEOMETRY_ID || hit.rh.hit.primID == RTC_INVALID_GEOMETRY_ID) {
    // A null material is how DirectLight and SampleLayer recognise a miss. The point and normals
    // are not written in this case.
    hit.material = nullptr;
    hit.colour[0] = background.r / 255.0f;
    hit.colour[1] = background.g / 255.0f;
    hit.colour[2] = background.b / 255.0f;
    hit.colour[3] = 0;
    if (textures)
      if (const cDIBDC *sky = textures->Find(uint32_t(background.GetTextureId()))) {
        float t[3];
        SkyTexel(*sky, background.GetTexFactor(), dir, t);
        for (int i = 0; i < 3; ++i)
          hit.colour[i] *= t[i];
      }
    return;
  }
  hit.material = static_cast<const RtGeometryMaterial *>(rtcGetGeometryUserData(rtcGetGeometry(scene, hit.rh.hit.geomID)));
  const cColor3D &m = hit.material->material;
  hit.colour[0] = m.r / 255.0f;
  hit.colour[1] = m.g / 255.0f;
  hit.colour[2] = m.b / 255.0f;
  hit.colour[3] = 0;
  if (hit.material->Textured())
    if (const cDIBDC *image = hit.material->texture) {
      float st[2];
      InterpolateTexCoords(*hit.material, hit.rh.hit.primID, hit.rh.hit.u, hit.rh.hit.v, st);
      // The texture's colour in place of the material's, unfiltered.
      SampleTexture(*image, m.GetTexFactor(), st[0], st[1], false, m.IsTexSymmetric(), hit.colour);
    }
  hit.ng[0] = hit.rh.hit.Ng_x;
  hit.ng[1] = hit.rh.hit.Ng_y;
  hit.ng[2] = hit.rh.hit.Ng_z;
  Normalise(hit.ng);
  // Turned towards the viewer, so a surface is lit from whichever side is seen and the shadow ray
  // in DirectLight starts on that side.
  if (Dot(hit.ng, dir) > 0)
    for (float &c : hit.ng)
      c = -c;
  // Relies on org_x, org_y and org_z lying next to each other in RTCRay.
  for (int i = 0; i < 3; ++i)
    hit.point[i] = (&r.org_x)[i] + r.tfar * dir[i];
  // Three packed normals per triangle: triangle 2 uses entries 6 to 8. They are blended by the
  // hit's barycentric weights, so u = v = 0.25 gives the first corner 0.5. Without stored normals
  // the flat one serves for shading too.
  if (!hit.material->normals.empty()) {
    const float u = hit.rh.hit.u, v = hit.rh.hit.v, w = 1 - u - v;
    float n0[3], n1[3], n2[3];
    const uint32_t *p = &hit.material->normals[3 * size_t(hit.rh.hit.primID)];
    UnpackNormal(int32_t(p[0]), n0);
    UnpackNormal(int32_t(p[1]), n1);
    UnpackNormal(int32_t(p[2]), n2);
    for (int i = 0; i < 3; ++i)
      hit.ns[i] = w * n0[i] + u * n1[i] + v * n2[i];
    Normalise(hit.ns);
    if (Dot(hit.ns, dir) > 0)
      for (float &c : hit.ns)
        c = -c;
  } else {
    std::copy(hit.ng, hit.ng + 3, hit.ns);
  }
}

// Finds the nearest hit beyond nearDistance, which lets PixelColor look behind a transparent
// surface. On a miss tfar stays at 1e32.
void cRT::TraceRay(float x, float y, float nearDistance, RtHit &hit)
{
  double p[3], d[3];
  screenRay.FromScreen(x, y, p, d);
  const float o[3] = {float(p[0]), float(p[1]), float(p[2])}, dir[3] = {float(d[0]), float(d[1]), float(d[2])};
  FillRayHit(hit.rh, o, dir, nearDistance, 1e32f);
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  rtcIntersect1(scene, &context, &hit.rh);
  ShadeHit(hit);
}

void cRT::DirectLight(const RtHit &hit, float out[3])
{
  // The background is passed on unlit.
  if (!hit.material) {
    std::copy(hit.colour, hit.colour + 3, out);
    return;
  }
  out[0] = out[1] = out[2] = 0;
  const cColor3D &m = hit.material->material;
  const float dir[3] = {hit.rh.ray.dir_x, hit.rh.ray.dir_y, hit.rh.ray.dir_z};
  float P[3];
  // Lifted off the surface by epsilon so that the shadow ray does not hit the surface it starts
  // from.
  for (int i = 0; i < 3; ++i)
    P[i] = hit.point[i] + epsilon * hit.ng[i];
  for (const RtLightRecord &l : lights) {
    float D[3] = {l.position[0] - P[0], l.position[1] - P[1], l.position[2] - P[2]};
    if (Dot(D, hit.ns) <= 0)
      continue;
    float att = 1;
    const float d2 = Dot(D, D);
    if (l.flags & 1) {
      att = 1 / (d2 * attenuation + 1);
      // Below one 8-bit step the light is dropped; with attenuation 2e-5 that happens beyond about
      // 3564 units.
      if (att < kByte)
        continue;
    }
    const float r = std::sqrt(d2);
    if (r < epsilon)
      continue;
    const float L[3] = {D[0] / r, D[1] / r, D[2] / r};
    if (castShadows) {
      RTCRay s;
      // L has unit length, so ending at r stops the ray at the light and objects behind it cast no
      // shadow.
      FillRay(s, P, L, 0, r);
      RTCIntersectContext context;
      rtcInitIntersectContext(&context);
      rtcOccluded1(scene, &context, &s);
      // Embree sets tfar to minus infinity when something blocks the ray. Shadow halves the
      // diffuse part instead of removing it, and the wide highlight, which uses att squared, falls
      // to a quarter.
      if (s.tfar < 0)
        att *= 0.5f;
    }
    const float cosine = Dot(L, hit.ns);
    // The half vector between the light and the viewer; dir points away from the viewer, hence the
    // minus.
    float H[3] = {L[0] - dir[0], L[1] - dir[1], L[2] - dir[2]};
    Normalise(H);
    const float h = std::max(0.0f, Dot(H, hit.ns));
    // Two highlights are added: a very narrow one that ignores att (h = 0.999 gives 0.37, h = 0.99
    // almost nothing) and a wider one shaped by the shininess.
    const float spec = m.GetSpecular() * ((m.GetShininess() + m.GetReflect()) / 2 * std::pow(h, 1000.0f) +
                                          att * att * std::pow(h, 50 * m.GetShininessSquared()));
    for (int i = 0; i < 3; ++i)
      out[i] += hit.colour[i] * att * cosine + (m.IsMetal() ? spec * hit.colour[i] : spec);
  }
}

// Traces the centre and four corners 0.75 pixel away and weighs each corner by how well it
// continues the centre's surface. The sum is still divided by five, so lost weight darkens the
// pixel and draws the edges: in mode 0, two rejected corners leave 3 * 0.2 = 0.6. On return
// nearDistance is the centre's hit distance, or 1e32 on a miss.
void cRT::SampleLayer(float x, float y, float &nearDistance, float colour[3], float &T)
{
  RtHit centre;
  TraceRay(x, y, nearDistance, centre);
  float light[3] = {0, 0, 0};
  auto shade = [&](const RtHit &h, float c[3], float l[3]) {
    // Mode 0 starts from white, so the edge weights alone make the picture; the other modes start
    // from the hit's colour.
    if (mode == 0) {
      c[0] = c[1] = c[2] = 1;
    } else {
      std::copy(h.colour, h.colour + 3, c);
    }
    if (mode == 2)
      DirectLight(h, l);
    else
      l[0] = l[1] = l[2] = 0;
  };
  auto transmission = [](const RtHit &h) {
    return h.material && h.material->material.IsTransparent() ? h.material->material.GetTransmit() : 0.0f;
  };
  shade(centre, colour, light);
  T = transmission(centre);
  const float t0 = centre.rh.ray.tfar;
  const double d0 = double(Dot(centre.point, centre.ng));
  const bool centreMissed = !centre.material;
  static const float corners[4][2] = {{0.75f, 0.75f}, {-0.75f, 0.75f}, {0.75f, -0.75f}, {-0.75f, -0.75f}};
  for (const auto &c : corners) {
    RtHit h;
    TraceRay(x + c[0], y + c[1], nearDistance, h);
    float col[3], l[3];
    shade(h, col, l);
    float w;
    if (h.rh.hit.geomID != centre.rh.hit.geomID ||
        (h.material && centre.material && h.material->material.Compare(centre.material->material) != 0) ||
        (!h.material) != centreMissed) {
      // Another geometry, another material or a hit beside a miss counts as an edge. The corner
      // also adds no transmission, so T drops with it.
      w = 0;
    } else if (!h.material && centreMissed) {
      // Background beside background is no edge and keeps full brightness.
      w = 1;
    } else {
      T += transmission(h);
      const double cosine = double(Dot(h.ng, centre.ng));
      const double e2 = double(epsilon) * double(epsilon);
      if (cosine > 0.98) {
        // For nearly parallel normals the distance to the centre's tangent plane decides, so a
        // flat surface seen at a slant draws no lines. With epsilon 0.1, a distance of 2 and
        // cosine 1 give 1 / (1 + 4) = 0.2.
        const double dist = std::fabs(double(Dot(h.point, centre.ng)) - d0);
        w = dist > epsilon ? float(cosine / (1 + 100 * e2 * dist * dist)) : 1.0f;
      } else {
        // At a crease the difference in depth along the rays is used, and normals facing apart are
        // held at 0 instead of subtracting colour.
        const double dt = double(h.rh.ray.tfar) - double(t0);
        w = float(std::max(0.0, cosine / (1 + 100 * e2 * dt * dt)));
      }
    }
    for (int i = 0; i < 3; ++i) {
      colour[i] += w * col[i];
      light[i] += w * l[i];
    }
  }
  T *= 0.2f;
  for (int i = 0; i < 3; ++i) {
    colour[i] *= 0.2f;
    light[i] *= 0.2f;
  }
  nearDistance = centreMissed ? 1e32f : t0;
  if (mode == 2)
    for (int i = 0; i < 3; ++i)
      colour[i] = shadeRate * light[i] + (1 - shadeRate) * colour[i];
}

void cRT::PixelColor(float x, float y, float out[3])
{
  out[0] = out[1] = out[2] = 0;
  float sum = 0, nearDistance = 0;
  for (int layer = 0; layer < 32; ++layer) {
    float c[3], T;
    SampleLayer(x, y, nearDistance, c, T);
    sum += 1 - T;
    for (int i = 0; i < 3; ++i)
      out[i] += c[i] * sum;
    // Ends at a practically opaque layer or at the background, where SampleLayer has set the
    // distance to 1e32; 32 layers is the limit otherwise.
    if (T < kByte || nearDistance >= 1e31f)
      break;
    // Steps past the surface just hit, or the next layer would find it again.
    nearDistance += epsilon;
  }
  for (int i = 0; i < 3; ++i)
    out[i] = std::min(sum > 1 ? out[i] / sum : out[i], 1.0f);
}

void cRT::RenderThread()
{
  ThreadedRtBusy = 1;
  FlushDenormalsToZero();
  const auto start = std::chrono::steady_clock::now();
  const int height = image ? image->Height() : 0, width = image ? image->Width() : 0;
  const int step = std::max(1, height / 32);
#pragma omp parallel
  {
    // The denormal mode belongs to each thread's own control register, so every OpenMP thread has
    // to set it.
    FlushDenormalsToZero();
#pragma omp for schedule(dynamic, 1)
    // Rows differ greatly in cost, so threads take them one at a time.
    for (int row = 0; row < height; ++row) {
      if (ThreadedRtStop)
        continue;
      if (row % step == 0)
        StoppableTaskPrintf("%s", RenderingProgressTitle(row, step).c_str());
      uint8_t *line = image->Pixels() + size_t(row) * size_t(image->Stride());
      for (int x = 0; x < width; ++x) {
        float c[3], s[3];
        PixelColor(float(x), float(row), c);
        static const float offsets[4][2] = {{0.2f, 0.2f}, {-0.2f, 0.2f}, {0.2f, -0.2f}, {-0.2f, -0.2f}};
        for (const auto &o : offsets) {
          PixelColor(float(x) + o[0], float(row) + o[1], s);
          for (int i = 0; i < 3; ++i)
            c[i] += s[i];
        }
        // Five samples of at most 1 are averaged by 0.2, so white gives 255 and the byte does not
        // overflow. Channels are stored blue first, as DrawRayTraceImage expects with GL_BGR.
        line[3 * x + 0] = uint8_t(int(c[2] * 0.2f * 255));
        line[3 * x + 1] = uint8_t(int(c[1] * 0.2f * 255));
        line[3 * x + 2] = uint8_t(int(c[0] * 0.2f * 255));
      }
    }
  }
  const int seconds = int(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  // Hours, minutes and seconds: 3725 seconds print as 1:2'5".
  TracePrintf("%d:%d'%d\"\n", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  // Cleared before the notice, so that whoever it wakes already finds the work ended.
  ThreadedRtBusy = 0;
  NotifyStoppableTaskEnd();
}

bool RunThreadedRayTracer(mdlt::win::HWND window, cAtomList *mainList, cAtomList *auxList, const cScreenRay &ray,
                          int mode, cDIBDC &image)
{
  cRT rt;
  ThreadedRtStop = 1;
  BeginEmbreeErrorReports();
  bool result = false;
  if (rt.Setup(window, mainList, auxList, ray, &image)) {
    rt.mode = mode;
    rt.shadeRate = RenderMixSettings().shadeRate;
    rt.castShadows = RenderMixSettings().castShadows;
    ThreadedRtStop = 0;
    // Set before the thread starts; otherwise the dialog could read 0 and take the work as
    // finished before it began.
    ThreadedRtBusy = 1;
    std::thread worker([&rt] { rt.RenderThread(); });
    const bool finished = RunStoppableTaskDialog(&ThreadedRtBusy);
    // An early end of the dialog becomes the stop request that the rows test, and makes the result
    // false.
    ThreadedRtStop = finished ? 0 : 1;
    while (ThreadedRtBusy)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The worker holds a reference to the local rt, so it must be joined before rt is released.
    worker.join();
    result = !ThreadedRtStop;
  }
  rt.Release();
  return result;
}

void DrawRayTraceImage(const cDIBDC &image)
{
  if (image.IsEmpty())
    return;
  glFinish();
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
  for (GLenum cap : {GL_COLOR_LOGIC_OP, GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_DITHER, GL_LIGHTING,
                     GL_TEXTURE_2D, GL_CULL_FACE})
    glDisable(cap);
  glShadeModel(GL_FLAT);
  BeginOverlay2D();
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // One factor from the widths serves both directions and keeps the proportions: a view 1600 wide
  // enlarges an 800 wide image by 2.
  const float zoom = float(viewport[2]) / float(image.Width());
  glPixelZoom(zoom, zoom);
  // Rows are read as padded to 4 bytes: 5 pixels take 15 bytes and the next row starts at 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDrawPixels(image.Width(), image.Height(), GL_BGR, GL_UNSIGNED_BYTE, const_cast<cDIBDC &>(image).Pixels());
  glPixelZoom(1, 1);
  glPopAttrib();
}
