// The 2D side of the solid kernel: integer frame coordinates, the face frame's axes, sections as
// convex hulls, plane crossings of convex meshes, result groups and the complex flag.
#include "CsgClip.h"
#include "CsgSectionIndex.h"
#include "CsgTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using ClipperLib::IntPoint;
using ClipperLib::Path;

TEST(CsgClipTest, FrameCoordinatesRoundHalfAwayFromZero)
{
  const struct {
    double value;
    bool ok;
    ClipperLib::cInt expected;
  } cases[] = {
      {0, true, 0},
      {1, true, 100000000},
      {0.5e-8, true, 1},
      {-0.5e-8, true, -1},
      {0.49e-8, true, 0},
      {-0.49e-8, true, 0},
      {0.51e-8, true, 1},
      {-0.51e-8, true, -1},
      {4.5e10, true, 4500000000000000000},
      {4.7e10, false, 0},
      {-4.7e10, false, 0},
      {std::nan(""), false, 0},
      {std::numeric_limits<double>::infinity(), false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    ClipperLib::cInt out = 77;
    EXPECT_EQ(CsgToFrame(c.value, out), c.ok);
    EXPECT_EQ(out, c.ok ? c.expected : 77);
  }
}

TEST(CsgClipTest, FrameAxesMakeFrameCounterClockwiseClockwiseSeenFromTheNormal)
{
  // A face in z = 2, counter-clockwise seen from +z.
  CsgPolygon face;
  face.vertices = {{1, 1, 2, 0}, {3, 1, 2, 0}, {3, 4, 2, 0}, {1, 4, 2, 0}};
  const cCsgPlane plane = CsgPolygonPlane(face);
  std::copy(plane.normal, plane.normal + 3, face.normal);
  face.offset = plane.offset;
  CsgClipFrame frame;
  ASSERT_TRUE(frame.Init(face));
  EXPECT_EQ(frame.u[0], 1);
  EXPECT_EQ(frame.v[1], -1); // v = u × n = (1, 0, 0) × (0, 0, 1)
  ASSERT_EQ(frame.subject.size(), 1u);
  const Path expected{{0, 0}, {200000000, 0}, {200000000, -300000000}, {0, -300000000}};
  EXPECT_EQ(frame.subject[0], expected);
  EXPECT_FALSE(ClipperLib::Orientation(frame.subject[0]));

  // Lifted back, the face keeps its turning sense seen from its normal.
  std::vector<CsgPolygon> out;
  ASSERT_TRUE(frame.ClipToPolygons('-', out));
  ASSERT_EQ(out.size(), 1u);
  const auto area = csgtest::AreaVector(out[0]);
  EXPECT_NEAR(area[2], 6, 1e-12);
  EXPECT_EQ(out[0].normal[2], 1);
  EXPECT_EQ(out[0].complex, 0);
}

TEST(CsgClipTest, FramesAreRefused)
{
  auto polygon = [](std::vector<cCsgVertex> vertices) {
    CsgPolygon p;
    p.vertices = std::move(vertices);
    const cCsgPlane plane = CsgPolygonPlane(p);
    std::copy(plane.normal, plane.normal + 3, p.normal);
    p.offset = plane.offset;
    return p;
  };
  const struct {
    std::string name;
    CsgPolygon face;
  } cases[] = {
      {"two vertices", polygon({{0, 0, 0, 0}, {1, 0, 0, 0}})},
      {"no plane", polygon({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}})},
      {"first vertices coincide", polygon({{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}})},
      {"beyond range", polygon({{0, 0, 0, 0}, {5e10, 0, 0, 0}, {5e10, 1, 0, 0}})},
      {"not a number", polygon({{0, 0, 0, 0}, {1, 0, 0, 0}, {std::nan(""), 1, 0, 0}})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CsgClipFrame frame;
    EXPECT_FALSE(frame.Init(c.face));
  }
}

TEST(CsgClipTest, ConvexHulls)
{
  const struct {
    std::string name;
    Path points, hull;
  } cases[] = {
      {"none", {}, {}},
      {"one point", {{3, 4}}, {{3, 4}, {3, 4}}},
      {"square with inner and edge points",
       {{2, 2}, {0, 0}, {4, 4}, {4, 0}, {2, 0}, {0, 4}, {1, 3}, {4, 2}},
       {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}},
      {"one vertical", {{1, 5}, {1, -2}, {1, 3}}, {{1, -2}, {1, 5}, {1, -2}}},
      {"repeated point on a vertical", {{1, 5}, {1, 5}}, {{1, 5}, {1, 5}}},
      {"triangle with an inner point", {{0, 0}, {5, 1}, {1, 2}, {2, 6}}, {{0, 0}, {5, 1}, {2, 6}, {0, 0}}},
      {"pentagon",
       {{10, 0}, {3, 9}, {-8, 6}, {-8, -6}, {3, -9}, {0, 0}},
       {{-8, -6}, {3, -9}, {10, 0}, {3, 9}, {-8, 6}, {-8, -6}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Path path = c.points;
    ConvexHull2D(path);
    EXPECT_EQ(path, c.hull);
  }
}

TEST(CsgClipTest, PlaneCrossingsCountAnEdgesEndVertexOnly)
{
  const cCsgMesh cube = csgtest::BoxMesh(0, 0, 0, 1, 1, 1);
  const struct {
    std::string name;
    cCsgPlane plane;
    size_t points;
  } cases[] = {
      // Each side edge is met twice, once in each face along it.
      {"through the middle", {{0, 0, 1}, -0.5}, 8},
      // Each bottom corner ends one side edge coming down; the bottom's own edges lie in the plane.
      {"the bottom face", {{0, 0, 1}, 0}, 4},
      {"the top face", {{0, 0, 1}, -1}, 4},
      // Both side edges lie in the plane: each of their four ends closes two edges of other faces.
      {"a diagonal plane through two side edges", {{1 / std::sqrt(2.0), -1 / std::sqrt(2.0), 0}, 0}, 8},
      {"missing the cube", {{0, 0, 1}, -2}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<cCsgVertex> points;
    EXPECT_EQ(cube.PlaneCrossings(c.plane, points), c.points >= 3);
    EXPECT_EQ(points.size(), c.points);
    for (const cCsgVertex &p : points)
      EXPECT_NEAR(c.plane.normal[0] * p.x + c.plane.normal[1] * p.y + c.plane.normal[2] * p.z + c.plane.offset, 0,
                  1e-12);
  }
  // An index outside the vertices is passed over.
  cCsgMesh broken = cube;
  broken.polygons[0][0] = 99;
  std::vector<cCsgVertex> points;
  broken.PlaneCrossings({{0, 0, 1}, -0.5}, points);
  EXPECT_EQ(points.size(), 8u);
}

TEST(CsgClipTest, TheSectionTreeFindsExactlyThePlaneCrossings)
{
  const cCsgMesh sphere = csgtest::SphereMesh(1, 2, 3, 5);
  ASSERT_GE(sphere.polygons.size(), cCsgSectionIndex::kMinPolygons);
  const cCsgSectionIndex index(sphere);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<size_t> vertex(0, sphere.vertices.size() - 1);
  for (int trial = 0; trial < 400; ++trial) {
    double n[3] = {unit(random), unit(random), unit(random)};
    if (trial % 4 == 0)
      n[0] = n[1] = 0; // horizontal planes, some through whole rings
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length < 1e-3)
      continue;
    cCsgPlane plane{{n[0] / length, n[1] / length, n[2] / length}, 0};
    // Through a vertex of the mesh, or through a random point.
    const cCsgVertex p = trial % 2 == 0 ? sphere.vertices[vertex(random)]
                                        : cCsgVertex{1 + 6 * unit(random), 2 + 6 * unit(random), 3 + 6 * unit(random), 0};
    plane.offset = -(plane.normal[0] * p.x + plane.normal[1] * p.y + plane.normal[2] * p.z);
    std::vector<cCsgVertex> walked, found;
    const bool expected = sphere.PlaneCrossings(plane, walked);
    EXPECT_EQ(index.PlaneCrossings(plane, found), expected);
    ASSERT_EQ(found, walked) << "trial " << trial;
  }
}

TEST(CsgClipTest, AnIslandsGroupComesBeforeTheContourAroundIt)
{
  auto square = [](ClipperLib::cInt a, ClipperLib::cInt b, bool counter) {
    Path p{{a, a}, {b, a}, {b, b}, {a, b}};
    if (!counter)
      std::reverse(p.begin(), p.end());
    return p;
  };
  // A plate 0..100 minus a ring 20..80 around a hole 40..60: the plate with a hole, and an island.
  const ClipperLib::Paths subject{square(0, 100, true)};
  const ClipperLib::Paths clip{square(20, 80, true), square(40, 60, false)};
  std::vector<ClipperLib::Paths> groups;
  ASSERT_TRUE(CsgBooleanToGroups(subject, clip, '-', groups));
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_EQ(groups[0].size(), 1u);
  EXPECT_DOUBLE_EQ(std::fabs(ClipperLib::Area(groups[0][0])), 400);
  ASSERT_EQ(groups[1].size(), 2u);
  EXPECT_DOUBLE_EQ(std::fabs(ClipperLib::Area(groups[1][0])), 10000);
  EXPECT_DOUBLE_EQ(std::fabs(ClipperLib::Area(groups[1][1])), 3600);

  // Lifted: the second polygon's second contour starts with a flagged vertex.
  CsgClipFrame frame;
  frame.subject = subject;
  frame.clip = clip;
  frame.normal[2] = 1;
  frame.u[0] = 1;
  frame.v[1] = -1;
  std::vector<CsgPolygon> out;
  ASSERT_TRUE(frame.ClipToPolygons('-', out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].complex, 0);
  EXPECT_EQ(out[1].complex, 1);
  ASSERT_EQ(out[1].vertices.size(), 8u);
  EXPECT_EQ(out[1].vertices[4].w, 1);
  for (size_t i : {0, 1, 2, 3, 5, 6, 7})
    EXPECT_EQ(out[1].vertices[i].w, 0);

  for (char op : {'&', '+', '^'})
    EXPECT_TRUE(CsgBooleanToGroups(subject, clip, op, groups)) << op;
  EXPECT_FALSE(CsgBooleanToGroups(subject, clip, '*', groups));
  // Clipper refuses coordinates beyond its range: no exception leaves, the boolean fails.
  const ClipperLib::cInt huge = ClipperLib::cInt(0x7000000000000000);
  groups.clear();
  EXPECT_FALSE(CsgBooleanToGroups({square(0, huge, true)}, clip, '-', groups));
  EXPECT_TRUE(groups.empty());
}

TEST(CsgClipTest, ComplexFlagOfSingleContours)
{
  const struct {
    std::string name;
    Path contour;
    int32_t complex;
  } cases[] = {
      {"triangle", {{0, 0}, {10, 0}, {0, 10}}, 0},
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0},
      {"square the other way", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 0},
      {"L", {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}, 1},
      // A corner turning by one unit is straight.
      {"nearly straight corner", {{0, 0}, {1, 0}, {1001, 1}, {1001, 1000}, {0, 1000}}, 0},
      {"nearly straight corner the other way", {{0, 0}, {1, 0}, {1001, -1}, {1001, 1000}, {0, 1000}}, 0},
      {"slightly concave corner", {{0, 0}, {1000, 2}, {2000, 0}, {2000, 2000}, {0, 2000}}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CsgContourComplexity(c.contour), c.complex);
  }
}

} // namespace
