// The photo picture: shadows of every light, highlights, ground reflection and mirrors.
#include "PhotoRender.h"

#include "AtomTypes.h"
#include "MessageBoxes.h"
#include "ProgramSettings.h"
#include "SceneLighting.h"
#include "TraceOutput.h"
#include "WinRand.h"
#include "cAtomList.h"
#include "cColor3D.h"
#include "cFogParam.h"
#include "cGlTrapLit.h"
#include "cIteratorListAux.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

// Builds the photo picture from a lit base picture, to which stencil-masked light, highlights and
// blended reflections are added. RenderMultiPass prepares the group boxes and OpenGL state, then
// runs RenderPhotoPass once, or several times with a jittered camera, accumulating each finished
// pass. RenderPhotoPass hands the polygon mirrors to RenderReflections as its last drawing step.
// The stages share the depth and stencil buffers and the current draw mode's trap, so their order
// matters. A stop request travels through RenderAbortFlag: the stages test it between lights and
// mirrors, and an interrupted pass answers false.
bool RenderAbortFlag = false;

namespace {

constexpr float kEpsilon = 1.0f / 8388608.0f; // 2^-23

// The soft-shadow jitter of one render: the same sequence from render to render, and never the
// process's own generator.
mdlt::cWinRandom g_photoRandom(2137);

bool StopRequested() { return RenderProgress().StopRequested(); }

void DrawList(cAtomList *list)
{
  if (list)
    list->Draw(0);
}

// The auxiliary list, the culled walk, then the end of the mode's pass.
void DrawPhotoScene(cIteratorListAux &walk, const cVIEW_PARAM3D &camera)
{
  DrawList(walk.AuxList());
  DrawCulledLists(camera, walk);
  CurrentTrap->EndPass();
}

void SetAmbient(float a)
{
  const float ambient[4] = {a, a, a, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

// Every light of the array becomes OpenGL light 0, 1, ...
void SetupLights(const std::vector<cAtom *> &lights)
{
  cSceneLighting *lighting = SceneLighting();
  if (!lighting)
    return;
  // The number advances only when a light was set up, so the OpenGL lights stay consecutive: with
  // a null or refused second entry, the first and third become lights 0 and 1.
  int32_t n = 0;
  for (cAtom *light : lights)
    if (light && lighting->SetupLight(*light, n))
      ++n;
}

cAtomList *AsGroup(cAtom *element) { return element->IsList() ? dynamic_cast<cAtomList *>(element) : nullptr; }

// The fixed alpha of the current mode for the reflections, given back at the end.
class cFixedAlphaScope {
public:
  // Keeps the trap that is current now, so the reset reaches the same object even if CurrentTrap
  // changes later. Construct it after SetDrawMode. The end sets alpha 1 and not fixed rather than
  // the earlier values, so these scopes must not be nested.
  explicit cFixedAlphaScope(float k) : trap(CurrentTrap)
  {
    trap->fixedAlpha = true;
    trap->alpha = k;
  }
  ~cFixedAlphaScope()
  {
    trap->fixedAlpha = false;
    trap->alpha = 1.0f;
  }
  cFixedAlphaScope(const cFixedAlphaScope &) = delete;
  cFixedAlphaScope &operator=(const cFixedAlphaScope &) = delete;

private:
  cGlTrapCall *trap;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

// Turns a material's reflectance r and transmittance t into a blend weight. A transparent material
// first loses part of r, then r / (r + 1) keeps the weight below 1 for non-negative input. For r =
// 1, t = 0 the answer is 0.5; for r = 1, t = 1, r becomes 0.5 and the answer is 1/3. A null
// material gives 0.
float ReflectionStrength(const cColor3D *material)
{
  if (!material)
    return 0;
  float r = material->GetReflect();
  const float t = material->GetTransmit();
  if (r + t > kEpsilon)
    r = r * std::max(r, t) / (r + t);
  return r / (r + 1);
}

// Bit i is set when the sphere around p reaches the positive side of camera plane i. With plane
// values 2, -1, 3, -4 and radius 0 the code is binary 0101; with radius 1.5 the second plane is
// reached too and it is 0111. The radius is in the units of the plane equation.
int32_t FrustumSideCode(const cVIEW_PARAM3D &camera, const float p[3], float radius)
{
  int32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    const float *q = camera.planes[i];
    if (q[0] * p[0] + q[1] * p[1] + q[2] * p[2] + q[3] > -radius)
      code |= 1 << i;
  }
  return code;
}

// Call it after the camera is applied: the lights are chosen with the current model-view matrix.
// All OpenGL lights are switched off first, so none stays on from an earlier picture or pass.
std::vector<cAtom *> CollectSceneLights(cIteratorListAux &walk)
{
  GLint maxLights = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
  for (GLint i = 0; i < maxLights; ++i)
    glDisable(GLenum(GL_LIGHT0 + i));
  std::vector<cAtom *> elements;
  for (cAtom *e = walk.First(); e; e = walk.Next())
    elements.push_back(e);
  return CollectWalkLights(elements, CurrentModelView(), maxLights);
}

// A group is skipped when, for some plane, the light is on the positive side and the group's
// sphere is wholly on the other: the shadow runs away from the light and cannot come back across.
// Planes with the light on their negative side cannot exclude a group, as its shadow may cross
// them. With light code 0101, group code 0100 is skipped and 1101 is drawn. Elements that are not
// groups are drawn without a test. Needs up-to-date cached boxes.
void DrawShadowCasters(const cVIEW_PARAM3D &camera, const float light[3], cIteratorListAux &walk)
{
  const int32_t lightCode = FrustumSideCode(camera, light, 0);
  for (cAtom *e = walk.First(); e; e = walk.Next()) {
    if (cAtomList *group = AsGroup(e)) {
      const cBoundBox3D &b = group->cachedBox;
      const float centre[3] = {(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2, (b.minZ + b.maxZ) / 2};
      const float dx = b.maxX - b.minX, dy = b.maxY - b.minY, dz = b.maxZ - b.minZ;
      // The whole diagonal serves as radius, twice what encloses the box, so the test errs towards
      // drawing.
      const float diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
      if ((FrustumSideCode(camera, centre, diagonal) & lightCode) != lightCode)
        continue;
    }
    e->Draw(0);
  }
}

// Uses the same type and strength test as RenderReflections but not its face and edge-on tests, so
// the count can exceed the mirrors really drawn.
int32_t CountReflectivePolygons(cIteratorListAux &walk)
{
  int32_t n = 0;
  for (cAtom *e = walk.First(); e; e = walk.Next())
    if (e->TypeId() == ATOM_POLYG3D && ReflectionStrength(e->GetColor()) >= kMinReflection)
      ++n;
  return n;
}

// Draws the scene under the mirror matrix the caller has set. A non-negative pass with a layer
// from 0 to 31 goes through the occlusion queries and covers the main list alone; otherwise both
// lists are walked and groups behind the mirror are left out. The plane must have the eye on its
// negative side and is in unmirrored coordinates, like the group boxes.
void DrawMirroredScene(const double plane[4], cAtomList *mainList, cAtomList *auxList, int32_t passIndex,
                       int32_t layer)
{
  if (passIndex >= 0 && layer >= 0 && layer < 32) {
    if (mainList)
      CurrentTrap->DrawQueryVisibility(mainList, 0, layer, passIndex == 0);
    return;
  }
  cIteratorListAux walk(mainList, auxList);
  for (cAtom *e = walk.First(); e; e = walk.Next()) {
    if (cAtomList *group = AsGroup(e)) {
      // The box corner farthest toward the eye's side: when even it lies on the positive side,
      // the whole group is behind the mirror.
      const cBoundBox3D &b = group->cachedBox;
      // Picks the corner with the smallest plane value. For plane (1, 0, 0, -5), a box with x from
      // 6 to 8 gives 1 and is skipped; one from 4 to 8 gives -1 and is drawn, leaving the clip
      // plane to cut off the rest.
      const double x = plane[0] > 0 ? b.minX : b.maxX;
      const double y = plane[1] > 0 ? b.minY : b.maxY;
      const double z = plane[2] > 0 ? b.minZ : b.maxZ;
      if (plane[0] * x + plane[1] * y + plane[2] * z + plane[3] > 0)
        continue;
    }
    e->Draw(0);
  }
}

namespace {

// Gives a mirror polygon's vertices back and the state the mirror pass changed, on every path.
class cMirrorScope {
public:
  cMirrorScope(cSceneLighting &lighting, cAtom &polygon) : lighting(lighting), polygon(polygon) {}
  // The two flags tell what is still outstanding. The normal path clears them once it has undone
  // the work itself, so nothing is shown or popped twice; the remaining resets can be repeated
  // without effect.
  ~cMirrorScope()
  {
    if (hidden)
      lighting.ShowPolygonVertices(polygon);
    if (pushed)
      CurrentTrap->PopMatrix();
    CurrentTrap->fixedAlpha = false;
    CurrentTrap->alpha = 1.0f;
    glDisable(GL_CLIP_PLANE0);
  }
  cMirrorScope(const cMirrorScope &) = delete;
  cMirrorScope &operator=(const cMirrorScope &) = delete;

  cSceneLighting &lighting;
  cAtom &polygon;
  bool hidden = false;
  bool pushed = false;
};

// Limits the trace note to one per process; otherwise it would come for each surplus mirror in
// each pass.
bool g_mirrorQueryNoteTraced = false;

} // namespace

// Handles one mirror completely before the next, because they share the stencil buffer, clip plane
// 0 and the matrix stack. A negative passIndex draws without queries. Answers false once a stop
// has been requested; a mirror already begun is still finished.
bool RenderReflections(cAtomList *mainList, cAtomList *auxList, cVIEW_PARAM3D &camera,
                       const std::vector<cAtom *> &lights, int32_t passIndex)
{
  cSceneLighting *lighting = SceneLighting();
  if (!lighting)
    return !RenderAbortFlag;
  const float f = ProgramSettings().polygonOffset;
  const float ambient = ProgramSettings().ambientIntensity;
  int32_t layer = -1;
  cIteratorListAux candidates(mainList, auxList);
  for (cAtom *e = candidates.First(); e && !RenderAbortFlag; e = candidates.Next()) {
    if (e->TypeId() != ATOM_POLYG3D)
      continue;
    const float k = ReflectionStrength(e->GetColor());
    int32_t count = 0;
    float n[3], p0[3];
    if (k < kMinReflection || !lighting->MirrorFace(*e, count, n, p0) || count < 3)
      continue;
    // The eye on the negative side of n·x - n·p0 = 0.
    const float side = n[0] * (camera.eye[0] - p0[0]) + n[1] * (camera.eye[1] - p0[1]) + n[2] * (camera.eye[2] - p0[2]);
    if (std::fabs(side) < kEpsilon)
      continue; // seen edge-on
    // The reflection matrix is the same for either sign of the normal, but the clip plane and the
    // group test need the eye on the negative side.
    if (side > 0)
      for (float &c : n)
        c = -c;
    ++layer;
    // Two query layers a mirror; the later mirrors draw their reflection without queries.
    const bool queries = layer < kQueryMirrors;
    if (!queries && !g_mirrorQueryNoteTraced) {
      TracePrintf("Mirrors beyond %d drawn without occlusion queries\n", int(kQueryMirrors));
      g_mirrorQueryNoteTraced = true;
    }
    // Pass -1 sends DrawMirroredScene to its culled walk.
    const int32_t pass = queries ? passIndex : -1;
    const double d = -(double(n[0]) * p0[0] + double(n[1]) * p0[1] + double(n[2]) * p0[2]);
    const double plane[4] = {n[0], n[1], n[2], d};

    cMirrorScope scope(*lighting, *e);
    // 1. Mark the mirror in the stencil.
    SetDrawMode(13, 1);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_TRUE);
    // Within a photo pass the clear value is 128, whose lowest bit is 0. The mirror tests use mask
    // 1, so unmarked pixels read as 0 and marked ones as 1.
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 1);
    // A pixel is marked where the mirror passes the depth test and zeroed where it fails, so parts
    // hidden by nearer objects get no reflection. The negative polygon offset below helps the
    // mirror pass against its own depth from the base picture.
    glStencilOp(GL_KEEP, GL_ZERO, GL_REPLACE);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-f, -1.0f);
    e->Draw(0);
    // Done after the mirror has marked the stencil, and before the mirrored scene is drawn, so
    // that the mirror does not appear in its own reflection.
    scope.hidden = lighting->HidePolygonVertices(*e);
    glDisable(GL_POLYGON_OFFSET_FILL);
    // 2. Depth 1.0 inside the mark.
    glStencilFunc(GL_EQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glPushAttrib(GL_DEPTH_BUFFER_BIT);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // glClear ignores the stencil test, so a quad over the whole viewport resets the depth inside
    // the mark. This projection maps z = -1 to the far end, depth 1.0, with the default depth
    // range.
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, -1);
    glVertex3f(1, -1, -1);
    glVertex3f(1, 1, -1);
    glVertex3f(-1, 1, -1);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    glDepthFunc(GL_LESS);
    // 3. Only what lies behind the mirror survives.
    glClipPlane(GL_CLIP_PLANE0, plane);
    // OpenGL fixes a clip plane with the model-view in force when it is given, so it must come
    // before the mirror matrix. Reflected objects from in front of the mirror land on its positive
    // side and are kept.
    glEnable(GL_CLIP_PLANE0);
    // 4. The reflection in the mirror plane.
    double m[16] = {};
    // Column-major form of x - 2 (n·x + d) n, which needs a unit normal. For n = (0, 0, 1) and a
    // mirror at z = 2, d is -2, m[10] is -1 and m[14] is 4, so a point at z = 1 goes to z = 3.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        m[4 * c + r] = (r == c ? 1.0 : 0.0) - 2.0 * n[r] * n[c];
    for (int r = 0; r < 3; ++r)
      m[12 + r] = -2.0 * d * n[r];
    m[15] = 1;
    CurrentTrap->PushMatrix();
    scope.pushed = true;
    CurrentTrap->MultMatrix(m);
    // 5. Mirrored depth.
    DrawMirroredScene(plane, mainList, auxList, pass, layer);
    // 6. Mirrored colour.
    SetDrawMode(6, 0);
    // The depth from step 5 is kept and only tested, so that hidden mirrored surfaces are not
    // blended in as well; the offset below lets the front ones pass against their own depth.
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    CurrentTrap->fixedAlpha = true;
    CurrentTrap->alpha = k;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    SetAmbient(ambient);
    // Set up again under the mirror matrix, because OpenGL transforms a light's position by the
    // model-view in force when it is given.
    SetupLights(lights);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-f, -1.0f);
    DrawList(auxList);
    // The colour drawing uses layers kQueryMirrors higher than the depth drawing, which keeps the
    // query results of the two apart.
    DrawMirroredScene(plane, mainList, auxList, pass, layer + kQueryMirrors);
    // 7. Back to the scene: the mirror's own depth replaces the mirrored one.
    if (scope.hidden)
      lighting->ShowPolygonVertices(*e);
    scope.hidden = false;
    CurrentTrap->PopMatrix();
    scope.pushed = false;
    CurrentTrap->fixedAlpha = false;
    CurrentTrap->alpha = 1.0f;
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_BLEND);
    glDisable(GL_CLIP_PLANE0);
    glDepthMask(GL_TRUE);
    // The stencil test is still on, so the mirror's depth overwrites the mirrored depth inside the
    // mark alone. This needs the vertices shown and the mirror matrix popped. Without it, later
    // mirrors would be tested against reflected objects.
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    e->Draw(0);
    glDepthFunc(GL_LESS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    // 8. Esc.
    if (StopRequested())
      RenderAbortFlag = true;
  }
  return !RenderAbortFlag;
}

// Draws one complete picture for the given camera. The group boxes must have been refreshed. A
// stop skips the remaining shadowed lights and the reflections, but the depth and highlight steps
// still run to leave the state in order; the answer is then false and the picture is incomplete.
bool RenderPhotoPass(cAtomList *mainList, cAtomList *auxList, const cFogParam *fog, cVIEW_PARAM3D &camera,
                     bool mirrorsAllowed, int32_t passIndex)
{
  const cProgramSettings &settings = ProgramSettings();
  const float f = settings.polygonOffset;
  const float ambient = settings.ambientIntensity;
  cSceneLighting *lighting = SceneLighting();
  cIteratorListAux walk(mainList, auxList);

  // 1. Camera, lights, fog, background.
  camera.Apply();
  const std::vector<cAtom *> lights = CollectSceneLights(walk);
  if (fog)
    fog->Apply();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawSkyBackground(auxList, camera);
  // 2.
  glFrontFace(GL_CCW);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_LIGHTING);
  SetAmbient(ambient);
  // 3. The lights that cast no shadow light the base picture.
  auto castsShadow = [lighting](const cAtom &light) {
    // Flag 4 marks a light without shadow. A light that gives no shadow source counts as casting
    // one; the loop of step 7 applies the same test, so a light falls into just one of the two
    // groups.
    int32_t flags = 0;
    float radius = 0;
    return !(lighting && lighting->LightShadowSource(light, flags, radius) && (flags & 4));
  };
  if (lighting) {
    int32_t n = 0;
    for (cAtom *light : lights)
      if (!castsShadow(*light) && lighting->SetupLight(*light, n))
        ++n;
  }
  // 4, 5. Base opaque and transparent passes.
  bool aborted = false;
  SetDrawMode(10, 2);
  DrawPhotoScene(walk, camera);
  if (StopRequested()) {
    aborted = true;
  } else {
    SetDrawMode(10, 0);
    DrawPhotoScene(walk, camera);
    aborted = StopRequested();
  }
  // Replaces the flag with this pass's own result; the steps below read it.
  RenderAbortFlag = aborted;
  // 6.
  for (size_t i = 0; i < lights.size(); ++i)
    glDisable(GLenum(GL_LIGHT0 + i));
  // The base picture already holds the ambient light; the additive passes would otherwise add it
  // again for each light.
  SetAmbient(0);
  glEnable(GL_STENCIL_TEST);
  // Starting in the middle of an 8-bit stencil leaves room to count up or down. A pixel whose
  // shadow volume crossings cancel out is back at 128 and receives the light; one left at 127 or
  // 129 stays dark.
  glClearStencil(128);
  // The additive passes (shadowed lights, highlights) add light on top of the fogged base picture:
  // their fog colour is black, so that the fog dims what they add and its colour counts once.
  if (fog) {
    fog->Apply();
    const float black[4] = {0, 0, 0, 0};
    glFogfv(GL_FOG_COLOR, black);
  }
  // 7. Every light that casts shadows adds its light outside its shadow volumes.
  for (size_t li = 0; li < lights.size() && !RenderAbortFlag && lighting; ++li) {
    cAtom &light = *lights[li];
    int32_t flags = 0;
    float radius = 0;
    if (lighting->LightShadowSource(light, flags, radius) && (flags & 4))
      continue;
    float p[3] = {0, 0, 0};
    lighting->LightPosition(light, p);
    // Moves each coordinate by a value between -r and r: with r = 2, a random number of 0 gives -2
    // and the largest gives +2. The generator runs on from pass to pass, so the accumulated
    // shadows get soft edges. The moved point serves the shadow volumes; the lighting itself is
    // set up from the light element.
    const float r = std::fabs(radius);
    for (int axis = 2; axis >= 0; --axis) // drawn in the order z, y, x
      p[axis] += r * (2.0f * float(g_photoRandom.Next()) / float(mdlt::WIN_RAND_MAX) - 1.0f);
    SetDrawMode(14, 0);
    // Must follow SetDrawMode, since the position goes to the trap that is then current.
    CurrentTrap->SetLightPosition(p[0], p[1], p[2]);
    // Each light starts its count afresh; shadows of the previous light would otherwise mask this
    // one.
    glClear(GL_STENCIL_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glStencilFunc(GL_ALWAYS, 128, 0xFFFFFFFF);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    DrawShadowCasters(camera, p, walk);
    if (StopRequested()) {
      RenderAbortFlag = true;
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      break;
    }
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_LIGHTING);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
    // Drawing the lit scene must not alter the counts it is being tested against.
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    // OpenGL light 0 is reused for each shadowed light. All lights were switched off after the
    // base picture, so this one alone contributes.
    lighting->SetupLight(light, 0);
    glStencilFunc(GL_EQUAL, 128, 0xFFFFFFFF);
    SetDrawMode(10, 2);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pulls the redrawn surfaces slightly towards the eye, so that they pass against their own
    // depth from the base picture.
    glPolygonOffset(-f, -1.0f);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    DrawPhotoScene(walk, camera);
    SetDrawMode(10, 8);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-f, -1.0f);
    DrawPhotoScene(walk, camera);
  }
  // 8. Depth of the transparent elements.
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 128, 0xFFFFFFFF);
  SetDrawMode(10, 4);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // Depth alone is written here, so that the highlights that follow are tested against transparent
  // surfaces as well.
  glDepthMask(GL_TRUE);
  glDisable(GL_LIGHTING);
  DrawPhotoScene(walk, camera);
  // 9. Highlights of every light.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-f, -1.0f);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_LIGHTING);
  SetupLights(lights);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glDisable(GL_TEXTURE_2D);
  // With a black colour, no texture and the ambient light still at 0, the additive blend has just
  // the specular part of each light to add.
  CurrentTrap->Color(0, 0, 0);
  DrawPhotoScene(walk, camera);
  glDisable(GL_POLYGON_OFFSET_FILL);
  // The reflections blend over the picture: the page's own fog colour again.
  if (fog)
    fog->Apply();
  // 10. The ground's reflection.
  if (!RenderAbortFlag) {
    cAtom *ground = FirstOfType(auxList, ATOM_GROUND3D);
    const float k = ground ? ReflectionStrength(ground->GetColor()) : 0;
    if (k >= kMinReflection) {
      SetDrawMode(13, 0);
      glDepthMask(GL_TRUE);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      // Depth is rebuilt from the real scene and then its mirror image. The colour drawing below
      // therefore shows a mirrored surface only where nothing real is nearer.
      glClear(GL_DEPTH_BUFFER_BIT);
      DrawCulledLists(camera, walk);
      glPushMatrix();
      // Pairs the push above with a pop when the block ends. It is declared before the alpha
      // scope, so the alpha is reset first.
      struct cPop {
        ~cPop() { glPopMatrix(); }
      } pop;
      // Mirrors in the plane y = 0: the point (2, 3, 4) goes to (2, -3, 4).
      glScaled(1, -1, 1);
      DrawList(mainList);
      SetDrawMode(6, 0);
      SetAmbient(ambient);
      SetupLights(lights);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      cFixedAlphaScope alpha(k);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_BLEND);
      DrawList(mainList);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  // 11. Mirrors.
  if ((settings.renderingQualityMask & 0x10) && !RenderAbortFlag && mirrorsAllowed)
    RenderAbortFlag = !RenderReflections(mainList, auxList, camera, lights, passIndex);
  // 12.
  glDisable(GL_BLEND);
  return !RenderAbortFlag;
}

namespace {

// What the photo render changes for its whole length and gives back on every path.
class cPhotoRenderScope {
public:
  cPhotoRenderScope()
  {
    AccumPassFraction = 0;
    RenderProgress().WaitCursor(true);
  }
  ~cPhotoRenderScope()
  {
    RenderProgress().WaitCursor(false);
    AccumPassFraction = 0;
    if (multisampleOff)
      glEnable(GL_MULTISAMPLE);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
  }
  cPhotoRenderScope(const cPhotoRenderScope &) = delete;
  cPhotoRenderScope &operator=(const cPhotoRenderScope &) = delete;

  bool multisampleOff = false;

private:
  // As a member it is destroyed after the destructor's body, so the state resets above run before
  // it.
  cDrawModeKeeper mode;
};

} // namespace

// Answers the number of finished passes; 0 means that the first one was stopped. Without pass bits
// and mixing, one pass is drawn straight into the picture. Otherwise the passes are accumulated,
// even if mixing alone asks for it and there is just one.
int32_t RenderMultiPass(cAtomList *mainList, cAtomList *auxList, const cFogParam *fog, cVIEW_PARAM3D &camera,
                        int32_t flags, RenderWindow window)
{
  const auto t0 = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration accumTime{};
  const cProgramSettings &settings = ProgramSettings();
  const cRenderMixSettings &mix = RenderMixSettings();
  const bool mixOn = mix.mixActive != 0;
  int32_t done = 0;
  {
    cPhotoRenderScope scope;
    RenderAbortFlag = false;
    g_photoRandom.Seed(2137);
    cIteratorListAux walk(mainList, auxList);
    // 2.
    RefreshGroupBoxes(walk);
    for (int i = 0; i < 8; ++i)
      glDisable(GLenum(GL_LIGHT0 + i));
    BeginShadedPictureState();
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    // 3. Mirrors.
    bool mirrorsAllowed = false;
    if (settings.renderingQualityMask & 0x10) {
      const int32_t count = CountReflectivePolygons(walk);
      TracePrintf(" Fast Reflective polygons (max %d) = %d\n", int(kMaxMirrors), int(count));
      // Too many mirrors switch off all mirror reflections, not just those above the limit.
      mirrorsAllowed = count <= kMaxMirrors;
    }
    // 4. One plain pass.
    if ((flags & kPassCountBits) == 0 && !mixOn) {
      done = RenderPhotoPass(mainList, auxList, fog, camera, mirrorsAllowed, -1) ? 1 : 0;
    } else {
      // 5. The series.
      const int32_t n = (flags & kPassCountBits) ? JitteredPassCount() : 1;
      // Weight of one pass. Four passes weigh 0.25 each; with mixing at a shadeRate of 0.5 it is
      // 0.125, and the series adds up to 0.5.
      float w = 1.0f / float(n);
      if (mixOn)
        w *= mix.shadeRate;
      // Holds (i + 1) × w while pass i of a series is drawn: 0.25, 0.5, 0.75 and 1 for four
      // unmixed passes. A single pass leaves it at 0.
      AccumPassFraction = n > 1 ? w : 0;
      if (!(settings.technoMask & kTechnoNoAntialiasing)) {
        // From four passes on, the jittered camera smooths the edges, so multisampling is left
        // out.
        if (n > 3)
          glDisable(GL_MULTISAMPLE);
        scope.multisampleOff = true; // on again at the end, also when it was not switched off
      }
      int32_t width = 0, height = 0;
      ViewportSize(width, height);
      cRenderProgress &progress = RenderProgress();
      cVIEW_PARAM3D jittered;
      for (int32_t i = 0; i < n; ++i) {
        progress.PassText(window, i + 1, n);
        // Each camera is derived from the unjittered one, so the shifts do not add up over the
        // series.
        JitterCamera(camera, n, i, width, height, jittered);
        if (!RenderPhotoPass(mainList, auxList, fog, jittered, mirrorsAllowed, i))
          break; // not accumulated
        const auto t = std::chrono::steady_clock::now();
        AccumulatePass(i, n, w, !(flags & kShowLastPassOnly));
        accumTime += std::chrono::steady_clock::now() - t;
        ++done;
        if (n > 1)
          AccumPassFraction += w;
        // Asked after the pass has been accumulated and counted, so a stop here keeps that pass.
        if (progress.StopRequested())
          break;
      }
    }
    if (window)
      RenderProgress().Notify(window, kRenderTextMessage);
  }
  TracePrintf("Total rendering time = %.1f sec\n", Seconds(std::chrono::steady_clock::now() - t0));
  TracePrintf("Accum rendering time = %.1f sec\n", Seconds(accumTime));
  return done;
}
