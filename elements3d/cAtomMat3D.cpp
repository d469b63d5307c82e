// The matrix element base: placement, record, extent, screen size, script methods and the unit-cube drawing helpers.
#include "cAtomMat3D.h"

#include "Elements3DServices.h"
#include "ExtentPass.h"
#include "PickContext.h"
#include "ScriptHost.h"
#include "TraceOutput.h"
#include "cGlTrapCall.h"
#include "cVIEW_PARAM3D.h"
#include "cVirtualArc.h"

#include <cmath>
#include <cstring>

// ---- protocol ------------------------------------------------------------------------------------

void cAtomMat3D::Dump()
{
  TracePrintf("[virtual ATOM3D]\n");
  DumpBase();
  Matrix3DTrace(m_matrix);
}

void cAtomMat3D::MatrixElementDump()
{
  // The call below names the class, which bypasses virtual dispatch: a kind whose own Dump
  // forwards to this helper would otherwise be entered again without end.
  TracePrintf("[%s]\n", AtomTypeName(TypeId()));
  cAtomMat3D::Dump();
}

void cAtomMat3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  // A false answer leaves before the matrix push, so the push and pop below stay paired on both
  // paths.
  if (!trap->BeginElement(this))
    return;
  ApplyMaterial(material);
  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  DrawUnitCubeWire();
  trap->PopMatrix();
}

void cAtomMat3D::EnumPoints()
{
  // The three low bits of i are the x, y and z of a corner: i = 5 is binary 101 and gives (1, 0,
  // 1). The corner is then moved in place by m_matrix before it is emitted.
  for (int i = 0; i < 8; ++i) {
    cVector3D corner{float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)};
    Matrix3DTransformPoint(m_matrix, corner);
    EmitPickPoint(corner.x, corner.y, corner.z, 0);
  }
}

void cAtomMat3D::Transform3D(const cMatrix3D &transform)
{
  // The new transform multiplies from the right, so with row vectors it acts after the placement
  // already held: p x m_matrix x T.
  Matrix3DMultiply(m_matrix, transform);
  cAtom::Transform3D(transform); // roty
}

void cAtomMat3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  // AddExtentPoint receives bare local corners; the matrices and the box are handed to the pass
  // instead, which therefore has to stay alive until the loop ends.
  cExtentPass pass(&m_matrix, outer, box);
  for (int i = 0; i < 8; ++i)
    AddExtentPoint(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
}

bool cAtomMat3D::Save(cVirtualArc &arc)
{
  // The order of the three parts is the record format and must match Load. The chain stops at the
  // first part that fails.
  return SaveHeader(arc) && material.Save(arc) && Matrix3DSave(m_matrix, arc);
}

bool cAtomMat3D::Load(cVirtualArc &arc)
{
  if (!LoadHeader(arc) || !material.Load(arc) || !Matrix3DLoad(m_matrix, arc))
    return false;
  // The 16-double form already reads a non-finite matrix as the identity; the row and scale forms
  // keep what they read, and a NaN there would reach every tessellation count and extent.
  for (double value : m_matrix.m)
    if (!std::isfinite(value))
      return false;
  return true;
}

void cAtomMat3D::CopyFrom(const cAtomMat3D &other)
{
  CopyHeader(other);
  material.Assign(other.material);
  m_matrix = other.m_matrix;
}

float cAtomMat3D::ScreenSize() const
{
  // Rows of m_matrix x clip: the image of +-e_k is row 3 +- row k.
  const cMatrix3D &V = CurrentViewMatrices.clip;
  // The product is formed in double and narrowed to float after each sum. With row vectors, row 3
  // is the image of the local origin and rows 0 to 2 are the images of the axis directions.
  double M[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      M[4 * r + c] = m_matrix.m[4 * r] * V.m[c] + m_matrix.m[4 * r + 1] * V.m[4 + c] +
                     m_matrix.m[4 * r + 2] * V.m[8 + c] + m_matrix.m[4 * r + 3] * V.m[12 + c];
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < 6; ++i) {
    // Consecutive values of i share an axis: 0 and 1 are -x and +x, 4 and 5 are -z and +z. For i =
    // 5 the point is row 3 plus row 2.
    const int axis = i >> 1;
    const double sign = (i & 1) ? 1.0 : -1.0;
    const float X = float(M[12] + sign * M[4 * axis]);
    const float Y = float(M[13] + sign * M[4 * axis + 1]);
    const float W = float(M[15] + sign * M[4 * axis + 3]);
    if (W == 0.0f)
      return 1e12f;
    const float x = X / W, y = Y / W;
    // The first point seeds all four limits. Starting from the zeros above would pull the view
    // centre into the spread: points between 0.4 and 0.6 would measure 0.6 instead of 0.2.
    if (i == 0) {
      minX = maxX = x;
      minY = maxY = y;
      continue;
    }
    // fmin and fmax return the other operand when one is NaN, so a coordinate that is not a number
    // drops out of the limits.
    minX = std::fmin(minX, x);
    maxX = std::fmax(maxX, x);
    minY = std::fmin(minY, y);
    maxY = std::fmax(maxY, y);
  }
  return std::fmax(maxX - minX, maxY - minY);
}

// ---- script methods ---------------------------------------------------------------------------------

namespace {

// The codes start at 1 because LuaMethod uses 0 for a name that matched nothing.
enum : int { kGetMatrixScale = 1, kGetMatrix = 2, kSetMatrix = 3 };

int MatrixElementLuaCall(cAtom &self, cScriptCall &call, int code)
{
  // The host calls back with a general element and call, so both are cast first: the element must
  // be a matrix element and the call must also carry matrix values.
  auto *element = dynamic_cast<cAtomMat3D *>(&self);
  auto *values = dynamic_cast<cMatrixScriptValues *>(&call);
  if (!element || !values)
    return call.Fail("class internal error");
  switch (code) {
  case kGetMatrixScale: {
    float scale[3];
    Matrix3DGetScale(element->m_matrix, scale);
    values->PushVec3(scale[0], scale[1], scale[2], 0);
    return 1;
  }
  case kGetMatrix:
    values->PushMat3(element->m_matrix);
    return 1;
  case kSetMatrix: {
    // Only the matrix changes: derived fields of kinds (the box's scale) are left as they are.
    std::optional<cMatrix3D> matrix = values->ArgMat3(call.Top());
    // An argument that is no matrix ends the call before the assignment, so the old placement
    // survives.
    if (!matrix)
      return cScriptCall::kScriptError;
    element->m_matrix = *matrix;
    values->PushBool(true);
    return 1;
  }
  default:
    return call.Fail("class internal error");
  }
}

} // namespace

int cAtomMat3D::LuaMethod(lua_State *state, const char *name)
{
  int code = 0;
  // Every method access of every matrix element passes here: a name whose fourth byte is not the
  // 'M' of the three names leaves at once.
  if (!name || !name[0] || !name[1] || !name[2] || name[3] != 'M')
    return cAtom::LuaMethod(state, name);
  // strcmp compares whole names, so getMatrix cannot swallow getMatrixScale and the order of the
  // tests is free.
  if (std::strcmp(name, "getMatrixScale") == 0)
    code = kGetMatrixScale;
  else if (std::strcmp(name, "getMatrix") == 0)
    code = kGetMatrix;
  else if (std::strcmp(name, "setMatrix") == 0)
    code = kSetMatrix;
  if (code == 0)
    return cAtom::LuaMethod(state, name);
  cScriptHost *host = ScriptHost();
  return host ? host->PushMethod(state, MatrixElementLuaCall, code) : 0;
}

// ---- drawing helpers ----------------------------------------------------------------------------------

int TessellationCount(float product, int lo, int hi)
{
  if (!(product >= float(lo))) // also NaN
    return lo;
  if (product >= float(hi))
    return hi;
  // The cast comes after both comparisons because converting a NaN or an out-of-range float to int
  // is undefined. With limits 4 and 64, 10.9 gives 10 and 1e12 gives 64.
  return int(product);
}

void ApplyMaterial(const cColor3D &material) { CurrentTrap->SetMaterial(&material, false); }

void ApplyMaterialTextured(const cColor3D &material, const float sPlane[4], const float tPlane[4], bool ignoreAspect)
{
  CurrentTrap->SetMaterial(&material, ignoreAspect);
  CurrentTrap->SetTexGenPlanes(sPlane, tPlane);
}

bool MaterialWantsTexture(const cColor3D &material)
{
  return material.GetTextureId() != 0 || material.GetEffect1() != 0;
}

void DrawUnitCubeWire()
{
  cGlTrapCall *trap = CurrentTrap;
  trap->BeginLineLoop();
  trap->Vertex3d(0, 0, 0, false);
  trap->Vertex3d(0, 0, 1, false);
  trap->Vertex3d(0, 1, 1, false);
  trap->Vertex3d(0, 1, 0, false);
  trap->End();
  trap->BeginLineLoop();
  trap->Vertex3d(1, 0, 0, false);
  trap->Vertex3d(1, 0, 1, false);
  trap->Vertex3d(1, 1, 1, false);
  trap->Vertex3d(1, 1, 0, false);
  trap->End();
  trap->BeginLines();
  for (int i = 0; i < 4; ++i) {
    // Each pass joins matching corners of the two loops: i = 2 gives y = 1, z = 0 and the edge
    // (0,1,0)-(1,1,0).
    const double y = (i >> 1) & 1, z = i & 1; // (0,0), (0,1), (1,0), (1,1)
    trap->Vertex3d(0, y, z, false);
    trap->Vertex3d(1, y, z, false);
  }
  trap->End();
}

void DrawUnitCubeSolid()
{
  struct Face {
    float normal[3];
    float corners[4][3];
  };
  static constexpr Face kFaces[6] = {
      // Each face counter-clockwise seen from outside, where its normal points.
      {{0, 0, -1}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
      {{0, 0, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
      {{-1, 0, 0}, {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}}},
      {{1, 0, 0}, {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}},
      {{0, -1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
      {{0, 1, 0}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
  };
  // s and t planes set before faces 1, 3 and 5 (0.01: one texture repeat per hundred units).
  static constexpr float kPlanes[3][2][4] = {
      {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}},
      {{0, 0, 0.01f, 0}, {0, 0.01f, 0, 0}},
      {{0.01f, 0, 0, 0}, {0, 0, 0.01f, 0}},
  };
  cGlTrapCall *trap = CurrentTrap;
  for (int f = 0; f < 6; ++f) {
    // Opposite faces lie next to each other in the table and share one pair of planes, set outside
    // the quad block. At f = 4 row 2 is chosen, so s follows x and t follows z on both y faces.
    if ((f & 1) == 0)
      trap->SetTexGenPlanes(kPlanes[f / 2][0], kPlanes[f / 2][1]);
    trap->BeginQuads();
    trap->Normal(kFaces[f].normal);
    for (const auto &corner : kFaces[f].corners)
      trap->Vertex3d(corner[0], corner[1], corner[2], false);
    trap->End();
  }
}

void DrawQuadPolygon(const cVector3D &a, const cVector3D &b, const cVector3D &c, const cVector3D &d)
{
  cGlTrapCall *trap = CurrentTrap;
  trap->BeginPolygon();
  // Passing the address of x relies on x, y and z being consecutive floats in cVector3D. The four
  // points must follow one another round the outline.
  trap->Vertex3fv(&a.x);
  trap->Vertex3fv(&b.x);
  trap->Vertex3fv(&c.x);
  trap->Vertex3fv(&d.x);
  trap->End();
}

void Vec3Reciprocal(cVector3D &v)
{
  // Components become 1 where the quotient would blow up, and a NaN fails the comparison and
  // becomes 1 too: (4, -0.5, 0) turns into (0.25, -2, 1).
  for (float *c : {&v.x, &v.y, &v.z})
    *c = std::fabs(*c) > kDegenerateLength ? 1.0f / *c : 1.0f;
}
