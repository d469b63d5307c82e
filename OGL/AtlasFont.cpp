// The built-in atlas font: texture upload from the generated atlas, textured quads per character, and text extents.
#include "AtlasFont.h"

#include "FontAtlasData.h"
#include "GlBackend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Pen steps in atlas pixels, multiplied by e (half the scale) as the text is walked: at scale 1 a
// line feed drops the pen by 23 and a space moves it by 12.
constexpr float kLineStep = 46.0f;
constexpr float kSpaceAdvance = 24.0f;

const std::array<const cAtlasGlyph *, 256> &GlyphTable()
{
  // Built on the first call by a static initialiser, which C++ runs once even when threads race to
  // it; codes without a glyph stay null, so callers test the entry.
  static const std::array<const cAtlasGlyph *, 256> table = [] {
    std::array<const cAtlasGlyph *, 256> t{};
    for (int i = 0; i < kFontAtlasGlyphCount; ++i)
      t[kFontAtlasGlyphs[i].code] = &kFontAtlasGlyphs[i];
    return t;
  }();
  return table;
}

// Takes '0' to '9' and capital 'A' to 'F' only: 'C' gives 67 - 65 + 10 = 12, while a lower-case
// letter would land above 15.
uint8_t HexValue(char digit)
{
  return uint8_t(digit <= '9' ? digit - '0' : digit - 'A' + 10);
}

// Walks the text as the pen moves; `glyph` is called for every character drawn with the pen there.
template <typename F> void WalkText(float x, float y, float e, const char *text, F &&glyph)
{
  float penX = x, penY = y;
  for (const char *p = text; p && *p; ++p) {
    // The cast keeps characters above 127 from turning into negative table indices where char is
    // signed.
    const uint8_t c = uint8_t(*p);
    if (c == '\n') {
      penY -= kLineStep * e;
      penX = x;
    } else if (c == ' ') {
      penX += kSpaceAdvance * e;
    } else if (const cAtlasGlyph *g = GlyphTable()[c]) {
      glyph(*g, penX, penY);
      penX += float(g->advance) * e;
    }
  }
}

} // namespace

const cAtlasGlyph *AtlasGlyph(uint8_t code)
{
  return GlyphTable()[code];
}

namespace {

// The texture's luminance-alpha pairs, read from the atlas rows once for the process.
const std::vector<uint8_t> &AtlasPairs()
{
  static const std::vector<uint8_t> pairs = [] {
    std::vector<uint8_t> made(size_t(kFontAtlasSize) * kFontAtlasSize * 2);
    size_t at = 0;
    for (int row = 0; row < kFontAtlasSize; ++row)
      for (int col = 0; col < kFontAtlasSize; ++col) {
        // Multiplying by 17 spreads the 16 levels over the full byte: 0 gives 0, 8 gives 136, 15
        // gives 255.
        const uint8_t coverage = uint8_t(HexValue(kFontAtlasRows[row][col]) * 17);
        made[at++] = coverage; // luminance
        made[at++] = coverage; // alpha
      }
    return made;
  }();
  return pairs;
}

} // namespace

void PrepareFontAtlas() { AtlasPairs(); }

bool CreateFontAtlasTexture(uint32_t &name)
{
  name = 0;
  if (!mdlt::GlContextIsCurrent())
    return false;
  const std::vector<uint8_t> &pairs = AtlasPairs();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0)
    return false;
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4); // rows of 512 bytes
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8_ALPHA8, kFontAtlasSize, kFontAtlasSize, 0, GL_LUMINANCE_ALPHA,
               GL_UNSIGNED_BYTE, pairs.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  // Only level 0 is uploaded, and the default minification filter expects mipmaps, so without this
  // setting the texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  name = texture;
  return true;
}

void DeleteGlTexture(uint32_t name)
{
  if (name != 0 && mdlt::GlContextIsCurrent())
    glDeleteTextures(1, &name);
}

void DrawAtlasText(uint32_t name, float x, float y, float scale, const char *text)
{
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Generated coordinates would replace the ones given for each corner below; the attribute pop
  // brings the earlier setting back.
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  const float e = scale * 0.5f;
  const float size = float(kFontAtlasSize);
  WalkText(x, y, e, text, [&](const cAtlasGlyph &g, float penX, float penY) {
    // Each edge is drawn in by 0.375 texel so that linear filtering picks up less of the
    // neighbouring glyphs: x 10 and width 20 sample from 10.375 to 29.625.
    const float left = (float(g.x) + 0.375f) / size, bottom = (float(g.y) + 0.375f) / size;
    const float right = left + (float(g.width) - 0.75f) / size, top = bottom + (float(g.height) - 0.75f) / size;
    // Offsets are stored in ten-thousandths of an atlas pixel and subtracted from the pen, so
    // 15000 moves the quad 1.5 pixels left.
    const float xo = float(g.xOffset) * 1e-4f, yo = float(g.yOffset) * 1e-4f;
    const float w = float(g.width), h = float(g.height);
    glPushMatrix();
    glTranslatef(penX, penY, 0);
    glScalef(e, e, e);
    glBegin(GL_QUADS);
    glTexCoord2f(left, bottom);
    glVertex2f(-xo, -yo);
    glTexCoord2f(right, bottom);
    glVertex2f(w - xo, -yo);
    glTexCoord2f(right, top);
    glVertex2f(w - xo, h - yo);
    glTexCoord2f(left, top);
    glVertex2f(-xo, h - yo);
    glEnd();
    glPopMatrix();
  });
  glPopAttrib();
}

cAtlasExtent AtlasTextExtent(float scale, const char *text)
{
  float left = 1e29f, bottom = 1e29f, right = -1e29f, top = -1e29f;
  const float e = scale * 0.5f;
  WalkText(0, 0, e, text, [&](const cAtlasGlyph &g, float penX, float penY) {
    // No matrix scales these corners, so e is applied here: with e = 1, pen 0, offset 15000 and
    // width 20 the glyph spans -1.5 to 18.5.
    const float l = penX - float(g.xOffset) * 1e-4f * e, b = penY - float(g.yOffset) * 1e-4f * e;
    left = std::min(left, l);
    right = std::max(right, l + float(g.width) * e);
    bottom = std::min(bottom, b);
    top = std::max(top, b + float(g.height) * e);
  });
  return {left, bottom, right, top};
}
