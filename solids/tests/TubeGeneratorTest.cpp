// The tube generator over a recording drawing interface: joins, caps, closed forms of the swept
// volume, closed meshes and texture coordinates.
#include "cGlTrapCall.h"
#include "cTubeContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using P3 = std::array<double, 3>;

P3 Sub(P3 a, P3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(P3 a, P3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
P3 Cross(P3 a, P3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double Len(P3 a) { return std::sqrt(Dot(a, a)); }

// What the generator sent: primitives with their vertices in world coordinates, the begin-hook
// arguments in front of each, and texture coordinates.
struct Primitive {
  bool strip = false;   // else a polygon (contour)
  int32_t segment = 0;  // begin hook
  double length = 0;
  std::vector<P3> vertices;
  std::vector<P3> normals; // the normal in force at each vertex
  std::vector<std::array<double, 2>> tex;
  std::vector<int32_t> endCodes;
};

class RecordingTrap : public cGlTrapCall {
public:
  std::vector<Primitive> primitives;
  std::vector<std::array<double, 16>> stack{Identity()};
  int32_t depth = 0;
  int32_t lastSegment = 0;
  double lastLength = 0;
  int32_t lastEndCode = 0;
  P3 currentNormal{0, 0, 0};
  bool texSent = false;
  std::array<double, 2> lastTex{0, 0};
  int32_t texCount = 0;

  static std::array<double, 16> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
  void PushMatrix() override
  {
    stack.push_back(stack.back());
    ++depth;
  }
  void PopMatrix() override
  {
    stack.pop_back();
    --depth;
  }
  // Row-vector matrices: the new one applies before the current one.
  void MultMatrix(const double m[16]) override
  {
    const std::array<double, 16> c = stack.back();
    std::array<double, 16> r{};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
          r[4 * i + j] += m[4 * i + k] * c[4 * k + j];
    stack.back() = r;
  }
  void BeginTriangleStrip() override { Open(true); }
  void BeginContour() override { Open(false); }
  void Normal(const float n[3]) override
  {
    const std::array<double, 16> &c = stack.back();
    P3 w{};
    for (int j = 0; j < 3; ++j)
      w[j] = n[0] * c[j] + n[1] * c[4 + j] + n[2] * c[8 + j];
    currentNormal = w;
  }
  void TexCoord(double s, double t) override
  {
    lastTex = {s, t};
    ++texCount;
  }
  void Vertex3d(double x, double y, double z, bool) override
  {
    const std::array<double, 16> &c = stack.back();
    P3 w{};
    for (int j = 0; j < 3; ++j)
      w[j] = x * c[j] + y * c[4 + j] + z * c[8 + j] + c[12 + j];
    Primitive &p = primitives.back();
    p.vertices.push_back(w);
    p.normals.push_back(currentNormal);
    p.tex.push_back(lastTex);
    p.endCodes.push_back(lastEndCode);
  }
  void End() override {}

  void Open(bool strip)
  {
    Primitive p;
    p.strip = strip;
    p.segment = lastSegment;
    p.length = lastLength;
    primitives.push_back(p);
  }

  int Count(bool strip) const
  {
    int n = 0;
    for (const Primitive &p : primitives)
      n += p.strip == strip;
    return n;
  }
  // Strips as GL draws them (every second triangle turned), polygons as fans.
  std::vector<std::array<P3, 3>> Triangles() const
  {
    std::vector<std::array<P3, 3>> out;
    for (const Primitive &p : primitives) {
      const auto &v = p.vertices;
      for (size_t i = 0; i + 2 < v.size(); ++i) {
        if (p.strip)
          out.push_back(i % 2 ? std::array<P3, 3>{v[i + 1], v[i], v[i + 2]}
                              : std::array<P3, 3>{v[i], v[i + 1], v[i + 2]});
        else
          out.push_back({v[0], v[i + 1], v[i + 2]});
      }
    }
    return out;
  }
};

RecordingTrap *recorder = nullptr;

// Installs a recorder as the current drawing interface and hooks that note the begin-hook
// arguments and end codes, restoring both afterwards.
struct Recording {
  RecordingTrap trap;
  cGlTrapCall *previous;
  int32_t previousMode;
  explicit Recording(int32_t style, int32_t drawMode = 0)
  {
    previous = CurrentTrap;
    previousMode = CurrentDrawMode;
    CurrentTrap = &trap;
    CurrentDrawMode = drawMode;
    recorder = &trap;
    cTubeContext::SetTextureMode(0);
    cTubeContext &c = cTubeContext::Create();
    c.style = style;
    c.beginHook = [](int32_t g, double l) {
      recorder->lastSegment = g;
      recorder->lastLength = l;
    };
    c.vertexHook = [](double, double, double, int32_t, int32_t e) { recorder->lastEndCode = e; };
  }
  ~Recording()
  {
    cTubeContext::SetTextureMode(0);
    CurrentTrap = previous;
    CurrentDrawMode = previousMode;
    EXPECT_EQ(trap.depth, 0) << "every segment's matrix is popped";
  }
};

const double kSquare[8] = {-1, 1, -1, -1, 1, -1, 1, 1};
const double kSquareNormals[8] = {-1, 0, 0, -1, 1, 0, 0, 1};

// The path as a tube hands it over: a direction point added at each end, or for a closed ring
// the midpoint M of the closing edge: p(n-1), M, p0 … p(n-1), M, p(n-1).
std::vector<double> TubePath(const std::vector<P3> &points, bool closed)
{
  std::vector<P3> p;
  const size_t n = points.size();
  if (closed) {
    const P3 M{(points[n - 1][0] + points[0][0]) / 2, (points[n - 1][1] + points[0][1]) / 2,
               (points[n - 1][2] + points[0][2]) / 2};
    p.push_back(points[n - 1]);
    p.push_back(M);
    p.insert(p.end(), points.begin(), points.end());
    p.push_back(M);
    p.push_back(points[n - 1]);
  } else {
    auto outside = [](P3 a, P3 b) { return P3{2 * a[0] - b[0], 2 * a[1] - b[1], 2 * a[2] - b[2]}; };
    p.push_back(outside(points[0], points[1]));
    p.insert(p.end(), points.begin(), points.end());
    p.push_back(outside(points[n - 1], points[n - 2]));
  }
  std::vector<double> flat;
  for (const P3 &q : p)
    flat.insert(flat.end(), q.begin(), q.end());
  return flat;
}

double PolylineLength(const std::vector<P3> &points, bool closed)
{
  double l = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i)
    l += Len(Sub(points[i + 1], points[i]));
  if (closed)
    l += Len(Sub(points.front(), points.back()));
  return l;
}

double SurfaceArea(const std::vector<std::array<P3, 3>> &triangles)
{
  double a = 0;
  for (const auto &t : triangles)
    a += Len(Cross(Sub(t[1], t[0]), Sub(t[2], t[0]))) / 2;
  return a;
}

// Divergence theorem over the captured triangles.
double Volume(const std::vector<std::array<P3, 3>> &triangles)
{
  double v = 0;
  for (const auto &t : triangles)
    v += Dot(t[0], Cross(t[1], t[2])) / 6;
  return v;
}

// Directed edges that have no partner in the opposite direction after welding vertices closer
// than 1e-7 and dropping degenerate triangles; also counts edges used twice in one direction.
struct MeshCheck {
  int open = 0;
  int doubled = 0;
};
MeshCheck CheckClosed(const std::vector<std::array<P3, 3>> &triangles)
{
  std::vector<P3> welded;
  auto index = [&welded](P3 p) {
    for (size_t i = 0; i < welded.size(); ++i)
      if (Len(Sub(welded[i], p)) < 1e-7)
        return int(i);
    welded.push_back(p);
    return int(welded.size() - 1);
  };
  std::map<std::pair<int, int>, int> edges;
  for (const auto &t : triangles) {
    const int a = index(t[0]), b = index(t[1]), c = index(t[2]);
    if (a == b || b == c || a == c || Len(Cross(Sub(t[1], t[0]), Sub(t[2], t[0]))) < 1e-12)
      continue;
    ++edges[{a, b}];
    ++edges[{b, c}];
    ++edges[{c, a}];
  }
  MeshCheck r;
  for (const auto &[e, count] : edges) {
    r.doubled += count > 1;
    const auto back = edges.find({e.second, e.first});
    r.open += back == edges.end() ? count : std::abs(count - back->second) > 0;
  }
  return r;
}

constexpr int32_t kClosed = cTubeContext::kClosedContour;

// ---- joins and caps ------------------------------------------------------------------------------

TEST(TubeGenerator, StraightPathDrawsOneStripAlongTheSecondSegmentWithUpKept)
{
  Recording r(cTubeContext::kJoinAngle);
  const double path[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
  ExtrudeCylinder(4, path, 0, 0.5);
  ASSERT_EQ(r.trap.primitives.size(), 1u);
  const Primitive &p = r.trap.primitives[0];
  ASSERT_EQ(p.vertices.size(), 34u); // 16 pairs and the closing pair
  for (size_t j = 0; j < p.vertices.size(); ++j) {
    EXPECT_NEAR(p.vertices[j][0], j % 2 ? 2 : 1, 1e-12);
    EXPECT_NEAR(std::hypot(p.vertices[j][1], p.vertices[j][2]), 0.5, 1e-12);
  }
  // Contour point 4 is (0, r): the section's y axis is the up vector.
  EXPECT_NEAR(p.vertices[8][1], 0.5, 1e-12);
  EXPECT_NEAR(p.vertices[8][2], 0, 1e-12);
  EXPECT_EQ(p.segment, 2);
  EXPECT_DOUBLE_EQ(p.length, 1);
}

TEST(TubeGenerator, UnitCircleIsBuiltByRepeatedTurns)
{
  const cTubeContext &c = cTubeContext::Create();
  double x = 1, y = 0;
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(c.unitCircle[i][0], x);
    EXPECT_EQ(c.unitCircle[i][1], y);
    // Each product rounded on its own, as the turn formula reads.
    const double xc = x * 0.9238795325112867, ys = y * 0.3826834323650898;
    const double yc = y * 0.9238795325112867, xs = x * 0.3826834323650898;
    x = xc - ys;
    y = yc + xs;
    EXPECT_NEAR(c.unitCircle[i][0], std::cos(i * M_PI / 8), 1e-14);
  }
}

TEST(TubeGenerator, VerticalRoundTubeTurnsItsSectionTowardXZ)
{
  Recording r(cTubeContext::kJoinRaw);
  const double path[12] = {0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0};
  ExtrudeCylinder(4, path, 0, 1);
  ASSERT_EQ(r.trap.primitives.size(), 1u);
  const P3 up = r.trap.primitives[0].vertices[8]; // contour point (0, 1) at the front
  EXPECT_NEAR(up[0], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(up[1], 0, 1e-12);
  EXPECT_NEAR(up[2], std::sqrt(0.5), 1e-12);
}

// Primitive counts per join kind and path: strips (segments, fillets, round-cap sweeps) and
// polygons (end caps, cut join caps).
TEST(TubeGenerator, StripAndCapCountsPerJoin)
{
  const std::vector<double> bent = TubePath({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, false);
  const std::vector<double> straight = TubePath({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, false);
  const std::vector<double> repeated = TubePath({{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 2, 0}}, false);
  const std::vector<double> oneSegment = TubePath({{0, 0, 0}, {2, 0, 0}}, false);
  const std::vector<double> coincident(18, 1.5);
  struct Case {
    const char *name;
    int32_t style;
    const std::vector<double> *path;
    int strips, polygons;
  } cases[] = {
      {"raw, caps on every segment", 0x11, &bent, 2, 4},
      {"raw without caps", 0x01, &bent, 2, 0},
      {"angle, caps at the two ends", 0x12, &bent, 2, 2},
      {"angle, repeated point skipped", 0x12, &repeated, 2, 2},
      {"angle, all points coincide", 0x12, &coincident, 0, 0},
      {"join kind 0 draws nothing", 0x10, &bent, 0, 0},
      // Collinear segments: nothing trimmed, the cut join closes the joint with the whole section.
      // The joint gets one polygon from each side; the last end gets one, the first none.
      {"cut, collinear, no caps", 0x03, &straight, 2, 3},
      {"round, collinear, no caps", 0x04, &straight, 2, 0},
      {"cut, one segment, no caps", 0x03, &oneSegment, 1, 0},
      {"round, one segment, no caps", 0x04, &oneSegment, 1, 0},
      {"cut, one segment, caps", 0x13, &oneSegment, 1, 2},
      // A right angle of the square: the two inner corners trimmed on each side of the joint, two
      // fillets per side, a join cap per side (five strips each when round) and one at the last
      // end for the cut join without end caps (the round join has no cutting plane there).
      {"cut, right angle, no caps", 0x03, &bent, 2 + 4, 2 + 1},
      {"cut, right angle, caps", 0x13, &bent, 2 + 4, 2 + 2},
      {"round, right angle, no caps", 0x04, &bent, 2 + 4 + 10, 0},
      {"round, right angle, caps", 0x14, &bent, 2 + 4 + 10, 2},
  };
  for (const Case &c : cases) {
    Recording r(c.style | kClosed);
    ExtrudeContour(4, kSquare, nullptr, nullptr, int32_t(c.path->size() / 3), c.path->data());
    EXPECT_EQ(r.trap.Count(true), c.strips) << c.name;
    EXPECT_EQ(r.trap.Count(false), c.polygons) << c.name;
  }
}

TEST(TubeGenerator, CutJoinOfCollinearSegmentsIsTheWholeSectionWithoutNormal)
{
  Recording r(cTubeContext::kJoinCut | kClosed | cTubeContext::kEdgeNormals);
  const std::vector<double> path = TubePath({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, false);
  ExtrudeContour(4, kSquare, nullptr, nullptr, int32_t(path.size() / 3), path.data());
  const Primitive *cap = nullptr;
  for (const Primitive &p : r.trap.primitives)
    if (!p.strip)
      cap = &p;
  ASSERT_NE(cap, nullptr);
  EXPECT_FALSE(r.trap.primitives.back().strip) << "the last end is closed";
  // The section's four corners, the first repeated where the loop closes and dropped on the plane.
  int corners = 0;
  for (const P3 &v : cap->vertices) {
    EXPECT_NEAR(v[0], 4, 1e-12) << "at the last end";
    corners += std::abs(std::abs(v[1]) - 1) < 1e-12 && std::abs(std::abs(v[2]) - 1) < 1e-12;
  }
  EXPECT_EQ(corners, int(cap->vertices.size()));
  EXPECT_GE(cap->vertices.size(), 4u);
}

// At a right angle each round join cap sweeps 45 degrees in five turns of 9 degrees about the
// corner: its last outline lies in the bisecting plane.
TEST(TubeGenerator, RoundJoinSweepsHalfTheCornerInFiveSteps)
{
  Recording r(cTubeContext::kJoinRound | kClosed);
  const std::vector<double> path = TubePath({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, false);
  ExtrudeCylinder(int32_t(path.size() / 3), path.data(), 0, 1);
  std::vector<const Primitive *> sweep;
  for (const Primitive &p : r.trap.primitives)
    if (p.strip && p.segment == 0)
      sweep.push_back(&p);
  ASSERT_EQ(sweep.size(), 10u);
  for (const Primitive *p : sweep)
    for (const P3 &v : p->vertices)
      EXPECT_LE(Len(Sub(v, {4, 0, 0})), std::sqrt(2.0) + 1e-9) << "the sweep stays round the corner";
  // The first sweep starts from the section square to its segment at the corner (x = 4 for the
  // first segment's back, y = 0 for the second's front); after five turns the untrimmed points
  // reach the mitre plane, 45 degrees on.
  const P3 mitre{std::sqrt(0.5), std::sqrt(0.5), 0};
  for (int side = 0; side < 2; ++side) {
    const Primitive &first = *sweep[size_t(side * 5)], &last = *sweep[size_t(side * 5 + 4)];
    ASSERT_EQ(first.vertices.size(), last.vertices.size());
    int onCorner = 0;
    for (size_t j = 1; j < first.vertices.size(); j += 2) {
      const P3 start = Sub(first.vertices[j], {4, 0, 0});
      if (std::abs(start[side]) > 1e-9)
        continue; // a point trimmed to the mitre turns about its own depth
      ++onCorner;
      const P3 end = Sub(last.vertices[j - 1], {4, 0, 0});
      EXPECT_NEAR(Dot(end, mitre), 0, 1e-9) << "side " << side;
      // The turn is about the vertical through the corner.
      const P3 a{start[0], start[1], 0}, b{end[0], end[1], 0};
      if (Len(a) > 1e-9) {
        EXPECT_NEAR(std::acos(std::clamp(Dot(a, b) / (Len(a) * Len(b)), -1.0, 1.0)), M_PI / 4, 1e-9);
      }
    }
    EXPECT_GE(onCorner, 8) << "side " << side;
  }
}

// Path-edge normals of the angle join are bent into the join planes: at a right-angle corner every
// vertex in the mitre plane carries a unit normal lying in that plane, and at the two straight
// ends (whose join planes are square to the path) the normal is square to the path; the edge and
// the facet style alike.
TEST(TubeGenerator, PathEdgeNormalsLieInTheJoinPlanes)
{
  const std::vector<double> path = TubePath({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, false);
  const P3 corner{2, 0, 0}, mitre{std::sqrt(0.5), std::sqrt(0.5), 0};
  for (const int32_t facetOrEdge : {cTubeContext::kFacetNormals, cTubeContext::kEdgeNormals}) {
    SCOPED_TRACE(facetOrEdge == cTubeContext::kFacetNormals ? "facet" : "edge");
    Recording r(cTubeContext::kJoinAngle | kClosed | cTubeContext::kPathEdgeNormals | facetOrEdge);
    ExtrudeContour(4, kSquare, kSquareNormals, nullptr, int32_t(path.size() / 3), path.data());
    ASSERT_EQ(r.trap.Count(true), 2);
    int atCorner = 0, atEnds = 0;
    for (const Primitive &p : r.trap.primitives)
      for (size_t j = 0; j < p.vertices.size(); ++j) {
        const P3 v = p.vertices[j], n = p.normals[j]; // normals are sent as floats
        EXPECT_NEAR(Len(n), 1, 1e-6);
        if (std::abs(Dot(Sub(v, corner), mitre)) < 1e-12) {
          ++atCorner;
          EXPECT_NEAR(Dot(n, mitre), 0, 1e-6) << v[0] << " " << v[1] << " " << v[2];
        } else if (std::abs(v[0]) < 1e-12 || std::abs(v[1] - 2) < 1e-12) {
          ++atEnds;
          EXPECT_NEAR(Dot(n, std::abs(v[0]) < 1e-12 ? P3{1, 0, 0} : P3{0, 1, 0}), 0, 1e-6);
        } else {
          ADD_FAILURE() << "a vertex off both loops: " << v[0] << " " << v[1] << " " << v[2];
        }
      }
    // Each strip has one loop at the corner and one at an end: 8 points each with facets (two per
    // side), 5 with edge normals (the first again where the loop closes).
    EXPECT_EQ(atCorner, facetOrEdge == cTubeContext::kFacetNormals ? 16 : 10);
    EXPECT_EQ(atEnds, atCorner);
  }
}

// ---- closed forms ----------------------------------------------------------------------------------

struct VolumeCase {
  const char *name;
  std::vector<P3> points;
  bool closed;
  bool seamTwisted; // the section comes back turned round the path at the seam of the ring
};

std::vector<VolumeCase> VolumeCases()
{
  return {
      {"right angle", {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}}, false, false},
      {"space corners", {{0, 0, 0}, {3, 0, 0}, {4, 2, 1}, {4, 2, 5}, {1, 3, 6}}, false, false},
      {"vertical start", {{0, 0, 0}, {0, 4, 0}, {3, 4, 0}, {3, 4, 3}}, false, false},
      {"square ring", {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}}, true, false},
      {"skew ring", {{0, 0, 0}, {6, 0, 1}, {7, 5, 0}, {1, 6, 2}}, true, true},
  };
}

// Angle joins put neighbouring loops in one bisecting plane, so the swept volume is exactly the
// section area times the centreline length, and a capped tube or a ring is a closed surface.
TEST(TubeGenerator, AngleJoinedTubesAreClosedAndSweepSectionTimesLength)
{
  const double r = 0.5;
  for (const VolumeCase &c : VolumeCases())
    for (const bool round : {true, false}) {
      Recording rec(cTubeContext::kJoinAngle | (c.closed ? 0 : cTubeContext::kEndCaps) |
                        cTubeContext::kEdgeNormals,
                    7 /* shaded, so the round tube sends normals */);
      const std::vector<double> path = TubePath(c.points, c.closed);
      const double square[8] = {-r, r, -r, -r, r, -r, r, r};
      double area, perimeter;
      if (round) {
        ExtrudeCylinder(int32_t(path.size() / 3), path.data(), 0, r);
        area = 8 * r * r * std::sin(M_PI / 8);
        perimeter = 32 * r * std::sin(M_PI / 16);
      } else {
        cTubeContext::Create().style |= kClosed;
        // The square tube's up vector is the normal of its first three points.
        const P3 up = Cross(Sub(c.points[1], c.points[0]), Sub(c.points[2], c.points[1]));
        ExtrudeContour(4, square, kSquareNormals, up.data(), int32_t(path.size() / 3), path.data());
        area = 4 * r * r;
        perimeter = 8 * r;
      }
      const auto triangles = rec.trap.Triangles();
      const double expected = area * PolylineLength(c.points, c.closed);
      EXPECT_NEAR(Volume(triangles), expected, 1e-9 * expected) << c.name << (round ? " round" : " square");
      // The sides of a centred section are as long as the centreline on average: the lateral area
      // is the perimeter times the centreline length, and the caps add one section each.
      const double surface = perimeter * PolylineLength(c.points, c.closed) + (c.closed ? 0 : 2 * area);
      EXPECT_NEAR(SurfaceArea(triangles), surface, 1e-9 * surface) << c.name << (round ? " round" : " square");
      const MeshCheck m = CheckClosed(triangles);
      if (c.seamTwisted)
        EXPECT_GT(m.open, 0) << c.name << ": the loops at the seam do not match";
      else
        EXPECT_EQ(m.open, 0) << c.name << (round ? " round" : " square");
      EXPECT_EQ(m.doubled, 0) << c.name << (round ? " round" : " square");
      for (const Primitive &p : rec.trap.primitives)
        for (const P3 &n : p.normals)
          EXPECT_TRUE(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2])) << c.name;
    }
}

// Rounding must not turn a corner into NaN vertices. After a long segment, a tiny one square to
// it takes the long one's direction as its cutting plane: in the tiny one's frame that plane's
// normal is horizontal, and its horizontal length can round above 1 (the round join's arccos).
// Vertical segments put t.z at ±1 in the segment frame's √(1 − t.z²).
TEST(TubeGenerator, TinySegmentsAndVerticalPathsGiveFiniteVertices)
{
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24) * 2 - 1;
  };
  for (const int32_t join : {cTubeContext::kJoinAngle, cTubeContext::kJoinCut, cTubeContext::kJoinRound})
    for (int i = 0; i < 300; ++i) {
      std::vector<P3> points;
      if (i % 3 == 0) {
        points = {{0, 0, 0}, {1e-9 * (i % 7), 3, 0}, {0, 6, 1e-9 * (i % 5)}, {1, 6, 1}};
      } else {
        const P3 u = [&] {
          const P3 r{next(), next(), next()};
          return P3{r[0] / Len(r), r[1] / Len(r), r[2] / Len(r)};
        }();
        P3 v = Cross(u, P3{next(), next(), next()});
        v = {v[0] / Len(v), v[1] / Len(v), v[2] / Len(v)};
        points = {{-3 * u[0], -3 * u[1], -3 * u[2]}, {0, 0, 0}, {1e-6 * v[0], 1e-6 * v[1], 1e-6 * v[2]},
                  {1e-6 * v[0] + 3 * u[1], 1e-6 * v[1] + 3 * u[2], 1e-6 * v[2] + 3 * u[0]}};
      }
      Recording r(join | cTubeContext::kEndCaps);
      const std::vector<double> path = TubePath(points, false);
      ExtrudeCylinder(int32_t(path.size() / 3), path.data(), 0, 0.25);
      for (const Primitive &p : r.trap.primitives)
        for (const P3 &v : p.vertices)
          ASSERT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
              << "join " << join << " case " << i;
    }
}

// A long segment turning square into one far shorter than 2e-6 of it (a tube's extent wraps its
// path, so such a pair came from a damaged record): the join plane is square to the long segment
// and so holds the short one, whose end then went to 1e41.
TEST(TubeGenerator, AShortSegmentAfterALongOneEndsNearItsPoints)
{
  const std::vector<P3> points{{3.67341985e-40, 0, 0},     {0, -1.17929691e-38, 9.165613e-41}, {48.5620117, 0, 0},
                               {3.67341985e-40, 7.92798619e-41, 0}, {3.67341985e-40, 0, 0}, {0, -1.17929691e-38, 9.165613e-41}};
  std::vector<double> path;
  for (const P3 &p : points)
    path.insert(path.end(), p.begin(), p.end());
  for (const int32_t join : {cTubeContext::kJoinAngle, cTubeContext::kJoinCut, cTubeContext::kJoinRound}) {
    Recording r(join | kClosed);
    ExtrudeContour(4, kSquare, kSquareNormals, nullptr, int32_t(points.size()), path.data());
    ASSERT_FALSE(r.trap.primitives.empty());
    for (const Primitive &p : r.trap.primitives)
      for (const P3 &v : p.vertices)
        for (double c : v)
          ASSERT_LT(std::fabs(c), 100) << "join " << join;
  }
}

// ---- texture coordinates ---------------------------------------------------------------------------

struct TextureRecording {
  RecordingTrap trap;
  cGlTrapCall *previous = CurrentTrap;
  explicit TextureRecording(int32_t style, int32_t mode)
  {
    CurrentTrap = &trap;
    cTubeContext::Create().style = style;
    cTubeContext::SetTextureMode(mode);
  }
  ~TextureRecording()
  {
    cTubeContext::SetTextureMode(0);
    CurrentTrap = previous;
  }
};

TEST(TubeTexture, LengthCoordinatesRunAlongThePathAndRestartAfterCaps)
{
  const std::vector<double> path = TubePath({{0, 0, 0}, {2, 0, 0}, {5, 0, 0}}, false);
  {
    TextureRecording r(cTubeContext::kJoinAngle | kClosed, 0x10001);
    ExtrudeContour(4, kSquare, nullptr, nullptr, int32_t(path.size() / 3), path.data());
    ASSERT_EQ(r.trap.primitives.size(), 2u);
    for (size_t g = 0; g < 2; ++g) {
      const Primitive &p = r.trap.primitives[g];
      EXPECT_DOUBLE_EQ(p.tex[0][1], g == 0 ? 0 : 2);
      EXPECT_DOUBLE_EQ(p.tex[1][1], g == 0 ? 2 : 5);
      EXPECT_DOUBLE_EQ(p.tex[2][0], -1) << "s is the section's x";
    }
  }
  {
    // The back cap of the first raw segment resets the length: the second starts again at 0.
    TextureRecording r(cTubeContext::kJoinRaw | cTubeContext::kEndCaps | kClosed, 0x10001);
    ExtrudeContour(4, kSquare, nullptr, nullptr, int32_t(path.size() / 3), path.data());
    ASSERT_EQ(r.trap.primitives.size(), 6u);
    EXPECT_DOUBLE_EQ(r.trap.primitives[3].tex[0][1], 0);
    EXPECT_DOUBLE_EQ(r.trap.primitives[3].tex[1][1], 3);
    // Cap vertices get no coordinate of their own: they keep the last one sent.
    EXPECT_EQ(r.trap.primitives[1].tex[0], r.trap.primitives[0].tex.back());
  }
}

TEST(TubeTexture, CylinderCoordinatesContinueAcrossTheSeam)
{
  TextureRecording r(cTubeContext::kJoinAngle | kClosed, 0x10003);
  const std::vector<double> path = TubePath({{0, 0, 0}, {0, 0, -2}}, false);
  ExtrudeCylinder(int32_t(path.size() / 3), path.data(), 0, 1);
  ASSERT_EQ(r.trap.primitives.size(), 1u);
  const auto &tex = r.trap.primitives[0].tex;
  for (size_t j = 2; j < tex.size(); ++j) {
    const double step = tex[j][0] - tex[j - 2][0];
    EXPECT_NEAR(std::abs(step), 1.0 / 16, 1e-9) << "no jump at " << j;
  }
  EXPECT_NEAR(std::abs(tex.back()[0] - tex.front()[0]), 1, 1e-9) << "the closing pair is a turn further";
}

// The coordinate each of the twelve generators gives one back point (end code 2) of a segment of
// length 2: the vertex (1, 2, 2) in the segment's frame, the saved normal (0.36, 0.48, 0.8) and
// contour entry 0 with its point (3, 4) and normal (-0.8, 0.6). Flat and cylinder t is the length
// so far (0) plus the segment's; sphere t comes from the arccos of the third coordinate.
TEST(TubeTexture, EveryModeGivesItsCoordinateOfTheVertexNormalOrContour)
{
  const double kPi = std::acos(-1.0);
  const auto turn = [&](double p, double q) { return 0.5 + std::atan2(p, q) / (2 * kPi); };
  const auto lat = [&](double r) { return 1 - std::acos(r) / kPi; };
  const double contour[] = {3, 4}, normals[] = {-0.8, 0.6};
  struct Case {
    int32_t mode;
    double s, t;
  } cases[] = {
      {1, 1, 2},
      {2, 0.36, 2},
      {3, turn(1, 2), 2},
      {4, turn(0.36, 0.48), 2},
      {5, turn(1, 2), lat(2.0 / 3)},
      {6, turn(0.36, 0.48), lat(0.8)},
      {7, 3, 2},
      {8, -0.8, 2},
      {9, turn(3, 4), 2},
      {10, turn(-0.8, 0.6), 2},
      {11, turn(3, 4), lat(2 / std::sqrt(29.0))},
      {12, turn(-0.8, 0.6), 0.5},
  };
  for (const Case &c : cases) {
    for (const bool withNormals : {true, false}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << (withNormals ? "" : " without contour normals"));
      TextureRecording r(cTubeContext::kJoinAngle, 0x10000 | c.mode);
      cTubeContext &context = cTubeContext::Create();
      context.contourCount = 1;
      context.contour = contour;
      context.contourNormals = withNormals ? normals : nullptr;
      context.accumulatedLength = context.segmentLength = 0;
      ASSERT_NE(context.beginHook, nullptr);
      ASSERT_NE(context.vertexHook, nullptr);
      context.beginHook(2, 2.0);
      if (context.normalHook)
        context.normalHook(0.36, 0.48, 0.8);
      EXPECT_EQ(context.normalHook != nullptr, c.mode == 2 || c.mode == 4 || c.mode == 6);
      context.vertexHook(1, 2, 2, 0, 2);
      const bool needsNormals = c.mode == 8 || c.mode == 10 || c.mode == 12;
      if (!withNormals && needsNormals) {
        EXPECT_EQ(r.trap.texCount, 0);
      } else {
        ASSERT_EQ(r.trap.texCount, 1);
        EXPECT_NEAR(r.trap.lastTex[0], c.s, 1e-12);
        EXPECT_NEAR(r.trap.lastTex[1], c.t, 1e-12);
      }
      // A cap vertex (end code 3) gets a coordinate from the sphere generators only.
      const int32_t before = r.trap.texCount;
      context.vertexHook(1, 2, 2, 0, 3);
      const bool sphere = c.mode == 5 || c.mode == 6 || c.mode == 11 || c.mode == 12;
      EXPECT_EQ(r.trap.texCount - before, sphere && !(needsNormals && !withNormals) ? 1 : 0);
      context.contour = context.contourNormals = nullptr;
      context.contourCount = 0;
    }
  }
}

TEST(TubeTexture, ModesSendCoordinatesOnlyWhenEnabled)
{
  const std::vector<double> path = TubePath({{0, 0, 0}, {2, 0, 0}, {2, 3, 1}}, false);
  const int32_t style = cTubeContext::kJoinRound | cTubeContext::kEndCaps | cTubeContext::kEdgeNormals;
  struct Case {
    int32_t mode;
    bool sends;
  } cases[] = {{0, false}, {1, false}, {0x10001, true}, {0x10002, true}, {0x10003, true},
               {0x10004, true}, {0x10005, true}, {0x10006, true}, {0x10007, true}, {0x10008, true},
               {0x10009, true}, {0x1000A, true}, {0x1000B, true}, {0x1000C, true}};
  for (const Case &c : cases) {
    TextureRecording r(style, c.mode);
    const int32_t mode = CurrentDrawMode;
    CurrentDrawMode = 7; // shaded: the round tube sends normals, which modes 2, 4, 6 and 8 to 12 use
    ExtrudeCylinder(int32_t(path.size() / 3), path.data(), 0, 1);
    CurrentDrawMode = mode;
    EXPECT_EQ(r.trap.texCount > 0, c.sends) << std::hex << c.mode;
    for (const Primitive &p : r.trap.primitives)
      for (const auto &t : p.tex)
        ASSERT_TRUE(std::isfinite(t[0]) && std::isfinite(t[1])) << std::hex << c.mode;
  }
  // A mode selected without the enable bit is remembered: the bit alone brings it back.
  cTubeContext::SetTextureMode(5);
  EXPECT_EQ(cTubeContext::Create().vertexHook, nullptr);
  cTubeContext::SetTextureMode(0x10000);
  EXPECT_NE(cTubeContext::Create().vertexHook, nullptr);
  cTubeContext::SetTextureMode(0);
}

// The generator's small-length tests against the lengths themselves, around their thresholds
// (where the shortcut without square roots hands over to the lengths), from tiny to huge
// coordinates, and for NaN, infinities and subnormal numbers.
TEST(TubeGenerator, SmallLengthTestsAnswerAsTheLengthsDo)
{
  const P3 directions[] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {1, 1, 1}, {-0.3, 0.7, 0.2}, {0.5, -0.5, 0.70710678}};
  const double scales[] = {1e-310, 1e-160, 1e-141, 1e-139, 1e-100, 1e-20, 1e-3, 1, 7.5, 1e3, 1e20, 1e100, 1e139, 1e141, 1e155, 1e160, 1e300};
  // Multiples of each test's share: through 1 (the answer changes near 1 to sqrt(3) times the
  // share, with the geometry) and the shortcut's margins (2 and 4 in units of 1e-9 and 1e-6 shares).
  const double multiples[] = {0, 0.25, 0.5, 1, 1.5, 1.7, 1.75, 2, 2.1, 2.5, 3, 3.4, 3.47, 3.5, 3.6, 4, 4.1, 4.5, 6, 8, 100, 1e6};
  int checked = 0, wrong = 0;
  std::string first;
  auto check = [&](bool got, bool want, const char *what, double scale, double k) {
    ++checked;
    if (got != want && wrong++ == 0) {
      char text[160];
      std::snprintf(text, sizeof text, "%s at scale %g and multiple %g", what, scale, k);
      first = text;
    }
  };
  auto Add = [](P3 a, double k, P3 b) { return P3{a[0] + k * b[0], a[1] + k * b[1], a[2] + k * b[2]}; };
  auto Scaled = [](double k, P3 a) { return P3{k * a[0], k * a[1], k * a[2]}; };
  for (double scale : scales)
    for (const P3 &u : directions)
      for (const P3 &w : directions)
        for (double k : multiples) {
          const P3 p = Scaled(scale, u);
          {
            const P3 q = Add(p, k * 1e-9 * scale, w), d = Sub(p, q);
            check(tubelength::WithinShare(d.data(), p.data(), q.data()), Len(d) <= 1e-9 * (Len(p) + Len(q)), "corner",
                  scale, k);
          }
          {
            const P3 b = Add(p, k * 1e-6 * scale, w);
            check(tubelength::Degenerate(p.data(), b.data()), Len(Sub(b, p)) <= 2e-6 * Len(Add(b, 1, p)), "segment",
                  scale, k);
          }
          {
            const P3 b = Add(p, scale, u), c = Add(Add(p, 0.5 * scale, u), k * 1e-12 * scale, w);
            const P3 ab = Sub(b, p);
            check(tubelength::NoArea(p.data(), b.data(), c.data()),
                  Len(Cross(ab, Sub(c, p))) <= 1e-12 * Dot(ab, ab) + 1e-300, "fillet", scale, k);
          }
        }
  const double nan = std::nan(""), inf = INFINITY;
  const P3 odd[] = {{nan, 0, 0}, {0, inf, 0}, {-inf, 1, 1}, {0, 0, 0}, {-0.0, 0, 0}, {4.9e-324, 0, 0}, {1e308, -1e308, 1e308}};
  for (const P3 &a : odd)
    for (const P3 &b : odd) {
      const P3 d = Sub(a, b), c = Add(a, 1, b);
      check(tubelength::WithinShare(d.data(), a.data(), b.data()), Len(d) <= 1e-9 * (Len(a) + Len(b)), "odd corner",
            a[0], b[0]);
      check(tubelength::Degenerate(a.data(), b.data()), Len(Sub(b, a)) <= 2e-6 * Len(Add(b, 1, a)), "odd segment", a[0],
            b[0]);
      const P3 ab = Sub(b, a);
      check(tubelength::NoArea(a.data(), b.data(), c.data()), Len(Cross(ab, Sub(c, a))) <= 1e-12 * Dot(ab, ab) + 1e-300,
            "odd fillet", a[0], b[0]);
    }
  EXPECT_EQ(wrong, 0) << "of " << checked << "; first: " << first;
}

} // namespace
