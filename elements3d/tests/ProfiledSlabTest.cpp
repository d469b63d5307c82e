// The profiled slab VOLOFFSET3D: the profile text, the sweep's rings, arcs, straight edges and
// winding, closed solids captured as triangles measured against closed forms, and the record.
#include "PointElementTestSupport.h"
#include "PrimitiveTestSupport.h"

#include "../../shell/tests/ArithmeticEvaluator.h"
#include "MessageBox.h"
#include "cAtomFun3D.h"
#include "cGlTrapTriangle.h"
#include "cMemArc.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace pointtest;

namespace {

// The evaluator of the profile expressions for one test, and the boxes shown.
class ProfiledSlab : public ::testing::Test {
protected:
  void SetUp() override
  {
    EnsureRegistered();
    SetExpressionEvaluator(&evaluator);
    mdlt::ClearMessageBoxLog();
  }
  void TearDown() override { SetExpressionEvaluator(nullptr); }

  static int EvalBoxes()
  {
    int n = 0;
    for (const mdlt::cMessageBoxRecord &r : mdlt::MessageBoxLog())
      n += r.request.text.rfind("Eval: ", 0) == 0;
    return n;
  }

  cArithmeticEvaluator evaluator;
};

std::vector<cVertex3D> Square(float side, bool clockwise = false, uint16_t flags0 = 0)
{
  std::vector<cVertex3D> v = {V(0, 0, 0, flags0), V(side, 0, 0), V(side, side, 0), V(0, side, 0)};
  if (clockwise)
    std::reverse(v.begin(), v.end());
  return v;
}

std::unique_ptr<cAtomFun3D> Slab(const std::vector<cVertex3D> &path, const char *text = "5,5|0,10", int32_t flags = 0)
{
  std::unique_ptr<cAtomFun3D> slab(cAtomFun3D::CreateFromPoints(int32_t(path.size()), path.data()));
  EXPECT_TRUE(slab);
  slab->text = text;
  slab->flags = flags;
  return slab;
}

std::vector<std::pair<float, float>> ProfileOf(const cAtomFun3D &slab)
{
  std::vector<std::pair<float, float>> out;
  for (const cProfilePoint &p : slab.profile)
    out.push_back({p.x, p.y});
  return out;
}

// The enclosed volume of the captured triangles by the divergence theorem, each triangle as it
// was wound.
struct cSolidMeasure {
  double volume = 0;
  double area = 0;
  int triangles = 0;
};

cSolidMeasure MeasureCaptured(cAtom &element)
{
  cGlTrapTriangle trap;
  cSolidMeasure m;
  {
    elemtest::cModeScope scope(kModeTriangleCapture, trap);
    element.Draw(0);
    for (CapturedTriangle *t = trap.TakeTriangles(); t; t = t->next) {
      const float *a = t->p[0], *b = t->p[1], *c = t->p[2];
      const double cx = double(b[1]) * c[2] - double(b[2]) * c[1], cy = double(b[2]) * c[0] - double(b[0]) * c[2],
                   cz = double(b[0]) * c[1] - double(b[1]) * c[0];
      m.volume += (a[0] * cx + a[1] * cy + a[2] * cz) / 6;
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      m.area += 0.5 * std::sqrt(std::pow(u[1] * w[2] - u[2] * w[1], 2) + std::pow(u[2] * w[0] - u[0] * w[2], 2) +
                                std::pow(u[0] * w[1] - u[1] * w[0], 2));
      ++m.triangles;
    }
    trap.Release();
  }
  return m;
}

} // namespace

// ---- the profile text ---------------------------------------------------------------------------

TEST_F(ProfiledSlab, ProfileTextGivesThePartsPoints)
{
  cAtomFun3D slab;
  struct Case {
    const char *text;
    double H, A;
    std::vector<std::pair<float, float>> points;
  };
  const Case cases[] = {
      {"5,5|0,10", 1, 1, {{-5, 5}, {0, 10}}},
      {"H*2, A", 3, 4, {{-6, 4}}},
      {"", 1, 1, {{0, 1}}},
      {" ; | ,", 1, 1, {{0, 1}}},
      {"1,2|3", 1, 1, {{-1, 2}}}, // an odd trailing token adds nothing
      {"0,H", 10, 1, {{0, 10}}},
  };
  for (const Case &c : cases) {
    slab.text = c.text;
    slab.SetParameter('h', c.H);
    slab.SetParameter('A', c.A);
    EXPECT_TRUE(slab.EvaluateProfile()) << c.text;
    EXPECT_EQ(ProfileOf(slab), c.points) << c.text;
  }
  EXPECT_EQ(slab.H, 10) << "'h' sets H";
  EXPECT_FALSE(slab.SetParameter('x', 1));
}

TEST_F(ProfiledSlab, BezierSpansReplaceTheirFourPointsAndAreClamped)
{
  cAtomFun3D slab;
  slab.text = "0,0|$1,1|2,1|3,0|4,4";
  ASSERT_TRUE(slab.EvaluateProfile());
  ASSERT_EQ(slab.profile.size(), 9u);
  EXPECT_EQ(slab.profile[0].x, 0);
  EXPECT_EQ(slab.profile[0].flags, 0);
  auto bezier = [](double t, double a, double b, double c, double d) {
    const double s = 1 - t;
    return s * s * s * a + 3 * s * s * t * b + 3 * s * t * t * c + t * t * t * d;
  };
  for (int k = 1; k <= 8; ++k) {
    const cProfilePoint &p = slab.profile[size_t(k)];
    EXPECT_NEAR(p.x, bezier(k / 8.0, -1, -2, -3, -4), 1e-5) << k;
    EXPECT_NEAR(p.y, bezier(k / 8.0, 1, 1, 0, 4), 1e-5) << k;
    EXPECT_EQ(p.flags, kVertexCurved);
  }
  EXPECT_EQ(slab.profile.back().x, -4);
  EXPECT_EQ(slab.profile.back().y, 4);

  // Two '$' give 16 segments; a run of '$' asking for thousands of points gets 64.
  slab.text = "$$ 0,0|1,1|2,1|3,0";
  ASSERT_TRUE(slab.EvaluateProfile());
  EXPECT_EQ(slab.profile.size(), 16u);
  slab.text = std::string(500, '$') + "0,0|1,1|2,1|3,0";
  ASSERT_TRUE(slab.EvaluateProfile());
  EXPECT_EQ(slab.profile.size(), size_t(cAtomFun3D::kMaxProfileSpanSteps));
  // A marked end point starts the next span with its own count.
  slab.text = "$0,0|1,1|2,1|$$3,0|4,1|5,1|6,0";
  ASSERT_TRUE(slab.EvaluateProfile());
  EXPECT_EQ(slab.profile.size(), 16u + 16u - 1u)
      << "16 for the first span (its end marked $$), 16 for the next, whose first point is not kept";
  // Only the '$' in front of an x token marks it: one further in is no mark, and the expression
  // holding it does not evaluate.
  slab.text = "0$,0|1,1|2,1|3,0";
  EXPECT_FALSE(slab.EvaluateProfile());
}

TEST_F(ProfiledSlab, FailedExpressionsShowAtMostFiveBoxesPerConstruction)
{
  auto slab = Slab(Square(100), "5,(5");
  for (int i = 0; i < 7; ++i) {
    EXPECT_FALSE(slab->EvaluateProfile());
    EXPECT_EQ(ProfileOf(*slab), (std::vector<std::pair<float, float>>{{0, 1}}));
  }
  EXPECT_EQ(EvalBoxes(), 5);
  cAtomFun3D another; // a construction starts the count again
  EXPECT_FALSE(slab->EvaluateProfile());
  EXPECT_EQ(EvalBoxes(), 6);

  // The element that cannot evaluate its profile draws, lists and measures nothing.
  cSequenceTrap trap;
  {
    cModeScope scope(3, trap);
    slab->Draw(0);
  }
  EXPECT_TRUE(trap.primitives.empty());
  EXPECT_TRUE(ExtentOf(*slab).empty);

  // A number that is not finite fails the same way.
  slab->text = "1/0,1";
  EXPECT_FALSE(slab->EvaluateProfile());
  // So does one that is finite but has no single-precision value, as either coordinate.
  for (const char *text : {"5,8888888888888888888888888888888888888885|0,10", "-1e39,0", "0,3.5e38"}) {
    slab->text = text;
    EXPECT_FALSE(slab->EvaluateProfile()) << text;
    EXPECT_EQ(ProfileOf(*slab), (std::vector<std::pair<float, float>>{{0, 1}})) << text;
  }
  slab->text = "3.4e38,-3.4e38";
  EXPECT_TRUE(slab->EvaluateProfile());
}

// ---- the sweep ------------------------------------------------------------------------------------

TEST_F(ProfiledSlab, DefaultProfileRingsOnASquare)
{
  auto slab = Slab(Square(100));
  ASSERT_TRUE(slab->Prepare());
  ASSERT_EQ(slab->sweep.size(), 4u);
  EXPECT_NEAR(slab->up.z, 1, 1e-6);
  for (const SweepPoint &S : slab->sweep) {
    // The mitred offset points inwards and moves a point one unit from both sides.
    EXPECT_NEAR(std::fabs(S.offset.x), 1, 1e-5);
    EXPECT_NEAR(std::fabs(S.offset.y), 1, 1e-5);
    EXPECT_NEAR(S.p.x + 50 * S.offset.x, 50, 1e-3);
  }
  std::vector<cRingPoint> ring;
  slab->ComputeRing(ring, slab->profile[0]);
  const cVector3D expected0[] = {{-5, -5, 5}, {105, -5, 5}, {105, 105, 5}, {-5, 105, 5}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(ring[size_t(k)].p.x, expected0[k].x, 1e-4);
    EXPECT_NEAR(ring[size_t(k)].p.y, expected0[k].y, 1e-4);
    EXPECT_NEAR(ring[size_t(k)].p.z, expected0[k].z, 1e-4);
  }
  slab->ComputeRing(ring, slab->profile[1]);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(ring[size_t(k)].p.x, slab->path[size_t(k)].x, 1e-4);
    EXPECT_NEAR(ring[size_t(k)].p.z, 10, 1e-4);
  }
  ExpectBox(ExtentOf(*slab), {-5, -5, 0}, {105, 105, 10}, 1e-3f);

  // Picking: each outline point and the same point at the last profile point.
  primtest::cPickCollector picks;
  slab->EnumPoints();
  ASSERT_EQ(primtest::cPickCollector::points().size(), 8u);
  EXPECT_EQ(primtest::cPickCollector::points()[2], (cVector3D{100, 0, 0}));
  EXPECT_NEAR(primtest::cPickCollector::points()[3].z, 10, 1e-5);
}

TEST_F(ProfiledSlab, ReversedWindingBuildsDownwardsAndCollinearPointsKeepTheUpVector)
{
  auto slab = Slab(Square(100, true));
  ASSERT_TRUE(slab->Prepare());
  EXPECT_NEAR(slab->up.z, -1, 1e-6);
  ExpectBox(ExtentOf(*slab), {-5, -5, -10}, {105, 105, 0}, 1e-3f);

  std::vector<cVertex3D> line = {V(0, 0, 0), V(50, 0, 0), V(100, 0, 0)};
  auto collinear = Slab(line, "0,10", cAtomFun3D::kOpen);
  collinear->up = {0, 0, 1};
  ASSERT_TRUE(collinear->Prepare());
  EXPECT_EQ(collinear->up, (cVector3D{0, 0, 1}));
  collinear->up = {1, 0, 0};
  collinear->ClearSweep();
  ASSERT_TRUE(collinear->Prepare());
  EXPECT_EQ(collinear->up, (cVector3D{1, 0, 0}));
}

TEST_F(ProfiledSlab, RightAngleArcExpandsIntoTwentyFourPoints)
{
  // The arc leaves (100, 0) along +x and reaches (200, 100): a quarter turn.
  std::vector<cVertex3D> path = {V(0, 0, 0), V(100, 0, 0, kVertexCurved), V(200, 100, 0), V(200, 200, 0),
                                 V(0, 200, 0)};
  auto slab = Slab(path);
  ASSERT_TRUE(slab->Prepare());
  int fromArc = 0;
  for (const SweepPoint &S : slab->sweep)
    fromArc += S.source == 1;
  EXPECT_EQ(fromArc, 24);
  EXPECT_EQ(slab->sweep.size(), 4u + 24u);
  // A half turn (the arc from (100, 0) up to (100, 100)) gives 48.
  path = {V(0, 0, 0), V(100, 0, 0, kVertexCurved), V(100, 100, 0), V(0, 100, 0)};
  slab = Slab(path);
  ASSERT_TRUE(slab->Prepare());
  EXPECT_EQ(slab->sweep.size(), 3u + 48u);
  // Arc points carry 0x1000, so their normals are the mean of the two planes' (smooth).
  for (const SweepPoint &S : slab->sweep)
    if (S.source == 1) {
      EXPECT_NEAR(S.normal.Length(), 1, 1e-5);
    }
}

TEST_F(ProfiledSlab, StraightEdgeIsFlattenedOntoItsSidePlane)
{
  // Vertex 0 marked: the side from (0, 0) to (100, 0) becomes a vertical face in the plane y = 0,
  // and the neighbouring corners' rings are cut back to it.
  auto slab = Slab(Square(100, false, 0x4000));
  ASSERT_TRUE(slab->Prepare());
  std::vector<cRingPoint> ring;
  slab->ComputeRing(ring, slab->profile[0]);
  EXPECT_NEAR(ring[0].p.y, 0, 1e-4);
  EXPECT_NEAR(ring[0].p.x, -5, 1e-4) << "projected along the plane's normal only";
  EXPECT_EQ(ring[0].flags, 0x8000);
  EXPECT_NEAR(ring[1].p.y, 0, 1e-4) << "the next corner is cut at the plane";
  EXPECT_NEAR(ring[1].p.x, 105, 1e-4);
  EXPECT_EQ(ring[1].flags, 0) << "marked only for an arc point";
  EXPECT_NEAR(ring[2].p.y, 105, 1e-4) << "the far side is untouched";
  EXPECT_NEAR(ring[3].p.y, 105, 1e-4);
}

TEST_F(ProfiledSlab, OpenPathDrawsStripsWithoutCaps)
{
  std::vector<cVertex3D> path = {V(0, 0, 0), V(100, 0, 0), V(100, 100, 0)};
  auto slab = Slab(path, "5,5|0,10", 7);
  slab->up = {0, 0, 1};
  cSequenceTrap trap;
  {
    cModeScope scope(3, trap);
    slab->Draw(0);
  }
  ASSERT_EQ(trap.primitives.size(), 2u);
  for (const LoggedPrimitive &p : trap.primitives) {
    EXPECT_EQ(p.kind, "QuadStrip");
    // Two segments with a corner between: pair 0, pair 1 (corner end), pair 1 again, pair 2.
    EXPECT_EQ(p.vertices.size(), 8u);
  }
  // Square ends: the end offsets are perpendicular to their segments.
  EXPECT_NEAR(slab->sweep[0].offset.x, 0, 1e-5);
  EXPECT_NEAR(slab->sweep[2].offset.y, 0, 1e-5);
}

TEST_F(ProfiledSlab, FewerThanTwoSweepPointsDrawListAndMeasureNothing)
{
  // A loaded path of one point, and three points whose arcs cannot be fitted (all on one place).
  const std::vector<std::vector<cVertex3D>> paths = {
      {V(1, 2, 3)},
      {V(0, 0, 0, kVertexCurved), V(0, 0, 0, kVertexCurved), V(0, 0, 0, kVertexCurved)},
  };
  for (const auto &path : paths)
    for (int32_t flags : {0, cAtomFun3D::kOpen}) {
    cAtomFun3D slab;
    slab.path = path;
    slab.flags = flags;
    EXPECT_FALSE(slab.Prepare());
    cSequenceTrap trap;
    {
      cModeScope scope(3, trap);
      slab.Draw(0);
    }
    EXPECT_TRUE(trap.primitives.empty());
    primtest::cPickCollector picks;
    slab.EnumPoints();
    EXPECT_TRUE(primtest::cPickCollector::points().empty());
    EXPECT_TRUE(ExtentOf(slab).empty);
  }
}

// ---- closed solids by the divergence theorem -------------------------------------------------------

TEST_F(ProfiledSlab, CapturedSolidsEncloseTheirClosedFormVolumes)
{
  const double H = 10, side = 100, P = 4 * side, area = side * side;
  const double triangle = H * H / 4; // the cross-section of "H/2,H/2|0,H" beyond the outline
  struct Case {
    const char *name, *text;
    bool clockwise;
    double volume;
  };
  const Case cases[] = {
      {"Droit", "0,H", false, area * H},
      {"Droit, reversed", "0,H", true, area * H},
      // Pappus with mitred corners: the outline moved out by x is P + 8x long on a square, so the
      // profile adds its area times the length at its centroid (x = H/6).
      {"Triangle isocèle", "H/2,H/2|0,H", false, area * H + triangle * (P + 8 * H / 6)},
      {"Rectangle débord", "1,0|1,H|0,H", false, area * H + H * 1 * (P + 8 * 0.5)},
  };
  for (const Case &c : cases) {
    auto slab = Slab(Square(float(side), c.clockwise), c.text, 0);
    slab->SetParameter('H', H);
    const cSolidMeasure m = MeasureCaptured(*slab);
    EXPECT_GT(m.triangles, 0) << c.name;
    EXPECT_NEAR(m.volume, c.volume, c.volume * 1e-5) << c.name << ": wound outward, whichever way the outline turns";
  }
}

TEST_F(ProfiledSlab, CapsFollowTheFlags)
{
  auto slab = Slab(Square(10), "0,2", 0);
  const cSolidMeasure closed = MeasureCaptured(*slab);
  slab->flags = cAtomFun3D::kNoTop;
  const cSolidMeasure noTop = MeasureCaptured(*slab);
  slab->flags = cAtomFun3D::kNoTop | cAtomFun3D::kNoBottom;
  const cSolidMeasure sides = MeasureCaptured(*slab);
  EXPECT_NEAR(closed.area, 2 * 100 + 4 * 10 * 2, 1e-3);
  EXPECT_NEAR(noTop.area, 100 + 4 * 10 * 2, 1e-3);
  EXPECT_NEAR(sides.area, 4 * 10 * 2, 1e-3);
}

// ---- builders and record ----------------------------------------------------------------------------

TEST_F(ProfiledSlab, BuilderAndSmallOperations)
{
  const cVertex3D two[2] = {V(0, 0, 0), V(1, 0, 0)};
  EXPECT_EQ(cAtomFun3D::CreateFromPoints(2, two), nullptr);
  const cVertex3D points[5] = {V(0, 0, 0, 0x9000), V(1, 0, 0, 0x4000), V(1, 1, 0), V(0, 1, 0, 0x8000), V(0, 2, 0)};
  std::unique_ptr<cAtomFun3D> slab(cAtomFun3D::CreateFromPoints(5, points));
  ASSERT_TRUE(slab);
  EXPECT_EQ(slab->path[0].flags, 0x1000) << "0x8000 cleared on an arc point";
  EXPECT_EQ(slab->path[0].id, 1);
  EXPECT_EQ(slab->path[1].id, 2);
  EXPECT_EQ(slab->path[3].id, 2);
  EXPECT_EQ(slab->secondMaterial.r, 229);
  EXPECT_EQ(slab->flags, 7);
  EXPECT_EQ(slab->text, "5,5|0,10");
  EXPECT_EQ(slab->VertexCount(), 5);

  slab->currentPoint = 4;
  EXPECT_EQ(slab->StepCurrentPoint(1), 0);
  EXPECT_EQ(slab->StepCurrentPoint(-1), 4);
  EXPECT_EQ(slab->StepCurrentPoint(0), 4);

  slab->flags = 0;
  ASSERT_TRUE(slab->Prepare());
  cMatrix3D shift;
  Matrix3DIdentity(shift);
  shift.m[12] = 10;
  slab->Transform3D(shift);
  EXPECT_TRUE(slab->sweep.empty()) << "a transform empties the sweep";
  EXPECT_EQ(slab->path[2].x, 11);
}

TEST_F(ProfiledSlab, RecordRoundTripsAndCloneSkipsTheProfileChoice)
{
  auto slab = Slab(Square(100, false, 0x4000), "$ H, 0.0 | H, 0.552*H | 0.552*H, H | 0,H", 9);
  slab->SetParameter('H', 2.5);
  slab->SetParameter('C', -1);
  slab->profileChoice = 1;
  slab->path[2].id = 7;
  slab->secondMaterial.g = 17;
  slab->SetName("BORDER", true);
  const std::vector<uint8_t> bytes = elemtest::SaveRecord(*slab);
  auto loaded = elemtest::LoadRecord(bytes);
  ASSERT_TRUE(loaded);
  auto &back = static_cast<cAtomFun3D &>(*loaded);
  EXPECT_EQ(back.text, slab->text);
  EXPECT_EQ(back.H, 2.5);
  EXPECT_EQ(back.C, -1);
  EXPECT_EQ(back.flags, 9);
  EXPECT_EQ(back.profileChoice, 1);
  EXPECT_EQ(back.secondMaterial.g, 17);
  ASSERT_EQ(back.path.size(), 4u);
  EXPECT_EQ(back.path[0].flags, 0x4000);
  EXPECT_EQ(back.path[2].id, 7);
  back.material.SetTexScaleWord(slab->material.GetTexScaleWord());
  back.secondMaterial.SetTexScaleWord(slab->secondMaterial.GetTexScaleWord());
  EXPECT_EQ(elemtest::SaveRecord(back), bytes);

  std::unique_ptr<cAtom> clone(slab->Clone());
  auto &copy = static_cast<cAtomFun3D &>(*clone);
  EXPECT_EQ(copy.profileChoice, 0);
  EXPECT_EQ(copy.text, slab->text);
  EXPECT_EQ(copy.path.size(), 4u);
  EXPECT_EQ(copy.secondMaterial.g, 17);
  EXPECT_EQ(copy.H, 2.5);
}

TEST_F(ProfiledSlab, DamagedRecordsAreRefused)
{
  auto slab = Slab(Square(100), "0,H", 0);
  const std::vector<uint8_t> good = elemtest::SaveRecord(*slab);
  // Where the fields sit: the count is 4 bytes before the first of the four 20-byte points.
  const size_t textBytes = 1 + 3; // the archive string of "0,H": its length byte, then the characters
  const size_t tail = textBytes + 32, points = 4 * 20, countAt = good.size() - tail - points - 4;
  int32_t count = 0;
  std::memcpy(&count, &good[countAt], 4);
  ASSERT_EQ(count, 4) << "the record layout this test edits";

  auto with = [&](size_t at, const void *value, size_t n) {
    std::vector<uint8_t> b = good;
    std::memcpy(&b[at], value, n);
    return b;
  };
  const int32_t huge = 0x7FFFFFF0, negative = -1;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const uint8_t version2 = 2;
  std::vector<uint8_t> truncated(good.begin(), good.end() - 9);
  const std::vector<std::pair<const char *, std::vector<uint8_t>>> cases = {
      {"count beyond the bytes left", with(countAt, &huge, 4)},
      {"negative count", with(countAt, &negative, 4)},
      {"coordinate not finite", with(countAt + 4 + 4, &nan, 4)},
      {"H not finite", with(good.size() - 32, &inf, 8)},
      {"truncated", truncated},
  };
  for (const auto &[name, bytes] : cases)
    EXPECT_FALSE(elemtest::LoadRecord(bytes)) << name;
  EXPECT_TRUE(elemtest::LoadRecord(good));
  // Another class version: the byte after the header and the main material.
  cMemArc arc(good.data(), uint32_t(good.size()));
  int32_t type = 0;
  cAtomFun3D probe;
  ASSERT_TRUE(arc.ReadValue(type) && probe.LoadHeader(arc) && probe.material.Load(arc));
  const size_t versionAt = arc.Tell();
  ASSERT_EQ(good[versionAt], cAtomFun3D::kRecordVersion);
  EXPECT_FALSE(elemtest::LoadRecord(with(versionAt, &version2, 1))) << "version 2";
}
