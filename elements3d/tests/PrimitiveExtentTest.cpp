// Bounds of every primitive against surface samples under random (mirrored, sheared) matrices, closed forms, and pick points.
#include "PrimitiveTestSupport.h"

#include <cmath>
#include <functional>
#include <random>

using namespace primtest;

namespace {

using LocalShape = std::function<void(const std::function<void(double, double, double)> &)>;

// Surface samples of each unit shape, written from its geometric description alone.
void SampleSphere(const std::function<void(double, double, double)> &out)
{
  // Both poles are included (i runs to 200), while j stops before 400 because that angle repeats j
  // = 0. A direction falls at most half a step, pi/400, from a sample in each angle, so the
  // samples miss the true extreme by about 6e-5 of the radius.
  for (int i = 0; i <= 200; ++i)
    for (int j = 0; j < 400; ++j) {
      const double t = kPi * i / 200, p = kTwoPi * j / 400;
      out(std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t));
    }
}
// The two rims are enough: a linear map takes its extremes over a straight-sided solid on the
// rims. The axis is y, from -1 to 1.
void SampleCylinder(const std::function<void(double, double, double)> &out)
{
  for (int j = 0; j < 2000; ++j) {
    const double a = kTwoPi * j / 2000;
    out(std::cos(a), -1, std::sin(a));
    out(std::cos(a), 1, std::sin(a));
  }
}
void SampleArc(double sweep, bool sector, const std::function<void(double, double, double)> &out)
{
  // j runs to 4000 inclusive so that the end point is sampled exactly; on a partial sweep it can
  // be the extreme.
  for (int j = 0; j <= 4000; ++j) {
    const double a = sweep * j / 4000;
    out(std::cos(a), std::sin(a), 0);
  }
  // The centre can be an extreme of a sector. With a sweep of 1.2 and no transform the smallest x
  // is 0 there, against cos 1.2 = 0.36 on the rim.
  if (sector)
    out(0, 0, 0);
}
void SampleTorus(double r, double R, const std::function<void(double, double, double)> &out)
{
  for (int i = 0; i < 400; ++i)
    for (int j = 0; j < 400; ++j) {
      const double t = kTwoPi * i / 400, p = kTwoPi * j / 400;
      out((R + r * std::cos(p)) * std::cos(t), -(R + r * std::cos(p)) * std::sin(t), r * std::sin(p));
    }
}

// The box of the samples under M, and whether the element's extent holds them all and is no larger
// than the sampling resolution allows (`slack`, relative to the matrix size).
void ExpectTightBounds(cAtomMat3D &element, const LocalShape &shape, const cMatrix3D &M, double slack)
{
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  shape([&](double x, double y, double z) {
    for (int k = 0; k < 3; ++k) {
      // Points are row vectors: m[0..2], m[4..6] and m[8..10] are the images of the x, y and z
      // axes, and m[12..14] is the translation.
      const double v = x * M.m[k] + y * M.m[4 + k] + z * M.m[8 + k] + M.m[12 + k];
      lo[k] = std::min(lo[k], v);
      hi[k] = std::max(hi[k], v);
    }
  });
  element.m_matrix = M;
  cBoundBox3D box;
  element.ExtentPoints(nullptr, box);
  const float got[2][3] = {{box.minX, box.minY, box.minZ}, {box.maxX, box.maxY, box.maxZ}};
  // The largest absolute entry, translation included, scales the tolerances, since both sampling
  // gaps and float rounding grow with the coordinates.
  double size = 0;
  for (double v : M.m)
    size = std::max(size, std::fabs(v));
  const double tolerance = slack * size + 1e-5;
  for (int k = 0; k < 3; ++k) {
    // Two checks per side: the samples may stick out of the box only by rounding, while the box
    // may exceed them by the wider sampling tolerance. With size 3 and slack 2e-4 that is 3e-5
    // against 6.1e-4.
    EXPECT_LE(got[0][k], lo[k] + 1e-5 * size) << "axis " << k << "\n" << ToString(M);
    EXPECT_GE(got[1][k], hi[k] - 1e-5 * size) << "axis " << k << "\n" << ToString(M);
    EXPECT_NEAR(got[0][k], lo[k], tolerance) << "axis " << k << "\n" << ToString(M);
    EXPECT_NEAR(got[1][k], hi[k], tolerance) << "axis " << k << "\n" << ToString(M);
  }
}

// Random placements: general (sheared), mirrored, and plain turns.
std::vector<cMatrix3D> RandomMatrices()
{
  // The fixed seed makes every run of a build test the same matrices, so a failure can be
  // repeated.
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> u(-3, 3);
  std::vector<cMatrix3D> out;
  for (int i = 0; i < 12; ++i) {
    cMatrix3D m = MakeMatrix({u(random), u(random), u(random), u(random), u(random), u(random), u(random),
                              u(random), u(random)},
                             u(random), u(random), u(random));
    out.push_back(m);
  }
  out.push_back(MakeMatrix({-1, 0, 0, 0, 1, 0, 0, 0, 1}, 1, 2, 3));       // mirrored
  out.push_back(MakeMatrix({1, 0.7, 0, 0, 1, 0, 0.3, 0, 1}, -1, 0, 2));   // sheared
  out.push_back(MakeMatrix({0, 0, 2, 0, -1, 0, 3, 0, 0}));               // mirrored turn, non-uniform
  return out;
}

} // namespace

TEST(PrimitiveExtent, BoundsHoldEverySurfaceSampleAndNoMore)
{
  cAtomSphere sphere;
  cAtomCylinder cylinder;
  cAtomTorus3D torus;
  torus.m_tubeRadius = 0.3f;
  torus.m_ringRadius = 1.7f;
  // The sweeps and radii set on the elements are repeated by hand in the sampler calls below;
  // change both together.
  cAtomArc3D quarter;
  quarter.m_u1 = 1.2f;
  quarter.m_flags = cAtomArc3D::kFlagSector;
  cAtomArc3D wide;
  // 4.5 passes pi/2 and pi but stops short of 3 pi/2, so untransformed the lowest y is the end
  // point's sin 4.5 = -0.978, not -1.
  wide.m_u1 = 4.5f;
  cAtomCone3D cone;
  cone.m_u1 = 2.5f;
  cone.m_kr2 = 0.4f;
  cone.m_flags = cAtomCone3D::kFlagConeSector;
  // The solid is spanned by its two end faces: the sector at z = 0 and the same sector scaled by
  // 0.4 at z = 1, each with its centre on the axis.
  auto coneShape = [&](const std::function<void(double, double, double)> &out) {
    SampleArc(2.5, true, out);
    SampleArc(2.5, true, [&](double x, double y, double z) { out(0.4 * x, 0.4 * y, z + 1); });
  };
  for (const cMatrix3D &M : RandomMatrices()) {
    // The slack follows each sampler's spacing: the sphere and torus grids are coarse in two
    // angles, the arcs use 4000 steps along one.
    ExpectTightBounds(sphere, SampleSphere, M, 2e-4);
    ExpectTightBounds(cylinder, SampleCylinder, M, 2e-5);
    ExpectTightBounds(torus, [&](auto &out) { SampleTorus(0.3, 1.7, out); }, M, 5e-4);
    ExpectTightBounds(quarter, [&](auto &out) { SampleArc(1.2, true, out); }, M, 2e-6);
    ExpectTightBounds(wide, [&](auto &out) { SampleArc(4.5, false, out); }, M, 2e-6);
    ExpectTightBounds(cone, coneShape, M, 2e-6);
  }
}

TEST(PrimitiveExtent, ClosedForms)
{
  // Returns the three minima, then the three maxima, so index 0 is minX and index 4 is maxY.
  auto bounds = [](cAtom &element, const cMatrix3D *outer = nullptr) {
    cBoundBox3D box;
    element.ExtentPoints(outer, box);
    return std::vector<float>{box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ};
  };
  cAtomBox box;
  EXPECT_EQ(bounds(box), (std::vector<float>{0, 0, 0, 1, 1, 1}));
  cAtomSphere sphere;
  sphere.m_matrix = MakeMatrix({2, 0, 0, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(bounds(sphere), (std::vector<float>{-2, -1, -1, 2, 1, 1}));
  cAtomCylinder cylinder;
  EXPECT_EQ(bounds(cylinder), (std::vector<float>{-1, -1, -1, 1, 1, 1}));
  cAtomTorus3D torus;
  // Ring radius 1 plus tube radius 0.1 gives 1.1 in the ring's plane; across it only the tube
  // counts.
  EXPECT_EQ(bounds(torus), (std::vector<float>{-1.1f, -1.1f, -0.1f, 1.1f, 1.1f, 0.1f}));
  // The stored sweep changes nothing.
  torus.m_sweep = 1.0f;
  EXPECT_EQ(bounds(torus), (std::vector<float>{-1.1f, -1.1f, -0.1f, 1.1f, 1.1f, 0.1f}));
  cAtomArc3D arc;
  arc.m_u1 = float(kPi / 2);
  arc.m_flags = cAtomArc3D::kFlagSector;
  auto quarter = bounds(arc); // the quarter disc including the centre
  // Compared with a tolerance because float(kPi / 2) is not exactly a quarter turn, so its cosine
  // is not exactly 0.
  EXPECT_NEAR(quarter[0], 0, 1e-6);
  EXPECT_NEAR(quarter[1], 0, 1e-6);
  EXPECT_NEAR(quarter[3], 1, 1e-6);
  EXPECT_NEAR(quarter[4], 1, 1e-6);
  // The outer transform applies after the matrix.
  cMatrix3D outer;
  Matrix3DTranslate(outer, 0, 0, 5);
  // The cylinder's z range -1..1 moves by 5 to 4..6.
  EXPECT_EQ(bounds(cylinder, &outer), (std::vector<float>{-1, -1, 4, 1, 1, 6}));
}

TEST(PrimitivePickPoints, EachKindReportsItsCharacteristicPoints)
{
  // Maps local (x, y, z) to (2x + 1, 3y + 1, 4z + 1); the different scales show up any swapped
  // axes in the expected points.
  const cMatrix3D M = MakeMatrix({2, 0, 0, 0, 3, 0, 0, 0, 4}, 1, 1, 1);
  auto picks = [&](cAtomMat3D &element) {
    // The collector has to exist before EnumPoints runs, and the points are returned by value
    // before it is destroyed.
    cPickCollector scope;
    element.m_matrix = M;
    element.EnumPoints();
    return cPickCollector::points();
  };
  using P = std::vector<cVector3D>;
  cAtomSphere sphere;
  EXPECT_EQ(picks(sphere), (P{{1, 1, 1}}));
  cAtomCylinder cylinder;
  // The cap centres (0, -1, 0) and (0, 1, 0) land on y = -3 + 1 = -2 and 3 + 1 = 4.
  EXPECT_EQ(picks(cylinder), (P{{1, -2, 1}, {1, 4, 1}}));
  cAtomTorus3D torus;
  EXPECT_EQ(picks(torus), (P{{1, 1, 1}}));
  cAtomBox box;
  EXPECT_EQ(picks(box).size(), 8u);
  cAtomArc3D arc;
  EXPECT_EQ(picks(arc), (P{{1, 1, 1}})); // a full arc: the centre only
  arc.m_u1 = float(kPi / 2);
  // A cut arc adds its start and end after the centre: (1, 0, 0) becomes (3, 1, 1) and (0, 1, 0)
  // becomes (1, 4, 1).
  P arcPoints = picks(arc);
  ASSERT_EQ(arcPoints.size(), 3u);
  EXPECT_EQ(arcPoints[1], (cVector3D{3, 1, 1}));
  EXPECT_NEAR(arcPoints[2].x, 1, 1e-6);
  EXPECT_NEAR(arcPoints[2].y, 4, 1e-6);
  cAtomCone3D cone;
  // A full cone reports only its axis ends, z = 0 and z = 1, which become 1 and 5.
  EXPECT_EQ(picks(cone), (P{{1, 1, 1}, {1, 1, 5}}));
  cone.m_u1 = float(kPi / 2);
  cone.m_kr2 = 0.5f;
  P conePoints = picks(cone);
  // The cut adds four rim points to the two axis ends. The top ones are scaled by 0.5: the start
  // (0.5, 0, 1) becomes (2, 1, 5) and the end (0, 0.5, 1) becomes (1, 2.5, 5).
  ASSERT_EQ(conePoints.size(), 6u);
  EXPECT_EQ(conePoints[2], (cVector3D{3, 1, 1}));
  EXPECT_EQ(conePoints[3], (cVector3D{2, 1, 5}));
  EXPECT_NEAR(conePoints[5].y, 2.5, 1e-6);
  EXPECT_NEAR(conePoints[5].z, 5, 1e-6);
  // Without a pick sink the points go nowhere.
  EXPECT_FALSE(EmitPickPoint(0, 0, 0, 0));
}
