// The planar cutter: contour clean-up, 2D booleans, 3D polygons in their plane, tilted clips and
// standing knives, checked against closed forms, against Clipper run directly and against shapely.
#include "PlanarCut2D.h"
#include "PolygonPaths.h"
#include "cCutPolyg3D.h"

#include "PythonOracle.h"
#include "Elements3D.h"
#include "PointElementServices.h"
#include "SolidsServices.h"
#include "cAtomPolyg3D.h"

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <sstream>

namespace {

cVertex2D P2(float x, float y, uint16_t flags = 0)
{
  return {x, y, flags, 0};
}
cVertex3D P3(float x, float y, float z, uint16_t flags = 0)
{
  return {x, y, z, flags, 0};
}

std::vector<cVertex2D> Square2(float x0, float y0, float side, uint16_t firstFlags = 0)
{
  return {P2(x0, y0, firstFlags), P2(x0 + side, y0), P2(x0 + side, y0 + side), P2(x0, y0 + side)};
}

template <typename V> std::vector<std::vector<V>> Contours(const std::vector<V> &list)
{
  std::vector<std::vector<V>> out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (out.empty() || (i > 0 && (list[i].flags & kVertexContourStart)))
      out.emplace_back();
    out.back().push_back(list[i]);
  }
  return out;
}

double SignedArea(const std::vector<cVertex2D> &c)
{
  double a = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const cVertex2D &p = c[i], &q = c[(i + 1) % c.size()];
    a += double(p.x) * q.y - double(q.x) * p.y;
  }
  return a / 2;
}

// Area of a result list whose outer contours share one orientation and whose holes turn the
// other way: the signed sum, so a wrongly turned hole shows.
double ResultArea(const std::vector<cVertex2D> &list)
{
  double a = 0;
  for (const auto &c : Contours(list))
    a += SignedArea(c);
  return std::fabs(a);
}

// The same boolean run by Clipper directly on the even-odd rule; its own area of the result.
double ClipperArea(const std::vector<cVertex2D> &subject, const std::vector<cVertex2D> &clip, int op)
{
  auto paths = [](const std::vector<cVertex2D> &list) {
    ClipperLib::Paths out;
    for (const auto &c : Contours(list)) {
      out.emplace_back();
      for (const cVertex2D &v : c)
        out.back().push_back({std::llround(double(v.x) * 1e6), std::llround(double(v.y) * 1e6)});
    }
    return out;
  };
  ClipperLib::Clipper clipper;
  clipper.AddPaths(paths(subject), ClipperLib::ptSubject, true);
  clipper.AddPaths(paths(clip), ClipperLib::ptClip, true);
  const ClipperLib::ClipType type = op == 1   ? ClipperLib::ctIntersection
                                    : op == 2 ? ClipperLib::ctXor
                                    : op == 3 ? ClipperLib::ctUnion
                                              : ClipperLib::ctDifference;
  ClipperLib::Paths result;
  EXPECT_TRUE(clipper.Execute(type, result, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd));
  double area = 0;
  for (const auto &p : result)
    area += ClipperLib::Area(p);
  return std::fabs(area) / 1e12;
}

// ---- clean-up ---------------------------------------------------------------------------------

struct CleanCase {
  const char *name;
  cPath2D in;
  bool result;
  cPath2D out;
};

TEST(CleanPath2D, MergesPointsWithinTheToleranceOfTheLastKeptPoint)
{
  const CleanCase cases[] = {
      {"untouched square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      // x at exactly the tolerance merges, y at exactly the tolerance does not.
      {"x within 0.005 inclusive", {{0, 0}, {0.005, 0}, {1, 0}, {1, 1}}, true, {{0, 0}, {1, 0}, {1, 1}}},
      {"y at 0.005 is kept", {{0, 0}, {0, 0.005}, {1, 0}, {1, 1}}, true, {{0, 0}, {0, 0.005}, {1, 0}, {1, 1}}},
      // Each point is compared with the last point kept, not with its removed neighbour.
      {"chain against the same predecessor",
       {{0, 0}, {0.004, 0}, {0.008, 0}, {1, 0}, {1, 1}},
       true,
       {{0, 0}, {0.008, 0}, {1, 0}, {1, 1}}},
      {"last repeats first", {{0, 0}, {1, 0}, {1, 1}, {0.001, 0.001}}, true, {{0, 0}, {1, 0}, {1, 1}}},
      {"three points, two coincide", {{0, 0}, {0.001, 0.002}, {1, 1}}, false, {{0, 0}, {1, 1}}},
      {"empty", {}, false, {}},
  };
  for (const CleanCase &c : cases) {
    cPath2D path = c.in;
    EXPECT_EQ(CleanPath2D(path), c.result) << c.name;
    ASSERT_EQ(path.size(), c.out.size()) << c.name;
    for (size_t i = 0; i < path.size(); ++i) {
      EXPECT_EQ(path[i].x, c.out[i].x) << c.name << " point " << i;
      EXPECT_EQ(path[i].y, c.out[i].y) << c.name << " point " << i;
    }
  }
}

// ---- 2D booleans ------------------------------------------------------------------------------

TEST(CutPolygons2D, SquareAndSmallerSquareByEveryOp)
{
  const std::vector<cVertex2D> big = Square2(0, 0, 10);
  const std::vector<cVertex2D> small = Square2(3, 3, 4);
  struct Case {
    int op;
    size_t contours;
    double area;
  } cases[] = {{1, 1, 16}, {2, 2, 84}, {3, 1, 100}, {4, 2, 84}, {0, 2, 84}, {-7, 2, 84}};
  for (const Case &c : cases) {
    std::vector<cVertex2D> out;
    const int n = CutPolygons2D(big.data(), 4, small.data(), 4, out, c.op);
    ASSERT_EQ(n, int(out.size())) << "op " << c.op;
    const auto contours = Contours(out);
    EXPECT_EQ(contours.size(), c.contours) << "op " << c.op;
    EXPECT_NEAR(ResultArea(out), c.area, 1e-4) << "op " << c.op;
    EXPECT_NEAR(ResultArea(out), ClipperArea(big, small, c.op), 1e-4) << "op " << c.op;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].id, 0);
      EXPECT_EQ(out[i].flags & ~kVertexContourStart, 0);
    }
    EXPECT_EQ(out[0].flags, 0);
    // The outer contour comes first and keeps the subject's turn; the hole turns the other way.
    EXPECT_GT(SignedArea(contours[0]), 0) << "op " << c.op;
    if (c.contours == 2) {
      EXPECT_EQ(contours[1][0].flags, kVertexContourStart);
      EXPECT_LT(SignedArea(contours[1]), 0) << "op " << c.op;
    }
  }
}

TEST(CutPolygons2D, OutputKeepsTheSubjectsTurnWhenTheSubjectRunsClockwise)
{
  std::vector<cVertex2D> big = Square2(0, 0, 10);
  std::reverse(big.begin(), big.end());
  const std::vector<cVertex2D> small = Square2(3, 3, 4);
  std::vector<cVertex2D> out;
  ASSERT_EQ(CutPolygons2D(big.data(), 4, small.data(), 4, out, 4), 8);
  const auto contours = Contours(out);
  ASSERT_EQ(contours.size(), 2u);
  EXPECT_LT(SignedArea(contours[0]), 0);
  EXPECT_GT(SignedArea(contours[1]), 0);
}

TEST(CutPolygons2D, SubjectHoleAndIslandComeOuterFirst)
{
  // A frame with a hole, and a clip that fills the hole partly: union gives outer, hole, and
  // an island inside the hole, in that order.
  std::vector<cVertex2D> frame = Square2(0, 0, 10);
  const std::vector<cVertex2D> hole = Square2(2, 2, 6, kVertexContourStart);
  frame.insert(frame.end(), hole.begin(), hole.end());
  const std::vector<cVertex2D> island = Square2(4, 4, 2);
  std::vector<cVertex2D> out;
  ASSERT_GT(CutPolygons2D(frame.data(), int(frame.size()), island.data(), 4, out, 3), 0);
  const auto contours = Contours(out);
  ASSERT_EQ(contours.size(), 3u);
  EXPECT_NEAR(SignedArea(contours[0]), 100, 1e-4);
  EXPECT_NEAR(SignedArea(contours[1]), -36, 1e-4);
  EXPECT_NEAR(SignedArea(contours[2]), 4, 1e-4);
}

TEST(CutPolygons2D, RefusalsAndEmptyResults)
{
  const std::vector<cVertex2D> square = Square2(0, 0, 10);
  const std::vector<cVertex2D> collapsed = {P2(0, 0), P2(0.001f, 0.001f), P2(0.002f, 0)};
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<cVertex2D> infinite = {P2(0, 0), P2(inf, 0), P2(1, 1)};
  const std::vector<cVertex2D> notANumber = {P2(0, 0), P2(1, nan), P2(1, 1)};
  const std::vector<cVertex2D> huge = {P2(0, 0), P2(1e20f, 0), P2(1e20f, 1e20f)};
  const std::vector<cVertex2D> cover = Square2(-1, -1, 12);
  struct Case {
    const char *name;
    const std::vector<cVertex2D> *subject, *clip;
    int op;
    int result;
  } cases[] = {
      {"empty subject", nullptr, &square, 4, -1},
      {"collapsed subject", &collapsed, &square, 4, -1},
      {"infinite subject", &infinite, &square, 4, -1},
      {"NaN clip", &square, &notANumber, 4, -1},
      {"subject beyond Clipper's range", &huge, &square, 3, -1},
      {"clip beyond Clipper's range", &square, &huge, 3, -1},
      {"difference removes everything", &square, &cover, 4, 0},
      {"intersection with nothing", &square, &collapsed, 1, 0},
  };
  for (const Case &c : cases) {
    std::vector<cVertex2D> out = {P2(9, 9)};
    const int n = c.subject ? CutPolygons2D(c.subject->data(), int(c.subject->size()), c.clip->data(),
                                            int(c.clip->size()), out, c.op)
                            : CutPolygons2D(nullptr, 0, c.clip->data(), int(c.clip->size()), out, c.op);
    EXPECT_EQ(n, c.result) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

TEST(CutPolygons2D, ClipFromThreeDimensionalListIsSubtracted)
{
  const std::vector<cVertex2D> square = Square2(0, 0, 10);
  const std::vector<cVertex3D> clip = {P3(5, -1, 7), P3(11, -1, 7), P3(11, 11, -3), P3(5, 11, -3)};
  std::vector<cVertex2D> out;
  ASSERT_EQ(CutPolygons2DClip3D(square.data(), 4, clip.data(), 4, out), 4);
  EXPECT_NEAR(ResultArea(out), 50, 1e-4);
}

// Random star-shaped (hence simple) polygons through every op, against shapely's areas and
// Clipper's own.
std::vector<cVertex2D> RandomStar(std::mt19937 &random)
{
  std::uniform_real_distribution<float> centre(-5, 5), radius(1, 8), jitter(0.1f, 1.0f);
  std::uniform_int_distribution<int> sides(3, 12);
  const int n = sides(random);
  const float cx = centre(random), cy = centre(random);
  std::vector<cVertex2D> out;
  double angle = 0;
  std::vector<double> steps(static_cast<size_t>(n));
  double total = 0;
  for (double &s : steps)
    total += s = jitter(random);
  for (int i = 0; i < n; ++i) {
    const float r = radius(random);
    out.push_back(P2(cx + r * float(std::cos(angle)), cy + r * float(std::sin(angle))));
    angle += steps[size_t(i)] / total * 2 * M_PI;
  }
  return out;
}

std::optional<std::vector<double>> ShapelyAreas(const std::string &cases, std::string &why)
{
  const std::optional<std::string> output = mdlt::testing::RunPythonOracle(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "shapely_oracle.py", cases, why);
  if (!output)
    return std::nullopt;
  std::vector<double> areas;
  std::istringstream lines(*output);
  for (double a; lines >> a;)
    areas.push_back(a);
  return areas;
}

TEST(CutPolygons2D, RandomSimplePolygonsMatchShapelyAndClipper)
{
  std::mt19937 random(20261217);
  struct Run {
    std::vector<cVertex2D> subject, clip;
    int op;
    double area;
  };
  std::vector<Run> runs;
  std::ostringstream text;
  text.precision(9);
  for (int k = 0; k < 60; ++k) {
    Run run{RandomStar(random), RandomStar(random), 1 + k % 4, 0};
    std::vector<cVertex2D> out;
    const int n =
        CutPolygons2D(run.subject.data(), int(run.subject.size()), run.clip.data(), int(run.clip.size()), out, run.op);
    ASSERT_GE(n, 0);
    run.area = ResultArea(out);
    text << run.op;
    for (const auto *list : {&run.subject, &run.clip}) {
      text << ' ' << list->size();
      for (const cVertex2D &v : *list)
        text << ' ' << v.x << ' ' << v.y;
    }
    text << '\n';
    runs.push_back(std::move(run));
  }
  std::string why;
  const auto shapely = ShapelyAreas(text.str(), why);
  ASSERT_TRUE(shapely.has_value()) << "python3-shapely unavailable (tools/deps.sh installs it): " << why;
  ASSERT_EQ(shapely->size(), runs.size());
  for (size_t k = 0; k < runs.size(); ++k) {
    const Run &r = runs[k];
    EXPECT_NEAR(r.area, (*shapely)[k], 1e-3 * std::max(1.0, (*shapely)[k])) << "case " << k << " op " << r.op;
    EXPECT_NEAR(r.area, ClipperArea(r.subject, r.clip, r.op), 1e-3 * std::max(1.0, r.area))
        << "case " << k << " op " << r.op;
  }
}

// ---- 3D polygons ------------------------------------------------------------------------------

// A frame of a tilted plane: origin, two orthonormal in-plane axes and the normal.
struct Plane {
  double o[3], a[3], b[3];
  cVertex3D At(double s, double t, uint16_t flags = 0) const
  {
    return P3(float(o[0] + s * a[0] + t * b[0]), float(o[1] + s * a[1] + t * b[1]), float(o[2] + s * a[2] + t * b[2]),
              flags);
  }
  double Distance(const cVertex3D &v) const
  {
    const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return (v.x - o[0]) * n[0] + (v.y - o[1]) * n[1] + (v.z - o[2]) * n[2];
  }
  std::vector<cVertex3D> Square(double s0, double t0, double side, uint16_t firstFlags = 0) const
  {
    return {At(s0, t0, firstFlags), At(s0 + side, t0), At(s0 + side, t0 + side), At(s0, t0 + side)};
  }
};

const double kC = std::sqrt(0.5);
const Plane kFloor = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const Plane kTilted = {{2, -1, 3}, {kC, kC, 0}, {-0.5, 0.5, kC}};

// Area of a 3D result list in the plane: each contour's Newell vector against the normal.
double Area3D(const std::vector<cVertex3D> &list, const cVector3D &normal)
{
  double sum = 0;
  for (const auto &c : Contours(list)) {
    double n[3] = {0, 0, 0};
    for (size_t i = 0; i < c.size(); ++i) {
      const cVertex3D &p = c[i], &q = c[(i + 1) % c.size()];
      n[0] += (double(p.y) - q.y) * (double(p.z) + q.z);
      n[1] += (double(p.z) - q.z) * (double(p.x) + q.x);
      n[2] += (double(p.x) - q.x) * (double(p.y) + q.y);
    }
    sum += (n[0] * normal.x + n[1] * normal.y + n[2] * normal.z) / 2;
  }
  return sum;
}

cVector3D NormalOf(const std::vector<cVertex3D> &v)
{
  double n[3] = {0, 0, 0};
  for (size_t i = 0; i < v.size(); ++i) {
    const cVertex3D &p = v[i], &q = v[(i + 1) % v.size()];
    n[0] += (double(p.y) - q.y) * (double(p.z) + q.z);
    n[1] += (double(p.z) - q.z) * (double(p.x) + q.x);
    n[2] += (double(p.x) - q.x) * (double(p.y) + q.y);
  }
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return {float(n[0] / l), float(n[1] / l), float(n[2] / l)};
}

TEST(CutPolyg3D, CoplanarSquaresInTiltedPlaneByEveryOp)
{
  for (const Plane *plane : {&kFloor, &kTilted}) {
    const std::vector<cVertex3D> big = plane->Square(0, 0, 10);
    const std::vector<cVertex3D> small = plane->Square(3, 3, 4);
    const cVector3D normal = NormalOf(big);
    struct Case {
      int op;
      size_t contours;
      double area;
    } cases[] = {{1, 1, 16}, {2, 2, 84}, {3, 1, 100}, {4, 2, 84}};
    for (const Case &c : cases) {
      clipper::cCutPolyg3D cutter(4, big.data());
      ASSERT_TRUE(cutter.Ok());
      std::vector<cVertex3D> out;
      ASSERT_TRUE(cutter.Cut(4, small.data(), out, c.op));
      const auto contours = Contours(out);
      ASSERT_EQ(contours.size(), c.contours) << "op " << c.op;
      // The signed area against the subject's normal: the outer contour keeps the subject's turn.
      EXPECT_NEAR(Area3D(out, normal), c.area, 1e-3) << "op " << c.op;
      EXPECT_GT(Area3D(contours[0], normal), 0) << "op " << c.op;
      if (c.contours == 2) {
        EXPECT_EQ(contours[1][0].flags, kVertexContourStart);
      }
      for (const cVertex3D &v : out)
        EXPECT_NEAR(plane->Distance(v), 0, 1e-5);
    }
  }
}

TEST(CutPolyg3D, AppendsToAListThatAlreadyHoldsRecords)
{
  const std::vector<cVertex3D> big = kFloor.Square(0, 0, 10);
  const std::vector<cVertex3D> small = kFloor.Square(3, 3, 4);
  clipper::cCutPolyg3D cutter(4, big.data());
  std::vector<cVertex3D> out = {P3(1, 2, 3)};
  ASSERT_TRUE(cutter.Cut(4, small.data(), out, 1));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[1].flags, kVertexContourStart);
}

TEST(CutPolyg3D, TiltedClipIsPressedAlongItsOwnNormal)
{
  // A 2 x 2 square turned 30 degrees about the x axis and lifted: pressed onto the floor along
  // its own normal, its footprint is 2 long in x and 2 / cos 30 in y.
  const double angle = M_PI / 6;
  const Plane turned = {{3, 3, 1}, {1, 0, 0}, {0, std::cos(angle), std::sin(angle)}};
  const std::vector<cVertex3D> floor = kFloor.Square(0, 0, 10);
  const std::vector<cVertex3D> clip = turned.Square(0, 0, 2);
  clipper::cCutPolyg3D cutter(4, floor.data());
  std::vector<cVertex3D> out;
  ASSERT_TRUE(cutter.Cut(4, clip.data(), out, 1));
  // Along its normal (0, -sin, cos) the clip's corners move in y by z·tan 30 as well.
  EXPECT_NEAR(Area3D(out, {0, 0, 1}), 2 * 2 / std::cos(angle), 1e-3);
  double minY = 1e9, maxY = -1e9;
  for (const cVertex3D &v : out) {
    EXPECT_NEAR(v.z, 0, 1e-6);
    minY = std::min(minY, double(v.y));
    maxY = std::max(maxY, double(v.y));
  }
  EXPECT_NEAR(minY, 3 + 1 * std::tan(angle), 1e-4);
  EXPECT_NEAR(maxY - minY, 2 / std::cos(angle), 1e-4);
}

TEST(CutPolyg3D, StandingKnifeCutsTheStripItsTraceSweeps)
{
  // The floor 0..10 x 0..6 and rectangles standing across it.
  const std::vector<cVertex3D> floor = {P3(0, 0, 0), P3(10, 0, 0), P3(10, 6, 0), P3(0, 6, 0)};
  struct Case {
    const char *name;
    std::vector<cVertex3D> knife;
    double area; // of the floor left by the difference
  } cases[] = {
      // In the plane x = 4, from y = 1 to 3: the trace is swept along the knife's normal (x)
      // across the whole floor, so the band 1 <= y <= 3 goes.
      {"across x = 4", {P3(4, 1, -1), P3(4, 3, -1), P3(4, 3, 2), P3(4, 1, 2)}, 60 - 2 * 10},
      // A knife that stops above the floor does not reach its plane: no clip, the floor stays.
      {"above the floor", {P3(4, 1, 1), P3(4, 3, 1), P3(4, 3, 2), P3(4, 1, 2)}, 60},
      // Ends exactly on the floor's plane count only as the start of an edge leaving it: with
      // one corner on the plane the knife still crosses at two points, in either direction.
      {"corner on the floor", {P3(4, 1, -1), P3(4, 3, 0), P3(4, 3, 2), P3(4, 1, 2)}, 60 - 2 * 10},
      {"corner on the floor, reversed", {P3(4, 1, 2), P3(4, 3, 2), P3(4, 3, 0), P3(4, 1, -1)}, 60 - 2 * 10},
      // A knife standing on the floor with its lower edge in the plane meets it once only (the
      // edge arriving at the plane does not count): an odd trace cuts nothing.
      {"standing on the floor", {P3(4, 2, 0), P3(4, 5, 0), P3(4, 5, 2), P3(4, 2, 2)}, 60},
      // Within 4 degrees of perpendicular is still a knife. The trace is projected orthogonally
      // onto the knife's plane moved through the floor's nearest and furthest corners, so the
      // strip spans 10 cos^2 of the tilt across the floor.
      {"3 degrees off perpendicular",
       {P3(4, 1, -1), P3(4, 3, -1), P3(4 + 2 * std::tan(3 * M_PI / 180), 3, 1),
        P3(4 + 2 * std::tan(3 * M_PI / 180), 1, 1)},
       60 - 2 * 10 * std::pow(std::cos(3 * M_PI / 180), 2)},
      // Beyond 4 degrees the clip is pressed onto the floor along its normal instead: a low
      // knife (z from -0.1 to 0.1) leaves a parallelogram 0.2 (tan + 1 / tan) wide, not a strip.
      {"5 degrees off perpendicular",
       {P3(4, 1, -0.1f), P3(4, 3, -0.1f), P3(4 + 0.2f * std::tan(5 * M_PI / 180), 3, 0.1f),
        P3(4 + 0.2f * std::tan(5 * M_PI / 180), 1, 0.1f)},
       60 - 2 * 0.2 * (std::tan(5 * M_PI / 180) + 1 / std::tan(5 * M_PI / 180))},
  };
  for (const auto &c : cases) {
    clipper::cCutPolyg3D cutter(4, floor.data());
    std::vector<cVertex3D> out;
    ASSERT_TRUE(cutter.Cut(int(c.knife.size()), c.knife.data(), out, 4)) << c.name;
    EXPECT_NEAR(Area3D(out, {0, 0, 1}), c.area, 1e-3) << c.name;
  }
}

TEST(CutPolyg3D, RefusalsLeaveTheOutputUntouched)
{
  const std::vector<cVertex3D> square = kFloor.Square(0, 0, 10);
  const std::vector<cVertex3D> small = kFloor.Square(3, 3, 4);
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<cVertex3D> twoPoints = {P3(0, 0, 0), P3(1, 0, 0)};
  const std::vector<cVertex3D> collinear = {P3(0, 0, 0), P3(1, 0, 0), P3(2, 0, 0), P3(3, 0, 0)};
  const std::vector<cVertex3D> firstEdgeZero = {P3(0, 0, 0), P3(0, 0, 0), P3(1, 0, 0), P3(1, 1, 0)};
  // Two of the three points coincide within 0.005: the contour collapses.
  const std::vector<cVertex3D> merged = {P3(0, 0, 0), P3(1, 0, 0), P3(1.004f, 0.001f, 0), P3(1, 0.003f, 0)};
  const std::vector<cVertex3D> infinite = {P3(0, 0, 0), P3(1, 0, 0), P3(inf, 1, 0)};
  const std::vector<cVertex3D> huge = {P3(0, 0, 0), P3(1e19f, 0, 0), P3(1e19f, 1e19f, 0)};
  struct Case {
    const char *name;
    const std::vector<cVertex3D> *subject, *clip;
    bool ok;
  } cases[] = {
      {"two subject points", &twoPoints, &small, false},
      {"collinear subject", &collinear, &small, false},
      {"first edge of length 0", &firstEdgeZero, &small, false},
      {"subject collapsing under the clean-up", &merged, &small, false},
      {"infinite subject", &infinite, &small, false},
      {"subject beyond Clipper's range", &huge, &small, false},
      {"two clip points", &square, &twoPoints, true},
      {"collinear clip", &square, &collinear, true},
      {"infinite clip", &square, &infinite, true},
      {"clip beyond Clipper's range", &square, &huge, true},
  };
  for (const Case &c : cases) {
    clipper::cCutPolyg3D cutter(int(c.subject->size()), c.subject->data());
    EXPECT_EQ(cutter.Ok(), c.ok) << c.name;
    std::vector<cVertex3D> out = {P3(7, 7, 7)};
    EXPECT_FALSE(cutter.Cut(int(c.clip->size()), c.clip->data(), out, 4)) << c.name;
    EXPECT_EQ(out.size(), 1u) << c.name;
    EXPECT_FALSE(cutter.Ok()) << c.name;
  }
}

// ---- the polygon element through the installed seam --------------------------------------------

TEST(PlanarCutterSeam, PolygonBooleansKeepTheSubjectsNormal)
{
  static const bool registered = (RegisterElements3D(), true);
  ASSERT_TRUE(registered);
  cPolygonCutter *old = PolygonCutter();
  InstallPlanarCutter();
  ASSERT_NE(PolygonCutter(), nullptr);
  for (const Plane *plane : {&kFloor, &kTilted}) {
    for (bool clockwise : {false, true}) {
      std::vector<cVertex3D> big = plane->Square(0, 0, 10);
      if (clockwise)
        std::reverse(big.begin(), big.end());
      const std::vector<cVertex3D> small = plane->Square(3, 3, 4);
      for (int op : {1, 2, 3, 4}) {
        std::unique_ptr<cAtomPolyg3D> polygon(cAtomPolyg3D::Create(4, big.data()));
        ASSERT_TRUE(polygon);
        const cVector3D before = polygon->normal;
        EXPECT_EQ(polygon->BooleanWith(small.data(), 4, op), 1) << "op " << op;
        EXPECT_NEAR(polygon->normal.x, before.x, 1e-5) << "op " << op;
        EXPECT_NEAR(polygon->normal.y, before.y, 1e-5) << "op " << op;
        EXPECT_NEAR(polygon->normal.z, before.z, 1e-5) << "op " << op;
        EXPECT_GT(Area3D(polygon->vertices, before), 0) << "op " << op;
      }
    }
  }
  SetPolygonCutter(old);
}

TEST(PlanarCutterSeam, PolygonsStayAsTheyAreWhenTheClipCannotReachClipper)
{
  static const bool registered = (RegisterElements3D(), true);
  ASSERT_TRUE(registered);
  cPolygonCutter *old = PolygonCutter();
  InstallPlanarCutter();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<cVertex3D> square = kFloor.Square(0, 0, 10);
  const std::vector<std::vector<cVertex3D>> clips = {
      {P3(1, 1, 0), P3(nan, 1, 0), P3(2, 2, 0)},
      {P3(1, 1, 0), P3(3e18f, 1, 0), P3(3e18f, 3e18f, 0)},
  };
  for (const auto &clip : clips) {
    std::unique_ptr<cAtomPolyg3D> polygon(cAtomPolyg3D::Create(4, square.data()));
    ASSERT_TRUE(polygon);
    EXPECT_EQ(polygon->BooleanWith(clip.data(), int32_t(clip.size()), 4), 1);
    ASSERT_EQ(polygon->vertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(polygon->vertices[i].x, square[i].x);
      EXPECT_EQ(polygon->vertices[i].y, square[i].y);
    }
  }
  SetPolygonCutter(old);
}

} // namespace
