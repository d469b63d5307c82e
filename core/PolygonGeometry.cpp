// Line, plane and polygon geometry: intersections, projections, clean-up, hatching and measures.
#include "PolygonGeometry.h"

#include "Planes.h"
#include "cVertex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace {

constexpr float kEps = kDegenerateLength; // 2^-23

float AbsSum(const cVector3D &v)
{
  return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
}

// unit(v), or v itself when its length is degenerate.
cVector3D UnitOrSelf(const cVector3D &v, bool &degenerate)
{
  const float length = v.Length();
  degenerate = length < kEps;
  return degenerate ? v : v * (1 / length);
}

int DominantAxis(const cVector3D &v)
{
  const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  if (ax > ay && ax > az)
    return 0;
  return ay > az ? 1 : 2;
}

bool Near2D(const cVertex2D &a, const cVertex2D &b)
{
  return std::fabs(a.x - b.x) <= kEps && std::fabs(a.y - b.y) <= kEps;
}

} // namespace

// ---- 3D lines and planes -----------------------------------------------------------------------------

bool CornerBisectorPlane(const cVector3D &a, const cVector3D &b, const cVector3D &c, cPlane3D &P)
{
  bool abDegenerate, bcDegenerate;
  const cVector3D u1 = UnitOrSelf(b - a, abDegenerate);
  const cVector3D u2 = UnitOrSelf(c - b, bcDegenerate);
  cVector3D n;
  if (!abDegenerate && !bcDegenerate) {
    n = u1 + u2;
  } else {
    n = a - b;
    if (AbsSum(n) < kEps) {
      n = b - c;
      if (AbsSum(n) < kEps)
        return false;
    }
  }
  P = {n.x, n.y, n.z, -Dot(n, b)};
  return true;
}

bool LinePlaneIntersection(const cVector3D &p, const cVector3D &dir, const cPlane3D &P, cVector3D &out)
{
  const cVector3D n{P.a, P.b, P.c};
  const float denominator = Dot(n, dir);
  if (!(std::fabs(denominator) >= kEps))
    return false;
  const float t = -(Dot(n, p) + P.d) / denominator;
  out = p + dir * t;
  return true;
}

bool MitreIntersection(const cVector3D &q, const cVector3D &a, const cVector3D &b, const cVector3D &c, cVector3D &out)
{
  cPlane3D P;
  return CornerBisectorPlane(a, b, c, P) && LinePlaneIntersection(q, b - a, P, out);
}

bool ProjectPointOnPlane(const cVector3D &p, const cPlane3D &P, cVector3D &out)
{
  const cVector3D n{P.a, P.b, P.c};
  const float n2 = Dot(n, n);
  if (!(n2 > kEps))
    return false;
  out = p - n * ((Dot(n, p) + P.d) / n2);
  return true;
}

bool PerpendicularFoot3D(const cVector3D &x, const cVector3D &a, const cVector3D &b, cVector3D &out)
{
  const cVector3D d = b - a;
  if (AbsSum(d) < kEps)
    return false;
  out = a + d * (Dot(x - a, d) / Dot(d, d));
  return true;
}

float DistancePointLine3D(const cVector3D &x, const cVector3D &a, const cVector3D &b)
{
  cVector3D foot;
  if (!PerpendicularFoot3D(x, a, b, foot))
    return 0;
  return (x - foot).Length();
}

bool PlanePlaneIntersection(const cPlane3D &P1, const cPlane3D &P2, cVector3D &point, cVector3D &dir)
{
  const cVector3D n1{P1.a, P1.b, P1.c}, n2{P2.a, P2.b, P2.c};
  const cVector3D d = Cross(n1, n2);
  if (AbsSum(d) < kEps)
    return false;
  // With the dominant coordinate 0, the other two solve n1·p = −d1, n2·p = −d2; the 2x2
  // determinant is that dominant component of dir.
  const double a1 = P1.a, b1 = P1.b, c1 = P1.c, e1 = -double(P1.d);
  const double a2 = P2.a, b2 = P2.b, c2 = P2.c, e2 = -double(P2.d);
  switch (DominantAxis(d)) {
  case 0: { // y, z
    const double det = b1 * c2 - b2 * c1;
    point = {0, float((e1 * c2 - e2 * c1) / det), float((b1 * e2 - b2 * e1) / det)};
    break;
  }
  case 1: { // x, z
    const double det = a1 * c2 - a2 * c1;
    point = {float((e1 * c2 - e2 * c1) / det), 0, float((a1 * e2 - a2 * e1) / det)};
    break;
  }
  default: { // x, y
    const double det = a1 * b2 - a2 * b1;
    point = {float((e1 * b2 - e2 * b1) / det), float((a1 * e2 - a2 * e1) / det), 0};
    break;
  }
  }
  dir = d;
  return true;
}

bool ClosestPointLineLine(const cVector3D &p1, const cVector3D &p2, const cVector3D &q1, const cVector3D &q2,
                          cVector3D &out)
{
  const cVector3D q = q2 - q1, p = p2 - p1;
  const cVector3D n = Cross(q, p);
  if (n.Length() < 0.001f)
    return false;
  // The plane through q1, q2 and q1 + n contains the line q and the common perpendicular.
  cPlane3D plane;
  if (!PlaneFrom3Points(plane, q1, q2, q1 + n))
    return false;
  return LinePlaneIntersection(p1, p, plane, out);
}

// ---- 2D lines ----------------------------------------------------------------------------------------

bool SegmentIntersection2D(const cPoint2D &a, const cPoint2D &b, const cPoint2D &c, const cPoint2D &d, cPoint2D &out,
                           bool *inside)
{
  const double rx = double(b.x) - a.x, ry = double(b.y) - a.y;
  const double sx = double(d.x) - c.x, sy = double(d.y) - c.y;
  const double cross = rx * sy - ry * sx;
  if (!(std::fabs(cross) > kEps))
    return false;
  const double qx = double(c.x) - a.x, qy = double(c.y) - a.y;
  const double s = (qx * sy - qy * sx) / cross;
  const double t = (qx * ry - qy * rx) / cross;
  out = {float(a.x + s * rx), float(a.y + s * ry)};
  if (inside)
    *inside = 0 <= s && s <= 1 && 0 <= t && t <= 1;
  return true;
}

bool LineIntersectionParams2D(const double p1[2], const double p2[2], const double q1[2], const double q2[2], double &s,
                              double &t)
{
  const double rx = p2[0] - p1[0], ry = p2[1] - p1[1];
  const double sx = q2[0] - q1[0], sy = q2[1] - q1[1];
  const double cross = rx * sy - ry * sx;
  if (!(std::fabs(cross) > kEps))
    return false;
  const double qx = q1[0] - p1[0], qy = q1[1] - p1[1];
  s = (qx * sy - qy * sx) / cross;
  t = (qx * ry - qy * rx) / cross;
  return true;
}

bool ProjectPointOnLine2D(const cPoint2D &x, const cPoint2D &a, const cPoint2D &b, cPoint2D &out)
{
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float d2 = dx * dx + dy * dy;
  if (d2 < kEps) {
    out = {dx, dy};
    return false;
  }
  const float s = ((x.x - a.x) * dx + (x.y - a.y) * dy) / d2;
  out = {a.x + s * dx, a.y + s * dy};
  return true;
}

// ---- point clean-up ----------------------------------------------------------------------------------

void RemovePoint2D(int i, int n, cVertex2D *v)
{
  if (i < 0 || i >= n)
    return;
  std::memmove(v + i, v + i + 1, sizeof(cVertex2D) * size_t(n - i - 1));
}

int RemoveDuplicatePoints2D(int n, cVertex2D *v)
{
  if (n < 3 || !v)
    return n;
  // Repeated points (an unflagged record equal to its successor): a record goes when it repeats
  // the next one of the original order, so one compacting walk removes them all.
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (!(i + 1 < n && v[i].flags == 0 && Near2D(v[i], v[i + 1])))
      v[kept++] = v[i];
  n = kept;
  // Collinear triples s, q, r of unflagged records: of the three, the one lying between the other
  // two goes, measured on the axis on which q and r differ more, and the walk steps back one
  // triple. The records examined so far stay in v[0, m), those still ahead in v[ahead, n): a
  // removal closes no gap, and stepping back hands the last kept record back to the part ahead
  // (its slot just before `ahead` is free), so every record moves a bounded number of times.
  int m = 0, ahead = 0, j = 1;
  auto settle = [&](int top) { // brings the examined part to v[0, top]
    while (m > top + 1)
      v[--ahead] = v[--m];
    while (m < top + 1 && ahead < n)
      v[m++] = v[ahead++];
  };
  settle(j);
  while (m == j + 1 && ahead < n) {
    const cVertex2D s = v[m - 2], q = v[m - 1], r = v[ahead];
    const float rsx = r.x - s.x, rsy = r.y - s.y;
    cPoint2D foot;
    if ((s.flags | q.flags | r.flags) == 0 && rsx * rsx + rsy * rsy >= kEps &&
        ProjectPointOnLine2D({q.x, q.y}, {s.x, s.y}, {r.x, r.y}, foot) && std::fabs(foot.x - q.x) <= kEps &&
        std::fabs(foot.y - q.y) <= kEps) {
      const bool useY = std::fabs(q.y - r.y) > std::fabs(q.x - r.x);
      const float cs = useY ? s.y : s.x, cq = useY ? q.y : q.x, cr = useY ? r.y : r.x;
      if ((cs < cq && cq <= cr) || (cr <= cq && cq < cs))
        --m; // q goes
      else if ((cs < cr && cr < cq) || (cq < cr && cr < cs))
        ++ahead; // r goes
      else {
        v[m - 2] = q; // s goes
        --m;
      }
      j = std::max(1, j - 1);
    } else
      ++j;
    settle(j);
  }
  // Close the gap between the examined part and the rest.
  if (ahead > m)
    std::memmove(v + m, v + ahead, sizeof(cVertex2D) * size_t(n - ahead));
  n = m + (n - ahead);
  if (n >= 3 && Near2D(v[n - 1], v[0]))
    --n;
  return n;
}

// ---- hatching ----------------------------------------------------------------------------------------

void HatchPolygon2D(const std::vector<cVertex2D> &outline, float spacing, float angle, std::vector<cPoint2D> &out)
{
  if (outline.empty() || !(spacing > 0) || !std::isfinite(spacing))
    return;
  const float sn = std::sin(angle), cs = std::cos(angle);
  std::vector<cPoint2D> turned(outline.size());
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (size_t i = 0; i < outline.size(); ++i) {
    const cVertex2D &v = outline[i];
    turned[i] = {v.x * cs - v.y * sn, v.x * sn + v.y * cs};
    if (i == 0) {
      minX = maxX = turned[i].x;
      minY = maxY = turned[i].y;
    } else {
      minX = std::min(minX, turned[i].x);
      maxX = std::max(maxX, turned[i].x);
      minY = std::min(minY, turned[i].y);
      maxY = std::max(maxY, turned[i].y);
    }
  }
  // A box that is not finite, or one that would take more lines than this, draws nothing: the lines
  // would not end (their number past the counter's range, their heights no longer rising).
  constexpr double kMaxLines = 1 << 23; // past it a float height no longer rises by a spacing
  if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY) ||
      !((double(maxY) - minY) / spacing <= kMaxLines))
    return;
  const int n = int(turned.size());
  // The lines' heights first: they rise with the line's number, so the lines an edge spans are
  // found by search and each edge is tested against those alone, not against every line.
  std::vector<float> heights;
  for (int line = 0;; ++line) {
    const float y = minY + spacing * (float(line) + 0.5f);
    if (!(y < maxY - spacing / 8))
      break;
    heights.push_back(y);
  }
  struct cCut {
    uint32_t line;
    float x;
  };
  std::vector<cCut> cuts;
  int contourStart = 0;
  for (int i = 0; i < n; ++i) {
    int j = i + 1;
    bool closesContour = false;
    if (i == n - 1) {
      j = contourStart;
    } else if ((outline[i + 1].flags & (kVertexContourStart | kVertexPenUp)) && i - contourStart + 1 > 3) {
      j = contourStart;
      closesContour = true;
    }
    if (closesContour)
      contourStart = i + 1;
    // An edge meets only the lines from its lower end's height to its upper end's, and the
    // intersection decides the lines of the next height on either side too: it takes a line just
    // past an end that lies far from the edge's other end as meeting it, and the cuts stay those of
    // every edge tested against every line. One with an end that is not a number meets no line (the
    // intersection refuses it).
    const float ay = turned[i].y, by = turned[j].y;
    if (std::isnan(ay) || std::isnan(by))
      continue;
    auto from = std::lower_bound(heights.begin(), heights.end(), std::min(ay, by));
    auto to = std::upper_bound(from, heights.end(), std::max(ay, by));
    if (from != heights.begin())
      from = std::lower_bound(heights.begin(), from, *(from - 1));
    if (to != heights.end())
      to = std::upper_bound(to, heights.end(), *to);
    for (auto at = from; at != to; ++at) {
      const cPoint2D left{minX - spacing, *at}, right{maxX + spacing, *at};
      cPoint2D hit;
      bool inside = false;
      if (SegmentIntersection2D(turned[i], turned[j], left, right, hit, &inside) && inside)
        cuts.push_back({uint32_t(at - heights.begin()), hit.x});
    }
  }
  // Line by line from the lowest, each line's cuts from left to right: the cuts are placed by line
  // (counted first), then each line's few are sorted.
  std::vector<size_t> starts(heights.size() + 1, 0);
  for (const cCut &cut : cuts)
    ++starts[cut.line + 1];
  for (size_t k = 1; k < starts.size(); ++k)
    starts[k] += starts[k - 1];
  std::vector<float> xs(cuts.size());
  std::vector<size_t> next(starts.begin(), starts.end() - 1);
  for (const cCut &cut : cuts)
    xs[next[cut.line]++] = cut.x;
  out.reserve(out.size() + xs.size());
  for (size_t line = 0; line < heights.size(); ++line) {
    const auto from = xs.begin() + std::ptrdiff_t(starts[line]), to = xs.begin() + std::ptrdiff_t(starts[line + 1]);
    std::sort(from, to);
    const float y = heights[line];
    for (auto x = from; x != to; ++x)
      out.push_back({*x * cs + y * sn, -*x * sn + y * cs});
  }
}

// ---- measures and tests ------------------------------------------------------------------------------

float PolylineLength3D(int n, const cVertex3D *v, bool closed)
{
  if (n < 2 || !v)
    return 0;
  auto distance = [](const cVertex3D &a, const cVertex3D &b) {
    return cVector3D{b.x - a.x, b.y - a.y, b.z - a.z}.Length();
  };
  float length = 0;
  for (int i = 0; i + 1 < n; ++i)
    length += distance(v[i], v[i + 1]);
  if (closed)
    length += distance(v[n - 1], v[0]);
  return length;
}

float PolygonArea3D(int n, const cVertex3D *v)
{
  if (n < 3 || !v)
    return 0;
  cVector3D normal;
  if (!PolygonNormal3D(normal, n, v, false))
    return 0;
  return normal.Length() / 2;
}

bool IsConvexPolygon3D(int n, const cVertex3D *v, const cVector3D *normal)
{
  if (n <= 3)
    return true;
  for (int i = 3; i <= n - 2; ++i)
    if (v[i].flags & kVertexContourStart)
      return false;
  cVector3D N;
  if (normal) {
    N = *normal;
  } else {
    auto at = [v](int i) { return cVector3D{v[i].x, v[i].y, v[i].z}; };
    N = Cross(at(1) - at(0), at(2) - at(0));
    if (AbsSum(N) < kEps)
      PolygonNormal3D(N, n, v, false);
  }
  // Drop the dominant axis of the normal.
  const int axis = DominantAxis(N);
  auto project = [v, axis](int i, double &X, double &Y) {
    const cVertex3D &p = v[i];
    if (axis == 0)
      X = -p.z, Y = p.y;
    else if (axis == 1)
      X = p.x, Y = -p.z;
    else
      X = p.x, Y = p.y;
  };
  int reference = 0;
  double turning = 0; // the sum of the exterior angles
  for (int k = 0; k < n; ++k) {
    // Corners (n − 2, n − 1, 0), (n − 1, 0, 1), (0, 1, 2), …
    const int prev = (k + n - 2) % n, cur = (k + n - 1) % n, next = k;
    double px, py, cx, cy, nx, ny;
    project(prev, px, py);
    project(cur, cx, cy);
    project(next, nx, ny);
    const double turn = (ny - py) * (cx - px) - (cy - py) * (nx - px);
    const int sign = turn > 0 ? 1 : (turn < 0 ? -1 : 0);
    if (reference == 0)
      reference = sign;
    else if (sign != reference)
      return false;
    const double ax = cx - px, ay = cy - py, bx = nx - cx, by = ny - cy;
    turning += std::atan2(ax * by - ay * bx, ax * bx + ay * by);
  }
  // Turning one way at every corner, a closed outline turns a whole number of times; only a
  // simple one turns exactly once. A star or a skew outline turns twice or more and crosses itself.
  return reference != 0 && std::fabs(turning) < 3 * std::numbers::pi;
}
