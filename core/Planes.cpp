// Planes through points and Newell normals of polygons.
#include "Planes.h"

#include "cVertex.h"

#include <cmath>

namespace {

// Newell sums of a closed polygon; `point(i)` gives corner i as three doubles.
template <typename PointAt> void NewellSums(int n, PointAt point, double normal[3])
{
  normal[0] = normal[1] = normal[2] = 0;
  for (int i = 0; i < n; ++i) {
    double a[3], b[3];
    point(i, a);
    point(i + 1 == n ? 0 : i + 1, b);
    normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
    normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
    normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
}

double Length(const double v[3])
{
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The unit vector of Newell sums into `out`; false (out untouched) when their length is <= 2^-23.
bool UnitNormal(const double normal[3], cVector3D &out)
{
  const double length = Length(normal);
  if (!(length > kDegenerateLength))
    return false;
  out = {float(normal[0] / length), float(normal[1] / length), float(normal[2] / length)};
  return true;
}

} // namespace

bool PlaneFrom3Points(cPlane3D &P, const cVector3D &a, const cVector3D &b, const cVector3D &c)
{
  cVector3D n = Cross(b - a, c - a);
  const float length = n.Length();
  if (length == 0) {
    P = {};
    return false;
  }
  n = n * (1 / length);
  P = {n.x, n.y, n.z, -Dot(n, a)};
  return true;
}

bool PolygonNormal3D(cVector3D &out, int n, const cVertex3D *v, bool normalise)
{
  double normal[3];
  NewellSums(
      n, [v](int i, double p[3]) { p[0] = v[i].x, p[1] = v[i].y, p[2] = v[i].z; }, normal);
  const double length = Length(normal);
  if (!(length > kDegenerateLength))
    return false;
  const double scale = normalise ? 1 / length : 1;
  out = {float(normal[0] * scale), float(normal[1] * scale), float(normal[2] * scale)};
  return true;
}

bool PolygonPlane3D(cPlane3D &P, int n, const cVertex3D *v)
{
  if (n <= 0)
    return false;
  // The first contour ends before a record flagged as a contour start (only past the first
  // triangle and when a second polygon of at least three records follows).
  int count = n;
  for (int i = 0; i < n; ++i)
    if (2 < i && i < n - 3 && (v[i + 1].flags & kVertexContourStart)) {
      count = i + 1;
      break;
    }
  double normal[3];
  NewellSums(
      count, [v](int i, double p[3]) { p[0] = v[i].x, p[1] = v[i].y, p[2] = v[i].z; }, normal);
  const double length = Length(normal);
  if (!(length > kDegenerateLength))
    return false;
  const double a = normal[0] / length, b = normal[1] / length, c = normal[2] / length;
  P = {float(a), float(b), float(c), float(-(a * v[0].x + b * v[0].y + c * v[0].z))};
  return true;
}

bool PolygonNormalIndexed(cVector3D &out, int count, const uint32_t *indices, const cVector3D *points)
{
  double normal[3];
  NewellSums(
      count,
      [indices, points](int i, double p[3]) {
        const cVector3D &q = points[indices[i]];
        p[0] = q.x, p[1] = q.y, p[2] = q.z;
      },
      normal);
  return UnitNormal(normal, out);
}

bool ComputePolygonNormal(cVector3D &out, int count, const cVector3D *points)
{
  if (!points || count < 3)
    return false;
  double normal[3];
  NewellSums(
      count, [points](int i, double p[3]) { p[0] = points[i].x, p[1] = points[i].y, p[2] = points[i].z; }, normal);
  return UnitNormal(normal, out);
}

bool PolygonNormalToCurrent(int n, const cMeshBuilderVertex *vertices, cVector3D &currentNormal)
{
  double normal[3];
  NewellSums(
      n, [vertices](int i, double p[3]) { p[0] = vertices[i].x, p[1] = vertices[i].y, p[2] = vertices[i].z; }, normal);
  return UnitNormal(normal, currentNormal);
}
