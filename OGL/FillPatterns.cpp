// Line styles, hatch stipples and the hatch texture.
#include "FillPatterns.h"

#include "Lines2D.h"
#include "ProgramSettings.h"
#include "TraceOutput.h"
#include "cStockTexture.h"
#include "cVIEW_PARAM2D.h"

#include <epoxy/gl.h>

#include <GL/glu.h>

#include <bit>

// Sets the OpenGL state for patterned lines and fills: dashes, a 32 x 32 stipple whose spacing
// follows the zoom, and a hatch texture generated from eye coordinates. HatchStippleRows and
// HatchImage only compute bits, while ApplyHatchStipple and BindGradientTexture hand them to
// OpenGL and need a current context.
void SetLineStyle2D(uint8_t style, uint8_t widthByte)
{
  // The byte counts tenths: 5 gives a width of 0.5.
  const float width = widthByte * 0.1f;
  if (style >= 1 && style <= 3) {
    const cLineStyle2D &pattern = LineStyle2D(style);
    SetDashPattern(pattern.count, pattern.lengths, width);
  } else {
    SetDashPattern(0, nullptr, width);
  }
}

std::vector<uint32_t> HatchStippleRows(int type, double p)
{
  // An empty result means no stipple; ApplyHatchStipple then switches stippling off.
  if (type < 1 || type > 6)
    return {};
  // Used when p is too small to divide by.
  int d = 8;
  if (p > 0x1p-23) {
    const double tens = 10 / p;
    if (tens < 1)
      return {};
    const int n = tens > 1e9 ? 1000000000 : int(tens);
    // Smaller p gives wider spacing: p = 4 gives n = 2 and d = 2, p = 1 gives n = 10 and d = 8, p
    // = 0.5 gives n = 20 and d = 16.
    d = n < 2 ? 1 : n < 3 ? 2 : n < 5 ? 4 : n < 13 ? 8 : 16;
  }
  uint32_t w = 0;
  switch (d) {
  case 1: w = 0xAAAAAAAAu; break;
  case 2: w = 0x88888888u; break;
  case 4: w = 0xC0C0C0C0u; break;
  case 8: w = 0x70007000u; break;
  default: w = type == 5 || type == 6 ? 0x0000000Fu : 0x70007000u; break;
  }
  // k + m is 2, 4, 8, 16 or 32, each a divisor of 32, so the lines continue evenly where the
  // stipple repeats.
  int k = 1, m = 1; // horizontal lines: k rows of ones, then m rows of zeros
  switch (d) {
  case 1: k = 1, m = 1; break;
  case 2: k = 1, m = 3; break;
  case 4: k = 2, m = 6; break;
  case 8: k = 3, m = 13; break;
  default: k = 4, m = 28; break;
  }
  std::vector<uint32_t> rows(32);
  for (int r = 0; r < 32; ++r) {
    const bool lineRow = r % (k + m) < k;
    switch (type) {
    // One more bit of rotation per row makes a diagonal: 0x88888888 becomes 0x44444444 in row 1.
    // After 32 rows the word is back at its start, so the tiles join.
    case 1: rows[r] = std::rotr(w, r); break;
    case 2: rows[r] = std::rotl(w, r); break;
    case 3: rows[r] = std::rotr(w, r) | std::rotl(w, r); break;
    case 4: rows[r] = lineRow ? 0xFFFFFFFFu : 0; break;
    case 5: rows[r] = w; break;
    case 6: rows[r] = lineRow ? 0xFFFFFFFFu : w; break;
    }
  }
  return rows;
}

void ApplyHatchStipple(int type)
{
  // The spacing is fixed from PixelWorldSize at this moment; after a zoom the stipple must be
  // applied again.
  const std::vector<uint32_t> rows = HatchStippleRows(type, PixelWorldSize);
  if (rows.empty()) {
    glDisable(GL_POLYGON_STIPPLE);
    return;
  }
  // Each row is a little-endian 32-bit word: the byte order glPolygonStipple reads with LSB first.
  static uint8_t pattern[128];
  for (int r = 0; r < 32; ++r)
    for (int b = 0; b < 4; ++b)
      pattern[4 * r + b] = uint8_t(rows[size_t(r)] >> (8 * b));
  // glPolygonStipple reads through the unpack settings, so they are set here and the caller's
  // values come back with the pop.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glEnable(GL_POLYGON_STIPPLE);
  glPolygonStipple(pattern);
  glPopClientAttrib();
}

// Keeps just the last image. The reference points to static storage, so a call with another type
// or colour overwrites what an earlier caller still holds.
const std::vector<uint8_t> &HatchImage(uint8_t red, uint8_t green, uint8_t blue, int type)
{
  static std::vector<uint8_t> image;
  static int lastType = -1;
  static uint32_t lastColor = 0;
  const uint32_t color = red | uint32_t(green) << 8 | uint32_t(blue) << 16;
  if (!image.empty() && type == lastType && color == lastColor)
    return image;
  image.assign(256 * 256 * 4, 0);
  // The gaps are white with alpha 0, so filtering at the line edges blends towards white instead
  // of black.
  for (size_t i = 0; i < image.size(); i += 4) // transparent white
    image[i] = image[i + 1] = image[i + 2] = 0xFF;
  const auto paint = [&](int x, int y) {
    uint8_t *p = image.data() + (size_t(y) * 256 + size_t(x)) * 4;
    p[0] = blue, p[1] = green, p[2] = red, p[3] = 0xFF;
  };
  const bool columns = type == 3 || type == 6;
  // Eight lines, two pixels thick and 32 apart, fill 256 exactly, so the texture repeats without a
  // seam.
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 256; ++i) {
      paint(i, 32 * k);
      paint(i, 32 * k + 1);
      if (columns) {
        paint(32 * k, i);
        paint(32 * k + 1, i);
      }
    }
  lastType = type;
  lastColor = color;
  return image;
}

void BindGradientTexture(uint8_t red, uint8_t green, uint8_t blue, int type)
{
  if (type == 0) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    // glGetError also reports errors left by earlier calls, so the traced one need not come from
    // the lines above.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
      TracePrintf("Error code = %0X %s\n", error, reinterpret_cast<const char *>(gluErrorString(error)));
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glDisable(GL_TEXTURE_2D);
    return;
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const std::vector<uint8_t> &image = HatchImage(red, green, blue, type);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // The minifying filter reads mipmaps, so every level must exist; glGenerateMipmap is core from
  // OpenGL 3.0, and GLU builds the levels before that.
  if (epoxy_gl_version() >= 30) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, image.data());
    glGenerateMipmap(GL_TEXTURE_2D);
  } else {
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 256, 256, GL_BGRA, GL_UNSIGNED_BYTE, image.data());
  }
  glPopClientAttrib();
  const float scale = 0.07f * Current2DScale;
  const float sPlane[4] = {scale, 0, 0, 1}, tPlane[4] = {0, scale, 0, 1};
  // OpenGL transforms an eye plane by the inverse of the modelview matrix current at this call, so
  // the view must be set up beforehand.
  glTexGenfv(GL_S, GL_EYE_PLANE, sPlane);
  glTexGenfv(GL_T, GL_EYE_PLANE, tPlane);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // The image has only upright and level lines; the texture matrix turns them to the hatch angle,
  // and types 4 and 6 stay unturned.
  switch (type) {
  case 1: glRotatef(-45, 0, 0, 1); break;
  case 2: case 3: glRotatef(45, 0, 0, 1); break;
  case 5: glRotatef(90, 0, 0, 1); break;
  default: break;
  }
  glMatrixMode(GL_MODELVIEW);
}
