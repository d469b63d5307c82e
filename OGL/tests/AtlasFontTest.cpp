// The built-in atlas font: its characters, text extents, the texture and what drawing covers.
#include "AtlasFont.h"
#include "FontAtlasData.h"
#include "GlTestFixture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

// Checks the built-in font in three steps that build on one another: the glyph table looked up by
// character code, the text extents computed from it, and the texture and quads drawn with it in a
// real OpenGL context. Expected extents are derived from the glyph entries themselves, and the
// drawing tests in turn measure lit pixels against AtlasTextExtent, so an error in the extents
// shows up in both places. The AtlasFontDrawing cases get their context from the fixture and
// delete the textures they create. The last case depends on running without the fixture, because
// it checks the refusal when no context is current.
TEST(AtlasFont, HoldsExactlyTheListedCharacters)
{
  int present = 0;
  for (int c = 0; c < 256; ++c)
    present += AtlasGlyph(uint8_t(c)) != nullptr;
  // Codes 33 to 126 are 94 characters; '{' has no entry, which leaves 93. The other 13 include the
  // codes above 127 sampled below.
  EXPECT_EQ(present, 93 + 13);
  for (int c : std::initializer_list<int>{'!', 'A', 'z', '~', '}', 199, 212, 224, 251})
    EXPECT_NE(AtlasGlyph(uint8_t(c)), nullptr) << c;
  for (int c : std::initializer_list<int>{0, ' ', '{', 127, 200, 255})
    EXPECT_EQ(AtlasGlyph(uint8_t(c)), nullptr) << c;
  for (int i = 0; i < kFontAtlasGlyphCount; ++i) {
    const cAtlasGlyph &g = kFontAtlasGlyphs[i];
    EXPECT_EQ(g.advance, 24);
    EXPECT_EQ(g.atlasSize, 256);
    // x + width is the first column past the cell, so 256 is still allowed: such a cell ends
    // exactly at the atlas edge.
    EXPECT_LE(g.x + g.width, 256) << int(g.code);
    EXPECT_LE(g.y + g.height, 256) << int(g.code);
  }
}

TEST(AtlasFont, ExtentOfNothingIsTheEmptyRectangle)
{
  // The cast is needed because a bare nullptr has a type of its own, and the list's element type
  // could then not be deduced.
  for (const char *text : {"", " ", "\n", "{", static_cast<const char *>(nullptr)}) {
    const cAtlasExtent e = AtlasTextExtent(2, text);
    // The empty rectangle is inside out, left far above right, so taking minima and maxima with a
    // first glyph yields that glyph's edges. The limits are floats widened to double; the literal
    // 1e29 would be a different number.
    EXPECT_EQ(e.left, double(1e29f));
    EXPECT_EQ(e.bottom, double(1e29f));
    EXPECT_EQ(e.right, double(-1e29f));
    EXPECT_EQ(e.top, double(-1e29f));
  }
}

TEST(AtlasFont, ExtentFollowsThePen)
{
  const cAtlasGlyph &a = *AtlasGlyph('A');
  const cAtlasExtent one = AtlasTextExtent(2, "A"); // e = 1: atlas pixels
  // Offsets are stored in units of 1/10000 atlas pixel and with the opposite sign: an xOffset of
  // 10000 would put the left edge at -1.
  EXPECT_FLOAT_EQ(float(one.left), -a.xOffset * 1e-4f);
  EXPECT_FLOAT_EQ(float(one.right - one.left), float(a.width));
  EXPECT_FLOAT_EQ(float(one.bottom), -a.yOffset * 1e-4f);
  EXPECT_FLOAT_EQ(float(one.top - one.bottom), float(a.height));

  const cAtlasExtent two = AtlasTextExtent(2, "AA");
  EXPECT_FLOAT_EQ(float(two.right - one.right), 24.0f);
  const cAtlasExtent spaced = AtlasTextExtent(2, " A");
  // A space has no glyph entry either, yet it moves the pen by the full 24, unlike the '{' below.
  EXPECT_FLOAT_EQ(float(spaced.left - one.left), 24.0f);
  const cAtlasExtent skipped = AtlasTextExtent(2, "{A");
  EXPECT_FLOAT_EQ(float(skipped.left), float(one.left)) << "a character without entry does not move the pen";
  const cAtlasExtent lines = AtlasTextExtent(2, "AA\nA");
  // A newline lowers the pen by 46 and takes it back to the start: the single 'A' lies under the
  // first one, so the right edge is still that of "AA".
  EXPECT_FLOAT_EQ(float(lines.bottom), float(one.bottom) - 46.0f);
  EXPECT_FLOAT_EQ(float(lines.right), float(two.right));
  const cAtlasExtent half = AtlasTextExtent(1, "AA\nA");
  EXPECT_FLOAT_EQ(float(half.bottom), float(lines.bottom) * 0.5f);
  EXPECT_FLOAT_EQ(float(half.right), float(lines.right) * 0.5f);
}

class AtlasFontDrawing : public mdlt::testing::GlTestFixture {};

TEST_F(AtlasFontDrawing, TextureIsTheAtlasAsLuminanceAndAlpha)
{
  uint32_t name = 0;
  ASSERT_TRUE(CreateFontAtlasTexture(name));
  ASSERT_NE(name, 0u);
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // Creating the texture must leave no texture bound, which is why the test binds it itself before
  // asking for its parameters.
  EXPECT_EQ(bound, 0);
  glBindTexture(GL_TEXTURE_2D, name);
  GLint width = 0, format = 0, wrap = 0, filter = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(width, 256);
  EXPECT_EQ(format, GL_LUMINANCE8_ALPHA8);
  EXPECT_EQ(wrap, GL_CLAMP);
  EXPECT_EQ(filter, GL_LINEAR);
  // The image: luminance equals alpha, and the cell of 'I' holds coverage.
  std::vector<uint8_t> pixels(256 * 256 * 2);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, pixels.data());
  const cAtlasGlyph &i = *AtlasGlyph('I');
  int covered = 0;
  for (int y = i.y; y < i.y + i.height; ++y)
    for (int x = i.x; x < i.x + i.width; ++x) {
      // Two bytes a texel, luminance then alpha: texel (3, 1) starts at (256 + 3) * 2 = 518.
      const size_t at = size_t(y * 256 + x) * 2;
      EXPECT_EQ(pixels[at], pixels[at + 1]);
      covered += pixels[at] > 128;
    }
  EXPECT_GT(covered, i.width * i.height / 3);
  // Every texel is its hex digit of the atlas rows scaled to 0..255, in this texture and in one
  // made after it (from the pixels read once).
  uint32_t again = 0;
  ASSERT_TRUE(CreateFontAtlasTexture(again));
  for (const uint32_t texture : {name, again}) {
    SCOPED_TRACE(texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Coverage values are multiples of 17, so a buffer full of ones matches no texel. Without
    // this, a read that wrote nothing would pass on the pixels of the previous one.
    std::fill(pixels.begin(), pixels.end(), uint8_t(1));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, pixels.data());
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        // strtol needs a terminated string, hence the second element. 'F' gives 15 * 255 / 15 =
        // 255 and '8' gives 136.
        const char digit[2] = {kFontAtlasRows[y][x], 0};
        const long coverage = std::strtol(digit, nullptr, 16) * 255 / 15;
        const size_t at = size_t(y * 256 + x) * 2;
        wrong += pixels[at] != coverage || pixels[at + 1] != coverage;
      }
    EXPECT_EQ(wrong, 0);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  DeleteGlTexture(name);
  DeleteGlTexture(again);
  EXPECT_FALSE(glIsTexture(name));
}

TEST_F(AtlasFontDrawing, DrawnTextLiesInsideItsExtentAndRestoresTheEnables)
{
  uint32_t name = 0;
  ASSERT_TRUE(CreateFontAtlasTexture(name));
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, gl->Width(), 0, gl->Height(), -1, 1); // one unit a pixel
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 1, 1);
  const float scale = 4, x = 20, y = 150; // e = 2
  const char *text = "HI\nW";
  DrawAtlasText(name, x, y, scale, text);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  Capture();
  const cAtlasExtent e = AtlasTextExtent(scale, text);
  int inside = 0, outside = 0;
  for (int py = 0; py < gl->Height(); ++py)
    for (int px = 0; px < gl->Width(); ++px) {
      if (Pixel(px, py)[0] < 64)
        continue;
      // A pixel spans px to px + 1 and counts as inside when that square touches the extent, so
      // partly covered border pixels are not taken for strays.
      const bool in = px + 1 >= x + e.left && px <= x + e.right && py + 1 >= y + e.bottom && py <= y + e.top;
      (in ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 400) << "the glyphs are drawn";
  EXPECT_EQ(outside, 0);
  // The second line starts 46 e lower: its 'W' covers pixels below the first line's baseline.
  int belowBaseline = 0;
  // With e = 2 the second baseline is at 150 - 2 * 46 = 58. The window covers rows 58 to 109 and
  // one advance of 2 * 24 = 48 columns.
  for (int px = int(x); px < int(x) + 48; ++px)
    for (int py = int(y) - 92; py < int(y) - 40; ++py)
      belowBaseline += Pixel(px, py)[0] > 128;
  EXPECT_GT(belowBaseline, 50);
  DeleteGlTexture(name);
}

TEST_F(AtlasFontDrawing, GlyphsStandUpright)
{
  uint32_t name = 0;
  ASSERT_TRUE(CreateFontAtlasTexture(name));
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, gl->Width(), 0, gl->Height(), -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 1, 1);
  DrawAtlasText(name, 40, 40, 8, "T"); // e = 4
  Capture();
  const cAtlasExtent e = AtlasTextExtent(8, "T");
  const auto litInRow = [&](int py) {
    int n = 0;
    for (int px = 40 + int(e.left); px < 40 + int(e.right); ++px)
      n += Pixel(px, py)[0] > 128;
    return n;
  };
  const int height = int(e.top - e.bottom);
  // Row 0 is the bottom of the window, so a glyph drawn with its texture rows reversed would have
  // the wide bar in the lower sample and fail the comparison.
  const int nearTop = litInRow(40 + int(e.bottom) + height - 3);    // through the bar
  const int nearBottom = litInRow(40 + int(e.bottom) + height / 4); // through the stem
  EXPECT_GT(nearTop, 2 * nearBottom) << "the bar of the T is at the top";
  EXPECT_GT(nearBottom, 0);
  DeleteGlTexture(name);
}

TEST(AtlasFontWithoutContext, TextureNeedsAContext)
{
  // Starts at a nonzero value so that the reset to 0 on failure can be seen.
  uint32_t name = 7;
  EXPECT_FALSE(CreateFontAtlasTexture(name));
  EXPECT_EQ(name, 0u);
}

} // namespace
