// Footprints of the plan view's placement: overlaps against an independent polygon library
// (Clipper) on random pairs, the snaps against corners and walls with offsets worked out by hand,
// and the footprints of a walls element's segments and openings.
#include "PlacementFootprints.h"

#include "TestAtoms.h"
#include "cAtomWalls3D.h"

#include <polyclipping/clipper.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

Footprint Rect(double u, double v, double halfWidth, double halfDepth, double turn, cAtom *element = nullptr)
{
  Footprint f;
  f.element = element;
  f.turn = turn;
  f.centre[0] = float(u);
  f.centre[1] = float(v);
  f.halfWidth = float(halfWidth);
  f.halfDepth = float(halfDepth);
  f.bottom = 0;
  f.top = 100;
  return f;
}

// The rectangle shrunk by `tol` on its own axes, as a Clipper path at a fixed scale.
constexpr double kScale = 1e6;
ClipperLib::Path Shrunk(const Footprint &f, double tol)
{
  Footprint s = f;
  s.halfWidth = float(f.halfWidth - tol);
  s.halfDepth = float(f.halfDepth - tol);
  ClipperLib::Path path;
  for (int i : {0, 1, 3, 2}) {
    double p[2];
    s.Corner(i, p);
    path.push_back({ClipperLib::cInt(std::llround(p[0] * kScale)), ClipperLib::cInt(std::llround(p[1] * kScale))});
  }
  return path;
}

double IntersectionArea(const Footprint &a, const Footprint &b, double tol)
{
  ClipperLib::Clipper clipper;
  clipper.AddPath(Shrunk(a, tol), ClipperLib::ptSubject, true);
  clipper.AddPath(Shrunk(b, tol), ClipperLib::ptClip, true);
  ClipperLib::Paths out;
  clipper.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  double area = 0;
  for (const auto &path : out)
    area += std::fabs(ClipperLib::Area(path));
  return area / (kScale * kScale);
}

TEST(PlacementFootprints, OverlapsAgreesWithClippersIntersectionOnRandomPairs)
{
  std::mt19937 random(47);
  std::uniform_real_distribution<double> position(-60, 60), size(0.5, 40), turn(-kPi, kPi), tolerance(0, 3);
  int overlapping = 0, apart = 0;
  for (int n = 0; n < 3000; ++n) {
    const Footprint a = Rect(position(random), position(random), size(random), size(random), turn(random));
    const Footprint b = Rect(position(random), position(random), size(random), size(random), turn(random));
    // Without tolerance the test is exact: a shared area means overlap; an overlap means a shared
    // area once both grow by a hair (touching edges count).
    const bool overlaps = a.Overlaps(b, 0);
    EXPECT_EQ(overlaps, b.Overlaps(a, 0));
    if (IntersectionArea(a, b, 0) > 1e-6) {
      EXPECT_TRUE(overlaps) << n;
    }
    if (overlaps) {
      EXPECT_GT(IntersectionArea(a, b, -1e-4), 0) << n;
    }
    (overlaps ? overlapping : apart)++;
    // A tolerance shrinks each rectangle on the axes it is tested on: between both shrunk and
    // neither shrunk.
    const double tol = std::min({tolerance(random), a.halfWidth * 0.9, a.halfDepth * 0.9, b.halfWidth * 0.9,
                                 b.halfDepth * 0.9});
    const bool shrunk = a.Overlaps(b, tol);
    if (IntersectionArea(a, b, tol) > 1e-6) {
      EXPECT_TRUE(shrunk) << n << " tol " << tol;
    }
    if (shrunk) {
      EXPECT_TRUE(overlaps) << n << " tol " << tol;
    }
  }
  EXPECT_GT(overlapping, 300);
  EXPECT_GT(apart, 300);
}

TEST(PlacementFootprints, ParallelTurnsMeasureToTheNearestMultipleOfPi)
{
  EXPECT_TRUE(ParallelTurns(kPi - 0.005, 0)) << "a difference just under pi is parallel";
  EXPECT_TRUE(ParallelTurns(-kPi + 0.005, 0));
  EXPECT_TRUE(ParallelTurns(2 * kPi + 0.003, 0.001));
  EXPECT_FALSE(ParallelTurns(kPi / 2, 0));
  EXPECT_FALSE(ParallelTurns(0.02, 0));
}

class PlacementSnap : public testing::Test {
protected:
  void SetUp() override
  {
    walls.outline = {{0, 0, 0}, {100, 0, 0}};
  }
  cAtomWalls3D walls; // what a wall footprint stands for
  cPointAtom cabinet; // another element
};

TEST_F(PlacementSnap, ACabinetInAParallelWallEndsFlushWithTheFaceOnItsCentresSide)
{
  // The wall runs along u, 20 thick (v from -10 to 10); the cabinet is 60 x 40.
  const std::vector<Footprint> others = {Rect(0, 0, 100, 10, 0, &walls)};
  const struct {
    double v;
    double out[2];
  } cases[] = {{25, {0, 5}}, {-25, {0, -5}}, {12, {0, 18}}};
  for (const auto &c : cases) {
    double out[2] = {9, 9};
    ASSERT_TRUE(SnapToWalls(Rect(0, c.v, 30, 20, 0), others, out)) << c.v;
    EXPECT_NEAR(out[0], c.out[0], 1e-5) << c.v;
    EXPECT_NEAR(out[1], c.out[1], 1e-5) << c.v;
  }
  // A cabinet turned by a half turn stands parallel as well.
  double out[2];
  ASSERT_TRUE(SnapToWalls(Rect(0, 25, 30, 20, kPi), others, out));
  EXPECT_NEAR(out[1], 5, 1e-5);
  EXPECT_FALSE(SnapToWalls(Rect(0, 30, 30, 20, 0), others, out)) << "touching is no overlap";
}

TEST_F(PlacementSnap, InACornerItIsPushedOffTheFirstWallAndSlidAlongItOffTheSecond)
{
  // W along u (v from -10 to 10) and P across it (u from 40 to 60); the cabinet spans u -5..55,
  // v 5..45: 5 off W, then 15 along W off P.
  std::vector<Footprint> others = {Rect(0, 0, 100, 10, 0, &walls), Rect(50, 50, 50, 10, kPi / 2, &walls)};
  double out[2];
  ASSERT_TRUE(SnapToWalls(Rect(25, 25, 30, 20, 0), others, out));
  EXPECT_NEAR(out[0], -15, 1e-5);
  EXPECT_NEAR(out[1], 5, 1e-5);

  // W drawn the other way, a hair short of a half turn: still parallel to the cabinet, so the
  // same slide comes out, now along W's slight slope (a remainder of fmod missed W and gave only
  // the push off W, leaving the cabinet in P).
  others[0].turn = kPi - 0.005;
  ASSERT_TRUE(SnapToWalls(Rect(25, 25, 30, 20, 0), others, out));
  EXPECT_NEAR(out[0], -15.0, 1e-3);
  EXPECT_NEAR(out[1], 5.0249 + 0.0751, 1e-3);
}

TEST_F(PlacementSnap, AWallParallelToTheFirstGivesNoSlide)
{
  // A second wall parallel to W 10 beyond it: the slide along W that would clear it divides by
  // cos(m) = 0 and flung the cabinet some 10^17 away; it is left out.
  const std::vector<Footprint> others = {Rect(0, 0, 100, 10, 0, &walls), Rect(0, 30, 100, 10, 0, &walls)};
  double out[2];
  ASSERT_TRUE(SnapToWalls(Rect(0, 15, 30, 20, 0), others, out));
  EXPECT_NEAR(out[0], 0, 1e-5);
  EXPECT_NEAR(out[1], 15, 1e-5);
}

TEST_F(PlacementSnap, ACabinetOverlappingAnotherMovesItsNearestCornerOntoTheOthers)
{
  // Corners (25, 15) of the moving one and (30, 20) of the other are the nearest pair.
  std::vector<Footprint> others = {Rect(0, 0, 30, 20, 0, &cabinet)};
  double out[2];
  EXPECT_EQ(NearestCorner(Rect(55, 35, 30, 20, 0), others, out), &others[0]);
  EXPECT_NEAR(out[0], 5, 1e-5);
  EXPECT_NEAR(out[1], 5, 1e-5);
  // Walls take no part (only their openings do); nor does what does not overlap.
  others[0].element = &walls;
  EXPECT_EQ(NearestCorner(Rect(55, 35, 30, 20, 0), others, out), nullptr);
  others[0].opening = 1;
  EXPECT_EQ(NearestCorner(Rect(55, 35, 30, 20, 0), others, out), &others[0]);
  EXPECT_EQ(NearestCorner(Rect(70, 35, 30, 20, 0), others, out), nullptr);
}

TEST_F(PlacementSnap, PushOutLeavesADepthlessFootprintAlone)
{
  double out[2];
  EXPECT_FALSE(Rect(0, 0, 5, 5, 0).PushOut(Rect(0, 0, 100, 0, 0, &walls), out));
  ASSERT_TRUE(Rect(0, 0, 5, 5, 0).PushOut(Rect(0, 3, 100, 4, 0.5, &walls), out));
}

TEST(PlacementWalls, SegmentsAndOpeningsGiveTheirFootprints)
{
  cAtomWalls3D walls;
  walls.outline = {{0, 0, 0}, {200, 0, 0}, {200, 200, 0}};
  walls.thickness = 25;
  walls.height = 250;
  WallOpening door;
  door.segment = 0;
  door.position = 50;
  door.width = 80;
  door.height = 200;
  walls.openings.push_back(std::move(door));
  WallOpening window;
  window.segment = 1;
  window.position = 20;
  window.width = 100;
  window.sill = 120;
  window.height = 100;
  walls.openings.push_back(std::move(window));

  Footprint selection = Rect(0, 0, 10, 10, 0);
  selection.bottom = 0;
  selection.top = 90; // the window from 120 up lies above it
  std::vector<Footprint> out;
  AppendWallFootprints(walls, selection, out);
  ASSERT_EQ(out.size(), 3u) << "two segments (the line is open) and the door";
  // Along x, the thickness towards -z: plan centre (100, 12.5).
  EXPECT_NEAR(out[0].turn, 0, 1e-7);
  EXPECT_NEAR(out[0].centre[0], 100, 1e-4);
  EXPECT_NEAR(out[0].centre[1], 12.5, 1e-4);
  EXPECT_NEAR(out[0].halfWidth, 100, 1e-4);
  EXPECT_NEAR(out[0].halfDepth, 12.5, 1e-4);
  EXPECT_EQ(out[0].bottom, 0);
  EXPECT_EQ(out[0].top, 250);
  EXPECT_EQ(out[0].element, &walls);
  EXPECT_EQ(out[0].opening, 0);
  // The door: 50 + 40 along the segment, the segment's depth, its own height.
  EXPECT_EQ(out[1].opening, 1);
  EXPECT_NEAR(out[1].centre[0], 90, 1e-4);
  EXPECT_NEAR(out[1].centre[1], 12.5, 1e-4);
  EXPECT_NEAR(out[1].halfWidth, 40, 1e-4);
  EXPECT_NEAR(out[1].halfDepth, 12.5, 1e-4);
  EXPECT_NEAR(out[1].top, 200, 1e-4);
  // Along +z (towards -v), the thickness towards +x: face angle -pi/2, plan centre (212.5, -100).
  EXPECT_NEAR(out[2].turn, -kPi / 2, 1e-6);
  EXPECT_NEAR(out[2].centre[0], 212.5, 1e-3);
  EXPECT_NEAR(out[2].centre[1], -100, 1e-3);
  EXPECT_NEAR(out[2].halfWidth, 100, 1e-3);

  // The window within the selection's heights; closed: the closing segment; a gap: none.
  selection.top = 200;
  walls.flags |= cAtomWalls3D::kClosed;
  walls.outline[0].flags = kWallGap;
  out.clear();
  AppendWallFootprints(walls, selection, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].opening, 0);
  EXPECT_EQ(out[1].opening, 1);
  EXPECT_NEAR(out[1].centre[1], -70, 1e-3) << "20 + 50 along the second segment";
  EXPECT_NEAR(out[1].bottom, 120, 1e-3);
  EXPECT_NEAR(out[2].halfWidth, std::hypot(200.0, 200.0) / 2, 1e-3) << "the closing segment";
}

} // namespace
