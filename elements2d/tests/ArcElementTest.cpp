// The arc of 2D pages: creation from construction points through a dialog double, its points,
// exact extents against a dense sampling, device drawing by status, records and script commands.
#include "Element2DTestSupport.h"
#include "NamedCalls2D.h"

#include "AtomStream.h"
#include "ScriptHost.h"
#include "TraceCapture.h"
#include "cMatrix3D.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

using namespace elem2dtest;

namespace {

// Compares what cAtomArc2D produces with figures worked out here by other means. An arc is a sweep
// angle counted from the local point (1, 0) and a matrix that carries the local unit circle to the
// page. Tests set these fields directly or let NewArc2D derive them, then look at points, boxes,
// device calls, saved bytes or pushed script values. The ArcElement fixture installs a
// FakeArcDialog around each test, so NewArc2D and Edit get their answers from fields the test has
// set. The script test also swaps the script host and the call runner, and puts them back in
// reverse order.
constexpr double kPi = 3.14159265358979323846;

// Answers as the user would: a fixed result, optional values typed in, and what it was shown.
class FakeArcDialog : public cArc2DDialog {
public:
  // Notes the proposed values before overwriting them, so the shown fields hold what the caller
  // offered. An empty typed value leaves the proposal as it is. The answers are written even when
  // ok is false, which lets a test see whether a cancelled dialog still changes the element.
  bool Run(void *, float &sweep, float &radius, int32_t &status, bool radiusFixed) override
  {
    ++runs;
    shownSweep = sweep;
    shownRadius = radius;
    shownFixed = radiusFixed;
    if (typedSweep)
      sweep = *typedSweep;
    if (typedRadius)
      radius = *typedRadius;
    status = typedStatus;
    return ok;
  }
  bool ok = true;
  std::optional<float> typedSweep, typedRadius;
  int32_t typedStatus = 0;
  int runs = 0;
  // -1 means that nothing has been shown yet; 0 would not do, as it is the radius offered for a
  // single point.
  float shownSweep = -1, shownRadius = -1;
  bool shownFixed = false;
};

class ArcElement : public Element2DTest {
protected:
  // The previous dialog is kept and put back in TearDown, because the installed pointer leads into
  // this fixture and must not outlive it.
  void SetUp() override { old = SetArc2DDialog(&dialog); }
  void TearDown() override { SetArc2DDialog(old); }
  FakeArcDialog dialog;
  cArc2DDialog *old = nullptr;
};

// Image of the local point at angle a.
cPoint2D At(const cMatrix2D &m, double a)
{
  const double c = std::cos(a), s = std::sin(a);
  // Points are row vectors: (m00, m01) is the image of the local x axis, (m10, m11) that of the y
  // axis. With {2, 0, 0, 2, 5, 6}, angle 0 gives (7, 6).
  return {float(c * m.m00 + s * m.m10 + m.tx), float(c * m.m01 + s * m.m11 + m.ty)};
}

// Sets the fields directly, so no dialog runs and any matrix can be tried, sheared or mirrored
// ones included.
std::unique_ptr<cAtomArc2D> Arc(const cMatrix2D &m, float sweep, int32_t status)
{
  auto arc = std::make_unique<cAtomArc2D>();
  arc->matrix = m;
  arc->sweep = sweep;
  arc->status = status;
  return arc;
}

} // namespace

TEST_F(ArcElement, NewArcTakesCentreRadiusStartAndSweepFromThePoints)
{
  struct Case {
    const char *name;
    std::vector<cVertex2D> points;
    double radius, sweep, startAngle;
  };
  // The second point sets the radius and the start direction, the third only the end direction. In
  // the long way round the third point lies at -pi / 2 as seen from the centre, so the
  // counterclockwise sweep is 3 pi / 2, and the radius stays 2 although that point is 5 away. With
  // two points the offset (3, 4) gives radius 5.
  const Case cases[] = {
      {"quarter", {V(0, 0), V(2, 0), V(0, 5)}, 2, kPi / 2, 0},
      {"the long way round", {V(0, 0), V(2, 0), V(0, -5)}, 2, 3 * kPi / 2, 0},
      {"off the origin, turned", {V(1, 1), V(1, 4), V(-2, 1)}, 3, kPi / 2, kPi / 2},
      {"start straight down", {V(0, 0), V(0, -2), V(2, 0)}, 2, kPi / 2, -kPi / 2},
      {"two points: full circle", {V(5, 5), V(8, 9)}, 5, 2 * kPi, std::atan2(4.0, 3.0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<cAtomArc2D> arc(NewArc2D(int32_t(c.points.size()), c.points.data()));
    ASSERT_TRUE(arc);
    EXPECT_TRUE(dialog.shownFixed);
    EXPECT_NEAR(dialog.shownRadius, c.radius, 1e-5);
    EXPECT_NEAR(arc->sweep, c.sweep, 1e-5);
    EXPECT_EQ(arc->status, 0);
    const cMatrix2D &m = arc->matrix;
    EXPECT_NEAR(m.tx, c.points[0].x, 1e-6);
    EXPECT_NEAR(m.ty, c.points[0].y, 1e-6);
    // Start direction and radius; the matrix is a pure rotation times the radius.
    EXPECT_NEAR(m.m00, c.radius * std::cos(c.startAngle), 1e-5);
    EXPECT_NEAR(m.m01, c.radius * std::sin(c.startAngle), 1e-5);
    EXPECT_NEAR(m.m10, -m.m01, 1e-5);
    EXPECT_NEAR(m.m11, m.m00, 1e-5);
    const cPoint2D end = At(m, arc->sweep);
    if (c.points.size() >= 3) { // the end lies on the ray towards P2
      const double ex = c.points[2].x - c.points[0].x, ey = c.points[2].y - c.points[0].y;
      // atan2 jumps between pi and -pi, so equal directions can differ by a whole turn; remainder
      // folds that to 0. The turned case needs it: its end lies exactly to the left of the centre,
      // where rounding picks the sign.
      EXPECT_NEAR(std::remainder(std::atan2(end.y - m.ty, end.x - m.tx) - std::atan2(ey, ex), 2 * kPi), 0, 1e-5);
    }
  }
}

TEST_F(ArcElement, NewArcFollowsTheDialog)
{
  const cVertex2D one[] = {V(2, 3)};
  // A single point gives no radius, so the dialog offers 0 and leaves it open. The typed 4 becomes
  // the scale of the matrix, and the sweep stays at the offered full turn.
  dialog.typedRadius = 4;
  std::unique_ptr<cAtomArc2D> circle(NewArc2D(1, one));
  ASSERT_TRUE(circle);
  EXPECT_FALSE(dialog.shownFixed);
  EXPECT_EQ(dialog.shownRadius, 0);
  EXPECT_EQ(circle->sweep, cAtomArc2D::kFullSweep);
  EXPECT_EQ(circle->matrix, (cMatrix2D{4, 0, 0, 4, 2, 3}));

  const cVertex2D three[] = {V(0, 0), V(1, 0), V(0, 1)};
  dialog.typedRadius.reset();
  dialog.typedSweep = 20.0f; // beyond a full turn
  dialog.typedStatus = 3;
  std::unique_ptr<cAtomArc2D> full(NewArc2D(3, three));
  ASSERT_TRUE(full);
  // A sweep of 20 is about 3.18 turns. It is cut down to one turn, not wrapped, which would have
  // left about 1.15.
  EXPECT_FLOAT_EQ(full->sweep, float(cAtomArc2D::kTwoPi));
  EXPECT_EQ(full->status, 3);

  struct Refused {
    const char *name;
    int count;
    bool ok;
    std::optional<float> sweep, radius;
  };
  // Empty values keep what the dialog was offered. With one point that is radius 0, refused just
  // like the typed 1e-8, which is below 2^-23 (about 1.2e-7).
  const Refused refused[] = {
      {"no points", 0, true, {}, {}},
      {"negative count", -1, true, {}, {}},
      {"cancel", 3, false, {}, {}},
      {"zero sweep", 3, true, 0.0f, {}},
      {"negative sweep", 3, true, -1.0f, {}},
      {"sweep not a number", 3, true, std::numeric_limits<float>::quiet_NaN(), {}},
      {"one point, no radius typed", 1, true, {}, {}},
      {"radius below 2^-23", 1, true, {}, 1e-8f},
  };
  for (const Refused &r : refused) {
    SCOPED_TRACE(r.name);
    dialog.ok = r.ok;
    dialog.typedSweep = r.sweep;
    dialog.typedRadius = r.radius;
    const int before = dialog.runs;
    std::unique_ptr<cAtomArc2D> arc(NewArc2D(r.count, three));
    EXPECT_FALSE(arc);
    // Counts of 0 and below are refused before the dialog opens, the other cases only after its
    // answer. The counter runs on over the whole test, hence the difference.
    EXPECT_EQ(dialog.runs - before, r.count > 0 ? 1 : 0);
  }
}

TEST_F(ArcElement, EditChangesSweepAndStatusOnlyOnOk)
{
  auto arc = Arc({2, 0, 0, 2, 1, 1}, 1.0f, 0x13);
  dialog.typedSweep = 2.0f;
  dialog.typedStatus = 1;
  dialog.ok = false;
  EXPECT_EQ(arc->Edit(nullptr, nullptr), 0);
  // The fake has already written 2 into its sweep argument, so Edit must not hand the element's
  // own field to the dialog.
  EXPECT_EQ(arc->sweep, 1.0f);
  // The radius shown is the local one, 1, although the matrix scales by 2. Size belongs to the
  // matrix, which Edit leaves alone, as the last check confirms.
  EXPECT_EQ(dialog.shownRadius, 1);
  EXPECT_TRUE(dialog.shownFixed);
  dialog.ok = true;
  EXPECT_EQ(arc->Edit(nullptr, nullptr), 1);
  EXPECT_EQ(arc->sweep, 2.0f);
  // The dialog's status replaces the old one whole: of 0x13 the bit 0x10 is not kept.
  EXPECT_EQ(arc->status, 1);
  EXPECT_EQ(arc->matrix, (cMatrix2D{2, 0, 0, 2, 1, 1}));
}

TEST_F(ArcElement, PointsStepBackFromTheSweepInNinetySixthsOfATurn)
{
  cAtomArc2D arc;
  std::vector<cPoint2D> full = arc.ArcPoints();
  // 97 points make 96 segments, since the list holds both ends.
  EXPECT_EQ(full.size() - 1, 96u); // segments of a full circle
  EXPECT_NEAR(full.front().x, 1, 1e-5);
  EXPECT_NEAR(full.front().y, 0, 1e-5);

  arc.sweep = float(kPi);
  std::vector<cPoint2D> half = arc.ArcPoints();
  ASSERT_GE(half.size(), 2u);
  const cPoint2D last = half[half.size() - 2];
  // One step is 2 pi / 96, about 0.065. The walk back from the sweep stops two steps before the
  // start, and the exact point (1, 0) is then added.
  EXPECT_NEAR(std::atan2(last.y, last.x), 2 * cAtomArc2D::kStep, 1e-5); // the last step is 2 s
  EXPECT_EQ(half.back().x, 1);
  EXPECT_EQ(half.back().y, 0);
  // The bound i + 2 leaves out the last gap, which is two steps wide and was checked above.
  for (size_t i = 0; i + 2 < half.size(); ++i) { // from the sweep back, one step at a time
    const double step = std::atan2(half[i].y, half[i].x) - std::atan2(half[i + 1].y, half[i + 1].x);
    // float(kPi) is slightly more than pi, so the first point may come out near -pi and its
    // difference from the next be off by a full turn; remainder removes that.
    EXPECT_NEAR(std::remainder(step, 2 * kPi), cAtomArc2D::kStep, 1e-5) << i;
  }

  arc.sweep = 0.01f; // shorter than one step: the start point only
  EXPECT_EQ(arc.ArcPoints().size(), 1u);
}

TEST_F(ArcElement, ExtentIsTheExactBoxOfTheArc)
{
  struct Case {
    const char *name;
    cMatrix2D m;
    float sweep;
    int32_t status;
    std::optional<cMatrix2D> outer;
  };
  const Case cases[] = {
      {"quarter", {2, 0, 0, 2, 0, 0}, float(kPi / 2), 0, {}},
      {"quarter sector", {2, 0, 0, 2, 0, 0}, float(kPi / 2), 1, {}},
      {"full ellipse 3:1", {3, 0, 0, 1, 0, 0}, cAtomArc2D::kFullSweep, 0, {}},
      {"small sector far off the centre", {1, 0, 0, 1, 10, 10}, 0.5f, 1, {}},
      {"turned elliptic", {2, 1, -0.5, 1.5, 4, -3}, 4.0f, 0, {}},
      {"mirrored, sheared", {-1.5, 0.3, 0.8, 2.2, 0, 0}, 2.5f, 2, {}},
      {"vertical start", {0, 2, -2, 0, 1, 1}, 1.2f, 0, {}},
      {"through an outer matrix", {1, 0, 0, 1, 0, 0}, 5.5f, 1, cMatrix2D{0.5, 0.5, -2, 1, 3, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto arc = Arc(c.m, c.sweep, c.status);
    cExtentBox2D box;
    arc->ExtentPoints2D(c.outer ? &*c.outer : nullptr, box);
    // The sampled arc must pass through the same matrices as the box. In the one case with an
    // outer matrix the arc's own is the identity, so this case does not show the order of the
    // product.
    cMatrix2D used = c.m;
    if (c.outer)
      Matrix2DMultiply(used, *c.outer);
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    // Fine enough to count as exact here: for a full turn the samples lie about 3.1e-4 apart, so
    // an extreme of the 3:1 ellipse is missed by less than 1e-7, far below the tolerance of 1e-4.
    const int n = 20000;
    for (int i = 0; i <= n; ++i) {
      const cPoint2D p = At(used, double(c.sweep) * i / n);
      minX = std::min(minX, double(p.x));
      maxX = std::max(maxX, double(p.x));
      minY = std::min(minY, double(p.y));
      maxY = std::max(maxY, double(p.y));
    }
    // A sector also reaches the centre. For the small sector at (10, 10) the arc alone starts at x
    // = 10.88, but the box must start at 10. A chord, as with status 2, adds nothing, because both
    // its ends are points of the arc.
    if (c.status & 1) {
      minX = std::min(minX, used.tx);
      maxX = std::max(maxX, used.tx);
      minY = std::min(minY, used.ty);
      maxY = std::max(maxY, used.ty);
    }
    EXPECT_NEAR(box.minX, minX, 1e-4);
    EXPECT_NEAR(box.maxX, maxX, 1e-4);
    EXPECT_NEAR(box.minY, minY, 1e-4);
    EXPECT_NEAR(box.maxY, maxY, 1e-4);
  }
  // The closed forms of the quarter arc and the ellipse.
  cExtentBox2D quarter, ellipse;
  Arc({2, 0, 0, 2, 0, 0}, float(kPi / 2), 0)->ExtentPoints2D(nullptr, quarter);
  Arc({3, 0, 0, 1, 0, 0}, cAtomArc2D::kFullSweep, 0)->ExtentPoints2D(nullptr, ellipse);
  EXPECT_NEAR(quarter.minX, 0, 1e-6);
  EXPECT_NEAR(quarter.minY, 0, 1e-6);
  EXPECT_NEAR(quarter.maxX, 2, 1e-6);
  EXPECT_NEAR(quarter.maxY, 2, 1e-6);
  EXPECT_NEAR(ellipse.minX, -3, 1e-6);
  EXPECT_NEAR(ellipse.maxX, 3, 1e-6);
  EXPECT_NEAR(ellipse.minY, -1, 1e-6);
  EXPECT_NEAR(ellipse.maxY, 1, 1e-6);
}

TEST_F(ArcElement, DeviceDrawingFollowsTheStatus)
{
  struct Case {
    const char *name;
    float sweep;
    int32_t status;
    bool startRepeated; // (1, 0) among the arc points
    bool throughCentre;
  };
  const Case cases[] = {
      {"full circle", cAtomArc2D::kFullSweep, 0, false, false},
      {"half arc", float(kPi), 0, true, false},
      {"sector, not closed", float(kPi), 1, true, false},
      {"closed segment", float(kPi), 2, true, false},
      {"closed sector", float(kPi), 3, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto arc = Arc({2, 0, 0, 2, 5, 6}, c.sweep, c.status);
    arc->fillStyle = 3;
    cRecordingDC dc;
    // The first pass must send nothing. The same device is used again below, so the call positions
    // checked there count from 0 only if this holds.
    arc->DrawToDC(&dc, kDraw2DFirstPass);
    EXPECT_TRUE(dc.calls.empty());
    arc->DrawToDC(&dc, 0);
    // Ten calls are the least that the checks below need: eight up to Begin, then End and
    // PopMatrix.
    ASSERT_GE(dc.calls.size(), 10u);
    EXPECT_EQ(dc.calls[0], "PushMatrix");
    EXPECT_EQ(dc.calls[1], "MultMatrix2D 2.000 0.000 0.000 2.000 5.000 6.000");
    EXPECT_EQ(dc.calls[6], "FillStyle 3");
    EXPECT_EQ(dc.calls[7], "Begin 9");
    EXPECT_EQ(dc.calls[dc.calls.size() - 2], "End");
    EXPECT_EQ(dc.calls.back(), "PopMatrix");
    const std::vector<cPoint2D> points = arc->ArcPoints();
    // A full circle has 97 points with the start at both ends, and the device gets 96 of them.
    // Shorter arcs are sent complete, including the added (1, 0).
    const size_t arcCount = points.size() - (c.startRepeated ? 0 : 1);
    ASSERT_EQ(dc.vertices.size(), arcCount + (c.throughCentre ? 2 : 0));
    for (size_t i = 0; i < arcCount; ++i)
      EXPECT_EQ(dc.vertices[i].x, points[i].x);
    // Only status 3 sends two more vertices, the start point again and then the centre. They are
    // local coordinates, (1, 0) and (0, 0), since the matrix was already given to the device.
    if (c.throughCentre) {
      EXPECT_EQ(dc.vertices[arcCount].x, 1);
      EXPECT_EQ(dc.vertices.back().x, 0);
      EXPECT_EQ(dc.vertices.back().y, 0);
    }
  }
}

TEST_F(ArcElement, RecordsReadBackAndDamagedOnesAreRefused)
{
  auto arc = Arc({1.5, -0.25, 0.25, 1.5, 7, -8}, 2.25f, 3);
  arc->SetName("rim", true);
  arc->lineColor.Rgba() = {1, 2, 3, 4};
  arc->lineStyle = 2;
  arc->lineWidth = 9;
  arc->fillColor.Rgba() = {5, 6, 7, 8};
  arc->fillStyle = 4;
  const std::vector<uint8_t> bytes = SaveBytes(*arc);
  auto read = [](const std::vector<uint8_t> &b) {
    cMemArc memory(b.data(), uint32_t(b.size()));
    return std::unique_ptr<cAtom>(ReadAtom(memory));
  };
  std::unique_ptr<cAtom> copy = read(bytes);
  ASSERT_TRUE(copy);
  auto *back = dynamic_cast<cAtomArc2D *>(copy.get());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->matrix, arc->matrix);
  EXPECT_EQ(back->sweep, 2.25f);
  EXPECT_EQ(back->status, 3);
  EXPECT_EQ(back->fillStyle, 4);
  EXPECT_EQ(back->fillColor.Rgba(), arc->fillColor.Rgba());
  EXPECT_EQ(back->lineWidth, 9);
  // The name was set as "rim" and reads back in capitals.
  EXPECT_STREQ(back->Name(), "RIM");
  // Comparing the bytes also covers stored fields without a check of their own, such as the line's
  // colour and style.
  EXPECT_EQ(SaveBytes(*back), bytes);
  std::unique_ptr<cAtom> clone(arc->Clone());
  EXPECT_EQ(SaveBytes(*clone), bytes);

  // The tail is status (4), sweep (4), tag (1) and six doubles.
  const size_t sweepAt = bytes.size() - 49 - 4;
  struct SweepCase {
    float stored;
    bool loads;
    float sweep;
  };
  // Values that are not finite make the whole record fail, while finite ones beyond a full turn
  // load and are cut to 2 pi.
  const SweepCase sweeps[] = {
      {std::numeric_limits<float>::quiet_NaN(), false, 0},
      {std::numeric_limits<float>::infinity(), false, 0},
      {-std::numeric_limits<float>::infinity(), false, 0},
      {1.1e6f, true, float(cAtomArc2D::kTwoPi)}, // would step forever in single precision
      {7.0f, true, float(cAtomArc2D::kTwoPi)},
      {1.0f, true, 1.0f},
  };
  for (const SweepCase &s : sweeps) {
    SCOPED_TRACE(s.stored);
    std::vector<uint8_t> changed = bytes;
    // Changes the four sweep bytes alone, which end 49 bytes before the end (a tag of 1 and 6 x 8
    // for the matrix), so the sweep decides whether the record loads.
    std::memcpy(&changed[sweepAt], &s.stored, 4);
    std::unique_ptr<cAtom> r = read(changed);
    ASSERT_EQ(bool(r), s.loads);
    if (r) {
      EXPECT_EQ(static_cast<cAtomArc2D *>(r.get())->sweep, s.sweep);
      // 97 is the count for a full circle, so a stored sweep cannot make the list of points any
      // longer.
      EXPECT_LE(static_cast<cAtomArc2D *>(r.get())->ArcPoints().size(), 97u);
    }
  }
  // Tries each length from empty to one byte short. Trimming the vector's spare room lets a memory
  // checker notice a read beyond the cut.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
    part.shrink_to_fit();
    EXPECT_FALSE(read(part)) << "cut at " << cut;
  }
}

TEST_F(ArcElement, DumpTracesSweepStatusAndMatrix)
{
  auto arc = Arc({2, 0, 0, 2, 0, 0}, float(kPi / 2), 3);
  mdlt::testing::cTraceCapture trace;
  arc->Dump();
  const std::string all = trace.Text();
  // The line ends pin the whole status value, so 30 would not pass for 3; the angle has none,
  // which leaves its further digits open.
  for (const char *f : {"arc 2d\n", "angle = 1.57", "status = 3\n", "matrix\n"})
    EXPECT_NE(all.find(f), std::string::npos) << f << " in\n" << all;
}

namespace {

// A script call that records what the command pushed.
class RecordingCall : public cScriptCall, public cText2DScriptValues {
public:
  int Top() override { return 2; }
  std::optional<cAtom *> ArgAtom(int) override { return std::nullopt; }
  std::optional<int64_t> ArgInteger(int) override { return std::nullopt; }
  std::optional<std::string> ArgString(int) override { return std::nullopt; }
  std::optional<double> ArgNumber(int) override { return std::nullopt; }
  void PushAtom(cAtom *) override {}
  void PushNil() override {}
  void PushInteger(int64_t v) override { integers.push_back(v); }
  void PushListIterator(cAtom *) override {}
  void PushNumber(double v) override { numbers.push_back(v); }
  void PushString(const std::string &) override {}
  void PushMat3(const cMatrix3D &m) override { matrices.push_back(m); }
  // Keeps the message, so the test can check at the end that no command failed.
  int Fail(const std::string &message) override
  {
    error = message;
    return kScriptError;
  }
  // Lists instead of single values, so the test can see that a command pushed exactly one result.
  std::vector<int64_t> integers;
  std::vector<double> numbers;
  std::vector<cMatrix3D> matrices;
  std::string error;
};

// The runner receives no argument that leads to the test's call object, so it finds it here. The
// test must set this before the first LuaProperty and clears it before the object goes away.
RecordingCall *currentCall = nullptr;
int RunOnCurrentCall(lua_State *, cAtom &self, ScriptMethodFunction body, int code)
{
  return body(self, *currentCall, code);
}

class DefaultsHost : public cScriptHost {
public:
  int PushMethod(lua_State *, ScriptMethodFunction, int) override { return 1; }
  int AtomLuaMethodDefault(lua_State *, cAtom &, const char *) override { return 0; }
  int AtomLuaPropertyDefault(lua_State *, cAtom &, const char *name) override
  {
    defaulted = name;
    // An answered command returns 1 in this test, so -7 shows that the name was passed on to the
    // host.
    return -7;
  }
  std::string defaulted;
};

} // namespace

TEST_F(ArcElement, ScriptCommandsAnswerSweepStatusAndMatrix)
{
  DefaultsHost host;
  cScriptHost *oldHost = SetScriptHost(&host);
  Element2DCallRunner oldRunner = SetElement2DCallRunner(RunOnCurrentCall);
  RecordingCall call;
  currentCall = &call;
  auto arc = Arc({2, 0.5, -0.5, 2, 3, 4}, 1.25f, 2);

  // The null Lua state is enough, because neither the runner nor the host installed above uses it.
  EXPECT_EQ(arc->LuaProperty(nullptr, "angle"), 1);
  EXPECT_EQ(arc->LuaProperty(nullptr, "flags"), 1);
  EXPECT_EQ(arc->LuaProperty(nullptr, "getMatrix"), 1);
  ASSERT_EQ(call.numbers.size(), 1u);
  EXPECT_EQ(call.numbers[0], 1.25);
  ASSERT_EQ(call.integers.size(), 1u);
  EXPECT_EQ(call.integers[0], 2);
  ASSERT_EQ(call.matrices.size(), 1u);
  // The 2D matrix lies in a 4 x 4 one with rows of four: the axes at 0, 1 and 4, 5, the
  // translation (3, 4) at 12 and 13, and 1 on the rest of the diagonal.
  const cMatrix3D &m = call.matrices[0];
  EXPECT_EQ(m.m[0], 2);
  EXPECT_EQ(m.m[1], 0.5);
  EXPECT_EQ(m.m[4], -0.5);
  EXPECT_EQ(m.m[5], 2);
  EXPECT_EQ(m.m[12], 3);
  EXPECT_EQ(m.m[13], 4);
  EXPECT_EQ(m.m[10], 1);
  EXPECT_EQ(m.m[15], 1);

  EXPECT_EQ(arc->LuaProperty(nullptr, "radius"), -7); // not a command of arcs
  EXPECT_EQ(host.defaulted, "radius");
  EXPECT_TRUE(call.error.empty());

  // Pictures answer their flags; an angle is not theirs.
  cAtom2DView3D frame;
  frame.flags = 3;
  EXPECT_EQ(frame.LuaProperty(nullptr, "flags"), 1);
  // The call still holds the arc's status, so the picture's flags are the second integer.
  ASSERT_EQ(call.integers.size(), 2u);
  EXPECT_EQ(call.integers[1], 3);
  EXPECT_EQ(frame.LuaProperty(nullptr, "angle"), -7);
  EXPECT_EQ(host.defaulted, "angle");

  currentCall = nullptr;
  SetElement2DCallRunner(oldRunner);
  SetScriptHost(oldHost);
}
