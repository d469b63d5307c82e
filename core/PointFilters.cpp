// The filter contexts and the two point filters.
#include "PointFilters.h"

#include <algorithm>

namespace {

// A null output marks the filter as off, so the default state, which ClearPointFilters restores,
// collects nothing.
struct PolylineFilterContext {
  const cVertex3D *vertices = nullptr;
  int32_t count = 0;
  double tolerance = 0;
  std::vector<cVector3D> *output = nullptr;
};

struct PlaneFilterContext {
  cPlane3D plane{};
  std::vector<cVector3D> *output = nullptr;
};

PolylineFilterContext polylineFilter;
PlaneFilterContext planeFilter;

// Squared distance from p to the segment a-b in double precision.
double SegmentDistanceSquared(const cVector3D &p, const cVertex3D &a, const cVertex3D &b)
{
  // Casting one operand first makes the subtraction itself run in double, so no float rounding
  // enters the differences.
  const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
  const double wx = double(p.x) - a.x, wy = double(p.y) - a.y, wz = double(p.z) - a.z;
  const double ll = ux * ux + uy * uy + uz * uz;
  double t = 0;
  // With a = (0,0,0), b = (10,0,0) and p = (13,4,0), 130 / 100 clamps to 1 and the result is 9 +
  // 16 = 25.
  if (ll > 0)
    t = std::clamp((wx * ux + wy * uy + wz * uz) / ll, 0.0, 1.0);
  const double dx = wx - t * ux, dy = wy - t * uy, dz = wz - t * uz;
  return dx * dx + dy * dy + dz * dz;
}

} // namespace

void SetPolylineFilter(const cVertex3D *vertices, int32_t count, double tolerance, std::vector<cVector3D> *output)
{
  // Null vertices or a negative count become 0, so the count test in PickNearPolylinePoint also
  // guards the pointer.
  polylineFilter = {vertices, vertices ? std::max(count, 0) : 0, tolerance, output};
}

void SetPlaneFilter(const cPlane3D &plane, std::vector<cVector3D> *output) { planeFilter = {plane, output}; }

void ClearPointFilters()
{
  polylineFilter = {};
  planeFilter = {};
}

bool PickNearPolylinePoint(const cVector3D &point)
{
  const PolylineFilterContext &f = polylineFilter;
  if (!f.output || f.count < 2)
    return true;
  // Compared squared; a NaN tolerance or point matches nothing.
  const double limit = f.tolerance >= 0 ? f.tolerance * f.tolerance : -1;
  // The last vertex only ends a segment: its flag is not read and no closing segment is tested.
  for (int32_t i = 0; i + 1 < f.count; ++i) {
    if (f.vertices[i].flags & kVertexContourStart)
      continue; // hidden span
    // A negative tolerance gives limit -1, which no squared distance reaches; tolerance 0 still
    // accepts a distance of exactly 0.
    if (SegmentDistanceSquared(point, f.vertices[i], f.vertices[i + 1]) <= limit)
      f.output->push_back(point);
  }
  return true;
}

bool PickNearPolyline(float x, float y, float z, uint32_t) { return PickNearPolylinePoint({x, y, z}); }

bool CollectPointsAbovePlane(float x, float y, float z, uint32_t)
{
  const PlaneFilterContext &f = planeFilter;
  // Points on the plane are left out: for plane (0,0,1,-5), z = 5 gives 0 and fails, z = 6 gives 1
  // and passes.
  if (f.output && double(f.plane.a) * x + double(f.plane.b) * y + double(f.plane.c) * z + f.plane.d > 0)
    f.output->push_back({x, y, z});
  return true;
}
