// ARC3D: rim emission, drawing, exact bounds, pick points and record.
#include "cAtomArc3D.h"

#include "Elements3DServices.h"
#include "PickContext.h"
#include "GlProjection.h"
#include "TraceOutput.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <cmath>

// ---- geometry -----------------------------------------------------------------------------------------

void cAtomArc3D::EmitArcVertices(int n, bool closeAtCentre) const
{
  cGlTrapCall *trap = CurrentTrap;
  const double step = kTwoPi / n;
  const double limit = double(m_u1) - step / 2;
  const float start[3] = {1, 0, 0};
  trap->Vertex3fv(start);
  // At most two turns of rim: a sweep set beyond what records hold still ends.
  const int maxSteps = 2 * n;
  int steps = 0;
  for (double a = step; a < limit && steps < maxSteps; a += step, ++steps) {
    const float p[3] = {float(std::cos(a)), float(std::sin(a)), 0};
    trap->Vertex3fv(p);
  }
  if (!IsFullSweep()) {
    const float end[3] = {std::cos(m_u1), std::sin(m_u1), 0};
    trap->Vertex3fv(end);
    if (closeAtCentre) {
      const float centre[3] = {0, 0, 0};
      trap->Vertex3fv(centre);
    }
  }
}

void ArcExtent(const cMatrix3D &M, float sweep, bool sector, cBoundBox3D &box)
{
  const double u1 = sweep;
  float low[3], high[3];
  for (int k = 0; k < 3; ++k) {
    const double c0 = M.m[k], c1 = M.m[4 + k], t = M.m[12 + k];
    // Stationary angles of t + c0 cos a + c1 sin a, both in [0, 2 pi).
    double a1 = std::fabs(c0) <= kDegenerateLength ? kPi / 2 : std::atan(c1 / c0);
    if (a1 < 0)
      a1 += kTwoPi;
    const double a2 = a1 > kPi ? a1 - kPi : a1 + kPi;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    auto take = [&](double value) {
      lo = std::fmin(lo, value);
      hi = std::fmax(hi, value);
    };
    for (double a : {a1, a2})
      if (a <= u1)
        take(t + c0 * std::cos(a) + c1 * std::sin(a));
    if (a1 > u1 || a2 > u1) {
      take(t + c0);
      take(t + c0 * std::cos(sweep) + c1 * std::sin(sweep));
    }
    low[k] = float(lo);
    high[k] = float(hi);
  }
  box.Add(low[0], low[1], low[2]);
  box.Add(high[0], high[1], high[2]);
  if (sector && u1 < kPi)
    box.Add(float(M.m[12]), float(M.m[13]), float(M.m[14]));
}

// ---- protocol --------------------------------------------------------------------------------------------

void cAtomArc3D::DumpArc()
{
  // The cone passes through here too, so its type line shows twice.
  TracePrintf("[%s]\n", AtomTypeName(TypeId()));
  cAtomMat3D::Dump();
  TracePrintf("m_u1 = %.2f\n", m_u1);
}

void cAtomArc3D::Dump() { DumpArc(); }

void cAtomArc3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  const int n = CurrentDrawMode == kModePrimitiveCapture ? 32 : TessellationCount(ScreenSize() * 275.0f, 3, 32);
  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  // A mirroring placement turns the face over where it lands: its front face is clockwise, and its
  // normal, carried by the matrix, points to the side that face is seen from.
  const bool mirrored = MatrixIsMirroring(m_matrix.m);
  if (mirrored)
    trap->SetFrontFaceCW(true);
  if (!IsOutlineDrawMode() && CurrentDrawMode != kModeShadowVolume) {
    // Two-sided, the sides told apart by the winding this element's placement gives its front faces.
    trap->SetTwoSided(true);
    trap->SetFrontFaceCW(mirrored);
    static constexpr float kNormal[3] = {0, 0, 1};
    trap->Normal(kNormal);
    static constexpr float kS[4] = {1, 0, 0, 0}, kT[4] = {0, 1, 0, 0};
    ApplyMaterialTextured(material, kS, kT, false);
    if (m_flags == kFlagSector && !IsFullSweep()) {
      // Beyond half a turn the sector is no longer convex, but it is star-shaped from the centre.
      if (m_u1 > 3.1415927727992896)
        trap->BeginTriangleFan();
      else
        trap->BeginContour();
      trap->Vertex3d(0, 0, 0, false);
    } else {
      trap->BeginContour();
    }
    EmitArcVertices(n, false);
    trap->End();
    trap->SetTwoSided(false);
  } else {
    ApplyMaterial(material);
    trap->BeginContour();
    EmitArcVertices(n, m_flags == kFlagSector);
    trap->End();
  }
  if (mirrored)
    trap->SetFrontFaceCW(false);
  trap->PopMatrix();
}

void cAtomArc3D::EnumPoints()
{
  const double *m = m_matrix.m;
  EmitPickPoint(float(m[12]), float(m[13]), float(m[14]), 0);
  if (IsFullSweep())
    return;
  EmitPickPoint(float(m[12] + m[0]), float(m[13] + m[1]), float(m[14] + m[2]), 0);
  const double c = std::cos(m_u1), s = std::sin(m_u1);
  EmitPickPoint(float(m[12] + c * m[0] + s * m[4]), float(m[13] + c * m[1] + s * m[5]),
                       float(m[14] + c * m[2] + s * m[6]), 0);
}

void cAtomArc3D::Transform3D(const cMatrix3D &transform)
{
  cAtomMat3D::Transform3D(transform);
  m_mirrored = MatrixIsMirroring(m_matrix.m);
}

void cAtomArc3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  cMatrix3D M = m_matrix;
  if (outer)
    Matrix3DMultiply(M, *outer);
  ArcExtent(M, m_u1, m_flags == kFlagSector, box);
}

bool cAtomArc3D::Save(cVirtualArc &arc)
{
  return cAtomMat3D::Save(arc) && arc.WriteValue<int32_t>(m_flags) && arc.WriteValue<float>(m_u1);
}

bool cAtomArc3D::LoadArcPart(cVirtualArc &arc)
{
  if (!cAtomMat3D::Load(arc) || !arc.ReadValue(m_flags) || !arc.ReadValue(m_u1))
    return false;
  if (!std::isfinite(m_u1) || std::fabs(m_u1) > kMaxSweep)
    return false;
  m_mirrored = MatrixIsMirroring(m_matrix.m);
  return true;
}

bool cAtomArc3D::Load(cVirtualArc &arc) { return LoadArcPart(arc); }

void cAtomArc3D::CopyArcPart(cAtomArc3D &copy) const
{
  copy.CopyFrom(*this);
  copy.m_u1 = m_u1;
  copy.m_flags = m_flags;
  copy.m_mirrored = m_mirrored;
}

cAtom *cAtomArc3D::Clone() const
{
  auto *copy = new cAtomArc3D;
  CopyArcPart(*copy);
  return copy;
}

int32_t cAtomArc3D::Edit(void *parentWindow, void *)
{
  cPrimitiveDialogs *dialogs = PrimitiveDialogs();
  return dialogs ? dialogs->EditArc(*this, parentWindow) : 0;
}
