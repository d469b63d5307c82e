// The 2D view's transform matrices against an independent oracle written from the forms'
// descriptions, grip codes, grip drags, the zoom history and the parallel circuit against
// shapely's mitred offsets.
#include "ParallelCircuit.h"
#include "View2DGeometry.h"
#include "View2DOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace {

// Compares geometry functions with a second implementation and with hand-worked values. For the
// transforms, one table of plain numbers feeds both sides: each row is written as a line of text
// for RunView2DOracle and unpacked by Ours into a call of the function under test. The answers
// carry no labels, so they are paired with the rows by position, and one line out and one answer
// back per row must hold. The parallel circuit test follows the same path with its own table and
// line format. The grip, rubber rectangle, zoom history and degenerate-input tests need no oracle.
constexpr double kPi = 3.14159265358979323846;

// One row of the transform table. The form name selects the branch in Ours, and that branch alone
// fixes what each number means.
struct FormCase {
  std::string form;
  // Holds coordinates, flags, counts and codes alike as doubles, so a row can be printed without
  // knowing its form. Indexing in Ours is unchecked, so a row must supply every number its branch
  // reads.
  std::vector<double> v;
};

// Builds the frame from a row's last two numbers. Both rotations are filled in even when the flag
// is 0, so a row can pair an inactive frame with a non-zero angle, as the row 3, -2, 0, 0.5 does,
// and so check that the angle is then ignored.
cFrame2D FrameOf(double flag, double angle)
{
  cFrame2D frame;
  frame.active = flag != 0;
  frame.F = Rotation2D(angle);
  frame.inverse = Rotation2D(-angle);
  return frame;
}

// Our answer for a case (the same numbers the oracle reads).
std::optional<cViewTransform2D> Ours(const FormCase &c)
{
  const std::vector<double> &v = c.v;
  // Reads two neighbouring numbers as a point, so the index counts numbers and not points:
  // consecutive points are P(0), P(2) and P(4).
  const auto P = [&](size_t i) { return cView2DPoint{v[i], v[i + 1]}; };
  if (c.form == "trans_pts") {
    // The point count comes first because this form's length varies; everything behind the points
    // is found from it.
    const size_t n = size_t(v[0]);
    std::vector<cVertex2D> points;
    for (size_t i = 0; i < n; ++i)
      points.push_back({float(v[1 + 3 * i]), float(v[2 + 3 * i]), uint16_t(v[3 + 3 * i]), 0});
    // Skips the count and three numbers per point. With one point the box starts at index 4, the
    // selected flag is at 8 and the angle at 9, which makes a row of ten numbers.
    const size_t b = 1 + 3 * n;
    cSelectionBox2D box{float(v[b]), float(v[b + 1]), float(v[b + 2]), float(v[b + 3])};
    return TranslationByPoints(points, box, v[b + 4] != 0, v[b + 5]);
  }
  if (c.form == "trans_off")
    return TranslationByOffset(v[0], v[1], FrameOf(v[2], v[3]));
  if (c.form == "rot_pts") {
    std::vector<cVertex2D> points;
    // This form always has three points and no flags, so its stride is two where the translation's
    // is three.
    for (size_t i = 0; i < 3; ++i)
      points.push_back({float(v[2 * i]), float(v[2 * i + 1]), 0, 0});
    return RotationByPoints(points);
  }
  if (c.form == "rot_about")
    return RotationAbout(P(0), v[2]);
  if (c.form == "stretch")
    return ScaleStretch(P(0), P(2), v[4]);
  if (c.form == "scale3")
    return ScaleByThreePoints(P(0), P(2), P(4), FrameOf(v[6], v[7]));
  if (c.form == "scale_about")
    return ScaleAbout(P(0), v[2], v[3], FrameOf(v[4], v[5]));
  if (c.form == "resize2")
    return ResizeByTwoPoints(P(0), P(2), v[4], v[5] != 0);
  if (c.form == "resize3")
    return ResizeByThreePoints(P(0), P(2), P(4));
  if (c.form == "resize_ext")
    return ResizeExtent(P(0), v[2], v[3], v[4], v[5], FrameOf(v[6], v[7]));
  if (c.form == "mirror2")
    return MirrorByTwoPoints(P(0), P(2));
  if (c.form == "mirror_axes")
    return MirrorAxes(P(0), v[2] != 0, v[3] != 0, FrameOf(v[4], v[5]));
  if (c.form == "mirror_lr")
    return MirrorLeftRight(v[0], v[1], v[2]);
  if (c.form == "rot_key")
    return RotationKey(int(v[0]), v[1], P(2));
  if (c.form == "scale_key")
    return ScaleKey(int(v[0]), v[1], P(2));
  if (c.form == "grip") {
    cSelectionBox2D box{float(v[1]), float(v[2]), float(v[3]), float(v[4])};
    // The row holds the code at 0, the old box at 1 to 4 and two opposite corners of the new
    // rectangle from 5 and from 7.
    const std::optional<cMatrix2D> m = GripScaleMatrix(int32_t(v[0]), box, P(5), P(7));
    if (!m)
      return std::nullopt;
    // GripScaleMatrix yields only a matrix, so the flag set here is a filler that lets grips share
    // the return type; the comparison leaves it out for this form.
    return cViewTransform2D{*m, true};
  }
  // Without this failure a misspelt form would return the same empty result as a valid "nothing"
  // case and could pass unnoticed.
  ADD_FAILURE() << "unknown form " << c.form;
  return std::nullopt;
}

const std::vector<FormCase> &TransformCases()
{
  // Built once, on the first call, and handed out by reference, so the loop that writes the
  // questions and the loop that checks the answers see the same rows in the same order.
  static const std::vector<FormCase> cases = {
      // Translation by points: n, then x y flags per point, then the box, selected, roty.
      {"trans_pts", {1, 5, 5, 0, 0, 0, 2, 4, 1, 0}},
      {"trans_pts", {1, 5, 5, 0, 1e10, 1e10, -1e10, -1e10, 1, 0}}, // empty box: nothing
      {"trans_pts", {2, 1, 1, 0, 4, -2, 0, 0, 0, 1, 1, 1, 0}},
      {"trans_pts", {3, 1, 1, 0, 4, 2, 0, 6, 5, 0, 0, 0, 1, 1, 1, 0.25}},
      {"trans_pts", {3, 1, 1, 0, 4, 2, 0, 6, 5, 0x8000, 0, 0, 1, 1, 1, 0}},  // Shift: lands on P3
      {"trans_pts", {3, 1, 1, 0, 4, 2, 0, 4, 2, 0x4000, 0, 0, 1, 1, 1, 0}},  // P2 = P3: plain move
      {"trans_pts", {3, 1, 1, 0, 4, 2, 0, 6, 5, 0, 0, 0, 1, 1, 0, 0}},       // nothing selected
      {"trans_pts", {4, 0, 0, 0, 2, 0, 0, 5, 5, 0, 5, 8, 0, 0, 0, 1, 1, 1, 0}},
      {"trans_pts", {4, 0, 0, 0, 2, 0, 0x4000, 5, 5, 0, 5, 8, 0x8000, 0, 0, 1, 1, 1, 0}},
      {"trans_pts", {5, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0, 1, 1, 1, 0}}, // five: nothing
      {"trans_off", {0, 0, 0, 0}},
      {"trans_off", {3, -2, 0, 0.5}},
      {"trans_off", {3, -2, 1, kPi / 6}},
      {"rot_pts", {1, 1, 4, 1, 1, 5}},
      {"rot_pts", {-2, 3, 0, 0, 7, -1}},
      {"rot_about", {2, 3, 0.5}},
      {"rot_about", {2, 3, 1e-9}},
      {"stretch", {1, 2, 4, 6, 2.5}},
      {"stretch", {1, 2, 1, 2, 2.5}},
      {"stretch", {1, 2, 4, 6, 0}},
      {"scale3", {1, 1, 3, 5, 7, 2, 0, 0}},
      {"scale3", {1, 1, 1.0005, 5, 7, 2, 0, 0}}, // x offset 0.0005: x keeps its size
      {"scale3", {1, 1, 3, 5, 7, 2, 1, kPi / 4}},
      {"scale_about", {2, 3, 2, 0.5, 0, 0}},
      {"scale_about", {2, 3, 0, 0, 0, 0}},
      {"scale_about", {2, 3, 1e-9, 2, 0, 0}},
      {"scale_about", {2, 3, 2, 0.5, 1, 0.3}},
      {"resize2", {0, 0, 3, 4, 10, 1}},
      {"resize2", {0, 0, 3, 4, 10, 0}},
      {"resize2", {0, 0, 3, 4, 5, 1}}, // same size: nothing
      {"resize3", {0, 0, 3, 4, 6, 8}},
      {"resize3", {0, 0, 3, 4, -6, -8}}, // behind P1: nothing
      {"resize_ext", {5, 5, 4, 2, 8, 1, 0, 0}},
      {"resize_ext", {5, 5, 0, 2, 8, 1, 0, 0}}, // no width: counts as 1
      {"resize_ext", {5, 5, 4, 2, 8, 1, 1, 0.7}},
      {"mirror2", {1, 1, 5, 3}},
      {"mirror2", {1, 1, 1, 1}},
      {"mirror_axes", {2, 2, 1, 0, 0, 0}},
      {"mirror_axes", {2, 2, 1, 1, 0, 0}},
      {"mirror_axes", {2, 2, 0, 1, 1, 0.4}},
      {"mirror_lr", {0.3, 4, 1}},
      {"rot_key", {0x25, 1, 3, 4}},
      {"rot_key", {0x26, 0.1, 3, 4}},
      {"rot_key", {0x41, 1, 3, 4}},
      {"scale_key", {111, 1, 3, 4}},
      {"scale_key", {106, 0.1, 3, 4}},
      // Grips: code, old box, the new rectangle's corners.
      {"grip", {2, 0, 0, 4, 2, 0, 0, 6, 2}},
      {"grip", {8, 0, 0, 4, 2, 0, 0, 4, 3}},
      {"grip", {5, 0, 0, 4, 2, -4, -1, 4, 2}},   // lower-left corner: the larger change wins
      {"grip", {10, 0, 0, 4, 2, 0, 0, 6, 3}},    // tie of factors: the vertical one
      {"grip", {2, 0, 0, 4, 2, 0, 0, 0, 2}},     // dragged to no width: nothing
  };
  return cases;
}

TEST(View2DTransforms, EveryFormMatchesTheOracle)
{
  std::ostringstream text;
  // Seventeen significant digits bring a double back unchanged, so the oracle works on the very
  // numbers that Ours reads.
  text.precision(17);
  for (const FormCase &c : TransformCases()) {
    // A row becomes one line of the form name and its numbers, for example "T trans_off 3 -2 0
    // 0.5".
    text << "T " << c.form;
    for (double x : c.v)
      text << ' ' << x;
    text << '\n';
  }
  std::string why;
  const auto answers = RunView2DOracle(text.str(), why);
  // These are fatal checks because the loop below dereferences the answers and indexes the table
  // by the same k.
  ASSERT_TRUE(answers.has_value()) << why;
  ASSERT_EQ(answers->size(), TransformCases().size());
  for (size_t k = 0; k < answers->size(); ++k) {
    const FormCase &c = TransformCases()[k];
    SCOPED_TRACE("case " + std::to_string(k) + " " + c.form);
    const std::optional<cViewTransform2D> ours = Ours(c);
    const std::string &expected = (*answers)[k];
    // The oracle's word for "no transform" has to meet an empty optional on our side; a matrix
    // that merely changes nothing would fail here.
    if (expected == "none") {
      EXPECT_FALSE(ours.has_value());
      continue;
    }
    ASSERT_TRUE(ours.has_value()) << expected;
    std::istringstream in(expected);
    // An answer holds the four matrix elements row by row, then the two translations, then 0 or 1
    // for the rotate flag. The array of our values below must keep that order.
    double e[6];
    int follows = 0;
    for (double &x : e)
      in >> x;
    in >> follows;
    const double got[6] = {ours->matrix.m00, ours->matrix.m01, ours->matrix.m10,
                           ours->matrix.m11, ours->matrix.tx, ours->matrix.ty};
    // The tolerance leaves room for single precision, since Ours narrows box corners and some
    // points to float before the call.
    for (int i = 0; i < 6; ++i)
      EXPECT_NEAR(got[i], e[i], 1e-5) << "element " << i << ": " << expected;
    // For grips the flag was set by Ours itself, so comparing it would test nothing.
    if (c.form != "grip") {
      EXPECT_EQ(ours->rotateWith, follows != 0);
    }
  }
}

TEST(View2DTransforms, PointFormsPutThePointsWhereTheySay)
{
  // Mirror with two points swaps them.
  const cMatrix2D mirror = MirrorByTwoPoints({1, 1}, {5, 3})->matrix;
  // Both points are checked, because a matrix that only moved the first onto the second, such as a
  // plain shift, would satisfy half of the claim.
  const cView2DPoint a = Apply2D(mirror, {1, 1}), b = Apply2D(mirror, {5, 3});
  EXPECT_NEAR(a.x, 5, 1e-9);
  EXPECT_NEAR(a.y, 3, 1e-9);
  EXPECT_NEAR(b.x, 1, 1e-9);
  EXPECT_NEAR(b.y, 1, 1e-9);
  // Three points, the third entered with Shift: P1 lands on P3, turned to P2 -> P3.
  const std::vector<cVertex2D> points = {{1, 1, 0, 0}, {4, 2, 0, 0}, {6, 5, 0x8000, 0}};
  const cViewTransform2D move = *TranslationByPoints(points, {0, 0, 1, 1}, true, 0);
  const cView2DPoint landed = Apply2D(move.matrix, {1, 1});
  EXPECT_NEAR(landed.x, 6, 1e-6);
  EXPECT_NEAR(landed.y, 5, 1e-6);
  // The direction from P2 (4, 2) to P3 (6, 5) is (2, 3), hence atan2(3, 2).
  EXPECT_NEAR(Matrix2DAngle(move.matrix), std::atan2(3.0, 2.0), 1e-6);
  EXPECT_TRUE(move.rotateWith);
  // Scale by three points maps P2 onto P3 axis by axis.
  const cView2DPoint p3 = Apply2D(ScaleByThreePoints({1, 1}, {3, 5}, {7, 2}, {})->matrix, {3, 5});
  EXPECT_NEAR(p3.x, 7, 1e-9);
  EXPECT_NEAR(p3.y, 2, 1e-9);
}

TEST(View2DGrips, CodesAroundABox)
{
  // Box from (100, 50) to (200, 150) in window pixels, drag size 4 (grip margin 6).
  struct Case {
    // The codes are sums of edge bits: 1 left, 2 right, 4 below and 8 above, so the lower-left
    // corner is 5 and the upper-right 10. The centre is 11, a plain inside hit 0 and a miss -1.
    // Window y grows downwards, so "below" has the larger y.
    int left, top, right, bottom, x, y, code;
  } cases[] = {
      {100, 50, 200, 150, 150, 100, 11}, // centre
      {100, 50, 200, 150, 155, 105, 11}, // within 1.5 drag sizes of it
      {100, 50, 200, 150, 120, 70, 0},   // inside
      {100, 50, 200, 150, 96, 100, 1},   // left
      {100, 50, 200, 150, 204, 100, 2},  // right
      {100, 50, 200, 150, 150, 154, 4},  // below
      {100, 50, 200, 150, 150, 46, 8},   // above
      {100, 50, 200, 150, 96, 154, 5},   {100, 50, 200, 150, 204, 154, 6},
      {100, 50, 200, 150, 96, 46, 9},    {100, 50, 200, 150, 204, 46, 10},
      {100, 50, 200, 150, 90, 100, -1},  // beyond the grips
      {150, 50, 150, 150, 146, 100, 0},  // no width: no x bits
      {150, 50, 150, 150, 146, 154, 4},
      {100, 100, 200, 100, 150, 100, 11}, // no height: on its line near the middle
      {100, 100, 200, 100, 150, 96, 0},   // above it, but no y bits
      {100, 100, 200, 100, 96, 96, 1},   // ... but no y bits
  };
  for (const Case &c : cases)
    EXPECT_EQ(GripCode2D(c.left, c.top, c.right, c.bottom, c.x, c.y, 4, 4), c.code)
        << c.x << "," << c.y << " on " << c.left << "," << c.top << "," << c.right << "," << c.bottom;
}

TEST(View2DGrips, RubberRectangleKeepsTheUndraggedAxis)
{
  cGripRect r = BeginGripRect(2, 100, 50, 200, 150); // right edge
  EXPECT_EQ(r.fixedX, 100);
  EXPECT_EQ(r.movingX, 200);
  // The pointer moves on both axes, but code 2 has no y bit, so the 10 must be ignored.
  MoveGripRect(r, 2, 260, 10);
  EXPECT_EQ(r.movingX, 260);
  EXPECT_EQ(r.movingY, 150); // y stays
  // Code 9 is left plus above, so the opposite corner, right and bottom, becomes the fixed one.
  cGripRect c = BeginGripRect(9, 100, 50, 200, 150); // upper-left corner
  EXPECT_EQ(c.fixedX, 200);
  EXPECT_EQ(c.fixedY, 150);
  MoveGripRect(c, 9, 80, 30);
  EXPECT_EQ(c.movingX, 80);
  EXPECT_EQ(c.movingY, 30);
}

TEST(View2DZoomHistory, KeepsFifteenAndSkipsSmallChanges)
{
  cZoomHistory2D history;
  // Push reports whether the entry was kept. The first has nothing to be compared with and is
  // accepted.
  EXPECT_TRUE(history.Push({0, 0, 100}));
  EXPECT_FALSE(history.Push({0.004f, 0.004f, 100.004f})); // 0.0069 in all
  EXPECT_TRUE(history.Push({0.02f, 0, 100}));
  for (int i = 0; i < 20; ++i)
    history.Push({float(i), 1, 50});
  // Two kept entries and twenty more make 22, so seven must go: the first two and those with i
  // from 0 to 4. That leaves i = 5 at the front and i = 19 as the newest.
  EXPECT_EQ(history.Size(), 15u);
  EXPECT_EQ(history.Entries().front().centreX, 5.0f); // the oldest were dropped
  const auto newest = history.Pop();
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->centreX, 19.0f);
  history.Clear();
  // Pop on an empty history gives an empty result.
  EXPECT_FALSE(history.Pop());
}

// ---- the parallel circuit ------------------------------------------------------------------

struct CircuitCase {
  const char *name;
  bool closed;
  // Its side of the run chooses the side of the offset: for the same closed square, (1, -1) gives
  // the outer ring and (1, 0.5) the inner one.
  cVector3D through;
  std::vector<cVector3D> points;
};

TEST(ParallelCircuit, MatchesShapelysMitredOffsets)
{
  const std::vector<CircuitCase> cases = {
      {"two points", false, {3, 2, 0}, {{0, 0, 0}, {5, 1, 0}}},
      {"square open", false, {1, -1, 0}, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}},
      {"square closed, outside", true, {1, -1, 0}, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}},
      {"square closed, inside", true, {1, 0.5f, 0}, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}},
      {"bent line", false, {0, 1, 0}, {{0, 0, 0}, {3, 0, 0}, {5, 2, 0}, {5, 6, 0}, {2, 8, 0}}},
      {"pentagon clockwise", true, {2, 1, 0}, {{0, 0, 0}, {1, 3, 0}, {4, 4, 0}, {6, 1, 0}, {3, -2, 0}}},
  };
  std::ostringstream text;
  // Nine significant digits are enough to restore a float exactly, and these coordinates are
  // floats.
  text.precision(9);
  for (const CircuitCase &c : cases) {
    // The point count precedes the coordinates, so the line tells its reader how many pairs
    // follow. The closed flag prints as 0 or 1.
    text << "C " << c.closed << ' ' << c.through.x << ' ' << c.through.y << ' ' << c.points.size();
    for (const cVector3D &p : c.points)
      text << ' ' << p.x << ' ' << p.y;
    text << '\n';
  }
  std::string why;
  const auto answers = RunView2DOracle(text.str(), why);
  ASSERT_TRUE(answers.has_value()) << why;
  ASSERT_EQ(answers->size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    const CircuitCase &c = cases[k];
    SCOPED_TRACE(c.name);
    std::vector<cVector3D> expected;
    std::istringstream in((*answers)[k]);
    // Reads pairs until the text runs out, so the answer needs no count of its own.
    for (float x, y; in >> x >> y;)
      expected.push_back({x, y, 0});
    const auto ours = ComputeParallelCircuit(c.closed, c.through, int(c.points.size()), c.points.data());
    ASSERT_TRUE(ours.has_value());
    // Equal counts catch repeated or surplus corners, which the nearness checks below would
    // accept.
    ASSERT_EQ(ours->size(), expected.size());
    // Shapely starts its rings elsewhere: every point of ours is one of its vertices and back.
    const auto near = [](const std::vector<cVector3D> &set, const cVector3D &p) {
      for (const cVector3D &q : set)
        if (std::hypot(q.x - p.x, q.y - p.y) < 1e-3)
          return true;
      return false;
    };
    // Looking in both directions matters: with this loop alone, a result that repeated one correct
    // corner and left out another would pass.
    for (const cVector3D &p : *ours)
      EXPECT_TRUE(near(expected, p)) << p.x << "," << p.y << " not in " << (*answers)[k];
    for (const cVector3D &p : expected)
      EXPECT_TRUE(near(*ours, p)) << p.x << "," << p.y;
  }
}

TEST(ParallelCircuit, DegenerateInputGivesNothing)
{
  const cVector3D one[] = {{1, 1, 0}};
  EXPECT_FALSE(ComputeParallelCircuit(false, {0, 0, 0}, 1, one));
  // Two equal points give a segment without a direction, so there is no side to offset towards.
  const cVector3D same[] = {{1, 1, 0}, {1, 1, 0}};
  EXPECT_FALSE(ComputeParallelCircuit(false, {0, 0, 0}, 2, same));
  // An open run whose last segment has no length has no square end.
  const cVector3D tail[] = {{0, 0, 0}, {4, 0, 0}, {4, 0, 0}};
  EXPECT_FALSE(ComputeParallelCircuit(false, {0, 1, 0}, 3, tail));
}

} // namespace
