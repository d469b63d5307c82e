// The OpenGL 2D drawing device drawn headless: colours, fills and outlines, line widths, matrices.
#include "GlTestFixture.h"
#include "cGL2DDC.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace {

using mdlt::testing::RgbNear;

class GL2DDCTest : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override { return {100, 100, 0}; }
  void SetUp() override
  {
    GlTestFixture::SetUp();
    glViewport(0, 0, 100, 100);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 100, 0, 100, -1, 1); // one unit per pixel
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void Square(cDC &dc, float x0, float y0, float x1, float y1)
  {
    dc.Begin(9 /* polygon */);
    dc.Vertex(x0, y0, 0x4000);
    dc.Vertex(x1, y0, 0);
    dc.Vertex(x1, y1, 0);
    dc.Vertex(x0, y1, 0);
    dc.End();
  }
};

TEST_F(GL2DDCTest, FillsWithTheLastColourSetAndOutlinesInOtherModes)
{
  cGL2DDC dc;
  ASSERT_EQ(dc.IsValid(), 1);
  EXPECT_EQ(dc.Command("handle", nullptr), 0);
  dc.SetFillColor(0x0000FF); // red in the low byte
  dc.SetLineColor(0x00FF00); // the last call wins: green
  dc.SetPolygonMode(1);
  Square(dc, 10, 10, 40, 40);
  dc.SetLineColor(0xFF0000); // blue outline only
  dc.SetPolygonMode(2);
  Square(dc, 50.5f, 50.5f, 90.5f, 90.5f);
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(25, 25), 0, 255, 0));
  EXPECT_TRUE(RgbNear(Pixel(70, 50), 0, 0, 255)); // on the outline
  EXPECT_TRUE(RgbNear(Pixel(70, 70), 0, 0, 0));   // inside the outline: not filled
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

TEST_F(GL2DDCTest, LineWidthIsInTenthsOfAPixel)
{
  cGL2DDC dc;
  dc.SetLineColor(0xFFFFFF);
  dc.SetLineWidth(50); // 5 pixels
  dc.Begin(1 /* lines */);
  dc.Vertex(10, 50, 0);
  dc.Vertex(90, 50, 0);
  dc.End();
  dc.SetLineWidth(10);
  Capture();
  int lit = 0;
  for (int y = 40; y < 60; ++y)
    lit += Pixel(50, y)[0] > 128;
  EXPECT_EQ(lit, 5);
}

TEST_F(GL2DDCTest, MatricesComposeSoThatTheLastAppliesFirstAndPopRestores)
{
  cGL2DDC dc;
  dc.SetFillColor(0xFFFFFF);
  dc.SetPolygonMode(1);
  dc.LoadIdentity();
  const cMatrix2Df move{1, 0, 0, 1, 60, 10};
  const cMatrix2Df turn{0, 1, -1, 0, 0, 0}; // a quarter turn
  dc.PushMatrix();
  dc.MultMatrix2D(&move);
  dc.MultMatrix2D(&turn);
  Square(dc, 0, 0, 20, 10); // turned first: x in [-10, 0], then moved: [50, 60] x [10, 30]
  dc.PopMatrix();
  Square(dc, 0, 80, 10, 90); // back at the identity
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(55, 20), 255, 255, 255));
  EXPECT_TRUE(RgbNear(Pixel(65, 15), 0, 0, 0));
  EXPECT_TRUE(RgbNear(Pixel(5, 85), 255, 255, 255));
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_FLOAT_EQ(m[12], 0);
  EXPECT_FLOAT_EQ(m[0], 1);
}

} // namespace
