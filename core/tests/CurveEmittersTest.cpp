// Span emitters: point counts (n < 1 included), positions against the closed forms of the cubic
// and the circle, the bounded span cursor and the drawing-interface hook.
#include "CurveEmitters.h"
#include "cVertex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The tests in this file share these two buffers, and the callbacks only append to them. A test
// therefore clears the one it uses before it emits, and again before a second run, or its counts
// would include earlier points.
std::vector<cVector3D> recorded3;
std::vector<cPoint2D> recorded2;
// Has the shape of the emitters' callback. The context pointer goes unused because the points land
// in a file-level buffer, so the tests pass nullptr for it.
void Record3(float x, float y, float z, void *)
{
  recorded3.push_back({x, y, z});
}
void Record2(float x, float y, void *)
{
  recorded2.push_back({x, y});
}

// Reference value from the Bernstein form, worked in double and rounded to float once per
// coordinate. It depends on t alone, so no error builds up from point to point.
cVector3D Cubic(const cVector3D p[4], double t)
{
  const double s = 1 - t;
  const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
  // Takes a pointer to member, so one expression serves x, y and z.
  auto c = [&](float cVector3D::*m) { return float(b0 * p[0].*m + b1 * p[1].*m + b2 * p[2].*m + b3 * p[3].*m); };
  return {c(&cVector3D::x), c(&cVector3D::y), c(&cVector3D::z)};
}

// The four control points differ in z as well, so a mistake in that coordinate shows up too.
const cVector3D kSpan[4] = {{0, 0, 0}, {1, 2, 0.5f}, {3, 2, -1}, {4, 0, 2}};

struct StepCase {
  int n;
  int expected;
};

class ForwardDiffCount : public ::testing::TestWithParam<StepCase> {};

TEST_P(ForwardDiffCount, EmitsNPointsOnTheCubicWithoutTheEnd)
{
  // For n = 4 the expected parameters are 0, 0.25, 0.5 and 0.75. The point at t = 1 is left out,
  // so that spans can be chained without repeating the joint.
  const auto [n, expected] = GetParam();
  recorded3.clear();
  BezierForwardDiff3D(n, Record3, nullptr, kSpan[0], kSpan[1], kSpan[2], kSpan[3]);
  // Has to be an ASSERT: the next line reads element 0, which does not exist if nothing was
  // emitted.
  ASSERT_EQ(int(recorded3.size()), expected);
  EXPECT_EQ(recorded3[0], kSpan[0]);
  // Mirrors the rule that counts below 1 act as 1. It also keeps the division below away from
  // zero: n = 0 and n = -5 both expect the single point at t = 0.
  const int steps = n < 1 ? 1 : n;
  for (int k = 0; k < expected; ++k) {
    const cVector3D e = Cubic(kSpan, double(k) / steps);
    EXPECT_NEAR(recorded3[k].x, e.x, 1e-4f) << "k " << k;
    EXPECT_NEAR(recorded3[k].y, e.y, 1e-4f) << "k " << k;
    EXPECT_NEAR(recorded3[k].z, e.z, 1e-4f) << "k " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, ForwardDiffCount,
                         ::testing::Values(StepCase{1, 1}, StepCase{4, 4}, StepCase{36, 36}, StepCase{0, 1},
                                           StepCase{-5, 1}));

// Compares with exact equality, so the 2D span has to round just as the 3D span does when z is 0.
TEST(EmitCubicBezier2D, MatchesThe3DSpanInThePlane)
{
  recorded2.clear();
  recorded3.clear();
  EmitCubicBezier2D({0, 0}, {1, 2}, {3, 2}, {4, 0}, 8, Record2, nullptr);
  BezierForwardDiff3D(8, Record3, nullptr, {0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0});
  ASSERT_EQ(recorded2.size(), 8u);
  for (size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(recorded2[k].x, recorded3[k].x);
    EXPECT_EQ(recorded2[k].y, recorded3[k].y);
  }
}

TEST(BezierPoints2D, WritesExactly32RecordsEndingBeforeP3)
{
  // One record more than the function may write; the last one is the sentinel checked after the
  // call.
  cVertex2D out[33];
  out[32] = {99, 99, 0xffff, 0xffff};
  BezierPoints2D({0, 0}, {1, 2}, {3, 2}, {4, 0}, out);
  EXPECT_EQ(out[32].x, 99) << "only 32 records written";
  for (int k = 0; k < 32; ++k) {
    const cVector3D planar[4] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
    // The last parameter is 31/32, where x is about 3.9034. That is far enough from 4 for the
    // final check to tell it from P3.
    const cVector3D f = Cubic(planar, k / 32.0);
    EXPECT_NEAR(out[k].x, f.x, 1e-4f);
    EXPECT_NEAR(out[k].y, f.y, 1e-4f);
    EXPECT_EQ(out[k].flags, 0);
    EXPECT_EQ(out[k].id, 0);
  }
  EXPECT_NE(out[31].x, 4.0f) << "P3 is not emitted";
}

std::vector<cVector3D> hooked;
void HookVertex(double x, double y, double z)
{
  hooked.push_back({float(x), float(y), float(z)});
}

TEST(TrapVertexCallback, NullCallbacksReachTheInstalledHook)
{
  hooked.clear();
  // The hook is shared state outside the test, so the previous one is kept and put back at the end
  // for whatever runs next.
  const cTrapVertexHook old = SetTrapVertexHook(HookVertex);
  BezierForwardDiff3D(3, nullptr, nullptr, kSpan[0], kSpan[1], kSpan[2], kSpan[3]);
  BezierPoints2D({0, 0}, {1, 0}, {2, 0}, {3, 0}, nullptr);
  EmitArc3D(4, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, nullptr, nullptr);
  // Three span points, the fixed 32 of the 2D form, and four for a full circle in quarter steps.
  // Index 3 is therefore the first 2D point.
  EXPECT_EQ(hooked.size(), 3u + 32u + 4u);
  EXPECT_EQ(hooked[3].z, 0) << "2D points reach the hook with z = 0";
  SetTrapVertexHook(old);
  // Cleared again so that the final emptiness check speaks only for the call made without a hook.
  hooked.clear();
  SetTrapVertexHook(nullptr);
  BezierForwardDiff3D(3, nullptr, nullptr, kSpan[0], kSpan[1], kSpan[2], kSpan[3]); // dropped, no crash
  SetTrapVertexHook(old);
  EXPECT_TRUE(hooked.empty());
}

TEST(AppendSpanPoint, WritesRecordsAndNeverPastTheEnd)
{
  cVertex3D buffer[5] = {};
  buffer[4] = {7, 7, 7, 0x1234, 0x5678};
  // The end pointer is one record short of the array, which leaves room for four. Of the six
  // points emitted, four are stored, next stops at the end and dropped counts the other two.
  cSpanCursor cursor{buffer, buffer + 4, 0};
  BezierForwardDiff3D(6, AppendSpanPoint, &cursor, kSpan[0], kSpan[1], kSpan[2], kSpan[3]);
  EXPECT_EQ(cursor.next, buffer + 4);
  EXPECT_EQ(cursor.dropped, 2);
  EXPECT_EQ(buffer[4].flags, 0x1234) << "the record past the end is untouched";
  EXPECT_EQ(buffer[0].x, 0);
  EXPECT_EQ(buffer[1].flags, 0);
  EXPECT_EQ(buffer[1].id, 0);
}

// ---- arcs --------------------------------------------------------------------------------------------

struct ArcCase {
  const char *name;
  // Offsets from the centre, not positions; the test adds the centre to both.
  cPoint2D start, end;
  // Steps per full turn, with the sign giving the direction. It is not the number of points in the
  // arc.
  int n;
  int expected;
};

class ArcCount : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcCount, PointCountAndPointsOnTheCircle)
{
  const ArcCase &c = GetParam();
  const cPoint2D centre{1, -2};
  const cPoint2D s{centre.x + c.start.x, centre.y + c.start.y}, e{centre.x + c.end.x, centre.y + c.end.y};
  recorded2.clear();
  TessellateArc2D(centre, s, e, c.n, Record2, nullptr);
  ASSERT_EQ(int(recorded2.size()), c.expected);
  // With the start on the centre there is no radius and nothing to compare, and reading element 0
  // would be out of range.
  if (c.expected == 0)
    return;
  EXPECT_EQ(recorded2[0], s) << "the start point comes first, unchanged";
  const float r = std::hypot(c.start.x, c.start.y);
  // For n = 0 this is not a finite angle, but that case records only the start point, so the loop
  // below never uses it.
  const float step = 2 * std::numbers::pi_v<float> / float(c.n);
  const float a0 = std::atan2(c.start.y, c.start.x);
  for (size_t k = 1; k < recorded2.size(); ++k) {
    const float a = a0 + step * float(k); // negative n turns clockwise
    EXPECT_NEAR(recorded2[k].x, centre.x + r * std::cos(a), 2e-5f) << c.name << " k " << k;
    EXPECT_NEAR(recorded2[k].y, centre.y + r * std::sin(a), 2e-5f) << c.name << " k " << k;
  }
}

// A step of 24 per turn is 15°, so a quarter turn gives 90 / 15 = 6 points and the long way round
// 270 / 15 = 18. The half turn at 12 per turn gives 180 / 30 = 6. The end point is not counted.
INSTANTIATE_TEST_SUITE_P(Arcs, ArcCount,
                         ::testing::Values(ArcCase{"FullCircle", {2, 0}, {2, 0}, 24, 24},
                                           // The clockwise sweep of S to S is 6.2831855 − 6.283185: the start alone.
                                           ArcCase{"FullCircleClockwise", {2, 0}, {2, 0}, -24, 1},
                                           ArcCase{"QuarterTurn", {2, 0}, {0, 2}, 24, 6},
                                           ArcCase{"QuarterTurnClockwiseTakesTheLongWay", {2, 0}, {0, 2}, -24, 18},
                                           ArcCase{"HalfTurnVerticalStart", {0, 1.5f}, {0, -1.5f}, 12, 6},
                                           ArcCase{"ZeroStepsGiveTheStart", {2, 0}, {0, 2}, 0, 1},
                                           ArcCase{"StartOnTheCentre", {0, 0}, {0, 2}, 24, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(EmitArc3D, FullCircleLiesInThePlaneOfTheNormal)
{
  const cVector3D centre{1, 2, 3};
  const cVector3D normal{1, 1, 0};
  const cVector3D start{1 + 0.5f, 2 - 0.5f, 3 + 2}; // (0.5, −0.5, 2) ⟂ normal, radius √4.5
  recorded3.clear();
  EmitArc3D(16, centre, start, start, normal, Record3, nullptr);
  ASSERT_EQ(recorded3.size(), 16u);
  EXPECT_NEAR(recorded3[0].x, start.x, 1e-5f);
  EXPECT_NEAR(recorded3[0].y, start.y, 1e-5f);
  EXPECT_NEAR(recorded3[0].z, start.z, 1e-5f);
  const float r = std::sqrt(4.5f);
  // Starting from the last point makes the first comparison cover the gap that closes the circle.
  cVector3D previous = recorded3.back();
  for (const cVector3D &p : recorded3) {
    const cVector3D d = p - centre;
    EXPECT_NEAR(d.Length(), r, 1e-5f);
    EXPECT_NEAR(Dot(d, normal), 0, 1e-5f) << "in the plane";
    // Neighbours are 2π/16 apart, so their chord is 2r·sin(π/16), about 0.828 here.
    EXPECT_NEAR((p - previous).Length(), 2 * r * std::sin(std::numbers::pi_v<float> / 16), 1e-4f) << "even steps";
    previous = p;
  }
}

TEST(EmitArc3D, PositiveStepsTurnClockwiseSeenFromTheNormal)
{
  // Seen from the tip of (0, 0, −1) the quarter from +x to +y is clockwise: 2 points of 45°
  // (the 90° end is the next vertex). About (0, 0, 1) the same call takes the long way round.
  recorded3.clear();
  EmitArc3D(8, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, Record3, nullptr);
  ASSERT_EQ(recorded3.size(), 2u);
  EXPECT_NEAR(recorded3[1].x, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(recorded3[1].y, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(recorded3[1].z, 0, 1e-6f);
  recorded3.clear();
  EmitArc3D(8, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, Record3, nullptr);
  // The long way is 270° in steps of 45°, so six points. The first step goes to -45°, hence the
  // negative y below.
  ASSERT_EQ(recorded3.size(), 6u);
  EXPECT_NEAR(recorded3[1].y, -std::sqrt(0.5f), 1e-5f);
}

// The end point lies off the centre, so it is the zero radius at the start that stops the arc.
TEST(EmitArc3D, StartOnTheCentreEmitsNothing)
{
  recorded3.clear();
  EmitArc3D(24, {1, 1, 1}, {1, 1, 1}, {2, 1, 1}, {0, 0, 1}, Record3, nullptr);
  EXPECT_TRUE(recorded3.empty());
}

} // namespace
