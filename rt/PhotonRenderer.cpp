/*
 * Turns a stream of binary records into an OSPRay scene, then renders it frame by frame on a
 * thread of its own and saves the picture. An init record opens a scene, the viewport record
 * creates the model and loads the settings, the camera, mesh, material and light records fill it,
 * and the render record starts the thread. While `running` is set the scene handles belong to that
 * thread, which releases them itself at the end. `stop` and `paused` steer it through `pauseMutex`
 * and `pauseCv`, while `imageMutex` guards the picture shown. After a fatal record, or once a
 * render was asked for, `latch` shuts out further scene records until the next init.
 */
#include "PhotonRenderer.h"

#include "PhotonRecords.h"
#include "ImageIO.h"

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <utility>
#include <xmmintrin.h>
#include <pmmintrin.h>

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace photon;

namespace {

// Read from the steady clock, so a change of the system time moves neither the elapsed time shown
// nor the render's deadline.
int64_t NowMs()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reads twelve bytes from `offset`; the callers check the record's size first.
osp::vec3f Vec3(std::string_view d, size_t offset) { return {GetF32(d, offset), GetF32(d, offset + 4), GetF32(d, offset + 8)}; }

float Length(osp::vec3f c) { return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z); }

// c / |c|, with black staying black instead of becoming NaN.
osp::vec3f Direction(osp::vec3f c)
{
  const float l = Length(c);
  // Written as !(l > 0) so that a NaN length is caught too; a length that overflowed to infinity
  // also gives black.
  if (!(l > 0.f) || !std::isfinite(l))
    return {0.f, 0.f, 0.f};
  return {c.x / l, c.y / l, c.z / l};
}

// The engine's callbacks are plain functions without a capture, so they find the renderer to trace
// through here. It is the one that last created a device, and its destructor clears it.
cPhotonRenderer *traceTarget = nullptr;

// The integer part of `variance` x 100, held to the int range (NaN: 0): RT.INI may carry any
// number there.
int VarianceHundredths(float variance)
{
  const double x = std::trunc(double(variance) * 100.0);
  if (!(x == x))
    return 0;
  return int(std::clamp(x, -2147483648.0, 2147483647.0));
}

// The calling thread two steps below the program's priority (nice + 2, as far as 19): the render
// and the frame workers it starts, which inherit it, leave the machine to the user.
void LowerThisThread()
{
  // On Linux the nice value belongs to the thread, so giving the thread's id lowers this one and
  // leaves the rest of the program alone.
  const id_t tid = id_t(syscall(SYS_gettid));
  // getpriority may return -1 as a genuine value, so errno, cleared beforehand, is what tells a
  // failure.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, tid);
  if (errno == 0)
    setpriority(PRIO_PROCESS, tid, std::min(nice + 2, 19));
}

} // namespace

// The variances come in hundredths. With v 1234, vmin 250 and 3725000 ms, the text reads "Variance
// 12.34 / 2.50, Chrono 1:02:05". What exceeds the buffer is cut from the end, the suffix first.
std::string FormatProgress(int frameShown, int limit, int v, int vmin, int64_t elapsedMs, const char *suffix)
{
  const int64_t s = elapsedMs / 1000;
  char buf[256];
  std::snprintf(buf, sizeof buf, " Frame %d / %d, Variance %.2f / %.2f, Chrono %d:%02d:%02d%s \n", frameShown, limit,
                v / 100.0, vmin / 100.0, int(s / 3600), int(s / 60 % 60), int(s % 60), suffix);
  return buf;
}

cPhotonRenderer::cPhotonRenderer(cRenderHost &host, cRtIni &ini, std::string resultPath)
    : host(host), ini(ini), resultPath(std::move(resultPath))
{
  // These two are wanted before a viewport record loads the full settings: `traceMode` decides
  // whether the very first records are traced.
  ini.SetSection("renderer");
  settings.traceMode = ini.GetOrWriteInt("trace_mode", 0);
  settings.renderer = ini.GetOrWriteInt("renderer", 1);
  // The render thread saves the picture: the image plug-ins are loaded here, on the thread that
  // outlives it.
  mdlt::LoadImageCodecs();
}

cPhotonRenderer::~cPhotonRenderer()
{
  // The thread must be gone before the handles it uses are released, and the device goes after the
  // objects made on it. StopRender also wakes a paused thread, without which Join would wait for
  // ever.
  StopRender();
  Join();
  ReleaseScene();
  ClearTextures();
  if (device) {
    ospRelease(device);
    ospShutdown();
  }
  if (traceTarget == this)
    traceTarget = nullptr;
}

// Called from the render thread as well as from the thread that feeds the records, so the host's
// Trace has to accept both. Text beyond the buffer is cut.
void cPhotonRenderer::RtTrace(const char *format, ...)
{
  if (!settings.traceMode)
    return;
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (buf[0])
    host.Trace(buf);
}

// Waits for the thread to finish, so it must not be called from the render thread itself. Callers
// either set `stop` first or have seen `running` false, which keeps the wait short.
void cPhotonRenderer::Join()
{
  if (thread.joinable())
    thread.join();
}

int cPhotonRenderer::FrameLimit() const { return rendererName == "scivis" ? settings.passAo : settings.maxFrame; }

// Takes one record: `code` says which kind, `d` holds its bytes. The result is 0 in every case; a
// refused record shows in the trace or in `latch`, not in the return value. Order matters: a
// material applies to the meshes after it, and texture coordinates to the next mesh.
int cPhotonRenderer::OnCopyDataScene(uint32_t code, std::string_view d)
{
  // The view record belongs to the init that follows it at once, whatever the latch: any other
  // record in between forgets it, and a scene sent without one keeps the camera record's rays.
  if (code == kViewInverse) {
    RtTrace("OnCopyData code %d\n", int(code));
    viewNext.reset();
    if (d.size() == kViewInverseBytes) {
      std::array<float, 16> m;
      bool finite = true;
      for (size_t i = 0; i < 16; ++i) {
        m[i] = GetF32(d, 4 * i);
        finite = finite && std::isfinite(m[i]);
      }
      if (finite)
        viewNext = m;
    }
    RtTrace(viewNext ? "View\n" : "Error view data\n");
    return 0;
  }
  if (code == kInit)
    viewScene = std::exchange(viewNext, std::nullopt);
  else
    viewNext.reset();
  // Init must pass because it clears the latch, and stop because it has to reach a render that is
  // already under way.
  if (latch && code != kInit && code != kStop)
    return 0;
  RtTrace("OnCopyData code %d\n", int(code));
  // Records that change the scene while the render thread uses it are dropped.
  if (code >= kViewport && code <= kBackplate && running.load()) {
    RtTrace("Record %d dropped: a render is running\n", int(code));
    return 0;
  }
  if (!running.load())
    Join(); // a finished thread is collected before the scene changes
  switch (code) {
  case kInit:
  {
    // Integer part of the float + 0.1; a value no int holds (or NaN) counts as 1.
    const float u = d.size() == kInitBytes ? GetF32(d, 4) + 0.1f : 1.f;
    units = (u > -1e6f && u < 1e6f) ? int(u) : 1;
  }
    latch = 0;
    // This asks the running render to end but does not wait for it; the thread is joined on a
    // later record, once `running` is false.
    StopRender();
    // Both modes belong to the calling thread's control register: tiny denormal numbers are
    // treated as zero, which avoids their slow arithmetic.
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    RtTrace("Receive INIT.\n");
    break;
  case kViewport: {
    if (d.size() != kViewportBytes) {
      latch = 1;
      break;
    }
    const int w = GetI32(d, 0), h = GetI32(d, 4);
    if (w < 1 || w > 8192 || h < 1 || h > 8192) {
      RtTrace("Error size viewport %d, %d\n", w, h);
      latch = 1;
      break;
    }
    // No lock is needed: `running` was false and the old thread has been joined above.
    ReleaseScene();
    // Loaded anew for each viewport record, so changed settings take effect with the next scene.
    settings = LoadRenderSettings(ini, units);
    rendererName = settings.renderer ? "scivis" : "pathtracer";
    // The device is created once and kept across scenes until the destructor.
    if (!device && ospLoadModule("ispc") == 0) {
      OSPDevice dev = ospNewDevice("default");
      if (dev) {
        device = dev;
        if (ospDeviceGetLastErrorCode(dev) == OSP_NO_ERROR) {
          ospDeviceCommit(dev);
          ospSetCurrentDevice(dev);
          traceTarget = this;
          ospDeviceSetErrorFunc(dev, [](OSPError, const char *m) {
            if (traceTarget)
              traceTarget->RtTrace("Error : %s\n", m);
          });
          ospDeviceSetStatusFunc(dev, [](const char *m) {
            if (traceTarget)
              traceTarget->RtTrace("Status : %s\n", m);
          });
        }
      }
    }
    // The forced size replaces the record's size for the frame buffer; the camera record applies
    // the same choice to its aspect.
    frameWidth = settings.forcedSize ? settings.vpCx : w;
    frameHeight = settings.forcedSize ? settings.vpCy : h;
    model = ospNewModel();
    ospSet1i(model, "robustMode", 1);
    RtTrace("Viewport = %d, %d\n", w, h);
    break;
  }
  case kCamera: {
    if (d.size() != kCameraBytes) {
      latch = 1;
      break;
    }
    if (camera)
      ospRelease(camera);
    camera = ospNewCamera("perspective");
    ospSetVec3f(camera, "pos", Vec3(d, 0));
    ospSetVec3f(camera, "dir", Vec3(d, 12));
    ospSetVec3f(camera, "up", Vec3(d, 24));
    ospSet1f(camera, "aspect", settings.forcedSize ? float(settings.vpCx) / float(settings.vpCy) : GetF32(d, 36));
    ospSet1f(camera, "fovy", GetF32(d, 44));
    ospSet1f(camera, "nearClip", GetF32(d, 40));
    ospSet1i(camera, "architectural", 1);
    cameraTakesView = false;
    if (viewScene) {
      // The view's own rays; a forced frame of another shape keeps the view's height and shows
      // more or less of its width, as the camera record's field of view does.
      std::array<float, 16> m = *viewScene;
      const float aspect = GetF32(d, 36);
      if (settings.forcedSize && aspect > 0.f && std::isfinite(aspect)) {
        // The first four numbers are the part multiplied by the horizontal clip coordinate, so
        // scaling them alone widens or narrows the view. A forced 712 x 400 has aspect 1.78; with
        // a view of aspect 1.335, k is about 1.333 and a third more width is seen.
        const float k = float(settings.vpCx) / float(settings.vpCy) / aspect;
        for (int i = 0; i < 4; ++i)
          m[i] *= k;
      }
      if (OSPData data = ospNewData(16, OSP_FLOAT, m.data())) {
        ospCommit(data);
        ospSetData(camera, "clipInverse", data);
        ospRelease(data);
        cameraTakesView = true;
      }
      // Used up by this camera: another camera record in the same scene goes by its own fields.
      viewScene.reset();
    }
    ospCommit(camera);
    RtTrace("Camera\n");
    break;
  }
  case kTexCoords: {
    const size_t n = d.size() / 8;
    // Two floats to a vertex, at least three vertices and no odd bytes left. A bad record is
    // traced but does not latch, so the scene goes on without it.
    if (n >= 3 && d.size() == n * 8) {
      if (pendingTexCoords)
        ospRelease(pendingTexCoords);
      // Held until the next mesh takes it; a second record before then replaces the first.
      pendingTexCoords = ospNewData(n, OSP_FLOAT2, d.data());
      ospCommit(pendingTexCoords);
      pendingTexCoordCount = n;
    } else {
      RtTrace("Error size texcoord data\n");
    }
    break;
  }
  // The indexed-mesh records are accepted and build nothing (the studio sends its meshes as
  // triangles and fans); they must not latch as unknown codes would.
  case kMeshVertices:
    break;
  case kMeshIndices:
    RtTrace("Mesh index\n");
    break;
  case kTriangleFan:
    AddTriangles(d, true);
    break;
  case kTriangles:
    AddTriangles(d, false);
    break;
  case kMaterial:
    SetMaterial(d);
    break;
  case kLight:
    AddLight(d);
    break;
  case kRender:
    // A view not taken by a camera must not reach the next scene, and the latch then ignores late
    // scene records until an init.
    viewScene.reset();
    latch = 1;
    StartRender();
    break;
  case kBackplate:
    // Only the path tracer is given a backplate in StartRender, so the other renderer skips the
    // record without an error.
    if (settings.renderer)
      break;
    if (d.size() != kMaterialBytes) {
      latch = 1;
      break;
    }
    if (!RecordFileName(d, &backplate)) {
      backplate.clear();
      RtTrace("Error backplate name without its end\n");
      break;
    }
    RtTrace("Backplate\n");
    break;
  case kStop:
    StopRender();
    break;
  default:
    RtTrace("Invalid export code\n");
    latch = 1;
    break;
  }
  return 0;
}

// Builds one mesh from packed vertices and adds it to the model, with the material and texture
// coordinates pending at that moment. Bytes after the last whole vertex are tolerated for a fan
// but refuse a triangle list.
void cPhotonRenderer::AddTriangles(std::string_view d, bool fan)
{
  const size_t n = d.size() / kVertexBytes;
  if (n < 3 || (!fan && d.size() != n * kVertexBytes)) {
    RtTrace(fan ? "Error size triangle_fan data\n" : "Error size triangles data\n");
    return;
  }
  if (!model)
    return;
  std::vector<float> normals(n * 3);
  // The fourth word of each vertex holds its normal packed into 32 bits; the engine needs it as
  // three floats in an array of its own.
  for (size_t i = 0; i < n; ++i)
    UnpackNormal(GetU32(d, i * kVertexBytes + 12), &normals[i * 3]);
  std::vector<int32_t> index;
  if (fan) {
    // Every triangle shares vertex 0: five vertices give (0,1,2), (0,2,3) and (0,3,4).
    for (size_t i = 0; i + 2 < n; ++i)
      index.insert(index.end(), {0, int32_t(i + 1), int32_t(i + 2)});
  } else {
    // Whole triples only: seven vertices give two triangles and the last vertex goes unused.
    for (size_t k = 0; k < n / 3; ++k)
      index.insert(index.end(), {int32_t(3 * k), int32_t(3 * k + 1), int32_t(3 * k + 2)});
  }
  OSPGeometry g = ospNewGeometry("triangles");
  // The records go in as they are: OSP_FLOAT3A steps sixteen bytes and ignores the fourth word,
  // which is the packed normal. ospNewData copies unless told to share, so `d` and the local
  // vectors may go afterwards.
  OSPData vertex = ospNewData(n, OSP_FLOAT3A, d.data());
  OSPData normal = ospNewData(n, OSP_FLOAT3, normals.data());
  ospSetData(g, "vertex", vertex);
  ospSetData(g, "vertex.normal", normal);
  if (pendingTexCoords) {
    // Coordinates of another count would not line up with the vertices, so the mesh goes without.
    // They are dropped either way and cannot slip onto a later mesh.
    if (pendingTexCoordCount == n)
      ospSetData(g, "vertex.texcoord", pendingTexCoords);
    else
      RtTrace("ERROR: Vertex count != TexCoord count !\n");
    ospRelease(pendingTexCoords);
    pendingTexCoords = nullptr;
    pendingTexCoordCount = 0;
  }
  OSPData idx = ospNewData(index.size() / 3, OSP_INT3, index.data());
  ospSetData(g, "index", idx);
  if (material)
    ospSetMaterial(g, material);
  ospCommit(g);
  ospAddGeometry(model, g);
  // These give up our own references only; the model keeps the geometry, and the geometry its
  // arrays.
  ospRelease(vertex);
  ospRelease(normal);
  ospRelease(idx);
  ospRelease(g);
  RtTrace(fan ? "Triangles fan (%d vertex)\n" : "Triangles (%d vertex)\n", int(n));
}

// Replaces the current material, which later meshes pick up; meshes already added keep theirs. A
// wrong size latches, whereas a bad texture name only leaves the material untextured.
void cPhotonRenderer::SetMaterial(std::string_view d)
{
  if (d.size() != kMaterialBytes) {
    latch = 1;
    return;
  }
  // The record stores the three colour components in the reverse of the order used here.
  const osp::vec3f c{GetF32(d, 8), GetF32(d, 4), GetF32(d, 0)};
  const float specular = GetF32(d, 12), shininess = GetF32(d, 16), transmission = GetF32(d, 20),
              reflection = GetF32(d, 24);
  std::string texture;
  if (!RecordFileName(d, &texture)) {
    RtTrace("Error material texture name without its end\n");
    texture.clear();
  }
  // From 0.05 transmission on, the path tracer gets a thin glass instead of the general material.
  // Transmission 0.8 with reflection 0.1 gives a thickness of 0.2 and an eta of 3.
  if (rendererName == "pathtracer" && transmission >= 0.05f) {
    if (material)
      ospRelease(material);
    material = nullptr;
    OSPTexture tex = texture.empty() ? nullptr : GetTexture(texture, false);
    material = ospNewMaterial2(rendererName.c_str(), "ThinGlass");
    if (!material) {
      RtTrace("Error material Glass/ThinGlass\n");
    } else {
      ospSet1f(material, "thickness", 1.f - transmission);
      ospSetVec3f(material, "attenuationColor", Direction(c));
      ospSet1f(material, "attenuationDistance", 1.f);
      ospSet1f(material, "eta", 2.f + 10.f * reflection);
      if (tex)
        ospSetObject(material, "map_attenuationColor", tex);
      ospCommit(material);
    }
  } else {
    MakeObjMaterial(c, specular, shininess, transmission, reflection, texture);
  }
  RtTrace("Material\n");
}

void cPhotonRenderer::MakeObjMaterial(osp::vec3f c, float specular, float shininess, float transmission,
                                      float reflection, const std::string &texture)
{
  if (material)
    ospRelease(material);
  // When this fails `material` stays null, and AddTriangles then adds its meshes without one.
  material = ospNewMaterial2(rendererName.c_str(), "OBJMaterial");
  if (!material) {
    RtTrace("Error material OBJ\n");
    return;
  }
  const float colour[3] = {c.x, c.y, c.z};
  osp::FillObjMaterialTerms(material, colour, specular, shininess, transmission, reflection,
                            texture.empty() ? nullptr : GetTexture(texture, false));
  ospCommit(material);
}

void cPhotonRenderer::AddLight(std::string_view d)
{
  // Lets through 48, 52 or 56 bytes; the furthest field read, the spot's direction, ends at byte
  // 48.
  if (d.size() / 12 != 4 || d.size() % 4 != 0) {
    latch = 1;
    return;
  }
  osp::vec3f c = Vec3(d, 12);
  const float k = osp::LightScale(settings.kLight, units);
  c = {c.x * k, c.y * k, c.z * k};
  OSPLight l;
  // A non-zero value here makes a spot with a direction, zero a sphere shining all around.
  if (GetF32(d, 28) != 0.f) {
    l = ospNewLight3("spot");
    if (l) {
      ospSetVec3f(l, "direction", Vec3(d, 36));
      ospSet1f(l, "openingAngle", 180.f);
      ospSet1f(l, "penumbraAngle", 89.f);
    }
  } else {
    l = ospNewLight3("sphere");
  }
  if (!l) {
    RtTrace("Error light for this renderer\n");
    RtTrace("Light\n");
    return;
  }
  ospSet1f(l, "radius", GetF32(d, 24));
  // The scaled colour is split into strength and unit direction, whose product is the colour
  // again: (3, 4, 0) gives intensity 5 and colour (0.6, 0.8, 0). An overflowing length turns the
  // light off instead of handing infinity to the engine.
  const float intensity = Length(c);
  ospSet1f(l, "intensity", std::isfinite(intensity) ? intensity : 0.f);
  ospSetVec3f(l, "color", Direction(c));
  ospSetVec3f(l, "position", Vec3(d, 0));
  // The light illuminates the scene, but its own shape does not show in the picture.
  ospSet1i(l, "isVisible", 0);
  ospCommit(l);
  lights.push_back(l);
  RtTrace("Light\n");
}

// Returns a handle owned by the cache, which the caller must not release; null when there is no
// usable picture. The cache goes by name alone and ignores `flip`, so both orientations of one
// file cannot be in it together.
OSPTexture cPhotonRenderer::GetTexture(const std::string &name, bool flip)
{
  auto it = textures.find(name);
  if (it != textures.end())
    return it->second;
  OSPTexture tex = nullptr;
  DibImage img;
  // Multiplied in 64 bits, since the product of two int sizes can overflow an int.
  if (img.Load(name) && uint64_t(img.width) * uint64_t(img.height) > osp::kMaxTextureTexels) {
    // Refused before its pixels are copied into the engine.
    RtTrace("Error texture [%s]: %d x %d pixels exceed the limit of %llu\n", name.c_str(), img.width, img.height,
            static_cast<unsigned long long>(osp::kMaxTextureTexels));
    img.Release();
  }
  if (!img.Empty()) {
    if (flip)
      img.FlipVertical();
    OSPData data = ospNewData(img.pixels.size(), OSP_UCHAR, img.pixels.data());
    if (data) {
      ospCommit(data);
      tex = ospNewTexture("texture2d");
      if (tex) {
        ospSet2i(tex, "size", img.width, img.height);
        ospSet1i(tex, "type", OSP_TEXTURE_RGBA8);
        ospSet1i(tex, "flags", 0);
        ospSetData(tex, "data", data);
        ospCommit(tex);
      }
      ospRelease(data);
    }
  }
  // A failure is stored as null too, so a missing file is tried once, not for each material naming
  // it, until the cache is cleared.
  textures[name] = tex;
  return tex;
}

void cPhotonRenderer::ClearTextures()
{
  for (auto &[name, tex] : textures)
    if (tex)
      ospRelease(tex);
  textures.clear();
}

// Gives up every handle of the scene and nulls it, so a repeated call does nothing and StartRender
// sees that no scene is left. It takes no lock: it runs on the render thread at its end, or
// elsewhere when that thread is not running.
void cPhotonRenderer::ReleaseScene()
{
  auto drop = [](OSPObject &o) {
    if (o)
      ospRelease(o);
    o = nullptr;
  };
  drop(model);
  for (OSPLight l : lights)
    ospRelease(l);
  lights.clear();
  drop(lightData);
  drop(material);
  drop(pendingTexCoords);
  pendingTexCoordCount = 0;
  drop(camera);
  drop(frameBuffer);
  drop(toneMapper);
  ClearTextures();
  drop(renderer);
  paused = false;
}

// Asks the render to end and returns at once; a frame in progress is finished first. Join is what
// waits.
bool cPhotonRenderer::StopRender()
{
  {
    std::lock_guard<std::mutex> lock(pauseMutex);
    if (running.load() && paused.load())
      paused = false;
    // Set under the mutex, so the change cannot fall between the thread's check of its condition
    // and its going to sleep, where the wake-up would be lost.
    stop = true;
  }
  pauseCv.notify_all();
  RtTrace("Stopped !\n");
  return true;
}

bool cPhotonRenderer::TogglePause()
{
  {
    std::lock_guard<std::mutex> lock(pauseMutex);
    // Without a running render there is nothing to pause, and the answer is false.
    paused = running.load() ? !paused.load() : false;
  }
  pauseCv.notify_all();
  RtTrace("Pause = %d\n", int(paused.load()));
  return paused.load();
}

void cPhotonRenderer::SetupToneMapper(int preset)
{
  // Preset 0 or below means no tone mapper. Of the others, 1 to 3 are fixed curves, 99 takes its
  // numbers from the settings, and an unknown one is released again.
  if (!frameBuffer || preset <= 0)
    return;
  toneMapper = ospNewPixelOp("tonemapper");
  if (!toneMapper)
    return;
  struct Preset {
    int id;
    float contrast;
    bool aces;
  } presets[] = {{1, 1.1759f, false}, {2, 1.8f, true}, {3, 3.0f, false}};
  const Preset *p = nullptr;
  for (const Preset &q : presets)
    if (q.id == preset)
      p = &q;
  if (p) {
    ospSet1f(toneMapper, "contrast", p->contrast);
    ospSet1f(toneMapper, "shoulder", 0.9746f);
    ospSet1f(toneMapper, "midIn", 0.18f);
    ospSet1f(toneMapper, "midOut", 0.18f);
    ospSet1f(toneMapper, "hdrMax", 6.3704f);
    ospSet1i(toneMapper, "acesColor", p->aces);
  } else if (preset == 99) {
    // Pushed and popped as a pair, so the section in use before is current again afterwards.
    ini.PushSection("tone_mapper");
    ospSet1f(toneMapper, "contrast", ini.GetOrWriteFloat("contrast", 1.8f));
    ospSet1f(toneMapper, "shoulder", ini.GetOrWriteFloat("shoulder", 0.9746f));
    ospSet1f(toneMapper, "midIn", ini.GetOrWriteFloat("midIn", 0.18f));
    ospSet1f(toneMapper, "midOut", ini.GetOrWriteFloat("midOut", 0.18f));
    ospSet1f(toneMapper, "hdrMax", ini.GetOrWriteFloat("hdrMax", 6.3704f));
    ospSet1i(toneMapper, "acesColor", ini.GetOrWriteInt("acesColor", 1) != 0);
    ini.PopSection();
  } else {
    ospRelease(toneMapper);
    toneMapper = nullptr;
    return;
  }
  ospCommit(toneMapper);
  ospSetPixelOp(frameBuffer, toneMapper);
}

// Completes the scene, creates renderer and frame buffer, and starts the thread. It returns
// without rendering when the model or camera is absent, which is also the case after a previous
// render has released its scene.
void cPhotonRenderer::StartRender()
{
  StopRender();
  Join();
  if (renderer || !model || !camera)
    return;
  ospCommit(model);
  renderer = ospNewRenderer(rendererName.c_str());
  if (!renderer)
    return;
  const bool scivis = rendererName == "scivis";
  const float a = scivis ? settings.ambientAo : settings.ambient;
  if (a > 0.001f) {
    OSPLight amb = ospNewLight3("ambient");
    // Split as in AddLight: an ambient of 0.5 gives intensity 0.866 and colour 0.577 in each
    // component, whose product is 0.5 again.
    const float intensity = a * std::sqrt(3.f);
    ospSet1f(amb, "intensity", intensity);
    ospSet3f(amb, "color", a / intensity, a / intensity, a / intensity);
    ospSet1i(amb, "isVisible", 1);
    ospCommit(amb);
    lights.push_back(amb);
    RtTrace("Added ambient light\n");
  }
  // The array is copied here, so the ambient light has to be in the list by now.
  lightData = ospNewData(lights.size(), OSP_LIGHT, lights.data());
  ospSetData(renderer, "lights", lightData);
  // The materials hold their own references to their textures. Emptying the cache also keeps the
  // backplate, loaded flipped below, from finding an unflipped entry of the same name.
  ClearTextures();
  if (scivis) {
    ospSet1i(renderer, "aoSamples", 13);
    ospSet1i(renderer, "shadowsEnabled", 1);
    ospSet1i(renderer, "aoTransparencyEnabled", 1);
    ospSet1i(renderer, "oneSidedLighting", 1);
    ospSet1f(renderer, "bgColor", 1.0f);
    ospSet1f(renderer, "aoDistance", settings.aoDistance);
  } else {
    if (settings.maxContribution < 1.f)
      settings.maxContribution = 1.f;
    ospSet1f(renderer, "maxContribution", settings.maxContribution);
    settings.rouletteDepth = std::clamp(settings.rouletteDepth, 1, 8);
    ospSet1i(renderer, "rouletteDepth", settings.rouletteDepth);
    if (!backplate.empty()) {
      if (OSPTexture tex = GetTexture(backplate, true))
        ospSetObject(renderer, "backplate", tex);
      else
        RtTrace("Error reading backplate [%s]\n", backplate.c_str());
    }
  }
  ospSetObject(renderer, "model", model);
  ospSetObject(renderer, "camera", camera);
  ospSet1f(renderer, "varianceThreshold", settings.varianceMin);
  ospSet1f(renderer, "epsilon", 1e-6f);
  ospSet1f(renderer, "minContribution", 0.00392157f);
  // One sample per pixel and frame: the picture improves because successive frames accumulate,
  // which also lets a stop be heard after each.
  ospSet1i(renderer, "spp", 1);
  ospCommit(renderer);
  frameBuffer = ospNewFrameBuffer({frameWidth, frameHeight}, OSP_FB_SRGBA, OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_VARIANCE);
  if (!frameBuffer) {
    ReleaseScene();
    return;
  }
  SetupToneMapper(settings.toneMapper);
  ospCommit(frameBuffer);
  ospFrameBufferClear(frameBuffer, OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_VARIANCE);
  // Comes before the thread exists, so mapping the frame buffer cannot meet a frame being
  // rendered.
  ReportProgress(0, 1000, 0, NowMs(), ", start...");
  host.InvalidateImage();
  stop = false;
  paused = false;
  // Set before the thread starts, so a scene record arriving right after is already dropped.
  // `stop` had to be reset first, since StopRender above left it set.
  running = true;
  framesRendered = 0;
  thread = std::thread([this] { RenderThreadProc(); });
}

// Renders until it is stopped, reaches the frame limit, runs out of time or converges, then saves
// the picture and releases the scene. The limits are tested between frames, so the last frame may
// run past the deadline, and time spent paused counts towards it.
void cPhotonRenderer::RenderThreadProc()
{
  LowerThisThread();
  host.RenderStarted();
  if (settings.disableSleepMode)
    host.KeepAwake(true, [this] { return stop.load(); });
  const int64_t t0 = NowMs();
  // Computed in 64 bits: as an int, the product would overflow above 35791 minutes.
  const int64_t deadline = t0 + int64_t(settings.maxDurationMinutes) * 60000;
  const int limit = FrameLimit();
  const int vmin = VarianceHundredths(settings.varianceMin);
  // Starts far above a real variance, so the first one measured counts as a fall.
  int v = 100000000;
  int64_t nextReport = t0;
  int i = 0;
  for (; !stop.load() && i < limit && NowMs() < deadline; ++i) {
    const int prev = v;
    const float e = ospRenderFrame(frameBuffer, renderer, OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_VARIANCE);
    // Infinity, NaN and zero are no usable estimate and leave the last value standing. Otherwise
    // 3.456 becomes 345, in the same hundredths as `vmin`, with a cap that keeps it within an int.
    if (std::isnormal(e)) {
      const double scaled = std::trunc(double(e) * 100.0);
      v = scaled > 2e9 ? 2000000000 : int(std::fabs(scaled));
    }
    const int64_t now = NowMs();
    bool converged = false;
    // At most one report in two seconds, and then only for the first frame, a fallen variance, or
    // after thirty more seconds without a fall. Convergence is judged only when a report is made,
    // and not on the first frame.
    if (now > nextReport && (v < prev || i == 0 || now > nextReport + 30000)) {
      ReportProgress(i, v, vmin, t0, ", running...");
      nextReport = now + 2000;
      converged = v <= vmin && i > 0;
    }
    // Pause between frames: the thread holds no lock of the engine while it waits.
    {
      std::unique_lock<std::mutex> lock(pauseMutex);
      // `stop` is part of the condition, so a stop also ends a pause.
      pauseCv.wait(lock, [this] { return !paused.load() || stop.load(); });
    }
    if (converged) {
      // The break skips the loop's own increment, so the finished frame is counted here.
      ++i;
      break;
    }
  }
  framesRendered = i;
  RtTrace("Last frame %d. Time = %d s\n", i, int((NowMs() - t0) / 1000));
  std::string suffix = ", COMPLETED - saved file RNDR.JPG";
  {
    // The frame buffer mapped once: the picture saved is the one shown.
    DibImage out;
    std::string error;
    const bool copied = CopyFrameBuffer(out);
    bool saved = copied;
    if (saved)
      saved = out.Save(resultPath, &error); // atomically: the studio never reads half a picture
    else
      error = "no picture";
    if (!saved)
      suffix = ", COMPLETED - cannot write RNDR.JPG: " + error;
    if (copied) {
      std::lock_guard<std::mutex> lock(imageMutex);
      image = std::move(out);
    }
  }
  {
    const int64_t elapsed = NowMs() - t0;
    const int vmin2 = vmin;
    // `i` is already the number of frames done, so it goes in without the + 1 that ReportProgress
    // adds to its index.
    std::string text = FormatProgress(i, limit, v, vmin2, elapsed, suffix.c_str());
    host.Progress(text);
  }
  // Must precede the clearing of `running`: from then on the record thread may join this one and
  // build the next scene with the same handles.
  ReleaseScene();
  stop = true;
  // The inhibit given back before the window says the render is over: a render started then
  // finds this one gone, not still busy behind a slow release.
  if (settings.disableSleepMode)
    host.KeepAwake(false, {}); // the render is over: `stop` is set by now
  host.RenderEnded();
  // Has to stay last, as it is the sign that this thread no longer touches the scene or the host.
  running = false;
}

void cPhotonRenderer::ReportProgress(int frame, int v, int vmin, int64_t t0, const char *suffix)
{
  std::string text = FormatProgress(frame + 1, FrameLimit(), v, vmin, NowMs() - t0, suffix);
  // Copied before the host is told, so the picture is already up to date when it hears of the
  // progress.
  CopyFrameBuffer(image);
  host.Progress(text);
}

// Copies the accumulated picture into `target` and returns false when there is no frame buffer, no
// room or no mapping. Call it between frames, on the thread that renders or before that thread
// starts.
bool cPhotonRenderer::CopyFrameBuffer(DibImage &target)
{
  std::unique_lock<std::mutex> lock(imageMutex, std::defer_lock);
  // Only the shared picture needs the lock; a caller's own one is seen by nobody else.
  if (&target == &image)
    lock.lock();
  if (!frameBuffer || !target.Create(frameWidth, frameHeight))
    return false;
  auto *src = static_cast<const uint8_t *>(ospMapFrameBuffer(frameBuffer, OSP_FB_COLOR));
  if (!src)
    return false;
  const size_t stride = size_t(frameWidth) * 4;
  for (int y = 0; y < frameHeight; ++y)
    std::memcpy(&target.pixels[size_t(y) * stride], src + size_t(frameHeight - 1 - y) * stride, stride);
  ospUnmapFrameBuffer(src, frameBuffer);
  return true;
}
