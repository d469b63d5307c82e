// Vertex contours: the walkers' call sequences against a recording sink, the curved-vertex
// construction against the circle it follows, segment counts, expansion and the polyline sink.
#include "ContourExpansion.h"
#include "ProgramSettings.h"
#include "cCircuit.h"
#include "cCircuitPolyline3D1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes every sink call as text; a trailing '*' marks calls made while InCurveSpan() is raised.
template <typename T> class cRecordingSink : public cCircuit<T> {
public:
  using cCircuit<T>::cCircuit;
  // A fixed count keeps the expected texts independent of span length and of the units setting.
  // Circles are logged with 24, which shows that their count does not come from SpanSteps.
  static constexpr int kSteps = 7;

  // Flags and id are left out of the text, so tests that care about them must look at the vertices
  // themselves.
  std::string P(const T &v) const
  {
    std::ostringstream s;
    s << v.x << "," << v.y;
    if constexpr (std::is_same_v<T, cVertex3D>)
      s << "," << v.z;
    return s.str();
  }
  // The mark is read at the moment of the call, so a star shows when the walker raises and lowers
  // it, not merely that it did. The base class depends on T, hence the explicit this.
  void Log(const std::string &call) { calls.push_back(call + (this->InCurveSpan() ? "*" : "")); }

  void Vertex(const T &v) override { Log("V " + P(v)); }
  void Begin() override { Log("Begin"); }
  void NextContour() override { Log("Next"); }
  void End() override { Log("End"); }
  void BezierSpan(int n, const T &p0, const T &p1, const T &p2, const T &p3) override
  {
    Log("Bez " + std::to_string(n) + " " + P(p0) + " " + P(p1) + " " + P(p2) + " " + P(p3));
    // Each span overwrites the pair. Tests use it where the controls are computed floats that
    // would be awkward to match as text.
    controls = {p1, p2};
  }
  void ArcSpan(int n, const T &c, const T &s, const T &e) override
  {
    Log("Arc " + std::to_string(n) + " " + P(c) + " " + P(s) + " " + P(e));
  }
  // Logging the request proves that the walker asks for the count before it emits the span, and
  // with which vertex index.
  int SpanSteps(int index, const T &, const T &, const T &, const T &) override
  {
    Log("Steps " + std::to_string(index));
    return kSteps;
  }

  std::vector<std::string> calls;
  std::vector<T> controls; // inner controls of the last span
};

using Strings = std::vector<std::string>;

cVertex3D V3(float x, float y, float z = 0, uint16_t flags = 0, uint16_t id = 0)
{
  return {x, y, z, flags, id};
}
cVertex2D V2(float x, float y, uint16_t flags = 0, uint16_t id = 0)
{
  return {x, y, flags, id};
}

// Runs the closed 3D walk and returns its call log. The sink gets only a pointer and a count, so
// the vector has to outlive it, as the parameter does here.
Strings Closed(const std::vector<cVertex3D> &v)
{
  cRecordingSink<cVertex3D> sink(v.data(), int(v.size()));
  sink.Run();
  EXPECT_FALSE(sink.InCurveSpan()) << "lowered after the walk";
  return sink.calls;
}
// Open counterpart of Closed, so that one vertex list can be put through both walks and the logs
// compared.
Strings Open3D(const std::vector<cVertex3D> &v)
{
  cRecordingSink<cVertex3D> sink(v.data(), int(v.size()));
  sink.RunOpen3D();
  return sink.calls;
}

// ---- closed walk -------------------------------------------------------------------------------------

TEST(cCircuitRun, BezierSpanClosesTheContourOnItsFirstVertex)
{
  // The span starts at index 1 and takes 2 and 3 as inner controls, so its end would be index 4,
  // which wraps to index 0. That vertex already opened the contour and is not emitted again.
  const std::vector<cVertex3D> v = {V3(0, 0), V3(1, 0, 0, kVertexBezier), V3(2, 1), V3(0, 2)};
  EXPECT_EQ(Closed(v), (Strings{"Begin", "V 0,0,0", "Steps 1*", "Bez 7 1,0,0 2,1,0 0,2,0 0,0,0*", "End"}));
  // Open, the span does not fit (it would need three vertices after B): four plain vertices.
  EXPECT_EQ(Open3D(v), (Strings{"Begin", "V 0,0,0", "V 1,0,0", "V 2,1,0", "V 0,2,0", "End"}));
}

TEST(cCircuitRun, BezierSpanEndIsWalkedAsTheNextVertex)
{
  // The span uses indices 0 to 3 and the walk resumes at 3, not 4. A sink therefore receives (3,0)
  // twice, as the span's end and as a plain vertex, and must allow for that. Nothing wraps here,
  // so both walks agree.
  const std::vector<cVertex3D> v = {V3(0, 0, 0, kVertexBezier), V3(1, 1), V3(2, 1), V3(3, 0), V3(3, -2)};
  EXPECT_EQ(Closed(v), (Strings{"Begin", "Steps 0*", "Bez 7 0,0,0 1,1,0 2,1,0 3,0,0*", "V 3,0,0", "V 3,-2,0", "End"}));
  EXPECT_EQ(Open3D(v), (Strings{"Begin", "Steps 0*", "Bez 7 0,0,0 1,1,0 2,1,0 3,0,0*", "V 3,0,0", "V 3,-2,0", "End"}));
}

// From either of the last two vertices the span would have to run past the contour's first vertex.
// The closed walk then drops the flagged vertex altogether, whereas the open walk emits a Bezier
// start that does not fit as a plain vertex.
TEST(cCircuitRun, BezierStartOnTheLastTwoVerticesIsSkipped)
{
  EXPECT_EQ(Closed({V3(0, 0), V3(1, 0), V3(1, 1, 0, kVertexBezier), V3(0, 1)}),
            (Strings{"Begin", "V 0,0,0", "V 1,0,0", "V 0,1,0", "End"}));
  EXPECT_EQ(Closed({V3(0, 0), V3(1, 0), V3(1, 1), V3(0, 1, 0, kVertexBezier)}),
            (Strings{"Begin", "V 0,0,0", "V 1,0,0", "V 1,1,0", "End"}));
}

TEST(cCircuitRun, CurvedFirstVertexTakesTheContoursLastAsPredecessor)
{
  // Square (0,0) (4,0) (4,4) (0,4) with the first corner curved: the span from (0,0) to (4,0)
  // leaves (0,0) along the incoming edge (0,4)→(0,0), i.e. straight down.
  const std::vector<cVertex3D> v = {V3(0, 0, 0, kVertexCurved), V3(4, 0), V3(4, 4), V3(0, 4)};
  cRecordingSink<cVertex3D> sink(v.data(), 4);
  sink.Run();
  ASSERT_EQ(sink.calls.size(), 7u);
  // There is no star here: the closed walk does not raise the mark for a curved vertex, although
  // it does for a Bezier start.
  EXPECT_EQ(sink.calls[1], "Steps 0");
  // Only the start point is compared as text, since the controls after it are computed. The twelve
  // characters reach up to and including the space behind the point.
  EXPECT_EQ(sink.calls[2].substr(0, 12), "Bez 7 0,0,0 ");
  EXPECT_EQ(sink.calls[3], "V 4,0,0");
  ASSERT_EQ(sink.controls.size(), 2u);
  EXPECT_NEAR(sink.controls[0].x, 0, 1e-5f) << "first control on the line of the incoming edge";
  EXPECT_LT(sink.controls[0].y, 0) << "ahead of the vertex in the direction of travel";
}

// The first vertex is the centre and the second a point on the circle. That point is passed as
// both start and end of the arc, which stands for a full turn. The 24 is the step count chosen by
// the walker.
TEST(cCircuitRun, TwoVertexContourAfterASquareIsAFullCircle)
{
  const std::vector<cVertex3D> v = {V3(0, 0), V3(1, 0), V3(1, 1), V3(0, 1), V3(5, 5, 0, kVertexContourStart), V3(6, 5)};
  EXPECT_EQ(Closed(v),
            (Strings{"Begin", "V 0,0,0", "V 1,0,0", "V 1,1,0", "V 0,1,0", "Next", "Arc 24 5,5,0 6,5,0 6,5,0*", "End"}));
}

// A two-vertex contour becomes a circle only when enough vertices precede it: starts at index 0
// and 2 emit nothing, while other tests here get circles from starts at 3 and 4.
TEST(cCircuitRun, ShortArraysAndShortContoursEmitNothing)
{
  EXPECT_EQ(Closed({V3(0, 0), V3(1, 0)}), Strings{}) << "no End either";
  EXPECT_EQ(Closed({}), Strings{});
  // Two-vertex contours starting at index 0 or 2 are not circles.
  EXPECT_EQ(Closed({V3(0, 0), V3(1, 0), V3(2, 0, 0, kVertexContourStart), V3(3, 0)}), Strings{});
}

// The flagged vertex stays in the running contour as an ordinary point. ExpandContours3D treats
// the same layout differently: it splits there and drops the lone vertex.
TEST(cCircuitRun, ContourFlagOnTheLastVertexStartsNoContour)
{
  EXPECT_EQ(Closed({V3(0, 0), V3(1, 0), V3(1, 1), V3(0, 1, 0, kVertexContourStart)}),
            (Strings{"Begin", "V 0,0,0", "V 1,0,0", "V 1,1,0", "V 0,1,0", "End"}));
}

// Begin has to wait for the first contour that really emits something, and Next belongs only
// between two such contours. That is why the circle follows Begin directly.
TEST(cCircuitRun, ACircleAfterOnlyShortContoursBeginsAndEndsTheWalk)
{
  // Contours [0,1) [1,2) [2,3) emit nothing; the circle [3,5) used to get NextContour without a
  // Begin and no End, leaving a drawing sink's primitive open.
  EXPECT_EQ(Closed({V3(0, 0), V3(1, 0, 0, kVertexContourStart), V3(2, 0, 0, kVertexContourStart),
                    V3(3, 0, 0, kVertexContourStart), V3(4, 0)}),
            (Strings{"Begin", "Arc 24 3,0,0 4,0,0 4,0,0*", "End"}));
}

TEST(cCircuitRun, TwoDimensionalWalkMarksNoCurveSpans)
{
  // The first contour ends before index 4, so the span from index 1 wraps to (0,0) and does not
  // reach into the circle's vertices.
  const std::vector<cVertex2D> v = {V2(0, 0), V2(1, 0, kVertexBezier),       V2(2, 1),
                                    V2(0, 2), V2(5, 5, kVertexContourStart), V2(6, 5)};
  cRecordingSink<cVertex2D> sink(v.data(), int(v.size()));
  // The calls come in the same order as in the 3D walk, but without stars, so a 2D sink cannot
  // rely on InCurveSpan().
  sink.Run2D();
  EXPECT_EQ(sink.calls,
            (Strings{"Begin", "V 0,0", "Steps 1", "Bez 7 1,0 2,1 0,2 0,0", "Next", "Arc 24 5,5 6,5 6,5", "End"}));
}

// ---- open walks --------------------------------------------------------------------------------------

TEST(cCircuitRunOpen, PenUpAndContourFlagsStartAFurtherStrip)
{
  // Next comes before the flagged vertex, which makes (2,0) the first point of the new strip and
  // leaves no line from (1,0) to it.
  const std::vector<cVertex2D> v = {V2(0, 0), V2(1, 0), V2(2, 0, kVertexPenUp), V2(3, 0), V2(4, 0)};
  cRecordingSink<cVertex2D> sink(v.data(), 5);
  sink.RunOpen2D();
  EXPECT_EQ(sink.calls, (Strings{"Begin", "V 0,0", "V 1,0", "Next", "V 2,0", "V 3,0", "V 4,0", "End"}));
  // On the first or last vertex the flags start nothing.
  const std::vector<cVertex2D> w = {V2(0, 0, kVertexPenUp), V2(1, 0), V2(2, 0, kVertexContourStart)};
  cRecordingSink<cVertex2D> edge(w.data(), 3);
  edge.RunOpen2D();
  EXPECT_EQ(edge.calls, (Strings{"Begin", "V 0,0", "V 1,0", "V 2,0", "End"}));
}

TEST(cCircuitRunOpen, ReplacementPointsForTheEnds)
{
  const std::vector<cVertex2D> v = {V2(0, 0), V2(1, 0), V2(2, 0)};
  // Only the coordinates of the two ends are replaced; the middle vertex passes through and the
  // array is left alone. Both pointers may be omitted, as the other tests do.
  const cPoint2D first{-1, -1}, last{9, 9};
  cRecordingSink<cVertex2D> sink(v.data(), 3);
  sink.RunOpen2D(&first, &last);
  EXPECT_EQ(sink.calls, (Strings{"Begin", "V -1,-1", "V 1,0", "V 9,9", "End"}));
}

// A curved vertex needs a neighbour on both sides to define its circle. An open strip has none
// before its first vertex or after its last, so both are emitted as points.
TEST(cCircuitRunOpen, CurvedVerticesAtTheEndsAreWalkedPlain)
{
  const std::vector<cVertex3D> v = {V3(0, 0, 0, kVertexCurved), V3(1, 0), V3(2, 1, 0, kVertexCurved)};
  // (The vertex before the curved last one is still marked: its successor carries the flag.)
  EXPECT_EQ(Open3D(v), (Strings{"Begin", "V 0,0,0", "V 1,0,0*", "V 2,1,0", "End"}));
}

TEST(cCircuitRunOpen, TheVertexBeforeACurvedOneIsMarkedInThe3DWalk)
{
  const std::vector<cVertex3D> v = {V3(-1, 0), V3(0, 0, 0, kVertexCurved), V3(1, 1), V3(2, 1)};
  const Strings calls = Open3D(v);
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[1], "V -1,0,0*");
  EXPECT_EQ(calls[2], "Steps 1*"); // raised until the span call is over
  EXPECT_EQ(calls[3].substr(0, 12), "Bez 7 0,0,0 ");
  EXPECT_EQ(calls[3].back(), '*');
  EXPECT_EQ(calls[4], "V 1,1,0");
  EXPECT_EQ(calls[5], "V 2,1,0");
}

// The closed walk stays silent on an empty array, while the open one still sends the pair, so a
// sink may see Begin and End with nothing in between.
TEST(cCircuitRunOpen, EmptyArrayStillBeginsAndEnds)
{
  cRecordingSink<cVertex3D> sink(nullptr, 0);
  sink.RunOpen3D();
  EXPECT_EQ(sink.calls, (Strings{"Begin", "End"}));
}

// ---- curved vertices ---------------------------------------------------------------------------------

TEST(CurvedVertexControls, QuarterTurn)
{
  cVector3D c1, c2;
  float angle = 0;
  // The circle has radius 1 about (0,1). A quarter arc needs handles of 4/3·tan(22.5°) ≈ 0.5523,
  // so c1 lies that far along x, and c2 that far below (1,1), at 1 - 0.5523 = 0.4477. The reported
  // π/4 is the angle between the incoming direction (1,0) and the chord (1,1).
  ASSERT_TRUE(CurvedVertexControls({-1, 0, 0}, {0, 0, 0}, {1, 1, 0}, c1, c2, &angle));
  EXPECT_NEAR(c1.x, 0.5523f, 1e-4f);
  EXPECT_NEAR(c1.y, 0, 1e-5f);
  EXPECT_NEAR(c2.x, 1, 1e-5f);
  EXPECT_NEAR(c2.y, 0.4477f, 1e-4f);
  EXPECT_NEAR(angle, std::numbers::pi_v<float> / 4, 1e-5f);
}

// Points on one line have no circle through them, and when the first two coincide there is no
// incoming direction either. Callers must check the result before using the controls.
TEST(CurvedVertexControls, CollinearPointsFail)
{
  cVector3D c1, c2;
  EXPECT_FALSE(CurvedVertexControls({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, c1, c2));
  EXPECT_FALSE(CurvedVertexControls({0, 0, 0}, {0, 0, 0}, {2, 2, 2}, c1, c2));
}

// The chord (2,0) is at right angles to the incoming direction (0,1), which makes the arc exactly
// half a circle of radius 1 about (1,0). The handle length 4/3·tan(45°) is 4/3, and both handles
// point along +y. The angle reported here is π.
TEST(CurvedVertexControls, HalfCircleUsesHandlesOfFourThirdsTheRadius)
{
  cVector3D c1, c2;
  float angle = 0;
  ASSERT_TRUE(CurvedVertexControls({0, -1, 0}, {0, 0, 0}, {2, 0, 0}, c1, c2, &angle));
  EXPECT_NEAR(c1.x, 0, 1e-5f);
  EXPECT_NEAR(c1.y, 4.0f / 3, 1e-5f);
  EXPECT_NEAR(c2.x, 2, 1e-5f);
  EXPECT_NEAR(c2.y, 4.0f / 3, 1e-5f);
  EXPECT_FLOAT_EQ(angle, std::numbers::pi_v<float>);
}

TEST(CurvedVertexControls, SpanIsTangentAndItsMidpointLiesOnTheCircle)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-5, 5);
  int checked = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const cVector3D A{coord(rng), coord(rng), coord(rng)}, V{coord(rng), coord(rng), coord(rng)},
        B{coord(rng), coord(rng), coord(rng)};
    const cVector3D t = V - A, chord = B - V;
    if (Dot(t, chord) < 0.5f || Cross(t, chord).Length() < 0.5f)
      continue; // turns of less than half a circle, away from the degenerate ones
    cVector3D c1, c2;
    ASSERT_TRUE(CurvedVertexControls(A, V, B, c1, c2));
    // Independent centre: V + r·n with n ⟂ t in the plane, |O − V| = |O − B|.
    const cVector3D planeNormal = Cross(t, chord);
    // This direction lies in the plane of the three points, at right angles to t and on the
    // chord's side, so the radius below comes out positive.
    cVector3D n = Cross(planeNormal, t);
    n = n * (1 / n.Length());
    // Setting |chord - r·n| equal to r and squaring gives chord² = 2r(n·chord), which is solved
    // for r here.
    const float r = Dot(chord, chord) / (2 * Dot(n, chord));
    const cVector3D O = V + n * r;
    // A cubic Bezier at parameter one half is (P0 + 3·P1 + 3·P2 + P3) / 8.
    const cVector3D mid = (V + c1 * 3 + c2 * 3 + B) * 0.125f;
    EXPECT_NEAR((mid - O).Length(), std::fabs(r), 2e-3f * (1 + std::fabs(r))) << "trial " << trial;
    // A zero cross product shows only that the handle is parallel to the incoming edge; the sign
    // check after it rules out one pointing backwards.
    EXPECT_NEAR(Cross(c1 - V, t).Length(), 0, 2e-3f * (1 + t.Length() * (c1 - V).Length())) << "trial " << trial;
    EXPECT_GT(Dot(c1 - V, t), 0) << "leaves in the direction of travel";
    ++checked;
  }
  // Guards against a filter that skips nearly every trial, which would let the test pass without
  // having checked anything.
  EXPECT_GT(checked, 30);
}

// ---- segment counts ----------------------------------------------------------------------------------

struct SegmentCase {
  float length;
  int units;
  int expected;
};

class SegmentCount : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentCount, FromTheControlPolygonLength)
{
  // The legs measure a half, a quarter and a quarter of the length, so they add up to it exactly
  // while each runs along a different axis.
  const auto [length, units, expected] = GetParam();
  // A control polygon of three legs along x, y and z.
  const cVector3D p0{0, 0, 0}, p1{length / 2, 0, 0}, p2{length / 2, length / 4, 0},
      p3{length / 2, length / 4, length / 4};
  EXPECT_EQ(CurveSegmentCount(p0, p1, p2, p3, units), expected);
}

// The results stay between 4 and 36: lengths 0 and 2 give the lower bound, 40 and 1e30 in units 0
// the upper. NAN also has to end at 36, although it fails every ordered comparison. Units matter
// too: length 40 drops from 36 to 5 in units 2.
INSTANTIATE_TEST_SUITE_P(Lengths, SegmentCount,
                         ::testing::Values(SegmentCase{2, 0, 4}, SegmentCase{40, 0, 36}, SegmentCase{40, 2, 5},
                                           SegmentCase{10, 0, 12}, SegmentCase{10, 1, 12}, SegmentCase{28.8f, 0, 36},
                                           SegmentCase{0, 0, 4}, SegmentCase{1e30f, 0, 36}, SegmentCase{NAN, 0, 36}));

TEST(CurveSegmentCount, ReadsTheUnitsSetting)
{
  // The settings object is shared by the whole process, so the old value is put back at the end.
  // The checks are EXPECT rather than ASSERT, which lets a failure still reach the restoring line.
  const int saved = ProgramSettings().units;
  ProgramSettings().units = 2;
  EXPECT_EQ(CurveSegmentCount({0, 0, 0}, {40, 0, 0}, {40, 0, 0}, {40, 0, 0}), 5);
  ProgramSettings().units = 0;
  EXPECT_EQ(CurveSegmentCount({0, 0, 0}, {40, 0, 0}, {40, 0, 0}, {40, 0, 0}), 36);
  ProgramSettings().units = saved;
}

// ---- expansion ---------------------------------------------------------------------------------------

TEST(ExpandContour, BezierSpanBecomesPointsCarryingTheStartsFlagsAndId)
{
  const std::vector<cVertex3D> in = {V3(0, 0), V3(1, 0), V3(2, 0, 0, kVertexBezier | kVertexPenUp, 42),
                                     V3(3, 1), V3(4, 1), V3(5, 0, 0, 0, 9)};
  std::vector<cVertex3D> out;
  ExpandContour3D(in, 0, 6, out);
  const int n = CurveSegmentCount({2, 0, 0}, {3, 1, 0}, {4, 1, 0}, {5, 0, 0});
  // Three points up to and including the span's start, n - 1 points inside the span, then its end
  // vertex. The two inner controls do not appear in the output.
  ASSERT_EQ(int(out.size()), 3 + (n - 1) + 1);
  EXPECT_EQ(out[2].flags, kVertexBezier | kVertexPenUp);
  for (int k = 3; k < 3 + n - 1; ++k) {
    EXPECT_EQ(out[k].flags, kVertexBezier | kVertexPenUp) << k;
    EXPECT_EQ(out[k].id, 42) << k;
    EXPECT_GT(out[k].x, 2);
    EXPECT_LT(out[k].x, 5);
  }
  // The end point is the input's own vertex and keeps its id 9 instead of inheriting 42 from the
  // start.
  EXPECT_EQ(out.back().x, 5);
  EXPECT_EQ(out.back().id, 9);
}

TEST(ExpandContour, CurvedVertexFollowsItsCircle)
{
  // Quarter turn at (0, 0) from (−1, 0) to (1, 1): the circle of radius 1 about (0, 1).
  const std::vector<cVertex3D> in = {V3(-1, 0), V3(0, 0, 0, kVertexCurved), V3(1, 1)};
  std::vector<cVector3D> out;
  ExpandContourToPoints3D(in, 0, 3, out);
  ASSERT_GT(out.size(), 5u);
  // The loop leaves out the first point, which lies on the straight part before the arc at
  // distance √2 from the centre. The tolerance is needed because a cubic span only approximates a
  // circle.
  for (size_t k = 1; k + 1 < out.size(); ++k)
    EXPECT_NEAR((out[k] - cVector3D{0, 1, 0}).Length(), 1, 3e-3f) << k;
  EXPECT_EQ(out.back(), (cVector3D{1, 1, 0}));
}

TEST(ExpandContours, SplitsAtContourFlagsThreeOrMoreAfterTheStart)
{
  // The flag sits at index 2, so splitting there would leave a first contour of only two vertices.
  // The closed walk does split at such flags, so the two can divide the same array differently.
  std::vector<cVertex2D> in = {V2(0, 0), V2(1, 0), V2(1, 1, kVertexContourStart), V2(0, 1), V2(5, 5), V2(6, 5)};
  std::vector<std::vector<cVertex2D>> out;
  ExpandContours2D(in, out);
  ASSERT_EQ(out.size(), 1u) << "a flag two vertices after the start does not split";
  EXPECT_EQ(out[0].size(), 6u);

  in[2].flags = 0;
  in[3].flags = kVertexContourStart;
  // The same output vector is used again, and the expected size of 2 shows that earlier results
  // are replaced and not appended to.
  ExpandContours2D(in, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].size(), 3u);
  EXPECT_EQ(out[1].size(), 3u);

  // A last contour of one vertex is dropped.
  const std::vector<cVertex3D> tail = {V3(0, 0), V3(1, 0), V3(1, 1), V3(9, 9, 0, kVertexContourStart)};
  std::vector<std::vector<cVertex3D>> out3;
  ExpandContours3D(tail, out3);
  ASSERT_EQ(out3.size(), 1u);
  EXPECT_EQ(out3[0].size(), 3u);
}

// ---- the polyline sink -------------------------------------------------------------------------------

TEST(cCircuitPolyline3D1, ContoursBecomePolylinesWith36PointsPerSpan)
{
  const std::vector<cVertex3D> v = {V3(0, 0), V3(4, 0, 0, kVertexBezier),        V3(5, 2), V3(3, 4),
                                    V3(0, 4), V3(10, 0, 0, kVertexContourStart), V3(12, 0)};
  std::vector<std::vector<cVector3D>> out;
  // The sink writes into `out` through the pointer, so the vector must stay alive during the walk.
  // The vector {0,0,1} is perpendicular to the plane z = 0 in which the circle's points are
  // expected.
  cCircuitPolyline3D1 sink(v.data(), int(v.size()), {0, 0, 1}, &out);
  sink.Run();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].size(), 1u + 36u + 1u); // (0,0), the span from (4,0), then (0,4)
  // The 36 span points begin with the start vertex itself and stop short of the end. The end then
  // arrives once, as the next plain vertex, giving 38 points in all.
  EXPECT_EQ(out[0][1], (cVector3D{4, 0, 0}));
  EXPECT_EQ(out[0].back(), (cVector3D{0, 4, 0}));
  // The walker asks for 24 arc steps, as the recorded calls show, but this sink produces 36
  // points. They lie around (10,0) at radius 2, the distance to the second vertex (12,0).
  ASSERT_EQ(out[1].size(), 36u);
  for (const cVector3D &p : out[1]) {
    EXPECT_NEAR((p - cVector3D{10, 0, 0}).Length(), 2, 1e-5f);
    EXPECT_NEAR(p.z, 0, 1e-6f);
  }
}

} // namespace
