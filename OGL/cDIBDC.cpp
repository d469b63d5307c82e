// The 24-bit memory picture: creation, drawing pictures into it with bilinear scaling, texel lookup.
#include "cDIBDC.h"

#include "GlCurrentContext.h"
#include "PictureFile.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Fills a 24-bit bottom-up picture from decoded 32-bit ones, then serves it to drawing devices and
// texel lookups. LoadImageFile decodes with a size hint; LoadPicture picks a size through
// ChooseSize when no pixels exist yet, allocates with Create and resamples the source over white.
// The size helpers consult the current OpenGL context, and the texture limit is cached at its
// first use, so a first call without a context fixes it at 4096.
int g_maxTextureSide = 0; // 0 until read

// Blue, green, red of the picture at (fx, fy) in source pixels (top-down), bilinear, over white.
void SampleOverWhite(const cPicture &p, double fx, double fy, uint8_t out[3])
{
  const int pw = p.PixelWidth(), ph = p.PixelHeight();
  // Keeps edge samples inside the source: enlarging 2 pixels to 4 asks for -0.25 first, which
  // becomes 0.
  fx = std::clamp(fx, 0.0, double(pw - 1));
  fy = std::clamp(fy, 0.0, double(ph - 1));
  const int x0 = int(fx), y0 = int(fy);
  const int x1 = std::min(x0 + 1, pw - 1), y1 = std::min(y0 + 1, ph - 1);
  const double ax = fx - x0, ay = fy - y0;
  const auto at = [&](int x, int y) { return p.bgra.data() + (size_t(y) * size_t(pw) + size_t(x)) * 4; };
  const uint8_t *c00 = at(x0, y0), *c10 = at(x1, y0), *c01 = at(x0, y1), *c11 = at(x1, y1);
  // Alpha is interpolated apart from the colour, which is then blended with white: black at alpha
  // 128 gives 255 * (1 - 128/255) = 127.
  double alpha = (c00[3] * (1 - ax) + c10[3] * ax) * (1 - ay) + (c01[3] * (1 - ax) + c11[3] * ax) * ay;
  alpha /= 255;
  for (int k = 0; k < 3; ++k) {
    const double v = (c00[k] * (1 - ax) + c10[k] * ax) * (1 - ay) + (c01[k] * (1 - ax) + c11[k] * ax) * ay;
    out[k] = uint8_t(std::lround(v * alpha + 255 * (1 - alpha)));
  }
}

} // namespace

int MaxTextureSide()
{
  if (g_maxTextureSide == 0) {
    GLint side = 4096;
    if (mdlt::CurrentGlContext())
      glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    g_maxTextureSide = std::clamp(int(side), 64, 4096);
  }
  return g_maxTextureSide;
}

int TexturePowerOfTwo(int n, int maxSide)
{
  if (n < 3)
    return 2;
  for (int p = 2; p <= maxSide; p *= 2)
    if (p * 2 > n)
      return p;
  return maxSide;
}

int TexturePowerOfTwo(int n) { return TexturePowerOfTwo(n, MaxTextureSide()); }

bool GlTakesAnyTextureSize()
{
  if (!mdlt::CurrentGlContext())
    return false;
  return epoxy_gl_version() >= 20 && epoxy_has_gl_extension("GL_ARB_texture_non_power_of_two");
}

bool cDIBDC::Create(int w, int h)
{
  if (!pixels.empty() && w == width && h == height)
    return true;
  // Releasing first means a refused size or a failed allocation leaves an empty picture with zero
  // sides, not the old one.
  Release();
  if (w < 1 || h < 1 || w > 65536 || h > 65536 || uint64_t(w) * uint64_t(h) > kMaxDibPixels)
    return false;
  // Rounds the row up to a multiple of 4: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives 16.
  const int rowBytes = (w * 3 + 3) & ~3;
  try {
    pixels.assign(size_t(rowBytes) * size_t(h), 0xFF); // white
  } catch (const std::bad_alloc &) {
    return false;
  }
  width = w;
  height = h;
  stride = rowBytes;
  return true;
}

int cDIBDC::Release()
{
  pixels.clear();
  pixels.shrink_to_fit();
  width = height = stride = 0;
  return 1;
}

bool cDIBDC::LoadImageFile(const std::string &path, bool keepNaturalSize)
{
  // A picture already here keeps its size: the decode then needs that many pixels.
  cPictureFit fit = Fit(keepNaturalSize);
  if (!pixels.empty())
    fit = [w = width, h = height](int, int, int &fw, int &fh) { fw = w, fh = h; };
  const std::unique_ptr<cPicture> picture = LoadPictureFile(path, fit);
  return picture && LoadPicture(*picture, keepNaturalSize);
}

void cDIBDC::ChooseSize(int nw, int nh, bool keepNaturalSize, int &w, int &h)
{
  GLint glMax = 0;
  if (mdlt::CurrentGlContext())
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glMax);
  if (glMax <= 0)
    glMax = MaxTextureSide(); // no context: never larger than a texture could be
  w = nw;
  h = nh;
  // One side over half the limit reduces both: with a limit of 4096, 3000 x 500 becomes 2048 x
  // 256.
  if (nw > glMax / 2 || nh > glMax / 2 || (!keepNaturalSize && !GlTakesAnyTextureSize())) {
    w = TexturePowerOfTwo(nw);
    h = TexturePowerOfTwo(nh);
  }
}

std::function<void(int, int, int &, int &)> cDIBDC::Fit(bool keepNaturalSize)
{
  // Captures only the flag, so the returned function does not depend on any cDIBDC staying alive.
  return [keepNaturalSize](int nw, int nh, int &w, int &h) { ChooseSize(nw, nh, keepNaturalSize, w, h); };
}

bool cDIBDC::LoadPicture(const cPicture &picture, bool keepNaturalSize)
{
  const int pw = picture.PixelWidth(), ph = picture.PixelHeight();
  if (picture.width < 1 || picture.height < 1 || pw < 1 || ph < 1 ||
      picture.bgra.size() < size_t(pw) * size_t(ph) * 4)
    return false;
  if (pixels.empty()) {
    int w = 0, h = 0;
    // The size comes from the picture's nominal dimensions, while sampling below scales by its
    // decoded pixel counts, which a reduced decode can make smaller.
    ChooseSize(picture.width, picture.height, keepNaturalSize, w, h);
    if (!Create(w, h))
      return false;
    naturalWidth = picture.width;
    naturalHeight = picture.height;
    widthHimetric = picture.widthHimetric;
    heightHimetric = picture.heightHimetric;
  }
  // Pixel centres map onto pixel centres; the picture fills the DIB upright.
  const double sx = double(pw) / width, sy = double(ph) / height;
  for (int y = 0; y < height; ++y) {
    uint8_t *row = Row(height - 1 - y); // y counts from the top here
    // The half-pixel shifts align centres: shrinking 4 rows to 2 gives a scale of 2, so row 0
    // samples at 0.5 and row 1 at 2.5.
    const double fy = (y + 0.5) * sy - 0.5;
    for (int x = 0; x < width; ++x)
      SampleOverWhite(picture, (x + 0.5) * sx - 0.5, fy, row + 3 * x);
  }
  return true;
}

void cDIBDC::TexelAt(double u, double v, float rgb[3]) const
{
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (pixels.empty())
    return;
  // NaN or an infinity would make the index below meaningless.
  if (!std::isfinite(u))
    u = 0;
  if (!std::isfinite(v))
    v = 0;
  // Keeps the fractional part, so -0.25 wraps to 0.75. A tiny negative value can round to exactly
  // 1.0, which the checks below send back to index 0.
  u -= std::floor(u);
  v -= std::floor(v);
  int column = int(width * u), row = int(height * v);
  if (column >= width)
    column = 0;
  if (row >= height)
    row = 0;
  const uint8_t *p = Row(row) + 3 * column;
  rgb[0] = p[2] * 0.003921569f;
  rgb[1] = p[1] * 0.003921569f;
  rgb[2] = p[0] * 0.003921569f;
}

int cDIBDC::DrawScaled(cDibDevice &device, int x, int y, float factor) const
{
  const double w = double(width) * factor, h = double(height) * factor;
  // Checked before the casts, since converting a double outside the range of int is undefined. A
  // negative factor passes and mirrors the picture.
  if (!std::isfinite(w) || !std::isfinite(h) || std::fabs(w) > 1e8 || std::fabs(h) > 1e8)
    return 0;
  return DrawStretched(device, x, y, int(w), int(h));
}

int cDIBDC::DrawStretched(cDibDevice &device, int x, int y, int w, int h) const
{
  if (pixels.empty() || w == 0 || h == 0)
    return 0;
  return device.StretchDib(x, y, w, h, *this);
}
