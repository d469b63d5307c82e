// Bezier curves and surfaces against exact rational Bernstein sums (BezierFixtures.inc, written by
// make_bezier_fixtures.py), and the surface evaluators against each other.
#include "cBernsteinCurve.h"
#include "cBezierSurface.h"
#include "cVertex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace {

struct CurveSample {
  double t;
  double point[3];
  double derivative[3];
};
struct CurveFixture {
  int count;
  const float (*points)[3];
  const CurveSample *samples;
  int sampleCount;
};
struct SurfaceSample {
  float u, v;
  float point[3], uTangent[3], vTangent[3];
};
struct SurfaceFixture {
  int rows, columns;
  const float *net;
  const SurfaceSample *samples;
  int sampleCount;
};

void PrintTo(const CurveFixture &f, std::ostream *os)
{
  *os << f.count << " points";
}
void PrintTo(const SurfaceFixture &f, std::ostream *os)
{
  *os << f.rows << "x" << f.columns << " net";
}

#include "BezierFixtures.inc"

// ---- curves ------------------------------------------------------------------------------------------

class BernsteinCurveFixture : public ::testing::TestWithParam<CurveFixture> {};

TEST_P(BernsteinCurveFixture, PointAndDerivativeMatchTheExactSums)
{
  const CurveFixture &f = GetParam();
  cBernsteinCurve curve;
  ASSERT_TRUE(curve.SetFromPoints(f.count, f.points));
  for (int s = 0; s < f.sampleCount; ++s) {
    const CurveSample &e = f.samples[s];
    double p[3], d[3];
    ASSERT_TRUE(curve.PointAt(e.t, p));
    ASSERT_TRUE(curve.DerivativeAt(e.t, d));
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(p[c], e.point[c], 1e-9 * (1 + std::fabs(e.point[c]))) << "count " << f.count << " t " << e.t;
      EXPECT_NEAR(d[c], e.derivative[c], 1e-9 * (1 + std::fabs(e.derivative[c])))
          << "count " << f.count << " t " << e.t;
    }
  }
}

// Counts 31 and above used to build their binomials in 32-bit integers (overflowing from 31
// points) and, further on, to meet coefficients beyond the double range (NaN from about 1030
// points); the fixtures of 31, 45, 120 and 1100 points hold them to the exact values.
INSTANTIATE_TEST_SUITE_P(Counts, BernsteinCurveFixture, ::testing::ValuesIn(kCurveFixtures),
                         [](const auto &info) { return "Points" + std::to_string(info.param.count); });

// Control points evenly along a line give the line at the speed of t (linear precision): at the
// counts where the point and the derivative change evaluator, on either side of each bound.
TEST(cBernsteinCurve, EvenlySpacedPointsGiveTheLineAtEveryEvaluatorBound)
{
  for (int count : {30, 31, 32, 512, 513, 514}) {
    SCOPED_TRACE(count);
    std::vector<cVertex3D> line(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      line[static_cast<size_t>(i)] = {10.0f * float(i) / float(count - 1), 2, -3, 0, 0};
    cBernsteinCurve curve;
    ASSERT_TRUE(curve.SetFromVertices(count, line.data()));
    for (double t : {0.0, 0.1, 0.5, 0.75, 1.0}) {
      double p[3], d[3];
      ASSERT_TRUE(curve.PointAt(t, p));
      ASSERT_TRUE(curve.DerivativeAt(t, d));
      EXPECT_NEAR(p[0], 10 * t, 1e-6) << t;
      EXPECT_NEAR(p[1], 2, 1e-6) << t;
      EXPECT_NEAR(d[0], 10, 1e-4) << t;
      EXPECT_NEAR(d[2], 0, 1e-6) << t;
    }
  }
}

TEST(cBernsteinCurve, FewerThanTwoPointsAnswerFalseAndLeaveTheOutput)
{
  cBernsteinCurve curve;
  double out[3] = {7, 8, 9};
  EXPECT_FALSE(curve.PointAt(0.5, out));
  EXPECT_FALSE(curve.DerivativeAt(0.5, out));
  const float one[1][3] = {{1, 2, 3}};
  curve.SetFromPoints(1, one);
  EXPECT_FALSE(curve.PointAt(0.5, out));
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[2], 9);
}

TEST(cBernsteinCurve, TwoPointsAreTheLineAndItsDirectionForEveryT)
{
  const cVertex3D v[2] = {{1, 2, 3, 0x4000, 7}, {5, 0, -1, 0x2000, 9}}; // flags and ids ignored
  cBernsteinCurve curve;
  ASSERT_TRUE(curve.SetFromVertices(2, v));
  for (double t : {-2.0, 0.0, 0.3, 1.0, 3.5}) {
    double p[3], d[3];
    ASSERT_TRUE(curve.PointAt(t, p));
    ASSERT_TRUE(curve.DerivativeAt(t, d));
    EXPECT_DOUBLE_EQ(p[0], 1 + 4 * t);
    EXPECT_DOUBLE_EQ(p[1], 2 - 2 * t);
    EXPECT_DOUBLE_EQ(p[2], 3 - 4 * t);
    EXPECT_DOUBLE_EQ(d[0], 4);
    EXPECT_DOUBLE_EQ(d[1], -2);
    EXPECT_DOUBLE_EQ(d[2], -4);
  }
}

TEST(cBernsteinCurve, ThreePointParabola)
{
  const float p[3][3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  cBernsteinCurve curve;
  curve.SetFromPoints(3, p);
  double d[3], q[3];
  curve.DerivativeAt(0, d);
  EXPECT_DOUBLE_EQ(d[0], 2);
  EXPECT_DOUBLE_EQ(d[1], 2);
  EXPECT_DOUBLE_EQ(d[2], 0);
  curve.PointAt(0.5, q);
  EXPECT_DOUBLE_EQ(q[0], 1);
  EXPECT_DOUBLE_EQ(q[1], 0.5);
  // Reloading replaces the points.
  const float line[2][3] = {{0, 0, 0}, {0, 0, 4}};
  curve.SetFromPoints(2, line);
  EXPECT_EQ(curve.Count(), 2);
  curve.PointAt(0.5, q);
  EXPECT_DOUBLE_EQ(q[2], 2);
}

// ---- surfaces ----------------------------------------------------------------------------------------

std::vector<float> WithWorkArea(const SurfaceFixture &f)
{
  const size_t size = size_t(f.rows) * size_t(f.columns) * 3;
  std::vector<float> net(2 * size, -12345.0f); // garbage in the work area must not matter
  std::copy(f.net, f.net + size, net.begin());
  return net;
}

float Tolerance(float expected)
{
  return 2e-4f * (1 + std::fabs(expected));
}

class BezierSurfaceFixture : public ::testing::TestWithParam<SurfaceFixture> {};

TEST_P(BezierSurfaceFixture, DeCasteljauGivesPointAndScaledTangents)
{
  const SurfaceFixture &f = GetParam();
  std::vector<float> net = WithWorkArea(f);
  const std::vector<float> original(net.begin(), net.begin() + f.rows * f.columns * 3);
  for (int s = 0; s < f.sampleCount; ++s) {
    const SurfaceSample &e = f.samples[s];
    float p[3], du[3], dv[3];
    ASSERT_TRUE(BezierSurfacePoint(net.data(), e.u, e.v, 3, f.rows, f.columns, p, du, dv));
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(p[c], e.point[c], Tolerance(e.point[c])) << f.rows << "x" << f.columns << " at " << e.u << "," << e.v;
      EXPECT_NEAR(du[c], e.uTangent[c], Tolerance(e.uTangent[c])) << f.rows << "x" << f.columns;
      EXPECT_NEAR(dv[c], e.vTangent[c], Tolerance(e.vTangent[c])) << f.rows << "x" << f.columns;
    }
  }
  EXPECT_TRUE(std::equal(original.begin(), original.end(), net.begin())) << "the net is read only";
}

TEST_P(BezierSurfaceFixture, FastPointEqualsTheExactPoint)
{
  const SurfaceFixture &f = GetParam();
  std::vector<float> net = WithWorkArea(f);
  for (int s = 0; s < f.sampleCount; ++s) {
    const SurfaceSample &e = f.samples[s];
    float p[3];
    ASSERT_TRUE(BezierSurfacePointFast(net.data(), p, e.u, e.v, 3, f.rows, f.columns));
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(p[c], e.point[c], Tolerance(e.point[c])) << f.rows << "x" << f.columns << " at " << e.u << "," << e.v;
  }
}

TEST_P(BezierSurfaceFixture, PointNormalIsTheUnitCrossOfTheTangents)
{
  const SurfaceFixture &f = GetParam();
  cBezierSurface surface(f.net, f.rows, f.columns, 3);
  ASSERT_TRUE(surface.HasNet());
  for (int s = 0; s < f.sampleCount; ++s) {
    const SurfaceSample &e = f.samples[s];
    float p[3], n[3], q[3];
    ASSERT_TRUE(surface.PointNormal(e.u, e.v, p, n));
    ASSERT_TRUE(surface.PointNormal(e.u, e.v, q, nullptr));
    const double cx = double(e.uTangent[1]) * e.vTangent[2] - double(e.uTangent[2]) * e.vTangent[1];
    const double cy = double(e.uTangent[2]) * e.vTangent[0] - double(e.uTangent[0]) * e.vTangent[2];
    const double cz = double(e.uTangent[0]) * e.vTangent[1] - double(e.uTangent[1]) * e.vTangent[0];
    const double length = std::sqrt(cx * cx + cy * cy + cz * cz);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(p[c], e.point[c], Tolerance(e.point[c]));
      EXPECT_NEAR(q[c], e.point[c], Tolerance(e.point[c]));
    }
    if (length > 1e-2) {
      EXPECT_NEAR(n[0], cx / length, 1e-3);
      EXPECT_NEAR(n[1], cy / length, 1e-3);
      EXPECT_NEAR(n[2], cz / length, 1e-3);
    } else if (f.rows == 1 || f.columns == 1) {
      EXPECT_EQ(n[0], 0); // a net of one row has no u direction: the normal stays (0, 0, 0)
      EXPECT_EQ(n[1], 0);
      EXPECT_EQ(n[2], 0);
    }
  }
}

// 33 and more control points in one direction used to read past the table of 1/1 … 1/31 in the
// fast evaluation; those nets (33x3, 3x40, 34x34) are held to the exact values above.
INSTANTIATE_TEST_SUITE_P(Nets, BezierSurfaceFixture, ::testing::ValuesIn(kSurfaceFixtures), [](const auto &info) {
  return "Net" + std::to_string(info.param.rows) + "x" + std::to_string(info.param.columns);
});

TEST(BezierGridBlend, ASingleRowIsCopied)
{
  const float row[4] = {1, -2, 3.5f, 8};
  float out[4] = {};
  BezierGridBlend(row, out, 0.37f, 4, 1);
  EXPECT_TRUE(std::equal(row, row + 4, out));
}

TEST(BezierGridBlend, ColumnsAreIndependentCurves)
{
  // Column 0 a straight ramp 0, 1, 2, 3 (linear in t: 3t); column 1 constant 5.
  const float grid[4][2] = {{0, 5}, {1, 5}, {2, 5}, {3, 5}};
  float out[2];
  BezierGridBlend(&grid[0][0], out, 0.25f, 2, 4);
  EXPECT_NEAR(out[0], 0.75f, 1e-6f);
  EXPECT_NEAR(out[1], 5.0f, 1e-6f);
}

TEST(cBezierSurface, WithoutANetPointNormalAnswersFalse)
{
  cBezierSurface surface;
  float p[3], n[3];
  EXPECT_FALSE(surface.PointNormal(0.5f, 0.5f, p, n));
  EXPECT_FALSE(surface.SetNet(nullptr, 2, 2, 3));
  const float net[12] = {};
  EXPECT_FALSE(surface.SetNet(net, 0, 2, 3));
  EXPECT_FALSE(surface.HasNet());
}

TEST(cBezierSurface, ADegenerateNormalComesBackUnnormalised)
{
  // Every row the same: no u direction, so u tangent × v tangent is the zero vector.
  const float net[2 * 3 * 3] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0};
  cBezierSurface surface(net, 2, 3, 3);
  float p[3], n[3];
  ASSERT_TRUE(surface.PointNormal(0.5f, 0.5f, p, n));
  EXPECT_FLOAT_EQ(p[0], 1);
  EXPECT_EQ(n[0], 0);
  EXPECT_EQ(n[1], 0);
  EXPECT_EQ(n[2], 0);
}

} // namespace
