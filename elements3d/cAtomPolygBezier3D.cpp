// LBEZIER3D: creation, the curve outline, the record and degree elevation.
#include "cAtomPolygBezier3D.h"

#include "EdgeTexturePlanes.h"
#include "cCircuit.h"
#include "cAtomMat3D.h"
#include "cBernsteinCurve.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

namespace {
// Draws a filled outline that follows one Bezier curve over the whole vertex list, and creates,
// stores and copies such elements. Create and Load fill the vertices first and then call
// UpdateNormal, because Draw relies on the normal and the convex flag it leaves; Clone copies both
// as they are. Lists that Draw does not evaluate as a curve go to the base class.
constexpr uint8_t kMarker = 1; // the byte between the points and the steps
} // namespace

bool IsCurveSurfaceMode()
{
  return (CurrentDrawMode >= 6 && CurrentDrawMode <= 12) || CurrentDrawMode == 17;
}

void ApplyCurveMaterial(const cColor3D &material, const cVector3D &a, const cVector3D &b, const cVector3D &normal)
{
  if (!IsCurveSurfaceMode() || !MaterialWantsTexture(material)) {
    ApplyMaterial(material);
    return;
  }
  cVertex3D va, vb;
  va.x = a.x, va.y = a.y, va.z = a.z;
  vb.x = b.x, vb.y = b.y, vb.z = b.z;
  float S[4], T[4];
  EdgeTexturePlanes(va, vb, normal, S, T);
  ApplyMaterialTextured(material, S, T, false);
}

std::vector<cVector3D> BezierElevateDegree(const std::vector<cVector3D> &points)
{
  const size_t n = points.size();
  if (n == 0)
    return {};
  std::vector<cVector3D> out(n + 1);
  out[0] = points[0];
  for (size_t i = 1; i < n; ++i) {
    // With n = 3 and i = 1, a is 1/3 and b is 2/3, so out[1] is a third of points[0] plus two
    // thirds of points[1].
    const float a = float(i) / float(n), b = 1.0f - a;
    out[i] = {a * points[i - 1].x + b * points[i].x, a * points[i - 1].y + b * points[i].y,
              a * points[i - 1].z + b * points[i].z};
  }
  out[n] = points[n - 1];
  return out;
}

cAtomPolygBezier3D *cAtomPolygBezier3D::Create(int32_t count, const cVertex3D *points)
{
  if (count < 3 || !points)
    return nullptr;
  auto *element = new cAtomPolygBezier3D;
  element->vertices.assign(points, points + count);
  element->UpdateNormal(true);
  // The member default is 8, so the 0 has to be set here; Load takes the value from the record
  // instead.
  element->steps = 0;
  return element;
}

void cAtomPolygBezier3D::Draw(uint32_t flags)
{
  const int n = int(vertices.size());
  // The selection mode, and a list too short or too long for a curve, draw the control polygon.
  if (CurrentDrawMode == 4 || n < 2 || n > kMaxCurvePoints) {
    cAtomPolyg3D::Draw(flags);
    return;
  }
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  cBernsteinCurve curve;
  curve.SetFromVertices(n, vertices.data());
  trap->SetTwoSidedCounterClockwise();
  const float nv[3] = {normal.x, normal.y, normal.z};
  trap->Normal(nv);
  ApplyCurveMaterial(material, ToVector3D(vertices[0]), ToVector3D(vertices[1]), normal);
  // A Bezier curve starts at its first control point and ends at its last. When the two coincide,
  // the final sample would repeat the first one, so it is left out below.
  const bool closed = PointsNear3D(ToVector3D(vertices[0]), ToVector3D(vertices[size_t(n - 1)]), kDegenerateLength);
  // Three control points or fewer give a line or a parabola, which cannot turn inwards, so they
  // need no contour handling even when the convex flag is false.
  if (n < 4 || convex)
    trap->BeginPolygon();
  else
    trap->BeginContour();
  // Four control points give N = 30: the loop sends t = 0 to 29/30, and the block after it adds
  // the end of an open curve.
  const int N = 10 * (n - 1);
  const float step = 1.0f / float(N);
  double t = 0;
  double p[3];
  for (int i = 0; i < N; ++i) {
    curve.PointAt(t, p);
    const float f[3] = {float(p[0]), float(p[1]), float(p[2])};
    trap->Vertex3fv(f);
    t += step;
  }
  if (!closed) {
    curve.PointAt(t, p);
    const float f[3] = {float(p[0]), float(p[1]), float(p[2])};
    trap->Vertex3fv(f);
  }
  trap->End();
  trap->SetTwoSided(false);
}

bool cAtomPolygBezier3D::Save(cVirtualArc &arc)
{
  // The chain fixes the byte order that Load follows and stops at the first failed write.
  return SaveHeader(arc) && material.Save(arc) && SaveVertexRecords(vertices, arc) && arc.WriteValue(kMarker) &&
         arc.WriteValue(steps);
}

bool cAtomPolygBezier3D::Load(cVirtualArc &arc)
{
  int32_t count = 0;
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(count) || !LoadVertexRecords(vertices, count, arc))
    return false;
  // An empty list is accepted, but there is nothing to form a normal from.
  if (!vertices.empty())
    UpdateNormal(true);
  uint8_t marker = 0;
  return arc.ReadValue(marker) && marker == kMarker && arc.ReadValue(steps);
}

cAtom *cAtomPolygBezier3D::Clone() const
{
  // Made as Create makes it, without its refusal of fewer than three points: a record may hold a
  // shorter list (drawn as its control polygon), and its copy must not be lost.
  auto *copy = new cAtomPolygBezier3D;
  copy->vertices = vertices;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  copy->normal = normal;
  copy->convex = convex;
  copy->steps = steps;
  return copy;
}
