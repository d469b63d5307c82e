// Float vectors: normalisation fallback, perpendiculars, 2D segment helpers, boxes.
#include "Vectors.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Vec3Normalize works in place, so `in` is copied before the call. `out` is checked even when `ok`
// is false, because a failed call still leaves a usable vector behind.
struct NormalizeCase {
  cVector3D in;
  cVector3D out;
  bool ok;
};

class Vec3NormalizeCases : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(Vec3NormalizeCases, ScalesOrFallsBack)
{
  cVector3D v = GetParam().in;
  EXPECT_EQ(Vec3Normalize(v), GetParam().ok);
  EXPECT_NEAR(v.x, GetParam().out.x, 1e-6f);
  EXPECT_NEAR(v.y, GetParam().out.y, 1e-6f);
  EXPECT_NEAR(v.z, GetParam().out.z, 1e-6f);
}

// The fallback 0.57735 is 1/√3 on each axis, so it is itself a unit vector. A length of 1e-8
// already counts as zero. In the last row the length is 5, which gives -3/5 and 4/5.
INSTANTIATE_TEST_SUITE_P(Table, Vec3NormalizeCases,
                         ::testing::Values(NormalizeCase{{0, 0, 0}, {0.57735f, 0.57735f, 0.57735f}, false},
                                           NormalizeCase{{1e-8f, 0, 0}, {0.57735f, 0.57735f, 0.57735f}, false},
                                           NormalizeCase{{2, 0, 0}, {1, 0, 0}, true},
                                           NormalizeCase{{0, -3, 4}, {0, -0.6f, 0.8f}, true}));

// For the same input (1,0,0) the in-place call gives (0,-1,0) and Vec3PerpendicularOf gives
// (0,1,0), so swapping one for the other flips the direction.
TEST(Vectors, PerpendicularsFollowTheAxisChoice)
{
  cVector3D v{1, 0, 0};
  EXPECT_TRUE(Vec3Perpendicular(v));
  EXPECT_EQ(v, (cVector3D{0, -1, 0}));
  cVector3D out;
  EXPECT_EQ(Vec3PerpendicularOf(out, {1, 0, 0}), (cVector3D{0, 1, 0}));
  EXPECT_EQ(Vec3PerpendicularOf(out, {0, 0, 1}), (cVector3D{1, 0, 0}));
}

// Over random directions the perpendicular is a unit vector orthogonal to the input.
TEST(Vectors, PerpendicularIsUnitAndOrthogonal)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-10, 10);
  for (int i = 0; i < 1000; ++i) {
    const cVector3D v{coord(rng), coord(rng), coord(rng)};
    cVector3D p;
    Vec3PerpendicularOf(p, v);
    EXPECT_NEAR(p.Length(), 1, 1e-5f) << ToString(v);
    // Since p has unit length, dividing by the length of v leaves the cosine of the angle, and one
    // tolerance fits short and long inputs alike.
    EXPECT_NEAR(Dot(p, v) / v.Length(), 0, 1e-5f) << ToString(v);
  }
}

TEST(Vectors, SegmentAngleHandlesVerticalAndEmptySegments)
{
  EXPECT_FLOAT_EQ(SegmentAngle2D({0, 0}, {0, 5}), kPi / 2);
  EXPECT_FLOAT_EQ(SegmentAngle2D({0, 0}, {0, -5}), -kPi / 2);
  // Two equal points give the same angle as a segment pointing straight down, so the result alone
  // cannot reveal an empty segment.
  EXPECT_FLOAT_EQ(SegmentAngle2D({1, 1}, {1, 1}), -kPi / 2);
  EXPECT_FLOAT_EQ(SegmentAngle2D({0, 0}, {-1, 0}), kPi);
  EXPECT_FLOAT_EQ(SegmentAngle2D({0, 0}, {1, 1}), kPi / 4);
}

TEST(Vectors, SegmentBoxesThatOnlyTouchDoNotOverlap)
{
  const cPoint2D a[2] = {{0, 0}, {1, 1}};
  const cPoint2D touching[2] = {{1, 0}, {2, 1}};
  // The end points come in falling y order, so the function has to sort each axis itself: y spans
  // -1 to 2 here and covers 0 to 1.
  const cPoint2D crossing[2] = {{0.5f, 2}, {0.6f, -1}};
  const cPoint2D above[2] = {{0, 1}, {1, 2}};
  EXPECT_FALSE(SegmentBoxesOverlap2D(a, touching));
  EXPECT_TRUE(SegmentBoxesOverlap2D(a, crossing));
  EXPECT_FALSE(SegmentBoxesOverlap2D(a, above));
}

TEST(Vectors, PointsNearUsesEveryAxis)
{
  // The limit is inclusive and applies per axis: this point is about 0.17 away in a straight line,
  // yet counts as near 0.1.
  EXPECT_TRUE(PointsNear3D({0, 0, 0}, {0.1f, -0.1f, 0.1f}, 0.1f));
  EXPECT_FALSE(PointsNear3D({0, 0, 0}, {0, 0, 0.2f}, 0.1f));
}

TEST(Vectors, BoundBoxStartsEmptyAndGrows)
{
  cBoundBox3D box;
  box.Add(1, 2, 3);
  EXPECT_FALSE(box.empty);
  EXPECT_EQ(box.minX, 1);
  EXPECT_EQ(box.maxZ, 3);
  box.Add(-1, 5, 3);
  box.Add(0, 0, 9);
  EXPECT_EQ(box.minX, -1);
  EXPECT_EQ(box.maxX, 1);
  EXPECT_EQ(box.minY, 0);
  EXPECT_EQ(box.maxY, 5);
  EXPECT_EQ(box.maxZ, 9);
  box.Reset();
  // Were an old extent to survive the reset, minX would stay -1 here instead of becoming 7.
  box.Add(7, 7, 7);
  EXPECT_EQ(box.minX, 7);
  EXPECT_EQ(box.maxX, 7);
}

TEST(Vectors, Point2DRecordIsTwoFloats)
{
  cMemArc arc;
  ASSERT_TRUE(Point2DSave({1.5f, -2}, arc));
  EXPECT_EQ(arc.Size(), 8u);
  // Writing leaves the position behind the 8 bytes, so it must go back to the start before
  // loading. The second load then finds no bytes left and must report failure.
  arc.Seek(0, 0);
  cPoint2D p;
  ASSERT_TRUE(Point2DLoad(p, arc));
  EXPECT_EQ(p, (cPoint2D{1.5f, -2}));
  EXPECT_FALSE(Point2DLoad(p, arc));
}

} // namespace
