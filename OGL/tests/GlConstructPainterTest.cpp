// Construction points drawn with OpenGL, and the spline mesh reaching the current drawing mode.
#include "GlConstructPainter.h"
#include "GlTestFixture.h"
#include "OglTestSupport.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace {

using mdlt::testing::RgbNear;

class GlConstructPainterTest : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    GlTestFixture::SetUp();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 256, 0, 256, -1, 1); // one unit a pixel
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    previous = SetConstructPainter(nullptr);
    InstallGlConstructPainter();
  }
  void TearDown() override
  {
    SetConstructPainter(previous);
    GlTestFixture::TearDown();
  }
  cConstructPainter *previous = nullptr;
};

TEST_F(GlConstructPainterTest, DrawsColouredPointsAndTheCurve)
{
  cConstruct3D set;
  cVector3D a{40.5f, 40.5f, 0}, b{200.5f, 40.5f, 0};
  set.AddPoint(0x9000, a, false, false);
  set.AddPoint(0, b, false, false);
  set.Draw();
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(40, 40), 128, 255, 26));   // (0.5, 1.0, 0.1)
  EXPECT_TRUE(RgbNear(Pixel(200, 40), 128, 128, 26));  // (0.5, 0.5, 0.1)
  // The curved first point has a help line to the next one, drawn in 3D after the curve.
  EXPECT_TRUE(RgbNear(Pixel(120, 40), 204, 230, 255)); // (0.8, 0.9, 1.0)
  EXPECT_TRUE(RgbNear(Pixel(120, 120), 0, 0, 0));
  GLfloat size = 0;
  glGetFloatv(GL_POINT_SIZE, &size);
  EXPECT_EQ(size, 1.0f);
}

TEST_F(GlConstructPainterTest, PenUpSplitsThe2DCurve)
{
  cConstruct2D set;
  set.AddPoint(0, cPoint2D{20.5f, 100.5f});
  set.AddPoint(0, cPoint2D{80.5f, 100.5f});
  set.AddPoint(0x8000, cPoint2D{160.5f, 100.5f}); // pen up before it: no line from 80 to 160
  set.AddPoint(0, cPoint2D{230.5f, 100.5f});
  set.Draw();
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(50, 100), 51, 102, 153));
  EXPECT_TRUE(RgbNear(Pixel(120, 100), 0, 0, 0));
  EXPECT_TRUE(RgbNear(Pixel(200, 100), 51, 102, 153));
}

TEST_F(GlConstructPainterTest, SplineMeshReachesTheCurrentMode)
{
  cBufferSplineSurf mesh;
  ASSERT_TRUE(mesh.Allocate(1, 1));
  const float corners[4][3] = {{10, 10, 0}, {250, 10, 0}, {10, 250, 0}, {250, 250, 0}};
  for (int r = 0; r <= 1; ++r)
    for (int c = 0; c <= 1; ++c)
      std::copy(corners[r * 2 + c], corners[r * 2 + c] + 3, mesh.PointAt(r, c));
  ASSERT_TRUE(SetDrawMode(0));
  cTrapStripSink sink;
  glColor3f(1, 1, 1);
  const std::vector<float> feedback = Feedback([&] { mesh.Draw(sink, false, false); });
  // The plain mode draws surfaces as outlines: the strip reaches OpenGL as lines.
  const cFeedbackLines lines = ParseFeedbackLines(feedback);
  EXPECT_FALSE(lines.segments.empty());
}

} // namespace
