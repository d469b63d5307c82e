// The drawing interface through which every 3D element draws, the process-wide drawing state and the mode table.
#pragma once

#include "TrapVertex.h"

#include <cstdint>

class cAtom;
class cColor3D;
class cGlMacro;
struct CapturedTriangle;

// An interleaved vertex array as elements hand it to SetVertexArray: records of 8 floats
// (s, t, normal x, y, z, x, y, z). `count` is the number of records when known (0 = unknown);
// the emulated drawing skips indices at or beyond a known count.
struct cInterleavedArray {
  const float *vertices = nullptr;
  int32_t count = 0;
};

// The drawing interface. The base class is the plain mode (mode 0): it forwards every call to
// OpenGL, draws polygons as outlines and every material in one grey. Derived classes turn the
// same calls into shading, picking, bounds, capture or export. The virtual operations stay in
// this order (the slot order of the interface); per-vertex operations never allocate.
//
// Protocol of an element's drawing: BeginElement (stop when it answers false); SetMaterial;
// PushMatrix / PopMatrix around transforms; per primitive one Begin…, per vertex optionally
// Normal and TexCoord before the vertex, then End. A general polygon with holes is BeginContour,
// vertices, BeginContour (or a vertex with the new-contour flag) for each further contour,
// vertices, and one End.
class cGlTrapCall {
public:
  constexpr cGlTrapCall() = default;
  cGlTrapCall(const cGlTrapCall &) = delete;
  cGlTrapCall &operator=(const cGlTrapCall &) = delete;

  virtual void SetGrayLevel(uint8_t level);          // keeps the grey of the plain and black-and-white modes
  virtual bool BeginElement(cAtom *element);          // false: the element does not draw in this mode
  virtual CapturedTriangle *TakeTriangles();          // triangle capture only; null here
  virtual cGlMacro *TakeMacro();                      // primitive capture only; null here (caller owns it)
  virtual ~cGlTrapCall();
  virtual void BeginMode();                           // resets the per-drawing state (called by SetDrawMode)
  virtual void EndMode();                             // called on the mode being left
  virtual void Release();                             // frees captured data
  virtual void LoadIdentity();
  virtual void LoadMatrix(const double m[16]);        // column-major, as OpenGL
  virtual void MultMatrix(const double m[16]);
  virtual void Translate(double x, double y, double z);
  virtual void Scale(double x, double y, double z);
  virtual void PushMatrix();
  virtual void PopMatrix();
  virtual void SetVertexArray(const cInterleavedArray &array);
  virtual void DrawElements(int32_t kind, int32_t count, const uint32_t *indices); // kind: GL primitive
  virtual void DrawArrays(int32_t kind, int32_t first, int32_t count);
  virtual void BeginLineLoop();
  virtual void BeginPoints();
  virtual void BeginLines();
  virtual void BeginLineStrip();
  virtual void BeginTriangles();
  virtual void BeginTriangleFan();
  virtual void BeginContour();                        // starts a contour of a general polygon
  virtual void BeginTriangleStrip();
  virtual void BeginQuadStrip();
  virtual void BeginQuads();
  virtual void BeginPolygon();                        // a convex polygon
  virtual void End();
  virtual void VertexEdge(const float p[3], bool newContour);
  virtual void Vertex3fv(const float p[3]);
  virtual void Vertex3d(double x, double y, double z, bool newContour);
  virtual void Normal(const float n[3]);
  virtual void TexCoord(double s, double t);
  virtual void SetTexGenPlanes(const float *sPlane, const float *tPlane); // float[4] each, may be null
  virtual void SetMaterial(const cColor3D *material, bool ignoreAspect);
  virtual void EnableTexture(bool on);
  virtual void SetTwoSided(bool on);
  virtual void SetFrontFaceCW(bool clockwise);
  // Two-sided lighting with counter-clockwise front faces: the two sides are told apart by that
  // winding, whatever front faces the page or the last element left.
  void SetTwoSidedCounterClockwise()
  {
    SetTwoSided(true);
    SetFrontFaceCW(false);
  }
  virtual void LineWidth(float pixels);
  virtual void Color(double r, double g, double b);   // 0 to 1
  virtual bool GetFrameResult();                      // window selection: the current element's verdict
  virtual void SetFrameRect(const float *rect);       // window x0, y0, x1, y1, or null
  virtual void SetLightPosition(double x, double y, double z);
  virtual void EndPass();
  virtual void DrawQueryVisibility(cAtom *element, int32_t arg, int32_t layer, bool query);

  // Sends record i of TrapVertexArray through this object's own TexCoord, Normal and Vertex3fv,
  // so the mode's per-vertex handling applies (array emulation). Records outside a known array
  // size are skipped.
  void ArrayVertex(int64_t i);

  // The next record of the shared vertex store for this object (its ring index moves on).
  TrapVertex &NextTrapVertex() { return TrapVertices().At(ringIndex++); }
  // The next record, at (x, y, z) with the current normal and texture coordinates (marked explicit
  // unless they come from the generation planes).
  TrapVertex &NextTrapVertexAt(double x, double y, double z)
  {
    TrapVertex &v = NextTrapVertex();
    v.x = x;
    v.y = y;
    v.z = z;
    v.nx = normal[0];
    v.ny = normal[1];
    v.nz = normal[2];
    v.s = s;
    v.t = t;
    v.flags = texGen ? 0 : kTrapVertexExplicitTex;
    return v;
  }

  // Called after each primitive a mode ends on OpenGL (outside glBegin/glEnd): every
  // PrimitivesPerFlush() of them the commands so far are flushed, so that a software renderer's
  // raster threads start on them while the rest is still being sent (it otherwise rasterises
  // only when its command store fills or the picture is shown). Flushing changes no pixel.
  static void PrimitiveEnded();

  // Per-drawing state, read by the modes and the tessellation helpers.
  int32_t ringIndex = 0;          // next record of the vertex store that this object writes
  bool texGen = false;            // texture coordinates come from two generation planes
  bool fixedAlpha = false;        // shaded modes give every material `alpha`
  float normal[3] = {0, 0, 1};    // current normal
  float s = 0, t = 0;             // current texture coordinates
  uint8_t grayLevel = 0;          // the grey of the plain mode
  float alpha = 1;                // 0 to 1, used while fixedAlpha is set
  bool polygonOpen = false;       // a general polygon (contours) is being received
};

// ---- process-wide drawing state (user-interface thread only) --------------------------------

// The primitives between two flushes of PrimitiveEnded (0: never flush) and the number of
// flushes it has made so far.
int32_t PrimitivesPerFlush();
void SetPrimitivesPerFlush(int32_t count);
uint64_t PrimitiveFlushes();

inline constexpr int32_t kDrawModeCount = 19; // modes 0 to 18; the numbers are stored in documents

extern cGlTrapCall *CurrentTrap;  // the object of the current drawing mode
extern int32_t CurrentDrawMode;   // its number
// 0 outside transparency passes; 1 opaque pass; 2 transparent and specular passes. Elements
// with several materials draw in pass 1 only their opaque parts, in pass 2 only the others.
extern int32_t TransparencyPass;
using ShaderHookFn = void (*)(int32_t);
extern ShaderHookFn ShaderHook;   // notified by the shader mode; SetDrawMode resets it
extern cInterleavedArray TrapVertexArray; // the array last given to SetVertexArray

// Hands a mode object its flags and callback after SetDrawMode began it (mode-specific meaning:
// texture and stipple switches, an output file, a receiver function).
using DrawModeFlagsFn = void (*)(cGlTrapCall *object, uint64_t flags, void *callback);

// Installs the object of a drawing mode (1 to 18; mode 0 is the plain mode and fixed) and answers
// the object it replaces. The mode classes register their static objects at start-up; a mode
// without an object is refused by SetDrawMode. Registering null empties the slot.
cGlTrapCall *RegisterDrawMode(int32_t mode, cGlTrapCall *object, DrawModeFlagsFn applyFlags = nullptr);
// The object of a mode, or null for an empty slot or a number outside 0 to 18.
cGlTrapCall *DrawModeObject(int32_t mode);
// The plain mode's object (mode 0).
cGlTrapCall &PlainTrap();

// Selects a drawing mode: ends the current one, begins the new one (also when it is the same),
// resets TransparencyPass and ShaderHook, then hands the mode its flags. The previous mode is not
// restored: callers keep CurrentDrawMode and select it again when done. A number outside 0 to 18
// (documents store it) or a mode whose object is not installed is refused with a trace line and
// answers false; the current mode then stays as it was.
bool SetDrawMode(int32_t mode, uint64_t flags = 0, void *callback = nullptr);

// The flags and callback the current mode was selected with.
extern uint64_t CurrentDrawFlags;
extern void *CurrentDrawCallback;
// Counts the modes selected so far (every successful SetDrawMode).
uint64_t DrawModeSelections();

// Everything that makes up the drawing mode in force: the mode with its flags and callback, the
// pass state set with it, and what callers set on the mode's object after selecting it (grey
// level, fixed alpha). Saved and restored by the context guard around code that draws elsewhere.
struct cDrawModeState {
  int32_t mode = 0;
  cGlTrapCall *trap = nullptr;
  uint64_t flags = 0;
  void *callback = nullptr;
  int32_t transparencyPass = 0;
  ShaderHookFn shaderHook = nullptr;
  uint64_t selections = 0; // DrawModeSelections() when saved
  uint8_t grayLevel = 0;
  bool fixedAlpha = false;
  float alpha = 1;
};
cDrawModeState SaveDrawModeState();
// Puts the saved state back. The mode is selected again (with its flags and callback) only when
// another mode was selected since it was saved; otherwise the mode object keeps its state as it
// is (an open polygon, its ring index), and only the pass state comes back.
void RestoreDrawModeState(const cDrawModeState &state);
