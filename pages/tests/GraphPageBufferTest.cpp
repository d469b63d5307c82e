// The back-buffer copy (colour and depth in one framebuffer object), pixels put back by message,
// and the cursor mark.
#include "TestGraphPage.h"

#include "QtTestFixture.h"

#include <gtest/gtest.h>

#include <array>

namespace {

class GraphPageBuffer : public mdlt::testing::QtTestFixture {
protected:
  virtual int Samples() const { return 0; }
  void SetUp() override
  {
    std::string error;
    ASSERT_TRUE(page.Open(error, 100, Samples())) << error;
    ProcessEvents();
    ASSERT_TRUE(page.MakeCurrent());
    glViewport(0, 0, 100, 100);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 100, 0, 100, -1, 1); // window pixels; depth = (1 - z) / 2
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
  }

  static void Quad(float x0, float x1, float z, float r, float g, float b)
  {
    glColor3f(r, g, b);
    glBegin(GL_QUADS);
    glVertex3f(x0, 0, z);
    glVertex3f(x1, 0, z);
    glVertex3f(x1, 100, z);
    glVertex3f(x0, 100, z);
    glEnd();
  }

  static void Clear(float r, float g, float b, double depth)
  {
    glClearColor(r, g, b, 1);
    glClearDepth(depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  std::array<uint8_t, 3> Pixel(int x, int y)
  {
    std::vector<uint8_t> rgba = page.glContext->ReadPixelsRGBA();
    const size_t at = 4 * (static_cast<size_t>(y) * 100 + static_cast<size_t>(x));
    return {rgba[at], rgba[at + 1], rgba[at + 2]};
  }

  void CheckCopyKeepsColourAndDepth()
  {
    Clear(1, 0, 0, 1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    Quad(0, 50, 0.0f, 0, 1, 0); // left half green at depth 0.5; right half red at depth 1
    ASSERT_TRUE(page.SaveBackBuffer());
    Clear(0, 0, 1, 0.0);
    ASSERT_TRUE(page.RestoreBackBuffer());
    EXPECT_EQ(Pixel(25, 50), (std::array<uint8_t, 3>{0, 255, 0}));
    EXPECT_EQ(Pixel(75, 50), (std::array<uint8_t, 3>{255, 0, 0}));
    Quad(0, 100, -0.5f, 1, 1, 0); // yellow overlay at depth 0.75: behind the green, before the red
    EXPECT_EQ(Pixel(25, 50), (std::array<uint8_t, 3>{0, 255, 0}));
    EXPECT_EQ(Pixel(75, 50), (std::array<uint8_t, 3>{255, 255, 0}));
    glDisable(GL_DEPTH_TEST);
  }

  cTestGraphPage page;
};

// A picture saved, the buffer spoilt, the picture restored: an overlay drawn over it with the depth
// test must still hide behind the scene (a colour-only copy would lose that).
TEST_F(GraphPageBuffer, TheCopyKeepsColourAndDepth)
{
  CheckCopyKeepsColourAndDepth();
  page.editView = false; // only edit views keep a copy
  EXPECT_FALSE(page.SaveBackBuffer());
  EXPECT_FALSE(page.RestoreBackBuffer());
}

// The copy takes the sample count of the page's framebuffer, so that it can be copied back.
class GraphPageBufferMultisampled : public GraphPageBuffer {
protected:
  int Samples() const override { return 4; }
};

TEST_F(GraphPageBufferMultisampled, TheCopyKeepsColourAndDepth)
{
  EXPECT_EQ(page.glContext->Format().samples, 4);
  CheckCopyKeepsColourAndDepth();
}

// A page sized while shown draws its picture at once; where its paint draws it again, only the
// paint's picture is copied (the sizing keeps the copy it found), elsewhere the sizing's is.
TEST_F(GraphPageBuffer, TheCopyAfterANewSizeIsThePaintsWhereThePaintDrawsAgain)
{
  const std::array<uint8_t, 3> red{255, 0, 0}, green{0, 255, 0}, yellow{255, 255, 0};
  for (const bool paintRenders : {false, true}) {
    SCOPED_TRACE(paintRenders ? "the paint draws again" : "the paint shows the picture");
    page.paintRendersAfterSize = paintRenders;
    std::array<float, 3> colour{1, 0, 0};
    page.draw = [&] {
      Clear(colour[0], colour[1], colour[2], 1.0);
      page.SaveBackBuffer();
    };
    page.Render(); // red kept
    colour = {0, 1, 0};
    SendMessage(page.hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 100));
    ASSERT_TRUE(page.MakeCurrent());
    EXPECT_EQ(Pixel(50, 50), green) << "the sizing draws the picture";
    Clear(0, 0, 1, 1.0);
    ASSERT_TRUE(page.RestoreBackBuffer());
    EXPECT_EQ(Pixel(50, 50), paintRenders ? red : green);
    colour = {1, 1, 0};
    page.Render(); // as the paint does: kept again
    Clear(0, 0, 1, 1.0);
    ASSERT_TRUE(page.RestoreBackBuffer());
    EXPECT_EQ(Pixel(50, 50), yellow);
  }
  page.draw = nullptr;
}

TEST_F(GraphPageBuffer, PixelsPutBackByMessageMustFitTheViewport)
{
  std::vector<uint8_t> bgr(300 * 100);
  for (size_t i = 0; i < bgr.size(); i += 3) {
    bgr[i] = 200;     // blue
    bgr[i + 1] = 10;  // green
    bgr[i + 2] = 30;  // red
  }
  Clear(0, 0, 0, 1.0);
  page.SaveBackBuffer();
  struct {
    int32_t width, height;
    size_t size;
    std::array<uint8_t, 3> restored;
  } cases[] = {
      {99, 100, bgr.size(), {0, 0, 0}},      // another size than the viewport
      {100, 100, bgr.size() - 1, {0, 0, 0}}, // a row short
      {100, 100, bgr.size(), {30, 10, 200}},
  };
  for (const auto &c : cases) {
    cPixelRestore restore{c.width, c.height, bgr.data(), c.size};
    SendMessage(page.hWnd, WM_PAGE_RESTORE_PIXELS, 0, reinterpret_cast<LPARAM>(&restore));
    ASSERT_TRUE(page.MakeCurrent());
    Clear(1, 1, 1, 1.0);
    ASSERT_TRUE(page.RestoreBackBuffer());
    EXPECT_EQ(Pixel(10, 90), c.restored) << c.width << " x " << c.height << ", " << c.size << " bytes";
  }
}

TEST_F(GraphPageBuffer, TheCursorMarkIsADiagonalCrossDrawnInXor)
{
  const std::array<uint8_t, 3> black{0, 0, 0}, mark{204, 204, 51};
  Clear(0, 0, 0, 1.0);
  CursorMarkView = page.hWnd;
  CursorBlinkPhase = 0;
  page.DrawCursorMark(40, 30);
  EXPECT_EQ(Pixel(48, 77), black) << "not drawn while the blink phase is not positive";
  CursorBlinkPhase = 1;
  page.DrawCursorMark(40, 30); // window row 30 from the top: OpenGL row 69
  EXPECT_EQ(Pixel(48, 77), mark);
  EXPECT_EQ(Pixel(32, 61), mark);
  EXPECT_EQ(Pixel(40, 69), mark) << "the centre point";
  EXPECT_EQ(Pixel(42, 71), black) << "the cross starts 4 pixels out";
  EXPECT_EQ(Pixel(56, 85), black) << "and ends 13 pixels out";
  page.DrawCursorMark(40, 30);
  EXPECT_EQ(Pixel(48, 77), black) << "drawn twice, XOR gives the picture back";
  CursorMarkView = nullptr;
  page.DrawCursorMark(40, 30);
  EXPECT_EQ(Pixel(48, 77), black) << "only the focused view draws it";
  CursorBlinkPhase = 0;
}

} // namespace
