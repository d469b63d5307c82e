// Polygon tessellation: coverage of outlines against an independent polygon library, indices, crossings, errors.
#include "ChildProcess.h"
#include "GlTestFixture.h"
#include "OglTestSupport.h"
#include "TestEnvironment.h"

#include "SweepTessellator.h"
#include "TessMemo.h"
#include "cPolygTess.h"

#include <epoxy/gl.h>
#include <GL/glu.h>
#include <polyclipping/clipper.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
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

// A star of n points (alternately radius 100 and 60) around (cx, cy).
Contour Star(double cx, double cy, int n, double outer = 100, double inner = 60)
{
  Contour c;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n, r = i % 2 ? inner : outer;
    c.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return c;
}

Contour Reversed(Contour c)
{
  std::reverse(c.begin(), c.end());
  return c;
}

struct OutlineCase {
  std::string name;
  Outline outline;
  bool simple = false; // no contours cross or touch: the sweep must take it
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

  // The sweep alone (cPolygTess gives small outlines to GLU): it takes every simple outline and
  // covers the same area; whatever else it takes it must cover right too.
  std::vector<double> points;
  std::vector<int32_t> ends, triangles;
  for (const Contour &c : outline) {
    for (auto [x, y] : c)
      points.insert(points.end(), {x, y, 0.0});
    ends.push_back(int32_t(points.size() / 3));
  }
  const bool swept = SweepTessellate(points, ends, triangles);
  if (GetParam().simple) {
    EXPECT_TRUE(swept) << GetParam().name;
  }
  if (swept) {
    double sweptArea = 0, signedArea = 0;
    for (size_t i = 0; i < triangles.size(); i += 3) {
      const double *a = &points[3 * size_t(triangles[i])], *b = &points[3 * size_t(triangles[i + 1])],
                   *c = &points[3 * size_t(triangles[i + 2])];
      const double area = 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
      sweptArea += std::fabs(area);
      signedArea += area;
    }
    EXPECT_NEAR(sweptArea, expected, 1e-6 * std::max(1.0, expected)) << GetParam().name;
    EXPECT_NEAR(std::fabs(signedArea), sweptArea, 1e-6 * std::max(1.0, sweptArea));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outlines, TessCoverage,
    ::testing::Values(
        OutlineCase{"Square", {Rect(0, 0, 10, 10)}, true},
        OutlineCase{"SquareWithHole", {Rect(0, 0, 10, 10), Rect(3, 3, 6, 7)}, true},
        OutlineCase{"ConcaveL", {{{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 8}, {0, 8}}}, true},
        OutlineCase{"TwoSquaresSharingAnEdge", {Rect(0, 0, 5, 5), Rect(5, 0, 10, 5)}},
        OutlineCase{"HoleTouchingTheOutline", {Rect(0, 0, 10, 10), {{5, 0}, {7, 5}, {3, 5}}}},
        OutlineCase{"HolesTouchingEachOther", {Rect(0, 0, 10, 10), Rect(1, 1, 5, 5), Rect(5, 5, 9, 9)}},
        OutlineCase{"OverlappingSquares", {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15)}},
        OutlineCase{"Bowtie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}},
        OutlineCase{"Pentagram",
                    {{{0, 10}, {5.878, -8.09}, {-9.511, 3.09}, {9.511, 3.09}, {-5.878, -8.09}}}},
        OutlineCase{"CircleOf20000WithHoleOf5000", {Circle(0, 0, 100, 20000), Circle(10, 5, 40, 5000)}, true},
        OutlineCase{"CombOf10400Vertices", {Comb(2600)}, true},
        OutlineCase{"StarOf4000Vertices", {Star(0, 0, 4000)}, true},
        // Holes given in the outline's own orientation, and islands inside holes.
        OutlineCase{"StarWithHolesOfEitherOrientation",
                    {Star(0, 0, 2000), Circle(0, 0, 20, 300), Reversed(Rect(30, -5, 45, 5)), Rect(-45, -5, -30, 5)}, true},
        OutlineCase{"NestedSquares", {Rect(0, 0, 10, 10), Rect(1, 1, 9, 9), Rect(2, 2, 8, 8), Reversed(Rect(3, 3, 7, 7))}, true},
        OutlineCase{"SeparateOutlines", {Rect(-5, -5, -4, -4), Circle(-10, 5, 2, 50), Reversed(Comb(40))}, true},
        OutlineCase{"CollinearPoints", {{{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}}}, true},
        OutlineCase{"CrossingStars", {Star(0, 0, 400), Star(50, 10, 400)}}),
    [](const ::testing::TestParamInfo<OutlineCase> &info) { return info.param.name; });

// Outlines whose contours neither cross nor touch take the sweep (flat time per vertex); the
// others GLU.
TEST(cPolygTess, SimpleOutlinesTakeTheSweepAndOthersGlu)
{
  const std::vector<std::pair<Outline, bool>> cases = {
      {{Circle(0, 0, 100, 1000)}, true},
      {{Star(0, 0, 1000)}, true},
      {{Comb(250)}, true},
      {{Circle(0, 0, 100, 200), Circle(0, 0, 50, 100), Circle(0, 0, 20, 100)}, true},
      {{Rect(0, 0, 10, 10), Rect(3, 3, 6, 7)}, false}, // small: GLU is quicker there
      {{Star(0, 0, 300), Star(250, 0, 300)}, true},
      {{Star(0, 0, 300), Star(50, 0, 300)}, false},                   // crossing
      {{{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, false},               // crossing
      {{Rect(0, 0, 10, 10), Rect(5, 5, 15, 15)}, false},             // overlapping
      {{Rect(0, 0, 5, 5), Rect(5, 0, 10, 5)}, false},                // a shared edge
      {{Rect(0, 0, 10, 10), {{5, 0}, {7, 5}, {3, 5}}}, false},       // a hole touching the outline
      {{{{0, 0}, {4, 0}}}, false},                                   // a contour of two points
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const int32_t n = FillStore(cases[i].first);
    cPolygTess tess;
    EXPECT_TRUE(tess.Tessellate(n)) << i;
    EXPECT_EQ(tess.swept, cases[i].second) << i;
  }
}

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
  // Crossing contours (GLU's path) with coordinates beyond GLU's range.
  const int32_t n = FillStore({{{0, 0}, {1e200, 1e200}, {1e200, 0}, {0, 1e200}}});
  cTraceCapture trace;
  cPolygTess tess;
  EXPECT_FALSE(tess.Tessellate(n));
  EXPECT_TRUE(tess.error);
  EXPECT_GE(trace.Count("Tessellation error"), 1);
}

// ---- the shared tessellator with the 2D fill helpers -------------------------------------------

// Triangles of a GL_3D feedback buffer (window coordinates).
std::vector<std::array<double, 6>> FeedbackTriangles(const std::vector<float> &b)
{
  std::vector<std::array<double, 6>> out;
  for (size_t i = 0; i < b.size();) {
    if (int(b[i]) == GL_POLYGON_TOKEN) {
      const size_t n = size_t(b[i + 1]);
      EXPECT_EQ(n, 3u);
      if (n == 3)
        out.push_back({b[i + 2], b[i + 3], b[i + 5], b[i + 6], b[i + 8], b[i + 9]});
      i += 2 + 3 * n;
    } else {
      ++i;
    }
  }
  return out;
}

class SharedTessFill : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override { return {400, 400, 0}; }

  // A view of [-half, half]² on the 400 x 400 window, polygons filled.
  void SetView(double half)
  {
    glViewport(0, 0, 400, 400);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-half, half, -half, half, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  // Fills the outline through the 2D helpers and answers the area drawn, in window pixels, and
  // its signed sum (all triangles of one orientation: the same magnitude).
  std::pair<double, double> FillArea(const Outline &outline, cGlTrapCall &shaded)
  {
    const std::vector<float> buffer = Feedback(
        [&] {
          for (const Contour &c : outline) {
            GlTessContour();
            for (auto [x, y] : c)
              GlTessVertex2D(x, y);
          }
          EXPECT_TRUE(shaded.polygonOpen);
          GlTessEndPolygon();
        },
        1 << 20);
    double covered = 0, signedSum = 0;
    for (const auto &t : FeedbackTriangles(buffer)) {
      const double area = 0.5 * ((t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1]));
      covered += std::fabs(area);
      signedSum += area;
    }
    return {covered, signedSum};
  }
};

TEST_F(SharedTessFill, FillHelpersDrawCrossingContoursOfAnyLength)
{
  cGlTrapCall shaded; // stands for the shaded mode's object
  cModeSlotGuard slot(6, &shaded);
  // A mode that installed callbacks of its own: the 2D fill still draws, and the mode gets its
  // callbacks back afterwards.
  static int modeVertices = 0;
  modeVertices = 0;
  auto begin = +[](GLenum) {};
  auto vertex = +[](void *) { ++modeVertices; };
  auto end = +[]() {};
  SetSharedTessCallbacks(reinterpret_cast<TessCallbackFn>(begin), reinterpret_cast<TessCallbackFn>(vertex),
                         reinterpret_cast<TessCallbackFn>(end));
  cTraceCapture trace;
  SetView(20);
  // A circle of 6000 points (more than the old ring held) and a square crossing it.
  const Outline outline = {Circle(0, 0, 10, 6000), Rect(5, -2, 15, 2)};
  const double covered = FillArea(outline, shaded).first / 100; // window pixels per model unit: 10 x 10
  EXPECT_FALSE(shaded.polygonOpen);
  EXPECT_EQ(shaded.ringIndex, 0);
  EXPECT_EQ(modeVertices, 0);
  EXPECT_NEAR(covered, ReferenceArea(outline), 1e-4 * covered);
  EXPECT_TRUE(trace.lines.empty()) << trace.lines.front();

  // The mode's own callbacks are back.
  GLUtesselator *tess = SharedTess();
  TrapVertex corners[3] = {};
  corners[1].x = 1;
  corners[2].y = 1;
  gluTessBeginPolygon(tess, nullptr);
  gluTessBeginContour(tess);
  for (TrapVertex &v : corners)
    gluTessVertex(tess, &v.x, &v);
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
  EXPECT_EQ(modeVertices, 3);
  SetSharedTessDrawing();
}

// Large outlines without crossings go through the sweep on this path too, whatever the contours'
// orientations; what is drawn covers the odd-rule area.
TEST_F(SharedTessFill, LargeStarsWithHolesFillThroughTheSweep)
{
  cGlTrapCall shaded;
  cModeSlotGuard slot(6, &shaded);
  cTraceCapture trace;
  SetView(200);
  const Outline outline = {Star(0, 0, 3000, 190, 120), Star(0, 0, 1000, 100, 60), Circle(0, 0, 30, 200),
                           Reversed(Rect(-10, -10, 10, 10))};
  const auto [covered, signedSum] = FillArea(outline, shaded);
  EXPECT_NEAR(covered, ReferenceArea(outline), 1e-4 * covered); // one window pixel per unit
  EXPECT_NEAR(std::fabs(signedSum), covered, 1e-4 * covered);
  EXPECT_TRUE(trace.lines.empty()) << trace.lines.front();
}

// ---- small convex outlines: the fan GLU would make, without GLU --------------------------------

using Points3 = std::vector<std::array<double, 3>>;

Points3 Flat(const Contour &c)
{
  Points3 p;
  for (auto [x, y] : c)
    p.push_back({x, y, 0});
  return p;
}

// A regular n-gon of radius r in the plane through (1, 2, 3) spanned by two oblique axes, like a
// tube's join cap.
Points3 TiltedPolygon(int n, double r)
{
  const std::array<double, 3> u = {0.6, 0.8, 0}, v = {-0.48, 0.36, 0.8};
  Points3 p;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n, cu = r * std::cos(a), cv = r * std::sin(a);
    p.push_back({1 + cu * u[0] + cv * v[0], 2 + cu * u[1] + cv * v[1], 3 + cu * u[2] + cv * v[2]});
  }
  return p;
}

// What the installed callbacks received: each primitive's kind and vertex positions.
struct ReceivedPrimitive {
  GLenum kind;
  Points3 corners;
  bool operator==(const ReceivedPrimitive &) const = default;
};
std::vector<ReceivedPrimitive> g_received;

void GLAPIENTRY ReceiveBegin(GLenum kind) { g_received.push_back({kind, {}}); }
void GLAPIENTRY ReceiveVertex(void *data)
{
  const auto *v = static_cast<const TrapVertex *>(data);
  g_received.back().corners.push_back({v->x, v->y, v->z});
}
void GLAPIENTRY ReceiveEnd() {}

// Signed area (about +z) of the received triangles, strips and fans keeping their orientation.
double ReceivedSignedArea()
{
  double sum = 0;
  auto add = [&](const std::array<double, 3> &a, const std::array<double, 3> &b, const std::array<double, 3> &c) {
    sum += 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
  };
  for (const ReceivedPrimitive &p : g_received) {
    const Points3 &I = p.corners;
    for (size_t j = 2; j < I.size(); ++j) {
      if (p.kind == GL_TRIANGLES && j % 3 == 2)
        add(I[j - 2], I[j - 1], I[j]);
      else if (p.kind == GL_TRIANGLE_FAN)
        add(I[0], I[j - 1], I[j]);
      else if (p.kind == GL_TRIANGLE_STRIP)
        j % 2 ? add(I[j - 1], I[j - 2], I[j]) : add(I[j - 2], I[j - 1], I[j]);
    }
  }
  return sum;
}

class SharedTessFan : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_NE(SharedTess(), nullptr);
    SetSharedTessCallbacks(reinterpret_cast<TessCallbackFn>(ReceiveBegin),
                           reinterpret_cast<TessCallbackFn>(ReceiveVertex), reinterpret_cast<TessCallbackFn>(ReceiveEnd));
  }
  void TearDown() override { SetSharedTessDrawing(); }

  // The outline (one contour) through the shared polygon, and through GLU itself.
  std::vector<ReceivedPrimitive> Shared(const Points3 &points)
  {
    Load(points);
    g_received.clear();
    cGlTrapCall owner;
    SharedTessBeginPolygon(&owner);
    SharedTessContour();
    for (TrapVertex &v : vertices)
      SharedTessVertex(v);
    SharedTessEndPolygon();
    return g_received;
  }
  std::vector<ReceivedPrimitive> Glu(const Points3 &points)
  {
    Load(points);
    g_received.clear();
    cGlTrapCall owner;
    GLUtesselator *tess = SharedTess();
    gluTessBeginPolygon(tess, &owner);
    gluTessBeginContour(tess);
    for (TrapVertex &v : vertices)
      gluTessVertex(tess, &v.x, &v);
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    return g_received;
  }
  // The outline through the indexed tessellation, its primitives with their corners.
  std::vector<ReceivedPrimitive> Indexed(const Points3 &points)
  {
    for (size_t i = 0; i < points.size(); ++i) {
      TrapVertex &v = TrapVertices().At(int32_t(i));
      v = TrapVertex{};
      v.x = points[i][0];
      v.y = points[i][1];
      v.z = points[i][2];
      v.flags = i == 0 ? kTrapVertexContourStart : 0;
    }
    cPolygTess tess;
    tess.Tessellate(int32_t(points.size()));
    std::vector<ReceivedPrimitive> out;
    for (const cTessPrimitive &p : tess.primitives) {
      out.push_back({GLenum(p.kind), {}});
      for (int32_t k = 0; k < p.count; ++k) {
        const TrapVertex &v = TrapVertices().At(tess.indices[size_t(p.first + k)]);
        out.back().corners.push_back({v.x, v.y, v.z});
      }
    }
    return out;
  }
  bool Convex(const Points3 &points)
  {
    Load(points);
    std::vector<const TrapVertex *> p;
    for (const TrapVertex &v : vertices)
      p.push_back(&v);
    return IsConvexFanOutline(p.data(), int32_t(p.size()));
  }

private:
  void Load(const Points3 &points)
  {
    vertices.assign(points.size(), TrapVertex{});
    for (size_t i = 0; i < points.size(); ++i) {
      vertices[i].x = points[i][0];
      vertices[i].y = points[i][1];
      vertices[i].z = points[i][2];
    }
  }
  std::vector<TrapVertex> vertices;
};

// Which outlines are drawn as a fan without GLU, and that every outline, fan or not, gives exactly
// what GLU gives (kinds, vertex order), through the shared tessellator and the indexed one,
// covering its area with its own orientation.
TEST_F(SharedTessFan, SmallConvexOutlinesGiveGlusFanAndOthersGoToGlu)
{
  const double nan = std::nan("");
  struct Case {
    const char *name;
    Points3 points;
    bool fan;
  };
  const std::vector<Case> cases = {
      {"triangle", Flat({{0, 0}, {4, 0}, {0, 3}}), true},
      {"square", Flat(Rect(0, 0, 10, 10)), true},
      {"clockwise 16-gon", Flat(Reversed(Circle(3, -2, 5, 16))), true},
      {"tilted 16-gon", TiltedPolygon(16, 0.1), true},
      {"100-gon", Flat(Circle(0, 0, 50, 100)), true},
      {"101-gon (GLU keeps no fan)", Flat(Circle(0, 0, 50, 101)), false},
      {"concave L", Flat({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}), false},
      // Every fan triangle from the first vertex agrees, yet a corner bends in.
      {"dart seen from its tip", Flat({{0, 0}, {10, -5}, {4, 0}, {10, 5}}), false},
      {"collinear corner", Flat({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}), false},
      {"repeated vertex", Flat({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}), false},
      {"pentagram", Flat({{0, 10}, {5.9, -8.1}, {-9.5, 3.1}, {9.5, 3.1}, {-5.9, -8.1}}), false},
      {"square twice round", Flat({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.5, 0.5}, {9.5, 0.5}, {9.5, 9.5}, {0.5, 9.5}}),
       false},
      {"bow tie", Flat({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), false},
      {"flat", Flat({{0, 0}, {5, 0}, {10, 0}}), false},
      {"NaN", Flat({{0, 0}, {10, 0}, {nan, 10}}), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Convex(c.points), c.fan);
    const std::vector<ReceivedPrimitive> shared = Shared(c.points), glu = Glu(c.points);
    if (std::string(c.name) != "NaN") { // NaN corners never compare equal
      EXPECT_EQ(shared, glu);
      EXPECT_EQ(Indexed(c.points), glu);
    }
    if (c.fan) {
      ASSERT_EQ(shared.size(), 1u);
      EXPECT_EQ(shared[0].kind, GLenum(c.points.size() > 3 ? GL_TRIANGLE_FAN : GL_TRIANGLES));
      EXPECT_EQ(shared[0].corners, c.points);
      if (c.points[0][2] == 0) { // flat in z = 0: the same area, the same orientation
        Contour xy;
        for (const auto &p : c.points)
          xy.emplace_back(p[0], p[1]);
        g_received = shared;
        EXPECT_NEAR(ReceivedSignedArea(), Shoelace(xy), 1e-9 * std::fabs(Shoelace(xy)));
      }
    }
  }
}

// Random 12-corner outlines in a cube, as a drawing's closed polylines come: self-crossing and
// out of plane, so GLU makes vertices where their edges cross.
std::vector<Points3> RandomOutlines(int count, unsigned seed)
{
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> at(-1000, 1000);
  std::vector<Points3> outlines{size_t(count), Points3{}};
  for (Points3 &o : outlines)
    for (int k = 0; k < 12; ++k)
      o.push_back({at(random), at(random), at(random)});
  return outlines;
}

bool HasVertexNotIn(const std::vector<ReceivedPrimitive> &received, const Points3 &points)
{
  for (const ReceivedPrimitive &p : received)
    for (const auto &c : p.corners)
      if (std::find(points.begin(), points.end(), c) == points.end())
        return true;
  return false;
}

// An outline GLU takes is kept: drawn again it replays what GLU sent the first time (crossings
// made again in the owner's records, errors traced again) without tessellating.
TEST_F(SharedTessFan, OutlinesDrawnAgainReplayWhatGluSent)
{
  struct Case {
    const char *name;
    Points3 points;
    bool error;
  };
  std::vector<Case> cases = {{"random crossing outline", RandomOutlines(1, 3)[0], false},
                             {"bow tie", Flat({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), false},
                             {"beyond GLU's range", Flat({{0, 0}, {1e151, 0}, {5, 5}, {0, 10}, {6, 1}}), true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearTessMemo();
    cTraceCapture gluTrace;
    const std::vector<ReceivedPrimitive> glu = Glu(c.points);
    EXPECT_EQ(gluTrace.lines.empty(), !c.error);
    for (int draw = 0; draw < 2; ++draw) {
      const cTessMemoCounts before = TessMemoCounts();
      cTraceCapture trace;
      EXPECT_EQ(Shared(c.points), glu) << "draw " << draw;
      EXPECT_EQ(trace.lines, gluTrace.lines);
      const cTessMemoCounts after = TessMemoCounts();
      EXPECT_EQ(after.recorded - before.recorded, draw == 0 ? 1 : 0);
      EXPECT_EQ(after.replayed - before.replayed, draw == 0 ? 0 : 1);
    }
    if (!c.error) {
      EXPECT_TRUE(HasVertexNotIn(glu, c.points));
    }
  }
}

// The outlines as the memo's preparations take them, one contour each.
std::vector<cTessOutline> AsTessOutlines(const std::vector<Points3> &outlines)
{
  std::vector<cTessOutline> prepared;
  for (const Points3 &o : outlines) {
    cTessOutline t;
    for (const auto &p : o)
      t.points.insert(t.points.end(), p.begin(), p.end());
    t.ends = {int32_t(o.size())};
    prepared.push_back(t);
  }
  return prepared;
}

// Outlines prepared on worker threads (each with its own GLU tessellator) replay on their first
// drawing exactly what GLU sends for them here.
TEST_F(SharedTessFan, PreparedOutlinesReplayOnTheirFirstDrawing)
{
  ClearTessMemo();
  const std::vector<Points3> outlines = RandomOutlines(900, 11);
  const std::vector<cTessOutline> prepared = AsTessOutlines(outlines);
  const cTessMemoCounts before = TessMemoCounts();
  PrepareTessellations(prepared);
  const cTessMemoCounts ready = TessMemoCounts();
  EXPECT_EQ(ready.recorded - before.recorded, int64_t(outlines.size()));
  int crossed = 0;
  for (const Points3 &o : outlines) {
    const std::vector<ReceivedPrimitive> shared = Shared(o);
    ASSERT_EQ(shared, Glu(o));
    crossed += HasVertexNotIn(shared, o);
  }
  const cTessMemoCounts drawn = TessMemoCounts();
  EXPECT_EQ(drawn.recorded, ready.recorded);
  EXPECT_EQ(drawn.replayed - ready.replayed, int64_t(outlines.size()));
  EXPECT_GT(crossed, int(outlines.size()) / 2);
  ClearTessMemo();
}

// Outlines started ahead on worker threads: a drawing that follows at once, racing the workers,
// gets exactly what GLU sends for each; once waited for, every outline is recorded and its first
// drawing replays it.
TEST_F(SharedTessFan, OutlinesStartedAheadGiveGlusPrimitivesWhileAndAfterTheWorkersRun)
{
  const std::vector<Points3> outlines = RandomOutlines(900, 12);
  const std::vector<cTessOutline> prepared = AsTessOutlines(outlines);
  std::vector<std::vector<ReceivedPrimitive>> glu;
  for (const Points3 &o : outlines)
    glu.push_back(Glu(o));

  ClearTessMemo();
  StartTessellations(prepared);
  for (size_t i = 0; i < outlines.size(); ++i)
    ASSERT_EQ(Shared(outlines[i]), glu[i]) << "outline " << i << ", drawn while the workers run";
  WaitForTessellations();

  ClearTessMemo();
  const cTessMemoCounts before = TessMemoCounts();
  StartTessellations(prepared);
  WaitForTessellations();
  const cTessMemoCounts ready = TessMemoCounts();
  EXPECT_EQ(ready.recorded - before.recorded, int64_t(outlines.size()));
  for (size_t i = 0; i < outlines.size(); ++i)
    ASSERT_EQ(Shared(outlines[i]), glu[i]) << "outline " << i;
  const cTessMemoCounts drawn = TessMemoCounts();
  EXPECT_EQ(drawn.recorded, ready.recorded);
  EXPECT_EQ(drawn.replayed - ready.replayed, int64_t(outlines.size()));
  ClearTessMemo();
}

// Two contours never take the fan, even when each is a convex square.
TEST_F(SharedTessFan, TwoContoursGoToGlu)
{
  std::vector<TrapVertex> v(8);
  const Contour both[2] = {Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)};
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 4; ++i) {
      v[size_t(4 * k + i)].x = both[k][size_t(i)].first;
      v[size_t(4 * k + i)].y = both[k][size_t(i)].second;
    }
  g_received.clear();
  cGlTrapCall owner;
  SharedTessBeginPolygon(&owner);
  for (int k = 0; k < 2; ++k) {
    SharedTessContour();
    for (int i = 0; i < 4; ++i)
      SharedTessVertex(v[size_t(4 * k + i)]);
  }
  SharedTessEndPolygon();
  EXPECT_NEAR(ReceivedSignedArea(), 200, 1e-9);
  // GLU's sweep makes other primitives than one fan of the eight vertices.
  const bool oneFanOfAll = g_received.size() == 1 && g_received[0].kind == GL_TRIANGLE_FAN &&
                           g_received[0].corners.size() == 8;
  EXPECT_FALSE(oneFanOfAll);
}

// Four corners take a shortcut of the convexity test: it answers as the general test does for
// every quad, in each of its four starting corners and both directions, whatever the coordinates
// (collinear, repeated, crossing, out of plane, beyond GLU's range, overflowing the products,
// NaN, infinite, signed zeros); the named ones are a fan from so many of their starts.
TEST(ConvexFanOutline, FourCornersAnswerAsTheGeneralTest)
{
  using Quad = std::array<std::array<double, 3>, 4>;
  auto answers = [](const Quad &q, int start, bool reversed) {
    std::array<TrapVertex, 4> v;
    for (int i = 0; i < 4; ++i) {
      const auto &c = q[size_t(reversed ? (start + 4 - i) % 4 : (start + i) % 4)];
      v[size_t(i)].x = c[0];
      v[size_t(i)].y = c[1];
      v[size_t(i)].z = c[2];
    }
    const TrapVertex *p[4] = {&v[0], &v[1], &v[2], &v[3]};
    return std::pair{IsConvexFanOutline(p, 4), IsConvexFanOutlineInGeneral(p, 4)};
  };
  // The answer for each start and direction, checked against the general test.
  auto agree = [&](const Quad &q, const std::string &name) {
    int convex = 0;
    for (int start = 0; start < 4; ++start)
      for (bool reversed : {false, true}) {
        const auto [quick, general] = answers(q, start, reversed);
        EXPECT_EQ(quick, general) << name << ", from corner " << start << (reversed ? " reversed" : "");
        convex += quick;
      }
    return convex;
  };
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    const char *name;
    Quad q;
    int convex; // of the 8 starts and directions
  };
  const Case cases[] = {
      {"square", {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}}, 8},
      {"clockwise rectangle", {{{0, 0, 0}, {0, 3, 0}, {7, 3, 0}, {7, 0, 0}}}, 8},
      {"tilted box face", {{{1, 2, 3}, {7, 10, 3}, {2.2, 13.6, 11}, {-3.8, 5.6, 11}}}, 8},
      {"seen edge-on (in a plane through the view)", {{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}}}, 8},
      {"trapezium", {{{0, 0, 0}, {10, 0, 0}, {7, 4, 0}, {3, 4, 0}}}, 8},
      {"dart", {{{0, 0, 0}, {10, -5, 0}, {4, 0, 0}, {10, 5, 0}}}, 0},
      {"bow tie", {{{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}}, 0},
      {"collinear corner", {{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {5, 5, 0}}}, 0},
      {"repeated corner", {{{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {0, 10, 0}}}, 0},
      {"all on a line", {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}}, 0},
      {"one point four times", {{{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}}}, 0},
      {"twisted out of plane", {{{0, 0, 0}, {10, 0, 0}, {10, 10, 5}, {0, 10, -5}}}, -1},
      {"signed zeros", {{{-0.0, -0.0, -0.0}, {1, -0.0, 0}, {1, 1, -0.0}, {-0.0, 1, 0}}}, 8},
      {"tiny (below the normal range)", {{{0, 0, 0}, {1e-310, 0, 0}, {1e-310, 1e-310, 0}, {0, 1e-310, 0}}}, -1},
      {"at GLU's limit", {{{-1e150, -1e150, 0}, {1e150, -1e150, 0}, {1e150, 1e150, 0}, {-1e150, 1e150, 0}}}, -1},
      {"beyond GLU's limit", {{{0, 0, 0}, {2e150, 0, 0}, {2e150, 1, 0}, {0, 1, 0}}}, 0},
      {"just beyond GLU's limit", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, -std::nextafter(1e150, inf), 0}}}, 0},
      {"products overflowing",
       {{{-9e149, -9e149, -9e149}, {9e149, -9e149, 9e149}, {9e149, 9e149, 9e149}, {-9e149, 9e149, -9e149}}},
       -1},
      {"NaN", {{{0, 0, 0}, {10, 0, 0}, {nan, 10, 0}, {0, 10, 0}}}, 0},
      {"negative NaN", {{{0, 0, 0}, {10, 0, 0}, {10, 10, -nan}, {0, 10, 0}}}, 0},
      {"infinite", {{{0, 0, 0}, {inf, 0, 0}, {10, 10, 0}, {0, 10, 0}}}, 0},
  };
  for (const Case &c : cases) {
    const int convex = agree(c.q, c.name);
    if (c.convex >= 0) {
      EXPECT_EQ(convex, c.convex) << c.name;
    }
  }
  // Random quads of every kind: near squares, corners on a small grid (collinear and repeated
  // ones are common there), scaled from the smallest to the largest doubles, with NaN now and then.
  std::mt19937_64 random(71);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> grid(-2, 2), exponent(-320, 310), kind(0, 3);
  int convex = 0, total = 0;
  for (int n = 0; n < 40000; ++n) {
    Quad q;
    const int k = kind(random);
    const double scale = k == 3 ? std::pow(10.0, exponent(random)) : 1;
    for (int i = 0; i < 4; ++i)
      for (int a = 0; a < 3; ++a) {
        // The square (0, 0), (10, 0), (10, 10), (0, 10).
        const double square = a == 0 ? (i == 1 || i == 2 ? 10 : 0) : a == 1 ? (i >= 2 ? 10 : 0) : 0;
        double c = k == 0 ? square + 3 * unit(random) : k == 1 ? double(grid(random)) : unit(random);
        if (a == 2 && k != 2 && n % 2 == 0)
          c = 0; // flat
        q[size_t(i)][size_t(a)] = c * scale;
      }
    if (n % 997 == 0)
      q[size_t(n % 4)][size_t(n % 3)] = nan;
    convex += agree(q, "random quad " + std::to_string(n));
    total += 8;
    if (HasFailure())
      break;
  }
  // Both answers are common among them.
  EXPECT_GT(convex, total / 10);
  EXPECT_LT(convex, total * 9 / 10);
}

// The drawing callbacks hand OpenGL every fan and strip as the separate triangles it stands for
// (the driver joins those into one draw): the same triangles in the same order, each turning the
// same way, as the primitives the tessellator gave.
TEST_F(SharedTessFill, DrawingGivesTheTrianglesOfEveryFanAndStripInTheirOrder)
{
  SetView(20);
  using Corner = std::array<double, 2>;
  using Triangle = std::array<Corner, 3>;
  // A triangle from its smallest corner on (to a hundredth; the corners lie further apart): the
  // driver may start a triangle at another corner, never reverse it.
  auto rotated = [](Triangle t) {
    auto key = [](const Corner &c) { return std::array<double, 2>{std::round(c[0] * 100), std::round(c[1] * 100)}; };
    const auto least = std::min_element(t.begin(), t.end(), [&](const Corner &a, const Corner &b) { return key(a) < key(b); });
    std::rotate(t.begin(), least, t.end());
    return t;
  };
  const std::vector<Contour> outlines = {
      Circle(0, 0, 10, 6),                                                       // the fan without GLU
      {{-10, -10}, {10, -10}, {10, 0}, {6, 0}, {6, 8}, {2, 8}, {2, 0}, {-2, 0}, {-2, 8}, {-6, 8}, {-6, 0}, {-10, 0}},
      Star(0, 0, 14, 10, 4),
  };
  std::vector<GLenum> kinds;
  for (const Contour &outline : outlines) {
    std::vector<TrapVertex> vertices(outline.size());
    for (size_t i = 0; i < outline.size(); ++i) {
      vertices[i].x = outline[i].first;
      vertices[i].y = outline[i].second;
    }
    cGlTrapCall owner;
    auto draw = [&] {
      SharedTessBeginPolygon(&owner);
      SharedTessContour();
      for (TrapVertex &v : vertices)
        SharedTessVertex(v);
      SharedTessEndPolygon();
    };
    SetSharedTessCallbacks(reinterpret_cast<TessCallbackFn>(ReceiveBegin),
                           reinterpret_cast<TessCallbackFn>(ReceiveVertex), reinterpret_cast<TessCallbackFn>(ReceiveEnd));
    g_received.clear();
    draw();
    std::vector<Triangle> expected;
    for (const ReceivedPrimitive &p : g_received) {
      kinds.push_back(p.kind);
      const Points3 &c = p.corners;
      auto at = [&](size_t i) { return Corner{c[i][0], c[i][1]}; };
      for (size_t j = 2; j < c.size(); ++j) {
        if (p.kind == GL_TRIANGLES && j % 3 == 2)
          expected.push_back(rotated({at(j - 2), at(j - 1), at(j)}));
        else if (p.kind == GL_TRIANGLE_FAN)
          expected.push_back(rotated({at(0), at(j - 1), at(j)}));
        else if (p.kind == GL_TRIANGLE_STRIP)
          expected.push_back(rotated(j % 2 ? Triangle{at(j - 1), at(j - 2), at(j)} : Triangle{at(j - 2), at(j - 1), at(j)}));
      }
    }
    SetSharedTessDrawing();
    std::vector<Triangle> drawn;
    for (const auto &t : FeedbackTriangles(Feedback(draw))) {
      // Window pixels back to model units: 10 pixels a unit, the origin at the centre.
      auto model = [&](size_t i) { return Corner{(t[i] - 200) / 10, (t[i + 1] - 200) / 10}; };
      drawn.push_back(rotated({model(0), model(2), model(4)}));
    }
    ASSERT_EQ(drawn.size(), expected.size()) << outline.size() << " corners";
    for (size_t i = 0; i < drawn.size(); ++i)
      for (int k = 0; k < 3; ++k)
        for (int xy = 0; xy < 2; ++xy)
          EXPECT_NEAR(drawn[i][k][xy], expected[i][k][xy], 1e-4) << outline.size() << " corners, triangle " << i;
  }
  // Both kinds were drawn.
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), GLenum(GL_TRIANGLE_FAN)), kinds.end());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), GLenum(GL_TRIANGLE_STRIP)), kinds.end());
}

// The shared tessellator used to come with a combine and an error callback only: until a shaded
// mode had begun once (installing begin, vertex and end), 2D fills drew nothing. The case needs a
// process of its own, whose first drawing is the fill.
TEST(SharedTess, FirstFillOfAProcessDraws)
{
  mdlt::cChildProcess child;
  mdlt::ChildProcessOptions options;
  options.arguments = {(mdlt::testing::TestBinaryDir() / "first_fill_peer").string()};
  options.output = mdlt::ChildStream::Pipe;
  std::string error;
  ASSERT_TRUE(child.Start(options, &error)) << error;
  std::string output, chunk;
  while (child.ReadOutput(&chunk, 4096, 60000) == mdlt::cChildProcess::Read::Data)
    output += chunk;
  ASSERT_TRUE(child.Wait(60000));
  EXPECT_EQ(child.ExitCode(), 0) << output;
  EXPECT_EQ(output, "filled 84\n");
}

} // namespace
