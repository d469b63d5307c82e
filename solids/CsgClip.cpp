// Face frames, convex sections and Clipper's boolean of the solid kernel.
#include "CsgClip.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using Wide = __int128;

// (a - o) × (b - o) without overflow.
Wide Cross(const IntPoint &o, const IntPoint &a, const IntPoint &b)
{
  // Widening comes before subtracting. With coordinates up to 4.6e18 a difference reaches 9.2e18
  // and the result at most about 1.7e38, which just fits a signed 128-bit integer.
  return (Wide(a.X) - o.X) * (Wide(b.Y) - o.Y) - (Wide(a.Y) - o.Y) * (Wide(b.X) - o.X);
}

double Dot3(const double a[3], const cCsgVertex &p)
{
  return a[0] * p.x + a[1] * p.y + a[2] * p.z;
}

bool Finite3(const cCsgVertex &p)
{
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

bool CsgToFrame(double value, ClipperLib::cInt &out)
{
  const double scaled = value * kCsgScale;
  // Checked before the cast, because converting a double outside the 64-bit range is undefined.
  if (!std::isfinite(scaled) || std::fabs(scaled) > kCsgMaxFrameCoordinate)
    return false;
  out = cInt(scaled >= 0 ? std::trunc(scaled + 0.5) : std::trunc(scaled - 0.5));
  return true;
}

void ConvexHull2D(ClipperLib::Path &path)
{
  ClipperLib::Path P = path;
  path.clear();
  const size_t n = P.size();
  if (n == 0)
    return;
  std::sort(P.begin(), P.end(), [](const IntPoint &a, const IntPoint &b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); });
  const size_t minmin = 0;
  size_t minmax = 0;
  while (minmax + 1 < n && P[minmax + 1].X == P[0].X)
    ++minmax;
  // All points share one x, so there are no chains to build; a single point comes out twice.
  if (minmax == n - 1) {
    path.push_back(P[minmin]);
    if (P[minmax].Y != P[minmin].Y)
      path.push_back(P[minmax]);
    path.push_back(P[minmin]);
    return;
  }
  const size_t maxmax = n - 1;
  size_t maxmin = n - 1;
  while (maxmin > 0 && P[maxmin - 1].X == P[n - 1].X)
    --maxmin;

  // Lower chain: first point to the lowest of the largest x, through points strictly below.
  ClipperLib::Path H;
  H.push_back(P[minmin]);
  for (size_t i = minmax + 1; i <= maxmin; ++i) {
    // Points on or above the line from P[minmin] to P[maxmin] cannot be on the lower chain.
    // P[maxmin] itself is always taken, as it ends the chain.
    if (i < maxmin && Cross(P[minmin], P[maxmin], P[i]) >= 0)
      continue;
    // Popping at zero as well as at right turns removes collinear and repeated points.
    while (H.size() >= 2 && Cross(H[H.size() - 2], H.back(), P[i]) <= 0)
      H.pop_back();
    H.push_back(P[i]);
  }
  // Upper chain: back from the highest of the largest x, through points strictly above.
  if (maxmax != maxmin)
    H.push_back(P[maxmax]);
  // The upper chain pops only down to this index, so it cannot eat into the finished lower chain.
  const size_t bottom = H.size() - 1;
  // Runs from maxmin - 1 down to and including minmax. For the square (0,0), (0,2), (2,0), (2,2)
  // the path becomes (0,0), (2,0), (2,2), (0,2), (0,0).
  for (size_t i = maxmin; i-- > minmax;) {
    if (i > minmax && Cross(P[maxmax], P[minmax], P[i]) >= 0)
      continue;
    while (H.size() - 1 > bottom && Cross(H[H.size() - 2], H.back(), P[i]) <= 0)
      H.pop_back();
    H.push_back(P[i]);
  }
  // With a single leftmost point the loop above has already closed the path by adding P[minmax].
  if (minmax != minmin)
    H.push_back(P[minmin]);
  path = std::move(H);
}

void PolyNodeToGroups(const ClipperLib::PolyNode &node, std::vector<ClipperLib::Paths> &groups)
{
  if (node.IsOpen() || node.Contour.empty())
    return;
  ClipperLib::Paths group{node.Contour};
  for (const ClipperLib::PolyNode *hole : node.Childs)
    if (!hole->IsOpen() && !hole->Contour.empty())
      group.push_back(hole->Contour);
  // Each island is an outer contour again, so it starts its own group by recursion, even below a
  // hole that was skipped.
  for (const ClipperLib::PolyNode *hole : node.Childs)
    for (const ClipperLib::PolyNode *island : hole->Childs)
      PolyNodeToGroups(*island, groups);
  groups.push_back(std::move(group));
}

bool CsgBooleanToGroups(const ClipperLib::Paths &subject, const ClipperLib::Paths &clip, char op,
                        std::vector<ClipperLib::Paths> &groups)
{
  ClipperLib::ClipType type;
  switch (op) {
  case '&':
    type = ClipperLib::ctIntersection;
    break;
  case '+':
    type = ClipperLib::ctUnion;
    break;
  case '-':
    type = ClipperLib::ctDifference;
    break;
  case '^':
    type = ClipperLib::ctXor;
    break;
  default:
    return false;
  }
  try {
    ClipperLib::Clipper clipper(ClipperLib::ioStrictlySimple);
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    clipper.AddPaths(clip, ClipperLib::ptClip, true);
    ClipperLib::PolyTree tree;
    if (!clipper.Execute(type, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
      return false;
    // Collected apart, so that an exception during the walk leaves `groups` as it was.
    std::vector<ClipperLib::Paths> found;
    // The walk starts at the children because the tree's root has an empty contour, which
    // PolyNodeToGroups would skip with everything below it.
    for (const ClipperLib::PolyNode *top : tree.Childs)
      PolyNodeToGroups(*top, found);
    groups.insert(groups.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
  } catch (const std::exception &) {
    // Clipper refuses coordinates beyond its range by throwing; memory may run out.
    return false;
  }
}

int32_t CsgContourComplexity(const ClipperLib::Path &path)
{
  const size_t n = path.size();
  if (n < 4)
    return 0;
  int sign = 0;
  for (size_t i = 0; i < n; ++i) {
    const IntPoint &a = path[(i + n - 1) % n], &b = path[i], &c = path[(i + 1) % n];
    const Wide t = (Wide(b.X) - a.X) * (Wide(c.Y) - b.Y) - (Wide(b.Y) - a.Y) * (Wide(c.X) - b.X);
    // A near-straight corner must not set or contradict the sign. For (0,0), (4,0), (1,1), (0,4)
    // the turns start 16, 4, -8, and the third returns 1.
    if (t >= -1 && t <= 1)
      continue;
    const int s = t > 0 ? 1 : -1;
    if (sign == 0)
      sign = s;
    else if (s != sign)
      return 1;
  }
  return 0;
}

bool CsgClipFrame::Project(const cCsgVertex &p, ClipperLib::IntPoint &out) const
{
  return CsgToFrame(Dot3(u, p) + du, out.X) && CsgToFrame(Dot3(v, p) + dv, out.Y);
}

bool CsgClipFrame::Init(const CsgPolygon &polygon)
{
  // Emptied before any check, so a failed Init leaves no paths of an earlier face.
  subject.clear();
  clip.clear();
  const std::vector<cCsgVertex> &p = polygon.vertices;
  if (p.size() < 3)
    return false;
  for (const cCsgVertex &vertex : p)
    if (!Finite3(vertex))
      return false;
  std::copy(polygon.normal, polygon.normal + 3, normal);
  offset = polygon.offset;
  if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0)
    return false;
  origin = p[0];
  const double ex = p[1].x - p[0].x, ey = p[1].y - p[0].y, ez = p[1].z - p[0].z;
  const double length = std::sqrt(ex * ex + ey * ey + ez * ez);
  // The negated comparison also catches NaN.
  if (!(length > 0) || !std::isfinite(length))
    return false;
  u[0] = ex / length, u[1] = ey / length, u[2] = ez / length;
  // v is not normalised, so lifting back is true to scale only for a unit normal perpendicular to
  // u. With u = (1,0,0) and normal (0,0,1), v is (0,-1,0).
  v[0] = u[1] * normal[2] - u[2] * normal[1];
  v[1] = u[2] * normal[0] - u[0] * normal[2];
  v[2] = u[0] * normal[1] - u[1] * normal[0];
  du = -Dot3(u, origin);
  dv = -Dot3(v, origin);
  for (size_t i = 0; i < p.size(); ++i) {
    // The first vertex opens a contour whatever its flag, so subject.back() exists below.
    if (i == 0 || p[i].w != 0)
      subject.emplace_back();
    IntPoint q;
    if (!Project(p[i], q)) {
      subject.clear();
      return false;
    }
    subject.back().push_back(q);
  }
  return true;
}

bool CsgClipFrame::AddSectionHull(const std::vector<cCsgVertex> &points)
{
  ClipperLib::Path path;
  path.reserve(points.size());
  for (const cCsgVertex &p : points) {
    IntPoint q;
    if (!Finite3(p) || !Project(p, q))
      return false;
    path.push_back(q);
  }
  // Hulls all run the same way, so where two sections overlap the windings add to 2 and still
  // count as inside under the non-zero rule; opposite directions would cancel to 0.
  ConvexHull2D(path);
  clip.push_back(std::move(path));
  return true;
}

bool CsgClipFrame::ClipToPolygons(char op, std::vector<CsgPolygon> &out) const
{
  std::vector<ClipperLib::Paths> groups;
  if (!CsgBooleanToGroups(subject, clip, op, groups))
    return false;
  const size_t before = out.size();
  for (const ClipperLib::Paths &group : groups) {
    CsgPolygon &polygon = out.emplace_back();
    std::copy(normal, normal + 3, polygon.normal);
    polygon.offset = offset;
    for (size_t c = 0; c < group.size(); ++c) {
      const ClipperLib::Path &path = group[c];
      // Going backwards, the path's last point is emitted first, so that is the one to carry the
      // flag of a further contour, which Init reads as a contour start.
      for (size_t i = path.size(); i-- > 0;) {
        // The inverse of kCsgScale, to be kept in step with it: 250000000 becomes 2.5.
        const double x = double(path[i].X) * 1e-8, y = double(path[i].Y) * 1e-8;
        polygon.vertices.push_back({origin.x + x * u[0] + y * v[0], origin.y + x * u[1] + y * v[1],
                                    origin.z + x * u[2] + y * v[2], (c > 0 && i + 1 == path.size()) ? 1.0 : 0.0});
      }
    }
    polygon.complex = group.size() > 1 ? 1 : CsgContourComplexity(group[0]);
  }
  // Polygons already in `out` do not count, so an empty result returns false just as a failed
  // boolean does.
  return out.size() > before;
}
