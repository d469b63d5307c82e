// The matrix element: a 3D element whose unit shape a 4x4 placement matrix places, and the drawing helpers of the unit primitives.
#pragma once

#include "Vectors.h"
#include "cAtom3D.h"
#include "cMatrix3D.h"

#include <cstdint>

// Drawing flag bit that asks the sphere, cylinder and torus for outlines in the primitive-capture mode.
inline constexpr uint32_t kDrawFlagOutlineCapture = 0x8;
// Drawing flag bit of outlines cut by a section plane (the hidden-line drawing's "Coupe"): solids
// drawn as wires draw every face instead, so that each face the plane crosses gives its cut line
// and the section closes.
inline constexpr uint32_t kDrawFlagSectionOutlines = 0x20;

// Drawing modes the primitives tell apart (numbers of SetDrawMode).
enum : int32_t {
  kModeBounds = 2,
  kModeLit = 6,
  kModeLitShader = 9,
  kModeGlass = 10,
  kModeTriangleCapture = 11,
  kModePrimitiveCapture = 12,
  kModeBlackWhite = 13,
  kModeShadowVolume = 14,
  kModeFunction = 17,
};

inline constexpr double kPi = 3.14159265359;
inline constexpr double kTwoPi = 6.28318530718;

// Abstract base of the elements placed by a matrix. A local point p lands at p x m_matrix (row
// vector, translation in elements 12 to 14). Kinds describe a fixed unit shape and keep only plain
// fields, so copies are shallow apart from name and text (which cAtom owns).
class cAtomMat3D : public cAtom3D {
public:
  // "[virtual ATOM3D]", the element fields, the matrix.
  void Dump() override;
  // The unit cube (0,0,0)-(1,1,1) as twelve edges under the matrix.
  void Draw(uint32_t flags) override;
  // The eight unit-cube corners under the matrix.
  void EnumPoints() override;
  // m_matrix = m_matrix x T, and roty follows while RotateWithTransform is set.
  void Transform3D(const cMatrix3D &transform) override;
  // The eight unit-cube corners under m_matrix (x outer).
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Header, material record, matrix record.
  bool Save(cVirtualArc &arc) override;
  // Header, material record, matrix record. A 16-double matrix holding a NaN or an infinity reads
  // as the identity (older writers left such matrices); the row and scale forms must be finite.
  bool Load(cVirtualArc &arc) override;
  bool CanModify(int32_t, intptr_t) override { return false; }
  // "getMatrixScale", "getMatrix" and "setMatrix", then the common element methods.
  int LuaMethod(lua_State *state, const char *name) override;

  // Header fields (not the serial number), material and matrix of another matrix element.
  void CopyFrom(const cAtomMat3D &other);

  // How large the unit shape appears in the view being drawn: the largest spread in x or y, in
  // normalised device coordinates (the view spans -1 to 1), of the six points +-1 on each local
  // axis under m_matrix x the view's clip matrix; 1e12 when one of them lies in the eye plane.
  // Allocates nothing: it runs once per element on every redraw.
  float ScreenSize() const;

  cMatrix3D m_matrix; // placement

protected:
  cAtomMat3D() = default;

  // "[KEYWORD]" of the type id, then the base dump: the dump of kinds without own fields.
  void MatrixElementDump();
};

// ---- drawing helpers (all through the current drawing mode) ----------------------------------------

// Segment count from a screen-size product: truncated toward zero, clamped to lo..hi. A product
// that is not a number (a degenerate matrix) gives lo.
int TessellationCount(float product, int lo, int hi);

// The material to the current mode, without and with texture-generation planes.
void ApplyMaterial(const cColor3D &material);
void ApplyMaterialTextured(const cColor3D &material, const float sPlane[4], const float tPlane[4], bool ignoreAspect);
// True when the material asks for texture coordinates (a texture or an effect).
bool MaterialWantsTexture(const cColor3D &material);

// The twelve edges of the unit cube: two line loops (x = 0, x = 1) and four lines.
void DrawUnitCubeWire();
// The six faces of the unit cube as quads with normals and texture-generation planes.
void DrawUnitCubeSolid();
// One convex polygon of four float points.
void DrawQuadPolygon(const cVector3D &a, const cVector3D &b, const cVector3D &c, const cVector3D &d);
// Each component c becomes 1/c when |c| > 2^-23, else 1.
void Vec3Reciprocal(cVector3D &v);
