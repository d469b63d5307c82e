// External check of the filled shapes: the triangles a polygon with holes and a prism hand to the
// tessellating capture cover exactly the area the shoelace formula gives for outline minus holes.
#include "PointElementTestSupport.h"

#include "TessMemo.h"
#include "cAtomList.h"
#include "cAtomMat3D.h"
#include "cGlTrapTriangle.h"

using namespace pointtest;

namespace {

// Shoelace area of a closed outline in the xy plane (positive counter-clockwise).
double Shoelace(const std::vector<std::pair<double, double>> &p)
{
  double twice = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto &a = p[i], &b = p[(i + 1) % p.size()];
    twice += a.first * b.second - b.first * a.second;
  }
  return twice / 2;
}

double Area3D(const Triangle &t)
{
  const double u[3] = {t.p[1][0] - t.p[0][0], t.p[1][1] - t.p[0][1], t.p[1][2] - t.p[0][2]};
  const double v[3] = {t.p[2][0] - t.p[0][0], t.p[2][1] - t.p[0][1], t.p[2][2] - t.p[0][2]};
  const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / 2;
}

double SignedAreaXY(const Triangle &t)
{
  return ((t.p[1][0] - t.p[0][0]) * (t.p[2][1] - t.p[0][1]) - (t.p[2][0] - t.p[0][0]) * (t.p[1][1] - t.p[0][1])) / 2;
}

using Outline = std::vector<std::pair<double, double>>;

// Records of an outline and its holes at height z, each further contour flagged 0x4000.
std::vector<cVertex3D> Records(const std::vector<Outline> &contours, float z)
{
  std::vector<cVertex3D> v;
  for (size_t c = 0; c < contours.size(); ++c)
    for (size_t i = 0; i < contours[c].size(); ++i)
      v.push_back(V(float(contours[c][i].first), float(contours[c][i].second), z,
                    uint16_t(c > 0 && i == 0 ? kVertexContourStart : 0)));
  return v;
}

const Outline kOuter = {{0, 0}, {10, 0}, {10, 8}, {6, 8}, {6, 5}, {3, 5}, {3, 8}, {0, 8}}; // notched, concave
const Outline kSquareHole = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
const Outline kTriangleHole = {{7, 1}, {9, 1}, {8, 4}};

double ExpectedArea()
{
  return Shoelace(kOuter) - Shoelace(kSquareHole) - Shoelace(kTriangleHole);
}

} // namespace

TEST(TessellatedArea, PolygonWithHolesCoversOutlineMinusHoles)
{
  const auto v = Records({kOuter, kSquareHole, kTriangleHole}, 2);
  std::unique_ptr<cAtomPolyg3D> polygon(cAtomPolyg3D::Create(int32_t(v.size()), v.data()));
  ASSERT_TRUE(polygon);
  cTriangleTrap trap;
  {
    cModeScope scope(kModeTriangleCapture, trap);
    polygon->Draw(0);
  }
  ASSERT_FALSE(trap.tessError);
  ASSERT_FALSE(trap.triangles.empty());
  double absolute = 0, signedSum = 0;
  for (const Triangle &t : trap.triangles) {
    absolute += Area3D(t);
    signedSum += SignedAreaXY(t);
    for (const auto &p : t.p)
      EXPECT_DOUBLE_EQ(p[2], 2);
  }
  EXPECT_NEAR(absolute, ExpectedArea(), 1e-9);
  EXPECT_NEAR(std::fabs(signedSum), ExpectedArea(), 1e-9) << "no triangle overlaps another";
}

TEST(TessellatedArea, PrismCapsCoverTheOutlineAndSidesThePerimeterTimesHeight)
{
  const float h = 3;
  auto base = Records({kOuter, kSquareHole, kTriangleHole}, 0);
  auto top = Records({kOuter, kSquareHole, kTriangleHole}, h);
  base.insert(base.end(), top.begin(), top.end());
  std::unique_ptr<cAtomPrism3D> prism(cAtomPrism3D::CreateFromPoints(int32_t(base.size()), base.data()));
  ASSERT_TRUE(prism);
  cTriangleTrap trap;
  {
    cModeScope scope(kModeTriangleCapture, trap);
    prism->Draw(0);
  }
  ASSERT_FALSE(trap.tessError);
  double caps[2] = {0, 0}, capsSigned[2] = {0, 0}, sides = 0;
  for (const Triangle &t : trap.triangles) {
    const bool flat = t.p[0][2] == t.p[1][2] && t.p[1][2] == t.p[2][2];
    if (flat) {
      const int k = t.p[0][2] == 0 ? 0 : 1;
      caps[k] += Area3D(t);
      capsSigned[k] += SignedAreaXY(t);
    } else {
      sides += Area3D(t);
    }
  }
  double perimeter = 0;
  for (const Outline *o : {&kOuter, &kSquareHole, &kTriangleHole})
    for (size_t i = 0; i < o->size(); ++i) {
      const auto &a = (*o)[i], &b = (*o)[(i + 1) % o->size()];
      perimeter += std::hypot(b.first - a.first, b.second - a.second);
    }
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(caps[k], ExpectedArea(), 1e-9) << k;
    EXPECT_NEAR(std::fabs(capsSigned[k]), ExpectedArea(), 1e-9) << k;
  }
  EXPECT_NEAR(sides, perimeter * h, 1e-6);
}

// The fills of a group's general polygons, its nested groups' included, are tessellated
// beforehand; drawing the group then replays them all and tessellates none. Convex polygons need
// no tessellation and are left out.
TEST(TessellatedArea, PreparedFillsOfAGroupReplayWhenDrawn)
{
  const auto bowTie = Records({{{0, 0}, {10, 10}, {10, 0}, {0, 4}}}, 1); // lobes of unequal size
  const std::vector<cVertex3D> skew = {V(0, 0, 0), V(10, 10, 3), V(10, 0, -2), V(0, 10, 5), V(5, -4, 1)};
  const auto square = Records({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, 0);
  cAtomList group;
  auto *inner = new cAtomList;
  ASSERT_TRUE(group.Append(cAtomPolyg3D::Create(int32_t(bowTie.size()), bowTie.data())));
  ASSERT_TRUE(group.Append(cAtomPolyg3D::Create(int32_t(square.size()), square.data())));
  ASSERT_TRUE(inner->Append(cAtomPolyg3D::Create(int32_t(skew.size()), skew.data())));
  ASSERT_TRUE(group.Append(inner));

  ClearTessMemo();
  const cTessMemoCounts before = TessMemoCounts();
  PrepareFillTessellations(&group);
  const cTessMemoCounts prepared = TessMemoCounts();
  EXPECT_EQ(prepared.recorded - before.recorded, 2);

  cGlTrapTriangle capture;
  {
    cModeScope scope(kModeTriangleCapture, capture);
    group.Draw(0);
    EXPECT_NE(capture.TakeTriangles(), nullptr);
    capture.EndMode();
  }
  const cTessMemoCounts drawn = TessMemoCounts();
  EXPECT_EQ(drawn.recorded, prepared.recorded);
  EXPECT_EQ(drawn.replayed - prepared.replayed, 2);
  ClearTessMemo();
}

// A pentagram turns the same way at every corner, yet crosses itself: its fill goes through the
// tessellator, whose odd rule leaves the inner pentagon (wound twice) empty. Drawn as a plain fan,
// the five triangles would cover the centre twice over. Closed form: the star of outer radius R
// and inner radius r = R cos 72° / cos 36° covers 5 R r sin 36°, less the inner pentagon's
// (5/2) r² sin 72°.
TEST(TessellatedArea, PentagramFillLeavesItsCentreEmpty)
{
  const double R = 5, deg = std::acos(-1.0) / 180;
  std::vector<cVertex3D> star;
  for (int k = 0; k < 5; ++k) {
    const double a = (90 + 144 * k) * deg;
    star.push_back(V(float(R * std::cos(a)), float(R * std::sin(a)), 1));
  }
  std::unique_ptr<cAtomPolyg3D> polygon(cAtomPolyg3D::Create(int32_t(star.size()), star.data()));
  ASSERT_TRUE(polygon);
  EXPECT_FALSE(polygon->convex);
  cTriangleTrap trap;
  {
    cModeScope scope(kModeTriangleCapture, trap);
    polygon->Draw(0);
  }
  ASSERT_FALSE(trap.tessError);
  double covered = 0;
  for (const Triangle &t : trap.triangles)
    covered += Area3D(t);
  const double r = R * std::cos(72 * deg) / std::cos(36 * deg);
  const double expected = 5 * R * r * std::sin(36 * deg) - 2.5 * r * r * std::sin(72 * deg);
  EXPECT_NEAR(covered, expected, 1e-4);
}
