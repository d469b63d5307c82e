/*
 * Keeps high-range pictures as one 32-bit word per pixel: red, green and blue mantissas in the
 * upper three bytes and a shared exponent in the lowest. EncodeRgbe and DecodeRgbe convert between
 * that word and floats, and the image's scaling, contrast, conversion and drawing all pass through
 * them. Row 0 is the bottom row, as in a DIB and in OpenGL, so only the Radiance writer turns the
 * order round. Going through ToDIB, for JPEG or the screen, cuts values at 1, while SaveRadiance
 * writes the words unchanged. Two further functions convert single values to and from 16-bit
 * floats.
 */
#include "HdrImage.h"

#include "FileAccess.h"

#include "Paths.h"
#include "cDIBDC.h"
#include "cJPEG.h"
#include "PickContext.h"

#include <epoxy/gl.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

// Example: for 1.0 the float exponent field is 127, so e = 1 and scale = 2^7 = 128. The mantissa
// becomes 128 and the exponent byte 129; DecodeRgbe then computes 128 x 2^(1-8) = 1.0.
uint32_t EncodeRgbe(float r, float g, float b)
{
  r = r > 0 ? r : 0; // also NaN to 0
  g = g > 0 ? g : 0;
  b = b > 0 ? b : 0;
  float m = std::max(r, std::max(g, b));
  // Anything darker is stored as the word 0, which DecodeRgbe reads as black.
  if (!(m >= 1e-9f))
    return 0;
  if (!std::isfinite(m)) { // an infinite channel keeps the largest exponent
    r = std::isfinite(r) ? r : std::numeric_limits<float>::max();
    g = std::isfinite(g) ? g : std::numeric_limits<float>::max();
    b = std::isfinite(b) ? b : std::numeric_limits<float>::max();
    m = std::numeric_limits<float>::max();
  }
  // frexp of a normal float (m is at least 1e-9 and finite here) from its bits: the exponent of
  // the mantissa in [0.5, 1). A library call per pixel cost more.
  const uint32_t bits = std::bit_cast<uint32_t>(m);
  const int e = int((bits >> 23) & 0xFF) - 126;
  // f x 256 / m with f = m x 2^-e is exactly 2^(8 - e): made from its bits, without a division.
  const float scale = std::bit_cast<float>(uint32_t(127 + 8 - e) << 23);
  // Truncates, so a decoded channel may be slightly darker than the input. Dim channels beside a
  // bright one lose most: they share its exponent.
  auto mant = [scale](float c) { return std::min<uint32_t>(255, uint32_t(c * scale)); };
  return (uint32_t(e + 128) & 0xFF) | mant(b) << 8 | mant(g) << 16 | mant(r) << 24;
}

void DecodeRgbe(uint32_t word, float rgb[3])
{
  const int e = int(word & 0xFF);
  if (e == 0) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  // The 1/256 undoes the factor 256 in the encoder's scale, the 128 its exponent bias.
  const float unit = std::ldexp(1.0f / 256.0f, e - 128);
  rgb[0] = float((word >> 24) & 0xFF) * unit;
  rgb[1] = float((word >> 16) & 0xFF) * unit;
  rgb[2] = float((word >> 8) & 0xFF) * unit;
}

// Rounds to nearest, ties to even. 1.0 has exponent 127, so e = 15 and the result is 0x3C00.
uint16_t FloatToHalf(float value)
{
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
  const int exponent = int((bits >> 23) & 0xFF);
  uint32_t mantissa = bits & 0x7FFFFF;
  if (exponent == 255) // infinity, or NaN with the top 10 mantissa bits (kept a NaN)
    return uint16_t(sign | 0x7C00 | (mantissa ? std::max<uint32_t>(1, mantissa >> 13) : 0));
  // Moves the exponent from the float bias 127 to the half bias 15.
  int e = exponent - 127 + 15;
  if (e >= 31)
    return uint16_t(sign | 0x7C00);
  // Too small for a normal half: the hidden leading bit is made explicit and the mantissa shifted
  // into denormal position. Zero and float denormals also come here and leave as a signed zero.
  if (e <= 0) {
    if (e < -10)
      return sign; // below the smallest half denormal
    mantissa |= 0x800000;
    const int shift = 14 - e; // 13 + (1 - e)
    const uint32_t half = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1);
    const uint32_t midpoint = 1u << (shift - 1);
    // At e = -10 the shift is 24 and half is 0: exactly 2^-25 is a tie and goes to 0, anything
    // above it to 1, the smallest denormal. A carry to 0x400 is already the right pattern for the
    // smallest normal half.
    uint32_t rounded = half + ((rest > midpoint || (rest == midpoint && (half & 1))) ? 1 : 0);
    return uint16_t(sign | rounded);
  }
  uint32_t half = uint32_t(e) << 10 | (mantissa >> 13);
  const uint32_t rest = mantissa & 0x1FFF;
  // Example: 65520 gives half 0x7BFF with rest 0x1000, a tie on an odd value, so it becomes
  // 0x7C00, infinity.
  if (rest > 0x1000 || (rest == 0x1000 && (half & 1)))
    ++half; // a carry into the exponent rounds up to the next power (or infinity)
  return uint16_t(sign | half);
}

float HalfToFloat(uint16_t h)
{
  const uint32_t sign = uint32_t(h & 0x8000) << 16;
  const int e = (h >> 10) & 0x1F;
  const uint32_t m = h & 0x3FF;
  // Denormals count in steps of 2^-24. Adding two zeros of the same sign keeps -0 negative.
  if (e == 0)
    return std::bit_cast<float>(sign) + (sign ? -1.0f : 1.0f) * std::ldexp(float(m), -24);
  // The mantissa is carried over, so a NaN stays a NaN and infinity stays infinity.
  if (e == 31)
    return std::bit_cast<float>(sign | 0x7F800000 | (m << 13));
  return std::bit_cast<float>(sign | uint32_t(e - 15 + 127) << 23 | (m << 13));
}

cHdrImage::cHdrImage(int w, int h)
{
  // A side outside 1 to kMaxSide returns before size or pixels are set; the methods below test
  // IsValid() for this.
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
    return;
  width = w;
  height = h;
  pixels.assign(size_t(w) * size_t(h), HdrPixel{});
}

void cHdrImage::ClearColours()
{
  // Only the colour word is reset; 0 decodes to black.
  for (auto &p : pixels)
    p.rgbe = 0;
}

// Decodes and encodes again per pixel, so repeated calls add up truncation losses. Rows are
// independent, which lets them run in parallel.
void cHdrImage::Scale(float factor)
{
#pragma omp parallel for schedule(static)
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float c[3];
      DecodeRgbe(At(x, y).rgbe, c);
      At(x, y).rgbe = EncodeRgbe(c[0] * factor, c[1] * factor, c[2] * factor);
    }
}

void cHdrImage::Contrast(float factor)
{
#pragma omp parallel for schedule(static)
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float c[3];
      DecodeRgbe(At(x, y).rgbe, c);
      // Stretches about 0.5: with factor 2, 0.75 becomes 1.0 and 0.1 becomes -0.3, which
      // EncodeRgbe stores as 0. Results above 1 are kept.
      for (float &v : c)
        v = (v - 0.5f) * factor + 0.5f;
      At(x, y).rgbe = EncodeRgbe(c[0], c[1], c[2]);
    }
}

bool cHdrImage::ToDIB(cDIBDC &dib, bool rgbOrder) const
{
  if (!IsValid() || !dib.Create(width, height))
    return false;
  uint8_t *bytes = dib.Pixels();
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by the stride, which can exceed 3 x width because of padding.
    uint8_t *row = bytes + size_t(y) * size_t(dib.Stride());
    for (int x = 0; x < width; ++x) {
      float c[3];
      DecodeRgbe(At(x, y).rgbe, c);
      // Cut at 1 and truncated: 0.5 gives 127, and 3.0 gives 255.
      const uint8_t r = uint8_t(std::min(c[0], 1.0f) * 255), g = uint8_t(std::min(c[1], 1.0f) * 255),
                    b = uint8_t(std::min(c[2], 1.0f) * 255);
      row[3 * x + 0] = rgbOrder ? r : b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = rgbOrder ? b : r;
    }
  }
  return true;
}

// Fills an image that already has the DIB's size and never resizes. Bytes are read blue first,
// matching ToDIB with rgbOrder false.
bool cHdrImage::FromDIB(const cDIBDC &dib)
{
  if (!IsValid() || dib.Width() != width || dib.Height() != height || dib.IsEmpty())
    return false;
  const uint8_t *bytes = const_cast<cDIBDC &>(dib).Pixels();
  for (int y = 0; y < height; ++y) {
    const uint8_t *row = bytes + size_t(y) * size_t(dib.Stride());
    for (int x = 0; x < width; ++x)
      At(x, y).rgbe = EncodeRgbe(row[3 * x + 2] / 255.0f, row[3 * x + 1] / 255.0f, row[3 * x] / 255.0f);
  }
  return true;
}

bool cHdrImage::SaveJpeg(const std::string &path) const
{
  cDIBDC dib;
  if (!ToDIB(dib, false))
    return false;
  cJPEG jpeg;
  if (!jpeg.EncodeRGB(width, height, dib.Pixels(), false))
    return false;
  return jpeg.SaveFile(path);
}

bool cHdrImage::SaveRadiance(const std::string &path) const
{
  if (!IsValid())
    return false;
  char header[96];
  // The size line announces rows from top to bottom, hence the loop from height - 1 down.
  const int n = std::snprintf(header, sizeof header, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n", height,
                              width);
  std::string bytes(header, size_t(n));
  bytes.reserve(bytes.size() + size_t(width) * size_t(height) * 4);
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      const uint32_t w = At(x, y).rgbe;
      // Highest byte first gives red, green, blue, exponent on any byte order. Pixels are written
      // flat; since EncodeRgbe makes the largest mantissa of a non-black pixel at least 128, its
      // words cannot look like a run-length marker.
      for (int shift : {24, 16, 8, 0})
        bytes.push_back(char(uint8_t(w >> shift)));
    }
  // Replaced whole: a failed write leaves the previous picture, and a reader never sees half one.
  return mdlt::ReplaceFileAtomically(path, bytes);
}

void DrawHdrImage(const cHdrImage &image, int mask)
{
  cDIBDC dib;
  if (!image.ToDIB(dib, true))
    return;
  glFinish();
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  for (GLenum cap : {GL_COLOR_LOGIC_OP, GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_DITHER, GL_LIGHTING,
                     GL_TEXTURE_2D, GL_CULL_FACE})
    glDisable(cap);
  glShadeModel(GL_FLAT);
  // Bits 0, 1 and 2 of the mask let red, green and blue through; destination alpha is never
  // written.
  glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, GL_FALSE);
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  BeginOverlay2D();
  // The width alone sets the zoom, for both directions: an 800-pixel image in a 1600-pixel
  // viewport is drawn at 2.
  const float zoom = float(viewport[2]) / float(image.Width());
  glPixelZoom(zoom, zoom);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDrawPixels(image.Width(), image.Height(), GL_RGB, GL_UNSIGNED_BYTE, dib.Pixels());
  glPixelZoom(1, 1);
  glPopAttrib();
  // Opens all four channels after the pop, whatever the mask was before the call.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

const std::string &RenderedImagePath()
{
  // Static because a reference is returned. The text is rebuilt at every call, and a directory
  // that cannot be created is not reported here.
  static std::string path;
  std::error_code error;
  const std::filesystem::path dir = mdlt::UserDataDir();
  std::filesystem::create_directories(dir, error);
  path = (dir / "rndr.jpg").string();
  return path;
}
