// Float vectors, points and boxes: normalisation with its fallback, perpendiculars, 2D segment helpers.
#include "Vectors.h"

#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>

// Grows bounding boxes, normalises float vectors, and compares, stores and prints points and
// segments. Both perpendicular functions take an axis from AuxiliaryAxis, cross with it in
// opposite orders and finish in Vec3Normalize, so a zero vector ends as the fallback direction.
// Point2DSave and Point2DLoad must keep the same field order.
void cBoundBox3D::Add(float x, float y, float z)
{
  if (empty) {
    minX = maxX = x;
    minY = maxY = y;
    minZ = maxZ = z;
    empty = false;
    return;
  }
  // Testing the maximum only in the else branch is enough: min <= max holds from the first point
  // on.
  if (x < minX)
    minX = x;
  else if (x > maxX)
    maxX = x;
  if (y < minY)
    minY = y;
  else if (y > maxY)
    maxY = y;
  if (z < minZ)
    minZ = z;
  else if (z > maxZ)
    maxZ = z;
}

bool Vec3Normalize(cVector3D &v)
{
  const float length = v.Length();
  // The negated test also sends a NaN length to the fallback, which `length <= kDegenerateLength`
  // would let through.
  if (!(length > kDegenerateLength)) {
    v = {kFallbackComponent, kFallbackComponent, kFallbackComponent};
    return false;
  }
  v.x /= length;
  v.y /= length;
  v.z /= length;
  return true;
}

namespace {

// The coordinate axis the perpendicular functions cross with.
cVector3D AuxiliaryAxis(const cVector3D &v)
{
  const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  // The chosen axis is never that of v's largest component, so the cross product of a nonzero
  // finite v does not vanish by being parallel. For (0, 0, 5) it is Y; Vec3Perpendicular then
  // gives (-1, 0, 0) and Vec3PerpendicularOf (1, 0, 0).
  if (ax >= ay)
    return ax >= az ? cVector3D{0, 0, 1} : cVector3D{0, 1, 0};
  return ay >= az ? cVector3D{1, 0, 0} : cVector3D{0, 1, 0};
}

} // namespace

bool Vec3Perpendicular(cVector3D &v)
{
  v = Cross(v, AuxiliaryAxis(v));
  return Vec3Normalize(v);
}

cVector3D &Vec3PerpendicularOf(cVector3D &out, const cVector3D &v)
{
  // Cross takes copies, so out may be the same object as v.
  out = Cross(AuxiliaryAxis(v), v);
  Vec3Normalize(out);
  return out;
}

bool PointsNear3D(const cVector3D &a, const cVector3D &b, float tol)
{
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

float SegmentAngle2D(const cPoint2D &p, const cPoint2D &q)
{
  const float dx = q.x - p.x;
  const float dy = q.y - p.y;
  if (dx == 0)
    return dy > 0 ? std::numbers::pi_v<float> / 2 : -std::numbers::pi_v<float> / 2;
  return std::atan2(dy, dx);
}

bool SegmentBoxesOverlap2D(const cPoint2D s1[2], const cPoint2D s2[2])
{
  const auto [min1x, max1x] = std::minmax(s1[0].x, s1[1].x);
  const auto [min2x, max2x] = std::minmax(s2[0].x, s2[1].x);
  // With <=, ranges 0..2 and 2..5 count as apart.
  if (max1x <= min2x || max2x <= min1x)
    return false;
  const auto [min1y, max1y] = std::minmax(s1[0].y, s1[1].y);
  const auto [min2y, max2y] = std::minmax(s2[0].y, s2[1].y);
  return !(max1y <= min2y || max2y <= min1y);
}

bool Point2DSave(const cPoint2D &p, cVirtualArc &arc)
{
  return arc.WriteValue(p.x) && arc.WriteValue(p.y);
}

bool Point2DLoad(cPoint2D &p, cVirtualArc &arc)
{
  // A failure on y leaves p.x already overwritten.
  return arc.ReadValue(p.x) && arc.ReadValue(p.y);
}

std::string ToString(const cVector3D &v)
{
  char text[96];
  // Nine significant digits are enough to tell any two floats apart.
  std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", v.x, v.y, v.z);
  return text;
}

void PrintTo(const cVector3D &v, std::ostream *os)
{
  *os << ToString(v);
}
