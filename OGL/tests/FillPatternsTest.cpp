// Line styles, hatch stipples and the hatch texture, and a textured quad drawn through the shaded mode.
#include "FillPatterns.h"
#include "GlTestFixture.h"
#include "Lines2D.h"
#include "OglTestSupport.h"
#include "ProgramSettings.h"
#include "TestEnvironment.h"
#include "cColor3D.h"
#include "cDIB32.h"
#include "cGlTrapLit.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>

namespace {

using mdlt::testing::RgbNear;

TEST(LineStyle, DashLengthsAndWidth)
{
  // PixelWorldSize is a global shared with the other tests, so the old value is kept here and put
  // back on the last line.
  const double oldPixel = PixelWorldSize;
  PixelWorldSize = 0;
  SetLineStyle2D(2, 15);
  EXPECT_FLOAT_EQ(HalfLineWidth * 2, 1.5f);
  ASSERT_EQ(Line2D.dashCount, 4);
  // These are the lengths before the width is added. With a width of 1.5 the stored values are
  // 5.5, 2.5, 2 and 2.5, and the loop takes 1.5 off again to compare.
  const float expected[4] = {4, 1, 0.5f, 1};
  for (int i = 0; i < 4; ++i) // the stored lengths carry the line width
    EXPECT_FLOAT_EQ(Line2D.dashLengths[i] - 1.5f, expected[i]);
  SetLineStyle2D(9, 10);
  EXPECT_EQ(Line2D.dashCount, 0) << "other styles are solid";
  PixelWorldSize = oldPixel;
}

// One expected row of a hatch pattern. Types 1 to 6 have a pattern, pixel is the world size of one
// screen pixel, and row indexes the 32 returned words.
struct StippleCase {
  int type;
  double pixel;
  size_t row;
  uint32_t value;
};
class HatchStipple : public ::testing::TestWithParam<StippleCase> {};
TEST_P(HatchStipple, Rows)
{
  const StippleCase c = GetParam();
  // The rows are made from the type and pixel size alone, without GL. There must be 32 because an
  // OpenGL polygon stipple is 32 rows of 32 bits.
  const std::vector<uint32_t> rows = HatchStippleRows(c.type, c.pixel);
  ASSERT_EQ(rows.size(), 32u);
  EXPECT_EQ(rows[c.row], c.value) << "type " << c.type << " row " << c.row;
}
// Types 1 and 2 turn the same word by the row number in opposite directions: on row 3, 0x88888888
// becomes 0x11111111 for type 1 and 0x44444444 for type 2. Type 3 ORs both, type 4 has whole rows
// on or off, type 5 expects an unturned word on rows 7 and 9, and type 6 has a full row 0 with
// columns on row 5. At pixel size 0.1, type 5 widens to 0x0000000F while type 1 expects
// 0x70007000, the word also used at density 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, HatchStipple,
    ::testing::Values(StippleCase{5, 4.0, 7, 0x88888888u},                 // n = 2: density 2
                      StippleCase{1, 4.0, 3, std::rotr(0x88888888u, 3)},
                      StippleCase{2, 4.0, 3, std::rotl(0x88888888u, 3)},
                      StippleCase{3, 10.0, 1, std::rotr(0xAAAAAAAAu, 1) | std::rotl(0xAAAAAAAAu, 1)},
                      StippleCase{4, 4.0, 0, 0xFFFFFFFFu}, StippleCase{4, 4.0, 1, 0}, StippleCase{4, 4.0, 4, 0xFFFFFFFFu},
                      StippleCase{4, 0.1, 3, 0xFFFFFFFFu}, StippleCase{4, 0.1, 4, 0},   // n = 100: 4 on, 28 off
                      StippleCase{5, 0.1, 9, 0x0000000Fu}, StippleCase{1, 0.1, 0, 0x70007000u},
                      StippleCase{6, 1.0, 0, 0xFFFFFFFFu}, StippleCase{6, 1.0, 5, 0x70007000u}, // n = 10: density 8
                      StippleCase{5, 0.0, 0, 0x70007000u}));                               // no zoom known: 8

// An empty result means no stipple. Types 0 and 7 lie just outside the valid range, and a pixel
// size of 10 is still accepted while 11 is not. Size 0 is no such limit: the cases above expect a
// pattern for it.
TEST(HatchStipple, NothingOutsideTheTypesOrWhenZoomedFarOut)
{
  EXPECT_TRUE(HatchStippleRows(0, 1).empty());
  EXPECT_TRUE(HatchStippleRows(7, 1).empty());
  EXPECT_TRUE(HatchStippleRows(1, 11).empty()) << "a pixel of 11 world units: no stipple";
  EXPECT_FALSE(HatchStippleRows(1, 10).empty());
}

TEST(HatchImage, LinesAndColumns)
{
  const std::vector<uint8_t> &rows = HatchImage(10, 20, 30, 4);
  // The image is 256 texels wide with four bytes each, so at(5, 33) starts at byte (33 * 256 + 5)
  // * 4 = 33812.
  const auto at = [&](int x, int y) { return &rows[(size_t(y) * 256 + size_t(x)) * 4]; };
  // The first colour argument, 10, is found in byte 2 of the texel, and byte 3 is the alpha.
  EXPECT_EQ(at(5, 33)[2], 10);
  EXPECT_EQ(at(5, 33)[3], 255);
  EXPECT_EQ(at(32, 5)[3], 0) << "no columns for horizontal lines";
  const std::vector<uint8_t> &grid = HatchImage(10, 20, 30, 6);
  // Type 6 adds columns to the lines: on row 5, which is no line, column 33 is opaque and column
  // 34 is already the gap.
  EXPECT_EQ(grid[(5 * 256 + 33) * 4 + 3], 255);
  EXPECT_EQ(grid[(5 * 256 + 34) * 4 + 0], 255) << "transparent white between";
}

class TexturedDrawing : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    GlTestFixture::SetUp();
    // The texture table is global and outlasts a test, so it is emptied before and after each one.
    // Otherwise a record from an earlier test could answer for a picture written anew here.
    ClearTextureTable();
    folder = mdlt::testing::MakeTempDir("gltextures");
    SetTextureFolder(folder.string());
    InstallMaterialHost();
    TextureQuality3D = true; // exact colours: no compressed upload
  }
  void TearDown() override
  {
    // The table is emptied before the base class tears down, the reverse of the order in SetUp.
    ClearTextureTable();
    TextureQuality3D = false;
    GlTestFixture::TearDown();
  }
  // A texture whose left half is red and right half blue.
  uint32_t HalfAndHalf(const char *name, int w, int h)
  {
    cDIB32 image;
    image.Create(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t *p = image.Pixels() + (size_t(y) * w + x) * 4;
        // Bytes run blue, green, red, alpha. With w = 1 the half width is 0, so no column counts
        // as left and the single pixel is blue; the one-pixel test relies on this.
        p[0] = x < w / 2 ? 0 : 255, p[1] = 0, p[2] = x < w / 2 ? 255 : 0, p[3] = 255;
      }
    // The name may hold a folder, as in "wood/half.png", which has to exist before the picture is
    // saved.
    std::filesystem::create_directories((folder / name).parent_path());
    EXPECT_TRUE(image.SaveFile((folder / name).string()));
    // The id is made from the name relative to the texture folder, not from the full path.
    return TextureIdFromName(name);
  }
  // Maps the unit square onto the whole viewport, so x = 0.3 in the drawing lands at 30% of the
  // captured width.
  void Ortho()
  {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  std::filesystem::path folder;
};

TEST_F(TexturedDrawing, BindLoadsOnceAndRecordsTheImage)
{
  const uint32_t id = HalfAndHalf("wood/half.png", 64, 32);
  ASSERT_TRUE(BindTextureId(id));
  const cTextureBind *bind = FindTextureBind(id);
  ASSERT_NE(bind, nullptr);
  EXPECT_EQ(bind->fileName, "wood/half.png");
  EXPECT_FLOAT_EQ(bind->aspect, 2.0f);
  EXPECT_NE(bind->physicalWidth, 0);
  EXPECT_NE(bind->glName, id) << "GL names come from glGenTextures";
  EXPECT_TRUE(glIsTexture(bind->glName));
  // averageColor keeps red in the low byte and blue in the third, the reverse of the byte order in
  // the picture.
  const uint8_t red = bind->averageColor & 0xFF, blue = (bind->averageColor >> 16) & 0xFF;
  // The average comes from samples, so the split between red and blue is not fixed. Each pixel is
  // fully one or the other, so the two bytes should add up to about 255; the sum is an int and
  // cannot wrap.
  EXPECT_GT(red + blue, 200) << "samples of a red and blue picture";
  EXPECT_EQ((bind->averageColor >> 8) & 0xFF, 0u);
  // The name is copied out before the second bind, so a reload under another GL name would show as
  // a difference.
  const uint32_t name = bind->glName;
  ASSERT_TRUE(BindTextureId(id));
  EXPECT_EQ(FindTextureBind(id)->glName, name) << "no second load in the same context";
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(TexturedDrawing, OnePixelImageAndBrokenImage)
{
  const uint32_t id = HalfAndHalf("dot.png", 1, 1);
  EXPECT_TRUE(BindTextureId(id)) << "one pixel: the average is that pixel";
  EXPECT_EQ(FindTextureBind(id)->averageColor, 0xFF0000u) << "blue, red in the low byte";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // bind reads them.
  std::ofstream(folder / "bad.jpg") << "not a picture, but long enough";
  const uint32_t bad = TextureIdFromName("bad.jpg");
  // A picture that cannot be read fails the bind and leaves texturing off, yet its record stays in
  // the table with a physicalWidth of 0.
  EXPECT_FALSE(BindTextureId(bad));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(FindTextureBind(bad)->physicalWidth, 0);
}

TEST_F(TexturedDrawing, QuadThroughTheShadedModeShowsTheTextureMatrix)
{
  RegisterShadedDrawModes();
  const uint32_t id = HalfAndHalf("half.png", 64, 64);
  const double oldScale = ProgramSettings().textureScale;
  // The global texture scale is set to 1, so the material's factor alone decides how often the
  // picture repeats.
  ProgramSettings().textureScale = 1;
  // Factor 1: the quad shows the texture once; factor 0.5: twice, so at 30% of the width the
  // second copy's right (blue) half shows instead of the first copy's red half, and at 70% the
  // third copy's red half.
  for (const float factor : {1.0f, 0.5f}) {
    Ortho();
    ASSERT_TRUE(SetDrawMode(6));
    glDisable(GL_LIGHTING);
    cColor3D material = cColor3D();
    // White leaves the texture's colours unchanged where the two are multiplied.
    material.r = material.g = material.b = 255;
    material.SetTextureId(int(id));
    material.SetTexFactor(factor);
    CurrentTrap->SetMaterial(&material, true);
    glDisable(GL_LIGHTING); // colour straight from the texture
    CurrentTrap->BeginQuads();
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto &c : corners) {
      // OpenGL attaches the current texture coordinate to a vertex when the vertex is issued, so
      // TexCoord has to come first.
      CurrentTrap->TexCoord(c[0], c[1]);
      CurrentTrap->Vertex3d(c[0], c[1], 0, false);
    }
    CurrentTrap->End();
    // The mode is left before the picture is captured, so the pixels are read with the drawing
    // finished.
    SetDrawMode(0);
    Capture();
    const auto left = Pixel(gl->Width() * 3 / 10, gl->Height() / 2);
    const auto right = Pixel(gl->Width() * 7 / 10, gl->Height() / 2);
    if (factor == 1.0f) {
      EXPECT_TRUE(RgbNear(left, 255, 0, 0, 8));
      EXPECT_TRUE(RgbNear(right, 0, 0, 255, 8));
    } else {
      // 0.3 × 2 = 0.6 lies in the blue half of the picture, while 1.4 wraps round to 0.4, in the
      // red half.
      EXPECT_TRUE(RgbNear(left, 0, 0, 255, 8));
      EXPECT_TRUE(RgbNear(right, 255, 0, 0, 8)) << "0.7 × 2 = 1.4: the red half again";
    }
  }
  ProgramSettings().textureScale = oldScale;
}

TEST_F(TexturedDrawing, MaterialApplyReachesTheCurrentMode)
{
  cModeSlotGuard guard(6, &LitTrap());
  const uint32_t id = HalfAndHalf("apply.png", 8, 8);
  ASSERT_TRUE(SetDrawMode(6));
  cColor3D material;
  material.SetTextureId(int(id));
  // Nothing here binds the texture directly. Apply has to pass the material to the mode in slot 6,
  // which binds it through the host installed in SetUp.
  material.Apply();
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "the material's texture was bound through the host";
  SetDrawMode(0);
}

TEST_F(TexturedDrawing, HatchTextureBindsAndUnbinds)
{
  BindGradientTexture(255, 0, 0, 1);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLfloat m[16];
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  // OpenGL matrices are stored by columns, so m[1] holds the sine of the rotation: sin(-45°) =
  // -0.7071.
  EXPECT_NEAR(m[1], -std::sqrt(0.5f), 1e-5) << "rotated by -45 degrees";
  cTraceCapture trace;
  // A last argument of 0 unbinds. It must also clear the rotation, or later textures would be
  // drawn turned, and it must write nothing to the trace.
  BindGradientTexture(0, 0, 0, 0);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  EXPECT_FLOAT_EQ(m[1], 0);
  EXPECT_TRUE(trace.Lines().empty()) << trace.Text();
  ApplyHatchStipple(3);
  PixelWorldSize = 4;
  // With a pixel size of 4, type 3 has a pattern and the stipple goes on; type 0 has none and
  // turns it off again.
  ApplyHatchStipple(3);
  EXPECT_TRUE(glIsEnabled(GL_POLYGON_STIPPLE));
  ApplyHatchStipple(0);
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE));
  PixelWorldSize = 0;
}

} // namespace
