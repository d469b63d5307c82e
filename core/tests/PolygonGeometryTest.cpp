// Polygon geometry: parallel outlines against closed forms and the shoelace formula, the iterated
// offset, point clean-up, hatching, convexity, and the line and plane constructions.
#include "PolygonGeometry.h"
#include "cPolyg2D.h"
#include "cVertex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// Shoelace area (positive counter-clockwise), computed independently of the code under test.
template <typename Points> double Shoelace(const Points &p)
{
  double twice = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto &a = p[i];
    const auto &b = p[(i + 1) % p.size()];
    twice += double(a.x) * b.y - double(b.x) * a.y;
  }
  return twice / 2;
}

std::vector<cVertex2D> Records(std::initializer_list<cPoint2D> points)
{
  std::vector<cVertex2D> v;
  for (const cPoint2D &p : points)
    v.push_back({p.x, p.y, 0, 0});
  return v;
}

void ExpectPoints(const std::vector<cVertex2D> &got, std::initializer_list<cPoint2D> expected)
{
  ASSERT_EQ(got.size(), expected.size());
  size_t i = 0;
  for (const cPoint2D &e : expected) {
    EXPECT_NEAR(got[i].x, e.x, 1e-5f) << "point " << i;
    EXPECT_NEAR(got[i].y, e.y, 1e-5f) << "point " << i;
    EXPECT_EQ(got[i].flags, 0);
    ++i;
  }
}

// ---- parallel outlines -------------------------------------------------------------------------------

TEST(MakeParallel, ClosedSquareKeepsTheOrderOfItsCorners)
{
  const cPolyg2D square(Records({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
  const auto inner = square.MakeParallel(1, 1, true);
  ASSERT_NE(inner, nullptr);
  ExpectPoints(inner->vertices, {{1, 1}, {3, 1}, {3, 3}, {1, 3}});
}

TEST(MakeParallel, OpenPolylineEndsOnTheNormalsOfItsEndEdges)
{
  const cPolyg2D line(Records({{0, 0}, {4, 0}, {4, 4}}));
  const auto right = line.MakeParallel(-1, -1, false);
  ASSERT_NE(right, nullptr);
  ExpectPoints(right->vertices, {{0, -1}, {5, -1}, {5, 4}});
}

TEST(MakeParallel, StraightCornerStaysOnTheNormalThroughTheMiddlePoint)
{
  const cPolyg2D line(Records({{0, 0}, {2, 0}, {4, 0}}));
  const auto parallel = line.MakeParallel(1.5, 1.5, false);
  ASSERT_NE(parallel, nullptr);
  ExpectPoints(parallel->vertices, {{0, 1.5f}, {2, 1.5f}, {4, 1.5f}});
}

TEST(MakeParallel, TooFewVerticesOrAFirstCornerWithoutMeetingPointGiveNone)
{
  EXPECT_EQ(cPolyg2D(Records({{1, 1}})).MakeParallel(1, 1, false), nullptr);
  EXPECT_EQ(cPolyg2D().MakeParallel(1, 1, true), nullptr);
  // A repeated first corner has no direction: no meeting point.
  EXPECT_EQ(cPolyg2D(Records({{0, 0}, {0, 0}, {0, 0}})).MakeParallel(1, 1, false), nullptr);
}

// A table of convex counter-clockwise outlines: the inward offset at d has the area
// A − P·d + d²·Σ cot(αᵢ/2) (αᵢ the interior angles), and every edge lies at distance d from its
// original.
struct OutlineCase {
  const char *name;
  std::vector<cPoint2D> points;
  double d;
};

class ConvexOffset : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(ConvexOffset, AreaMatchesTheClosedFormAndEdgesKeepTheirDistance)
{
  const OutlineCase &c = GetParam();
  std::vector<cVertex2D> records;
  for (const cPoint2D &p : c.points)
    records.push_back({p.x, p.y, 0, 0});
  const cPolyg2D outline(records);
  const auto offset = outline.MakeParallel(c.d, c.d, true);
  ASSERT_NE(offset, nullptr);
  const size_t n = c.points.size();
  double perimeter = 0, cotSum = 0;
  for (size_t i = 0; i < n; ++i) {
    const cPoint2D &prev = c.points[(i + n - 1) % n], &cur = c.points[i], &next = c.points[(i + 1) % n];
    perimeter += std::hypot(next.x - cur.x, next.y - cur.y);
    const double a1 = std::atan2(prev.y - cur.y, prev.x - cur.x), a2 = std::atan2(next.y - cur.y, next.x - cur.x);
    double interior = a1 - a2;
    while (interior < 0)
      interior += 2 * kPi;
    cotSum += 1 / std::tan(interior / 2);
  }
  const double expected = Shoelace(c.points) - perimeter * c.d + c.d * c.d * cotSum;
  EXPECT_NEAR(Shoelace(offset->vertices), expected, 1e-4 * (1 + std::fabs(expected))) << c.name;
  for (size_t i = 0; i < n; ++i) {
    // Output edge i → i+1 is parallel to input edge i → i+1 at distance d (to its left).
    const cPoint2D &a = c.points[i], &b = c.points[(i + 1) % n];
    const double ex = b.x - a.x, ey = b.y - a.y, length = std::hypot(ex, ey);
    for (size_t k : {i, (i + 1) % n}) {
      const cVertex2D &q = offset->vertices[k];
      const double side = (ex * (q.y - a.y) - ey * (q.x - a.x)) / length;
      EXPECT_NEAR(side, c.d, 1e-4) << c.name << " edge " << i;
    }
  }
}

std::vector<cPoint2D> RegularPolygon(int n, float r, float cx, float cy)
{
  std::vector<cPoint2D> p;
  for (int i = 0; i < n; ++i)
    p.push_back({cx + r * float(std::cos(2 * kPi * i / n)), cy + r * float(std::sin(2 * kPi * i / n))});
  return p;
}

INSTANTIATE_TEST_SUITE_P(Outlines, ConvexOffset,
                         ::testing::Values(OutlineCase{"Square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 1},
                                           OutlineCase{"SquareOutward", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, -0.5},
                                           OutlineCase{"Rectangle", {{-3, 1}, {7, 1}, {7, 3}, {-3, 3}}, 0.25},
                                           OutlineCase{"Triangle", {{0, 0}, {6, 0}, {1, 5}}, 0.5},
                                           OutlineCase{"Hexagon", RegularPolygon(6, 3, 2, -1), 0.7},
                                           OutlineCase{"Dodecagon", RegularPolygon(12, 10, 0, 0), -2},
                                           OutlineCase{"Kite", {{0, 0}, {3, 1}, {4, 4}, {1, 3}}, 0.3}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MakeParallel, NonConvexOutlineKeepsEveryEdgeAtItsDistance)
{
  // An L: the mitred offset of the reflex corner still leaves every edge at distance d.
  const std::vector<cPoint2D> L = {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}};
  std::vector<cVertex2D> records;
  for (const cPoint2D &p : L)
    records.push_back({p.x, p.y, 0, 0});
  const auto offset = cPolyg2D(records).MakeParallel(0.5, 0.5, true);
  ASSERT_NE(offset, nullptr);
  ExpectPoints(offset->vertices, {{0.5f, 0.5f}, {5.5f, 0.5f}, {5.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, 5.5f}, {0.5f, 5.5f}});
  // Shoelace of the L (20) minus the strip: 20 − 0.5·24 + 0.25·Σcot = 20 − 12 + 0.25·(5·1 − 1) = 9.
  EXPECT_NEAR(Shoelace(offset->vertices), 9, 1e-4);
}

TEST(cPolyg2D, IndicesWrapAndSetPointChecksItsRange)
{
  cPolyg2D p(Records({{1, 10}, {2, 20}, {3, 30}}));
  EXPECT_EQ(p.X(-1), 3);
  EXPECT_EQ(p.Y(-3), 10);
  EXPECT_EQ(p.X(4), 2);
  EXPECT_EQ(p.X(-4), 3);
  EXPECT_EQ(cPolyg2D().X(5), 0) << "an empty polygon answers 0";
  p.vertices[1].flags = kVertexContourStart;
  EXPECT_TRUE(p.IsBreak(1));
  EXPECT_TRUE(p.SetPoint(1, 7, 8));
  EXPECT_EQ(p.vertices[1].flags, 0);
  EXPECT_EQ(p.X(1), 7);
  EXPECT_FALSE(p.SetPoint(3, 0, 0));
  EXPECT_FALSE(p.SetPoint(-1, 0, 0));
  cVec2d n;
  EXPECT_TRUE(p.EdgeNormal(2, n)); // edge from the last vertex back to vertex 0
  EXPECT_NEAR(n.x * (1 - 3) + n.y * (10 - 30), 0, 1e-9) << "perpendicular";
}

// ---- iterated offset ---------------------------------------------------------------------------------

TEST(OffsetOutline2D, ZeroDistanceGivesTheOutlineAndFactorOne)
{
  std::vector<cPoint2D> out;
  float factor = 0;
  ASSERT_TRUE(OffsetOutline2D(0, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, out, factor));
  EXPECT_EQ(factor, 1);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2], (cPoint2D{4, 4}));
}

TEST(OffsetOutline2D, CleanOffsetTakesTheFullDistanceAfterCleanUp)
{
  std::vector<cPoint2D> out;
  float factor = 0;
  // A repeated point and a collinear one are removed first.
  ASSERT_TRUE(OffsetOutline2D(1, {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {4, 4}, {0, 4}}, out, factor));
  EXPECT_EQ(factor, 1);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_NEAR(Shoelace(out), 4, 1e-4);
  EXPECT_NEAR(out[0].x, 1, 1e-5f);
  EXPECT_NEAR(out[0].y, 1, 1e-5f);
}

TEST(OffsetOutline2D, AFoldingDistanceIsShortenedUntilTheOutlineStaysTheRightWayRound)
{
  // Inward by 3 on a 4 × 2 rectangle would turn it inside out; the result must keep the
  // orientation of every corner and lie inside at a shortened distance. (Keeping the output of the
  // pass before the start point settled returned a slightly folded outline here, area −0.008.)
  std::vector<cPoint2D> out;
  float factor = 0;
  ASSERT_TRUE(OffsetOutline2D(3, {{0, 0}, {4, 0}, {4, 2}, {0, 2}}, out, factor));
  EXPECT_LT(factor, 1);
  EXPECT_GT(factor, 0);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_GE(Shoelace(out), 0) << "not turned over";
  EXPECT_LE(3 * factor, 1.0f + 0.01f) << "at most half the height";
  EXPECT_GE(3 * factor, 1.0f - 0.05f) << "the bisection approaches the largest clean distance";
}

TEST(OffsetOutline2D, RefusesOutlinesWithoutThreeUsablePoints)
{
  std::vector<cPoint2D> out = {{9, 9}};
  float factor = 5;
  EXPECT_FALSE(OffsetOutline2D(1, {{0, 0}, {1, 1}}, out, factor));
  EXPECT_FALSE(OffsetOutline2D(1, {{0, 0}, {1, 0}, {2, 0}, {0, 0}}, out, factor)) << "collinear";
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(factor, 5);
}

// ---- clean-up and hatching ---------------------------------------------------------------------------

TEST(RemoveDuplicatePoints2D, RepeatedThenCollinearPointsGo)
{
  std::vector<cVertex2D> v = Records({{0, 0}, {0, 0}, {1, 0}, {2, 0}, {2, 2}});
  const int n = RemoveDuplicatePoints2D(int(v.size()), v.data());
  ASSERT_EQ(n, 3);
  v.resize(size_t(n));
  ExpectPoints(v, {{0, 0}, {2, 0}, {2, 2}});
}

TEST(RemoveDuplicatePoints2D, FlaggedPointsStay)
{
  std::vector<cVertex2D> v = Records({{0, 0}, {0, 0}, {3, 0}, {3, 3}});
  v[0].flags = kVertexCurved;
  EXPECT_EQ(RemoveDuplicatePoints2D(4, v.data()), 4);
  v = Records({{0, 0}, {1, 0}, {2, 0}, {2, 2}});
  v[1].flags = kVertexBezier; // a collinear point with a flag stays
  EXPECT_EQ(RemoveDuplicatePoints2D(4, v.data()), 4);
}

TEST(RemoveDuplicatePoints2D, ClosingPointAndOvershootingTriples)
{
  std::vector<cVertex2D> v = Records({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}});
  EXPECT_EQ(RemoveDuplicatePoints2D(5, v.data()), 4);
  // (0,0) (3,0) (1,0) (1,5): r lies between s and q, so r goes.
  v = Records({{0, 0}, {3, 0}, {1, 0}, {1, 5}});
  ASSERT_EQ(RemoveDuplicatePoints2D(4, v.data()), 3);
  EXPECT_EQ(v[1].x, 3);
  EXPECT_EQ(v[2].y, 5);
  std::vector<cVertex2D> two = Records({{0, 0}, {0, 0}});
  EXPECT_EQ(RemoveDuplicatePoints2D(2, two.data()), 2) << "fewer than 3 come back as they are";
}

// The clean-up walks once (it moved every later record at each removal: quadratic on the long,
// nearly straight outlines of dense curves). Against the one-removal-at-a-time walk on random
// outlines rich in repeats, collinear runs, back-tracks and flags: the same records.
namespace {
int RemoveOneByOne(int n, cVertex2D *v)
{
  if (n < 3)
    return n;
  const float eps = kDegenerateLength;
  auto near = [eps](const cVertex2D &a, const cVertex2D &b) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
  };
  for (int i = 0; i + 1 < n;)
    if (v[i].flags == 0 && near(v[i], v[i + 1]))
      RemovePoint2D(i, n--, v);
    else
      ++i;
  for (int j = 1; j + 1 < n;) {
    const cVertex2D &s = v[j - 1], &q = v[j], &r = v[j + 1];
    const float rsx = r.x - s.x, rsy = r.y - s.y;
    cPoint2D foot;
    if ((s.flags | q.flags | r.flags) == 0 && rsx * rsx + rsy * rsy >= eps &&
        ProjectPointOnLine2D({q.x, q.y}, {s.x, s.y}, {r.x, r.y}, foot) && std::fabs(foot.x - q.x) <= eps &&
        std::fabs(foot.y - q.y) <= eps) {
      const bool useY = std::fabs(q.y - r.y) > std::fabs(q.x - r.x);
      const float cs = useY ? s.y : s.x, cq = useY ? q.y : q.x, cr = useY ? r.y : r.x;
      const int drop = ((cs < cq && cq <= cr) || (cr <= cq && cq < cs))   ? j
                       : ((cs < cr && cr < cq) || (cq < cr && cr < cs)) ? j + 1
                                                                         : j - 1;
      RemovePoint2D(drop, n--, v);
      j = std::max(1, j - 1);
      continue;
    }
    ++j;
  }
  if (n >= 3 && near(v[n - 1], v[0]))
    --n;
  return n;
}
} // namespace

TEST(RemoveDuplicatePoints2D, OneWalkRemovesWhatOneRemovalAtATimeDoes)
{
  std::mt19937 random(20261225);
  std::uniform_int_distribution<int> coordinate(0, 4), flag(0, 9), length(3, 40);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<cVertex2D> v(size_t(length(random)));
    for (cVertex2D &p : v) {
      // A small grid: many repeats and collinear triples, in every direction.
      p = {float(coordinate(random)), float(coordinate(random) % 3), 0, 0};
      if (flag(random) == 0)
        p.flags = kVertexCurved;
    }
    std::vector<cVertex2D> expected = v;
    const int n = RemoveDuplicatePoints2D(int(v.size()), v.data());
    const int m = RemoveOneByOne(int(expected.size()), expected.data());
    ASSERT_EQ(n, m) << "trial " << trial;
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(v[size_t(i)].x, expected[size_t(i)].x) << "trial " << trial << " record " << i;
      ASSERT_EQ(v[size_t(i)].y, expected[size_t(i)].y) << "trial " << trial << " record " << i;
      ASSERT_EQ(v[size_t(i)].flags, expected[size_t(i)].flags) << "trial " << trial << " record " << i;
    }
  }
}

TEST(HatchPolygon2D, SquareAtAngleZero)
{
  std::vector<cPoint2D> out;
  HatchPolygon2D(Records({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 2, 0, out);
  ASSERT_EQ(out.size(), 10u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(out[2 * k].y, 1 + 2 * k);
    EXPECT_FLOAT_EQ(out[2 * k].x, 0);
    EXPECT_FLOAT_EQ(out[2 * k + 1].y, 1 + 2 * k);
    EXPECT_FLOAT_EQ(out[2 * k + 1].x, 10);
  }
}

TEST(HatchPolygon2D, HolesAreSkippedAndTurnedLinesStayInside)
{
  // Outer square 0–10 with a hole 4–6 (a second contour flagged 0x4000).
  std::vector<cVertex2D> outline = Records({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {4, 4}, {4, 6}, {6, 6}, {6, 4}});
  outline[4].flags = kVertexContourStart;
  std::vector<cPoint2D> out;
  HatchPolygon2D(outline, 1, 0, out);
  double inside = 0;
  for (size_t k = 0; k + 1 < out.size(); k += 2)
    inside += out[k + 1].x - out[k].x;
  EXPECT_NEAR(inside, 100 - 4, 1e-3) << "lengths per unit spacing add up to the area";
  // Turned by 30°: every segment end lies on the square's outline.
  out.clear();
  HatchPolygon2D(Records({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 0.5f, float(kPi / 6), out);
  ASSERT_FALSE(out.empty());
  for (const cPoint2D &p : out) {
    const float edge =
        std::min(std::min(std::fabs(p.x), std::fabs(p.x - 10)), std::min(std::fabs(p.y), std::fabs(p.y - 10)));
    EXPECT_NEAR(edge, 0, 1e-4f);
  }
}

TEST(HatchPolygon2D, CutsComeLineByLineFromTheLowestAndLeftToRight)
{
  struct Case {
    const char *what;
    std::vector<cVertex2D> outline;
    float spacing;
    std::vector<cPoint2D> cuts;
  };
  std::vector<cVertex2D> twoSquares = Records({{0, 6}, {4, 6}, {4, 10}, {0, 10}, {0, 0}, {4, 0}, {4, 4}, {0, 4}});
  twoSquares[4].flags = kVertexContourStart;
  const Case cases[] = {
      // Lines at 1, 3, 5, 7, 9: the corners at height 5 lie on a line, each cut by both its edges.
      {"diamond",
       Records({{5, 0}, {10, 5}, {5, 10}, {0, 5}}),
       2,
       {{4, 1}, {6, 1}, {2, 3}, {8, 3}, {0, 5}, {0, 5}, {10, 5}, {10, 5}, {2, 7}, {8, 7}, {4, 9}, {6, 9}}},
      // The upper contour is listed first; its cuts still come after the lower one's.
      {"upper contour first",
       twoSquares,
       1,
       {{0, 0.5f}, {4, 0.5f}, {0, 1.5f}, {4, 1.5f}, {0, 2.5f}, {4, 2.5f}, {0, 3.5f}, {4, 3.5f},
        {0, 6.5f}, {4, 6.5f}, {0, 7.5f}, {4, 7.5f}, {0, 8.5f}, {4, 8.5f}, {0, 9.5f}, {4, 9.5f}}},
  };
  for (const Case &c : cases) {
    std::vector<cPoint2D> out;
    HatchPolygon2D(c.outline, c.spacing, 0, out);
    ASSERT_EQ(out.size(), c.cuts.size()) << c.what;
    for (size_t k = 0; k < out.size(); ++k) {
      EXPECT_NEAR(out[k].x, c.cuts[k].x, 1e-5f) << c.what << " cut " << k;
      EXPECT_NEAR(out[k].y, c.cuts[k].y, 1e-5f) << c.what << " cut " << k;
    }
  }
}

TEST(HatchPolygon2D, NonPositiveSpacingDrawsNothing)
{
  std::vector<cPoint2D> out;
  HatchPolygon2D(Records({{0, 0}, {10, 0}, {10, 10}}), 0, 0, out); // used to loop forever
  HatchPolygon2D(Records({{0, 0}, {10, 0}, {10, 10}}), -1, 0, out);
  HatchPolygon2D(Records({{0, 0}, {10, 0}, {10, 10}}), NAN, 0, out);
  HatchPolygon2D({}, 1, 0, out);
  EXPECT_TRUE(out.empty());
}

TEST(HatchPolygon2D, BoxesThatAreNotFiniteOrTakeTooManyLinesDrawNothing)
{
  // Each of these used to run on without end.
  std::vector<cPoint2D> out;
  HatchPolygon2D(Records({{0, 0}, {10, 0}, {10, INFINITY}}), 1, 0, out);
  HatchPolygon2D(Records({{0, -INFINITY}, {10, 0}, {10, 10}}), 1, 0, out);
  HatchPolygon2D(Records({{0, 0}, {10, 0}, {10, 10}}), 1e-30f, 0, out);
  HatchPolygon2D(Records({{0, -3e38f}, {10, 0}, {10, 3e38f}}), 1, 0, out);
  // A box starting at a vertex that is not a number draws nothing either.
  HatchPolygon2D(Records({{NAN, 0}, {10, 0}, {10, 10}}), 1, 0, out);
  // Past 2^23 lines (where a float height stops rising by a spacing) nothing is drawn; the same box
  // with a spacing a thousand times wider is.
  HatchPolygon2D(Records({{0, 0}, {1, 0}, {1, 2e7f}, {0, 2e7f}}), 1, 0, out);
  EXPECT_TRUE(out.empty());
  HatchPolygon2D(Records({{0, 0}, {1, 0}, {1, 2e7f}, {0, 2e7f}}), 1000, 0, out);
  EXPECT_EQ(out.size(), 2u * 20000u);
}

// The cuts of every edge against every line, placed as the hatching places them: what the hatching
// must give, whichever lines it tests each edge against.
std::vector<cPoint2D> HatchEveryEdgeAgainstEveryLine(const std::vector<cVertex2D> &outline, float spacing)
{
  std::vector<cPoint2D> out;
  const int n = int(outline.size());
  float minX = outline[0].x, maxX = minX, minY = outline[0].y, maxY = minY;
  for (const cVertex2D &v : outline) {
    minX = std::min(minX, v.x);
    maxX = std::max(maxX, v.x);
    minY = std::min(minY, v.y);
    maxY = std::max(maxY, v.y);
  }
  for (int line = 0;; ++line) {
    const float y = minY + spacing * (float(line) + 0.5f);
    if (!(y < maxY - spacing / 8))
      break;
    std::vector<float> xs;
    for (int i = 0; i < n; ++i) {
      const cPoint2D a{outline[i].x, outline[i].y}, b{outline[(i + 1) % n].x, outline[(i + 1) % n].y};
      cPoint2D hit;
      bool inside = false;
      if (SegmentIntersection2D(a, b, {minX - spacing, y}, {maxX + spacing, y}, hit, &inside) && inside)
        xs.push_back(hit.x);
    }
    std::sort(xs.begin(), xs.end());
    for (float x : xs)
      out.push_back({x, y});
  }
  return out;
}

TEST(HatchPolygon2D, CutsAreThoseOfEveryEdgeAgainstEveryLine)
{
  // Ends on lines and just off them, far from the edge's other end (where the intersection takes a
  // line just past the near end as met), huge and tiny coordinates.
  const std::vector<std::vector<cPoint2D>> outlines = {
      {{0, -0.49999997f}, {10, 100}, {5, 2.98023259e-8f}, {-5, 100}},
      {{0, -0.5f}, {1, -1.4e-45f}, {2, 5}, {0, 5}},
      {{0, 0}, {4, 2}, {0, 4}, {-4, 2}},
      {{0, 0.5f}, {3, 1.5f}, {1, 2.5f}, {-2, 1.5f}, {0, 7.5f}, {-6, 3.5f}},
      {{-1e6f, -3}, {1e6f, 2.5f}, {3, 1e4f}},
      {{0, 1e-30f}, {1e-7f, 2}, {-1e-7f, 3.5f}},
  };
  for (size_t k = 0; k < outlines.size(); ++k) {
    std::vector<cVertex2D> outline;
    for (const cPoint2D &p : outlines[k])
      outline.push_back({p.x, p.y, 0, 0});
    std::vector<cPoint2D> out;
    HatchPolygon2D(outline, 1, 0, out);
    const std::vector<cPoint2D> expected = HatchEveryEdgeAgainstEveryLine(outline, 1);
    ASSERT_EQ(out.size(), expected.size()) << "outline " << k;
    for (size_t c = 0; c < out.size(); ++c) {
      EXPECT_EQ(out[c].x, expected[c].x) << "outline " << k << " cut " << c;
      EXPECT_EQ(out[c].y, expected[c].y) << "outline " << k << " cut " << c;
    }
  }
}

// ---- measures and convexity --------------------------------------------------------------------------

struct ConvexCase {
  const char *name;
  std::vector<cVertex3D> v;
  bool convex;
};

class Convexity : public ::testing::TestWithParam<ConvexCase> {};

TEST_P(Convexity, Classifies)
{
  const ConvexCase &c = GetParam();
  EXPECT_EQ(IsConvexPolygon3D(int(c.v.size()), c.v.data(), nullptr), c.convex) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Polygons, Convexity,
    ::testing::Values(ConvexCase{"Triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true},
                      ConvexCase{"Square", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, true},
                      ConvexCase{"SquareInTheYZPlane", {{0, 0, 0}, {0, 2, 0}, {0, 2, 2}, {0, 0, 2}}, true},
                      ConvexCase{"PointOnAnEdge", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, false},
                      ConvexCase{"LShape", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, false},
                      ConvexCase{
                          "InnerContour",
                          {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0, kVertexContourStart}, {2, 1, 0}},
                          false},
                      // First three points collinear: the normal comes from Newell.
                      ConvexCase{"CollinearStart", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 2, 0}}, false},
                      ConvexCase{"Pentagon", {{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, 0}, {-1, 2, 0}}, true},
                      ConvexCase{"Hexagon", {{2, 0, 0}, {1, 2, 0}, {-1, 2, 0}, {-2, 0, 0}, {-1, -2, 0}, {1, -2, 0}}, true},
                      // Self-crossing outlines that turn one way at every corner: their total
                      // turning is two full turns (pentagram) or more than one (skew pentagon).
                      ConvexCase{"Pentagram", {{0, 5, 0}, {-3, -4, 0}, {5, 2, 0}, {-5, 2, 0}, {3, -4, 0}}, false},
                      ConvexCase{"SkewPentagon", {{0, 0, 0}, {10, 10, 3}, {10, 0, -2}, {0, 10, 5}, {5, -4, 1}}, false},
                      ConvexCase{"BowTie", {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 4, 0}}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PolygonArea3D, EqualsTheShoelaceAreaOfTheUntiltedPolygon)
{
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> angle(0, 2 * kPi);
  // A star-free pentagon, rotated into random planes: the area does not change.
  const std::vector<cPoint2D> flat = {{0, 0}, {5, 0}, {6, 3}, {2, 5}, {-1, 2}};
  const double expected = Shoelace(flat);
  for (int trial = 0; trial < 20; ++trial) {
    const double a = angle(rng), b = angle(rng);
    std::vector<cVertex3D> v;
    for (const cPoint2D &p : flat) {
      // Turn about x by a, then about z by b.
      const double y = p.y * std::cos(a), z = p.y * std::sin(a);
      v.push_back(
          {float(p.x * std::cos(b) - y * std::sin(b)), float(p.x * std::sin(b) + y * std::cos(b)), float(z + 3), 0, 0});
    }
    EXPECT_NEAR(PolygonArea3D(int(v.size()), v.data()), expected, 1e-4 * expected) << "trial " << trial;
  }
  EXPECT_EQ(PolygonArea3D(2, std::vector<cVertex3D>(2).data()), 0);
}

TEST(PolylineLength3D, OpenAndClosed)
{
  const cVertex3D v[3] = {{0, 0, 0, 0, 0}, {3, 4, 0, 0, 0}, {3, 4, 12, 0, 0}};
  EXPECT_FLOAT_EQ(PolylineLength3D(3, v, false), 17);
  EXPECT_FLOAT_EQ(PolylineLength3D(3, v, true), 30);
  EXPECT_EQ(PolylineLength3D(1, v, true), 0);
}

// ---- lines and planes --------------------------------------------------------------------------------

TEST(LinesAndPlanes, ClosestPointLineLine)
{
  cVector3D out;
  EXPECT_FALSE(ClosestPointLineLine({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.0005f}, out));
  ASSERT_TRUE(ClosestPointLineLine({0, 0, 0}, {1, 0, 0}, {2, -1, 3}, {2, 1, 3}, out));
  EXPECT_NEAR(out.x, 2, 1e-5f);
  EXPECT_NEAR(out.y, 0, 1e-5f);
  EXPECT_NEAR(out.z, 0, 1e-5f);
}

TEST(LinesAndPlanes, PlanePlaneIntersection)
{
  cVector3D point, dir;
  ASSERT_TRUE(PlanePlaneIntersection({0, 0, 1, 0}, {1, 0, 0, 0}, point, dir));
  EXPECT_EQ(std::fabs(dir.y), 1);
  EXPECT_EQ(dir.x, 0);
  EXPECT_EQ(dir.z, 0);
  EXPECT_EQ(point.y, 0);
  EXPECT_EQ(point.x, 0);
  EXPECT_EQ(point.z, 0);
  // z = 2 and x + y = 1 (unnormalised): the point lies on both planes.
  ASSERT_TRUE(PlanePlaneIntersection({0, 0, 1, -2}, {1, 1, 0, -1}, point, dir));
  EXPECT_NEAR(point.z, 2, 1e-6f);
  EXPECT_NEAR(point.x + point.y, 1, 1e-6f);
  EXPECT_FALSE(PlanePlaneIntersection({0, 0, 1, 0}, {0, 0, 2, 5}, point, dir)) << "parallel";
}

TEST(LinesAndPlanes, MitreAndProjections)
{
  cVector3D out;
  ASSERT_TRUE(MitreIntersection({0, 1, 0}, {0, 0, 0}, {4, 0, 0}, {4, 4, 0}, out));
  EXPECT_NEAR(out.x, 3, 1e-5f);
  EXPECT_NEAR(out.y, 1, 1e-5f);
  cPlane3D P;
  EXPECT_FALSE(CornerBisectorPlane({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, P));
  ASSERT_TRUE(CornerBisectorPlane({1, 1, 1}, {1, 1, 1}, {3, 1, 1}, P)); // degenerate first leg: b − c
  EXPECT_FLOAT_EQ(P.a, -2);
  ASSERT_TRUE(ProjectPointOnPlane({1, 2, 3}, {0, 0, 2, -2}, out)); // z = 1
  EXPECT_EQ(out, (cVector3D{1, 2, 1}));
  EXPECT_FALSE(ProjectPointOnPlane({1, 2, 3}, {0, 0, 0, 1}, out));
  EXPECT_FLOAT_EQ(DistancePointLine3D({0, 3, 4}, {-1, 0, 0}, {1, 0, 0}), 5);
  EXPECT_EQ(DistancePointLine3D({0, 3, 4}, {1, 0, 0}, {1, 0, 0}), 0);
  ASSERT_TRUE(LinePlaneIntersection({0, 0, 0}, {1, 1, 1}, {0, 0, 1, -3}, out));
  EXPECT_EQ(out, (cVector3D{3, 3, 3}));
  EXPECT_FALSE(LinePlaneIntersection({0, 0, 0}, {1, 0, 0}, {0, 0, 1, -3}, out));
}

TEST(LinesAndPlanes, TwoDimensionalIntersections)
{
  cPoint2D out;
  bool inside = false;
  ASSERT_TRUE(SegmentIntersection2D({0, 0}, {2, 2}, {0, 2}, {2, 0}, out, &inside));
  EXPECT_EQ(out, (cPoint2D{1, 1}));
  EXPECT_TRUE(inside);
  ASSERT_TRUE(SegmentIntersection2D({0, 0}, {1, 1}, {0, 4}, {4, 0}, out, &inside));
  EXPECT_EQ(out, (cPoint2D{2, 2}));
  EXPECT_FALSE(inside) << "beyond the end of the first segment";
  EXPECT_FALSE(SegmentIntersection2D({0, 0}, {1, 0}, {0, 1}, {5, 1}, out));
  const double p1[2] = {0, 0}, p2[2] = {4, 0}, q1[2] = {1, -1}, q2[2] = {1, 1};
  double s = 0, t = 0;
  ASSERT_TRUE(LineIntersectionParams2D(p1, p2, q1, q2, s, t));
  EXPECT_DOUBLE_EQ(s, 0.25);
  EXPECT_DOUBLE_EQ(t, 0.5);
  ASSERT_TRUE(ProjectPointOnLine2D({3, 5}, {0, 0}, {10, 0}, out));
  EXPECT_EQ(out, (cPoint2D{3, 0}));
  EXPECT_FALSE(ProjectPointOnLine2D({3, 5}, {1, 1}, {1, 1}, out));
  EXPECT_EQ(out, (cPoint2D{0, 0})) << "b − a";
}

} // namespace
