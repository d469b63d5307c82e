// Polygon tessellation: coverage of outlines against an independent polygon library, indices, crossings, errors.
#include "OglTestSupport.h"

#include "cPolygTess.h"

#include <epoxy/gl.h>
#include <GL/glu.h>
#include <polyclipping/clipper.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Contour = std::vector<std::pair<double, double>>;
using Outline = std::vector<Contour>;

// Writes the contours into store records 0, 1, 2, ... (flag bit 0 on each contour's first record).
int32_t FillStore(const Outline &outline)
{
  int32_t n = 0;
  for (const Contour &c : outline)
    for (size_t i = 0; i < c.size(); ++i) {
      TrapVertex &v = TrapVertices().At(n++);
      v = TrapVertex{};
      v.x = c[i].first;
      v.y = c[i].second;
      v.flags = i == 0 ? kTrapVertexContourStart : 0;
    }
  return n;
}

double TriangleArea(const TrapVertex &a, const TrapVertex &b, const TrapVertex &c)
{
  return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

// Area covered by the outline under the odd winding rule, by Clipper (fixed point, 1e-6 units).
double ReferenceArea(const Outline &outline)
{
  constexpr double scale = 1e6;
  ClipperLib::Paths paths;
  for (const Contour &c : outline) {
    ClipperLib::Path path;
    for (auto [x, y] : c)
      path.emplace_back(ClipperLib::cInt(std::llround(x * scale)), ClipperLib::cInt(std::llround(y * scale)));
    paths.push_back(path);
  }
  ClipperLib::Clipper clipper;
  clipper.AddPaths(paths, ClipperLib::ptSubject, true);
  ClipperLib::Paths solution;
  clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  double area = 0;
  for (const ClipperLib::Path &p : solution)
    area += ClipperLib::Area(p);
  return area / (scale * scale);
}

double Shoelace(const Contour &c)
{
  double sum = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const auto &[x0, y0] = c[i];
    const auto &[x1, y1] = c[(i + 1) % c.size()];
    sum += x0 * y1 - x1 * y0;
  }
  return 0.5 * sum;
}

Contour Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

Contour Circle(double cx, double cy, double r, int n)
{
  Contour c;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    c.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return c;
}

// A comb: `teeth` thin teeth on a bar, 4 vertices per tooth (strongly concave).
Contour Comb(int teeth)
{
  Contour c = {{0, 0}, {double(teeth), 0}};
  for (int i = teeth - 1; i >= 0; --i) {
    c.emplace_back(i + 1.0, 10);
    c.emplace_back(i + 0.5, 10);
    c.emplace_back(i + 0.5, 1);
    c.emplace_back(i + 0.0, 1);
  }
  c.back() = {0, 10};
  return c;
}

struct OutlineCase {
  std::string name;
  Outline outline;
};

class TessCoverage : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(TessCoverage, TrianglesCoverTheOddWindingArea)
{
  const Outline &outline = GetParam().outline;
  const int32_t n = FillStore(outline);
  cTraceCapture trace;
  cPolygTess tess;
  ASSERT_TRUE(TessellatePolygon(tess, n));
  double covered = 0, overlapCheck = 0;
  tess.ForEachTriangle([&](int32_t a, int32_t b, int32_t c) {
    ASSERT_GE(a, 0);
    ASSERT_LT(a, tess.vertexCount);
    const double area = TriangleArea(TrapVertices().At(a), TrapVertices().At(b), TrapVertices().At(c));
    covered += std::fabs(area);
    overlapCheck += area;
  });
  const double expected = ReferenceArea(outline);
  EXPECT_NEAR(covered, expected, 1e-6 * std::max(1.0, expected)) << GetParam().name;
  // All triangles have one orientation, so none covers another with the opposite sign.
  EXPECT_NEAR(std::fabs(overlapCheck), covered, 1e-6 * std::max(1.0, covered));
  EXPECT_TRUE(trace.lines.empty()) << trace.lines.front();
}

INSTANTIATE_TEST_SUITE_P(
    Outlines, TessCoverage,
    ::testing::Values(
        OutlineCase{"Square", {Rect(0, 0, 10, 10)}},
        OutlineCase{"SquareWithHole", {Rect(0, 0, 10, 10), Rect(3, 3, 6, 7)}},
        OutlineCase{"ConcaveL", {{{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 8}, {0, 8}}}},
        OutlineCase{"TwoSquaresSharingAnEdge", {Rect(0, 0, 5, 5), Rect(5, 0, 10, 5)}},
        OutlineCase{"HoleTouchingTheOutline", {Rect(0, 0, 10, 10), {{5, 0}, {7, 5}, {3, 5}}}},
        OutlineCase{"HolesTouchingEachOther", {Rect(0, 0, 10, 10), Rect(1, 1, 5, 5), Rect(5, 5, 9, 9)}},
        OutlineCase{"OverlappingSquares", {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15)}},
        OutlineCase{"Bowtie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}},
        OutlineCase{"Pentagram",
                    {{{0, 10}, {5.878, -8.09}, {-9.511, 3.09}, {9.511, 3.09}, {-5.878, -8.09}}}},
        OutlineCase{"CircleOf20000WithHoleOf5000", {Circle(0, 0, 100, 20000), Circle(10, 5, 40, 5000)}},
        OutlineCase{"CombOf10400Vertices", {Comb(2600)}}),
    [](const ::testing::TestParamInfo<OutlineCase> &info) { return info.param.name; });

TEST(cPolygTess, OracleAgreesWithTheShoelaceFormulaOnSimpleOutlines)
{
  EXPECT_NEAR(ReferenceArea({Circle(0, 0, 100, 20000)}), Shoelace(Circle(0, 0, 100, 20000)), 1e-4);
  EXPECT_NEAR(ReferenceArea({Comb(3000)}), std::fabs(Shoelace(Comb(3000))), 1e-6);
  EXPECT_NEAR(ReferenceArea({Rect(0, 0, 10, 10), Rect(3, 3, 6, 7)}), 100 - 12, 1e-9);
}

TEST(cPolygTess, TriangleComesBackAsOnePrimitiveOfThreeIndices)
{
  const int32_t n = FillStore({{{0, 0}, {4, 0}, {0, 3}}});
  cPolygTess tess;
  ASSERT_TRUE(tess.Tessellate(n));
  ASSERT_EQ(tess.primitives.size(), 1u);
  EXPECT_EQ(tess.primitives[0].count, 3);
  std::vector<int32_t> sorted(tess.indices);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(CurrentPolygTess, &tess);
}

TEST(cPolygTess, SquareWithHoleUsesOnlyItsOwnRecords)
{
  const int32_t n = FillStore({Rect(0, 0, 10, 10), Rect(3, 3, 7, 7)});
  int32_t ringIndex = 55;
  cPolygTess tess;
  ASSERT_TRUE(TessellatePolygon(tess, n, &ringIndex));
  EXPECT_EQ(ringIndex, 0);
  EXPECT_EQ(tess.vertexCount, 8);
  for (int32_t i : tess.indices) {
    EXPECT_GE(i, 0);
    EXPECT_LT(i, 8);
  }
}

TEST(cPolygTess, CrossingContoursGetNewVerticesAfterTheInput)
{
  // Before the combine callback existed, GLU refused this outline and nothing was filled.
  const int32_t n = FillStore({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}});
  TrapVertices().At(0).nx = 1;
  TrapVertices().At(1).nx = 1;
  TrapVertices().At(2).nx = 1;
  TrapVertices().At(3).nx = 1;
  cPolygTess tess;
  ASSERT_TRUE(tess.Tessellate(n));
  EXPECT_EQ(tess.vertexCount, n + 1);
  const TrapVertex &cross = TrapVertices().At(n);
  EXPECT_NEAR(cross.x, 5, 1e-9);
  EXPECT_NEAR(cross.y, 5, 1e-9);
  EXPECT_NEAR(cross.nx, 1, 1e-6); // weighted from its neighbours
  EXPECT_NE(std::find(tess.indices.begin(), tess.indices.end(), n), tess.indices.end());
}

TEST(cPolygTess, GluErrorsAreTracedAndReported)
{
  const int32_t n = FillStore({{{0, 0}, {1e200, 0}, {0, 1}}});
  cTraceCapture trace;
  cPolygTess tess;
  EXPECT_FALSE(tess.Tessellate(n));
  EXPECT_TRUE(tess.error);
  EXPECT_GE(trace.Count("Tessellation error"), 1);
}

// ---- the shared tessellator with the 2D fill helpers -------------------------------------------

std::vector<const TrapVertex *> g_fillVertices;
void GLAPIENTRY FillBegin(GLenum kind) { EXPECT_EQ(kind, GLenum(GL_TRIANGLES)); }
void GLAPIENTRY FillVertex(void *data) { g_fillVertices.push_back(static_cast<const TrapVertex *>(data)); }
void GLAPIENTRY FillEnd() {}
void GLAPIENTRY FillEdge(GLboolean) {} // with an edge-flag callback GLU emits triangles only

TEST(SharedTess, FillHelpersFillCrossingContoursOfAnyLength)
{
  cGlTrapCall shaded; // stands for the shaded mode's object
  cModeSlotGuard slot(6, &shaded);
  GLUtesselator *tess = SharedTess();
  ASSERT_NE(tess, nullptr);
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(FillBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(FillVertex));
  gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(FillEnd));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(FillEdge));
  g_fillVertices.clear();
  cTraceCapture trace;

  // A circle of 6000 points (more than the old ring held) and a square crossing it.
  const Outline outline = {Circle(0, 0, 10, 6000), Rect(5, -2, 15, 2)};
  for (const Contour &c : outline) {
    GlTessContour();
    for (auto [x, y] : c)
      GlTessVertex2D(x, y);
  }
  EXPECT_TRUE(shaded.polygonOpen);
  GlTessEndPolygon();
  EXPECT_FALSE(shaded.polygonOpen);
  EXPECT_EQ(shaded.ringIndex, 0);

  ASSERT_EQ(g_fillVertices.size() % 3, 0u);
  double covered = 0;
  for (size_t i = 0; i < g_fillVertices.size(); i += 3)
    covered += std::fabs(TriangleArea(*g_fillVertices[i], *g_fillVertices[i + 1], *g_fillVertices[i + 2]));
  EXPECT_NEAR(covered, ReferenceArea(outline), 1e-6 * covered);
  EXPECT_TRUE(trace.lines.empty()) << trace.lines.front();
  for (int kind : {GLU_TESS_BEGIN, GLU_TESS_VERTEX, GLU_TESS_END, GLU_TESS_EDGE_FLAG})
    gluTessCallback(tess, kind, nullptr);
}

} // namespace
