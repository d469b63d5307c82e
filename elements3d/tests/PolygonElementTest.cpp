// The polygon POLYG3D: builder clean-up, normal and convexity against closed forms, what it sends
// per mode (contours, holes, circles, texture planes), clipping and the "cutl" call.
#include "PointElementTestSupport.h"

#include "ProgramSettings.h"
#include "ScriptHost.h"
#include "cAtomMat3D.h"
#include "cCutTool.h"
#include "cVIEW_PARAM3D.h"

using namespace pointtest;

namespace {

std::vector<cVertex3D> Square(float x0, float y0, float side, float z = 0, uint16_t firstFlags = 0)
{
  return {V(x0, y0, z, firstFlags), V(x0 + side, y0, z), V(x0 + side, y0 + side, z), V(x0, y0 + side, z)};
}

std::unique_ptr<cAtomPolyg3D> Make(const std::vector<cVertex3D> &v)
{
  return std::unique_ptr<cAtomPolyg3D>(cAtomPolyg3D::Create(int32_t(v.size()), v.data()));
}

std::string Drawn(cAtomPolyg3D &polygon, int mode, cSequenceTrap &trap)
{
  trap.Clear();
  cModeScope scope(mode, trap);
  polygon.Draw(0);
  return trap.Sequence();
}

// A call object that hands out one element argument and keeps what is pushed.
class cFakeCall : public cScriptCall {
public:
  explicit cFakeCall(cAtom *argument) : argument(argument) {}
  int Top() override { return 3; }
  std::optional<cAtom *> ArgAtom(int position) override
  {
    asked = position;
    if (!argument) {
      Fail("Invalid reference to NULL Atom");
      return std::nullopt;
    }
    return argument;
  }
  std::optional<int64_t> ArgInteger(int) override { return std::nullopt; }
  std::optional<std::string> ArgString(int) override { return std::nullopt; }
  void PushAtom(cAtom *) override {}
  void PushNil() override {}
  void PushInteger(int64_t value) override { pushed.push_back(value); }
  void PushListIterator(cAtom *) override {}
  int Fail(const std::string &message) override
  {
    error = message;
    return kScriptError;
  }
  cAtom *argument;
  int asked = 0;
  std::vector<int64_t> pushed;
  std::string error;
};

} // namespace

TEST(PolygonBuilder, DropsARepeatedClosingVertexAndARepeatedLastVertex)
{
  auto triangle = Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0.0004f, -0.0004f, 0)});
  ASSERT_TRUE(triangle);
  EXPECT_EQ(triangle->vertices.size(), 3u);
  auto repeatedLast = Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0.0003f, 1, 0)});
  ASSERT_TRUE(repeatedLast);
  EXPECT_EQ(repeatedLast->vertices.size(), 3u);
  EXPECT_FALSE(Make({V(0, 0, 0), V(1, 0, 0), V(0, 0, 0.0002f)}));
  EXPECT_FALSE(Make({V(0, 0, 0), V(1, 0, 0)}));
  EXPECT_FALSE(Make({V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)})) << "collinear points have no normal";
}

TEST(PolygonBuilder, RectangleFromThreePointsLiesOnTheThirdPointsSide)
{
  std::unique_ptr<cAtomPolyg3D> r(CreateRectangleFrom3Points(V(0, 0, 0), V(4, 0, 0), V(7, 0, 3)));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->vertices.size(), 4u);
  EXPECT_NEAR(r->vertices[2].x, 4, 1e-6);
  EXPECT_NEAR(r->vertices[2].z, 3, 1e-6);
  EXPECT_NEAR(r->vertices[3].x, 0, 1e-6);
  EXPECT_NEAR(r->vertices[3].z, 3, 1e-6);
  EXPECT_TRUE(r->convex);
  EXPECT_FALSE(CreateRectangleFrom3Points(V(0, 0, 0), V(0.0004f, 0, 0), V(1, 1, 0)));
  EXPECT_FALSE(CreateRectangleFrom3Points(V(0, 0, 0), V(4, 0, 0), V(9, 0, 0)));
  auto points = Points({V(0, 0, 0), V(4, 0, 0), V(7, 0, 3)});
  std::unique_ptr<cAtomPolyg3D> kind3(CreatePolygonFromConstruct(*points, 3, nullptr));
  EXPECT_TRUE(kind3);
  auto two = Points({V(0, 0, 0), V(4, 0, 0)});
  EXPECT_FALSE(CreatePolygonFromConstruct(*two, 3, nullptr));
}

// Newell normals against the plane normal of the points; the winding decides the sign.
TEST(PolygonNormal, MatchesThePlaneOfTheLeadingContour)
{
  const cVector3D n{1.0f / 3, 2.0f / 3, 2.0f / 3}; // unit
  const cVector3D a{2, -1, 0}, b{-2, 0, 1};        // both perpendicular to n
  std::vector<cVertex3D> v;
  for (int k = 0; k < 7; ++k) { // an affine heptagon in the plane, turning from a toward b
    const float t = float(k) * 6.2831853f / 7;
    const cVector3D p = a * std::cos(t) + b * std::sin(t);
    v.push_back(V(p.x + 10, p.y, p.z - 4));
  }
  auto polygon = Make(v);
  ASSERT_TRUE(polygon);
  const cVector3D axb = Cross(a, b);
  const float sign = Dot(axb, n) > 0 ? 1.0f : -1.0f;
  EXPECT_NEAR(polygon->normal.x, sign * n.x, 1e-5);
  EXPECT_NEAR(polygon->normal.y, sign * n.y, 1e-5);
  EXPECT_NEAR(polygon->normal.z, sign * n.z, 1e-5);
  // A second contour far away and out of the plane does not enter the normal (6 or more vertices).
  auto withHole = Square(0, 0, 4);
  for (const cVertex3D &h : Square(1, 1, 1, 5))
    withHole.push_back(h);
  withHole[4].flags = kVertexContourStart;
  auto holed = Make(withHole);
  ASSERT_TRUE(holed);
  EXPECT_FLOAT_EQ(holed->normal.z, 1);
}

struct ConvexCase {
  const char *name;
  std::vector<cVertex3D> vertices;
  bool convex;
};

class PolygonConvexity : public ::testing::TestWithParam<ConvexCase> {};

TEST_P(PolygonConvexity, FollowsTheTurnsOfTheOutline)
{
  auto polygon = Make(GetParam().vertices);
  ASSERT_TRUE(polygon);
  EXPECT_EQ(polygon->convex, GetParam().convex);
  cSequenceTrap trap;
  const std::string drawn = Drawn(*polygon, kModeLit, trap);
  EXPECT_NE(drawn.find(GetParam().convex ? "Polygon" : "Contour"), std::string::npos) << drawn;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PolygonConvexity,
    ::testing::Values(
        ConvexCase{"square", Square(0, 0, 2), true},
        ConvexCase{"clockwise_square", {V(0, 0, 0), V(0, 2, 0), V(2, 2, 0), V(2, 0, 0)}, true},
        ConvexCase{"vertex_on_an_edge", {V(0, 0, 0), V(2, 0, 0), V(2, 1, 0), V(2, 2, 0), V(0, 2, 0)}, false},
        ConvexCase{"l_shape", {V(0, 0, 0), V(2, 0, 0), V(2, 1, 0), V(1, 1, 0), V(1, 2, 0), V(0, 2, 0)}, false},
        ConvexCase{"inner_contour_flag",
                   {V(0, 0, 0), V(4, 0, 0), V(4, 4, 0), V(3, 3, 0, 0x4000), V(3.5f, 3, 0), V(0, 4, 0)},
                   false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PolygonDrawing, OutlineWithAHoleIsOneGeneralPolygonOfTwoContours)
{
  auto v = Square(0, 0, 4);
  for (const cVertex3D &h : Square(1, 1, 2))
    v.push_back(h);
  v[4].flags = kVertexContourStart;
  auto polygon = Make(v);
  cSequenceTrap trap;
  EXPECT_EQ(Drawn(*polygon, kModeLit, trap), "Element TwoSided+ N Material Contour V4 Contour V4 End TwoSided-");
  EXPECT_EQ(Drawn(*polygon, 4, trap), "Element Contour V4 Contour V4 End");
  EXPECT_EQ(Drawn(*polygon, 0, trap), "Element TwoSided+ N Material Contour V4 Contour V4 End TwoSided-");
}

TEST(PolygonDrawing, TwoPointContourAfterTheThirdVertexIsAFullCircle)
{
  auto v = Square(0, 0, 10);
  v.push_back(V(5, 5, 0, kVertexContourStart));
  v.push_back(V(7, 5, 0));
  auto polygon = Make(v);
  cSequenceTrap trap;
  const std::string drawn = Drawn(*polygon, kModeLit, trap);
  EXPECT_EQ(drawn, "Element TwoSided+ N Material Contour V4 Contour V24 End TwoSided-");
  for (const auto &p : trap.primitives.back().vertices)
    EXPECT_NEAR(std::hypot(p.x - 5, p.y - 5), 2, 1e-5);
  // Unexpanded in the picking modes: the centre and the rim point are vertices of the last contour.
  EXPECT_EQ(Drawn(*polygon, 4, trap), "Element Contour V6 End");
}

TEST(PolygonDrawing, CurvedAndBezierSpansWrapWithinTheirContour)
{
  CurrentViewMatrices.clip = cMatrix3D{};
  Matrix3DScale(CurrentViewMatrices.clip, 0.1, 0.1, 0.1); // the 10-unit square spans the view
  std::vector<cVertex3D> v = {V(0, 0, 0), V(10, 0, 0), V(10, 10, 0, 0x2000), V(5, 15, 0), V(0, 15, 0)};
  auto polygon = Make(v);
  cSequenceTrap trap;
  // Bezier span from vertex 2 over 3 and 4 closes on vertex 0: 2 plain vertices + 32 span points.
  EXPECT_EQ(Drawn(*polygon, kModeLit, trap), "Element TwoSided+ N Material Polygon V34 End TwoSided-");
  CurrentViewMatrices.clip = cMatrix3D{};
}

TEST(PolygonDrawing, FittedTextureSpansTheTextureScaleAcrossThePolygon)
{
  auto polygon = Make(Square(2, 3, 5, 0, kVertexContourStart));
  polygon->material.SetTextureId(4);
  cSequenceTrap trap;
  EXPECT_EQ(Drawn(*polygon, kModeLit, trap), "Element TwoSided+ N MaterialFit Planes Polygon V4 End TwoSided-");
  const double k = ProgramSettings().textureScale;
  auto at = [](const float *P, double x, double y) { return P[0] * x + P[1] * y + P[3]; };
  EXPECT_NEAR(at(trap.sPlane, 2, 3), 0, 1e-4);
  EXPECT_NEAR(at(trap.sPlane, 7, 3), k, 1e-3);
  EXPECT_NEAR(at(trap.tPlane, 2, 3), 0, 1e-4);
  EXPECT_NEAR(std::fabs(at(trap.tPlane, 2, 8)), k, 1e-3);
  // Without the first vertex's flag: model distances from V0 along and across the first edge.
  polygon->vertices[0].flags = 0;
  EXPECT_EQ(Drawn(*polygon, kModeLit, trap), "Element TwoSided+ N Material Planes Polygon V4 End TwoSided-");
  EXPECT_NEAR(at(trap.sPlane, 7, 3), 5, 1e-5);
  // Outline modes never send planes.
  EXPECT_EQ(Drawn(*polygon, 0, trap), "Element TwoSided+ N Material Polygon V4 End TwoSided-");
}

TEST(PolygonClipping, AnswersAndResultsOfTheFourOperations)
{
  cCutterScope cutter;
  const auto other = Square(10, 10, 2);
  auto a = Make(Square(0, 0, 2));
  EXPECT_EQ(a->BooleanWith(other.data(), 4, 1), 2);
  EXPECT_TRUE(a->vertices.empty());
  auto b = Make(Square(0, 0, 2));
  EXPECT_EQ(b->BooleanWith(other.data(), 4, 0), 1);
  EXPECT_EQ(b->vertices.size(), 4u);
  auto c = Make(Square(0, 0, 2));
  EXPECT_EQ(c->BooleanWith(other.data(), 4, 3), 1);
  ASSERT_EQ(c->vertices.size(), 8u);
  EXPECT_EQ(c->vertices[4].flags, kVertexContourStart);
  EXPECT_FLOAT_EQ(c->normal.z, 1);
  // Overlapping: the difference is an L of six corners and is no longer convex.
  auto d = Make(Square(0, 0, 2));
  const auto corner = Square(1, 1, 2);
  EXPECT_EQ(d->BooleanWith(corner.data(), 4, 0), 1);
  EXPECT_EQ(d->vertices.size(), 6u);
  EXPECT_FALSE(d->convex);
  // A failed clip leaves the polygon as it was.
  auto e = Make(Square(0, 0, 2));
  EXPECT_EQ(e->BooleanWith(other.data(), 2, 1), 1);
  EXPECT_EQ(e->vertices.size(), 4u);
}

TEST(PolygonClipping, CurvedSpansAreExpandedBeforeTheCut)
{
  cCutterScope cutter;
  CurrentViewMatrices.clip = cMatrix3D{};
  auto polygon = Make({V(0, 0, 0), V(1, 0, 0, 0x1000), V(1, 1, 0), V(0, 1, 0)});
  const auto far = Square(10, 10, 1);
  EXPECT_EQ(polygon->BooleanWith(far.data(), 4, 0), 1);
  EXPECT_GT(cutter.cutter.lastSubject.size(), 4u);
  EXPECT_EQ(polygon->vertices.size(), cutter.cutter.lastSubject.size()) << "a far square takes nothing away";
}

TEST(PolygonScriptCall, CutlClipsByAPolylineAndIgnoresOtherElements)
{
  cCutterScope cutter;
  auto polygon = Make(Square(0, 0, 2));
  const auto corner = Square(1, 1, 2);
  std::unique_ptr<cAtomLine3D> line(cAtomLine3D::Create(4, corner.data()));
  cFakeCall call(line.get());
  EXPECT_EQ(cAtomPolyg3D::CutlCall(*polygon, call), 1);
  EXPECT_EQ(call.asked, 3);
  ASSERT_EQ(call.pushed.size(), 1u);
  EXPECT_EQ(call.pushed[0], 1);
  EXPECT_EQ(polygon->vertices.size(), 6u);

  auto other = Make(Square(0, 0, 1));
  cFakeCall ignored(other.get());
  EXPECT_EQ(cAtomPolyg3D::CutlCall(*polygon, ignored), 0);
  EXPECT_TRUE(ignored.pushed.empty());
  EXPECT_EQ(polygon->vertices.size(), 6u);

  cFakeCall none(nullptr);
  EXPECT_EQ(cAtomPolyg3D::CutlCall(*polygon, none), cScriptCall::kScriptError);
  EXPECT_EQ(none.error, "Invalid reference to NULL Atom");
}

TEST(PolygonClipping, TheProtocolsCutRunsThroughTheCuttingTool)
{
  cCutterScope cutter;
  auto polygon = Make(Square(0, 0, 2));
  cAtom &element = *polygon;
  EXPECT_EQ(element.Cut(nullptr), 0);
  const auto corner = Square(1, 1, 2);
  cCutTool difference(corner.data(), 4, kCutDifference);
  EXPECT_EQ(element.Cut(&difference), 1);
  EXPECT_EQ(polygon->vertices.size(), 6u); // an L
  const auto far = Square(10, 10, 2);
  cCutTool intersection(far.data(), 4, kCutIntersection);
  EXPECT_EQ(element.Cut(&intersection), 2);
  EXPECT_TRUE(polygon->vertices.empty());
  // From the view's construction points, and for a kind that cannot be cut.
  cConstruct3D points;
  for (const cVertex3D &v : corner) {
    cVector3D p{v.x, v.y, v.z};
    points.AddPoint(0, p, false, false);
  }
  auto square = Make(Square(0, 0, 2));
  cCutTool fromPoints(points, kCutUnion);
  EXPECT_EQ(fromPoints.Count(), 4);
  EXPECT_EQ(square->Cut(&fromPoints), 1);
  EXPECT_EQ(square->vertices.size(), 8u); // the union of two overlapping squares
  cAtomBox box;
  EXPECT_EQ(box.Cut(&fromPoints), 0);
}

// Contours are not ordered: after a union of separate pieces, or a hole listed first, the box
// must still hold every contour, as drawn.
TEST(PolygonExtent, CoversEveryContour)
{
  cCutterScope cutter;
  auto pieces = Make(Square(10, 10, 2));
  const auto other = Square(0, 0, 2);
  cCutTool unite(other.data(), 4, kCutUnion);
  ASSERT_EQ(pieces->Cut(&unite), 1);
  ASSERT_EQ(pieces->vertices.size(), 8u);
  ExpectBox(ExtentOf(*pieces), {0, 0, 0}, {12, 12, 0});
  cMatrix3D lift;
  Matrix3DScale(lift, 2, 1, 1);
  lift.m[14] = 5;
  ExpectBox(ExtentOf(*pieces, &lift), {0, 0, 5}, {24, 12, 5});

  // A hole first, then the outline around it.
  auto v = Square(1, 1, 2);
  for (const cVertex3D &o : Square(0, 0, 4))
    v.push_back(o);
  v[4].flags = kVertexContourStart;
  ExpectBox(ExtentOf(*Make(v)), {0, 0, 0}, {4, 4, 0});

  // A circle contour (centre, rim point) beside a square: the box holds the whole circle.
  auto c = Square(0, 0, 1);
  c.push_back(V(20, 20, 0, kVertexContourStart));
  c.push_back(V(23, 20, 0));
  ExpectBox(ExtentOf(*Make(c)), {0, 0, 0}, {23, 23, 0});
}

TEST(PolygonExtent, CurvedSpansOfLaterContoursAreCovered)
{
  // The second contour's curved vertex bulges below y = 10: its controls reach y < 10.
  auto v = Square(0, 0, 1);
  v.push_back(V(10, 10, 0, kVertexContourStart));
  v.push_back(V(14, 10, 0, kVertexCurved));
  v.push_back(V(14, 14, 0));
  v.push_back(V(10, 14, 0));
  auto polygon = Make(v);
  const cBoundBox3D box = ExtentOf(*polygon);
  // The curve leaves (14, 10) tangent to the incoming edge (+x) and reaches (14, 14): it runs
  // right of x = 14.
  EXPECT_GT(box.maxX, 14.5f);
  EXPECT_EQ(box.minX, 0);
}
