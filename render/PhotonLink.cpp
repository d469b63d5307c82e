/*
 * Sends a 3D scene to a separate renderer process as binary records over an IPC channel.
 * SendSceneToPhotonRenderer works out the camera from the current GL state, gets a sink from
 * FindOrStartPhotonRenderer and hands both to SendPhotonScene. Geometry is captured by drawing: in
 * drawing mode 17 the atoms draw themselves and a callback passes primitives to the capture that
 * activeCapture points to. The capture gathers triangles of one material and flushes them before
 * it sends the next, so the order of records ties triangles to their material. The 3D view's GL
 * context must be current throughout, as matrices are read from it and textures are bound in it.
 */
#include "PhotonLink.h"

#include "PhotonRecords.h"
#include "SceneLists.h"
#include "VertexTexCoord.h"

#include "AtomTypes.h"
#include "ChildProcess.h"
#include "IpcChannel.h"
#include "MaterialPresets.h"
#include "Paths.h"
#include "ProgramSettings.h"
#include "TraceOutput.h"
#include "TrapVertex.h"
#include "cAtom.h"
#include "cAtomLinkView3D.h"
#include "cAtomList.h"
#include "cAtomSpot3D.h"
#include "cColor3D.h"
#include "cGlFunc.h"
#include "cGlTrapCall.h"
#include "cStockTexture.h"
#include "cTextureBind.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace photon;

namespace {

void Normalize3(float v[3])
{
  // The squares are summed in double, and a zero vector is left as it is, which avoids a division
  // by zero.
  const double l = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
  if (l > 0)
    for (int i = 0; i < 3; ++i)
      v[i] = float(v[i] / l);
}

} // namespace

std::string MaterialTextureFile(const cColor3D &material)
{
  const int id = material.GetTextureId();
  if (!id)
    return {};
  BindTextureId(static_cast<uint32_t>(id));
  const cTextureBind *bind = FindTextureBind(static_cast<uint32_t>(id));
  if (!bind || bind->fileName.empty())
    return {};
  // When no confined path comes back, the result is empty and the material goes out without a
  // texture name.
  if (auto path = ConfinedTextureFile(bind->fileName))
    return path->string();
  return {};
}

namespace {

// One send: the pending material run and the material last sent.
class cPhotonCapture {
public:
  explicit cPhotonCapture(cPhotonSink &sink) : sink(sink) {}

  // The texture is looked up (and bound) only when the material's texture changes.
  void SendMaterial(const cColor3D &material)
  {
    // The cached id starts at 0 with an empty file name, so a first material without a texture
    // needs no lookup.
    if (const int id = material.GetTextureId(); id != textureId) {
      textureId = id;
      textureFile = MaterialTextureFile(material);
    }
    sink.Send(kMaterial, PhotonMaterialRecord(material, textureFile));
  }

  void FlushPhotonBatch()
  {
    if (vertices.size() >= 3 * kVertexBytes) {
      // Texture coordinates go out only when there is exactly one 8-byte pair per vertex: 6
      // vertices need 48 bytes. They are sent ahead of the triangles they belong to.
      if (uv.size() / 8 == vertices.size() / kVertexBytes)
        sink.Send(kTexCoords, uv);
      sink.Send(kTriangles, vertices);
    }
    vertices.clear();
    uv.clear();
  }

  void Primitive(GlFuncAccess *access)
  {
    const cGlFunc &func = *access->func;
    const int32_t n = GlFuncVertexCount(access);
    // Kinds up to 3 are passed over, and so is a primitive with fewer than three vertices, which
    // cannot form a triangle.
    if (func.Kind() <= 3 || n < 3)
      return;
    // The pending triangles belong to the previous material, so they must be flushed before the
    // new material record. In the other order they would follow the wrong material.
    if (func.Material().Compare(current) != 0) {
      FlushPhotonBatch();
      current = func.Material();
      SendMaterial(current);
    }
    const bool textured = current.GetTextureId() != 0;
    const TrapVertex &v0 = GlFuncVertex(access, 0);
    // The polygon is split as a fan around vertex 0: four vertices give the triangles 0-1-2 and
    // 0-2-3. This fits convex outlines.
    for (int32_t i = 2; i < n; ++i) {
      const TrapVertex &a = GlFuncVertex(access, i - 1), &b = GlFuncVertex(access, i);
      const float e1[3] = {float(b.x) - float(v0.x), float(b.y) - float(v0.y), float(b.z) - float(v0.z)};
      const float e2[3] = {float(a.x) - float(v0.x), float(a.y) - float(v0.y), float(a.z) - float(v0.z)};
      const float c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      // The cross product is twice the triangle's area long, and its square is compared. The limit
      // 1e-4 therefore drops triangles with an area below 0.005, including those with repeated or
      // collinear corners.
      if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] < 1e-4f)
        continue;
      for (const TrapVertex *v : {&v0, &a, &b}) {
        std::string rec(kVertexBytes, '\0');
        PutF32(rec, 0, float(v->x));
        PutF32(rec, 4, float(v->y));
        PutF32(rec, 8, float(v->z));
        PutU32(rec, 12, PackNormal(v->nx, v->ny, v->nz));
        vertices += rec;
        // One pair is added for each vertex, in the same order, which keeps both buffers in step
        // for the size check in FlushPhotonBatch.
        if (textured) {
          const TexCoord2 t = ComputeVertexTexCoord(current, v->s, v->t, func.IgnoreAspect());
          std::string pair(8, '\0');
          PutF32(pair, 0, t.u);
          PutF32(pair, 4, t.v);
          uv += pair;
        }
      }
    }
  }

  cPhotonSink &sink;
  cColor3D current;
  std::string vertices, uv;
  int textureId = 0; // the texture of textureFile (0: none, no file)
  std::string textureFile;
};

// The callback receives nothing but the access object, so it finds its capture here. The pointer
// is set only while SendPhotonScene draws; at other times the callback does nothing.
cPhotonCapture *activeCapture = nullptr;

void PhotonCaptureCallback(GlFuncAccess *access)
{
  if (activeCapture)
    activeCapture->Primitive(access);
}


void SendLights(cPhotonSink &sink, cAtomList &mainList, cAtomList &auxList)
{
  ForEachSceneList(mainList, auxList, [&](cAtomList &list) {
    for (cAtom *e = list.First(); e; e = e->next) {
      if (e->TypeId() != ATOM_SPOT3D)
        continue;
      const auto *spot = static_cast<const cAtomSpot3D *>(e);
      const size_t n = spot->points.size();
      if (!n)
        continue;
      for (const cVector3D &p : spot->points) {
        std::string rec(kLightBytes, '\0');
        PutF32(rec, 0, float(p.x));
        PutF32(rec, 4, float(p.y));
        PutF32(rec, 8, float(p.z));
        // Each point becomes a light of its own, and the colour is divided among them so that the
        // sum stays that of the atom: a component of 0.8 over 4 points gives 0.2 each. The
        // components are written in the order 2, 1, 0.
        PutF32(rec, 12, spot->colour[2] / float(n));
        PutF32(rec, 16, spot->colour[1] / float(n));
        PutF32(rec, 20, spot->colour[0] / float(n));
        PutF32(rec, 24, spot->radius);
        PutF32(rec, 28, (spot->flags & cAtomSpot3D::kFlagSpot) ? 1.f : 0.f);
        PutF32(rec, 36, float(spot->direction.x));
        PutF32(rec, 40, float(spot->direction.y));
        PutF32(rec, 44, float(spot->direction.z));
        sink.Send(kLight, rec);
      }
    }
  });
}

// The renderer at the end of a socket: each record one request, answered before the next.
class cIpcPhotonSink : public cPhotonSink {
public:
  explicit cIpcPhotonSink(std::unique_ptr<mdlt::cIpcChannel> channel) : channel(std::move(channel)) {}
  bool Send(uint32_t code, std::string_view data) override
  {
    mdlt::IpcReply reply;
    return channel && channel->Request(code, 1, data, &reply, 600000);
  }
  // Returns the renderer's result, or -1 when the request itself fails. FindOrStartPhotonRenderer
  // relies on this to tell a dead link from a busy renderer.
  int Ask(uint32_t code)
  {
    mdlt::IpcRequest request;
    request.code = code;
    request.sender = 1;
    mdlt::IpcReply reply;
    if (!channel || !channel->Request(request, &reply, 10000))
      return -1;
    return reply.result;
  }
  std::unique_ptr<mdlt::cIpcChannel> channel;
};

std::unique_ptr<cIpcPhotonSink> Connect()
{
  mdlt::IpcOptions options;
  options.maxFrameBytes = kMaxRecordBytes;
  auto channel = mdlt::IpcConnect(kRendererName, options);
  if (!channel)
    return nullptr;
  return std::make_unique<cIpcPhotonSink>(std::move(channel));
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

PhotonCamera ComputePhotonCamera(const cMatrix3D &modelView, const float projection[16], const float viewport[4])
{
  PhotonCamera cam;
  float w = viewport[2], h = viewport[3];
  const float tiny = 1.f / 8388608.f;
  // Only the aspect ratio uses the corrected sizes, to avoid dividing by zero: a viewport of 800 x
  // 0 gives an aspect of 800, while cam.height stays 0.
  if (w < tiny)
    w = 1;
  if (h < tiny)
    h = 1;
  cam.width = int(viewport[2]);
  cam.height = int(viewport[3]);
  cam.aspect = w / h;
  cMatrix3D P;
  for (int i = 0; i < 16; ++i)
    P.m[i] = projection[i];
  cMatrix3D A = modelView;
  // A now holds model-view x projection and is then inverted in place, so it takes clip
  // coordinates back to scene coordinates.
  Matrix3DMultiply(A, P);
  cam.projected = Matrix3DInvert(A);
  for (int i = 0; i < 16; ++i) {
    cam.clipInverse[i] = float(A.m[i]);
    // One entry that is not finite as a float clears the flag, and SendPhotonScene then leaves out
    // the view inverse record.
    cam.projected = cam.projected && std::isfinite(cam.clipInverse[i]);
  }
  double p0[3], p1[3];
  // With row vectors, the clip point (0, 0, 0, 1) picks the last row of the inverse. Divided by
  // its w, this is the centre of the view.
  for (int i = 0; i < 3; ++i)
    p0[i] = A.m[12 + i] / A.m[15];
  // The clip point (0, 1, 0, 1) is the sum of rows 1 and 3: the middle of the view's top edge.
  const double w1 = A.m[7] + A.m[15];
  for (int i = 0; i < 3; ++i)
    p1[i] = (A.m[4 + i] + A.m[12 + i]) / w1;
  cMatrix3D inv = modelView;
  Matrix3DInvert(inv);
  double eye[3];
  // The eye is the origin of camera space, so the last row of the inverted model-view matrix is
  // its position in the scene.
  for (int i = 0; i < 3; ++i)
    eye[i] = inv.m[12 + i] / inv.m[15];
  double d[3], u[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = p0[i] - eye[i];
    u[i] = p1[i] - p0[i];
    cam.eye[i] = float(eye[i]);
    cam.dir[i] = float(d[i]);
    cam.up[i] = float(u[i]);
  }
  // Both lengths are taken before the directions are made unit, because their ratio holds the
  // field of view.
  const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  const double ld = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  cam.centreDistance = float(ld);
  cam.upLength = float(lu);
  // The half angle is atan(lu / ld), and 114.59155 is 2 x 180 / pi, which doubles it and converts
  // it to degrees. Equal lengths give 90 degrees; a zero distance falls back to 45.
  cam.fovy = ld > 0 ? float(std::atan(lu / ld) * 114.59155) : 45.f;
  Normalize3(cam.dir);
  Normalize3(cam.up);
  return cam;
}

std::string PhotonInitRecord(int units)
{
  std::string r(kInitBytes, '\0');
  PutF32(r, 4, float(units));
  return r;
}

std::string PhotonViewportRecord(int width, int height)
{
  std::string r(kViewportBytes, '\0');
  PutU32(r, 0, uint32_t(width));
  PutU32(r, 4, uint32_t(height));
  return r;
}

std::string PhotonCameraRecord(const PhotonCamera &c, float nearDistance)
{
  std::string r(kCameraBytes, '\0');
  for (int i = 0; i < 3; ++i) {
    PutF32(r, 4 * i, c.eye[i]);
    PutF32(r, 12 + 4 * i, c.dir[i]);
    PutF32(r, 24 + 4 * i, c.up[i]);
  }
  PutF32(r, 36, c.aspect);
  PutF32(r, 40, nearDistance);
  PutF32(r, 44, c.fovy);
  return r;
}

std::string PhotonBackplateRecord(const std::string &file)
{
  std::string r(kMaterialBytes, '\0');
  // The name is cut to kFileNameBytes - 1 bytes, so its field always ends in a zero. As many bytes
  // are replaced as are inserted, which keeps the record's size fixed.
  r.replace(kFileNameOffset, std::min(file.size(), kFileNameBytes - 1), file.substr(0, kFileNameBytes - 1));
  return r;
}

std::string PhotonMaterialRecord(const cColor3D &m) { return PhotonMaterialRecord(m, MaterialTextureFile(m)); }

std::string PhotonMaterialRecord(const cColor3D &m, const std::string &textureFile)
{
  // A material record shares its size and file name field with the backplate record, so it starts
  // as one and the numbers are filled in around the name.
  std::string r = PhotonBackplateRecord(textureFile);
  PutF32(r, 0, m.r / 255.f);
  PutF32(r, 4, m.g / 255.f);
  PutF32(r, 8, m.b / 255.f);
  PutF32(r, 12, m.GetSpecular());
  PutF32(r, 16, m.GetShininess());
  PutF32(r, 20, m.GetTransmit());
  PutF32(r, 24, m.GetReflect());
  PutU32(r, 36, m.IsMetal() ? kMaterialFlagMetal : 0);
  return r;
}

namespace {

// Passes records on until one is refused (too large, or the renderer gone), then refuses the rest:
// a scene sent in part must not pass for a sent scene.
class cLatchingSink : public cPhotonSink {
public:
  explicit cLatchingSink(cPhotonSink &to) : to(to) {}
  bool Send(uint32_t code, std::string_view data) override { return ok = ok && to.Send(code, data); }
  cPhotonSink &to;
  bool ok = true;
};

} // namespace

bool SendPhotonScene(cPhotonSink &to, const PhotonCamera &camera, float nearDistance, int units,
                     cAtomList &mainList, cAtomList &auxList)
{
  cLatchingSink sink(to);
  cPhotonCapture capture(sink);
  int found = 0;
  // This start material is sent before anything is drawn. Primitives that compare equal to it
  // cause no further record, yet still have a material ahead of them.
  capture.current = FindMaterialPreset("white", found);
  if (camera.sendView && camera.projected)
    sink.Send(kViewInverse, ViewInverseRecord(camera.clipInverse));
  sink.Send(kInit, PhotonInitRecord(units));
  sink.Send(kViewport, PhotonViewportRecord(camera.width, camera.height));
  sink.Send(kCamera, PhotonCameraRecord(camera, nearDistance));
  if (cAtom *sky = auxList.FindByType(ATOM_SKY3D))
    if (const cColor3D *material = sky->GetColor())
      if (material->GetTextureId()) {
        const std::string file = MaterialTextureFile(*material);
        if (!file.empty())
          sink.Send(kBackplate, PhotonBackplateRecord(file));
      }
  // The drawing mode is shared state, so it is saved here and restored below even when mode 17
  // cannot be set.
  const cDrawModeState saved = SaveDrawModeState();
  if (SetDrawMode(17, 0, reinterpret_cast<void *>(&PhotonCaptureCallback))) {
    cPhotonCapture *outer = std::exchange(activeCapture, &capture);
    capture.SendMaterial(capture.current);
    ForEachSceneList(mainList, auxList, [](cAtomList &list) {
      // Spot atoms are not drawn here because SendLights sends them as light records.
      for (cAtom *e = list.First(); e; e = e->next)
        if (e->TypeId() != ATOM_SPOT3D)
          e->Draw(0);
    });
    // The last run of triangles has no later material change to push it out, so it is flushed by
    // hand.
    capture.FlushPhotonBatch();
    activeCapture = outer;
  }
  SendLights(sink, mainList, auxList);
  RestoreDrawModeState(saved);
  sink.Send(kRender, {});
  return sink.ok;
}

std::unique_ptr<cPhotonSink> FindOrStartPhotonRenderer(const PhotonLinkHooks &hooks)
{
  if (auto sink = Connect()) {
    // 0 means idle, a positive answer busy, and a negative one that the request failed. In the
    // last case no second renderer is started.
    const int busy = sink->Ask(kQueryBusy);
    if (busy == 0) {
      sink->Ask(kRaiseWindow);
      return sink;
    }
    if (busy < 0)
      return nullptr;
    sink->Ask(kRaiseWindow); // the busy renderer shown beside the question
    if (!hooks.askStop || !hooks.askStop(kPhotonBusyQuestion))
      return nullptr;
    sink->Send(kStop, {});
    // Half a second for the stop, then ten looks half a second apart for the idle renderer.
    Sleep(hooks.stopPollMs);
    for (int look = 0; look < 10; ++look) {
      Sleep(hooks.stopPollMs);
      // A failed request gives -1 and counts as not yet idle, so the loop keeps looking until its
      // ten tries are used up.
      if (sink->Ask(kQueryBusy) == 0)
        return sink;
    }
    return nullptr;
  }
  mdlt::cChildProcess child;
  mdlt::ChildProcessOptions options;
  options.arguments = {hooks.programPath};
  std::string error;
  if (!hooks.programPath.empty() && child.Start(options, &error)) {
    child.Detach();
    // The socket is tried about every 50 ms. With a startWaitMs of 10000 that is at most 200
    // tries; time spent inside Connect is not counted.
    for (int waited = 0; waited < hooks.startWaitMs; waited += 50) {
      if (auto sink = Connect())
        return sink;
      Sleep(50);
    }
  }
  // Reached when the program path is empty, the start fails or the wait runs out. A user who
  // declines to stop a busy renderer gets no error box.
  if (hooks.showError)
    hooks.showError(kPhotonStartError);
  return nullptr;
}

bool SendSceneToPhotonRenderer(const cVIEW_PARAM3D &camera, cAtomList &mainList, cAtomList &auxList,
                               const PhotonLinkHooks &hooks)
{
  float viewport[4] = {0, 0, 1, 1}, projection[16];
  glGetFloatv(GL_VIEWPORT, viewport);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // The model-view matrix comes from the last applied camera but the projection from GL, so both
  // must belong to the same view.
  PhotonCamera cam = ComputePhotonCamera(CurrentViewMatrices.modelView, projection, viewport);
  cam.sendView = camera.kind >= 0; // a panorama's rays are its own, not its projection's
  std::unique_ptr<cPhotonSink> sink = FindOrStartPhotonRenderer(hooks);
  if (!sink)
    return false;
  if (!SendPhotonScene(*sink, cam, camera.zNear, ProgramSettings().units, mainList, auxList)) {
    TracePrintf("photo-realistic render: the renderer did not take the whole scene\n");
    return false;
  }
  return true;
}
