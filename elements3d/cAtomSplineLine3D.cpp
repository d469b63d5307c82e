// LSPLINE3D: drawing by mode, the control points, the record and the mode dialog.
#include "cAtomSplineLine3D.h"

#include "CurveElementServices.h"
#include "ExtentPass.h"
#include "PickContext.h"
#include "Planes.h"
#include "cAtomMat3D.h"
#include "cAtomPolygBezier3D.h"
#include "cConstruct.h"
#include "cGlTrapCall.h"
#include "cMatrix3D.h"
#include "cVirtualArc.h"

#include <cmath>
#include <vector>

namespace {
constexpr float kMoveTolerance = 5e-4f;

cVector3D Position(const cSplinePoint &p)
{
  return {p.x, p.y, p.z};
}
} // namespace

// ---- shared by the spline elements ------------------------------------------------------------------

void DrawSplineControlPolygon(const cSplineLine &curve)
{
  cGlTrapCall *trap = CurrentTrap;
  if (curve.Periodic())
    trap->BeginLineLoop();
  else
    trap->BeginLineStrip();
  for (int32_t i = 0; i < curve.Count(); ++i) {
    const cSplinePoint &p = curve.Points()[i];
    const float f[3] = {p.x, p.y, p.z};
    trap->Vertex3fv(f);
  }
  trap->End();
}

void EmitSplinePoints(const cSplineLine &curve)
{
  for (int32_t i = 0; i < curve.Count(); ++i) {
    const cSplinePoint &p = curve.Points()[i];
    // The low half of the word holds the flags; the id in the high half is masked off.
    EmitPickPoint(p.x, p.y, p.z, p.word & 0xFFFF);
  }
}

void TransformSplinePoints(cSplineLine &curve, const cMatrix3D &matrix)
{
  cSplinePoint *points = curve.MutablePoints();
  for (int32_t i = 0; i < curve.Count(); ++i) {
    cVector3D p = Position(points[i]);
    Matrix3DTransformPoint(matrix, p);
    points[i].x = p.x;
    points[i].y = p.y;
    points[i].z = p.z;
  }
}

bool MoveSplinePoints(cSplineLine &curve, const cConstruct *construct, const cVector3D &offset)
{
  // The cast also gives null for a null construct, so both cases report that nothing moved.
  const auto *set = dynamic_cast<const cConstruct3D *>(construct);
  if (!set)
    return false;
  bool moved = false;
  cSplinePoint *points = curve.MutablePoints();
  for (int32_t k = 0; k < set->Count(); ++k) {
    const cVertex3D *q = set->Point(k);
    if (!q)
      continue;
    // The search goes on after a match, so control points lying on the same spot move together and
    // a curve whose ends meet stays joined.
    for (int32_t i = 0; i < curve.Count(); ++i) {
      cSplinePoint &p = points[i];
      if (std::fabs(p.x - q->x) <= kMoveTolerance && std::fabs(p.y - q->y) <= kMoveTolerance &&
          std::fabs(p.z - q->z) <= kMoveTolerance) {
        p.x += offset.x;
        p.y += offset.y;
        p.z += offset.z;
        moved = true;
      }
    }
  }
  return moved;
}

// ---- the element ---------------------------------------------------------------------------------------

cAtomSplineLine3D *cAtomSplineLine3D::Create(bool periodic, int32_t order, int32_t count, const cVertex3D *points)
{
  // The count is tested before it sizes the vector, since a negative value would turn into a huge
  // size_t.
  if (count <= 0 || !points)
    return nullptr;
  // The vertex's flags and id go to the point's word (flags in the low half), as records store them.
  std::vector<cSplinePoint> copy(static_cast<size_t>(count));
  // Flags 0x4000 with id 2 become the word 0x00024000.
  for (int32_t i = 0; i < count; ++i)
    copy[size_t(i)] = {points[i].x, points[i].y, points[i].z, uint32_t(points[i].flags) | uint32_t(points[i].id) << 16};
  auto *line = new cAtomSplineLine3D;
  // The periodic argument reaches only the curve. The element's flags stay at kModeOpen, and Draw
  // takes the periodic state from them.
  if (!line->Set(periodic, order, count, copy.data())) {
    delete line;
    return nullptr;
  }
  return line;
}

void cAtomSplineLine3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  // The early returns come before the two-sided state is switched on, so they have nothing to
  // restore.
  const int32_t n = Count();
  if (n < 2)
    return;
  if (CurrentDrawMode == 4) {
    DrawSplineControlPolygon(*this);
    return;
  }
  trap->SetTwoSidedCounterClockwise();
  ApplyMaterial(material);
  // The draw parameter is unnamed, so this reads the member. A mode value of 3 draws like
  // kModeClosed: it is not periodic, but it is nonzero.
  const int32_t c = flags & 3;
  SetPeriodic(c == kModePeriodic);
  const cSplinePoint *points = Points();
  if (c != 0 && IsCurveSurfaceMode()) {
    // Only the positions are filled in, as input for the normal. The normal of the control polygon
    // then stands for the whole filled curve, and the first and last control points are passed on
    // to place the material.
    std::vector<cVertex3D> records(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      records[size_t(i)].x = points[i].x;
      records[size_t(i)].y = points[i].y;
      records[size_t(i)].z = points[i].z;
    }
    cVector3D normal{0, 0, 1};
    PolygonNormal3D(normal, n, records.data(), true);
    const float nv[3] = {normal.x, normal.y, normal.z};
    trap->Normal(nv);
    ApplyCurveMaterial(material, Position(points[0]), Position(points[n - 1]), normal);
  }
  float p[3];
  if (Periodic()) {
    trap->BeginContour();
    // Parameter 1 would repeat the start, so sampling stops one step short and the contour closes
    // itself. Four points give 24 samples, at 0 to 23/24.
    const int32_t samples = 6 * n;
    const float step = 1.0f / float(samples);
    for (int32_t i = 0; i < samples; ++i) {
      PointAtPeriodic(step * float(i), p);
      trap->Vertex3fv(p);
    }
  } else {
    if (c != 0)
      trap->BeginContour();
    else
      trap->BeginLineStrip();
    // The ends come straight from the control points and only the interior is evaluated, so the
    // drawn curve meets its end points exactly. Four points give 19 interior samples and 21
    // vertices in all.
    const float first[3] = {points[0].x, points[0].y, points[0].z};
    trap->Vertex3fv(first);
    const int32_t samples = 5 * n;
    for (int32_t i = 1; i < samples; ++i) {
      PointAt(float(i) / float(samples), p);
      trap->Vertex3fv(p);
    }
    const cSplinePoint &last = points[n - 1];
    const float end[3] = {last.x, last.y, last.z};
    trap->VertexEdge(end, (last.word & 0x4000) != 0);
  }
  trap->End();
  trap->SetTwoSided(false);
}

void cAtomSplineLine3D::EnumPoints()
{
  EmitSplinePoints(*this);
}

void cAtomSplineLine3D::Transform3D(const cMatrix3D &matrix)
{
  cAtom::Transform3D(matrix); // roty
  // An affine map of the control points maps a B-spline curve in the same way, so moving them is
  // enough.
  TransformSplinePoints(*this, matrix);
}

void cAtomSplineLine3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  // A B-spline stays inside the convex hull of its control points, so the box encloses the curve
  // but can be larger than it. The pass has to stay in scope through the loop, because
  // AddExtentPoint is given only the point.
  cExtentPass pass(nullptr, outer, box);
  for (int32_t i = 0; i < Count(); ++i)
    AddExtentPoint(Position(Points()[i]));
}

bool cAtomSplineLine3D::Save(cVirtualArc &arc)
{
  return SaveHeader(arc) && material.Save(arc) && arc.WriteValue(flags) && cSplineLine::Save(arc);
}

bool cAtomSplineLine3D::Load(cVirtualArc &arc)
{
  // The reads follow the order of Save exactly, and the first failure skips the rest. Fields read
  // before it keep their new values.
  return LoadHeader(arc) && material.Load(arc) && arc.ReadValue(flags) && cSplineLine::Load(arc);
}

bool cAtomSplineLine3D::MovePoints(const cConstruct *points, const cVector3D &offset)
{
  return MoveSplinePoints(*this, points, offset);
}

cAtom *cAtomSplineLine3D::Clone() const
{
  auto *copy = new cAtomSplineLine3D;
  // Set copies only the curve, so the header, material and flags follow separately once it has
  // succeeded.
  if (!copy->Set(Periodic(), Order(), Count(), Points())) {
    delete copy;
    return nullptr;
  }
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  copy->flags = flags;
  return copy;
}

int32_t cAtomSplineLine3D::Edit(void *parentWindow, void *)
{
  const SplineModeDialogFn &dialog = SplineModeDialog();
  if (!dialog)
    return 0;
  const std::optional<int> mode = dialog(flags & 3, parentWindow);
  if (!mode)
    return 0;
  // Only the two mode bits are replaced: flags 0x12 with mode 1 become 0x11. The result is 1 even
  // when the chosen mode is the old one.
  flags = (flags & ~3) | (*mode & 3);
  return 1;
}
