// ARCCONE3D: rim table, faces, side, cut faces, bounds, pick points and record.
#include "cAtomCone3D.h"

#include "Elements3DServices.h"
#include "GlProjection.h"
#include "PickContext.h"
#include "TraceOutput.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <cmath>

// ---- drawing ------------------------------------------------------------------------------------------------

void cAtomCone3D::Draw(uint32_t flags)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  const int32_t entryMode = CurrentDrawMode;
  int n = 32;
  if (entryMode != kModePrimitiveCapture)
    n = TessellationCount(m_kr2 > 1 ? ScreenSize() * m_kr2 * 150.0f : ScreenSize() * 150.0f, 3, 32);

  // Rim table P (z = 0): start, steps of 2 pi / n, then for a partial sweep the end (index K) and
  // for a sector the centre; two closing copies of P0 and P1 follow at M and M + 1.
  cVector3D P[kRimCapacity];
  int size = 0;
  const double c = kTwoPi / n;
  P[size++] = {1, 0, 0};
  for (double a = c; a < double(m_u1) - c / 2 && size < kRimCapacity - 4; a += c)
    P[size++] = {float(std::cos(a)), float(std::sin(a)), 0};
  const bool full = IsFullSweep();
  const bool sector = !full && (m_flags & kFlagConeSector);
  int K;
  if (!full) {
    K = size;
    P[size++] = {std::cos(m_u1), std::sin(m_u1), 0};
    if (sector)
      P[size++] = {0, 0, 0};
  } else {
    K = size; // the side closes on the first rim entry's copy at M, once
  }
  const int M = size;
  P[M] = P[0];
  P[M + 1] = P[1];
  const int R = sector ? M - 1 : M;
  const float kr2 = m_kr2;
  auto Tp = [&](int i) { return cVector3D{kr2 * P[i].x, kr2 * P[i].y, 1}; };
  auto vertex = [&](const cVector3D &p) { trap->Vertex3fv(&p.x); };
  auto vertexD = [&](const cVector3D &p) { trap->Vertex3d(p.x, p.y, p.z, false); };
  const bool hasTop = !(m_flags & kFlagNoTop) && kr2 > kDegenerateLength;
  const bool hasBottom = !(m_flags & kFlagNoBottom);
  const bool pointed = !(kr2 >= kDegenerateLength);

  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  // A mirroring placement turns the faces over where they land: their front faces are clockwise.
  const bool mirrored = MatrixIsMirroring(m_matrix.m);
  if (mirrored)
    trap->SetFrontFaceCW(true);
  if (!IsOutlineDrawMode() && entryMode != kModePrimitiveCapture && entryMode != kModeShadowVolume) {
    const int32_t mode = CurrentDrawMode;
    const bool textured = (mode < kModeBlackWhite || mode == kModeFunction) && MaterialWantsTexture(material);
    static constexpr float kS[4] = {1, 0, 0, 0}, kT[4] = {0, 1, 0, 0};
    if (textured)
      ApplyMaterialTextured(material, kS, kT, false);
    else
      ApplyMaterial(material);
    // Two-sided, the sides told apart by the winding this element's placement gives its front faces.
    trap->SetTwoSided(true);
    trap->SetFrontFaceCW(mirrored);
    if (hasBottom) {
      static constexpr float kDown[3] = {0, 0, -1};
      trap->Normal(kDown);
      trap->BeginTriangleFan();
      if (sector)
        trap->Vertex3d(0, 0, 0, false);
      for (int i = R - 1; i >= 0; --i)
        vertex(P[i]);
      trap->End();
    }
    if (hasTop) {
      static constexpr float kUp[3] = {0, 0, 1};
      trap->Normal(kUp);
      trap->BeginTriangleFan();
      if (sector)
        trap->Vertex3d(0, 0, 1, false);
      for (int i = 0; i < R; ++i)
        vertexD(Tp(i));
      trap->End();
    }
    // Side normals: the rim point moved along the unit slant by A - B = (1 - kr2) / A, which
    // makes it perpendicular to the slant (A is the slant's length; a step along the slant itself
    // is right only for a cylinder, where it is 0).
    const float A = std::sqrt((kr2 - 1) * (kr2 - 1) + 1);
    const float B = (A * A + kr2 * kr2) * 0.5f / A;
    auto sideNormal = [&](int i) {
      cVector3D v = P[i] + (Tp(i) - P[i]) * ((A - B) / A);
      Vec3Normalize(v);
      trap->Normal(&v.x);
    };
    float u = 0;
    if (!pointed) {
      trap->BeginQuadStrip();
      for (int i = 0; i <= K; ++i, u += float(c)) {
        sideNormal(i);
        trap->TexCoord(1, u);
        vertexD(Tp(i));
        trap->TexCoord(0, u);
        vertex(P[i]);
      }
      trap->End();
    } else {
      trap->BeginTriangleFan();
      if (textured)
        trap->TexCoord(1, 0.5);
      // The apex has no one normal; it takes the first rim entry's (else it would keep whatever
      // normal came before, the bottom face's (0, 0, -1) or another element's).
      sideNormal(0);
      trap->Vertex3d(0, 0, 1, false);
      for (int i = 0; i <= K; ++i, u += float(c)) {
        sideNormal(i);
        trap->TexCoord(0, u);
        vertex(P[i]);
      }
      trap->End();
    }
    if (K < M) {
      // Cut faces of a partial sweep: end to start, or end to axis and axis to start.
      if (textured)
        ApplyMaterialTextured(material, kS, kT, false);
      trap->BeginQuads();
      cVector3D Q = Tp(K);
      for (int j = K; j < M; ++j) {
        cVector3D normal = Cross(P[j] - Q, P[j + 1] - Q);
        Vec3Normalize(normal);
        trap->Normal(&normal.x);
        vertex(Q);
        vertex(P[j]);
        vertex(P[j + 1]);
        const cVector3D next = Tp(j + 1);
        vertex(next);
        Q = next;
      }
      trap->End();
    }
    trap->SetTwoSided(false);
  } else {
    ApplyMaterial(material);
    // Under a section plane the caps are outlines too, so that the cut closes across them.
    if (entryMode == kModePrimitiveCapture || entryMode == kModeShadowVolume || (flags & kDrawFlagSectionOutlines)) {
      if (hasBottom) { // wound to face down, as the filled bottom
        trap->BeginContour();
        if (sector)
          trap->Vertex3d(0, 0, 0, false);
        for (int i = R - 1; i >= 0; --i)
          vertex(P[i]);
        trap->End();
      }
      if (hasTop) {
        trap->BeginContour();
        if (sector)
          trap->Vertex3d(0, 0, 1, false);
        for (int i = 0; i < R; ++i)
          vertexD(Tp(i));
        trap->End();
      }
    }
    // A sector's side runs on through the centre back to the start: its two cut faces.
    const int last = sector ? M : K;
    if (!pointed) {
      trap->BeginQuadStrip();
      for (int i = 0; i <= last; ++i) {
        vertexD(Tp(i));
        vertex(P[i]);
      }
      trap->End();
    } else {
      trap->BeginTriangleFan();
      trap->Vertex3d(0, 0, 1, false);
      for (int i = 0; i <= last; ++i)
        vertex(P[i]);
      trap->End();
    }
  }
  if (mirrored)
    trap->SetFrontFaceCW(false);
  trap->PopMatrix();
}

// ---- protocol ---------------------------------------------------------------------------------------------------

void cAtomCone3D::Dump()
{
  TracePrintf("[%s]\n", "ARCCONE3D");
  DumpArc();
  TracePrintf("m_u1 = %.2f, m_kr2=%.2f\n", m_u1, m_kr2);
}

void cAtomCone3D::EnumPoints()
{
  const double *m = m_matrix.m;
  auto emit = [](double x, double y, double z) { EmitPickPoint(float(x), float(y), float(z), 0); };
  emit(m[12], m[13], m[14]);
  emit(m[12] + m[8], m[13] + m[9], m[14] + m[10]);
  if (IsFullSweep())
    return;
  const double k = m_kr2, c = std::cos(m_u1), s = std::sin(m_u1);
  emit(m[12] + m[0], m[13] + m[1], m[14] + m[2]);
  emit(m[12] + k * m[0] + m[8], m[13] + k * m[1] + m[9], m[14] + k * m[2] + m[10]);
  emit(m[12] + c * m[0] + s * m[4], m[13] + c * m[1] + s * m[5], m[14] + c * m[2] + s * m[6]);
  emit(m[12] + m[8] + k * (c * m[0] + s * m[4]), m[13] + m[9] + k * (c * m[1] + s * m[5]),
       m[14] + m[10] + k * (c * m[2] + s * m[6]));
}

void cAtomCone3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  cMatrix3D M = m_matrix;
  if (outer)
    Matrix3DMultiply(M, *outer);
  const bool sector = (m_flags & kFlagConeSector) != 0;
  ArcExtent(M, m_u1, sector, box);
  // The top arc: the bottom one scaled by the ratio and lifted to z = 1, before the placement.
  cMatrix3D top;
  Matrix3DScale(top, m_kr2, m_kr2, m_kr2);
  top.m[14] = 1;
  Matrix3DMultiply(top, M);
  ArcExtent(top, m_u1, sector, box);
}

bool cAtomCone3D::Save(cVirtualArc &arc) { return cAtomArc3D::Save(arc) && arc.WriteValue<float>(m_kr2); }

bool cAtomCone3D::Load(cVirtualArc &arc)
{
  if (!LoadArcPart(arc) || !arc.ReadValue(m_kr2))
    return false;
  return std::isfinite(m_kr2) && m_kr2 >= 0 && m_kr2 <= kMaxRatio;
}

cAtom *cAtomCone3D::Clone() const
{
  auto *copy = new cAtomCone3D;
  CopyArcPart(*copy);
  copy->m_kr2 = m_kr2;
  return copy;
}

int32_t cAtomCone3D::Edit(void *parentWindow, void *)
{
  cPrimitiveDialogs *dialogs = PrimitiveDialogs();
  return dialogs ? dialogs->EditCone(*this, parentWindow) : 0;
}
