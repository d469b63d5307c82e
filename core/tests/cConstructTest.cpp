// Construction points: the 256-point limit, range checks, frames, the plane lock, the coincidence
// check, the parallel circuit through a dialog double, and what drawing hands the painter.
#include "AtomTestSupport.h"
#include "cCircuit.h"
#include "cConstruct.h"

#include "TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Both sets are filled to the limit with x equal to the index, so the last accepted point has x =
// 255. The refused points carry 999: finding 255 at the end and a count of 256 shows that a
// refusal neither overwrites the last point nor moves the count.
TEST(cConstruct, TheTwoHundredFiftySeventhPointIsDropped)
{
  auto set2 = std::make_unique<cConstruct2D>();
  auto set3 = std::make_unique<cConstruct3D>();
  for (int i = 0; i < kMaxConstructPoints; ++i) {
    ASSERT_TRUE(set2->AddPoint(0, cPoint2D{float(i), 0}));
    // The 3D AddPoint can write the locked position back into its argument, so it needs a named
    // variable where the 2D calls pass a temporary.
    cVector3D p{float(i), 0, 0};
    ASSERT_TRUE(set3->AddPoint(0, p, false, false));
  }
  EXPECT_FALSE(set2->AddPoint(0, cPoint2D{999, 0}));
  EXPECT_FALSE(set2->AddVertex(cVertex2D{999, 0, 0, 0}));
  cVector3D extra{999, 0, 0};
  EXPECT_FALSE(set3->AddPoint(0, extra, true, false));
  EXPECT_EQ(set2->Count(), 256);
  EXPECT_EQ(set3->Count(), 256);
  EXPECT_EQ(set3->Point(-1)->x, 255.0f);
}

TEST(cConstruct, PointAtCountsFromTheEndAndChecksItsRange)
{
  cConstruct3D set;
  for (int i = 0; i < 3; ++i) {
    cVector3D p{float(i), 0, 0};
    set.AddPoint(0, p, false, false);
  }
  // Seen through the base class, PointAt does not give the 3D vertex type, so the caller must cast
  // to the type the set really holds. With x = 0, 1, 2 stored, -1 reaches 2 and -3 reaches 0.
  const cConstruct &points = set;
  EXPECT_EQ(static_cast<const cVertex3D *>(points.PointAt(-1))->x, 2.0f);
  EXPECT_EQ(static_cast<const cVertex3D *>(points.PointAt(-3))->x, 0.0f);
  EXPECT_EQ(static_cast<const cVertex3D *>(points.PointAt(1))->x, 1.0f);
  // Scripts reach PointAt with any index: outside the points it used to give an address past them.
  EXPECT_EQ(points.PointAt(3), nullptr);
  // With three points, -4 would land at 3 - 4 = -1, still before the first point, so it is refused
  // like an index past the end.
  EXPECT_EQ(points.PointAt(-4), nullptr);
  EXPECT_EQ(points.PointAt(100000), nullptr);
  cConstruct2D empty;
  EXPECT_EQ(empty.PointAt(0), nullptr);
  EXPECT_EQ(empty.PointAt(-1), nullptr);
}

// Coordinate takes a zero-based axis and a one-based point number. In 2D the origin is subtracted
// even though frameSet is still off: 5 - 2 = 3 for x and 5 - 3 = 2 for y.
TEST(cConstruct, CoordinatesCountFromOne)
{
  cConstruct2D set2;
  set2.originX = 2;
  set2.originY = 3;
  set2.AddPoint(0, cPoint2D{5, 5});
  EXPECT_EQ(set2.Coordinate(0, 1), 3.0);
  EXPECT_EQ(set2.Coordinate(1, 1), 2.0);
  // Point numbers 0 and 2 and axis 2 do not exist here. The answer is 0.0 for each, which a caller
  // cannot tell from a real coordinate of zero.
  EXPECT_EQ(set2.Coordinate(0, 0), 0.0);
  EXPECT_EQ(set2.Coordinate(0, 2), 0.0);
  EXPECT_EQ(set2.Coordinate(2, 1), 0.0);

  cConstruct3D set3;
  set3.origin[0] = 10; // the 3D coordinates are the point's own
  cVector3D p{1, 2, 3};
  set3.AddPoint(0, p, false, false);
  EXPECT_EQ(set3.Coordinate(0, 1), 1.0);
  EXPECT_EQ(set3.Coordinate(2, 1), 3.0);
  EXPECT_EQ(set3.Coordinate(3, 1), 0.0);
  EXPECT_EQ(set3.Coordinate(1, 2), 0.0);
}

TEST(cConstruct, PlacementMatrixAppliesTheFrame)
{
  cConstruct2D set;
  cMatrix3D M;
  // The stale value shows that PlacementMatrix overwrites its argument even when it returns false:
  // without a frame the caller gets the default matrix back.
  M.m[12] = 5;
  EXPECT_FALSE(set.PlacementMatrix(M));
  EXPECT_EQ(M, cMatrix3D());
  set.frameSet = true;
  set.originX = 1;
  EXPECT_TRUE(set.PlacementMatrix(M));
  cVector3D p{1, 0, 0};
  Matrix3DTransformPoint(M, p);
  EXPECT_EQ(p, (cVector3D{0, 0, 0}));

  // A frame turned a quarter about z, origin (1, 2, 3): placement = transpose of the axes.
  cConstruct3D set3;
  set3.frameSet = true;
  set3.origin[0] = 1;
  set3.origin[1] = 2;
  set3.origin[2] = 3;
  // The first three rows are the frame's axes in world coordinates: x' = (0, 1, 0), y' = (-1, 0,
  // 0), z' = (0, 0, 1).
  set3.axes = cMatrix3D{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  // The test keeps placement in step with axes by hand. The axes are orthonormal, so the transpose
  // is the inverse rotation; the origin is not part of placement and comes in through
  // PlacementMatrix.
  set3.placement = set3.axes;
  Matrix3DTranspose(set3.placement);
  ASSERT_TRUE(set3.PlacementMatrix(M));
  // Minus the origin, q is (0, 3, 0). Its product with x' is 3 and with y' and z' is 0, giving (3,
  // 0, 0).
  cVector3D q{1, 5, 3}; // 3 along the frame's x axis (world y) from the origin
  Matrix3DTransformPoint(M, q);
  EXPECT_NEAR(q.x, 3, 1e-6);
  EXPECT_NEAR(q.y, 0, 1e-6);
  EXPECT_NEAR(q.z, 0, 1e-6);
}

// ---- plane lock ----------------------------------------------------------------------------------

struct LockCase {
  const char *what;
  // Bit 0x80 switches the lock on; bits 1, 2 and 4 choose x, y and z. Neither part has an effect
  // without the other.
  uint32_t flags;
  // The coordinate the point gets on the chosen axis, which is the frame's axis when a frame is
  // set and the world's otherwise.
  float offset;
  bool quarterTurnFrame; // frame axes x' = world y, y' = −world x
  cVector3D in, out;
};
class PlaneLock : public ::testing::TestWithParam<LockCase> {};
TEST_P(PlaneLock, ProjectsOntoTheLockPlane)
{
  const LockCase &c = GetParam();
  cConstruct3D set;
  set.lockFlags = c.flags;
  set.lockOffset = c.offset;
  if (c.quarterTurnFrame) {
    // The frame's origin stays at its default, so these cases test the turned axes alone.
    set.frameSet = true;
    set.axes = cMatrix3D{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    set.placement = set.axes;
    Matrix3DTranspose(set.placement);
  }
  cVector3D p = c.in;
  set.ApplyPlaneLock(p);
  EXPECT_NEAR(p.x, c.out.x, 1e-6) << c.what;
  EXPECT_NEAR(p.y, c.out.y, 1e-6) << c.what;
  EXPECT_NEAR(p.z, c.out.z, 1e-6) << c.what;
}
// In "X before Z" the flags 0x80 | 5 hold the bits of both x and z, yet only x moves to 7 and z
// stays 5: one axis is locked at a time, and x wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneLock,
    ::testing::Values(LockCase{"off", 2, 1.5f, false, {3, 4, 5}, {3, 4, 5}},
                      LockCase{"Y without frame", 0x80 | 2, 1.5f, false, {3, 4, 5}, {3, 1.5f, 5}},
                      LockCase{"X without frame", 0x80 | 1, -2, false, {3, 4, 5}, {-2, 4, 5}},
                      LockCase{"Z without frame", 0x80 | 4, 0, false, {3, 4, 5}, {3, 4, 0}},
                      LockCase{"X before Z", 0x80 | 5, 7, false, {3, 4, 5}, {7, 4, 5}},
                      LockCase{"on without axis", 0x80, 7, false, {3, 4, 5}, {3, 4, 5}},
                      // The frame's x axis is world y: locking frame x at 2 puts the point on y = 2.
                      LockCase{"frame X", 0x80 | 1, 2, true, {3, 4, 5}, {3, 2, 5}},
                      // The frame's y axis is world −x: frame y = 2 is world x = −2.
                      LockCase{"frame Y", 0x80 | 2, 2, true, {3, 4, 5}, {-2, 4, 5}},
                      LockCase{"frame Z", 0x80 | 4, -1, true, {3, 4, 5}, {3, 4, -1}}),
    mdlt::testing::NameFromWhat{});

TEST(cConstruct3D, DegenerateFrameAxisLeavesThePoint)
{
  cConstruct3D set;
  set.lockFlags = 0x80 | 1;
  set.lockOffset = 3;
  set.frameSet = true;
  // Since placement is the transpose of the axes, elements 0, 4 and 8 together hold the frame's x
  // axis. Zeroing them leaves the lock no direction to move the point along.
  set.placement.m[0] = set.placement.m[4] = set.placement.m[8] = 0; // no x column
  cVector3D p{3, 4, 5};
  set.ApplyPlaneLock(p);
  EXPECT_EQ(p, (cVector3D{3, 4, 5}));
}

// The last two arguments of AddPoint work independently: the third writes the stored position back
// to the caller, the fourth applies the plane lock before storing. The three calls use both, only
// the first, and only the second.
TEST(cConstruct3D, AddPointSnapsOnlyWhenAsked)
{
  cConstruct3D set;
  set.lockFlags = 0x80 | 2;
  set.lockOffset = 1.5f;
  cVector3D p{3, 4, 5};
  ASSERT_TRUE(set.AddPoint(0x4000, p, true, true));
  EXPECT_EQ(p, (cVector3D{3, 1.5f, 5})); // given back
  EXPECT_EQ(set.points[0].y, 1.5f);
  EXPECT_EQ(set.points[0].flags, 0x4000);
  EXPECT_EQ(set.points[0].id, 0);

  cVector3D q{3, 4, 5};
  ASSERT_TRUE(set.AddPoint(0, q, true, false));
  EXPECT_EQ(set.points[1].y, 4.0f);
  EXPECT_EQ(set.lockFlags, 0x80u | 2); // the lock stays as it was
  cVector3D r{3, 4, 5};
  ASSERT_TRUE(set.AddPoint(0, r, false, true));
  EXPECT_EQ(r.y, 4.0f); // not given back
  EXPECT_EQ(set.points[2].y, 1.5f);
}

TEST(cConstruct3D, CoincidentPointsAreReported)
{
  // Ties the return value to the message: the error box has to appear exactly when the check
  // fails.
  auto run = [](std::initializer_list<cVector3D> pts, bool leaveLast) {
    cConstruct3D set;
    // The elements of an initializer list are const, so each is copied into a variable that
    // AddPoint can take by reference.
    for (cVector3D p : pts)
      set.AddPoint(0, p, false, false);
    coretest::ErrorBoxRecorder boxes;
    const bool ok = set.CheckCoincident(leaveLast);
    EXPECT_EQ(boxes.Saw("Des points de constructions sont confondus."), !ok);
    return ok;
  };
  // These points are about 0.011 apart and count as coincident, while the next pair at 0.02 does
  // not, so the tolerance lies between the two.
  EXPECT_FALSE(run({{0, 0, 0}, {0.005f, 0, 0.01f}}, false));
  EXPECT_TRUE(run({{0, 0, 0}, {0.02f, 0, 0}}, false));
  EXPECT_TRUE(run({{0, 0, 0}, {1, 1, 1}, {0, 0, 0.001f}}, true)); // the last one left out
  // The matching points are the first and the third, so comparing only neighbours would miss them.
  EXPECT_FALSE(run({{0, 0, 0}, {1, 1, 1}, {0, 0, 0.001f}}, false));
}

// The third point is replaced by one on the perpendicular to the first segment at its second
// point, keeping its distance from that point. For (12, 3) the distance from (10, 0) is √(4 + 9) =
// √13, and of (10, √13) and (10, -√13) the first is nearer. The count stays 3 and the old flags
// are cleared.
TEST(cConstruct2D, PerpendicularPointTakesTheNearerSide)
{
  cConstruct2D set;
  EXPECT_FALSE(set.AddPerpendicularPoint());
  set.AddPoint(0, cPoint2D{0, 0});
  set.AddPoint(0, cPoint2D{10, 0});
  set.AddPoint(0x4000, cPoint2D{12, 3});
  ASSERT_TRUE(set.AddPerpendicularPoint());
  EXPECT_EQ(set.count, 3);
  EXPECT_FLOAT_EQ(set.points[2].x, 10);
  EXPECT_FLOAT_EQ(set.points[2].y, std::sqrt(13.0f));
  EXPECT_EQ(set.points[2].flags, 0);

  // From (9, -1) the distance to (10, 0) is √2, and the nearer side is now the negative one.
  set.points[2] = cVertex2D{9, -1, 0, 0};
  ASSERT_TRUE(set.AddPerpendicularPoint());
  EXPECT_FLOAT_EQ(set.points[2].y, -std::sqrt(2.0f));
}

// ---- parallel circuit ----------------------------------------------------------------------------

class cCircuitDialogDouble : public cParallelCircuitDialog {
public:
  // The double is the active dialog for as long as it lives. The destructor puts the former one
  // back, so a test that declares none is not served by a leftover double.
  cCircuitDialogDouble() { previous = SetParallelCircuitDialog(this); }
  ~cCircuitDialogDouble() override { SetParallelCircuitDialog(previous); }
  std::optional<cParallelCircuitResult> Run(void *, const cVector3D &through, const cVertex3D *points,
                                            int count) override
  {
    // Counted before the cancel check, so a cancelled run counts as a call too.
    ++calls;
    if (cancel)
      return std::nullopt;
    // The circuit of the two-point case: each point shifted by the side point's offset.
    cParallelCircuitResult r;
    const cVector3D shift = through - ToVector3D(points[0]);
    // A nonzero extra makes the result longer than the input; the modulo keeps the index inside
    // the points given. Only the y part of the shift is used.
    for (int i = 0; i < count + extra; ++i)
      r.points.push_back(ToVector3D(points[i % count]) + cVector3D{0, shift.y, 0});
    r.add = add;
    return r;
  }
  bool cancel = false, add = false;
  int extra = 0, calls = 0;

private:
  cParallelCircuitDialog *previous;
};

// Builds n points along the x axis with x equal to the index. Only point 1 is flagged, so a test
// can follow where its flags end up.
std::unique_ptr<cConstruct3D> Line(int n)
{
  auto set = std::make_unique<cConstruct3D>();
  for (int i = 0; i < n; ++i) {
    cVector3D p{float(i), 0, 0};
    set->AddPoint(uint16_t(i == 1 ? 0x1000 : 0), p, false, false);
  }
  return set;
}

TEST(cConstruct3D, ParallelCircuitReplacesOrAppends)
{
  cCircuitDialogDouble dialog;
  auto set = Line(3);
  ASSERT_TRUE(set->AddParallelCircuit(nullptr, cVector3D{0, 2, 0}));
  EXPECT_EQ(set->count, 3);
  EXPECT_EQ(set->points[1].y, 2.0f);
  EXPECT_EQ(set->points[1].flags, 0); // replaced points carry no flags

  dialog.add = true;
  // The first run replaced the points, so appending starts from a fresh line.
  set = Line(3);
  set->lockFlags = 0x80 | 4;
  set->lockOffset = 7;
  ASSERT_TRUE(set->AddParallelCircuit(nullptr, cVector3D{0, 2, 0}));
  ASSERT_EQ(set->count, 6);
  // Appended in reverse order, each with the flags of the point it runs beside, snapped by the lock.
  EXPECT_EQ(set->points[3].x, 2.0f);
  // With three old points, appended index i runs beside point 5 - i: index 3 beside 2, 4 beside 1
  // and 5 beside 0. That is why index 4 carries 0x1000.
  EXPECT_EQ(set->points[4].x, 1.0f);
  EXPECT_EQ(set->points[4].flags, 0x1000);
  EXPECT_EQ(set->points[5].x, 0.0f);
  EXPECT_EQ(set->points[5].y, 2.0f);
  EXPECT_EQ(set->points[5].z, 7.0f);
  EXPECT_EQ(set->points[0].z, 0.0f); // the old points stay where they were

  // There is room for one more point. The reversed order starts beside the last old point, so
  // index 255 gets x = 254, and the call still succeeds although the rest is dropped.
  set = Line(255);
  ASSERT_TRUE(set->AddParallelCircuit(nullptr, cVector3D{0, 2, 0}));
  EXPECT_EQ(set->count, 256); // appending stops at the limit
  EXPECT_EQ(set->points[255].x, 254.0f);
}

TEST(cConstruct3D, ParallelCircuitRefusals)
{
  cCircuitDialogDouble dialog;
  auto one = Line(1);
  EXPECT_FALSE(one->AddParallelCircuit(nullptr, cVector3D{0, 2, 0}));
  auto set = Line(3);
  EXPECT_FALSE(set->AddParallelCircuit(nullptr, cVector3D{5, 0, 0})); // on the line of the first two
  // Checked before the cases below, which do open the dialog: too few points and a side point on
  // the line are refused without asking the user.
  EXPECT_EQ(dialog.calls, 0);
  // Two equal points define no line, so there is no side on which a parallel could run.
  auto same = std::make_unique<cConstruct3D>();
  cVector3D a{1, 1, 1}, b{1, 1, 1};
  same->AddPoint(0, a, false, false);
  same->AddPoint(0, b, false, false);
  EXPECT_FALSE(same->AddParallelCircuit(nullptr, cVector3D{0, 2, 0}));
  dialog.cancel = true;
  EXPECT_FALSE(set->AddParallelCircuit(nullptr, cVector3D{0, 2, 0}));
  dialog.cancel = false;
  dialog.extra = 1; // a result that does not match the points is no result
  EXPECT_FALSE(set->AddParallelCircuit(nullptr, cVector3D{0, 2, 0}));
  // After both the cancelled and the mismatched run the set still holds its own points.
  EXPECT_EQ(set->points[0].y, 0.0f);
  EXPECT_EQ(set->count, 3);
}

TEST(cConstruct3D, ParallelCircuitWithoutDialogChangesNothing)
{
  auto set = Line(3);
  EXPECT_FALSE(set->AddParallelCircuit(nullptr, cVector3D{0, 2, 0}));
  EXPECT_EQ(set->count, 3);
}

// ---- drawing -------------------------------------------------------------------------------------

class cRecordingPainter : public cConstructPainter {
public:
  // Each painter call adds a short token to one log, so a single string comparison checks the
  // calls, their arguments and their order.
  void Color(float r, float g, float b) override { log += "C(" + Text(r) + "," + Text(g) + "," + Text(b) + ")"; }
  void LineStrip(const cVector3D *p, int n) override
  {
    // Records the number of points and the x of the first, which tells where along the set a strip
    // starts.
    log += "L" + std::to_string(n) + "@" + Text(p[0].x);
  }
  void Curve2D(const cVertex2D *, int n) override { log += "K2:" + std::to_string(n); }
  void Curve3D(const cVertex3D *, int n, const cVector3D &normal) override
  {
    log += "K3:" + std::to_string(n) + "n" + Text(normal.z);
  }
  void Points(const cVector3D *, const cVector3D *colors, int n, float size) override
  {
    log += "P" + std::to_string(n) + "s" + Text(size);
    // The colours are copied so that they can be checked after Draw has returned.
    pointColors.assign(colors, colors + n);
  }
  static std::string Text(float v)
  {
    char b[32];
    // %g rounds to six significant digits, so 0.8f is logged as 0.8 and not with its float error.
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }
  std::string log;
  std::vector<cVector3D> pointColors;
};

TEST(cConstruct, DrawHandsThePainterLinesCurveAndPoints)
{
  cRecordingPainter painter;
  cConstruct2D empty;
  empty.Draw(painter);
  EXPECT_EQ(painter.log, "");

  // Points: a curved vertex at 1, a Bezier span from 2 to 5, a plain last point.
  cConstruct2D set2;
  // Only flagged points start a strip: 0x1000 at index 1 gives two points (L2@1), 0x2000 at index
  // 2 gives four (L4@2). The stretches from 0 to 1 and from 5 to 6 get none, while the curve and
  // the point call take all seven.
  const uint16_t flags[] = {0, 0x1000, 0x2000, 0, 0, 0, 0};
  for (int i = 0; i < 7; ++i)
    set2.AddPoint(flags[i], cPoint2D{float(i), 0});
  set2.Draw(painter);
  EXPECT_EQ(painter.log, "C(0.8,0.9,1)L2@1L4@2C(0.2,0.4,0.6)K2:7P7s5");

  painter.log.clear();
  cConstruct3D set3;
  cVector3D p{0, 0, 0};
  set3.AddPoint(0x9000, p, false, false);
  set3.Draw(painter); // a single point: no lines, no curve
  EXPECT_EQ(painter.log, "P1s5");
  ASSERT_EQ(painter.pointColors.size(), 1u);
  EXPECT_EQ(painter.pointColors[0], (cVector3D{0.5f, 1.0f, 0.1f}));

  painter.log.clear();
  // The flags are now 0x9000, 0x2000 and 0. Bit 0x1000 of the first point, which drew nothing
  // while it stood alone, now gives a strip of two. The span at index 1 would take four points but
  // only two remain, so it is L2 as well.
  set3.AddPoint(0x2000, p, false, false);
  set3.AddPoint(0, p, false, false);
  set3.Draw(painter); // the curve first in 3D; the span's strip is cut at the last point
  EXPECT_EQ(painter.log, "C(0.2,0.4,0.6)K3:3n1C(0.8,0.9,1)L2@0L2@0P3s5");
}

// Starting from the unflagged colour, 0x4000 raises red, 0x8000 lowers green and 0x2000 raises
// blue. For 0x9000 green is 1.0 and not the 0.2 of 0x8000 alone, so the added 0x1000 decides the
// green part.
TEST(cConstruct, PointColoursFollowTheFlags)
{
  EXPECT_EQ(ConstructPointColor(0), (cVector3D{0.5f, 0.5f, 0.1f}));
  EXPECT_EQ(ConstructPointColor(0x4000), (cVector3D{0.8f, 0.5f, 0.1f}));
  EXPECT_EQ(ConstructPointColor(0x8000), (cVector3D{0.5f, 0.2f, 0.1f}));
  EXPECT_EQ(ConstructPointColor(0x2000), (cVector3D{0.5f, 0.5f, 0.8f}));
  EXPECT_EQ(ConstructPointColor(0x9000), (cVector3D{0.5f, 1.0f, 0.1f}));
}

} // namespace
