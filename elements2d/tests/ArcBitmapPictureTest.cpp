// Arcs and bitmaps drawn with OpenGL, headless: pies, segments and bare arcs; pictures with and
// without their key colour, and the border in the highlight pass.
#include "PictureFixture2D.h"

#include "Page3DLookup.h"
#include "PickContext.h"
#include "ProgramSettings.h"
#include "cStockTexture.h"
#include "cAtomList.h"
#include "DrawModes.h"
#include "GlBackend.h"
#include "cGlTrapCall.h"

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

namespace {
// The window layer's contexts as the drawing layer sees them: a back end of their own, whose
// current context is not an EGL one (this one draws through EGL underneath).
class cWindowLikeBackend : public mdlt::cGlBackend {
public:
  cWindowLikeBackend() : real(mdlt::GlBackend()) {}
  const char *Name() const override { return "window-like"; }
  std::unique_ptr<mdlt::cGlRenderContext> CreateContext(const mdlt::GlContextRequest &r, std::string *error) override
  {
    return real.CreateContext(r, error);
  }
  mdlt::GlBinding Current() const override
  {
    mdlt::GlBinding b = real.Current();
    if (b.Present())
      b.context = const_cast<cWindowLikeBackend *>(this);
    return b;
  }
  bool Restore(const mdlt::GlBinding &b) override { return real.Restore(b); }
  std::string PlatformExtensions() const override { return real.PlatformExtensions(); }
  std::vector<mdlt::GlPixelFormat> PixelFormats() const override { return real.PixelFormats(); }
  bool CurrentPixelFormat(mdlt::GlPixelFormat &f) const override { return real.CurrentPixelFormat(f); }
  mdlt::cGlBackend &real;
};
} // namespace

// In the studio a picture drew as one plain square: its texture coordinates come from the 2D
// drawing mode, and its decoding asked for a current EGL context, which the window layer's
// contexts are not. Drawn through that mode under such a back end, its four colours show where
// they lie in the picture.
TEST_F(ArcBitmapPicture, PicturesShowTheirColoursThroughTheTwoDimensionalDrawingMode)
{
  // 16 × 16 rows from the bottom, blue-green-red: red and green below, blue and yellow above.
  std::vector<uint8_t> pixels(16 * 3 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool right = x >= 8, top = y >= 8;
      const uint8_t r = (!top && !right) || (top && right) ? 255 : 0, g = right ? 255 : 0, b = top && !right ? 255 : 0;
      uint8_t *p = &pixels[size_t(y * 48 + x * 3)];
      p[0] = b, p[1] = g, p[2] = r;
    }
  cWindowLikeBackend backend;
  mdlt::cGlBackend *previous = mdlt::SetGlBackend(&backend);
  ASSERT_TRUE(SetDrawMode(8));
  glColor3ub(128, 128, 128);
  cAtomBmp2D bitmap;
  ASSERT_TRUE(bitmap.image.EncodeRGB(16, 16, pixels.data(), false));
  bitmap.matrix = {30, 0, 0, 30, 10, 10}; // pixels 20 to 80
  bitmap.flags = 0;
  bitmap.Draw(0);
  Capture();
  SetDrawMode(0);
  mdlt::SetGlBackend(previous == &backend.real ? nullptr : previous);
  EXPECT_NE(bitmap.texture, 0u);
  EXPECT_TRUE(RgbNear(Pixel(30, 30), 255, 0, 0, 40));
  EXPECT_TRUE(RgbNear(Pixel(70, 30), 0, 255, 0, 40));
  EXPECT_TRUE(RgbNear(Pixel(30, 70), 0, 0, 255, 40));
  EXPECT_TRUE(RgbNear(Pixel(70, 70), 255, 255, 0, 40));
  bitmap.ReleaseGL();
}

TEST_F(ArcBitmapPicture, TrueScaleGivesThePictureTheWorldSizeItsPixelsShow)
{
  std::vector<uint8_t> pixels(size_t(64 * 3) * 64, 128);
  cAtom2DView3D frame;
  frame.matrix = {3, 1, -2, 4, 0.1, 6.25}; // turned and sheared
  const cMatrix2D before = frame.matrix;
  frame.SetTrueScale();
  EXPECT_EQ(frame.matrix, before); // no picture: nothing happens
  frame.image.SetBytes({0xFF, 0xD8, 0xFF});
  frame.SetTrueScale();
  EXPECT_EQ(frame.matrix, before); // a header that does not read

  // The camera: target (0.5, 0.5, 0.5) at distance 10, near 0.1, far 1000, no turn, so the unit
  // cube's corners (0, 0, 0) and (1, 1, 1) lie at eye depths 10.5 and 9.5, one unit apart on
  // each axis. For a w x h picture (a = w / h) the view window's half sides are zoom x a and
  // zoom when a >= 1, zoom and zoom / a otherwise (2.5 times that for orthographic kinds).
  // - Orthographic: one unit spans h / (5 zoom) pixels on both axes when a >= 1 (w / (5 zoom)
  //   otherwise) and 1 / 999.9 in window depth.
  // - Perspective: x spans (w / 2)(0.1 / half width)(0.5 / 9.5 + 0.5 / 10.5), with
  //   0.5 / 9.5 + 0.5 / 10.5 = 40 / 399, likewise y; depth spans 0.1 (1 / 9.5 - 1 / 10.5),
  //   about 1e-3.
  // s = sqrt(2 / L^2) over those spans, so m00 = w s and m11 = h s: the picture's size in world
  // units, to a relative 1e-7 that the depth term adds.
  struct Case {
    const char *name;
    int32_t kind;
    int w, h;
    float zoom, panX;
    double width, height;
  };
  const Case cases[] = {
      {"orthographic, wide: 3.2 pixels a unit", kViewFront, 64, 32, 2, 0.3f, 64 / 3.2, 32 / 3.2},
      {"orthographic, tall: 12.8 pixels a unit", kViewFront, 32, 64, 0.5f, 0, 32 / 12.8, 64 / 12.8},
      {"perspective, square: 12800 / 399 pixels a unit", kViewPerspective, 64, 64, 0.01f, 0, 64 * 399 / 12800.0,
       64 * 399 / 12800.0},
      {"perspective, wide: 3200 / 399 pixels a unit", kViewPerspective, 64, 32, 0.02f, 0, 64 * 399 / 3200.0,
       32 * 399 / 3200.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(frame.image.EncodeRGB(c.w, c.h, pixels.data(), false));
    frame.matrix = before;
    frame.camera = cVIEW_PARAM3D{};
    frame.camera.kind = c.kind;
    frame.camera.zoom = c.zoom;
    frame.camera.panX = c.panX; // moves both corners alike
    frame.camera.target[0] = frame.camera.target[1] = frame.camera.target[2] = 0.5f;
    frame.camera.distance = 10;
    frame.camera.zNear = 0.1f;
    frame.camera.zFar = 1000;
    frame.SetTrueScale();
    EXPECT_NEAR(frame.matrix.m00, c.width, 1e-5 * c.width);
    EXPECT_NEAR(frame.matrix.m11, c.height, 1e-5 * c.height);
    EXPECT_EQ(frame.matrix.m01, 0); // rotation and shear dropped
    EXPECT_EQ(frame.matrix.m10, 0);
    EXPECT_EQ(frame.matrix.tx, double(0.1f)); // the corner, at float precision
    EXPECT_EQ(frame.matrix.ty, 6.25);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kSize); // the caller's viewport is back
  }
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

namespace {

// 16 x 16 blue-green-red(-alpha) rows: the left half red, the right half blue, flat over every
// 4 x 4 block so that block compression keeps the colours.
std::vector<uint8_t> HalvesPicture(bool alpha)
{
  const int n = alpha ? 4 : 3;
  std::vector<uint8_t> pixels(size_t(16 * 16 * n));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t *p = &pixels[size_t((y * 16 + x) * n)];
      p[0] = x < 8 ? 0 : 255;
      p[1] = 0;
      p[2] = x < 8 ? 255 : 0;
      if (alpha)
        p[3] = 255;
    }
  return pixels;
}

bool IsCompressedFormat(uint32_t format)
{
  return format == GL_COMPRESSED_RGB_ARB || format == GL_COMPRESSED_RGBA_ARB;
}

// Whether the current driver stores a generic compressed request compressed (it may keep it as is).
bool DriverCompressesGenericFormats()
{
  GLint formats = 0;
  glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &formats);
  return CurrentPictureTextureCaps().compression && formats > 0;
}

} // namespace

TEST_F(ArcBitmapPicture, PictureTexturesAreCompressedOnlyWhereOfferedAndAllowed)
{
  struct Case {
    const char *what;
    cPictureTextureCaps caps;
    bool alpha, keepQuality, intoBitmap;
    bool gluMipmaps;
    uint32_t format;
  };
  const Case cases[] = {
      {"compression offered, quality not asked", {true, true}, false, false, false, false, GL_COMPRESSED_RGB_ARB},
      {"the same with a key colour", {true, true}, true, false, false, false, GL_COMPRESSED_RGBA_ARB},
      {"quality asked", {true, true}, false, true, false, false, GL_RGB8},
      {"quality asked, key colour", {true, true}, true, true, false, false, GL_RGBA8},
      {"no compression offered", {true, false}, false, false, false, false, GL_RGB8},
      {"no compression offered, key colour", {true, false}, true, false, false, false, GL_RGBA8},
      {"no mipmap generation", {false, true}, false, false, false, true, 3},
      {"no mipmap generation, key colour", {false, false}, true, false, false, true, 4},
      {"drawing into a bitmap", {true, true}, false, false, true, true, 3},
  };
  const bool driverCompresses = DriverCompressesGenericFormats();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const cPictureUpload upload = ChoosePictureUpload(c.caps, c.alpha, c.keepQuality, c.intoBitmap);
    EXPECT_EQ(upload.gluMipmaps, c.gluMipmaps);
    EXPECT_EQ(upload.internalFormat, c.format);

    // The upload on this driver: the picture and its mipmaps are there, compressed only when a
    // compressed format was asked of a driver that compresses.
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const std::vector<uint8_t> pixels = HalvesPicture(c.alpha);
    EXPECT_TRUE(UploadPictureTexture(pixels.data(), 16, 16, c.alpha, upload));
    GLint compressed = -1, mipWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &mipWidth);
    EXPECT_EQ(compressed != 0, IsCompressedFormat(upload.internalFormat) && driverCompresses);
    EXPECT_EQ(mipWidth, 8);
    std::vector<uint8_t> back(16 * 16 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
    for (int x : {0, 7, 8, 15})
      for (int y : {0, 15}) {
        const uint8_t *b = &back[size_t((y * 16 + x) * 3)];
        EXPECT_TRUE(RgbNear({b[0], b[1], b[2], 255}, x < 8 ? 255 : 0, 0, x < 8 ? 0 : 255, 8)) << x << ", " << y;
      }
    glDeleteTextures(1, &name);
  }
  GLint zero[4] = {};
  EXPECT_EQ(UploadPictureTexture(nullptr, 16, 16, false, {false, GL_RGB8}), false);
  EXPECT_EQ(UploadPictureTexture(reinterpret_cast<const uint8_t *>(zero), 0, 16, false, {false, GL_RGB8}), false);
}

TEST_F(ArcBitmapPicture, BitmapsFollowTheQualitySettingAndThePrintingFlag)
{
  const std::vector<uint8_t> pixels = HalvesPicture(false);
  const bool driverCompresses = DriverCompressesGenericFormats();
  const bool keptQuality = ProgramSettings().textureQuality2D;
  const bool keptFlag = DrawingIntoBitmap;
  struct Case {
    const char *what;
    bool keepQuality, intoBitmap, compressed;
  };
  const Case cases[] = {
      {"quality off: compressed where the driver compresses", false, false, driverCompresses},
      {"quality on", true, false, false},
      {"quality off, drawing into a bitmap", false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ProgramSettings().textureQuality2D = c.keepQuality;
    DrawingIntoBitmap = c.intoBitmap;
    cAtomBmp2D bitmap;
    ASSERT_TRUE(bitmap.image.EncodeRGB(16, 16, pixels.data(), false));
    bitmap.matrix = {30, 0, 0, 30, 10, 10};
    bitmap.Draw(0);
    ASSERT_NE(bitmap.texture, 0u);
    glBindTexture(GL_TEXTURE_2D, bitmap.texture);
    GLint compressed = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    EXPECT_EQ(compressed != 0, c.compressed);
  }
  ProgramSettings().textureQuality2D = keptQuality;
  DrawingIntoBitmap = keptFlag;
}
