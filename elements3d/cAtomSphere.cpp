// SPHERE3D and CYLINDER3D: tessellation at every draw, exact bounds and pick points.
#include "cAtomSphere.h"

#include "Elements3DServices.h"
#include "GlProjection.h"
#include "PickContext.h"
#include "ProgramSettings.h"
#include "cGlTrapCall.h"

#include <cmath>

namespace {

// Grows the box by the centre (row 3 of M) -+ the half extent of each world axis.
template <typename HalfExtent> void AddSymmetricExtent(const cMatrix3D &M, cBoundBox3D &box, HalfExtent half)
{
  // Entries k, 4 + k and 8 + k are the components along world axis k of the images of the local x,
  // y and z axes. Both shapes are symmetric about their centre, so two opposite corners fix the
  // box.
  double h[3];
  for (int k = 0; k < 3; ++k)
    h[k] = half(M.m[k], M.m[4 + k], M.m[8 + k]);
  box.Add(float(M.m[12] - h[0]), float(M.m[13] - h[1]), float(M.m[14] - h[2]));
  box.Add(float(M.m[12] + h[0]), float(M.m[13] + h[1]), float(M.m[14] + h[2]));
}

cMatrix3D Placement(const cMatrix3D &matrix, const cMatrix3D *outer)
{
  // The product is formed in a copy, so asking for an extent leaves the element's own matrix as it
  // was.
  cMatrix3D M = matrix;
  if (outer)
    Matrix3DMultiply(M, *outer);
  return M;
}

} // namespace

// ---- sphere -------------------------------------------------------------------------------------------

int cAtomSphere::SegmentCount() const
{
  if (CurrentDrawMode == kModePrimitiveCapture)
    return 36;
  // The upper limit also bounds the n + 1 entries of cosP and sinP in Draw, which hold 37. Raising
  // it means enlarging those arrays.
  return TessellationCount(ScreenSize() * 150.0f, 3, 36);
}

void cAtomSphere::Draw(uint32_t flags)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  const int32_t mode = CurrentDrawMode;
  const bool outlines = mode == 0 || mode == 1 || mode == 4 || mode == 5 ||
                        (mode == kModePrimitiveCapture && (flags & kDrawFlagOutlineCapture));
  const int n = SegmentCount();
  // Bands cover half a turn from pole to pole and segments a full turn: with n = 36 a band is 5
  // degrees high and a segment 10 degrees wide.
  const double dt = kPi / n, dp = kTwoPi / n;
  // Texture span: the squared length of the image of (1,1,1) (in floats), one repeat per hundred units.
  float diagonal[3];
  for (int k = 0; k < 3; ++k)
    diagonal[k] = float(m_matrix.m[k]) + float(m_matrix.m[4 + k]) + float(m_matrix.m[8 + k]);
  // A uniform scale of 10 gives the diagonal (10, 10, 10), so A * A is 300 and span is 3: the
  // texture repeats three times around and three times from pole to pole.
  const float A = std::sqrt(diagonal[0] * diagonal[0] + diagonal[1] * diagonal[1] + diagonal[2] * diagonal[2]);
  const float span = 0.01f * A * A;
  const float inverseN = 1.0f / float(n);

  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  // A mirroring placement turns the faces over where they land: their front faces are clockwise.
  const bool mirrored = MatrixIsMirroring(m_matrix.m);
  // The winding is state of the trap, not of the pushed matrix, so it is set back separately
  // before PopMatrix.
  if (mirrored)
    trap->SetFrontFaceCW(true);
  ApplyMaterial(material);
  // Longitudes are the same for every band: their sines and cosines once per draw.
  double cosP[37], sinP[37];
  // Entry n is the full turn. It repeats the position of entry 0 but closes each strip with s =
  // span, where going back to entry 0 would run the texture backwards across the last segment.
  for (int j = 0; j <= n; ++j) {
    cosP[j] = std::cos(j * dp);
    sinP[j] = std::sin(j * dp);
  }
  for (int i = 0; i < n; ++i) {
    const double t0 = i * dt, t1 = t0 + dt;
    const double sin0 = std::sin(t0), cos0 = std::cos(t0), sin1 = std::sin(t1), cos1 = std::cos(t1);
    if (outlines)
      trap->BeginQuadStrip();
    else
      trap->BeginTriangleStrip();
    // The point nearer the z = 1 pole goes first in each pair, which makes the triangles
    // counterclockwise seen from outside. In the first and last band one side of the strip
    // collapses onto a pole.
    for (int j = 0; j <= n; ++j) {
      const double cp = cosP[j], sp = sinP[j];
      const double a[3] = {cp * sin0, sp * sin0, cos0};
      const double b[3] = {cp * sin1, sp * sin1, cos1};
      if (outlines) {
        trap->Vertex3d(a[0], a[1], a[2], false);
        trap->Vertex3d(b[0], b[1], b[2], false);
        continue;
      }
      const float s = j * span * inverseN;
      // On the unit sphere a point is its own outward normal, so the position serves as both.
      const float na[3] = {float(a[0]), float(a[1]), float(a[2])};
      const float nb[3] = {float(b[0]), float(b[1]), float(b[2])};
      trap->Normal(na);
      trap->TexCoord(s, i * span * inverseN);
      trap->Vertex3d(a[0], a[1], a[2], false);
      trap->Normal(nb);
      trap->TexCoord(s, (i + 1) * span * inverseN);
      trap->Vertex3d(b[0], b[1], b[2], false);
    }
    trap->End();
  }
  if (mirrored)
    trap->SetFrontFaceCW(false);
  trap->PopMatrix();
}

void cAtomSphere::EnumPoints()
{
  EmitPickPoint(float(m_matrix.m[12]), float(m_matrix.m[13]), float(m_matrix.m[14]), 0);
}

void cAtomSphere::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  // The largest value of r . u over unit vectors u is the length of r. For r = (3, 4, 0) the half
  // extent is 5, where the corners of the enclosing cube would give 7.
  AddSymmetricExtent(Placement(m_matrix, outer), box,
                     [](double r0, double r1, double r2) { return std::sqrt(r0 * r0 + r1 * r1 + r2 * r2); });
}

cAtom *cAtomSphere::Clone() const
{
  auto *copy = new cAtomSphere;
  copy->CopyFrom(*this);
  return copy;
}

// ---- cylinder -------------------------------------------------------------------------------------------

int cAtomCylinder::SegmentCount() const
{
  if (CurrentDrawMode <= kModeGlass)
    return 36;
  // The limits matter to Draw: 36 is the size of its rim tables, and the minimum of 3 keeps the
  // divisor n - 1 above zero.
  return TessellationCount(ScreenSize() * 400.0f, 3, 36);
}

void cAtomCylinder::Draw(uint32_t flags)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  const int n = SegmentCount();
  // Rim table: n entries from angle 0 to 2 pi, the last repeating the first.
  float cosines[36], sines[36];
  // n entries make n - 1 faces, because the last entry closes the rim: 36 entries give 35 faces of
  // about 10.3 degrees.
  const float step = float(kTwoPi / (n - 1));
  for (int i = 0; i < n; ++i) {
    const float a = float(i) * step;
    cosines[i] = std::cos(a);
    sines[i] = std::sin(a);
  }
  // Caps and side take their rim points from the same table, so their edges coincide without gaps.
  auto bottom = [&](int i) { trap->Vertex3d(cosines[i], -1, sines[i], false); };
  auto top = [&](int i) { trap->Vertex3d(cosines[i], 1, sines[i], false); };

  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  // A mirroring placement turns the faces over where they land: their front faces are clockwise.
  const bool mirrored = MatrixIsMirroring(m_matrix.m);
  if (mirrored)
    trap->SetFrontFaceCW(true);
  const bool outlineCapture = CurrentDrawMode == kModePrimitiveCapture && (flags & kDrawFlagOutlineCapture);
  if (IsOutlineDrawMode()) {
    ApplyMaterial(material);
    trap->BeginLineLoop();
    for (int i = 0; i < n; ++i)
      bottom(i);
    trap->End();
    trap->BeginLineLoop();
    // The top rim runs backwards so that it turns counterclockwise seen from above, as the bottom
    // rim does seen from below. The filled caps further down depend on the same order to face
    // outwards.
    for (int i = n - 1; i >= 0; --i)
      top(i);
    trap->End();
    if (flags & kDrawFlagSectionOutlines) {
      // Under a section plane each side face is a closed outline of its own.
      for (int i = 0; i + 1 < n; ++i) {
        trap->BeginLineLoop();
        // A loop needs its corners in order around the face; the bottom, top, bottom, top order of
        // the quad strip would cross over itself.
        bottom(i);
        bottom(i + 1);
        top(i + 1);
        top(i);
        trap->End();
      }
    } else {
      trap->BeginLines();
      for (int i = 0; i < n; ++i) {
        bottom(i);
        top(i);
      }
      trap->End();
    }
  } else if (outlineCapture) {
    ApplyMaterial(material);
    trap->BeginPolygon();
    for (int i = 0; i < n; ++i)
      bottom(i);
    trap->End();
    trap->BeginPolygon();
    for (int i = n - 1; i >= 0; --i)
      top(i);
    trap->End();
    trap->BeginQuadStrip();
    for (int i = 0; i < n; ++i) {
      bottom(i);
      top(i);
    }
    trap->End();
  } else {
    const double k = ProgramSettings().textureScale;
    const float h = float(k * 0.5);
    // Multiplied with (x, y, z, 1), the s row goes from 0 at x = -1 to k at x = 1, and tBottom
    // does the same along z. tTop is its negative, going from 0 to -k.
    const float s[4] = {h, 0, 0, h};
    const float tBottom[4] = {0, 0, h, h};
    const float tTop[4] = {0, 0, -h, -h};
    static constexpr float kDown[3] = {0, -1, 0}, kUp[3] = {0, 1, 0};
    ApplyMaterialTextured(material, s, tBottom, false);
    // One normal, set before the fan, holds for the whole cap. The fan needs no extra closing
    // vertex because the rim table ends where it began.
    trap->Normal(kDown);
    trap->BeginTriangleFan();
    trap->Vertex3d(0, -1, 0, false);
    for (int i = 0; i < n; ++i)
      bottom(i);
    trap->End();
    ApplyMaterialTextured(material, s, tTop, false);
    trap->Normal(kUp);
    trap->BeginTriangleFan();
    trap->Vertex3d(0, 1, 0, false);
    for (int i = n - 1; i >= 0; --i)
      top(i);
    trap->End();
    ApplyMaterial(material); // the side takes explicit coordinates
    trap->BeginQuadStrip();
    float u = 0;
    // n - 1 steps take u from 0 to k, so the texture goes k times around the side, and k times up
    // it through the second coordinate.
    const float du = float(k / (n - 1));
    for (int i = 0; i < n; ++i) {
      // The side normal has no y part and is already of unit length. The rim points are sent again
      // here with their own normals, which keeps the edge between cap and side sharp.
      const float normal[3] = {cosines[i], 0, sines[i]};
      trap->Normal(normal);
      trap->TexCoord(-u, 0);
      bottom(i);
      trap->TexCoord(-u, k);
      top(i);
      u += du;
    }
    trap->End();
  }
  if (mirrored)
    trap->SetFrontFaceCW(false);
  trap->PopMatrix();
}

void cAtomCylinder::EnumPoints()
{
  const double *m = m_matrix.m;
  // Entries 4 to 6 are the image of the local y axis, so subtracting and adding them gives the
  // images of (0, -1, 0) and (0, 1, 0). With centre (10, 0, 0) and axis (0, 5, 0) the points are
  // (10, -5, 0) and (10, 5, 0).
  EmitPickPoint(float(m[12] - m[4]), float(m[13] - m[5]), float(m[14] - m[6]), 0);
  EmitPickPoint(float(m[12] + m[4]), float(m[13] + m[5]), float(m[14] + m[6]), 0);
}

void cAtomCylinder::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  // The disc and the axis reach their extremes independently, so their parts add up: the disc
  // gives the length of (r0, r2), the axis |r1|. For (3, 2, 4) that is 5 + 2 = 7.
  AddSymmetricExtent(Placement(m_matrix, outer), box,
                     [](double r0, double r1, double r2) { return std::sqrt(r0 * r0 + r2 * r2) + std::fabs(r1); });
}

cAtom *cAtomCylinder::Clone() const
{
  auto *copy = new cAtomCylinder;
  copy->CopyFrom(*this);
  return copy;
}
