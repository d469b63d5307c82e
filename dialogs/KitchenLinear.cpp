// The geometry of the kitchen tools: gray masks, cross-sections, outline offsetting, grid
// assembly, fillers, names and library marks.
#include "KitchenTools.h"

#include "CurveEmitters.h"
#include "MenuBitmap.h"
#include "Planes.h"
#include "ResIni.h"
#include "Utf8Text.h"
#include "cAtomGrid3D.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"
#include "cCircuit.h"
#include "cIniAtom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

constexpr float kTiny = 1.1920929e-7f; // 2^-23

// 306 and 406, in units of c.
constexpr float kCornice306[][2] = {
    {0, 0},         {0.8f, 0},       {0.83f, 0.19f},  {0.9f, 0.19f},   {1.01f, 0.49f},  {1.15f, 0.6f},
    {1.31f, 0.68f}, {1.72f, 0.72f},  {1.92f, 0.8f},   {2.09f, 0.92f},  {2.22f, 1.09f},  {2.31f, 1.28f},
    {2.35f, 1.5f},  {2.36f, 14},     {3.35f, 14},     {3.35f, 14.6f},  {3.55f, 14.6f},  {3.57f, 15.01f},
    {3.65f, 15.4f}, {3.78f, 15.77f}, {3.96f, 16.11f}, {4.17f, 16.43f}, {4.43f, 16.72f}, {4.71f, 16.97f},
    {5.03f, 17.19f}, {5.38f, 17.36f}, {5.75f, 17.49f}, {6.14f, 17.57f}, {6.55f, 17.6f}, {6.55f, 17.8f},
    {6.85f, 17.88f}, {7.06f, 18.1f}, {7.15f, 18.4f},  {7.06f, 18.7f},  {6.85f, 18.92f}, {6.55f, 19},
    {4.72f, 19},    {2.36f, 16},     {2.36f, 15},     {0, 15},         {0, 0},
};
// As in the table above, the last point repeats the first, so the cross-section closes on itself.
// LinearProfile multiplies both coordinates by c.
constexpr float kCornice406[][2] = {
    {0, 0},         {2.2f, 0},       {2.19f, 0.5f},   {3.17f, 0.5f},   {3.17f, 1.1f},   {3.37f, 1.1f},
    {3.4f, 1.51f},  {3.48f, 1.9f},   {3.61f, 2.27f},  {3.78f, 2.61f},  {4, 2.93f},      {4.25f, 3.22f},
    {4.54f, 3.47f}, {4.86f, 3.69f},  {5.21f, 3.86f},  {5.58f, 3.99f},  {5.97f, 4.07f},  {6.37f, 4.1f},
    {6.37f, 4.3f},  {6.68f, 4.38f},  {6.89f, 4.6f},   {6.97f, 4.9f},   {6.89f, 5.2f},   {6.68f, 5.42f},
    {6.37f, 5.5f},  {2.19f, 2.5f},   {0.03f, 1.5f},   {0, 0},
};

constexpr float kDegree = 0.017453292f;

} // namespace

// Chooses the mask from the count n, with zero and negative counts treated as 1, then adds bit
// 0x10000 unless exactly one is reported selected through oneSelected. For n = 5 and oneSelected
// false the result is 0x12000.
uint32_t LinearGrayMask(int n, bool oneSelected)
{
  uint32_t mask;
  if (n <= 1)
    mask = 0xFFFF;
  else if (n == 2)
    mask = 0x5E00;
  else if (n == 5)
    mask = 0x2000;
  else
    mask = 0x6000;
  if (!oneSelected)
    mask |= 0x10000;
  return mask;
}

float KitchenUnitFactor(int units) { return units < 2 ? 1.0f : 10.0f; }

// Builds the cross-section for a code whose last two digits are the family and whose hundreds are
// the variant: 302 is family 2, variant 3. In each point u is the sideways distance from the
// outline and v the height above its altitude. The order of the points matters, because
// OffsetOutlineRows makes one row of vertices for each.
std::vector<ProfilePoint> LinearProfile(int code, float E, float P, float F, float d, float c)
{
  const int family = code % 100, variant = code / 100;
  std::vector<ProfilePoint> out;
  switch (family) {
  case 2:
    if (variant == 1) {
      // A half circle of radius E / 2 in 13 points. The 15 degree steps are exact in float, so the
      // loop does reach 90. With E = 4 and P = 60 it runs from (58, 0) through (60, 2) to (58, 4).
      for (float a = -90.0f; a <= 90.0f; a += 15.0f)
        out.push_back({P - E / 2 + (E / 2) * std::cos(a * kDegree), (E / 2) * (1 + std::sin(a * kDegree))});
    } else if (variant == 2 && F > 0.01f) {
      out.push_back({P, 0});
      // The corner is cut at 45 degrees: E = 4, F = 1, P = 60 give (60, 0), (60, 3), (59, 4). When
      // F takes up the whole thickness, the middle point would fall on or below the first one and
      // is left out.
      if (F < E - 0.01f)
        out.push_back({P, E - F});
      out.push_back({P - F, E});
    } else if (variant == 3) {
      // The quarter ends on the point that follows it (at 90 degrees): once, or its faces have no area.
      for (float a = 0.0f; a < 85.0f; a += 10.0f)
        out.push_back({P - E / 2 + (E / 2) * std::cos(a * kDegree), 0.95f * E * std::sin(a * kDegree)});
      // The curve rises to 0.95 E only and a short vertical step makes up the rest: with E = 4 and
      // P = 60 it goes from (60, 0) to (58, 3.8), then to (58, 4).
      out.push_back({P - E / 2, 0.95f * E});
      out.push_back({P - E / 2, E});
    } else {
      // A straight front edge, also used for variant 2 when F is too small to cut a corner.
      out = {{P, 0}, {P, E}};
    }
    break;
  case 3:
    // A full circle of radius 0.8 c around (3 c, 0), starting at (2.2 c, 0). It stops one step
    // short of 360 degrees, so the first point is not repeated at the end.
    for (int k = 0; k < 32; ++k) {
      const float a = float(k) * 11.25f * kDegree;
      out.push_back({3 * c - 0.8f * c * std::cos(a), 0.8f * c * std::sin(a)});
    }
    break;
  case 4:
    out = {{1.5f * c, 0}, {0, 1.5f * c}};
    break;
  case 5:
    out = {{-2.5f * c, 0}, {-2.5f * c, -5 * c}};
    // The horizontal return is added only when P gives it a width; otherwise it would repeat the
    // previous point. Its sign is kept, so a negative P turns it the other way.
    if (std::fabs(P) > 0.01f)
      out.push_back({-2.5f * c - P, -5 * c});
    break;
  case 6:
    if (variant == 1) {
      out = {{0, 0}, {2 * c, 0}, {4 * c, 6 * c}, {4 * c, 8 * c}};
    } else if (variant == 2) {
      out = {{0, 0}, {2 * c, 0}, {4 * c, 4 * c}, {4 * c, 6 * c}};
    } else if (variant == 3) {
      for (const auto &p : kCornice306)
        out.push_back({p[0] * c, p[1] * c});
    } else if (variant == 4) {
      for (const auto &p : kCornice406)
        out.push_back({p[0] * c, p[1] * c});
    } else {
      out = {{0, 0}, {1.9f * c, 0}, {2 * c, 0.1f * c}, {2 * c, 4 * c}};
    }
    break;
  case 11:
    // Here P and F are multiples of c, unlike in the other families. BuildLinearFromOutline passes
    // the altitude as d, and the altitude is added back to v later, so the top ends at the
    // absolute height E: at altitude 200 with E = 250, v is 50 and y is 250.
    out = {{0, 0}, {-P * c, 0}, {-P * c, E - d}};
    if (std::fabs(F) > 0.1f)
      out.push_back({-(P + std::fabs(F)) * c, E - d});
    break;
  default: // the plinth, and every family without a profile of its own
    // With d as the altitude, v = -d brings the lower edge down to y = 0 whatever height the
    // outline was drawn at.
    out = {{-5 * c, 0}, {-5 * c, -d}};
    if (std::fabs(P) > 0.01f)
      out.push_back({-5 * c - P, -d});
    break;
  }
  return out;
}

// Appends one row of n vertices to out for each profile point, and returns n, the row length. Each
// edge is moved sideways by u and the moved lines are intersected again, which keeps the corners
// mitred. For (0, 0), (10, 0), (10, 10) and u = 2, the lines z = 2 and x = 8 meet at (8, 2). Rows
// already in out are kept.
int OffsetOutlineRows(const std::vector<OutlineVertex> &outline, const std::vector<ProfilePoint> &profile, bool open,
                      float altitude, std::vector<cVertex3D> &out)
{
  const int n = int(outline.size());
  if (n == 0)
    return 0;
  struct Edge {
    double sx, sz, ex, ez, dx, dz;
  };
  std::vector<Edge> edges(static_cast<size_t>(n));
  auto direction = [](const OutlineVertex &a, const OutlineVertex &b, double &dx, double &dz) {
    dx = double(b.x) - a.x;
    dz = double(b.z) - a.z;
    // An edge shorter than kTiny is not normalised, which avoids a division by zero; its direction
    // stays near zero, so it barely moves.
    const double length = std::sqrt(dx * dx + dz * dz);
    if (length >= kTiny)
      dx /= length, dz /= length;
  };
  for (const ProfilePoint &pp : profile) {
    const double u = pp.u;
    for (int j = 0; j < n; ++j) {
      // Edge j ends at point j and starts at the one before, so edge 0 is the closing edge from
      // the last point to the first.
      const OutlineVertex &a = outline[size_t((j - 1 + n) % n)], &b = outline[size_t(j)];
      Edge &e = edges[size_t(j)];
      direction(a, b, e.dx, e.dz);
      e.sx = a.x, e.sz = a.z, e.ex = b.x, e.ez = b.z;
      // Bit 0x4000 on an edge's start point keeps that edge on the outline; only the unmarked
      // edges are moved.
      if (!(a.flags & 0x4000)) {
        e.sx += -u * e.dz, e.sz += u * e.dx;
        e.ex += -u * e.dz, e.ez += u * e.dx;
      }
    }
    for (int k = 0; k < n; ++k) {
      Edge &e = edges[size_t(k)];
      const Edge &f = edges[size_t((k + 1) % n)];
      const double cross = e.dx * f.dz - e.dz * f.dx;
      // Parallel neighbours have no single crossing point, so the corner keeps the end of the
      // moved edge. Only ex and ez are written here and the crossing reads starts and directions,
      // so the order of the corners does not matter.
      if (std::fabs(cross) > kTiny) {
        const double t = ((f.sx - e.sx) * f.dz - (f.sz - e.sz) * f.dx) / cross;
        e.ex = e.sx + t * e.dx;
        e.ez = e.sz + t * e.dz;
      }
    }
    std::vector<std::pair<double, double>> vertex(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      vertex[size_t(i)] = {edges[size_t(i)].ex, edges[size_t(i)].ez};
    // On an open walk the closing edge is not real, so the corners it produced at both ends are
    // replaced by square ends, moved at right angles to the first and last edges. Two points need
    // this even when closed, as their two edges lie on one line.
    if ((open || n == 2) && n >= 2) {
      double dx, dz;
      direction(outline[0], outline[1], dx, dz);
      vertex[0] = {outline[0].x, outline[0].z};
      if (!(outline[0].flags & 0x4000))
        vertex[0] = {outline[0].x - u * dz, outline[0].z + u * dx};
      // The last edge starts at the point before last, so that point's mark decides whether the
      // end moves.
      const OutlineVertex &before = outline[size_t(n - 2)], &last = outline[size_t(n - 1)];
      direction(before, last, dx, dz);
      vertex[size_t(n - 1)] = {last.x, last.z};
      if (!(before.flags & 0x4000))
        vertex[size_t(n - 1)] = {last.x - u * dz, last.z + u * dx};
    }
    for (const auto &[x, z] : vertex) {
      cVertex3D v;
      v.x = float(x);
      v.y = altitude + pp.v;
      v.z = float(z);
      out.push_back(v);
    }
  }
  return n;
}

// Turns the rows around: rows holds n vertices for each of m profile points, while the result
// holds m vertices for each of n outline points. With m = 2 and n = 3 the source indices come out
// as 0, 3, 1, 4, 2, 5. The outline needs at least n points.
std::vector<cVertex3D> LinearGridVertices(const std::vector<cVertex3D> &rows, int m, int n,
                                          const std::vector<OutlineVertex> &outline)
{
  std::vector<cVertex3D> out;
  out.reserve(size_t(m) * size_t(n));
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < m; ++k) {
      cVertex3D v = rows[size_t(k) * size_t(n) + size_t(i)];
      v.flags = 0;
      v.id = 0;
      // The first vertex of each group carries the group's data: 0x4000 marks the start of each
      // group after the first, and id is 3 when the outline edge leaving this point is marked,
      // otherwise 1.
      if (k == 0) {
        if (i > 0)
          v.flags = 0x4000;
        v.id = (outline[size_t(i)].flags & 0x4000) ? 3 : 1;
      }
      out.push_back(v);
    }
  return out;
}

void MarkUserLibrary(cAtom &element)
{
  cIniAtom ini(&element);
  ini.SetSection("0");
  ini.WritePrivateProfileString("Library", "*user*");
  ini.Flush();
}

void NameKitchenElement(cAtom &element, std::string_view reference)
{
  std::string name = mdlt::Utf8FirstCharacters(reference, 30);
  AccentsFold(name, true);
  element.SetName(name.c_str(), true);
}

// Makes the finished element from a plan outline: the profile for the code, its offset rows, the
// grid, then the name and marks. The outline is taken by value, so the caller keeps its own. The
// result is null when the outline is empty or no grid can be made.
cAtom *BuildLinearFromOutline(int code, std::vector<OutlineVertex> outline, float altitude, float E, float P, float F,
                              float c, const std::string &reference)
{
  const int family = code % 100;
  bool open = true;
  // A last point that repeats the first one means a closed outline. It is dropped, because the
  // duplicate would form an edge without length.
  if (outline.size() >= 2 && std::fabs(outline.front().x - outline.back().x) <= kTiny &&
      std::fabs(outline.front().z - outline.back().z) <= kTiny) {
    outline.pop_back();
    open = false;
  }
  std::vector<ProfilePoint> profile = LinearProfile(code, E, P, F, altitude, c);
  // The plinth (and the families drawn as one) and the pelmet hang down from their points: their
  // profile walked from its far end, the faces turn to the room and down, as the others' do.
  const bool hanging = family == 5 || (family != 2 && family != 3 && family != 4 && family != 6 && family != 11);
  // This has to come before the rows are made, since they follow the order of the profile.
  if (hanging)
    std::reverse(profile.begin(), profile.end());
  if (family == 2)
    open = false; // a worktop's ends always join
  std::vector<cVertex3D> rows;
  const int n = OffsetOutlineRows(outline, profile, open, altitude, rows);
  if (n == 0)
    return nullptr;
  const std::vector<cVertex3D> vertices = LinearGridVertices(rows, int(profile.size()), n, outline);
  cAtomGrid3D *grid = cAtomGrid3D::CreateFromRows(int32_t(vertices.size()), vertices.data());
  if (!grid)
    return nullptr;
  if (!open)
    grid->flags |= cAtomGrid3D::kClosedPath;
  cAtom *result = grid;
  if (family == 2) {
    auto *group = new cAtomList;
    group->Append(grid);
    // The family 2 profiles end at v = E, so the last column is the top edge of the front. The
    // polygon made from it goes ahead of the grid in the group; without one the group holds the
    // grid alone.
    if (cAtomPolyg3D *top = grid->EdgeToPolygon(cAtomGrid3D::kLastColumnFace))
      group->Prepend(top);
    result = group;
  }
  NameKitchenElement(*result, reference);
  MarkUserLibrary(*result);
  // Only the low byte is replaced, by the family without its variant: code 302 stores 2 and the
  // higher bits stay as they were.
  result->classWord = (result->classWord & ~0xFFu) | uint32_t(family & 0xFF);
  return result;
}

// Flattens the points into a plan outline of x and z, replacing curves by short segments. The
// heights are dropped. Points added along a curve take the flags of the point that starts it, so a
// 0x4000 mark covers the whole curve.
std::vector<OutlineVertex> OutlineOfPoints(const std::vector<cVertex3D> &points)
{
  std::vector<OutlineVertex> out;
  const size_t n = points.size();
  auto span = [&out](const cPoint2D &p0, const cPoint2D &p1, const cPoint2D &p2, const cPoint2D &p3, uint16_t flags) {
    cVertex2D curve[32];
    BezierPoints2D(p0, p1, p2, p3, curve);
    // Index 0 is skipped because the caller has already added the starting point.
    for (int t = 1; t < 32; ++t)
      out.push_back({curve[t].x, curve[t].y, flags, 0});
  };
  for (size_t i = 0; i < n; ++i) {
    const cVertex3D &p = points[i];
    out.push_back({p.x, p.z, p.flags, 0});
    // Bit 0x2000 starts a cubic curve whose two control points come next. They are stepped over
    // and never become outline points: a curve at index 0 uses 1 and 2 as controls and the walk
    // resumes at 3. If nothing follows the controls, the curve ends at the first point.
    if ((p.flags & 0x2000) && i + 2 < n) {
      const cVertex3D &c1 = points[i + 1], &c2 = points[i + 2];
      const cVertex3D &end = i + 3 < n ? points[i + 3] : points[0];
      span({p.x, p.z}, {c1.x, c1.z}, {c2.x, c2.z}, {end.x, end.z}, p.flags);
      i += 2;
    } else if ((p.flags & 0x1000) && i + 1 < n) {
      // Bit 0x1000 marks a point whose curve gets its controls from the neighbours, the one before
      // the first point being the last. When no controls are found the edge stays straight.
      const cVertex3D &prev = i > 0 ? points[i - 1] : points[n - 1], &next = points[i + 1];
      cVector3D c1, c2;
      if (CurvedVertexControls({prev.x, 0, prev.z}, {p.x, 0, p.z}, {next.x, 0, next.z}, c1, c2))
        span({p.x, p.z}, {c1.x, c1.z}, {c2.x, c2.z}, {next.x, next.z}, p.flags);
    }
  }
  return out;
}

// ---- the room side ------------------------------------------------------------------------------------

namespace {

// Distance along the ray from (px, pz) in direction (dx, dz) (unit) to the nearest wall, or a
// negative value when the ray meets none.
double NearestWallAlong(double px, double pz, double dx, double dz, const std::vector<cPlanSegment> &walls)
{
  double best = -1;
  for (const cPlanSegment &w : walls) {
    // Solves for the crossing of the ray and the wall's line. From (0, 0) towards (0, 1), a wall
    // from (-5, 3) to (5, 3) gives a denominator of -10, t = 3 along the ray and s = 0.5, the
    // middle of the wall.
    const double ex = w.x1 - w.x0, ez = w.z1 - w.z0;
    const double denominator = dx * ez - dz * ex;
    if (std::fabs(denominator) < 1e-12)
      continue;
    const double qx = w.x0 - px, qz = w.z0 - pz;
    const double t = (qx * ez - qz * ex) / denominator;  // along the ray
    const double s = (qx * dz - qz * dx) / denominator;  // along the wall
    // Walls behind the start or passing through it are ignored, while a hit on either end of a
    // wall counts.
    if (t > 1e-6 && s >= 0 && s <= 1 && (best < 0 || t < best))
      best = t;
  }
  return best;
}

// The signed area by the shoelace sum, the last point joined to the first. The walk (0, 0), (1,
// 0), (1, 1), (0, 1) gives +1 and the reverse walk -1; OrientLinearOutline relies on that sign.
double PlanArea(const std::vector<OutlineVertex> &outline)
{
  double twice = 0;
  const size_t n = outline.size();
  for (size_t i = 0; i < n; ++i) {
    const OutlineVertex &a = outline[i], &b = outline[(i + 1) % n];
    twice += double(a.x) * b.z - double(b.x) * a.z;
  }
  return twice / 2;
}

const char *AxisName(double x, double z)
{
  // The larger component decides, and a tie goes to X.
  if (std::fabs(x) >= std::fabs(z))
    return x >= 0 ? "+X" : "-X";
  return z >= 0 ? "+Z" : "-Z";
}

} // namespace

// Returns 1 when the room lies on the profiles' positive side, -1 for the other side and 0 when
// the walls do not settle it. Each edge looks both ways from its middle; the nearer wall is taken
// to be behind it, and the edge votes for the opposite side with its length, so long edges
// outweigh short ones.
int RoomSideFromWalls(const std::vector<OutlineVertex> &outline, const std::vector<cPlanSegment> &walls)
{
  double vote = 0;
  for (size_t i = 0; i + 1 < outline.size(); ++i) {
    const OutlineVertex &a = outline[i], &b = outline[i + 1];
    double dx = double(b.x) - a.x, dz = double(b.z) - a.z;
    const double length = std::sqrt(dx * dx + dz * dz);
    if (length < kTiny)
      continue;
    dx /= length, dz /= length;
    const double mx = (double(a.x) + b.x) / 2, mz = (double(a.z) + b.z) / 2;
    // The profiles' positive side of the edge is (-dz, dx).
    const double positive = NearestWallAlong(mx, mz, -dz, dx, walls);
    const double negative = NearestWallAlong(mx, mz, dz, -dx, walls);
    // An edge that sees no wall on either side gives no vote.
    if (positive < 0 && negative < 0)
      continue;
    const bool wallOnPositive = negative < 0 || (positive >= 0 && positive < negative);
    vote += wallOnPositive ? -length : length;
  }
  return vote > 0 ? 1 : vote < 0 ? -1 : 0;
}

void ReverseLinearOutline(std::vector<OutlineVertex> &outline, bool closed)
{
  // A repeated end point is taken off before the reversal and put back afterwards from the new
  // first point, so the outline stays closed in the same form.
  const bool repeated = outline.size() >= 2 && std::fabs(outline.front().x - outline.back().x) <= kTiny &&
                  std::fabs(outline.front().z - outline.back().z) <= kTiny;
  if (repeated)
    outline.pop_back();
  const size_t n = outline.size();
  if (n < 2) {
    if (repeated && n == 1)
      outline.push_back(outline.front());
    return;
  }
  // Edge k of the reversed walk is edge n - 2 - k of the old one (the closing edge for k = n - 1),
  // walked backwards: its mark moves to its other end.
  std::vector<OutlineVertex> reversed(n);
  for (size_t k = 0; k < n; ++k) {
    reversed[k] = outline[n - 1 - k];
    // For points A, B, C with the edge from A to B marked, the new order is C, B, A and the mark
    // moves from A to B, which now starts that edge. The other flag bits stay with their own
    // points.
    const OutlineVertex &marker = outline[(n - 2 - k + n) % n];
    reversed[k].flags = uint16_t((reversed[k].flags & ~0x4000u) | (marker.flags & 0x4000u));
  }
  if (!repeated && !closed) // an open walk: its last point starts no edge
    reversed[n - 1].flags = uint16_t(reversed[n - 1].flags & ~0x4000u);
  outline = std::move(reversed);
  if (repeated)
    outline.push_back(outline.front());
}

// Family 2 counts as closed even when its ends do not meet, in line with BuildLinearFromOutline,
// which always joins them.
bool LinearOutlineClosed(int code, const std::vector<OutlineVertex> &outline)
{
  if (code % 100 == 2)
    return true;
  return outline.size() >= 2 && std::fabs(outline.front().x - outline.back().x) <= kTiny &&
         std::fabs(outline.front().z - outline.back().z) <= kTiny;
}

// Turns the outline so that positive profile distances point into the room, or outwards for a
// closed one. An open outline is judged by the walls first, and askSide is called only when they
// give no answer. False means that the side is still unknown, and the outline is then unchanged.
bool OrientLinearOutline(int code, std::vector<OutlineVertex> &outline, const std::vector<cPlanSegment> &walls,
                         const std::function<int(const std::string &, const std::string &)> &askSide)
{
  if (outline.size() < 2)
    return true;
  if (LinearOutlineClosed(code, outline)) {
    // Left of travel outside: a walk clockwise in x and z (a negative area).
    if (PlanArea(outline) > 0)
      ReverseLinearOutline(outline, true);
    return true;
  }
  int side = RoomSideFromWalls(outline, walls);
  if (side == 0) {
    if (!askSide)
      return false;
    const OutlineVertex &a = outline[0], &b = outline[1];
    const double dx = double(b.x) - a.x, dz = double(b.z) - a.z;
    // The positive side is offered first, so answer 1 keeps the direction and 2 reverses it. Both
    // names come from the first edge: one running along +X offers "+Z" and then "-Z".
    const int answer = askSide(AxisName(-dz, dx), AxisName(dz, -dx));
    if (answer != 1 && answer != 2)
      return false;
    side = answer == 1 ? 1 : -1;
  }
  if (side < 0)
    ReverseLinearOutline(outline, false);
  return true;
}

bool CheckSameAltitude(const std::vector<cVertex3D> &points, int n)
{
  if (points.empty())
    return true;
  // An n of 0 means all the points; otherwise the first n are checked, or fewer if there are not
  // that many.
  const size_t count = n == 0 ? points.size() : std::min(points.size(), size_t(n));
  for (size_t i = 1; i < count; ++i)
    if (!(std::fabs(points[i].y - points[0].y) <= 0.01f))
      return false;
  return true;
}

// Returns the height shared by the most points. A point joins the first group whose starting
// height is within 0.001: 90, 90.0005 and 0 give 90. On a tie the earlier group wins, and an empty
// list gives 0.
float DominantAltitude(const std::vector<cVertex3D> &points)
{
  std::vector<std::pair<float, int>> buckets;
  for (const cVertex3D &p : points) {
    bool placed = false;
    for (auto &b : buckets)
      if (std::fabs(p.y - b.first) <= 0.001f) {
        ++b.second;
        placed = true;
        break;
      }
    if (!placed)
      buckets.push_back({p.y, 1});
  }
  float best = 0;
  int count = 0;
  for (const auto &b : buckets)
    if (b.second > count)
      best = b.first, count = b.second;
  return best;
}

// Two points give an upright rectangle and five points a swept grid; other counts give null. The
// caller's points are replaced by those the element is built from, except on the early null
// returns, which come before that.
cAtom *BuildFillerFromPoints(std::vector<cVertex3D> &points)
{
  if (points.size() == 2) {
    const cVertex3D p0 = points[0], p1 = points[1];
    if (std::fabs(p0.x - p1.x) <= kTiny && std::fabs(p0.y - p1.y) <= kTiny && std::fabs(p0.z - p1.z) <= kTiny)
      return nullptr;
    // The two points are opposite corners: (0, 0, 0) and (60, 80, 0) give (60, 0, 0), (60, 80, 0),
    // (0, 80, 0), (0, 0, 0).
    points = {{p1.x, p0.y, p1.z, p0.flags, 0}, {p1.x, p1.y, p1.z, 0, 0}, {p0.x, p1.y, p0.z, p0.flags, 0},
              {p0.x, p0.y, p0.z, p0.flags, 0}};
    return cAtomPolyg3D::Create(4, points.data());
  }
  if (points.size() != 5)
    return nullptr;
  cPlane3D plane;
  if (!PolygonPlane3D(plane, 3, &points[2]))
    return nullptr;
  const cVertex3D p0 = points[0], p1 = points[1], p2 = points[2], p4 = points[4];
  const double ux = double(p1.x) - p0.x, uy = double(p1.y) - p0.y, uz = double(p1.z) - p0.z;
  const double dot = plane.a * ux + plane.b * uy + plane.c * uz;
  // A line parallel to the plane of the last three points has no single crossing with it, and the
  // division below would fail.
  if (std::fabs(dot) < kTiny)
    return nullptr;
  const double t = -(plane.a * double(p0.x) + plane.b * double(p0.y) + plane.c * double(p0.z) + plane.d) / dot;
  // The point where the line through the first two points meets that plane; t may lie outside 0 to
  // 1, so the line is extended as needed.
  cVertex3D X{float(p0.x + t * ux), float(p0.y + t * uy), float(p0.z + t * uz), 0, 0};
  cVertex3D start = p1;
  start.flags = 0x4000;
  // Two runs in one list: p1, X, p2 first, then from start, marked 0x4000, an upright line at p1
  // to the height of the fifth point.
  points = {p1, X, p2, start, {p1.x, p4.y, p1.z, 0, 0}};
  return cAtomGrid3D::CreateSweep(5, points.data(), 0);
}

void RegisterLinearMenuIcons()
{
  static const std::map<int, std::vector<uint8_t>> kIcons = {
      {11, {0x66, 0x00, 0x00, 0x00, 0x0F, 0x0F, 0x0F, 0x0F, 0x00, 0x68, 0x00, 0x0A, 0x0F, 0x0F}},
      {6, {0x66, 0x00, 0x08, 0x08, 0x08, 0x08, 0x00, 0x08, 0x08, 0x0C, 0x08, 0x0C, 0x10}},
      {106, {0x66, 0x00, 0x08, 0x08, 0x08, 0x08, 0x00, 0x08, 0x08, 0x0B, 0x08, 0x10, 0x0D, 0x10, 0x10}},
      {206, {0x66, 0x00, 0x08, 0x08, 0x08, 0x08, 0x00, 0x08, 0x08, 0x0B, 0x08, 0x10, 0x0D, 0x10, 0x10}},
      {306, {0x66, 0x00, 0x08, 0x08, 0x08, 0x08, 0x00, 0x08, 0x08, 0x09, 0x08, 0x0A, 0x09, 0x0A, 0x0D, 0x0C, 0x0D,
             0x0E, 0x0F, 0x10, 0x10}},
      {406, {0x66, 0x00, 0x08, 0x08, 0x08, 0x08, 0x00, 0x08, 0x08, 0x0A, 0x08, 0x0A, 0x0A, 0x0C, 0x0A, 0x0D, 0x0E,
             0x0F, 0x0F, 0x10, 0x0F}},
      {5, {0x66, 0x00, 0x09, 0x10, 0x09, 0x10, 0x10, 0x68, 0x00, 0x05, 0x0E, 0x09}},
      {4, {0x66, 0x03, 0x0E, 0x03, 0x03, 0x10, 0x03, 0x0A, 0x03, 0x03, 0x0A}},
      {3, {0x66, 0x00, 0x06, 0x0A, 0x06, 0x0A, 0x0A, 0x00, 0x0A, 0x6A, 0x0C, 0x0A, 0x10, 0x06}},
      {2, {0x66, 0x00, 0x05, 0x0B, 0x05, 0x0B, 0x0C, 0x00, 0x0C}},
      {102, {0x66, 0x00, 0x05, 0x0C, 0x05, 0x0E, 0x06, 0x0F, 0x08, 0x0F, 0x09, 0x0E, 0x0B, 0x0C, 0x0C, 0x0B, 0x0C,
             0x00, 0x0C}},
      {202, {0x66, 0x00, 0x05, 0x0D, 0x05, 0x0D, 0x0A, 0x0B, 0x0C, 0x00, 0x0C}},
      {302, {0x66, 0x00, 0x05, 0x0B, 0x05, 0x0B, 0x05, 0x0C, 0x07, 0x0C, 0x0A, 0x0B, 0x0C, 0x00, 0x0C}},
      {7, {0x69, 0x00, 0x00, 0x10, 0x0E, 0x68, 0x05, 0x00, 0x0B, 0x0E}},
      {107, {0x66, 0x04, 0x00, 0x07, 0x03, 0x07, 0x0E, 0x09, 0x10, 0x09, 0x05, 0x0B, 0x03, 0x0B, 0x0E, 0x10, 0x09,
             0x66, 0x02, 0x09, 0x07, 0x0E, 0x07, 0x03, 0x09, 0x05, 0x09, 0x10, 0x0B, 0x0E, 0x0B, 0x03, 0x0E, 0x00}},
      {1, {0x66, 0x00, 0x0F, 0x00, 0x00, 0x0F, 0x00, 0x0F, 0x0F, 0x68, 0x00, 0x00, 0x0F, 0x04}},
  };
  // The strings are built from both ends of the byte vectors, since the data contains zero bytes
  // that would end a C string early. An entry already present for an id is replaced.
  for (const auto &[id, bytes] : kIcons)
    MenuIconTable[id] = std::string(bytes.begin(), bytes.end());
  // Glyphs of the icon font: 'g' and the code, low byte first.
  auto glyph = [](int id, unsigned code) {
    MenuIconTable[id] = std::string{'g', char(code & 0xFF), char(code >> 8)};
  };
  glyph(12, 0xE724);
  glyph(13, 0xE897);
}
