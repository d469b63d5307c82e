// The plain drawing mode (straight OpenGL), the mode table and SetDrawMode.
#include "cGlTrapCall.h"

#include "CurveEmitters.h"
#include "ProgramSettings.h"
#include "QueryVisibility.h"
#include "TraceOutput.h"
#include "cAtom.h"

#include <epoxy/gl.h>

namespace {

// A do-nothing target, so that ShaderHook points at a callable function at start and after every
// mode change.
void NoShaderHook(int32_t) {}

// The plain mode needs no construction code, so its object is ready before any initialiser runs.
constinit cGlTrapCall g_plainTrap;

struct ModeSlot {
  cGlTrapCall *object = nullptr;
  DrawModeFlagsFn applyFlags = nullptr;
};
// Slot 0 is filled and the others are null until RegisterDrawMode. Constant initialisation comes
// before any start-up code, so a mode registered by another file's initialiser is not overwritten
// here.
constinit ModeSlot g_modes[kDrawModeCount] = {{&g_plainTrap, nullptr}};

// The core's curve emitters send their points to the current drawing mode through this hook.
void VertexToCurrentTrap(double x, double y, double z) { CurrentTrap->Vertex3d(x, y, z, false); }
// The variable exists for the side effect of its initialiser: the comma expression installs the
// hook at start-up and then yields true.
[[maybe_unused]] const bool g_trapHookInstalled = (SetTrapVertexHook(VertexToCurrentTrap), true);

} // namespace

constinit cGlTrapCall *CurrentTrap = &g_plainTrap;
int32_t CurrentDrawMode = 0;
int32_t TransparencyPass = 0;
ShaderHookFn ShaderHook = NoShaderHook;
cInterleavedArray TrapVertexArray;
uint64_t CurrentDrawFlags = 0;
void *CurrentDrawCallback = nullptr;

namespace {
// Counts mode changes, so that a restore can tell a mode left and selected again from one never
// left, although CurrentTrap is the same in both cases.
uint64_t g_selections = 0;
} // namespace

uint64_t DrawModeSelections() { return g_selections; }

// The grey level and the alpha values are read from the current object because they live there and
// not in globals.
cDrawModeState SaveDrawModeState()
{
  cDrawModeState s;
  s.mode = CurrentDrawMode;
  s.trap = CurrentTrap;
  s.flags = CurrentDrawFlags;
  s.callback = CurrentDrawCallback;
  s.transparencyPass = TransparencyPass;
  s.shaderHook = ShaderHook;
  s.selections = g_selections;
  s.grayLevel = CurrentTrap->grayLevel;
  s.fixedAlpha = CurrentTrap->fixedAlpha;
  s.alpha = CurrentTrap->alpha;
  return s;
}

void RestoreDrawModeState(const cDrawModeState &state)
{
  // Comparing objects alone is not enough. If a state is saved at count 7 and the mode is switched
  // away and back, the count is 9 with the same object, whose BeginMode may have reset its values.
  // An unchanged count skips the costly reselection.
  if (g_selections != state.selections || CurrentTrap != state.trap) {
    if (!SetDrawMode(state.mode, state.flags, state.callback))
      return;
    // Must follow SetDrawMode, because a BeginMode such as the plain mode's clears the grey level
    // and fixedAlpha.
    CurrentTrap->grayLevel = state.grayLevel;
    CurrentTrap->fixedAlpha = state.fixedAlpha;
    CurrentTrap->alpha = state.alpha;
  }
  // Set last, since SetDrawMode resets both, and also when no reselection was needed, as either
  // may have been changed on its own.
  TransparencyPass = state.transparencyPass;
  ShaderHook = state.shaderHook;
}

// ---- vertex store -------------------------------------------------------------------------------

void cTrapVertexStore::Grow(size_t page)
{
  // Adds pages up to and including index `page`: Grow(2) on an empty store makes three. The vector
  // holds pointers, so its growth moves no page and vertex addresses stay valid.
  while (pages.size() <= page)
    pages.push_back(std::make_unique<TrapVertex[]>(kPageSize));
}

constinit cTrapVertexStore TrapVertexStore;

// ---- mode table -----------------------------------------------------------------------------------

cGlTrapCall &PlainTrap() { return g_plainTrap; }

// Mode 0 is refused, so the plain mode stays available as the fallback. A null object empties the
// slot. The table does not own its objects: the previous one goes back to the caller.
cGlTrapCall *RegisterDrawMode(int32_t mode, cGlTrapCall *object, DrawModeFlagsFn applyFlags)
{
  if (mode < 1 || mode >= kDrawModeCount) {
    TracePrintf("RegisterDrawMode - mode %d cannot be registered\n", mode);
    return nullptr;
  }
  cGlTrapCall *old = g_modes[mode].object;
  g_modes[mode] = {object, object ? applyFlags : nullptr};
  if (old && CurrentTrap == old) {
    // The current mode lost its object: fall back to the plain mode rather than keep a pointer
    // its owner may free.
    CurrentTrap = &g_plainTrap;
    CurrentDrawMode = 0;
  }
  return old;
}

cGlTrapCall *DrawModeObject(int32_t mode)
{
  if (mode < 0 || mode >= kDrawModeCount)
    return nullptr;
  return g_modes[mode].object;
}

// The target is looked up before anything changes, so a false return leaves the current mode
// running. Otherwise the old mode ends before the new one begins, even when both are the same
// object.
bool SetDrawMode(int32_t mode, uint64_t flags, void *callback)
{
  cGlTrapCall *next = DrawModeObject(mode);
  if (!next) {
    if (mode < 0 || mode >= kDrawModeCount)
      TracePrintf("SetDrawMode - invalid drawing mode %d\n", mode);
    else
      TracePrintf("SetDrawMode - drawing mode %d is not available\n", mode);
    return false;
  }
  TransparencyPass = 0;
  try {
    CurrentTrap->EndMode();
  } catch (...) {
    // A mode that fails as it ends is left all the same, for the plain mode: what its callback
    // points at (an export's outputs) may go with the exception, and no later restore may select
    // it again.
    CurrentTrap = &g_plainTrap;
    g_plainTrap.BeginMode();
    CurrentDrawMode = 0;
    CurrentDrawFlags = 0;
    CurrentDrawCallback = nullptr;
    ShaderHook = NoShaderHook;
    ++g_selections;
    throw;
  }
  // Switched before BeginMode, so anything that call sends through CurrentTrap reaches the new
  // object.
  CurrentTrap = next;
  next->BeginMode();
  CurrentDrawMode = mode;
  CurrentDrawFlags = flags;
  CurrentDrawCallback = callback;
  ShaderHook = NoShaderHook;
  ++g_selections;

  // The pass state of the shader and glass modes belongs to the process, not to their objects.
  if (mode == 9) {
    TransparencyPass = (flags & 2) ? 1 : 0;
  } else if (mode == 10) {
    // Flag 2 wins over flag 4: flags 6 select pass 1. Flag 4 alone selects pass 2 and leaves the
    // OpenGL state as it stands.
    if (flags & 2) {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
      TransparencyPass = 1;
    } else if (flags & 4) {
      TransparencyPass = 2;
    } else {
      // The source is weighted by one minus its alpha, so alpha here means transparency: at 0.25
      // the result is 0.75 of the new colour plus 0.25 of what is already there.
      glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
      glEnable(GL_BLEND);
      // Depth is still tested but not written, so a blended face does not hide those drawn behind
      // it later.
      glDepthMask(GL_FALSE);
      TransparencyPass = 2;
    }
  }
  // Runs last, so the mode's own handler sees the new globals and can override the pass and the
  // hook set above.
  if (g_modes[mode].applyFlags)
    g_modes[mode].applyFlags(next, flags, callback);
  return true;
}

// ---- flushes while drawing ------------------------------------------------------------------------

namespace {
// About a tenth of a large drawing's first pass: few enough flushes to cost nothing, many enough
// for the raster threads to overlap the sending.
int32_t g_primitivesPerFlush = 4096;
int32_t g_primitivesSinceFlush = 0;
uint64_t g_primitiveFlushes = 0;
} // namespace

int32_t PrimitivesPerFlush() { return g_primitivesPerFlush; }
// Zero or a negative count turns the flushes off. The running count restarts, so a new interval is
// measured in full.
void SetPrimitivesPerFlush(int32_t count)
{
  g_primitivesPerFlush = count > 0 ? count : 0;
  g_primitivesSinceFlush = 0;
}
uint64_t PrimitiveFlushes() { return g_primitiveFlushes; }

void cGlTrapCall::PrimitiveEnded()
{
  // With 4096 set, the 4096th call flushes. While flushes are off, the short circuit leaves the
  // counter alone.
  if (g_primitivesPerFlush <= 0 || ++g_primitivesSinceFlush < g_primitivesPerFlush)
    return;
  g_primitivesSinceFlush = 0;
  ++g_primitiveFlushes;
  glFlush();
}

// ---- the plain mode ---------------------------------------------------------------------------------

cGlTrapCall::~cGlTrapCall() = default;

void cGlTrapCall::SetGrayLevel(uint8_t level) { grayLevel = level; }
bool cGlTrapCall::BeginElement(cAtom *) { return true; }
CapturedTriangle *cGlTrapCall::TakeTriangles() { return nullptr; }
cGlMacro *cGlTrapCall::TakeMacro() { return nullptr; }

void cGlTrapCall::BeginMode()
{
  ringIndex = 0;
  polygonOpen = false;
  texGen = false;
  fixedAlpha = false;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  grayLevel = 0;
}

void cGlTrapCall::EndMode() {}
void cGlTrapCall::Release() {}

void cGlTrapCall::LoadIdentity() { glLoadIdentity(); }
void cGlTrapCall::LoadMatrix(const double m[16]) { glLoadMatrixd(m); }
void cGlTrapCall::MultMatrix(const double m[16]) { glMultMatrixd(m); }
void cGlTrapCall::Translate(double x, double y, double z) { glTranslated(x, y, z); }
void cGlTrapCall::Scale(double x, double y, double z) { glScaled(x, y, z); }
void cGlTrapCall::PushMatrix() { glPushMatrix(); }
void cGlTrapCall::PopMatrix() { glPopMatrix(); }

void cGlTrapCall::SetVertexArray(const cInterleavedArray &array)
{
  // Kept under either setting, because ArrayVertex reads it when OpenGL is not given the array.
  TrapVertexArray = array;
  if (ProgramSettings().UseInterleavedArrays())
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, array.vertices);
}

// Sends one array vertex through the virtual calls, so a derived mode receives it in its own
// overrides. An index out of range is skipped silently; a count of 0 switches off the upper check.
// The 64-bit index keeps first + i from overflowing.
void cGlTrapCall::ArrayVertex(int64_t i)
{
  const cInterleavedArray &a = TrapVertexArray;
  if (!a.vertices || i < 0 || (a.count > 0 && i >= a.count))
    return;
  // Eight floats per vertex: vertex 3 starts at float 24, with its normal at 26 and its position
  // at 29. The position goes last because a vertex takes the texture coordinates and normal
  // current at that moment.
  const float *v = a.vertices + 8 * i; // T2F N3F V3F
  TexCoord(v[0], v[1]);
  Normal(v + 2);
  Vertex3fv(v + 5);
}

void cGlTrapCall::DrawElements(int32_t kind, int32_t count, const uint32_t *indices)
{
  if (count > 0 && !indices)
    return;
  // OpenGL reads the array itself here, so SetVertexArray must have run under the same setting,
  // and the indices bypass ArrayVertex's range check.
  if (ProgramSettings().UseInterleavedArrays()) {
    if (count > 0)
      glDrawElements(kind, count, GL_UNSIGNED_INT, indices);
    return;
  }
  glBegin(kind);
  for (int32_t i = 0; i < count; ++i)
    ArrayVertex(indices[i]);
  glEnd();
}

void cGlTrapCall::DrawArrays(int32_t kind, int32_t first, int32_t count)
{
  if (ProgramSettings().UseInterleavedArrays()) {
    if (count > 0)
      glDrawArrays(kind, first, count);
    return;
  }
  glBegin(kind);
  for (int32_t i = 0; i < count; ++i)
    ArrayVertex(int64_t(first) + i);
  glEnd();
}

void cGlTrapCall::BeginLineLoop() { glBegin(GL_LINE_LOOP); }
void cGlTrapCall::BeginPoints() { glBegin(GL_POINTS); }
void cGlTrapCall::BeginLines() { glBegin(GL_LINES); }
void cGlTrapCall::BeginLineStrip() { glBegin(GL_LINE_STRIP); }
void cGlTrapCall::BeginTriangles() { glBegin(GL_TRIANGLES); }
void cGlTrapCall::BeginTriangleFan() { glBegin(GL_TRIANGLE_FAN); }

// Plain mode: each contour of a general polygon is its own line loop.
void cGlTrapCall::BeginContour()
{
  // A further contour first closes the loop before it. The first has none to close, and a glEnd
  // without a glBegin is an OpenGL error.
  if (polygonOpen)
    glEnd();
  polygonOpen = true;
  glBegin(GL_LINE_LOOP);
}

void cGlTrapCall::BeginTriangleStrip() { glBegin(GL_TRIANGLE_STRIP); }
void cGlTrapCall::BeginQuadStrip() { glBegin(GL_QUAD_STRIP); }
void cGlTrapCall::BeginQuads() { glBegin(GL_QUADS); }
// Leaves polygonOpen unset, so a new-contour flag on a later vertex is ignored and the outline
// stays one loop.
void cGlTrapCall::BeginPolygon() { glBegin(GL_LINE_LOOP); }

void cGlTrapCall::End()
{
  // Cleared so that the next polygon's BeginContour does not end a loop that is already closed.
  polygonOpen = false;
  glEnd();
  PrimitiveEnded();
}

void cGlTrapCall::VertexEdge(const float p[3], bool newContour)
{
  // The flag counts only inside a polygon opened by BeginContour; the vertex then becomes the
  // first of the new loop.
  if (newContour && polygonOpen)
    BeginContour();
  glVertex3fv(p);
}

void cGlTrapCall::Vertex3fv(const float p[3]) { glVertex3fv(p); }

void cGlTrapCall::Vertex3d(double x, double y, double z, bool newContour)
{
  if (newContour && polygonOpen)
    BeginContour();
  glVertex3d(x, y, z);
}

// Only stored, not sent to OpenGL: BeginMode has turned lighting off.
void cGlTrapCall::Normal(const float n[3])
{
  normal[0] = n[0];
  normal[1] = n[1];
  normal[2] = n[2];
}

void cGlTrapCall::TexCoord(double sCoord, double tCoord)
{
  s = static_cast<float>(sCoord);
  t = static_cast<float>(tCoord);
  texGen = false;
}

// The planes are ignored; only the flag is kept, until TexCoord or BeginMode clears it.
void cGlTrapCall::SetTexGenPlanes(const float *, const float *) { texGen = true; }

// Ignores the material: everything is drawn in the mode's single grey, which BeginMode sets to
// black.
void cGlTrapCall::SetMaterial(const cColor3D *, bool) { glColor3ub(grayLevel, grayLevel, grayLevel); }

void cGlTrapCall::EnableTexture(bool) {}
void cGlTrapCall::SetTwoSided(bool) {}
void cGlTrapCall::SetFrontFaceCW(bool) {}

void cGlTrapCall::LineWidth(float pixels)
{
  const cProgramSettings &settings = ProgramSettings();
  // Widths are scaled only while printing: with a factor of 3, a 2 pixel line becomes 6.
  glLineWidth(settings.printing ? pixels * settings.lineWidthPrinting : pixels);
}

void cGlTrapCall::Color(double r, double g, double b) { glColor3d(r, g, b); }
bool cGlTrapCall::GetFrameResult() { return false; }
void cGlTrapCall::SetFrameRect(const float *) {}
void cGlTrapCall::SetLightPosition(double, double, double) {}
void cGlTrapCall::EndPass() {}

// Without occlusion queries (the picking modes bring them) the element simply draws.
void cGlTrapCall::DrawQueryVisibility(cAtom *element, int32_t arg, int32_t layer, bool query)
{
  DrawQueryVisibilityGl(element, arg, layer, query);
}
