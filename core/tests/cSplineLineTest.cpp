// B-spline curves, lofted surfaces and the packed-normal mesh, against values computed by scipy.
#include "cMemArc.h"
#include "cSplineLine.h"
#include "cSplineSurf.h"

#include "TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct BSplineCurveCase {
  int count, order;
  bool periodic;
  std::vector<float> points;                 // x, y, z per control point
  std::vector<std::array<float, 4>> samples; // x, then the expected point
};

// The rows share one point count and one order. points holds rowCount · rowPoints triples, and
// crossOrder is the order of the curve that runs across the rows.
struct BSplineSurfaceCase {
  int rowCount, rowPoints, rowOrder, crossOrder;
  std::vector<float> points;                 // rows one after the other
  std::vector<std::array<float, 5>> samples; // u, v, then the expected point
};

#include "BSplineFixtures.inc"

// Single-precision evaluation against scipy's double precision: coordinates are at most 10.
constexpr float kTolerance = 2e-4f;

// Stores each point's index in the fourth member, which plays no part in the position.
std::vector<cSplinePoint> ToPoints(const std::vector<float> &xyz)
{
  std::vector<cSplinePoint> p(xyz.size() / 3);
  for (size_t i = 0; i < p.size(); ++i)
    p[i] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], uint32_t(i)};
  return p;
}

std::string PointText(const float p[3])
{
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
}

void ExpectNear(const float got[3], float x, float y, float z, const std::string &where)
{
  EXPECT_NEAR(got[0], x, kTolerance) << where << " got " << PointText(got);
  EXPECT_NEAR(got[1], y, kTolerance) << where << " got " << PointText(got);
  EXPECT_NEAR(got[2], z, kTolerance) << where << " got " << PointText(got);
}

class SplineCurveFixture : public ::testing::TestWithParam<size_t> {};

TEST_P(SplineCurveFixture, MatchesScipy)
{
  // The parameter is an index into the fixture table and not the case itself, so the number in a
  // failing test's name leads straight to the table entry.
  const BSplineCurveCase &c = kBSplineCurveCases[GetParam()];
  const std::vector<cSplinePoint> points = ToPoints(c.points);
  cSplineLine curve;
  ASSERT_TRUE(curve.Set(c.periodic, c.order, c.count, points.data()));
  ASSERT_EQ(curve.Periodic(), c.periodic);
  for (const auto &s : c.samples) {
    float p[3];
    curve.Evaluate(s[0], p);
    ExpectNear(p, s[1], s[2], s[3],
               "count " + std::to_string(c.count) + " order " + std::to_string(c.order) +
                   (c.periodic ? " periodic" : " open") + " at x = " + std::to_string(s[0]));
  }
}

INSTANTIATE_TEST_SUITE_P(Scipy, SplineCurveFixture,
                         ::testing::Range(size_t(0), std::size(kBSplineCurveCases)));

TEST(cSplineLine, OpenCurveEndsAtItsControlPoints)
{
  const cSplinePoint pts[] = {{1, 2, 3, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}, {7, 8, 9, 0}};
  cSplineLine curve;
  ASSERT_TRUE(curve.Set(false, 3, 4, pts));
  float p[3];
  curve.PointAt(0, p);
  EXPECT_EQ(p[0], 1.0f); // exactly the first control point
  EXPECT_EQ(p[1], 2.0f);
  EXPECT_EQ(p[2], 3.0f);
  curve.PointAt(1, p); // held at 0.9999999: close to, not exactly, the last point
  EXPECT_NEAR(p[0], 7, 1e-4);
  EXPECT_NEAR(p[1], 8, 1e-4);
  EXPECT_NEAR(p[2], 9, 1e-4);
  EXPECT_FALSE(p[0] == 7 && p[1] == 8 && p[2] == 9);
}

TEST(cSplineLine, PeriodicCurveClosesItsLoop)
{
  const cSplinePoint pts[] = {{0, 0, 0, 0}, {4, 0, 1, 0}, {4, 4, 2, 0}, {0, 4, 3, 0}, {-2, 2, 4, 0}};
  // Runs up to order 5, which equals the point count and is therefore the highest order this curve
  // accepts. The loop has to close at each order, as parameters 0 and 1 are the same place on it.
  for (int order = 1; order <= 5; ++order) {
    cSplineLine curve;
    ASSERT_TRUE(curve.Set(true, order, 5, pts));
    float a[3], b[3];
    curve.PointAtPeriodic(0, a);
    curve.PointAtPeriodic(1, b);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(a[i], b[i], 1e-5) << "order " << order;
  }
}

// Set refuses bad shapes and keeps the curve; two points never make a periodic curve.
struct SetCase {
  // accepted is what Set must return, while periodicAfter is what the curve then reports. They are
  // separate because a periodic request with two points is accepted but yields an open curve.
  bool periodic;
  int order, count;
  bool accepted, periodicAfter;
};
class SplineSet : public ::testing::TestWithParam<SetCase> {};
TEST_P(SplineSet, ChecksCountAndOrder)
{
  const SetCase c = GetParam();
  // Holds at least one point even for a count of 0, so that the call is refused for its count and
  // not for a null pointer.
  const std::vector<cSplinePoint> pts(size_t(std::max(c.count, 1)), cSplinePoint{1, 1, 1, 0});
  cSplineLine curve;
  const cSplinePoint keep[] = {{5, 5, 5, 0}, {6, 6, 6, 0}};
  ASSERT_TRUE(curve.Set(false, 2, 2, keep));
  EXPECT_EQ(curve.Set(c.periodic, c.order, c.count, pts.data()), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(curve.Count(), c.count);
    EXPECT_EQ(curve.Periodic(), c.periodicAfter);
  } else {
    EXPECT_EQ(curve.Count(), 2);
    EXPECT_EQ(curve.Points()[0].x, 5.0f);
  }
}
// The refusals cover an order above the count (3 for 2 points), orders 0 and −1, and counts of 1
// and 0, which fail even at order 1. The last case is the upper limit: order 5 with 5 points is
// allowed.
INSTANTIATE_TEST_SUITE_P(Cases, SplineSet,
                         ::testing::Values(SetCase{true, 2, 2, true, false}, SetCase{true, 2, 3, true, true},
                                           SetCase{false, 3, 2, false, false}, SetCase{false, 0, 4, false, false},
                                           SetCase{false, -1, 4, false, false}, SetCase{false, 1, 1, false, false},
                                           SetCase{false, 1, 0, false, false}, SetCase{false, 5, 5, true, false}));

TEST(cSplineLine, LargeOrderEvaluatesQuickly)
{
  // Order 60 took 2^60 recursive calls per control point in the plain recursion; the level-by-level
  // evaluation gives the same values in order × count steps.
  std::vector<cSplinePoint> pts(60);
  for (size_t i = 0; i < pts.size(); ++i)
    pts[i] = {float(i), 1, 0, 0};
  cSplineLine curve;
  // With the order equal to the count, all 60 points weigh at once. At the middle their weights
  // are symmetric, so x is the mean of 0 to 59, (0 + 59) / 2 = 29.5.
  ASSERT_TRUE(curve.Set(false, 60, 60, pts.data()));
  float p[3];
  curve.PointAt(0.5f, p);
  EXPECT_NEAR(p[1], 1.0f, 1e-4); // the basis sums to 1
  EXPECT_NEAR(p[0], 29.5f, 1e-3); // a Bezier curve of evenly spaced points is linear
}

TEST(cSplineLine, BasisMatchesTheRecursionDefinition)
{
  // The points keep their default contents because the basis depends only on count, order and
  // parameter.
  const std::vector<cSplinePoint> pts(7);
  cSplineLine curve;
  ASSERT_TRUE(curve.Set(false, 4, 7, pts.data()));
  // Knots 0 0 0 0 1 2 3 4 4 4 4; partition of unity inside the range, and N(0, 4)(0) = 1.
  EXPECT_FLOAT_EQ(curve.Basis(0, 4, 0), 1.0f);
  // The parameter range ends at 7 − 4 + 1 = 4. The samples stop just short of it because the knot
  // spans are half-open and the plain recursion gives no weight at the end itself.
  for (float t : {0.0f, 0.5f, 1.25f, 2.0f, 3.99f}) {
    float sum = 0;
    for (int i = 0; i < 7; ++i)
      sum += curve.Basis(i, 4, t);
    EXPECT_NEAR(sum, 1.0f, 1e-6) << "t = " << t;
  }
  // Uniform cubic basis at its centre: 2/3.
  EXPECT_NEAR(cSplineLine::BasisUniform(0, 4, 2.0f), 2.0f / 3.0f, 1e-6);
  // The function of order 4 covers the span from 0 to 4, and its right end already counts as
  // outside.
  EXPECT_EQ(cSplineLine::BasisUniform(0, 4, 4.0f), 0.0f);
}

// ---- archive record ---------------------------------------------------------------------------

std::vector<uint8_t> Record(uint8_t tag, int32_t count, int32_t order, uint8_t periodic, int points)
{
  std::vector<uint8_t> b;
  auto put = [&](const void *p, size_t n) { b.insert(b.end(), (const uint8_t *)p, (const uint8_t *)p + n); };
  put(&tag, 1);
  put(&count, 4);
  put(&order, 4);
  put(&periodic, 1);
  for (int i = 0; i < points; ++i) {
    const cSplinePoint p{float(i), float(2 * i), 0.5f, 0xABCD0000u + uint32_t(i)};
    put(&p, 16);
  }
  return b;
}

// Returns only Load's result; the archive lives just for this call, and the curve is left for the
// caller to inspect.
bool LoadBytes(cSplineLine &curve, const std::vector<uint8_t> &bytes)
{
  cMemArc arc(bytes.data(), uint32_t(bytes.size()));
  return curve.Load(arc);
}

TEST(cSplineLine, SaveThenLoadGivesTheSameCurve)
{
  const cSplinePoint pts[] = {{1, 2, 3, 7}, {4, 5, 6, 8}, {7, 8, 9, 9}};
  cSplineLine curve;
  ASSERT_TRUE(curve.Set(true, 2, 3, pts));
  cMemArc arc;
  ASSERT_TRUE(curve.Save(arc));
  EXPECT_EQ(arc.Size(), 10u + 3 * 16);
  arc.Seek(0, 0);
  cSplineLine loaded;
  ASSERT_TRUE(loaded.Load(arc));
  EXPECT_EQ(loaded.Count(), 3);
  EXPECT_EQ(loaded.Order(), 2);
  EXPECT_TRUE(loaded.Periodic());
  // Comparing raw bytes covers the fourth word of each point as well as its coordinates, so a save
  // that dropped the word would fail.
  EXPECT_EQ(std::memcmp(loaded.Points(), pts, sizeof pts), 0);
}

TEST(cSplineLine, LoadReadsAnyTag)
{
  cSplineLine curve;
  ASSERT_TRUE(LoadBytes(curve, Record(5, 200, 64, 0, 200))); // the highest order a record may hold
  EXPECT_EQ(curve.Order(), 64);
  // A different tag from the line before, and a flag byte of 9, which is neither 0 nor 1. The
  // curve loaded by the previous call must be replaced completely.
  ASSERT_TRUE(LoadBytes(curve, Record(7, 3, 2, 9, 3)));
  EXPECT_TRUE(curve.Periodic()); // any non-zero byte
  EXPECT_EQ(curve.Points()[2].word, 0xABCD0002u);
}

// Bad records fail and leave the curve as it was. An order outside 1 … count used to be taken as
// stored and read knots out of range (a large one effectively hung the evaluation).
struct LoadCase {
  const char *what;
  std::vector<uint8_t> bytes;
};
class SplineLoad : public ::testing::TestWithParam<LoadCase> {};
TEST_P(SplineLoad, RefusesBadRecords)
{
  const cSplinePoint keep[] = {{5, 5, 5, 0}, {6, 6, 6, 0}};
  cSplineLine curve;
  ASSERT_TRUE(curve.Set(false, 2, 2, keep));
  EXPECT_FALSE(LoadBytes(curve, GetParam().bytes)) << GetParam().what;
  EXPECT_EQ(curve.Count(), 2);
  EXPECT_EQ(curve.Order(), 2);
  EXPECT_EQ(curve.Points()[1].x, 6.0f);
}
// Each record breaks one rule where possible. The order-65 case has 5000 points, so only the limit
// of 64 can refuse it. The record claiming 100000000 points carries one, so the count has to be
// held against the data. The short header ends after the first byte of the order, six bytes into
// the ten.
INSTANTIATE_TEST_SUITE_P(Cases, SplineLoad,
                         ::testing::Values(LoadCase{"count 0", Record(5, 0, 1, 0, 0)},
                                           LoadCase{"negative count", Record(5, -3, 1, 0, 0)},
                                           LoadCase{"order 0", Record(5, 3, 0, 0, 3)},
                                           LoadCase{"negative order", Record(5, 3, -2, 0, 3)},
                                           LoadCase{"order above count", Record(5, 3, 4, 0, 3)},
                                           LoadCase{"huge order", Record(5, 3, 1000000, 0, 3)},
                                           LoadCase{"order above 64", Record(5, 5000, 65, 0, 5000)},
                                           LoadCase{"count beyond the data", Record(5, 100000000, 2, 0, 1)},
                                           LoadCase{"short points", Record(5, 4, 2, 0, 3)},
                                           LoadCase{"short header", std::vector<uint8_t>{5, 3, 0, 0, 0, 2}}),
                         mdlt::testing::NameFromWhat{});

TEST(cSplineLine, CloneCopiesOrNothing)
{
  // A curve without points has nothing to copy, so callers must be ready for a null result from
  // Clone.
  cSplineLine empty;
  EXPECT_EQ(empty.Clone(), nullptr);
  const cSplinePoint pts[] = {{1, 2, 3, 7}, {4, 5, 6, 8}, {7, 8, 9, 9}};
  cSplineLine curve;
  ASSERT_TRUE(curve.Set(true, 3, 3, pts));
  auto copy = curve.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Order(), 3);
  EXPECT_TRUE(copy->Periodic());
  EXPECT_EQ(std::memcmp(copy->Points(), pts, sizeof pts), 0);
}

// ---- surfaces ----------------------------------------------------------------------------------

std::unique_ptr<cSplineSurf> MakeSurface(const BSplineSurfaceCase &c)
{
  auto surf = std::make_unique<cSplineSurf>();
  const std::vector<cSplinePoint> all = ToPoints(c.points);
  for (int r = 0; r < c.rowCount; ++r) {
    auto row = std::make_unique<cSplineLine>();
    EXPECT_TRUE(row->Set(false, c.rowOrder, c.rowPoints, all.data() + size_t(r) * c.rowPoints));
    surf->AddRow(std::move(row));
  }
  surf->SetCross(false, c.crossOrder);
  return surf;
}

class SplineSurfaceFixture : public ::testing::TestWithParam<size_t> {};
TEST_P(SplineSurfaceFixture, MatchesScipy)
{
  // The last case has 130 rows: more than the cross-curve buffer of 100 records the surface used to
  // write into.
  const BSplineSurfaceCase &c = kBSplineSurfaceCases[GetParam()];
  auto surf = MakeSurface(c);
  for (const auto &s : c.samples) {
    float p[3];
    surf->PointAt(s[0], s[1], p);
    ExpectNear(p, s[2], s[3], s[4],
               std::to_string(c.rowCount) + " rows at (" + std::to_string(s[0]) + ", " + std::to_string(s[1]) + ")");
  }
}
INSTANTIATE_TEST_SUITE_P(Scipy, SplineSurfaceFixture,
                         ::testing::Range(size_t(0), std::size(kBSplineSurfaceCases)));

// A curve of thousands of points costs an evaluation no more than a short one: only the basis
// functions that can weigh at the parameter are computed, and the point is still the sum over
// every control point (compared with the full sums of Basis and BasisUniform, bit for bit).
TEST(cSplineLine, LongCurvesEvaluateOnlyTheBasisFunctionsThatWeigh)
{
  constexpr int kCount = 2000;
  std::vector<cSplinePoint> points(kCount);
  for (int i = 0; i < kCount; ++i)
    points[size_t(i)] = {float(i % 7), float((i * 13) % 11) - 5.0f, 0.5f * float(i % 3), uint32_t(i)};
  // Order 1 is the smallest case, with a single weighing function; the higher orders widen the
  // window of points that must be found around the parameter.
  for (int order : {1, 2, 4, 7})
    for (bool periodic : {false, true}) {
      cSplineLine curve;
      ASSERT_TRUE(curve.Set(periodic, order, kCount, points.data()));
      // The list includes 3e-8, which falls under the threshold for the start point, 1.0, which is
      // held just below the end, and 1.25 and −0.5 from outside the range.
      for (float x : {0.0f, 3e-8f, 0.0001f, 0.25f, 0.5f, 0.77777f, 0.9999f, 1.0f, 1.25f, -0.5f})
        for (bool alongLoop : {false, true}) {
          const uint64_t before = cSplineLine::BasisEvaluations();
          // The counter is shared by all curves, so only the difference around one call tells what
          // that call cost. The reading is taken before the reference sum below, which evaluates
          // far more functions.
          float got[3];
          alongLoop ? curve.PointAtPeriodic(x, got) : curve.PointAt(x, got);
          const uint64_t spent = cSplineLine::BasisEvaluations() - before;
          EXPECT_LE(spent, uint64_t(order + 2)) << order << " " << periodic << " " << x;

          float want[3] = {0, 0, 0};
          // The length of the parameter range: the point count for a periodic curve, otherwise
          // count − order + 1. An open curve of order 4 with 2000 points has 1997.
          const float m = float(periodic ? kCount : kCount - order + 1);
          const float t = m * std::min(x, 0.9999999f);
          for (int i = 0; i < kCount; ++i) {
            float w;
            if (alongLoop)
              w = cSplineLine::BasisUniform(
                  0, order, float(std::fmod(double(x) * (periodic ? kCount : kCount - order + 1) - i + kCount, double(kCount))));
            else
              w = x < 1.1920929e-7f ? (i == 0 ? 1.0f : 0.0f) : curve.Basis(i, order, t);
            // Terms are added in index order, because float sums depend on it. Points without
            // weight add zero and leave the sum alone, so skipping them can still give identical
            // bits.
            want[0] += w * points[size_t(i)].x;
            want[1] += w * points[size_t(i)].y;
            want[2] += w * points[size_t(i)].z;
          }
          for (int c = 0; c < 3; ++c)
            EXPECT_EQ(got[c], want[c]) << order << " " << periodic << " " << alongLoop << " " << x << " " << c;
        }
    }
}

// A surface of 100 rows evaluates only the rows its cross curve weighs.
TEST(cSplineSurf, EvaluatesOnlyTheRowsThatWeigh)
{
  cSplineSurf surface;
  // One row of four points serves all 100 rows: the test counts evaluations, so the shape does not
  // matter.
  const std::vector<cSplinePoint> row = ToPoints({0, 0, 0, 1, 0, 1, 2, 0, 0, 3, 0, 1});
  for (int r = 0; r < 100; ++r) {
    auto line = std::make_unique<cSplineLine>();
    ASSERT_TRUE(line->Set(false, 4, 4, row.data()));
    surface.AddRow(std::move(line));
  }
  surface.SetCross(false, 4);
  // Read after the surface is complete, so that only the work of PointAt is counted.
  const uint64_t before = cSplineLine::BasisEvaluations();
  float p[3];
  surface.PointAt(0.5f, 0.5f, p);
  // 4 cross weights, then 4 rows of 4 basis functions each.
  EXPECT_EQ(cSplineLine::BasisEvaluations() - before, 4u + 4u * 4u);
}

TEST(cSplineSurf, WithoutCrossCurveGivesOrigin)
{
  const cSplinePoint pts[] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  cSplineSurf one;
  auto row = std::make_unique<cSplineLine>();
  ASSERT_TRUE(row->Set(false, 2, 2, pts));
  one.AddRow(std::move(row));
  // The nines show that PointAt writes the origin and does not simply leave the output alone.
  float p[3] = {9, 9, 9};
  one.PointAt(0.5f, 0.5f, p);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(p[1], 0.0f);
  EXPECT_EQ(p[2], 0.0f);

  const BSplineSurfaceCase &c = kBSplineSurfaceCases[0]; // 3 rows
  // Orders 0 and −1 are invalid in themselves, and 4 is more than the 3 rows can carry. Each
  // leaves the surface without a usable cross curve, though its rows are good.
  for (int order : {0, -1, 4}) {
    auto surf = MakeSurface(c);
    surf->SetCross(false, order);
    surf->PointAt(0.5f, 0.5f, p);
    EXPECT_EQ(p[0], 0.0f) << "order " << order;
    EXPECT_EQ(p[2], 0.0f) << "order " << order;
  }
}

TEST(cSplineSurf, NormalPointsToTheSameSideForForwardAndBackwardSteps)
{
  // Rows along x, stacked along y, in the plane z = 1: ∂P/∂v × ∂P/∂u = y × x = −z.
  cSplineSurf surf;
  for (int r = 0; r < 4; ++r) {
    const cSplinePoint pts[] = {{0, float(r), 1, 0}, {1, float(r), 1, 0}, {3, float(r), 1, 0}};
    auto row = std::make_unique<cSplineLine>();
    ASSERT_TRUE(row->Set(false, 3, 3, pts));
    surf.AddRow(std::move(row));
  }
  surf.SetCross(false, 4);
  // The small values lie so close to the start that the difference step goes forward, the others
  // step backward. The four pairs cover every mix; when only one step is reversed the raw cross
  // product changes sign, and the normal must not.
  for (float u : {0.003f, 0.5f})
    for (float v : {0.001f, 0.6f}) {
      float p[3], n[3];
      surf.Normal(u, v, p, n);
      EXPECT_NEAR(n[0], 0, 1e-4) << u << ", " << v;
      EXPECT_NEAR(n[1], 0, 1e-4) << u << ", " << v;
      EXPECT_NEAR(n[2], -1, 1e-4) << u << ", " << v;
      EXPECT_NEAR(p[2], 1, 1e-6);
    }
}

TEST(cSplineSurf, DegenerateNormalFallsBack)
{
  // With all points equal both difference vectors are zero, and so is their cross product, which
  // cannot be normalised. The fallback has 1/√3 in each component.
  cSplineSurf flat; // every point the same
  for (int r = 0; r < 2; ++r) {
    const cSplinePoint pts[] = {{1, 1, 1, 0}, {1, 1, 1, 0}};
    auto row = std::make_unique<cSplineLine>();
    ASSERT_TRUE(row->Set(false, 2, 2, pts));
    flat.AddRow(std::move(row));
  }
  flat.SetCross(false, 2);
  float p[3], n[3];
  flat.Normal(0.5f, 0.5f, p, n); // both steps backward
  EXPECT_FLOAT_EQ(n[0], 0.57735f);
  flat.Normal(0.5f, 0.001f, p, n); // mixed steps: negated
  // The sign correction for one forward and one backward step applies to the fallback as well, so
  // callers can meet it with either sign.
  EXPECT_FLOAT_EQ(n[2], -0.57735f);
}

// ---- packed normals and the mesh -----------------------------------------------------------------

TEST(PackedNormal, DecodesTheUnitFields)
{
  float n[3];
  // The z field is the ten bits starting at bit 20, and 0x1FE is 510, the value that stands for 1.
  UnpackNormal(int32_t(0x1FEu << 20), n);
  EXPECT_EQ(n[0], 0.0f);
  EXPECT_EQ(n[1], 0.0f);
  EXPECT_EQ(n[2], 1.0f); // 510 × 0.0019607844 is 1.0 in single precision
  // In ten-bit two's complement 0x202 is 514 − 1024 = −510, so the reader has to extend the sign
  // of the field.
  UnpackNormal(int32_t(0x202u << 20), n);
  EXPECT_EQ(n[2], -1.0f);
  const float up[3] = {0, 0, 1};
  EXPECT_EQ(PackNormal(up), int32_t(0x1FEu << 20));
  // A unit vector, since 0.36 + 0.2304 + 0.4096 = 1, with negative y and z to exercise the sign
  // handling. Packing may move each component by up to one step of 1/510.
  const float v[3] = {0.6f, -0.48f, -0.64f};
  UnpackNormal(PackNormal(v), n);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(n[i], v[i], 1.0f / 510 + 1e-6f);
  // Negative fields must be masked to ten bits; otherwise the sign bits of z would spill into the
  // top two bits.
  EXPECT_EQ(uint32_t(PackNormal(v)) >> 30, 0u);
}

// Logs strip starts, normals and ends as letters in one string, so their order can be compared at
// a glance; a lower-case n marks a normal that does not point up. Vertices and texture coordinates
// go into lists of their own and leave no letter in the log.
class cRecordingStrips : public cMeshStripSink {
public:
  void BeginQuadStrip() override { log += "B"; }
  void Normal(const float n[3]) override { log += n[2] > 0 ? "N" : "n"; }
  void TexCoord(double s, double t) override { tex.push_back({s, t}); }
  void Vertex3fv(const float p[3]) override { vertices.push_back({p[0], p[1], p[2]}); }
  void End() override { log += "E"; }
  std::string log;
  std::vector<std::array<double, 2>> tex;
  std::vector<std::array<float, 3>> vertices;
};

TEST(cBufferSplineSurf, DrawsQuadStripsRowByRow)
{
  cBufferSplineSurf mesh;
  EXPECT_FALSE(mesh.Allocate(0, 3));
  // The arguments count the intervals, not the points, so the loops below run up to and including
  // 2 and 3.
  ASSERT_TRUE(mesh.Allocate(2, 3)); // 3 columns, 4 rows
  const float up[3] = {0, 0, 1};
  for (int r = 0; r <= 3; ++r)
    for (int c = 0; c <= 2; ++c) {
      // Only x and y are written. The expected vertices have z = 0, so the test relies on Allocate
      // having cleared the buffer.
      float *p = mesh.PointAt(r, c);
      p[0] = float(c);
      p[1] = float(r);
      mesh.NormalAt(r, c) = PackNormal(up);
    }
  cRecordingStrips plain;
  mesh.Draw(plain, false, false);
  EXPECT_EQ(plain.log, "BEBEBE");
  // Three strips, each with 3 columns and 2 vertices per column, make 18. Within a strip the
  // vertices alternate between the two rows, as the next three checks show.
  ASSERT_EQ(plain.vertices.size(), 3u * 3 * 2);
  EXPECT_EQ(plain.vertices[0], (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(plain.vertices[1], (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(plain.vertices[2], (std::array<float, 3>{1, 0, 0}));

  cRecordingStrips lit;
  mesh.Draw(lit, true, true);
  // Each strip carries six normals, one per vertex, all pointing up.
  EXPECT_EQ(lit.log, "BNNNNNNEBNNNNNNEBNNNNNNE");
  ASSERT_EQ(lit.tex.size(), 18u);
  EXPECT_NEAR(lit.tex[0][0], 0, 1e-9);
  // Texture coordinates run from 0 to 100 across the whole mesh. The second vertex lies on row 1
  // of 3, so t is 100 / 3; entry 5 is the last vertex of the first strip, in the last column, so s
  // is 100.
  EXPECT_NEAR(lit.tex[1][1], 100.0 / 3, 1e-4);
  EXPECT_NEAR(lit.tex[5][0], 100, 1e-4);
  EXPECT_NEAR(lit.tex.back()[1], 100, 1e-4);
}

} // namespace
