// Arcs and bitmaps drawn with OpenGL, headless: pies, segments and bare arcs; pictures with and
// without their key colour, and the border in the highlight pass.
#include "PictureFixture2D.h"

#include "Page3DLookup.h"
#include "PickContext.h"
#include "cAtomList.h"

#include <epoxy/gl.h>

using namespace elem2dtest;
using mdlt::testing::RgbNear;

namespace {

class ArcBitmapPicture : public c2DPictureTest {};

} // namespace

TEST_F(ArcBitmapPicture, ArcsFillPiesAndSegmentsByStatus)
{
  // A half circle of radius 15 about (25, 25), from (40, 25) over the top to (10, 25).
  struct Case {
    const char *name;
    int32_t status;
    uint8_t fillStyle;
    bool pieFilled;     // inside the triangle centre, start, end: (25, 30)
    bool segmentFilled; // near the top of the half disc: (25, 37)
  };
  const Case cases[] = {
      {"segment (the chord closes the fill)", 0, 0, true, true},
      {"sector", 1, 0, true, true},
      {"no fill", 3, 7, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    cAtomArc2D arc;
    arc.matrix = {15, 0, 0, 15, 25, 25};
    arc.sweep = 3.14159265f;
    arc.status = c.status;
    arc.fillStyle = c.fillStyle;
    arc.fillColor.Rgba() = {255, 0, 0, 255};
    arc.lineColor.Rgba() = {0, 0, 255, 255};
    arc.Draw(0);
    Capture();
    EXPECT_TRUE(RgbNear(Pixel(50, 60), c.pieFilled ? 255 : 0, 0, 0));
    EXPECT_TRUE(RgbNear(Pixel(50, 74), c.segmentFilled ? 255 : 0, 0, 0));
    EXPECT_TRUE(RgbNear(Pixel(50, 40), 0, 0, 0)); // below the diameter
    // The arc's outline at its top, (25, 40).
    bool blue = false;
    for (int y = 78; y <= 81; ++y)
      blue = blue || RgbNear(Pixel(50, y), 0, 0, 255, 60);
    EXPECT_TRUE(blue);
  }
}

TEST_F(ArcBitmapPicture, PicturesDropTheirKeyColourAndKeepTheBorderWhenHighlighted)
{
  // 16 × 16: the left half white (as the bottom-left pixel), the right half red.
  std::vector<uint8_t> pixels(16 * 3 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t *p = &pixels[size_t(y * 48 + x * 3)];
      p[0] = x < 8 ? 255 : 0;
      p[1] = x < 8 ? 255 : 0;
      p[2] = 255;
    }
  // Texture coordinates as the 2D drawing mode generates them: s = x, t = y of the element.
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  struct Case {
    const char *name;
    int32_t flags;
    bool whiteDrawn;
  };
  const Case cases[] = {{"whole picture", 0, true}, {"key colour", cAtomBmp2D::kKeyColour, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3ub(255, 255, 255);
    cAtomBmp2D bitmap;
    ASSERT_TRUE(bitmap.image.EncodeRGB(16, 16, pixels.data(), false));
    bitmap.matrix = {30, 0, 0, 30, 10, 10}; // pixels 20 to 80
    bitmap.flags = c.flags;
    bitmap.Draw(0);
    EXPECT_NE(bitmap.texture, 0u);
    Capture();
    EXPECT_TRUE(RgbNear(Pixel(30, 50), c.whiteDrawn ? 255 : 0, c.whiteDrawn ? 255 : 0, c.whiteDrawn ? 255 : 0, 30));
    EXPECT_TRUE(RgbNear(Pixel(70, 50), 255, 0, 0, 30));
    bitmap.ReleaseGL();
    EXPECT_EQ(bitmap.texture, 0u);
  }
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);

  // Without a border the highlight pass still outlines the square, in the view's colour, and
  // draws no picture.
  glClear(GL_COLOR_BUFFER_BIT);
  cAtomBmp2D plain;
  plain.image.SetBytes({1, 2, 3}); // refused bytes: an untextured square
  plain.matrix = {30, 0, 0, 30, 10.25, 10.25};
  plain.flags = 0;
  SetDashPattern(0, nullptr, 0);
  HighlightPass = true;
  glColor3ub(0, 255, 0);
  plain.Draw(0);
  HighlightPass = false;
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(50, 50), 0, 0, 0));
  for (int x = 30; x < 70; ++x)
    EXPECT_TRUE(RgbNear(Pixel(x, 20), 0, 255, 0, 60)) << x;
  // Drawn normally, refused bytes give a plain square in the current colour and no texture.
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3ub(0, 0, 255);
  plain.Draw(0);
  EXPECT_EQ(plain.texture, 0u);
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(50, 50), 0, 0, 255, 30));
}

TEST_F(ArcBitmapPicture, TrueScaleSquaresTheFrameAndFollowsTheCamerasZoom)
{
  std::vector<uint8_t> pixels(size_t(64 * 3) * 32, 128);
  cAtom2DView3D frame;
  frame.matrix = {3, 1, -2, 4, 5.5, 6.25}; // turned and sheared
  const cMatrix2D before = frame.matrix;
  frame.SetTrueScale();
  EXPECT_EQ(frame.matrix, before); // no picture: nothing happens
  frame.image.SetBytes({0xFF, 0xD8, 0xFF});
  frame.SetTrueScale();
  EXPECT_EQ(frame.matrix, before); // a header that does not read

  ASSERT_TRUE(frame.image.EncodeRGB(64, 32, pixels.data(), false));
  frame.camera.kind = kViewFront;
  frame.camera.zoom = 2;
  GLint viewport[4];
  frame.SetTrueScale();
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kSize); // the caller's viewport is back
  const cMatrix2D first = frame.matrix;
  EXPECT_EQ(first.m01, 0);
  EXPECT_EQ(first.m10, 0);
  EXPECT_EQ(first.tx, 5.5);
  EXPECT_EQ(first.ty, 6.25);
  EXPECT_GT(first.m00, 0);
  EXPECT_NEAR(first.m00 / first.m11, 2.0, 1e-9); // the picture's sides, one scale
  frame.camera.zoom = 4; // twice the view: each world unit covers half the pixels
  frame.SetTrueScale();
  EXPECT_NEAR(frame.matrix.m00, 2 * first.m00, 1e-3 * first.m00); // depth changes a little
}

namespace {

// An element of a 3D page with one point, at the camera's default target.
class PointElement : public cAtom {
public:
  int32_t TypeId() const override { return ATOM_GROUND3D; }
  void EnumPoints() override { EmitPickPoint(0.5f, 0.5f, 0.5f); }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void ExtentPoints(const cMatrix3D *, cBoundBox3D &box) override
  {
    box.Add(0.25f, 0.25f, 0.25f);
    box.Add(0.75f, 0.75f, 0.75f);
  }
};

class OnePage : public cPage3DLookup {
public:
  cAtomList *Find3DPageElements(const std::string &name) override { return name == "Scene" ? &page : nullptr; }
  void NoteLastPicked3DPoint(const float point[3]) override { last.assign(point, point + 3); }
  cAtomList page;
  std::vector<float> last;
};

} // namespace

TEST_F(ArcBitmapPicture, PicksInsideAFrameFindThePointsOfItsPage)
{
  InstallPickContextHost();
  OnePage pages;
  pages.page.Append(new PointElement);
  cPage3DLookup *old = SetPage3DLookup(&pages);
  std::vector<uint8_t> pixels(size_t(64 * 3) * 64, 200);
  cAtom2DView3D frame;
  ASSERT_TRUE(frame.image.EncodeRGB(64, 64, pixels.data(), false));
  frame.pageName = "Scene";
  frame.matrix = {30, 0, 0, 30, 10, 10};
  frame.camera.kind = kViewFront;
  for (bool boxMode : {false, true}) {
    SCOPED_TRACE(boxMode);
    pages.last.clear();
    // The view's pick at the picture's centre, (25, 25): window (50, 50) of this view.
    cPickToken token = PushPickContext(50, 50, NearestPointCallback);
    ASSERT_TRUE(token.Open());
    frame.PickThrough(boxMode);
    const PickContext outer = *InnermostPickContext();
    PopPickContext(token);
    ASSERT_LT(outer.bestValue, kNoPickValue);
    if (!boxMode) { // the page's point, where the picture shows it
      EXPECT_NEAR(outer.bestPoint[0], 25, 0.5);
      EXPECT_NEAR(outer.bestPoint[1], 25, 0.5);
      EXPECT_EQ(pages.last, (std::vector<float>{0.5f, 0.5f, 0.5f}));
    } else { // a corner of the element's box
      ASSERT_EQ(pages.last.size(), 3u);
      for (float c : pages.last)
        EXPECT_TRUE(c == 0.25f || c == 0.75f) << c;
    }
  }
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kSize);
  SetPage3DLookup(old);
}
