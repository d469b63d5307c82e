// 2D line drawing: pixel size, widths of 1 to 5 pixels, dash patterns and dashed contours, drawn headless.
#include "GlTestFixture.h"
#include "Lines2D.h"
#include "OglTestSupport.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class Lines2DTest : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override { return {200, 200, 0}; }
  void SetUp() override
  {
    GlTestFixture::SetUp();
    Line2D = cLine2DState{};
    LineWidthScale = 1;
    HalfLineWidth = 0.5f;
    PixelWorldSize = 0;
    View(200); // one world unit per pixel
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  // A view `size` world units across the 200-pixel framebuffer.
  void View(double size)
  {
    glViewport(0, 0, 200, 200);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, size, 0, size, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void MoveTo(float x, float y)
  {
    Line2D.pen[0] = x;
    Line2D.pen[1] = y;
  }
  bool Lit(int x, int y) { return Pixel(x, y)[0] > 128; }
  int LitInColumn(int x)
  {
    int n = 0;
    for (int y = 0; y < 200; ++y)
      n += Lit(x, y);
    return n;
  }
};

TEST_F(Lines2DTest, PixelWorldSizeIsMeasuredSuspendedAndRestored)
{
  const double onePixel = std::sqrt(2.0) * 0.7071135624381276; // the diagonal of a unit pixel, scaled
  EXPECT_NEAR(UpdatePixelWorldSize(1), onePixel, 1e-7); // GL matrices are single precision
  View(100);
  EXPECT_NEAR(UpdatePixelWorldSize(2), onePixel, 1e-7); // half-unit pixels, factor 2
  const double inUse = PixelWorldSize;
  EXPECT_EQ(UpdatePixelWorldSize(0), 0);
  EXPECT_EQ(PixelWorldSize, 10);
  EXPECT_EQ(UpdatePixelWorldSize(-1), inUse);
  EXPECT_EQ(PixelWorldSize, inUse);
}

class LineWidths : public Lines2DTest, public ::testing::WithParamInterface<int> {};

TEST_P(LineWidths, SolidLineCoversItsWidthInPixels)
{
  const int width = GetParam();
  UpdatePixelWorldSize(1);
  SetDashPattern(0, nullptr, float(width));
  // One pixel is a shade above one world unit here: a width of 1 draws a thin GL line.
  EXPECT_EQ(HalfLineWidth > 1e-6f, width > 1);
  MoveTo(20, 100.25f);
  const float to[2] = {180, 100.25f};
  SolidVertex2D(to);
  EXPECT_EQ(Line2D.pen[0], 180);
  glFinish();
  Capture();
  EXPECT_EQ(LitInColumn(100), width);
  EXPECT_EQ(LitInColumn(10), 0);
  EXPECT_EQ(LitInColumn(190), 0);
}

INSTANTIATE_TEST_SUITE_P(OneToFivePixels, LineWidths, ::testing::Range(1, 6));

TEST_F(Lines2DTest, DashesLandOnTheirLengthsAlongTheLine)
{
  View(100); // two pixels per unit
  UpdatePixelWorldSize(1);
  const float pattern[2] = {10, 5}; // 10 drawn, 5 gap (model units)
  SetDashPattern(2, pattern, 0);
  ASSERT_EQ(Line2D.dashCount, 2);
  ASSERT_EQ(HalfLineWidth, 0);
  MoveTo(5, 50.1f);
  const float mid[2] = {50, 50.1f}, end[2] = {95, 50.1f};
  DashVertex2D(mid); // the dash phase carries over the vertex
  DashVertex2D(end);
  glFinish();
  Capture();
  const int y = 100;
  for (int k = 0; k < 6; ++k) {
    EXPECT_TRUE(Lit(int(2 * (10 + 15 * k)), y)) << "dash " << k;
    EXPECT_FALSE(Lit(int(2 * (17.5 + 15 * k)), y)) << "gap " << k;
  }
}

TEST_F(Lines2DTest, DashedContourMeasuresDashesAcrossItsVertices)
{
  View(100); // two pixels per unit
  UpdatePixelWorldSize(1);
  const float pattern[2] = {12.5f, 5};
  SetDashPattern(2, pattern, 0);
  ASSERT_EQ(Line2D.dashCount, 2);
  glTranslatef(10, 10, 0); // vertices are transformed by the caller's model-view
  BeginDashedLines2D(1);
  DashedVertex2D(5.25f, 5.25f);
  DashedVertex2D(25.25f, 5.25f);
  DashedVertex2D(25.25f, 25.25f);
  EndDashedLines2D();
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_EQ(m[12], 10); // the caller's matrix is back
  glFinish();
  Capture();
  // First leg (pixels x 30.5 .. 70.5): on 0-25, off 25-35, on from 35.
  EXPECT_TRUE(Lit(40, 30));
  EXPECT_FALSE(Lit(60, 30));
  EXPECT_TRUE(Lit(68, 30));
  // Second leg goes on with the dash begun on the first: on 0-20, off 20-30.
  EXPECT_TRUE(Lit(70, 40));
  EXPECT_FALSE(Lit(70, 55));
  // Closing piece back to the first point.
  int diagonal = 0;
  for (int i = 32; i < 70; ++i)
    diagonal += Lit(i, i) || Lit(i + 1, i) || Lit(i, i + 1);
  EXPECT_GT(diagonal, 5);
}

TEST_F(Lines2DTest, CoincidentVerticesOfAContourKeepTheDashPhase)
{
  View(100); // two pixels per unit
  UpdatePixelWorldSize(1);
  const float pattern[2] = {10, 5};
  SetDashPattern(2, pattern, 0);
  ASSERT_EQ(Line2D.dashCount, 2);
  BeginDashedLines2D(0);
  DashedVertex2D(5, 50.1f);
  for (float x : {12.f, 12.f, 12.000001f, 50.f, 50.f, 95.f}) // repeats in a dash and between pieces
    DashedVertex2D(x, 50.1f);
  EndDashedLines2D();
  glFinish();
  Capture();
  for (int k = 0; k < 6; ++k) {
    EXPECT_TRUE(Lit(int(2 * (10 + 15 * k)), 100)) << "dash " << k;
    EXPECT_FALSE(Lit(int(2 * (17.5 + 15 * k)), 100)) << "gap " << k;
  }
}

TEST_F(Lines2DTest, DashedContourOutsideRenderingIsSolidAndThinAndSmoothingComesBack)
{
  UpdatePixelWorldSize(1);
  const float pattern[2] = {10, 5};
  for (bool smooth : {true, false}) {
    SetDashPattern(2, pattern, 4);
    ASSERT_EQ(Line2D.dashCount, 2);
    ASSERT_EQ(HalfLineWidth, 2);
    smooth ? glEnable(GL_LINE_SMOOTH) : glDisable(GL_LINE_SMOOTH);
    GLuint hits[64];
    glSelectBuffer(64, hits);
    glRenderMode(GL_SELECT);
    BeginDashedLines2D(1);
    EXPECT_EQ(Line2D.dashCount, 0);
    EXPECT_EQ(HalfLineWidth, 0);
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    EndDashedLines2D();
    glRenderMode(GL_RENDER);
    EXPECT_EQ(bool(glIsEnabled(GL_LINE_SMOOTH)), smooth);
  }
  // While rendering the pattern stays.
  SetDashPattern(2, pattern, 4);
  BeginDashedLines2D(0);
  EXPECT_EQ(Line2D.dashCount, 2);
  EXPECT_EQ(HalfLineWidth, 2);
  EndDashedLines2D();
}

TEST_F(Lines2DTest, PatternsThatCouldNeverAdvanceDrawSolid)
{
  View(100);
  UpdatePixelWorldSize(1);
  // A length of 1e-9 used to leave DashVertex2D stepping forever.
  const float tiny[2] = {1e-9f, 1e-9f};
  SetDashPattern(2, tiny, 0);
  EXPECT_EQ(Line2D.dashCount, 0);
  MoveTo(5, 50.1f);
  const float end[2] = {95, 50.1f};
  DashVertex2D(end);
  // A fine pattern over a huge piece (a view zoomed far out) finishes at once: drawn as a few
  // primitives (they fit a small feedback buffer), not one dash for each of its 10^10 periods.
  const float fine[2] = {0.001f, 0.001f};
  SetDashPattern(2, fine, 0);
  ASSERT_EQ(Line2D.dashCount, 2);
  const float far[2] = {1e7f, 50.1f};
  const std::vector<float> primitives = Feedback(
      [&] {
        MoveTo(-1e7f, 50.1f);
        DashVertex2D(far);
      },
      4096);
  EXPECT_FALSE(primitives.empty()) << "the piece's primitives overflowed a buffer of 4096 values";
  MoveTo(-1e7f, 50.1f);
  DashVertex2D(far);
  glFinish();
  Capture();
  EXPECT_TRUE(Lit(100, 100));
  EXPECT_TRUE(Lit(50, 100));
}

TEST_F(Lines2DTest, DashPatternSetUp)
{
  View(100);
  UpdatePixelWorldSize(1); // half-unit pixels
  float eleven[11];
  for (int i = 0; i < 11; ++i)
    eleven[i] = float(i + 1);
  LineWidthScale = 2;
  SetDashPattern(11, eleven, 4);
  EXPECT_EQ(Line2D.dashCount, 10);
  EXPECT_EQ(HalfLineWidth, 1);               // width 4 / scale 2, halved
  EXPECT_EQ(Line2D.dashLengths[9], 10 / 2.0f + 2); // length / scale + width
  LineWidthScale = 1;
  // Below a pixel while a pixel is larger than one unit: dashes off, thin lines.
  View(400);
  UpdatePixelWorldSize(1);
  SetDashPattern(2, eleven, 1);
  EXPECT_EQ(Line2D.dashCount, 0);
  EXPECT_EQ(HalfLineWidth, 0);
}

TEST(Vec3fSetLength, ScalesOrFallsBack)
{
  float v[3] = {3, 0, 4};
  EXPECT_TRUE(Vec3fSetLength(v, 10));
  EXPECT_FLOAT_EQ(v[0], 6);
  EXPECT_FLOAT_EQ(v[2], 8);
  float zero[3] = {0, 0, 0};
  EXPECT_FALSE(Vec3fSetLength(zero, 1));
  EXPECT_EQ(zero[0], 1.73f);
}

TEST(LineStyle2D, TableOfThreeStyles)
{
  EXPECT_EQ(LineStyle2D(2).count, 4);
  EXPECT_EQ(LineStyle2D(2).lengths[2], 0.5f);
  EXPECT_EQ(LineStyle2D(3).lengths[0], 3);
  EXPECT_EQ(LineStyle2D(99).count, 2);
}

} // namespace
