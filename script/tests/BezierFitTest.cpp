// Bezier fitting of digitised points: the closed cases, noisy curves of any length fitted within
// the bound with shared ends, the least-squares inner points against numpy, and equal points.
#include "BezierFit.h"
#include "PythonOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

cFitPoint Unit(float x, float y)
{
  const float n = std::sqrt(x * x + y * y);
  return {x / n, y / n};
}

bool Same(cFitPoint a, cFitPoint b) { return a.x == b.x && a.y == b.y; }

// A noisy digitised curve: n points along a wavy spiral, jittered by about 1e-3.
std::vector<cFitPoint> Digitised(int n, uint32_t seed)
{
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0, 1e-3f);
  std::vector<cFitPoint> points;
  for (int i = 0; i < n; ++i) {
    const float t = float(i) / float(n - 1) * 6.0f;
    const float r = 2 + 0.3f * t + 0.2f * std::sin(5 * t);
    points.push_back({r * std::cos(t) + noise(random), r * std::sin(t) + noise(random)});
  }
  return points;
}

std::vector<cFitSegment> FitAll(const std::vector<cFitPoint> &p)
{
  std::vector<cFitSegment> out;
  const int n = int(p.size());
  FitBezierSegments(p, 0, n - 1, Unit(p[1].x - p[0].x, p[1].y - p[0].y),
                    Unit(p[size_t(n) - 2].x - p[size_t(n) - 1].x, p[size_t(n) - 2].y - p[size_t(n) - 1].y), out);
  return out;
}

// The ranges of the segments (their ends are input points, in order), checked to chain from the
// first point to the last with every point within the bound at its chord-length parameter.
std::vector<std::pair<int, int>> CheckChain(const std::vector<cFitPoint> &p, const std::vector<cFitSegment> &segments)
{
  std::vector<std::pair<int, int>> ranges;
  int first = 0;
  EXPECT_FALSE(segments.empty());
  for (size_t s = 0; s < segments.size(); ++s) {
    const cFitSegment &seg = segments[s];
    EXPECT_TRUE(Same(seg[0], p[size_t(first)])) << "segment " << s << " starts where the last ended";
    int last = first + 1;
    while (last < int(p.size()) && !Same(seg[3], p[size_t(last)]))
      ++last;
    if (last == int(p.size())) {
      ADD_FAILURE() << "segment " << s << " does not end on an input point";
      return ranges;
    }
    double total = 0;
    std::vector<double> u(1, 0.0);
    for (int i = first + 1; i <= last; ++i)
      u.push_back(total += std::hypot(double(p[size_t(i)].x) - p[size_t(i) - 1].x, double(p[size_t(i)].y) - p[size_t(i) - 1].y));
    for (int i = first + 1; i < last; ++i) {
      const double t = total > 0 ? u[size_t(i - first)] / total : 0;
      double x = 0, y = 0;
      const double w[4] = {(1 - t) * (1 - t) * (1 - t), 3 * t * (1 - t) * (1 - t), 3 * t * t * (1 - t), t * t * t};
      for (int k = 0; k < 4; ++k)
        x += w[k] * seg[size_t(k)].x, y += w[k] * seg[size_t(k)].y;
      const double dx = x - p[size_t(i)].x, dy = y - p[size_t(i)].y;
      EXPECT_LT(dx * dx + dy * dy, 1.01e-4) << "point " << i << " of segment " << s;
    }
    ranges.emplace_back(first, last);
    first = last;
  }
  EXPECT_EQ(first, int(p.size()) - 1) << "the chain ends at the last point";
  return ranges;
}

} // namespace

TEST(BezierFit, TwoPointsAndPointsOnOneCubic)
{
  std::vector<cFitSegment> out;
  FitBezierSegments({{0, 0}, {3, 0}}, 0, 1, {1, 0}, {-1, 0}, out);
  ASSERT_EQ(out.size(), 1u);
  const cFitSegment expected = {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(Same(out[0][size_t(k)], expected[size_t(k)])) << k;

  // Evenly spaced points on the straight cubic (0,0) (1,0) (2,0) (3,0): their chord-length
  // parameters are their curve parameters.
  std::vector<cFitPoint> line;
  for (int i = 0; i <= 20; ++i)
    line.push_back({3.0f * float(i) / 20, 0});
  out.clear();
  FitBezierSegments(line, 0, 20, {1, 0}, {-1, 0}, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0][1].x, 1, 1e-4);
  EXPECT_NEAR(out[0][2].x, 2, 1e-4);

  // Nothing for ranges that hold no segment.
  out.clear();
  FitBezierSegments(line, 5, 5, {1, 0}, {-1, 0}, out);
  FitBezierSegments(line, 5, 4, {1, 0}, {-1, 0}, out);
  FitBezierSegments(line, 0, 21, {1, 0}, {-1, 0}, out);
  FitBezierSegments(line, -1, 3, {1, 0}, {-1, 0}, out);
  EXPECT_TRUE(out.empty());
}

TEST(BezierFit, SplitAtTheWorstPointWithTheAverageChordTangent)
{
  // A corner: (0,0) .. (1,0) .. (1,1); no single cubic along the end tangents fits it.
  std::vector<cFitPoint> corner;
  for (int i = 0; i <= 10; ++i)
    corner.push_back({float(i) / 10, 0});
  for (int i = 1; i <= 10; ++i)
    corner.push_back({1, float(i) / 10});
  const std::vector<float> u = ChordLengthParams(corner.data(), 0, 20);
  const cFitSegment s = LeastSquaresBezier(corner.data(), 0, 20, u, {1, 0}, {0, -1});
  int k = -1;
  EXPECT_GT(MaxFitError(corner.data(), 0, 20, s, u, k), kFitErrorBound);
  EXPECT_GT(k, 0);
  EXPECT_LT(k, 20);
  std::vector<cFitSegment> out;
  FitBezierSegments(corner, 0, 20, {1, 0}, {0, -1}, out);
  ASSERT_GE(out.size(), 2u);
  CheckChain(corner, out);
  // The first split is at k: the tangent there is the average of the neighbouring chords.
  size_t at = 0;
  while (at < out.size() && !Same(out[at][3], corner[size_t(k)]))
    ++at;
  ASSERT_LT(at + 1, out.size()) << "a segment ends at the split point";
  const float tx = (corner[size_t(k) - 1].x - corner[size_t(k) + 1].x) / 2, ty = (corner[size_t(k) - 1].y - corner[size_t(k) + 1].y) / 2;
  const cFitPoint tc = Unit(tx, ty);
  const cFitPoint in{out[at][2].x - out[at][3].x, out[at][2].y - out[at][3].y};
  EXPECT_NEAR(in.x * tc.y - in.y * tc.x, 0, 1e-5) << "the left part ends along tc";
  EXPECT_GE(in.x * tc.x + in.y * tc.y, 0);

  // Ties: equal errors go to the later point; zero error anywhere still splits inside the range.
  const std::vector<cFitPoint> flat(4, cFitPoint{1, 1});
  const cFitSegment straight = {{{1, 1}, {1, 1}, {1, 1}, {1, 1}}};
  const std::vector<float> even = {0, 1.0f / 3, 2.0f / 3, 1};
  EXPECT_EQ(MaxFitError(flat.data(), 0, 3, straight, even, k), 0.0f);
  EXPECT_EQ(k, 2);
}

TEST(BezierFit, NoisyCurvesOfAnyLengthFitWithinTheBound)
{
  // 1000 points: beyond a fixed table of 256 rows.
  for (const int n : {40, 300, 1000}) {
    const std::vector<cFitPoint> p = Digitised(n, uint32_t(n));
    const std::vector<cFitSegment> out = FitAll(p);
    SCOPED_TRACE(n);
    CheckChain(p, out);
    for (const cFitSegment &s : out)
      for (const cFitPoint &c : s)
        ASSERT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
  }
}

TEST(BezierFit, EqualPointsGiveNoNaNAndEnd)
{
  // Every point equal: uniform parameters, one segment, nothing not finite.
  std::vector<cFitPoint> same(500, cFitPoint{2, 3});
  std::vector<cFitSegment> out;
  FitBezierSegments(same, 0, 499, {1, 0}, {-1, 0}, out);
  ASSERT_EQ(out.size(), 1u);
  for (const cFitPoint &c : out[0])
    EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
  for (float u : ChordLengthParams(same.data(), 0, 499))
    EXPECT_TRUE(std::isfinite(u));

  // A curve digitised with runs of repeated points (a pen that rested): zero chords inside.
  std::vector<cFitPoint> rests;
  for (const cFitPoint &q : Digitised(120, 7))
    for (int r = 0; r < 3; ++r)
      rests.push_back(q);
  CheckChain(rests, FitAll(rests));

  // Coordinates that are not finite end the fit too.
  std::vector<cFitPoint> broken = Digitised(50, 8);
  broken[20].x = std::nanf("");
  out.clear();
  FitBezierSegments(broken, 0, 49, {1, 0}, {-1, 0}, out);
  EXPECT_FALSE(out.empty());
  EXPECT_TRUE(Same(out.front()[0], broken[0]));
  EXPECT_TRUE(Same(out.back()[3], broken[49]));
}

TEST(BezierFit, InnerPointsAreTheLeastSquaresSolution)
{
  // numpy solves the same normal equations in double precision for ranges of a noisy curve.
  const std::vector<cFitPoint> p = Digitised(200, 9);
  struct Range {
    int first, last;
  };
  const Range ranges[] = {{0, 12}, {30, 41}, {100, 130}, {150, 158}};
  const cFitPoint t1 = Unit(1, 0.2f), t2 = Unit(-0.3f, 1);
  std::ostringstream input;
  input.precision(9);
  for (const Range &r : ranges) {
    input << t1.x << " " << t1.y << " " << t2.x << " " << t2.y;
    for (int i = r.first; i <= r.last; ++i)
      input << " " << p[size_t(i)].x << " " << p[size_t(i)].y;
    input << "\n";
  }
  std::string why;
  const auto output = mdlt::testing::RunPythonOracle(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "bezier_fit_oracle.py", input.str(), why);
  ASSERT_TRUE(output.has_value()) << "python3-numpy (tools/deps.sh installs it): " << why;
  std::istringstream lines(*output);
  for (const Range &r : ranges) {
    double alpha1 = 0, alpha2 = 0;
    ASSERT_TRUE(lines >> alpha1 >> alpha2);
    const cFitSegment s = LeastSquaresBezier(p.data(), r.first, r.last, ChordLengthParams(p.data(), r.first, r.last), t1, t2);
    if (alpha1 >= 0 && alpha2 >= 0) {
      const double tolerance = 1e-3 * (1 + std::fabs(alpha1) + std::fabs(alpha2));
      EXPECT_NEAR(s[1].x, p[size_t(r.first)].x + alpha1 * t1.x, tolerance) << r.first;
      EXPECT_NEAR(s[1].y, p[size_t(r.first)].y + alpha1 * t1.y, tolerance) << r.first;
      EXPECT_NEAR(s[2].x, p[size_t(r.last)].x + alpha2 * t2.x, tolerance) << r.first;
      EXPECT_NEAR(s[2].y, p[size_t(r.last)].y + alpha2 * t2.y, tolerance) << r.first;
    } else {
      const double d = std::hypot(p[size_t(r.last)].x - p[size_t(r.first)].x, p[size_t(r.last)].y - p[size_t(r.first)].y) / 3;
      EXPECT_NEAR(s[1].x, p[size_t(r.first)].x + d * t1.x, 1e-5) << r.first;
      EXPECT_NEAR(s[2].y, p[size_t(r.last)].y + d * t2.y, 1e-5) << r.first;
    }
  }
}
