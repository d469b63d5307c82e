// The prism PRISM3D: its builders, smooth and faceted side walls, caps and options, texture
// running lengths, outlines that expand beyond 2048 points, and its move tolerance.
#include "PointElementTestSupport.h"

#include "Planes.h"
#include "cAtomMat3D.h"
#include "cCutTool.h"
#include "cVIEW_PARAM3D.h"

using namespace pointtest;

namespace {

std::unique_ptr<cAtomPrism3D> FromOutline(const std::vector<cVertex3D> &v)
{
  return std::unique_ptr<cAtomPrism3D>(cAtomPrism3D::CreateFromOutline(int32_t(v.size()), v.data()));
}

std::string Drawn(cAtomPrism3D &prism, int mode, cSequenceTrap &trap)
{
  trap.Clear();
  cModeScope scope(mode, trap);
  prism.Draw(0);
  return trap.Sequence();
}

class PrismDrawing : public ::testing::Test {
protected:
  void SetUp() override
  {
    oldClip = CurrentViewMatrices.clip;
    CurrentViewMatrices.clip = cMatrix3D{};
    Matrix3DScale(CurrentViewMatrices.clip, 0.1, 0.1, 0.1); // a 10-unit outline spans the view
  }
  void TearDown() override { CurrentViewMatrices.clip = oldClip; }
  cSequenceTrap trap;
  cMatrix3D oldClip;
};

} // namespace

TEST(PrismBuilder, SquareAndExtrusionPointMakeABoxClosedExplicitlyOrNot)
{
  auto open = FromOutline({V(0, 0, 0), V(2, 0, 0), V(2, 2, 0), V(0, 2, 0), V(0, 2, 3)});
  auto closed = FromOutline({V(0, 0, 0), V(2, 0, 0), V(2, 2, 0), V(0, 2, 0), V(0, 0, 0), V(0, 0, 3)});
  auto repeatedStart = FromOutline({V(0, 0, 0), V(0, 0, 0), V(2, 0, 0), V(2, 2, 0), V(0, 2, 0), V(0, 2, 3)});
  for (auto *prism : {open.get(), closed.get(), repeatedStart.get()}) {
    ASSERT_TRUE(prism);
    ASSERT_EQ(prism->vertices.size(), 8u);
    EXPECT_TRUE(prism->convex);
    EXPECT_EQ(prism->options, 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(prism->vertices[size_t(i + 4)].z - prism->vertices[size_t(i)].z, 3);
      EXPECT_FLOAT_EQ(prism->vertices[size_t(i + 4)].x, prism->vertices[size_t(i)].x);
    }
  }
  EXPECT_FALSE(FromOutline({V(0, 0, 0), V(2, 0, 0), V(2, 2, 0), V(2, 2, 0)})) << "zero extrusion";
  EXPECT_FALSE(FromOutline({V(0, 0, 0), V(2, 0, 0), V(0, 0, 0), V(0, 0, 3)})) << "collapses to two points";
  EXPECT_FALSE(FromOutline({V(0, 0, 0), V(2, 0, 0), V(2, 0, 3)}));
}

TEST(PrismBuilder, FlaggedExtrusionPointExtrudesAlongTheNormalByItsDistance)
{
  auto prism = FromOutline({V(0, 0, 1), V(4, 0, 1), V(4, 4, 1), V(0, 4, 1), V(9, -3, 6, kVertexContourStart)});
  ASSERT_TRUE(prism);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(prism->vertices[size_t(i + 4)].x, prism->vertices[size_t(i)].x, 1e-6);
    EXPECT_NEAR(prism->vertices[size_t(i + 4)].y, prism->vertices[size_t(i)].y, 1e-6);
    EXPECT_NEAR(prism->vertices[size_t(i + 4)].z, 6, 1e-5);
  }
}

TEST(PrismBuilder, PointListsNeedAnEvenCountOfAtLeastSix)
{
  const std::vector<cVertex3D> v = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(1, 0, 1), V(0, 1, 1), V(5, 5, 5)};
  EXPECT_FALSE(cAtomPrism3D::CreateFromPoints(7, v.data()));
  EXPECT_FALSE(cAtomPrism3D::CreateFromPoints(4, v.data()));
  std::unique_ptr<cAtomPrism3D> triangle(cAtomPrism3D::CreateFromPoints(6, v.data()));
  ASSERT_TRUE(triangle);
  EXPECT_TRUE(triangle->convex);
}

TEST(PrismBuilder, ExtrudesPolylinesAndPolygonsOnly)
{
  const std::vector<cVertex3D> v = {V(0, 0, 0), V(3, 0, 0), V(3, 3, 0)};
  std::unique_ptr<cAtomLine3D> line(cAtomLine3D::Create(3, v.data()));
  std::unique_ptr<cAtomPrism3D> prism(cAtomPolyg3D::ExtrudeToPrism(*line, V(1, 1, 1), V(1, 1, 3)));
  ASSERT_TRUE(prism);
  EXPECT_EQ(prism->vertices.size(), 6u);
  EXPECT_FLOAT_EQ(prism->vertices[5].z, 2);
  std::unique_ptr<cAtomLine3D> two(cAtomLine3D::Create(2, v.data()));
  EXPECT_FALSE(cAtomPolyg3D::ExtrudeToPrism(*two, V(0, 0, 0), V(0, 0, 1)));
  cAtomPolyh3D other;
  EXPECT_FALSE(cAtomPolyg3D::ExtrudeToPrism(other, V(0, 0, 0), V(0, 0, 1)));
}

TEST_F(PrismDrawing, SquareSidesAreFourFlatQuadsBetweenTheCaps)
{
  auto prism = FromOutline({V(0, 0, 0), V(2, 0, 0), V(2, 2, 0), V(0, 2, 0), V(0, 2, 3)});
  EXPECT_EQ(Drawn(*prism, kModeLit, trap),
            "Element TwoSided+ N Material Polygon V4 End N Material Polygon V4 End Material "
            "QuadStrip N V4 N V4 N V4 N V4 End TwoSided-");
  // Outward normals, one per face, along -y, +x, +y, -x.
  const std::vector<std::vector<float>> sides(trap.normals.begin() + 2, trap.normals.end());
  const std::vector<std::vector<float>> expected = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  ASSERT_EQ(sides.size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(sides[i][size_t(k)], expected[i][size_t(k)], 1e-6) << i;
  // Plain mode: the same walls with their normals (the exports write them); picking modes: the
  // stored outlines.
  EXPECT_EQ(Drawn(*prism, 0, trap), "Element TwoSided+ N Material Polygon V4 End N Material Polygon V4 End Material "
                                    "QuadStrip N V4 N V4 N V4 N V4 End TwoSided-");
  EXPECT_EQ(Drawn(*prism, 4, trap), "Element LineLoop V4 End LineLoop V4 End Lines V8 End");
  prism->options = cAtomPrism3D::kNoTopCap | cAtomPrism3D::kNoBaseCap;
  EXPECT_EQ(Drawn(*prism, kModeLit, trap), "Element TwoSided+ Material QuadStrip N V4 N V4 N V4 N V4 End TwoSided-");
}

TEST_F(PrismDrawing, SideTextureRestartsAtCornersUnlessAskedToRunOn)
{
  auto prism = FromOutline({V(0, 0, 0), V(2, 0, 0), V(2, 1, 0), V(0, 1, 0), V(0, 1, 3)});
  prism->material.SetTextureId(3);
  Drawn(*prism, kModeLit, trap);
  ASSERT_EQ(trap.texCoords.size(), 16u);
  // Pairs (top, base) at i then at next: the second pair carries the edge length, then it restarts.
  const double lengths[4] = {2, 1, 2, 1};
  for (int e = 0; e < 4; ++e) {
    EXPECT_DOUBLE_EQ(trap.texCoords[size_t(4 * e + 0)].second, 0);
    EXPECT_DOUBLE_EQ(trap.texCoords[size_t(4 * e + 0)].first, 3) << "height";
    EXPECT_DOUBLE_EQ(trap.texCoords[size_t(4 * e + 3)].second, lengths[e]);
  }
  prism->options = cAtomPrism3D::kContinuousTexture | cAtomPrism3D::kSwapSideTexture;
  Drawn(*prism, kModeLit, trap);
  EXPECT_DOUBLE_EQ(trap.texCoords[15].first, 6) << "runs on round the outline, axes swapped";
  EXPECT_DOUBLE_EQ(trap.texCoords[15].second, 0);
}

TEST_F(PrismDrawing, CircleOutlineHasSmoothRadialSideNormals)
{
  // A circle as four curved vertices.
  auto prism =
      FromOutline({V(5, 0, 0, 0x1000), V(0, 5, 0, 0x1000), V(-5, 0, 0, 0x1000), V(0, -5, 0, 0x1000), V(0, -5, 2)});
  ASSERT_TRUE(prism);
  Drawn(*prism, kModeLit, trap);
  ASSERT_EQ(trap.Primitives("QuadStrip"), 1);
  const LoggedPrimitive &strip = trap.primitives.back();
  const size_t P = (strip.vertices.size() - 2) / 2;
  EXPECT_GT(P, 16u);
  EXPECT_EQ(trap.primitives[0].vertices.size(), P) << "the caps use the same expanded points";
  EXPECT_EQ(trap.Count("N"), int(P) + 1 + 2) << "one per point, the closing one and the caps";
  // Each normal is horizontal, across the outline's local direction and pointing out of it.
  auto base = [&](size_t i) { return strip.vertices[2 * (i % P) + 1]; };
  for (size_t j = 0; j < strip.vertices.size(); ++j) {
    const size_t i = j / 2;
    const LoggedVertex a = base(i + P - 1), b = base(i), c = base(i + 1);
    const double tx = c.x - a.x, ty = c.y - a.y, tl = std::hypot(tx, ty);
    const auto &n = strip.normals[j];
    EXPECT_NEAR(n[2], 0, 1e-6);
    EXPECT_NEAR((n[0] * tx + n[1] * ty) / tl, 0, 0.02) << j;
    EXPECT_GT(n[0] * b.x + n[1] * b.y, 0) << j;
  }
}

TEST_F(PrismDrawing, OutlineOfMoreThan2048ExpandedPointsIsDrawnWhole)
{
  // Regression: the expansion buffer had a fixed size and such outlines drew nothing.
  std::vector<cVertex3D> outline;
  const int n = 300; // 100 Bezier spans
  for (int k = 0; k < n; ++k) {
    const float t = float(k) * 6.2831853f / n;
    outline.push_back(V(5 * std::cos(t), 5 * std::sin(t), 0, kVertexBezier));
  }
  outline.push_back(V(outline.back().x, outline.back().y, 1));
  auto prism = FromOutline(outline);
  ASSERT_TRUE(prism);
  CurrentViewMatrices.clip = cMatrix3D{};
  Matrix3DScale(CurrentViewMatrices.clip, 100, 100, 100); // every span takes 32 steps
  Drawn(*prism, kModeLit, trap);
  ASSERT_EQ(trap.Primitives("Polygon") + trap.Primitives("Contour"), 2);
  const size_t P = trap.primitives[0].vertices.size();
  EXPECT_GT(P, 2048u);
  EXPECT_EQ(trap.primitives[1].vertices.size(), P);
  EXPECT_GE(trap.primitives.back().vertices.size(), 2 * P);
}

TEST(PrismEditing, MovesOnlyVerticesUnderAConstructionPointAndKeepsTopFlags)
{
  auto prism = FromOutline({V(0, 0, 0), V(2, 0, 0), V(2, 2, 0), V(0, 2, 0), V(0, 2, 3)});
  auto off = Points({V(2.0001f, 0, 0)});
  EXPECT_FALSE(prism->MovePoints(off.get(), {1, 1, 1}));
  auto on = Points({V(2, 0, 0)});
  EXPECT_TRUE(prism->MovePoints(on.get(), {1, 0, 0}));
  EXPECT_FLOAT_EQ(prism->vertices[1].x, 3);
  EXPECT_FLOAT_EQ(prism->vertices[5].x, 2) << "the top vertex lies elsewhere";
  EXPECT_TRUE(prism->convex);
  prism->vertices[2].flags = 0x4000;
  prism->UpdateConvex();
  EXPECT_EQ(prism->vertices[6].flags, 0x4000);
}

TEST(PolygonNormalOfPoints, NewellNormalAgainstClosedForms)
{
  const cVector3D square[4] = {{0, 0, 0}, {0, 2, 0}, {0, 2, 2}, {0, 0, 2}};
  cVector3D n{9, 9, 9};
  ASSERT_TRUE(ComputePolygonNormal(n, 4, square));
  EXPECT_FLOAT_EQ(n.x, 1);
  EXPECT_FLOAT_EQ(n.y, 0);
  // A tilted triangle: the unit cross product of its edges.
  const cVector3D t[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  ASSERT_TRUE(ComputePolygonNormal(n, 3, t));
  for (float c : {n.x, n.y, n.z})
    EXPECT_NEAR(c, 1 / std::sqrt(3.0f), 1e-6);
  const cVector3D line[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  n = {7, 7, 7};
  EXPECT_FALSE(ComputePolygonNormal(n, 3, line));
  EXPECT_FLOAT_EQ(n.x, 7) << "left untouched";
  EXPECT_FALSE(ComputePolygonNormal(n, 2, t));
}

// A prism over a union of separate pieces: the box holds every contour of the base and the top.
TEST(PrismExtent, CoversEveryContourOfBaseAndTop)
{
  cCutterScope cutter;
  const std::vector<cVertex3D> a = {V(10, 10, 0), V(12, 10, 0), V(12, 12, 0), V(10, 12, 0)};
  const std::vector<cVertex3D> b = {V(0, 0, 0), V(2, 0, 0), V(2, 2, 0), V(0, 2, 0)};
  std::unique_ptr<cAtomPolyg3D> pieces(cAtomPolyg3D::Create(4, a.data()));
  cCutTool unite(b.data(), 4, kCutUnion);
  ASSERT_EQ(pieces->Cut(&unite), 1);
  std::unique_ptr<cAtomPrism3D> prism(cAtomPolyg3D::ExtrudeToPrism(*pieces, V(0, 0, 0), V(0, 0, 3)));
  ASSERT_TRUE(prism);
  ExpectBox(ExtentOf(*prism), {0, 0, 0}, {12, 12, 3});
}
