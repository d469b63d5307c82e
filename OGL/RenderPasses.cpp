// Hidden-line and shaded multi-pass pictures of a 3D view and the steps they share.
#include "RenderPasses.h"

#include "AtomTypes.h"
#include "GlAccumBuffer.h"
#include "Lines2D.h"
#include "MessageBoxes.h"
#include "ProgramSettings.h"
#include "SceneLighting.h"
#include "WinWindow.h"
#include "cAtomList.h"
#include "cFogParam.h"
#include "cGlTrapCall.h"
#include "cIteratorListAux.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <utility>

// Draws hidden-line and shaded pictures of a 3D view, either in one pass or as a series of passes
// with slightly shifted cameras averaged in the accumulation buffer. Both entry points wrap the
// two element lists in one walk, refresh the group boxes the culling reads, apply a camera and
// then draw the walk several times under different depth, colour and drawing-mode state. Most
// steps pass data through OpenGL's current state, so their order matters: the camera comes before
// the lights, and the fill before the edges. The plan-view flag and the installed progress object
// are process-wide.
bool PlanViewDrawFlag = false;

cRenderMixSettings &RenderMixSettings()
{
  // Built at the first call and shared from then on: callers get a reference, so a change made
  // through it is seen by everyone who asks later.
  static cRenderMixSettings settings;
  return settings;
}

// ---- progress and stop ----------------------------------------------------------------------------

void cRenderProgress::PassText(RenderWindow window, int32_t pass, int32_t count)
{
  if (window)
    SendTextMsg(window, "RENDER PASS %d / %d", int(pass), int(count));
}

void cRenderProgress::Notify(RenderWindow window, UINT message)
{
  if (window)
    SendMessage(window, message, 0, 0);
}

bool cRenderProgress::StopRequested() { return EscapePressed(); }

void cRenderProgress::WaitCursor(bool on)
{
  // Each call with true needs its own call with false, since one pushes an entry and the other
  // pops it.
  if (on)
    PushWaitCursor();
  else
    PopWaitCursor();
}

namespace {

cRenderProgress g_defaultProgress;
// Null means that the default object is in force. The pointer does not own what it names: an
// installed object has to live until another one replaces it.
cRenderProgress *g_progress = nullptr;

} // namespace

// Answers null when the default object was in force, so handing the answer back to this function
// restores the earlier state in either case.
cRenderProgress *SetRenderProgress(cRenderProgress *progress) { return std::exchange(g_progress, progress); }

cRenderProgress &RenderProgress() { return g_progress ? *g_progress : g_defaultProgress; }

// ---- pass count and jitter ------------------------------------------------------------------------

namespace {

// The sub-pixel jitter tables published with the accumulation-buffer examples of the OpenGL
// programming guide, in their published order; 1 and 7 are ours (see JitterTable).
constexpr cJitterOffset kJitter1[] = {{0.5f, 0.5f}};
// The offsets for 2, 3, 4 and 8 passes spread around 0, within half a pixel either way; those of
// the other tables run from 0 to 1. JitterCamera uses both kinds as they stand.
constexpr cJitterOffset kJitter2[] = {{0.246490f, 0.249999f}, {-0.246490f, -0.249999f}};
constexpr cJitterOffset kJitter3[] = {{-0.373411f, -0.250550f}, {0.256263f, 0.368119f}, {0.117148f, -0.117570f}};
constexpr cJitterOffset kJitter4[] = {
    {-0.208147f, 0.353730f}, {0.203849f, -0.353780f}, {-0.292626f, -0.149945f}, {0.296924f, 0.149994f}};
constexpr cJitterOffset kJitter5[] = {{0.5f, 0.5f}, {0.3f, 0.1f}, {0.7f, 0.9f}, {0.9f, 0.3f}, {0.1f, 0.7f}};
constexpr cJitterOffset kJitter6[] = {{0.4646464646f, 0.4646464646f}, {0.1313131313f, 0.7979797979f},
                                      {0.5353535353f, 0.8686868686f}, {0.8686868686f, 0.5353535353f},
                                      {0.7979797979f, 0.1313131313f}, {0.2020202020f, 0.2020202020f}};
// The six of the 6-pass table and the centre of the pixel's corner.
constexpr cJitterOffset kJitter7[] = {{0.4646464646f, 0.4646464646f}, {0.1313131313f, 0.7979797979f},
                                      {0.5353535353f, 0.8686868686f}, {0.8686868686f, 0.5353535353f},
                                      {0.7979797979f, 0.1313131313f}, {0.2020202020f, 0.2020202020f},
                                      {0.0f, 0.0f}};
constexpr cJitterOffset kJitter8[] = {{-0.334818f, 0.435331f}, {0.286438f, -0.393495f}, {0.459462f, 0.141540f},
                                      {-0.414498f, -0.192829f}, {-0.183790f, 0.082102f}, {-0.079263f, -0.317383f},
                                      {0.102254f, 0.299133f},   {0.164216f, -0.054399f}};
constexpr cJitterOffset kJitter9[] = {{0.5f, 0.5f},
                                      {0.1666666666f, 0.9444444444f},
                                      {0.5f, 0.1666666666f},
                                      {0.5f, 0.8333333333f},
                                      {0.1666666666f, 0.2777777777f},
                                      {0.8333333333f, 0.3888888888f},
                                      {0.1666666666f, 0.6111111111f},
                                      {0.8333333333f, 0.7222222222f},
                                      {0.8333333333f, 0.0555555555f}};

// The index is the pass count, and from 1 on entry n must hold exactly n offsets, because
// JitterCamera takes the pass number as an index into it. Entries 0 and 1 share the single offset.
const std::array<std::span<const cJitterOffset>, 10> kJitterTable = {
    std::span<const cJitterOffset>(kJitter1), kJitter1, kJitter2, kJitter3, kJitter4,
    kJitter5, kJitter6, kJitter7, kJitter8, kJitter9};

} // namespace

std::span<const cJitterOffset> JitterTable(int32_t passCount)
{
  if (passCount < 0 || passCount > 9)
    passCount = 0;
  return kJitterTable[size_t(passCount)];
}

int32_t JitteredPassCount(int32_t qualityMask, int32_t animationPasses)
{
  // Only the two low bits count: a mask of 6 gives 7 passes. With low bits 0 or 1 the animation
  // setting decides, so 2 becomes 4 and 12 becomes 9. The result therefore has its own entry in
  // the jitter table.
  switch (qualityMask & 3) {
  case 2:
    return 7;
  case 3:
    return 9;
  default:
    return std::clamp(animationPasses, 4, 9);
  }
}

int32_t JitteredPassCount()
{
  const cProgramSettings &s = ProgramSettings();
  return JitteredPassCount(s.renderingQualityMask, s.animationAAPasses);
}

int32_t ArtisticPassCount(int32_t qualityMask)
{
  static constexpr int32_t kCounts[4] = {4, 4, 5, 9};
  // The mask keeps the index within 0 to 3, for a negative value too: -1 & 3 is 3, which answers
  // 9.
  return kCounts[qualityMask & 3];
}

void JitterCamera(const cVIEW_PARAM3D &camera, int32_t passCount, int32_t pass, int32_t width, int32_t height,
                  cVIEW_PARAM3D &out)
{
  // Copied before the checks, so a pass outside the table or an empty viewport still yields a
  // usable camera, just without a shift. As each pass starts from the caller's camera, the offsets
  // of a series never add up.
  out.CopyFrom(camera);
  const std::span<const cJitterOffset> table = JitterTable(passCount);
  if (pass < 0 || size_t(pass) >= table.size() || width <= 0 || height <= 0)
    return;
  // The visible range of -1 to 1 is two units across the viewport, so a pixel is 2/width of them.
  // An offset of 0.5 in a viewport 800 wide moves panX by 2 * 0.5 / 800 = 0.00125.
  out.panX += 2.0f * table[size_t(pass)].x / float(width);
  out.panY += 2.0f * table[size_t(pass)].y / float(height);
}

bool AccumulatePass(int32_t pass, int32_t passCount, float weight, bool showEveryPass)
{
  // The first pass replaces what the accumulation buffer held, so a series needs no clear of it.
  // The callers' weights of 1/n add up to 1: with four passes a white pixel gathers 0.25, 0.5,
  // 0.75 and 1.
  mdlt::GlAccum(pass == 0 ? GL_LOAD : GL_ACCUM, weight);
  if (pass == passCount - 1 || showEveryPass) {
    // This overwrites the colour buffer with the sum so far. The next pass clears that buffer and
    // draws afresh, while the sum itself stays in the accumulation buffer.
    mdlt::GlAccum(GL_RETURN, 1.0f);
    return true;
  }
  return false;
}

// ---- shared steps ---------------------------------------------------------------------------------

namespace {

// Null for a plain element, and also for a list of another class than cAtomList; the callers then
// treat it as an element without a cached box. The element itself must not be null.
cAtomList *AsGroup(cAtom *element)
{
  return element->IsList() ? dynamic_cast<cAtomList *>(element) : nullptr;
}

// Draws a whole list without culling and with flag 0, even while PlanViewDrawFlag is set. A null
// list draws nothing.
void DrawList(cAtomList *list)
{
  if (list)
    list->Draw(0);
}

} // namespace

void ViewportSize(int32_t &width, int32_t &height)
{
  // OpenGL answers x, y, width and height in this order. The zeros stand if the query writes
  // nothing, and JitterCamera then leaves the camera unshifted.
  GLint v[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, v);
  width = v[2];
  height = v[3];
}

void BeginShadedPictureState()
{
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(1, 1, 1, 1);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glShadeModel(GL_SMOOTH);
}

cMatrix3D CurrentModelView()
{
  cMatrix3D view;
  glGetDoublev(GL_MODELVIEW_MATRIX, view.m);
  return view;
}

void RefreshGroupBoxes(cIteratorListAux &walk)
{
  for (cAtom *e = walk.First(); e; e = walk.Next()) {
    cAtomList *group = AsGroup(e);
    if (!group || !group->modified)
      continue;
    // The box is emptied first so that nothing of the old extent remains in it. The flag is
    // cleared last: if the measuring throws, the group still counts as modified and is measured at
    // the next refresh.
    group->cachedBox.Reset();
    group->ExtentPoints(nullptr, group->cachedBox);
    group->modified = false;
  }
}

void DrawCulledLists(const cVIEW_PARAM3D &camera, cIteratorListAux &walk)
{
  const uint32_t flag = PlanViewDrawFlag ? kDrawFlagPlanView : 0;
  for (cAtom *e = walk.First(); e; e = walk.Next()) {
    // Only groups are tested. A plain element is drawn wherever it lies, and a group is judged by
    // its cached box alone, so RefreshGroupBoxes must have run since the last change or a visible
    // group may be dropped.
    if (cAtomList *group = AsGroup(e)) {
      const cBoundBox3D &b = group->cachedBox;
      const float box[6] = {b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ};
      if (!BoxTouchesFrustum(camera, box))
        continue;
    }
    e->Draw(flag);
  }
}

int32_t SetupSceneLights(cIteratorListAux &walk)
{
  // 8 is the least number of lights that fixed-function OpenGL guarantees, and it holds if the
  // query writes nothing.
  GLint maxLights = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
  glEnable(GL_LIGHTING);
  const float a = ProgramSettings().ambientIntensity;
  const float ambient[4] = {a, a, a, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  std::vector<cAtom *> elements;
  for (cAtom *e = walk.First(); e; e = walk.Next())
    elements.push_back(e);
  // The model-view matrix is read from OpenGL at this moment, so the pass's camera must already be
  // applied; otherwise the lights would be placed by the previous view.
  return SetupWalkLights(elements, CurrentModelView(), maxLights);
}

cAtom *FirstOfType(cAtomList *list, int32_t type)
{
  if (!list)
    return nullptr;
  for (cAtom *e = list->First(); e; e = e->next)
    if (e->TypeId() == type)
      return e;
  return nullptr;
}

bool DrawSkyBackground(cAtomList *auxList, const cVIEW_PARAM3D &camera)
{
  cAtom *sky = FirstOfType(auxList, ATOM_SKY3D);
  cSceneLighting *lighting = SceneLighting();
  // Without a sky element or scene lighting nothing is painted and the cleared background stays.
  // The sky goes in after the clear and before the elements, which then cover it.
  return sky && lighting && lighting->DrawSky(*sky, camera);
}

void DrawIntoTargetColour()
{
  GLint fbo = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
  // Binding 0 is the window's own framebuffer. Each name is valid for its kind of target only:
  // GL_BACK is an error on a framebuffer object, as an attachment is on the window.
  glDrawBuffer(fbo ? GL_COLOR_ATTACHMENT0 : GL_BACK);
}

// ---- hidden-line pictures -------------------------------------------------------------------------

namespace {

// The fill of a hidden-line pass: faces in their colours (flag 0x4) or depth only.
void HiddenLineFill(int32_t flags)
{
  if (flags & kHiddenLineFilled) {
    SetDrawMode(6, 0);
    glShadeModel(GL_FLAT);
  } else {
    // Faces now leave their depth but no colour, so the background shows where they hide
    // something. The mask stays off until HiddenLineEdges turns it on again; a colour clear in
    // between would do nothing.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    SetDrawMode(13, 1);
  }
}

// The edges over the fill: hidden ones in `grey` with flag 0x1, then the visible ones in black.
void HiddenLineEdges(cIteratorListAux &walk, const cVIEW_PARAM3D &camera, int32_t flags, float grey)
{
  glDisable(GL_POLYGON_OFFSET_FILL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  SetDrawMode(1, 0);
  // The edges test against the depth of the fill but must not change it. Hidden edges written
  // under GL_GREATER would push the stored depth back, and the black pass would then take them for
  // visible ones.
  glDepthMask(GL_FALSE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (flags & kHiddenLineGreyEdges) {
    glColor3f(grey, grey, grey);
    // Passes only where an edge lies behind the stored depth, which is where a face covers it. The
    // visible edges follow in black and so end up on top wherever the two meet.
    glDepthFunc(GL_GREATER);
    DrawList(walk.AuxList());
    DrawCulledLists(camera, walk);
  }
  glColor3i(0, 0, 0);
  glDepthFunc(GL_LEQUAL);
  DrawList(walk.AuxList());
  DrawCulledLists(camera, walk);
  // Depth writes have to be on again before the next pass, because glClear leaves the depth buffer
  // untouched while they are off.
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
}

} // namespace

void DrawHiddenLinePasses(cIteratorListAux &walk, cVIEW_PARAM3D &camera, int32_t flags)
{
  const float f = ProgramSettings().polygonOffset;
  camera.Apply();
  // A positive offset moves the filled faces away from the viewer, by f times their slope plus one
  // smallest depth step. Edges lying on those faces then pass GL_LEQUAL instead of flickering in
  // and out of them.
  glPolygonOffset(f, 1.0f);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_LIGHTING);
  if (!(flags & kHiddenLineKeepClear))
    glClearColor(1, 1, 1, 1);
  if (!(flags & kHiddenLineCleared))
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  if (flags & kHiddenLineFilled)
    DrawSkyBackground(walk.AuxList(), camera);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  HiddenLineFill(flags);
  DrawCulledLists(camera, walk);
  HiddenLineEdges(walk, camera, flags, 0.8f);
}

void DrawHiddenLineProgress(cIteratorListAux &walk, cVIEW_PARAM3D &camera, int32_t flags, RenderWindow window)
{
  const float f = ProgramSettings().polygonOffset;
  const int32_t n = JitteredPassCount();
  int32_t w = 0, h = 0;
  ViewportSize(w, h);
  cRenderProgress &progress = RenderProgress();
  glDisable(GL_LIGHTING);
  glClearColor(1, 1, 1, 1);
  cVIEW_PARAM3D jittered;
  for (int32_t i = 0; i < n; ++i) {
    progress.PassText(window, i + 1, n);
    JitterCamera(camera, n, i, w, h, jittered);
    jittered.Apply();
    glPolygonOffset(f, 1.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Needed before the clear: with depth writes off, the depths of the previous pass would
    // survive and hide parts of this one.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    HiddenLineFill(flags);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Fill and edges must use the same shifted camera that was applied above, or the edges would
    // not fit the depths and the culling would not fit the view.
    DrawCulledLists(jittered, walk);
    HiddenLineEdges(walk, jittered, flags, 0.9f);
    if (AccumulatePass(i, n, 1.0f / float(n), !(flags & kShowLastPassOnly)))
      progress.Notify(window, kRenderShownMessage);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
}

void DrawHiddenLineScene(cAtomList *mainList, cAtomList *auxList, cVIEW_PARAM3D &camera, int32_t flags, RenderWindow window)
{
  cDrawModeKeeper keepMode;
  struct cPlanViewScope {
    // Resets the flag on every way out, exceptions included. Left set, it would hand the plan-view
    // draw flag to the elements of the next shaded picture, which goes through DrawCulledLists
    // too.
    ~cPlanViewScope() { PlanViewDrawFlag = false; }
  } planView;
  PlanViewDrawFlag = camera.kind == kViewTop;
  if (PlanViewDrawFlag)
    UpdatePixelWorldSize(1.0);
  cIteratorListAux walk(mainList, auxList);
  // Once for the whole picture is enough, since the pass functions read the cached boxes and do
  // not refresh them. Whoever calls those functions directly has to do this first.
  RefreshGroupBoxes(walk);
  if (flags & kHiddenLineJittered)
    DrawHiddenLineProgress(walk, camera, flags, window);
  else
    DrawHiddenLinePasses(walk, camera, flags);
}

// ---- shaded picture with transparency -------------------------------------------------------------

namespace {

// The opaque and the transparent glass passes of the scene with camera `camera`.
void DrawShadedScene(cIteratorListAux &walk, const cVIEW_PARAM3D &camera)
{
  SetDrawMode(10, 2);
  SetupSceneLights(walk);
  DrawList(walk.AuxList());
  DrawCulledLists(camera, walk);
  CurrentTrap->EndPass();
  SetDrawMode(10, 0);
  DrawList(walk.AuxList());
  DrawCulledLists(camera, walk);
  CurrentTrap->EndPass();
}

// Multisampling off for the series unless "NO ANTIALIASING" is set, on again at its end (also
// when the series ends by an exception).
class cMultisampleOff {
public:
  // The decision is taken once and kept, so a settings change during the series cannot leave the
  // switch off. The destructor turns multisampling on only if this object turned it off; it does
  // not look up the state from before.
  explicit cMultisampleOff(bool when) : active(when && !(ProgramSettings().technoMask & kTechnoNoAntialiasing))
  {
    if (active)
      glDisable(GL_MULTISAMPLE);
  }
  ~cMultisampleOff()
  {
    if (active)
      glEnable(GL_MULTISAMPLE);
  }
  // A copy would switch multisampling on again at its own end, in the middle of the series.
  cMultisampleOff(const cMultisampleOff &) = delete;
  cMultisampleOff &operator=(const cMultisampleOff &) = delete;

private:
  bool active;
};

} // namespace

int32_t RenderJitteredPasses(cAtomList *mainList, cAtomList *auxList, const cFogParam *fog, cVIEW_PARAM3D &camera,
                             int32_t flags, RenderWindow window)
{
  cDrawModeKeeper keepMode;
  cIteratorListAux walk(mainList, auxList);
  BeginShadedPictureState();
  DrawIntoTargetColour();
  if (fog)
    fog->Apply();
  RefreshGroupBoxes(walk);

  // Only the low eight bits choose the form: flags of 0x100 alone still give the single pass,
  // which uses neither the accumulation buffer nor the progress window.
  if ((flags & kPassCountBits) == 0) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSkyBackground(auxList, camera);
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
    camera.Apply();
    DrawShadedScene(walk, camera);
    return 1;
  }

  const int32_t n = JitteredPassCount();
  int32_t w = 0, h = 0;
  ViewportSize(w, h);
  cRenderProgress &progress = RenderProgress();
  int32_t done = 0;
  {
    // The inner block ends this object's life before the closing message goes out, so
    // multisampling is back on when the window handles it.
    cMultisampleOff multisample(true);
    cVIEW_PARAM3D jittered;
    for (int32_t i = 0; i < n; ++i) {
      progress.PassText(window, i + 1, n);
      JitterCamera(camera, n, i, w, h, jittered);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glFrontFace(GL_CCW);
      glDisable(GL_CULL_FACE);
      jittered.Apply();
      // The sky with the caller's camera; it gives back every matrix it changes.
      DrawSkyBackground(auxList, camera);
      DrawShadedScene(walk, jittered);
      ++done;
      if (AccumulatePass(i, n, 1.0f / float(n), !(flags & kShowLastPassOnly)))
        progress.Notify(window, kRenderShownMessage);
      // Asked after the pass has been accumulated, so at least one pass is always complete. An Esc
      // during the third of seven passes makes the function answer 3.
      if (progress.StopRequested())
        break;
    }
  }
  // Sent after a stopped series as well as a full one, so the window can rely on it as the end
  // mark.
  progress.Notify(window, kRenderTextMessage);
  return done;
}
