// JPEG bytes: encoding through libjpeg-turbo into a growing buffer, decoding through the picture decoder.
#include "cJPEG.h"
#include "FileAccess.h"

#include "GlCurrentContext.h"
#include "JpegCodec.h"
#include "PictureFile.h"
#include "cDIBDC.h"

#include <epoxy/gl.h>

#include <GL/glu.h>

#include <cstdlib>
#include <fstream>

namespace {

constexpr int kQuality = 90;

// First step of both decoding methods. A null picture from the decoder and a DIB that cannot take
// the picture both end as false, so callers need one check only.
bool DecodeToDib(const std::vector<uint8_t> &bytes, cDIBDC &dib)
{
  const std::unique_ptr<cPicture> picture = DecodePictureBytes(bytes.data(), bytes.size(), cDIBDC::Fit(false));
  return picture && dib.LoadPicture(*picture, false);
}

} // namespace

bool cJPEG::EncodeRGB(int width, int height, const uint8_t *pixels, bool withAlpha)
{
  // The old picture goes before the arguments are checked, so each false return leaves the object
  // empty. For the same reason pixels must not point into this object's own bytes.
  bytes.clear();
  const int rowsCount = std::abs(height);
  if (!pixels || width <= 0 || rowsCount == 0)
    return false;
  mdlt::cJpegRows rows;
  rows.width = width;
  rows.height = rowsCount;
  std::vector<uint8_t> scratch;
  if (!withAlpha) {
    rows.pixels = pixels;
    // Rounds the row up to a multiple of 4 bytes, as DIB rows are padded: a width of 5 gives 15
    // bytes of pixels, and (15 + 3) & ~3 makes 16.
    rows.stride = (size_t(width) * 3 + 3) & ~size_t(3);
    rows.components = 3;
    rows.bottomUp = true;
  } else {
    // Blue, green, red, alpha become red, green, blue, 0; a top-down image is turned bottom-up.
    const size_t rowBytes = size_t(width) * 4;
    scratch.resize(rowBytes * size_t(rowsCount));
    for (int y = 0; y < rowsCount; ++y) {
      const uint8_t *src = pixels + size_t(y) * rowBytes;
      // With a height of -3, source row 0 lands in row 2 and row 2 in row 0. A positive height
      // keeps the order, so the encoder gets bottom-up rows either way.
      uint8_t *dst = scratch.data() + size_t(height < 0 ? rowsCount - 1 - y : y) * rowBytes;
      for (int x = 0; x < width; ++x) {
        dst[4 * x] = src[4 * x + 2];
        dst[4 * x + 1] = src[4 * x + 1];
        dst[4 * x + 2] = src[4 * x];
        dst[4 * x + 3] = 0;
      }
    }
    rows.pixels = scratch.data();
    rows.stride = rowBytes;
    rows.components = 4;
    rows.bottomUp = true;
  }
  std::vector<uint8_t> encoded;
  if (!mdlt::EncodeJpeg(rows, kQuality, encoded))
    return false;
  bytes = std::move(encoded);
  return true;
}

bool cJPEG::DecodeToPixels(std::vector<uint8_t> &out, int &width, int &height) const
{
  if (bytes.empty())
    return false;
  cDIBDC dib;
  if (!DecodeToDib(bytes, dib))
    return false;
  const uint8_t *key = dib.Row(0);
  const auto near = [&](const uint8_t *p) {
    // The limit is exclusive and holds for each channel alone: a difference of 19 in all three
    // still counts as background, while 20 in a single one makes the pixel opaque.
    return std::abs(p[0] - key[0]) < 20 && std::abs(p[1] - key[1]) < 20 && std::abs(p[2] - key[2]) < 20;
  };
  const int w = dib.Width(), h = dib.Height();
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t *p = dib.Row(y) + 3 * x;
      uint8_t *q = pixels.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
      q[3] = near(p) ? 0 : 255;
    }
  // The outputs change only here, after the decoding has succeeded; on a false return the caller's
  // buffer and sizes are as they were.
  out = std::move(pixels);
  width = w;
  height = h;
  return true;
}

bool cJPEG::DecodeForTexture(std::vector<uint8_t> &out, int &width, int &height, bool withAlpha) const
{
  if (bytes.empty()) {
    width = height = 0;
    return false;
  }
  // LoadFile and SetBytes take any bytes unchecked, so the header is tested here before the whole
  // picture is decoded.
  if (!mdlt::ReadJpegHeader(bytes.data(), bytes.size()))
    return false;
  std::vector<uint8_t> buffer;
  int w = 0, h = 0;
  if (withAlpha) {
    if (!DecodeToPixels(buffer, w, h))
      return false;
  } else {
    cDIBDC dib;
    if (!DecodeToDib(bytes, dib))
      return false;
    w = dib.Width();
    h = dib.Height();
    // Copies whole strides, row padding included. The scaling below reads these rows with an
    // alignment of 4.
    buffer.assign(dib.Pixels(), dib.Pixels() + size_t(dib.Stride()) * size_t(h));
  }
  // Stays 0 when there is no context, so a picture with sides of at least 1 fails the size test
  // below and reaches the second context check.
  GLint glMax = 0;
  if (mdlt::CurrentGlContext())
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glMax);
  if (GlTakesAnyTextureSize() && w <= glMax && h <= glMax) {
    out = std::move(buffer);
    width = w;
    height = h;
    return true;
  }
  if (!mdlt::CurrentGlContext())
    return false; // gluScaleImage needs a context
  const int sw = TexturePowerOfTwo(w), sh = TexturePowerOfTwo(h);
  // The 24-bit size must include the row padding that the pack alignment of 4 makes GLU write: 2
  // pixels are 6 bytes but take 8. Without it the last rows would run past the buffer.
  const size_t scaledBytes = withAlpha ? size_t(sw) * size_t(sh) * 4 : ((size_t(sw) * 3 + 3) & ~size_t(3)) * size_t(sh);
  std::vector<uint8_t> scaled(scaledBytes);
  // Saves the caller's pixel store settings, since the two alignments set next would otherwise
  // stay changed for later transfers.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const GLenum format = withAlpha ? GL_BGRA : GL_BGR;
  const int result = gluScaleImage(format, w, h, GL_UNSIGNED_BYTE, buffer.data(), sw, sh, GL_UNSIGNED_BYTE, scaled.data());
  glPopClientAttrib();
  // The outputs are replaced before the scaling result is looked at, so on an error from GLU the
  // caller must go by the return value and not by a filled buffer.
  out = std::move(scaled);
  width = sw;
  height = sh;
  return result == 0;
}

bool cJPEG::LoadFile(const std::string &path)
{
  if (!mdlt::StatFile(path)) // a FIFO or a device would block the open or never end
    return false;
  // Opening at the end lets tellg give the file size; the seek to 0 below must come before the
  // read.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file)
    return false;
  const std::streamoff size = file.tellg();
  if (size < 0)
    return false;
  std::vector<uint8_t> data(static_cast<size_t>(size));
  file.seekg(0);
  // An empty file skips the read and loads successfully as no bytes. A short read fails while the
  // old bytes are still in place.
  if (size > 0 && !file.read(reinterpret_cast<char *>(data.data()), size))
    return false;
  bytes = std::move(data);
  return true;
}

bool cJPEG::SaveFile(const std::string &path) const
{
  if (bytes.empty())
    return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file)
    return false;
  file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  // Closing flushes the buffered rest, so a late write error such as a full disk shows in the fail
  // test that follows.
  file.close();
  return !file.fail();
}

bool cJPEG::CopyFrom(const cJPEG &other)
{
  bytes = other.bytes;
  return true;
}
