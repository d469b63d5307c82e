// Vertex capture of the 3D view: the points of the selected elements become construction points,
// all of them (40249), those near the polyline of the construction points (40319) or those beyond
// a plane through two construction points (40324). Captured points are kept exactly: the plane
// lock, which would move them onto its plane, is left out for each of them.
#include "cView3D.h"

#include "PickContext.h"
#include "PickHost.h"
#include "PointFilters.h"
#include "cAtomList.h"
#include "cRegistry.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

float cView3D::CaptureRadius = 10.0f;

namespace {

constexpr const char *kRadiusValue = "radius_snap_polyline"; // an 8-byte double
constexpr int kCircuitHelpId = 40319;

// The view whose construction points AddCapturedPoint fills while a capture runs.
cView3D *captureView = nullptr;

// The pick callback of 40249: every reported point becomes a construction point while fewer than
// 256 are held; the rest are dropped. Always true, so the enumeration goes on.
bool AddCapturedPoint(float x, float y, float z, uint32_t flags)
{
  if (captureView) {
    cVector3D p{x, y, z};
    captureView->points.AddPoint(uint16_t(flags), p, false, false /* no plane lock */);
  }
  return true;
}

// Each selected element of the main list reports its points to `callback`, in list order.
void EnumSelected(cAtomList &list, PickCallbackFn callback)
{
  cPickScope scope(0, 0, callback);
  if (!scope.Open())
    return;
  for (cAtom *e = list.First(); e; e = e->next)
    if (e->selectionNumber != 0) {
      SetPickElement(e);
      e->EnumPoints();
    }
  SetPickElement(nullptr);
}

} // namespace

void cView3D::EnumSelectedPoints()
{
  cView3D *outer = std::exchange(captureView, this);
  EnumSelected(mainList, AddCapturedPoint);
  captureView = outer;
}

void cView3D::ReplacePointsByCaptured(const std::vector<cVector3D> &captured)
{
  points.count = 0;
  for (cVector3D p : captured)
    if (!points.AddPoint(0, p, false, false /* no plane lock */))
      break;
  if (points.count > 0) {
    const cVertex3D &last = points.points[points.count - 1];
    cursor[0] = last.x;
    cursor[1] = last.y;
    cursor[2] = last.z;
    UpdateCursorMark();
  }
  UpdateStatus(true);
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
}

void cView3D::CaptureVerticesNearCircuit()
{
  RegReadFloat(kRadiusValue, CaptureRadius);
  float radius = CaptureRadius;
  if (!AskForm("Capture points", "Rayon de capture %8f", kCircuitHelpId, {&radius}))
    return;
  CaptureRadius = radius;
  // The circuit is read from a copy: the construction points are replaced by what it captures. A
  // point with the contour-break flag begins a new contour, so the segment that ends at it is no
  // part of the circuit; the filter skips a segment by its start vertex's flag, so each vertex
  // takes the flag of the vertex after it.
  std::vector<cVertex3D> circuit(points.points, points.points + std::max(points.count, 0));
  for (size_t i = 0; i < circuit.size(); ++i) {
    const bool broken = i + 1 < circuit.size() && (circuit[i + 1].flags & kVertexContourStart);
    circuit[i].flags = uint16_t(broken ? kVertexContourStart : 0);
  }
  std::vector<cVector3D> captured;
  SetPolylineFilter(circuit.data(), int32_t(circuit.size()), CaptureRadius, &captured);
  EnumSelected(mainList, PickNearPolyline);
  ClearPointFilters();
  ReplacePointsByCaptured(captured);
  RegWriteDouble(kRadiusValue, CaptureRadius);
}

void cView3D::CaptureVerticesAbovePlane()
{
  if (points.count != 2)
    return;
  const cVertex3D &p0 = points.points[0], &p1 = points.points[1];
  double n[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  double d = 0;
  if (length >= 0x1p-23) {
    for (double &c : n)
      c /= length;
    d = -(n[0] * p1.x + n[1] * p1.y + n[2] * p1.z);
  }
  const cPlane3D plane{float(n[0]), float(n[1]), float(n[2]), float(d)};
  std::vector<cVector3D> captured;
  SetPlaneFilter(plane, &captured);
  EnumSelected(mainList, CollectPointsAbovePlane);
  ClearPointFilters();
  ReplacePointsByCaptured(captured);
}

bool cView3D::RunCaptureCommand3D(int id)
{
  switch (id) {
  case 40319: CaptureVerticesNearCircuit(); return true;
  case 40324: CaptureVerticesAbovePlane(); return true;
  default: return false;
  }
}
