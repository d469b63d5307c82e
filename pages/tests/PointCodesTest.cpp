// The typed cursor moves' arithmetic against closed forms: position codes in both views,
// intersections chosen by point numbers, and the polar angle from a diagonal.
#include "PointCodes.h"

#include "cVertex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

cVertex3D V(float x, float y, float z = 0)
{
  cVertex3D v;
  v.x = x, v.y = y, v.z = z;
  return v;
}

cGoToPositionArea Area3D()
{
  cGoToPositionArea area;
  area.is3D = true;
  area.extentMin[0] = 0, area.extentMin[1] = 0, area.extentMin[2] = 0;
  area.extentMax[0] = 10, area.extentMax[1] = 4, area.extentMax[2] = 6;
  area.origin[0] = 100, area.origin[1] = 200, area.origin[2] = 300;
  return area;
}

cGoToPositionArea Area2D()
{
  cGoToPositionArea area;
  area.extentMin[0] = 2, area.extentMin[1] = 3;
  area.extentMax[0] = 8, area.extentMax[1] = 7;
  area.extentMin[2] = area.extentMax[2] = 0;
  area.pageMin[0] = 10, area.pageMin[1] = 20;
  area.pageMax[0] = 210, area.pageMax[1] = 297;
  area.origin[0] = -5, area.origin[1] = -6;
  return area;
}

struct CodeCase {
  const char *code;
  cPositionCodeResult result;
  float x, y, z;
};

void ExpectCodes(const cGoToPositionArea &area, const std::vector<cVertex3D> &points, std::initializer_list<CodeCase> cases)
{
  for (const CodeCase &c : cases) {
    float cursor[3] = {1, 2, 3};
    EXPECT_EQ(EvaluatePositionCode(c.code, area, points.data(), int(points.size()), cursor), c.result) << c.code;
    EXPECT_FLOAT_EQ(cursor[0], c.x) << c.code;
    EXPECT_FLOAT_EQ(cursor[1], c.y) << c.code;
    EXPECT_FLOAT_EQ(cursor[2], c.z) << c.code;
  }
}

} // namespace

// The 3D codes over the extent (0,0,0)-(10,4,6) from the cursor (1,2,3), the origin
// (100,200,300) and twelve points p_i = (i, 10 i, 100 i).
TEST(PositionCode, ThreeDimensionalCodes)
{
  std::vector<cVertex3D> points;
  for (int i = 1; i <= 12; ++i)
    points.push_back(V(float(i), 10.0f * i, 100.0f * i));
  using R = cPositionCodeResult;
  ExpectCodes(Area3D(), points,
              {
                  {"C", R::Moved, 5, 2, 3},
                  {"E", R::Moved, 10, 0, 0},
                  {"O", R::Moved, 0, 0, 0},
                  {"R+L", R::Moved, 5, 2, 3},
                  {"LTF", R::Moved, 0, 4, 6},
                  {"K", R::Moved, 1, 2, 0},
                  {"LTF+2", R::Moved, 1, 12, 103},     // midpoint of (0,4,6) and (2,20,200)
                  {"1+0", R::Moved, 50.5f, 105, 200},  // midpoint of point 1 and the origin
                  {"12", R::Moved, 12, 120, 1200},     // point 12, not points 1 and 2
                  {" 1 2", R::Moved, 2, 20, 200},      // a blank ends a number
                  {"L+R+0", R::Moved, 52.5f, 101, 151.5f}, // ((0+10)/2 + 100) / 2 and so on
                  {"13", R::NoPoint, 1, 2, 3},
                  {"99999999999999999999999", R::NoPoint, 1, 2, 3}, // no overflow
                  {"<", R::Failed, 1, 2, 3},
                  {"", R::Moved, 1, 2, 3},
              });
}

// The 2D codes: page rectangle letters, the extent, z never touched, F refused.
TEST(PositionCode, TwoDimensionalCodes)
{
  const std::vector<cVertex3D> points = {V(1, 1), V(3, 5)};
  using R = cPositionCodeResult;
  ExpectCodes(Area2D(), points,
              {
                  {"C", R::Moved, 5, 5, 3},
                  {"<U", R::Moved, 10, 297, 3},
                  {">D", R::Moved, 210, 20, 3},
                  {"M", R::Moved, 110, 158.5f, 3},
                  {"0", R::Moved, -5, -6, 3},
                  {"2+LB", R::Moved, 2.5f, 4, 3},
                  {"F", R::Failed, 1, 2, 3},
                  {"3", R::NoPoint, 1, 2, 3},
              });
  EXPECT_EQ(PositionCodeSyntaxError("LTF", false), 2);
  EXPECT_EQ(PositionCodeSyntaxError("LTF", true), -1);
  EXPECT_EQ(PositionCodeSyntaxError("M", true), 0);
  EXPECT_EQ(PositionCodeSyntaxError("lt", false), 0) << "codes are upper case";

  // An empty extent (right below left) reads as zeros.
  cGoToPositionArea empty = Area2D();
  empty.extentMax[0] = 1;
  ExpectCodes(empty, points, {{"RT", R::Moved, 0, 0, 3}});
}

// '*' with 3, 4 and 5 points against closed forms, and the degenerate cases that leave P alone
// (parallel 2D lines gave an infinite cursor before).
TEST(PositionCode, StarConstructions)
{
  using R = cPositionCodeResult;
  // 2D, 3 points: foot of (3,4) on the x axis; 4 points: the diagonals of a square meet at its centre.
  ExpectCodes(Area2D(), {V(3, 4), V(0, 0), V(10, 0)}, {{"*", R::Moved, 3, 0, 3}});
  ExpectCodes(Area2D(), {V(0, 0), V(4, 4), V(0, 4), V(4, 0)}, {{"*", R::Moved, 2, 2, 3}});
  ExpectCodes(Area2D(), {V(0, 0), V(4, 0), V(0, 1), V(4, 1)}, {{"*", R::Moved, 1, 2, 3}});
  ExpectCodes(Area2D(), {V(0, 0), V(4, 0)}, {{"*", R::Moved, 1, 2, 3}});
  // 3D, 3 points: foot of (3,4,5) on the x axis.
  ExpectCodes(Area3D(), {V(3, 4, 5), V(0, 0, 0), V(1, 0, 0)}, {{"*", R::Moved, 3, 0, 0}});
  // 4 points: the x axis and the line through (5,0,2) along y: nearest point (5,0,0).
  ExpectCodes(Area3D(), {V(0, 0, 0), V(1, 0, 0), V(5, 0, 2), V(5, 1, 2)}, {{"*", R::Moved, 5, 0, 0}});
  // 5 points: the vertical line through (2,.,3) meets the plane y = 7.
  ExpectCodes(Area3D(), {V(2, 0, 3), V(2, 1, 3), V(0, 7, 0), V(1, 7, 0), V(0, 7, 1)}, {{"*", R::Moved, 2, 7, 3}});
  // 5 points with the line parallel to the plane: no change.
  ExpectCodes(Area3D(), {V(2, 0, 3), V(3, 0, 3), V(0, 7, 0), V(1, 7, 0), V(0, 7, 1)}, {{"*", R::Moved, 1, 2, 3}});
}

TEST(PositionCode, NothingNonFiniteReachesTheCursor)
{
  const float inf = std::numeric_limits<float>::infinity();
  cGoToPositionArea area = Area3D();
  area.origin[0] = inf;
  float cursor[3] = {1, 2, 3};
  const cVertex3D points[1] = {V(std::nanf(""), 0, 0)};
  EXPECT_EQ(EvaluatePositionCode("0", area, points, 1, cursor), cPositionCodeResult::Failed);
  EXPECT_EQ(EvaluatePositionCode("1", area, points, 1, cursor), cPositionCodeResult::Failed);
  EXPECT_EQ(cursor[0], 1);
}

// ---- intersection ---------------------------------------------------------------------------------

TEST(IntersectionNumbers, ProposalsAndValidity)
{
  struct Case {
    bool is3D;
    int count, a, b, t1, t2, t3;
  };
  for (const Case &c : {Case{false, 2, 0, -1, 1, 2, -1}, Case{true, 3, 1, -1, 2, 3, -1}, Case{false, 4, 1, 2, 3, 4, -1},
                        Case{true, 4, 1, -1, 2, 3, 4}, Case{true, 5, 1, 2, 3, 4, 5}, Case{false, 5, -1, -1, -1, -1, -1},
                        Case{true, 6, -1, -1, -1, -1, -1}}) {
    const cIntersectionNumbers n = ProposedIntersectionNumbers(c.is3D, c.count);
    EXPECT_EQ((std::vector<int>{n.a, n.b, n.t1, n.t2, n.t3}), (std::vector<int>{c.a, c.b, c.t1, c.t2, c.t3}))
        << c.is3D << " " << c.count;
  }
  struct Valid {
    cIntersectionNumbers n;
    bool ok;
  };
  for (const Valid &v : {Valid{{0, -1, 1, 2, -1}, true}, Valid{{-1, -1, 1, 2, -1}, false}, Valid{{0, -1, 2, 2, -1}, false},
                         Valid{{1, 1, 2, 3, -1}, false}, Valid{{0, -1, 1, 5, -1}, false},
                         Valid{{0, -2, 1, 2, -1}, false}, // below -1 indexed before the points
                         Valid{{0, -1, 1, 2, -7}, false}})
    EXPECT_EQ(IntersectionNumbersValid(v.n, 4), v.ok) << v.n.a << " " << v.n.b << " " << v.n.t3;
}

TEST(IntersectionNumbers, MovesAgainstClosedForms)
{
  struct Case {
    bool is3D;
    std::vector<cVertex3D> points;
    cIntersectionNumbers n;
    bool moved;
    float x, y, z;
  };
  const std::vector<Case> cases = {
      // 2D: the cursor's own foot on the line 1-2 (y = 1).
      {false, {V(0, 1), V(5, 1)}, {0, -1, 1, 2, -1}, true, 7, 1, 3},
      // 2D with B: lines A-B and 1-2 cross at (2, 2); parallel lines fail.
      {false, {V(0, 0), V(4, 4), V(0, 4), V(4, 0)}, {1, 2, 3, 4, -1}, true, 2, 2, 3},
      {false, {V(0, 0), V(4, 0), V(0, 1), V(4, 1)}, {1, 2, 3, 4, -1}, false, 7, 8, 3},
      // 3D foot of the cursor (7,8,3) on the x axis.
      {true, {V(0, 0, 0), V(1, 0, 0)}, {0, -1, 1, 2, -1}, true, 7, 0, 0},
      // 3D with B: the line (1,1,1)-(1,2,1) meets the plane y = 5.
      {true, {V(1, 1, 1), V(1, 2, 1), V(0, 5, 0), V(0, 5, 1), V(1, 5, 0)}, {1, 2, 3, 4, 5}, true, 1, 5, 1},
      // 3D projection of A = (1, 9, 2) onto the plane y = 5 (A above it).
      {true, {V(1, 9, 2), V(0, 5, 0), V(0, 5, 1), V(1, 5, 0)}, {1, -1, 2, 3, 4}, true, 1, 5, 2},
      // A in the plane: the point of line A-1 nearest to line 2-3.
      {true, {V(0, 0, 0), V(4, 0, 0), V(2, 0, 0), V(2, 3, 1)}, {1, -1, 2, 3, 4}, true, 2, 0, 0},
      // Collinear plane points fail.
      {true, {V(1, 9, 2), V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)}, {1, -1, 2, 3, 4}, false, 7, 8, 3},
      // Number above the count leaves the cursor.
      {true, {V(0, 0, 0), V(1, 0, 0)}, {0, -1, 1, 3, -1}, false, 7, 8, 3},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    float cursor[3] = {7, 8, 3};
    EXPECT_EQ(IntersectionFromNumbers(c.is3D, c.n, c.points.data(), int(c.points.size()), cursor), c.moved) << i;
    EXPECT_NEAR(cursor[0], c.x, 1e-5) << i;
    EXPECT_NEAR(cursor[1], c.y, 1e-5) << i;
    EXPECT_NEAR(cursor[2], c.z, 1e-5) << i;
  }
}

// ---- polar ----------------------------------------------------------------------------------------

TEST(PolarAngle, DiagonalAndAngleModes)
{
  const double pi = std::numbers::pi;
  struct Case {
    bool diagonal;
    double D, field, L;
    cPolarAnswer answer;
    double angle;
  };
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  for (const Case &c : {
           Case{true, 3, 5, 4, cPolarAnswer::Ok, pi / 2},
           Case{true, 3, -5, 4, cPolarAnswer::Ok, -pi / 2},
           Case{true, 3, 7, 4, cPolarAnswer::Ok, 0},          // flat triangle: straight on
           Case{true, 3, 1, 4, cPolarAnswer::Ok, pi},         // back along the last segment
           Case{true, 3, 9, 4, cPolarAnswer::Stay, 0},        // no triangle: acos of 2.67
           Case{true, 0, 5, 4, cPolarAnswer::Stay, 0},        // no reference length
           Case{true, 3, 5, 0, cPolarAnswer::Cancel, 0},      // zero length cancels
           Case{false, 0, 90, 4, cPolarAnswer::Ok, pi / 2},
           Case{false, 0, nan, 4, cPolarAnswer::Stay, 0},
           Case{false, 0, 30, inf, cPolarAnswer::Stay, 0},
           Case{true, 3, inf, 4, cPolarAnswer::Stay, 0},
       }) {
    double angle = 0;
    EXPECT_EQ(PolarAnswer(c.diagonal, c.D, c.field, c.L, angle), c.answer) << c.D << " " << c.field << " " << c.L;
    if (c.answer == cPolarAnswer::Ok) {
      EXPECT_NEAR(angle, c.angle, 1e-6) << c.field;
    }
  }
}
