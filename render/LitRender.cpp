/*
 * Draws the scene through a capture callback that turns its polygons into engine meshes, renders
 * them, and paints the result with OpenGL. RunOsprayRender sets the order: settings, device,
 * camera, geometry, lights, renderer, frame buffer. The calling thread renders and shows the first
 * frame; a worker then accumulates the others into the same buffer while the caller waits, and the
 * sum is shown if they completed. cLitScene owns the engine objects of one render, while the
 * device and the settings outlive it.
 */
#include "LitRender.h"

#include "OspObjects.h"
#include "PhotonLink.h"
#include "SceneLists.h"
#include "VertexTexCoord.h"

#include "AtomTypes.h"
#include "CIni.h"
#include "MaterialPresets.h"
#include "ProgramSettings.h"
#include "RenderPasses.h"
#include "TraceOutput.h"
#include "TrapVertex.h"
#include "PickContext.h"
#include "cAtom.h"
#include "cAtomLinkView3D.h"
#include "cAtomList.h"
#include "cAtomSpot3D.h"
#include "cColor3D.h"
#include "cDIB32.h"
#include "cGlFunc.h"
#include "cGlTrapCall.h"
#include "cIteratorListAux.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>
#include <xmmintrin.h>
#include <pmmintrin.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <cstring>
#include <thread>
#include <utility>

namespace {

OSPDevice device = nullptr;

void OnDeviceError(OSPError, const char *message) { TracePrintf("Error : %s\n", message ? message : ""); }
void OnDeviceStatus(const char *message) { TracePrintf("Status : %s\n", message ? message : ""); }

// The objects of one render; released at its end.
struct cLitScene {
  OSPModel model = nullptr;
  OSPRenderer renderer = nullptr;
  OSPCamera camera = nullptr;
  OSPFrameBuffer frame = nullptr;
  OSPPixelOp pixelOp = nullptr;
  OSPMaterial material = nullptr;
  OSPData lightData = nullptr;
  std::vector<OSPLight> lights;
  std::map<std::string, OSPTexture> textures;
  int width = 1, height = 1;
  bool panoramic = false, fixedSize = false;

  // The mesh being collected.
  std::vector<int> index;
  // One batch, all of one material: three floats per vertex in vertex and normal, two in texcoord,
  // which stays empty for an untextured material. The indices count within the batch and restart
  // at 0 after a flush.
  std::vector<float> vertex, normal, texcoord;
  cColor3D current;

  ~cLitScene() { ReleaseOsprayScene(); }
  void ReleaseOsprayScene()
  {
    // The list holds the addresses of the members, so each handle is also reset to null and a
    // second call finds nothing to release.
    for (OSPObject *o : {&model, &renderer, &camera, &frame, &pixelOp, &material, &lightData})
      if (*o) {
        ospRelease(*o);
        *o = nullptr;
      }
    for (OSPLight l : lights)
      ospRelease(l);
    lights.clear();
    ClearOsprayTextures();
  }
  void ClearOsprayTextures()
  {
    for (auto &[path, texture] : textures)
      if (texture)
        ospRelease(texture);
    textures.clear();
  }

  OSPTexture Texture(const std::string &path)
  {
    // A file that failed to load is remembered as null, so it is not read again for each material
    // that names it; those materials go without a texture.
    if (auto found = textures.find(path); found != textures.end())
      return found->second;
    cDIB32 image;
    if (!image.LoadFile(path)) {
      textures[path] = nullptr;
      return nullptr;
    }
    OSPData data = ospNewData(size_t(image.Width()) * image.Height() * 4, OSP_UCHAR, image.Pixels());
    if (!data)
      return nullptr;
    OSPTexture texture = ospNewTexture("texture2d");
    if (!texture) {
      ospRelease(data);
      return nullptr;
    }
    ospSet2i(texture, "size", image.Width(), image.Height());
    ospSet1i(texture, "type", OSP_TEXTURE_RGBA8);
    ospSet1i(texture, "flags", OSP_TEXTURE_FILTER_NEAREST);
    ospSetData(texture, "data", data);
    ospCommit(texture);
    ospRelease(data);
    textures[path] = texture;
    return texture;
  }

  void MakeOsprayMaterial(const cColor3D &m)
  {
    // Meshes already committed hold their own reference to the old material. If the new one cannot
    // be made, material stays null and FlushOsprayMesh drops the batch.
    if (material)
      ospRelease(material);
    material = ospNewMaterial2("scivis", "OBJMaterial");
    if (!material)
      return;
    // Blue goes into the engine's first channel and red into its third, as for the lights.
    // ShowOsprayFrame reads the frame as GL_BGRA, which puts them back: pure red is {0, 0, 1} here
    // and red on screen.
    const float c[3] = {m.b / 255.f, m.g / 255.f, m.r / 255.f};
    const std::string file = MaterialTextureFile(m);
    osp::FillObjMaterialTerms(material, c, m.GetSpecular(), m.GetShininess(), m.GetTransmit(), m.GetReflect(),
                              file.empty() ? nullptr : Texture(file));
    ospCommit(material);
  }

  void FlushOsprayMesh()
  {
    const size_t n = vertex.size() / 3;
    if (n >= 3 && !index.empty() && material) {
      OSPGeometry mesh = ospNewGeometry("triangles");
      OSPData v = ospNewData(n, OSP_FLOAT3, vertex.data());
      OSPData nn = ospNewData(n, OSP_FLOAT3, normal.data());
      OSPData ix = ospNewData(index.size() / 3, OSP_INT3, index.data());
      // Texture coordinates are attached only with one pair per vertex: 9 vertices need 18 floats.
      // An empty array is the untextured case and passes quietly; another count is traced and the
      // mesh goes in without them.
      OSPData uv = texcoord.size() / 2 == n ? ospNewData(n, OSP_FLOAT2, texcoord.data()) : nullptr;
      if (mesh && v && nn && ix) {
        ospSetData(mesh, "vertex", v);
        ospSetData(mesh, "vertex.normal", nn);
        if (uv)
          ospSetData(mesh, "vertex.texcoord", uv);
        else if (!texcoord.empty())
          TracePrintf("ERROR: Vertex count != TexCoord count !\n");
        ospSetData(mesh, "index", ix);
        ospSetMaterial(mesh, material);
        ospCommit(mesh);
        ospAddGeometry(model, mesh);
      }
      for (OSPObject o : {mesh, v, nn, ix, uv})
        if (o)
          ospRelease(o);
    }
    index.clear();
    vertex.clear();
    normal.clear();
    texcoord.clear();
  }

  // Cuts a primitive into a fan around vertex 0: five vertices give the triangles 0-1-2, 0-2-3 and
  // 0-3-4, stored as 9 separate vertices. Nothing is shared, so the four arrays grow in step.
  void Primitive(GlFuncAccess *access)
  {
    const cGlFunc &func = *access->func;
    const int32_t n = GlFuncVertexCount(access);
    if (func.Kind() < 4 || n < 3)
      return;
    // The flush comes before current changes: the collected triangles belong to the old material,
    // whose handle MakeOsprayMaterial is about to replace.
    if (func.Material().Compare(current) != 0) {
      FlushOsprayMesh();
      current = func.Material();
      MakeOsprayMaterial(current);
    }
    const bool textured = current.GetTextureId() != 0;
    const TrapVertex &v0 = GlFuncVertex(access, 0);
    for (int32_t i = 2; i < n; ++i) {
      const TrapVertex &a = GlFuncVertex(access, i - 1), &b = GlFuncVertex(access, i);
      const int k = int(vertex.size() / 3);
      for (const TrapVertex *p : {&v0, &a, &b}) {
        vertex.insert(vertex.end(), {float(p->x), float(p->y), float(p->z)});
        normal.insert(normal.end(), {float(p->nx), float(p->ny), float(p->nz)});
        if (textured) {
          const TexCoord2 t = ComputeVertexTexCoord(current, p->s, p->t, func.IgnoreAspect());
          texcoord.insert(texcoord.end(), {t.u, t.v});
        }
      }
      index.insert(index.end(), {k, k + 1, k + 2});
    }
  }

  // Splits the scaled colour into a strength and a unit vector: components 30, 40, 0 have length
  // 50, giving intensity 50 and colour 0.6, 0.8, 0. Black has length 0, so its colour is left
  // unset rather than divided by zero.
  void AddOsprayLight(const cAtomSpot3D &spot, const cVector3D &at, const float bgr[3], float kLight)
  {
    const bool isSpot = (spot.flags & cAtomSpot3D::kFlagSpot) != 0;
    OSPLight light = ospNewLight3(isSpot ? "spot" : "sphere");
    if (!light) {
      TracePrintf("Error light for this renderer\n");
      return;
    }
    if (isSpot) {
      ospSet3f(light, "direction", float(spot.direction.x), float(spot.direction.y), float(spot.direction.z));
      ospSet1f(light, "openingAngle", 180);
      ospSet1f(light, "penumbraAngle", 89);
    }
    ospSet1f(light, "radius", spot.radius);
    const float c[3] = {bgr[0] * kLight, bgr[1] * kLight, bgr[2] * kLight};
    const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    ospSet1f(light, "intensity", length);
    if (length > 0)
      ospSet3f(light, "color", c[0] / length, c[1] / length, c[2] / length);
    ospSet3f(light, "position", float(at.x), float(at.y), float(at.z));
    ospSet1i(light, "isVisible", 0);
    ospCommit(light);
    lights.push_back(light);
  }
};

// The callback gets no scene argument, so the target is passed through this pointer. It is null
// outside a capture, and primitives are then ignored.
cLitScene *capturing = nullptr;
void OsprayCaptureCallback(GlFuncAccess *access)
{
  if (capturing)
    capturing->Primitive(access);
}

void DrawSceneForOspray(const cVIEW_PARAM3D &camera, bool panoramic, cAtomList &mainList, cAtomList &auxList)
{
  // The frustum test below reads cachedBox, so the group boxes are refreshed first. A panorama
  // skips that test and needs no boxes.
  if (!panoramic) {
    cIteratorListAux walk(mainList, auxList);
    RefreshGroupBoxes(walk);
  }
  ForEachSceneList(mainList, auxList, [&](cAtomList &list) {
    // Groups are drawn when their box touches the view, other elements without a test. Light
    // elements are left out here because AddOsprayLights handles them.
    for (cAtom *e = list.First(); e; e = e->next) {
      if (e->IsList()) {
        const cBoundBox3D &b = static_cast<cAtomList *>(e)->cachedBox;
        const float box[6] = {b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ};
        if (panoramic || BoxTouchesFrustum(camera, box))
          e->Draw(0);
      } else if (e->TypeId() != ATOM_SPOT3D)
        e->Draw(0);
    }
  });
}

void AddOsprayLights(cLitScene &scene, float kLight, cAtomList &mainList, cAtomList &auxList)
{
  ForEachSceneList(mainList, auxList, [&](cAtomList &list) {
    for (cAtom *e = list.First(); e; e = e->next) {
      if (e->TypeId() != ATOM_SPOT3D)
        continue;
      const auto &spot = *static_cast<const cAtomSpot3D *>(e);
      // The colour is shared among the element's points, so the total does not grow with their
      // number: with 4 points each light gets a quarter. An element without points makes no light,
      // and the quotients go unused.
      const float n = float(spot.points.size());
      const float bgr[3] = {spot.colour[2] / n, spot.colour[1] / n, spot.colour[0] / n};
      for (const cVector3D &p : spot.points)
        scene.AddOsprayLight(spot, p, bgr, kLight);
    }
  });
}

// The camera from the current GL state (the frame size with it); false when it cannot be made.
bool SetupCamera(cLitScene &scene, const cVIEW_PARAM3D &view, std::string &type)
{
  float viewport[4] = {0, 0, 1, 1}, projection[16];
  glGetFloatv(GL_VIEWPORT, viewport);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  const PhotonCamera c = ComputePhotonCamera(CurrentViewMatrices.modelView, projection, viewport);
  scene.width = std::max(1, c.width);
  scene.height = std::max(1, c.height);
  if (view.kind == kViewPerspective)
    type = "perspective";
  else if (view.kind < 0)
    type = "panoramic";
  else
    type = "orthographic";
  scene.camera = ospNewCamera(type.c_str());
  if (!scene.camera)
    return false;
  OSPCamera cam = scene.camera;
  if (view.kind < 0) {
    scene.panoramic = true;
    scene.fixedSize = view.framePixels != 0;
    ospSet3f(cam, "pos", view.eye[0], view.eye[1], view.eye[2]);
    ospSet3f(cam, "dir", 0, 0, -1);
    ospSet3f(cam, "up", 0, 1, 0);
    // A camera read from a document may hold any size: one that is no size (zero, negative,
    // not a number) fits the view, and none becomes an int unchecked.
    auto pixels = [](float v) { return v >= 1 ? (v < 1e9f ? int(v) : 1000000000) : 1; };
    const float w = std::max(viewport[2], 1.f), h = std::max(viewport[3], 1.f);
    // A fixed size is taken in pixels even when larger than the view; ShowOsprayFrame scales it on
    // screen, and only a panorama of this kind is saved to a file.
    if (scene.fixedSize) {
      scene.width = pixels(view.frameWidth);
      scene.height = pixels(view.frameHeight);
    } else if (view.frameWidth > 0 && view.frameHeight > 0 && std::isfinite(view.frameWidth) &&
               std::isfinite(view.frameHeight)) {
      // The largest size of the frame's proportions that fits the view: 2000 x 500 in a view of
      // 800 x 400 gives the ratios 1.25 and 2.5, so scale is 0.4 and the picture 800 x 200.
      const float scale = 1 / std::max(view.frameHeight / h, view.frameWidth / w);
      scene.width = pixels(view.frameWidth * scale);
      scene.height = pixels(view.frameHeight * scale);
    } else {
      scene.width = pixels(w);
      scene.height = pixels(h);
    }
    scene.width = std::max(1, scene.width);
    scene.height = std::max(1, scene.height);
  } else {
    ospSet3fv(cam, "pos", c.eye);
    ospSet3fv(cam, "dir", c.dir);
    ospSet3fv(cam, "up", c.up);
    ospSet1f(cam, "aspect", c.aspect);
    if (view.kind == kViewPerspective) {
      ospSet1i(cam, "architectural", 1);
      ospSet1f(cam, "fovy", c.fovy);
    } else
      ospSet1f(cam, "height", 2 * c.upLength);
    // The rays of the view's own projection, as the OpenGL picture shows it: panned (off-axis),
    // zoomed, orthographic and oblique alike.
    if (c.projected)
      if (OSPData data = ospNewData(16, OSP_FLOAT, c.clipInverse)) {
        ospCommit(data);
        ospSetData(cam, "clipInverse", data);
        ospRelease(data);
      }
  }
  ospSet1f(cam, "nearClip", view.zNear);
  ospCommit(cam);
  return true;
}

// Draws the frame into the back buffer of the current context, centred and zoomed to fit; with
// `savePath`, also writes it there (top row first).
bool ShowOsprayFrame(cLitScene &scene, const std::string *savePath)
{
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LIGHTING_BIT | GL_PIXEL_MODE_BIT);
  // Fragments from glDrawPixels pass through texturing, depth and stencil tests, blending and the
  // logic operation like others, so a state left on could change or drop pixels.
  for (GLenum cap : {GL_COLOR_LOGIC_OP, GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_DITHER, GL_LIGHTING,
                     GL_TEXTURE_2D, GL_CULL_FACE})
    glDisable(cap);
  glShadeModel(GL_FLAT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  // The smaller ratio keeps the whole frame visible: 1000 x 500 in an 800 x 600 viewport gives 0.8
  // and 1.2, so it is drawn as 800 x 400, starting 100 above the bottom.
  const float zoom = std::min(float(viewport[2]) / scene.width, float(viewport[3]) / scene.height);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  // GL_BACK belongs to the window's framebuffer; with a framebuffer object bound it would be a GL
  // error, so that object keeps its own draw buffer.
  if (!framebuffer)
    glDrawBuffer(GL_BACK);
  glClear(GL_COLOR_BUFFER_BIT);
  glPixelZoom(zoom, zoom);
  glWindowPos2i(int((viewport[2] - scene.width * zoom) / 2), int((viewport[3] - scene.height * zoom) / 2));
  bool saved = false;
  if (const void *mapped = ospMapFrameBuffer(scene.frame, OSP_FB_COLOR)) {
    glDrawPixels(scene.width, scene.height, GL_BGRA, GL_UNSIGNED_BYTE, mapped);
    if (savePath) {
      cDIB32 image;
      if (image.Create(scene.width, scene.height)) {
        // The copy is taken while the frame is mapped, as the pointer ends with
        // ospUnmapFrameBuffer. Its rows run from the bottom up, the order glDrawPixels expects,
        // hence the flip for the file.
        std::memcpy(image.Pixels(), mapped, size_t(scene.width) * scene.height * 4);
        image.FlipVertical();
        saved = image.SaveFile(*savePath);
      }
    }
    ospUnmapFrameBuffer(mapped, scene.frame);
  }
  glPopAttrib();
  glPixelZoom(1, 1);
  BeginOverlay2D();
  return saved;
}

LitRenderLight Describe(OSPLight light)
{
  LitRenderLight d;
  auto *l = static_cast<osp::Light *>(light);
  d.type = l->kind == osp::Light::Ambient ? "ambient" : l->kind == osp::Light::Spot ? "spot" : "sphere";
  d.intensity = l->getFloat("intensity", 0);
  d.color = l->getVec3("color", {0, 0, 0});
  d.position = l->getVec3("position", {0, 0, 0});
  return d;
}

// Flush-to-zero and denormals-are-zero for one scope.
class cDenormalsOff {
public:
  // The initialisers save the old modes before the body changes them. The modes belong to the
  // calling thread, so the object must be destroyed on the thread that made it.
  cDenormalsOff() : ftz(_MM_GET_FLUSH_ZERO_MODE()), daz(_MM_GET_DENORMALS_ZERO_MODE())
  {
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
  }
  ~cDenormalsOff()
  {
    _MM_SET_FLUSH_ZERO_MODE(ftz);
    _MM_SET_DENORMALS_ZERO_MODE(daz);
  }

private:
  unsigned ftz, daz;
};

} // namespace

namespace {
StoppableTaskWaitFactory stoppableTaskWait;
}
StoppableTaskWaitFactory SetStoppableTaskWait(StoppableTaskWaitFactory factory)
{
  return std::exchange(stoppableTaskWait, std::move(factory));
}
const StoppableTaskWaitFactory &InstalledStoppableTaskWait() { return stoppableTaskWait; }

LitRenderSettings &CurrentLitRenderSettings()
{
  static LitRenderSettings settings;
  return settings;
}

void LoadLitRenderSettings(const std::string &iniPath, LitRenderSettings &settings)
{
  CIni ini(iniPath.c_str());
  ini.SetSection("renderer");
  // Replaces value only by a finite number. strtod stops at the first character it cannot use, so
  // "0.5 x" reads as 0.5, while "x" consumes nothing and is skipped. For the integer pass_ao the
  // fraction is cut: 8.9 becomes 8.
  auto read = [&](const char *key, auto &value) {
    const std::string text = ini.GetProfileString(key, "");
    if (text.empty())
      return;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(v))
      return;
    value = static_cast<std::remove_reference_t<decltype(value)>>(v);
  };
  read("ambient_ao", settings.ambientAo);
  read("kLight", settings.kLight);
  read("pass_ao", settings.passAo);
}

void ShutdownOsprayDevice()
{
  if (!device)
    return;
  // ospShutdown acts on the current device, so this one is made current first. The null at the end
  // lets RunOsprayRender make a new device.
  ospSetCurrentDevice(device);
  ospShutdown(); // the engine lets its own reference go
  ospRelease(device);
  device = nullptr;
}

bool RunOsprayRender(const cVIEW_PARAM3D &camera, cAtomList &mainList, cAtomList &auxList, const LitRenderHooks &hooks,
                     LitRenderReport *report)
{
  LitRenderReport local;
  LitRenderReport &out = report ? *report : local;
  out = {};
  LitRenderSettings &settings = CurrentLitRenderSettings();
  // Read again at each render over the values kept from the last one, so a key removed from the
  // file keeps its last value, not its default.
  if (!hooks.iniPath.empty())
    LoadLitRenderSettings(hooks.iniPath, settings);
  cDenormalsOff denormals;

  if (!device) {
    int code = hooks.loadModule ? hooks.loadModule("ispc") : OSP_UNKNOWN_ERROR;
    OSPDevice made = nullptr;
    if (code == 0) {
      made = hooks.newDevice ? hooks.newDevice("default") : nullptr;
      code = made ? int(ospDeviceGetLastErrorCode(made)) : 0;
    }
    // A null device sets code to 0, so the code alone does not prove success and the pointer is
    // tested too.
    if (!made || code != 0) {
      TracePrintf("OSP error %d\n", code);
      char text[64];
      std::snprintf(text, sizeof text, "OSP error %d", code);
      if (hooks.showError)
        hooks.showError(text);
      if (made)
        ospRelease(made);
      return false;
    }
    device = made;
    ospDeviceSetErrorFunc(device, OnDeviceError);
    ospDeviceSetStatusFunc(device, OnDeviceStatus);
    ospDeviceSetString(device, "logOutput", "cout");
    ospDeviceSetString(device, "errorOutput", "cout");
    ospDeviceSet1i(device, "logLevel", 0);
    ospDeviceCommit(device);
    ospSetCurrentDevice(device);
  }

  cLitScene scene;
  scene.model = ospNewModel();
  if (!scene.model)
    return false;
  if (!SetupCamera(scene, camera, out.cameraType))
    return false;
  out.width = scene.width;
  out.height = scene.height;

  // No return may come between this and RestoreDrawModeState, or the program would stay in mode 17
  // after the render.
  const cDrawModeState saved = SaveDrawModeState();
  int found = 0;
  // Primitive makes a material only when a polygon's differs from current. Without this first one,
  // polygons equal to the preset would find no material and be dropped.
  scene.current = FindMaterialPreset("white", found);
  scene.MakeOsprayMaterial(scene.current);
  if (SetDrawMode(17, 0, reinterpret_cast<void *>(&OsprayCaptureCallback))) {
    cLitScene *outer = std::exchange(capturing, &scene);
    DrawSceneForOspray(camera, scene.panoramic, mainList, auxList);
    // Primitive flushes only when the material changes, so the last batch is still waiting here.
    scene.FlushOsprayMesh();
    capturing = outer;
  }
  scene.ClearOsprayTextures(); // the materials hold theirs
  RestoreDrawModeState(saved);

  AddOsprayLights(scene, osp::LightScale(settings.kLight, ProgramSettings().units), mainList, auxList);
  if (OSPLight ambient = ospNewLight3("ambient")) {
    // A grey of length 1, as AddOsprayLight would give. The square root of 3 in the intensity
    // cancels it, leaving ambientAo in each channel: for 0.5, 0.866 times 0.577 is 0.5.
    const float third = 1 / std::sqrt(3.f);
    ospSet1f(ambient, "intensity", std::sqrt(3.f) * settings.ambientAo);
    ospSet3f(ambient, "color", third, third, third);
    ospSet1i(ambient, "isVisible", 1);
    ospCommit(ambient);
    scene.lights.push_back(ambient);
  }
  for (OSPLight l : scene.lights)
    out.lights.push_back(Describe(l));
  scene.lightData = ospNewData(scene.lights.size(), OSP_LIGHT, scene.lights.data());
  ospCommit(scene.model);

  scene.renderer = ospNewRenderer("scivis");
  if (!scene.renderer)
    return false;
  OSPRenderer r = scene.renderer;
  ospSetData(r, "lights", scene.lightData);
  ospSet1i(r, "aoSamples", 13);
  ospSet1i(r, "shadowsEnabled", 1);
  ospSet1i(r, "aoTransparencyEnabled", 1);
  ospSet1i(r, "oneSidedLighting", 1);
  ospSet1f(r, "bgColor", 1.0f);
  ospSet1f(r, "aoDistance", ProgramSettings().units > 1 ? 1000.f : 100.f);
  ospSetObject(r, "model", scene.model);
  ospSetObject(r, "camera", scene.camera);
  ospSet1f(r, "varianceThreshold", 2.0f);
  ospSet1f(r, "epsilon", 1e-6f);
  ospSet1f(r, "minContribution", 1 / 255.f);
  ospSet1i(r, "spp", 1);
  ospCommit(r);

  scene.frame = ospNewFrameBuffer({scene.width, scene.height}, OSP_FB_SRGBA, OSP_FB_COLOR | OSP_FB_ACCUM);
  if (!scene.frame)
    return false;
  if ((scene.pixelOp = ospNewPixelOp("tonemapper"))) {
    ospSet1f(scene.pixelOp, "contrast", 3.0f);
    ospSet1f(scene.pixelOp, "shoulder", 0.9746f);
    ospSet1f(scene.pixelOp, "midIn", 0.18f);
    ospSet1f(scene.pixelOp, "midOut", 0.18f);
    ospSet1f(scene.pixelOp, "hdrMax", 6.3704f);
    ospSet1i(scene.pixelOp, "acesColor", 0);
    ospCommit(scene.pixelOp);
    ospSetPixelOp(scene.frame, scene.pixelOp);
  }
  ospCommit(scene.frame);
  // The accumulated picture is the average of the frames since the last clear, so the worker's
  // passes must not clear again.
  ospFrameBufferClear(scene.frame, OSP_FB_COLOR | OSP_FB_ACCUM);
  ospRenderFrame(scene.frame, r, OSP_FB_COLOR | OSP_FB_ACCUM);
  out.framesRendered = 1;
  ShowOsprayFrame(scene, nullptr);
  if (hooks.invalidate)
    hooks.invalidate();

  // The worker renders frames 2 .. pass_ao; `completed` is its own word on whether it rendered
  // them all (the dialog's result alone cannot tell: a worker that ends before the dialog shows
  // finds no window to close).
  std::atomic<bool> stop{false}, running{true}, ended{false}, completed{false};
  std::atomic<int> frames{1};
  cLitRenderWait *wait = hooks.wait;
  // The worker uses scene and the flags by reference, so this function must not return before the
  // join. With pass_ao 8 it renders passes 2 to 8 and the report says 8 frames; with 1 or less it
  // renders none and still counts as completed.
  std::thread worker([&] {
    int pass = 2;
    for (; pass <= settings.passAo && !stop; ++pass) {
      if (wait) {
        char title[64];
        std::snprintf(title, sizeof title, "Pass %d => %d", pass, settings.passAo);
        wait->SetTitle(title);
      }
      ospRenderFrame(scene.frame, scene.renderer, OSP_FB_COLOR | OSP_FB_ACCUM);
      ++frames;
    }
    // With pass_ao 8, a full run leaves pass at 9, while a stop during pass 5 leaves it at 6. The
    // flag is read between frames, so a stop during the last frame still counts as completed.
    completed = pass > settings.passAo;
    // Raised before the notice: a dialog that is not open yet misses the notice but then reads
    // this flag. In the other order it could miss both and stay open.
    ended = true;
    if (wait)
      wait->EndNotice();
    running = false;
  });
  const bool closedByWorker = wait ? wait->Run(ended) : true;
  stop = !closedByWorker;
  while (running)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  worker.join();
  out.framesRendered = frames;
  const bool done = completed;
  if (done) {
    // The modal dialog runs its own message loop, where another context may have become current,
    // and ShowOsprayFrame paints into whichever one is.
    if (hooks.makeCurrent)
      hooks.makeCurrent();
    const bool save = scene.panoramic && scene.fixedSize && !hooks.imagePath.empty();
    out.saved = ShowOsprayFrame(scene, save ? &hooks.imagePath : nullptr);
  }
  return done;
}
