// TORUS3D: strips, exact bounds, record and the three-point builder.
#include "cAtomTorus3D.h"

#include "Elements3DServices.h"
#include "GlProjection.h"
#include "PickContext.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>

// Draws a full ring torus as strips running around the tube, and places, measures, stores and
// builds the element that owns it. The element keeps two radii and a matrix; the strips are
// generated in local coordinates, and the matrix is put on the trap's stack around them. Bounds
// come from a formula on the same matrix and radii, not from the strips, so they do not depend on
// the segment count.
void DrawTorusStrips(float r, float R, int nt, int nr, bool surface)
{
  cGlTrapCall *trap = CurrentTrap;
  const double dt = kTwoPi / nr, dp = kTwoPi / nt;
  double c0 = 1, s0 = 0, t = 0;
  for (int i = 0; i < nr; ++i) {
    t += dt;
    const double c1 = std::cos(t), s1 = std::sin(t);
    if (surface)
      trap->BeginTriangleStrip();
    else
      trap->BeginQuadStrip();
    double p = 0;
    // The angle is advanced before use, so the pairs run from dp to (nt + 1) * dp and the last
    // falls on the first, closing the tube. With nt = 8 that is 45 to 405 degrees.
    for (int j = 0; j <= nt; ++j) {
      p += dp;
      // q is the distance from the ring axis: with R = 1 and r = 0.1 it runs from 1.1 outside to
      // 0.9 inside. The negated sine, with the new section sent before the old one, makes the
      // outer faces counterclockwise.
      const double cp = std::cos(p), sp = std::sin(p), q = R + r * cp;
      const float n1[3] = {float(cp * c1), float(-cp * s1), float(sp)};
      trap->Normal(n1);
      trap->Vertex3d(q * c1, -q * s1, r * sp, false);
      const float n0[3] = {float(cp * c0), float(-cp * s0), float(sp)};
      trap->Normal(n0);
      trap->Vertex3d(q * c0, -q * s0, r * sp, false);
    }
    trap->End();
    // The end section becomes the start of the next strip, so both strips share identical edge
    // points.
    c0 = c1;
    s0 = s1;
  }
}

void cAtomTorus3D::Draw(uint32_t flags)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  const int32_t entryMode = CurrentDrawMode;
  const bool outlines = entryMode == 0 || entryMode == 1 || entryMode == 2 || entryMode == 4 || entryMode == 5 ||
                        (entryMode == kModePrimitiveCapture && (flags & kDrawFlagOutlineCapture));
  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  // A mirroring placement turns the faces over where they land: their front faces are clockwise.
  const bool mirrored = MatrixIsMirroring(m_matrix.m);
  if (mirrored)
    trap->SetFrontFaceCW(true);
  ApplyMaterial(material);
  int n = CurrentDrawMode >= 2 && CurrentDrawMode <= 5 ? 8 : 16;
  // Primitive capture keeps the fixed count, so its result does not depend on the size on screen;
  // 16 tube segments mean 32 strips of 17 pairs.
  if (entryMode != kModePrimitiveCapture)
    n = TessellationCount(ScreenSize() * (m_ringRadius + m_tubeRadius) * 100.0f, 3, n);
  DrawTorusStrips(m_tubeRadius, m_ringRadius, n, 2 * n, !outlines);
  if (mirrored)
    trap->SetFrontFaceCW(false);
  trap->PopMatrix();
}

void cAtomTorus3D::EnumPoints()
{
  EmitPickPoint(float(m_matrix.m[12]), float(m_matrix.m[13]), float(m_matrix.m[14]), 0);
}

void cAtomTorus3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  cMatrix3D M = m_matrix;
  if (outer)
    Matrix3DMultiply(M, *outer);
  double h[3];
  for (int k = 0; k < 3; ++k) {
    const double a = M.m[k], b = M.m[4 + k], c = M.m[8 + k];
    // Along one axis a circle in the local xy plane reaches R * sqrt(a² + b²), and a ball around
    // each of its points adds r times the full row length. Unplaced, with R = 1 and r = 0.1, this
    // gives 1.1 in x and y and 0.1 in z.
    h[k] = double(m_ringRadius) * std::sqrt(a * a + b * b) + double(m_tubeRadius) * std::sqrt(a * a + b * b + c * c);
  }
  box.Add(float(M.m[12] - h[0]), float(M.m[13] - h[1]), float(M.m[14] - h[2]));
  box.Add(float(M.m[12] + h[0]), float(M.m[13] + h[1]), float(M.m[14] + h[2]));
}

bool cAtomTorus3D::Save(cVirtualArc &arc)
{
  return cAtomMat3D::Save(arc) && arc.WriteValue<float>(m_tubeRadius) && arc.WriteValue<float>(m_ringRadius) &&
         arc.WriteValue<float>(m_sweep) && arc.WriteValue<int32_t>(m_reserved);
}

bool cAtomTorus3D::Load(cVirtualArc &arc)
{
  if (!cAtomMat3D::Load(arc) || !arc.ReadValue(m_tubeRadius) || !arc.ReadValue(m_ringRadius) ||
      !arc.ReadValue(m_sweep) || !arc.ReadValue(m_reserved))
    return false;
  // The sweep is never used, so any value of it is kept as read.
  return std::isfinite(m_tubeRadius) && std::isfinite(m_ringRadius) && m_tubeRadius >= 0 && m_ringRadius >= 0;
}

cAtom *cAtomTorus3D::Clone() const
{
  auto *copy = new cAtomTorus3D;
  copy->CopyFrom(*this);
  copy->m_tubeRadius = m_tubeRadius;
  copy->m_ringRadius = m_ringRadius;
  copy->m_sweep = m_sweep;
  return copy;
}

cAtomTorus3D *cAtomTorus3D::Create(uint32_t kind, const cVector3D &p0, const cVector3D &p1, const cVector3D &p2)
{
  if (kind < 1 || kind > 3)
    return nullptr;
  // Only the distance of p2 from p1 counts, not its direction. For p0 = (0,0,0), p1 = (2,0,0) and
  // p2 = (2,0,0.5) the ring radius is 2 and the tube radius 0.5.
  const float r = (p1 - p2).Length(), R = (p0 - p1).Length();
  if (r < kDegenerateLength || R < kDegenerateLength)
    return nullptr;
  auto *torus = new cAtomTorus3D;
  torus->m_tubeRadius = r;
  torus->m_ringRadius = R;
  // Rows 0 to 2 are the frame's columns: local y points from p0 to p1, local z is the ring axis.
  cMatrix3D frame;
  Matrix3DFromDirectionY(frame, p1 - p0);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      torus->m_matrix(row, col) = frame(col, row);
  torus->m_matrix.m[12] = p0.x;
  torus->m_matrix.m[13] = p0.y;
  torus->m_matrix.m[14] = p0.z;
  return torus;
}
