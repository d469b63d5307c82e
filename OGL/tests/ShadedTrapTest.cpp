// The shaded drawing modes rendered headless and compared with closed forms: lighting, stipple, subdivision, glass, grey, shader notifications, textures.
#include "OglTestSupport.h"
#include "TrapTestElements.h"

#include "LongTriangleSplit.h"
#include "cAtomList.h"
#include "cGlTrapLit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <utility>

using mdlt::testing::RgbNear;

namespace {

cColor3D Material(uint8_t r, uint8_t g, uint8_t b, float specular = 0, bool metal = false, float transmit = 0)
{
  cColor3D m;
  m.r = r, m.g = g, m.b = b, m.a = 255;
  m.SetSpecular(specular);
  m.SetShininess(0.5f);
  m.SetMetal(metal);
  m.SetTransmit(transmit);
  return m;
}

// Pixels of a square region (x, y from the bottom) whose RGB is within 2 of (r, g, b).
int CountPixels(const std::vector<uint8_t> &pixels, int width, int x0, int y0, int size,
                int r, int g, int b)
{
  int n = 0;
  for (int y = y0; y < y0 + size; ++y)
    for (int x = x0; x < x0 + size; ++x) {
      const uint8_t *p = &pixels[(size_t(y) * width + x) * 4];
      n += std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
    }
  return n;
}

// ---- tables without a context -----------------------------------------------------------------------

TEST(StipplePatterns, PatternKSetsKOfEverySixteenPixelsInEveryCell)
{
  for (int k = 0; k < kStipplePatternCount; ++k) {
    const uint8_t *p = StipplePattern(k);
    // Every 4 x 8 block (4 rows, one byte) of the 32 x 32 pattern holds two 4 x 4 cells.
    for (int row0 = 0; row0 < 32; row0 += 4)
      for (int byte = 0; byte < 4; ++byte) {
        int bits = 0;
        for (int r = row0; r < row0 + 4; ++r)
          bits += std::popcount(unsigned(p[4 * r + byte]));
        EXPECT_EQ(bits, 2 * k) << "pattern " << k << " rows " << row0 << " byte " << byte;
      }
  }
  EXPECT_EQ(StipplePattern(-3), StipplePattern(0));
  EXPECT_EQ(StipplePattern(99), StipplePattern(16));
}

struct StippleCase {
  float transmit; // as a material stores it (a byte)
  float accum;
  int expected;
};

class StippleIndexTest : public ::testing::TestWithParam<StippleCase> {};

TEST_P(StippleIndexTest, FollowsTheTransmissionAndTheAccumulatedPasses)
{
  const StippleCase &c = GetParam();
  const cColor3D m = Material(0, 0, 0, 0, false, c.transmit);
  EXPECT_EQ(StippleIndex(m.GetTransmit(), c.accum), c.expected) << c.transmit << " " << c.accum;
}

INSTANTIATE_TEST_SUITE_P(Cases, StippleIndexTest,
                         ::testing::Values(StippleCase{0.3f, 0, 11}, // trunc(0.7 x 17)
                                           StippleCase{0.0f, 0, 16}, StippleCase{1.0f, 0, 0},
                                           StippleCase{0.95f, 0, 0},  // below one pixel in 16
                                           StippleCase{0.5f, 0, 8},
                                           StippleCase{0.4f, 0.5f, 16}, StippleCase{0.6f, 0.5f, 0}));

struct SpecularCase {
  const char *name;
  cColor3D material;
  float r, g, b;
};

class SpecularColorTest : public ::testing::TestWithParam<SpecularCase> {};

TEST_P(SpecularColorTest, MetalsTintTheirHighlight)
{
  const SpecularCase &c = GetParam();
  float out[4];
  SpecularColor(c.material, out);
  EXPECT_NEAR(out[0], c.r, 1e-6);
  EXPECT_NEAR(out[1], c.g, 1e-6);
  EXPECT_NEAR(out[2], c.b, 1e-6);
  EXPECT_EQ(out[3], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecularColorTest,
    ::testing::Values(SpecularCase{"BlackMetal", Material(0, 0, 0, 0.8f, true), 0.8f, 0.8f, 0.8f},
                      SpecularCase{"RedMetal", Material(255, 0, 0, 0.5f, true), 127 / 255.0f, 0, 0},
                      SpecularCase{"BlueGreenMetal", Material(0, 128, 255, 1.0f, true), 0, 128 / 255.0f, 1},
                      SpecularCase{"NotMetal", Material(255, 0, 0, 0.5f), 127 / 255.0f, 127 / 255.0f, 127 / 255.0f}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- lit renders ------------------------------------------------------------------------------------------

// One directional light along the view axis (diffuse 0.5, specular 0.3, no ambient of its own), the
// default scene ambient 0.2, and colours as ambient and diffuse material. A square 40 units wide lies
// 5000 units in front of the eye, so the local viewer looks at it straight on (n.h = 1 within 1e-4).
class LitRenderTest : public cDrawModeFixture {
protected:
  void SetUp() override
  {
    cDrawModeFixture::SetUp();
    ProgramSettings().units = 1;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-128, 128, -128, 128, 1, 10000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const float position[] = {0, 0, 1, 0}, diffuse[] = {0.5f, 0.5f, 0.5f, 1}, specular[] = {0.3f, 0.3f, 0.3f, 1},
                none[] = {0, 0, 0, 1}, sceneAmbient[] = {0.2f, 0.2f, 0.2f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, sceneAmbient);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
  }
  void TearDown() override
  {
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    cDrawModeFixture::TearDown();
  }

  // The lighting equation for the square's normal facing the light and the viewer.
  static int Expected(uint8_t colour, float specular)
  {
    const double primary = std::min(1.0, 0.2 * colour / 255 + 0.5 * colour / 255);
    return int(std::lround(255 * std::min(1.0, primary + 0.3 * specular)));
  }
};

struct LitCase {
  const char *name;
  cColor3D material;
};

class LitMaterialTest : public LitRenderTest, public ::testing::WithParamInterface<std::tuple<int32_t, LitCase>> {};

TEST_P(LitMaterialTest, AFlatSquareHasTheColourOfTheLightingEquation)
{
  const auto [mode, c] = GetParam();
  float spec[4];
  SpecularColor(c.material, spec);
  cTestPolygon square({Rect(-20, -20, 20, 20, -5000)}, mode == 7 ? cTestPolygon::kContours : cTestPolygon::kConvex);
  square.material = c.material;
  ASSERT_TRUE(SetDrawMode(mode));
  square.Draw(0);
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(128, 128), Expected(c.material.r, spec[0]), Expected(c.material.g, spec[1]),
                      Expected(c.material.b, spec[2]), 3));
  EXPECT_TRUE(RgbNear(Pixel(110, 146), Expected(c.material.r, spec[0]), Expected(c.material.g, spec[1]),
                      Expected(c.material.b, spec[2]), 3));
  EXPECT_TRUE(RgbNear(Pixel(20, 20), 0, 0, 0, 0)) << "outside the square";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LitMaterialTest,
    ::testing::Combine(::testing::Values(6, 7),
                       ::testing::Values(LitCase{"Matte", Material(200, 100, 50)},
                                         LitCase{"Glossy", Material(100, 150, 200, 0.4f)},
                                         LitCase{"RedMetal", Material(255, 0, 0, 0.5f, true)},
                                         LitCase{"BlackMetal", Material(0, 0, 0, 0.8f, true)})),
    [](const auto &info) {
      return std::get<1>(info.param).name + std::string("Mode") + std::to_string(std::get<0>(info.param));
    });

TEST_F(LitRenderTest, ContoursWithAHoleAndMoreVerticesThanOneStorePageFill)
{
  const cColor3D m = Material(200, 100, 50);
  const int lit = Expected(200, 0);
  // A ring, and a disc of 5000 vertices (beyond one page of the vertex store).
  std::vector<cVector3D> disc;
  for (int i = 0; i < 5000; ++i) {
    const double a = 2 * M_PI * i / 5000;
    disc.push_back({float(-80 + 30 * std::cos(a)), float(-80 + 30 * std::sin(a)), -5000});
  }
  std::vector<cVector3D> hole = Rect(-20, -20, 20, 20, -5000);
  std::reverse(hole.begin(), hole.end());
  cTestPolygon ring({Rect(-60, -60, 60, 60, -5000), hole}, cTestPolygon::kContours);
  cTestPolygon round({disc}, cTestPolygon::kContours);
  ring.material = round.material = m;
  for (int32_t mode : {6, 7}) {
    SCOPED_TRACE(mode);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(SetDrawMode(mode));
    {
      cTraceCapture trace;
      ring.Draw(0);
      round.Draw(0);
      // (Ending a contour and then calling gluNextContour before the next begin makes GLU report
      // misplaced contour calls and drop the polygon.)
      EXPECT_EQ(trace.Count("Tessellation error"), 0) << trace.Text();
    }
    Capture();
    EXPECT_TRUE(RgbNear(Pixel(128 + 40, 128), lit, Expected(100, 0), Expected(50, 0), 3));
    EXPECT_TRUE(RgbNear(Pixel(128, 128), 0, 0, 0, 0)) << "the hole stays empty";
    EXPECT_TRUE(RgbNear(Pixel(128 - 80, 128 - 80), lit, Expected(100, 0), Expected(50, 0), 3));
  }
}

// ---- stipple transparency ----------------------------------------------------------------------------

struct StippleRenderCase {
  const char *name;
  int32_t mode;
  uint64_t flags;
  float transmit;
  float accum;
  int expectedSixteenths;
};

class StippleRenderTest : public cDrawModeFixture, public ::testing::WithParamInterface<StippleRenderCase> {};

TEST_P(StippleRenderTest, TransparentMaterialsCoverTheirShareOfPixels)
{
  const StippleRenderCase &c = GetParam();
  AccumPassFraction = c.accum;
  cTestPolygon square({Rect(0, 0, 64, 64)});
  square.material = Material(255, 255, 255, 0, false, c.transmit);
  BlackWhiteTrap().SetGrayLevel(255);
  ASSERT_TRUE(SetDrawMode(c.mode, c.flags));
  square.Draw(0);
  AccumPassFraction = 0;
  if (c.expectedSixteenths < 16) {
    ASSERT_TRUE(glIsEnabled(GL_POLYGON_STIPPLE));
    GLubyte pattern[128];
    glGetPolygonStipple(pattern);
    EXPECT_EQ(std::memcmp(pattern, StipplePattern(c.expectedSixteenths), 128), 0);
  }
  Capture();
  // (Mesa's software rasteriser may draw the first polygon under an all-zero stipple solid, so
  // the empty pattern is checked by its state above only.)
  if (c.expectedSixteenths > 0) {
    EXPECT_EQ(CountPixels(pixels, gl->Width(), 0, 0, 64, 255, 255, 255), c.expectedSixteenths * 4096 / 16);
  }
  // An opaque material afterwards switches the stipple off.
  cTestPolygon opaque({Rect(100, 100, 164, 164)});
  opaque.material = Material(255, 255, 255);
  opaque.Draw(0);
  Capture();
  EXPECT_EQ(CountPixels(pixels, gl->Width(), 100, 100, 64, 255, 255, 255), 4096);
}

INSTANTIATE_TEST_SUITE_P(Cases, StippleRenderTest,
                         ::testing::Values(StippleRenderCase{"Lit", 6, 0, 0.3f, 0, 11},
                                           StippleRenderCase{"LitNoStipple", 6, 2, 0.3f, 0, 16},
                                           StippleRenderCase{"AccumShown", 6, 0, 0.4f, 0.5f, 16},
                                           StippleRenderCase{"AccumHidden", 6, 0, 0.6f, 0.5f, 0},
                                           StippleRenderCase{"BlackWhiteStippled", 13, 1, 0.3f, 0, 11},
                                           StippleRenderCase{"BlackWhitePlain", 13, 0, 0.3f, 0, 16}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- subdivision (mode 7) ---------------------------------------------------------------------------------

// Triangles of a GL_3D feedback buffer (window x, y of each vertex).
struct FeedbackTriangle {
  float x[3], y[3];
  double SignedArea() const { return 0.5 * ((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])); }
  float LongestEdge() const
  {
    float longest = 0;
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3;
      longest = std::max(longest, std::fabs(x[i] - x[j]) + std::fabs(y[i] - y[j]));
    }
    return longest;
  }
};

std::vector<FeedbackTriangle> FeedbackTriangles(const std::vector<float> &b)
{
  std::vector<FeedbackTriangle> out;
  for (size_t i = 0; i < b.size();) {
    if (int(b[i]) != GL_POLYGON_TOKEN) {
      ++i;
      continue;
    }
    const int n = int(b[i + 1]);
    EXPECT_EQ(n, 3);
    FeedbackTriangle t{};
    for (int v = 0; v < 3 && v < n; ++v) {
      t.x[v] = b[i + 2 + 3 * v];
      t.y[v] = b[i + 3 + 3 * v];
    }
    out.push_back(t);
    i += 2 + 3 * size_t(n);
  }
  return out;
}

struct SubdivisionCase {
  const char *name;
  std::vector<std::vector<cVector3D>> contours;
  double area;
};

class SubdivisionFixture : public cDrawModeFixture {
protected:
  std::vector<FeedbackTriangle> Draw(const cTestPolygon &polygon)
  {
    cTestPolygon copy(polygon.contours, cTestPolygon::kContours);
    return FeedbackTriangles(Feedback([&] {
      ASSERT_TRUE(SetDrawMode(7));
      copy.Draw(0);
    }));
  }
};

class SubdivisionTest : public SubdivisionFixture, public ::testing::WithParamInterface<SubdivisionCase> {};

TEST_P(SubdivisionTest, SplitsLongTrianglesKeepingAreaAndOrientation)
{
  const SubdivisionCase &c = GetParam();
  ProgramSettings().units = 1; // limit 50 (x 10 above centimetres)
  const std::vector<FeedbackTriangle> triangles = Draw(cTestPolygon(c.contours));
  ASSERT_FALSE(triangles.empty());
  double area = 0;
  for (const FeedbackTriangle &t : triangles) {
    EXPECT_LT(t.LongestEdge(), 50.0f);
    EXPECT_GT(t.SignedArea(), 0) << "every triangle keeps the counter-clockwise orientation";
    area += t.SignedArea();
  }
  EXPECT_NEAR(area, c.area, 1e-3 * c.area);

  // With the preview-speed bit the tessellated triangles stay whole.
  ProgramSettings().renderingQualityMask = kQualityNoSubdivision;
  const std::vector<FeedbackTriangle> whole = Draw(cTestPolygon(c.contours));
  EXPECT_LT(whole.size(), triangles.size());
  double wholeArea = 0;
  for (const FeedbackTriangle &t : whole)
    wholeArea += t.SignedArea();
  EXPECT_NEAR(wholeArea, c.area, 1e-3 * c.area);
}

std::vector<cVector3D> Reversed(std::vector<cVector3D> v)
{
  std::reverse(v.begin(), v.end());
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SubdivisionTest,
    ::testing::Values(SubdivisionCase{"RightTriangle", {{{10, 10, 0}, {130, 10, 0}, {10, 130, 0}}}, 7200},
                      SubdivisionCase{"LongRectangle", {Rect(10, 10, 210, 40)}, 6000},
                      SubdivisionCase{"LShape",
                                      {{{10, 10, 0}, {200, 10, 0}, {200, 40, 0}, {40, 40, 0}, {40, 200, 0}, {10, 200, 0}}},
                                      190 * 30 + 30 * 160},
                      SubdivisionCase{"Ring", {Rect(10, 10, 210, 210), Reversed(Rect(60, 60, 160, 160))}, 40000 - 10000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SubdivisionFixture, StopsEightLevelsDeep)
{
  ProgramSettings().units = 1;
  ProgramSettings().tesselMaxDim = 1; // far below the triangle: only the depth limit stops it
  const std::vector<FeedbackTriangle> t = Draw(cTestPolygon({{{10, 10, 0}, {130, 10, 0}, {10, 130, 0}}}));
  EXPECT_EQ(t.size(), 256u);
  // A limit below 1 is a damaged setting: it becomes 50.
  ProgramSettings().tesselMaxDim = 0;
  Draw(cTestPolygon({{{10, 10, 0}, {130, 10, 0}, {10, 130, 0}}}));
  EXPECT_EQ(ProgramSettings().tesselMaxDim, 50.0f);
}

// The split the subdividing modes and the walls' stored drawing share: pieces cover the triangle
// with its orientation, and the depth limit holds whatever the edges' length; before, edges
// beyond 1e30 split past eight levels and an infinite coordinate never stopped.
TEST(LongTriangleSplit, KeepsAreaAndOrientationAndStopsEightLevelsDeep)
{
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  struct Case {
    const char *name;
    cSplitVertex a, b, c;
    float limit;
    size_t pieces; // 0: split below the limit (edges and area checked); kAtMost256: ends within the depth limit
  };
  constexpr size_t kAtMost256 = ~size_t(0);
  const Case cases[] = {
      {"below the limit", {0, 0, 0}, {10, 0, 0}, {0, 10, 0}, 50, 1},
      {"split below the limit", {10, 10, 0}, {130, 10, 0}, {10, 130, 0}, 50, 0},
      {"limit 0 keeps it whole", {10, 10, 0}, {130, 10, 0}, {10, 130, 0}, 0, 1},
      {"NaN limit keeps it whole", {10, 10, 0}, {130, 10, 0}, {10, 130, 0}, nan, 1},
      {"edges beyond 1e30", {0, 0, 0}, {1e35, 0, 0}, {0, 1e35, 0}, 1, 256},
      {"an infinite corner", {0, 0, 0}, {inf, 0, 0}, {0, 10, 0}, 1, kAtMost256},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    size_t pieces = 0;
    double area = 0;
    bool orientationKept = true;
    SplitLongTriangle(c.a, c.b, c.c, c.limit, [&](const cSplitVertex &p, const cSplitVertex &q, const cSplitVertex &r) {
      ++pieces;
      const double signedArea = 0.5 * ((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y));
      area += signedArea;
      orientationKept = orientationKept && !(signedArea < 0);
      if (c.pieces == 0 && c.limit > 0) {
        for (auto [u, v] : {std::pair{&p, &q}, std::pair{&q, &r}, std::pair{&r, &p}})
          EXPECT_LT(std::fabs(u->x - v->x) + std::fabs(u->y - v->y) + std::fabs(u->z - v->z), c.limit);
      }
    });
    if (c.pieces == kAtMost256) {
      EXPECT_GE(pieces, 1u);
      EXPECT_LE(pieces, 256u);
      continue;
    }
    EXPECT_TRUE(orientationKept);
    if (c.pieces) {
      EXPECT_EQ(pieces, c.pieces);
    } else {
      EXPECT_GT(pieces, 1u);
      EXPECT_NEAR(area, 7200, 1e-3);
    }
  }
}

// ---- flat 2D look (mode 8) ----------------------------------------------------------------------------------

TEST_F(LitRenderTest, Flat2DModeShowsTheMaterialColourUnlit)
{
  glEnable(GL_DEPTH_TEST);
  cTestPolygon square({Rect(-20, -20, 20, 20, -5000)});
  square.material = Material(200, 100, 50, 0.8f, true);
  ASSERT_TRUE(SetDrawMode(8));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  square.Draw(0);
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(128, 128), 200, 100, 50, 1));
}

// ---- black and white (mode 13) -------------------------------------------------------------------------------

TEST_F(cDrawModeFixture, BlackWhiteModeDrawsEveryMaterialInItsGrey)
{
  BlackWhiteTrap().SetGrayLevel(180);
  ASSERT_TRUE(SetDrawMode(13));
  cTestPolygon red({Rect(10, 10, 50, 50)}), blue({Rect(60, 10, 100, 50)});
  red.material = Material(255, 0, 0);
  blue.material = Material(0, 0, 255);
  red.Draw(0);
  CurrentTrap->Color(1, 0, 0);
  blue.Draw(0);
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(30, 30), 180, 180, 180, 0));
  EXPECT_TRUE(RgbNear(Pixel(80, 30), 180, 180, 180, 0));
}

// ---- flushes while drawing -----------------------------------------------------------------------------------

// The commands are flushed every so many ended primitives in the plain mode and the hidden-line
// depth pass (mode 13), where the software renderer's raster threads gain from starting early;
// the lit modes 6 and 7, whose elements send many small faces, never flush while drawing. Faces
// of both kinds (a convex one, one through the tessellator) count alike.
TEST_F(cDrawModeFixture, OnlyThePlainAndDepthPassModesFlushWhileDrawing)
{
  const int32_t kept = PrimitivesPerFlush();
  for (const auto &[mode, flushes] : {std::pair{0, true}, std::pair{6, false}, std::pair{7, false}, std::pair{13, true}}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(SetDrawMode(mode));
    SetPrimitivesPerFlush(2);
    const uint64_t before = PrimitiveFlushes();
    for (int i = 0; i < 6; ++i) {
      cTestPolygon convex({Rect(10 + 10 * i, 10, 18 + 10 * i, 18)});
      cTestPolygon general({Rect(10 + 10 * i, 30, 18 + 10 * i, 38), Rect(12 + 10 * i, 32, 16 + 10 * i, 36)},
                           cTestPolygon::kContours);
      convex.Draw(0);
      general.Draw(0);
    }
    const uint64_t made = PrimitiveFlushes() - before;
    SetPrimitivesPerFlush(kept);
    if (flushes) {
      EXPECT_GE(made, 6u) << "twelve faces, a flush every two";
    } else {
      EXPECT_EQ(made, 0u);
    }
    SetDrawMode(0);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---- glass passes (mode 10) ---------------------------------------------------------------------------------

class GlassTest : public cDrawModeFixture {
protected:
  void SetUp() override
  {
    cDrawModeFixture::SetUp();
    glClearColor(20 / 255.0f, 40 / 255.0f, 200 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    opaque.contours = {Rect(0, 0, 64, 64)};
    glass.contours = {Rect(32, 0, 96, 64)};
    opaque.material = Material(200, 0, 0);
    glass.material = Material(0, 250, 100, 0.5f, false, 0.4f);
  }
  // Blend of the glass over a colour at the glass's alpha byte a.
  static int Blend(int glassChannel, int under, int a) { return int(std::lround(glassChannel * (1 - a / 255.0) + under * a / 255.0)); }

  void DrawBoth()
  {
    opaque.Draw(0);
    glass.Draw(0);
    CurrentTrap->EndPass();
  }

  cTestPolygon opaque, glass;
};

TEST_F(GlassTest, OpaqueThenTransparentPassBlendsAtTheTransmission)
{
  ASSERT_TRUE(SetDrawMode(10, 2)); // opaque pass
  EXPECT_EQ(TransparencyPass, 1);
  DrawBoth();
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(80, 30), 20, 40, 200, 0)) << "the glass is not drawn in the opaque pass";
  EXPECT_TRUE(RgbNear(Pixel(40, 30), 200, 0, 0, 1));

  ASSERT_TRUE(SetDrawMode(10, 0)); // transparent pass
  EXPECT_EQ(TransparencyPass, 2);
  opaque.material = Material(0, 255, 0); // would show if the opaque element drew again
  DrawBoth();
  EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "EndPass restores blending";
  Capture();
  const int a = 102; // transmission 0.4 as a byte
  EXPECT_TRUE(RgbNear(Pixel(80, 30), Blend(0, 20, a), Blend(250, 40, a), Blend(100, 200, a), 2));
  EXPECT_TRUE(RgbNear(Pixel(40, 30), Blend(0, 200, a), Blend(250, 0, a), Blend(100, 0, a), 2));
  EXPECT_TRUE(RgbNear(Pixel(10, 30), 200, 0, 0, 1));
}

TEST_F(GlassTest, FixedAlphaScalesTheTransmission)
{
  ASSERT_TRUE(SetDrawMode(10, 0));
  CurrentTrap->fixedAlpha = true;
  CurrentTrap->alpha = 0.5f;
  glass.Draw(0);
  CurrentTrap->EndPass();
  Capture();
  const int a = 51; // trunc(0.4 x 0.5 x 255)
  EXPECT_TRUE(RgbNear(Pixel(80, 30), Blend(0, 20, a), Blend(250, 40, a), Blend(100, 200, a), 2));
}

TEST_F(GlassTest, SpecularPassSetsHighlightsButNoColour)
{
  ASSERT_TRUE(SetDrawMode(10, 4));
  EXPECT_EQ(TransparencyPass, 2);
  glColor3ub(9, 9, 9);
  glass.Draw(0);
  float colour[4], specular[4], shininess = 0;
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_NEAR(colour[0], 9 / 255.0f, 1e-6);
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_NEAR(specular[0], glass.material.GetSpecular(), 1e-6);
  EXPECT_NEAR(shininess, 127 * std::pow(glass.material.GetShininess(), 4.0f), 1e-3);
  // An opaque part of an element with several materials sets nothing either.
  CurrentTrap->SetMaterial(&opaque.material, false);
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_NEAR(colour[0], 9 / 255.0f, 1e-6);
}

TEST_F(GlassTest, ElementsWithSeveralMaterialsDrawInEveryPass)
{
  cTestPolygon mixed({Rect(100, 0, 120, 20)});
  mixed.mixed = true;
  mixed.material = Material(0, 0, 0, 0, false, 0.5f);
  for (uint64_t flags : {2u, 0u, 4u}) {
    ASSERT_TRUE(SetDrawMode(10, flags));
    EXPECT_TRUE(CurrentTrap->BeginElement(&mixed)) << flags;
    EXPECT_EQ(CurrentTrap->BeginElement(&opaque), flags == 2) << flags;
    EXPECT_EQ(CurrentTrap->BeginElement(&glass), flags != 2) << flags;
    CurrentTrap->EndPass();
  }
}

// ---- shader passes (mode 9) -------------------------------------------------------------------------------

std::vector<int32_t> g_hookCalls;
void RecordHook(int32_t argument) { g_hookCalls.push_back(argument); }

TEST_F(cDrawModeFixture, ShaderModeSeparatesOpaqueFromTransparentAndNotifies)
{
  cTestPolygon opaque({Rect(0, 0, 10, 10)}), glass({Rect(0, 0, 10, 10)}), mixed({Rect(0, 0, 10, 10)});
  glass.material = Material(0, 0, 0, 0, false, 0.5f);
  mixed.material = glass.material;
  mixed.mixed = true;
  cAtomList group;

  ASSERT_TRUE(SetDrawMode(9, 2));
  EXPECT_EQ(TransparencyPass, 1);
  ShaderHook = RecordHook;
  g_hookCalls.clear();
  EXPECT_TRUE(CurrentTrap->BeginElement(&opaque));
  EXPECT_FALSE(CurrentTrap->BeginElement(&glass));
  EXPECT_TRUE(CurrentTrap->BeginElement(&mixed));
  EXPECT_TRUE(CurrentTrap->BeginElement(&group));
  glColor3ub(9, 9, 9);
  CurrentTrap->SetMaterial(&opaque.material, false); // differs from the opaque pass flag: notified
  CurrentTrap->SetMaterial(&glass.material, false);
  EXPECT_EQ(g_hookCalls, std::vector<int32_t>{0});
  float colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_NEAR(colour[0], 9 / 255.0f, 1e-6) << "the shader mode sets no colour";

  ASSERT_TRUE(SetDrawMode(9, 0));
  EXPECT_EQ(TransparencyPass, 0);
  EXPECT_TRUE(CurrentTrap->BeginElement(&glass));
  g_hookCalls.clear();
  CurrentTrap->SetMaterial(&glass.material, false);
  CurrentTrap->SetMaterial(&opaque.material, false);
  EXPECT_TRUE(g_hookCalls.empty()) << "SetDrawMode resets the hook";
  ShaderHook = RecordHook;
  CurrentTrap->SetMaterial(&glass.material, false);
  EXPECT_EQ(g_hookCalls, std::vector<int32_t>{0});
}

// ---- textures through the texture table's binder -------------------------------------------------------

// A binder double over one real 2 x 2 texture of a single colour.
class cTestBinder : public cTextureBinder {
public:
  bool BindTextureId(int32_t id) override
  {
    ++binds;
    if (!ok)
      return false;
    if (!name) {
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      const uint8_t texels[] = {0, 128, 255, 0, 128, 255, 0, 128, 255, 0, 128, 255};
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    lastId = id;
    glBindTexture(GL_TEXTURE_2D, name);
    glEnable(GL_TEXTURE_2D);
    return true;
  }
  float TextureAspect(int32_t) override { return 2.0f; }
  int32_t TexturePhysicalWidth(int32_t) override { return 5000; }

  bool ok = true;
  int binds = 0;
  int32_t lastId = 0;
  GLuint name = 0;
};

class TextureMaterialTest : public cDrawModeFixture {
protected:
  void SetUp() override
  {
    cDrawModeFixture::SetUp();
    previous = SetTextureBinder(&binder);
    material = Material(255, 255, 255);
    material.SetTextureId(77);
    material.SetTexFactor(2);
  }
  void TearDown() override
  {
    SetTextureBinder(previous);
    cDrawModeFixture::TearDown();
  }
  std::array<double, 16> TextureMatrix()
  {
    std::array<double, 16> m;
    glGetDoublev(GL_TEXTURE_MATRIX, m.data());
    return m;
  }

  cTestBinder binder;
  cTextureBinder *previous = nullptr;
  cColor3D material;
};

TEST_F(TextureMaterialTest, TextureMatrixScalesByFactorSettingAndAspect)
{
  ASSERT_TRUE(SetDrawMode(6));
  CurrentTrap->SetMaterial(&material, false);
  EXPECT_EQ(binder.lastId, 77);
  EXPECT_TRUE(LitTrap().textureActive);
  std::array<double, 16> m = TextureMatrix();
  EXPECT_NEAR(m[0], 1.0 / 200, 1e-9); // s divided by factor x "TUNE_TEXTURE_SCALE"
  EXPECT_NEAR(m[5], 1.0 / 100, 1e-9); // t by that over the aspect
  CurrentTrap->SetMaterial(&material, true);
  EXPECT_NEAR(TextureMatrix()[5], 1.0 / 200, 1e-9) << "aspect ignored";

  // Turned by -r degrees first, then scaled; a horizontal shift offsets by (0.5, 0).
  material.SetTexRotation(90);
  material.SetTexHShift(true);
  CurrentTrap->SetMaterial(&material, false);
  m = TextureMatrix();
  EXPECT_NEAR(m[0], 0, 1e-9);
  EXPECT_NEAR(m[1], -1.0 / 100, 1e-9);
  EXPECT_NEAR(m[12], 0.5, 1e-9);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);

  // A factor of (nearly) 0 counts as 1.
  material = Material(255, 255, 255);
  material.SetTextureId(77);
  material.SetTexFactor(0);
  CurrentTrap->SetMaterial(&material, true);
  EXPECT_NEAR(TextureMatrix()[0], 1.0 / 100, 1e-9);
}

// Mode 6 sends a general polygon's texture coordinates only while a material's texture is bound:
// then every corner keeps its own, as drawn directly; without a texture the same triangles come.
TEST_F(TextureMaterialTest, PolygonsKeepTheirTextureCoordinatesWhileATextureIsBound)
{
  const double corners[4][4] = {{10, 10, 0, 0}, {60, 10, 1, 0}, {60, 40, 1, 1}, {10, 40, 0, 1}}; // x, y, s, t
  // Feedback vertices (x, y, s, t) of what the drawing sends; texture coordinates are those after
  // the texture matrix.
  auto draw = [&](bool tessellated) {
    std::vector<float> buffer(1 << 14);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    if (tessellated)
      CurrentTrap->BeginContour();
    else
      CurrentTrap->BeginPolygon();
    for (const auto &c : corners) {
      CurrentTrap->TexCoord(c[2], c[3]);
      CurrentTrap->Vertex3d(c[0], c[1], 0, false);
    }
    CurrentTrap->End();
    buffer.resize(size_t(std::max(0, glRenderMode(GL_RENDER))));
    std::vector<std::array<float, 4>> out;
    for (size_t i = 0; i + 1 < buffer.size();) {
      if (int(buffer[i]) != GL_POLYGON_TOKEN) {
        ++i;
        continue;
      }
      const size_t n = size_t(buffer[i + 1]);
      for (size_t v = 0; v < n; ++v) {
        const float *f = &buffer[i + 2 + 11 * v]; // x y z, r g b a, s t r q
        out.push_back({f[0], f[1], f[7], f[8]});
      }
      i += 2 + 11 * n;
    }
    return out;
  };
  ASSERT_TRUE(SetDrawMode(6));
  glDisable(GL_LIGHTING);
  CurrentTrap->SetMaterial(&material, false);
  ASSERT_TRUE(LitTrap().textureActive);
  const auto direct = draw(false), textured = draw(true);
  ASSERT_FALSE(direct.empty()); // the driver may hand the polygon back as triangles
  ASSERT_EQ(textured.size(), 6u); // two triangles
  for (const auto &v : textured) {
    const auto same = std::find_if(direct.begin(), direct.end(), [&](const auto &d) { return d[0] == v[0] && d[1] == v[1]; });
    ASSERT_NE(same, direct.end());
    EXPECT_EQ((*same)[2], v[2]);
    EXPECT_EQ((*same)[3], v[3]);
  }
  EXPECT_TRUE(std::any_of(direct.begin(), direct.end(), [&](const auto &d) { return d[2] != direct[0][2]; }))
      << "the corners' coordinates differ";

  const cColor3D plain = Material(255, 255, 255);
  CurrentTrap->SetMaterial(&plain, false);
  ASSERT_FALSE(LitTrap().textureActive);
  const auto untextured = draw(true);
  ASSERT_EQ(untextured.size(), textured.size());
  for (size_t i = 0; i < untextured.size(); ++i) {
    EXPECT_EQ(untextured[i][0], textured[i][0]);
    EXPECT_EQ(untextured[i][1], textured[i][1]);
  }
}

TEST_F(TextureMaterialTest, MirroredMaterialsWrapMirrored)
{
  ASSERT_TRUE(SetDrawMode(6));
  material.SetTexSymmetric(true);
  CurrentTrap->SetMaterial(&material, false);
  GLint wrapS = 0, wrapT = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
  EXPECT_EQ(wrapS, GL_MIRRORED_REPEAT);
  EXPECT_EQ(wrapT, GL_MIRRORED_REPEAT);
  material.SetTexSymmetric(false);
  CurrentTrap->SetMaterial(&material, false);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
  EXPECT_EQ(wrapS, GL_REPEAT);
}

TEST_F(TextureMaterialTest, LegacyFactorIsConvertedOnce)
{
  ASSERT_TRUE(SetDrawMode(6));
  material.a = 1; // older records mark a factor in units of the image's physical width
  material.SetTexFactor(3);
  CurrentTrap->SetMaterial(&material, false);
  EXPECT_FLOAT_EQ(material.GetTexFactor(), 5000 * 3 * 0.0001f);
  EXPECT_EQ(material.a, 255);
  CurrentTrap->SetMaterial(&material, false);
  EXPECT_FLOAT_EQ(material.GetTexFactor(), 1.5f);
}

TEST_F(TextureMaterialTest, GenerationPlanesFollowTheBoundTexture)
{
  ASSERT_TRUE(SetDrawMode(6));
  const float sPlane[] = {1, 0, 0, 0.5f}, tPlane[] = {0, 1, 0, 0};
  CurrentTrap->SetTexGenPlanes(sPlane, tPlane);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S)) << "no texture bound yet";
  CurrentTrap->SetMaterial(&material, false);
  CurrentTrap->SetTexGenPlanes(sPlane, tPlane);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
  float plane[4];
  glGetTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  EXPECT_EQ(plane[3], 0.5f);
  CurrentTrap->SetTexGenPlanes(sPlane, nullptr); // a missing t plane is skipped, not read
  // The next textured material switches generation off until its own planes come.
  CurrentTrap->SetMaterial(&material, false);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_FALSE(LitTrap().generationOn);
}

TEST_F(TextureMaterialTest, UnboundTexturesDrawUntextured)
{
  struct Case {
    const char *name;
    bool binderOk;
    bool installed;
    uint64_t flags;
    int expectedBinds;
  } cases[] = {{"BindFails", false, true, 0, 1}, {"NoBinder", true, false, 0, 0}, {"TexturesOff", true, true, 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    binder.ok = c.binderOk;
    binder.binds = 0;
    SetTextureBinder(c.installed ? &binder : nullptr);
    ASSERT_TRUE(SetDrawMode(6, c.flags));
    glEnable(GL_TEXTURE_2D);
    CurrentTrap->SetMaterial(&material, false);
    EXPECT_EQ(binder.binds, c.expectedBinds);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(LitTrap().textureActive);
    const float plane[] = {1, 0, 0, 0};
    CurrentTrap->SetTexGenPlanes(plane, plane);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  }
}

TEST_F(TextureMaterialTest, ABoundTextureModulatesTheColour)
{
  ASSERT_TRUE(SetDrawMode(6));
  cTestPolygon square({Rect(10, 10, 50, 50)});
  square.material = material; // white: the texture's own colour shows
  square.Draw(0);
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(30, 30), 0, 128, 255, 1));
}

} // namespace
