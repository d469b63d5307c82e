// Reading image files into pictures.
#include "PictureFile.h"
#include "FileAccess.h"

#include "ImageIO.h"
#include "JpegCodec.h"
#include "TraceOutput.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

namespace {

// Decodes a JPEG in two passes: with a fit, the header is read first for the natural size, and the
// fit turns that into the size the decoder has to deliver. The codec returns 24-bit DIB rows,
// which are copied out as top-down BGRA. An allocation failure here is caught by
// DecodePictureBytes.
std::unique_ptr<cPicture> DecodeJpegPicture(const uint8_t *bytes, size_t size, const cPictureFit &fit,
                                            std::string *why)
{
  mdlt::cJpegDecodeLimits limits;
  limits.maxPixels = kMaxPicturePixels;
  if (fit) {
    const std::optional<mdlt::cJpegHeader> header = mdlt::ReadJpegHeader(bytes, size);
    if (!header) {
      if (why)
        *why = "its JPEG header cannot be read";
      return nullptr;
    }
    fit(header->width, header->height, limits.needWidth, limits.needHeight);
    // Never ask for nothing: 0 would mean the natural size.
    limits.needWidth = std::max(limits.needWidth, 1);
    limits.needHeight = std::max(limits.needHeight, 1);
  }
  mdlt::cJpegPicture jpeg;
  std::string error;
  if (!mdlt::DecodeJpeg(bytes, size, jpeg, limits, &error)) {
    TracePrintf("Picture not decoded: %s\n", error.c_str());
    if (why)
      *why = error;
    return nullptr;
  }
  auto picture = std::make_unique<cPicture>();
  const int w = jpeg.width, h = jpeg.height;
  // Each DIB row is padded to a multiple of 4 bytes: 5 pixels take 15 bytes, so (15 + 3) & ~3
  // gives a stride of 16, while 4 pixels take 12 and stay at 12.
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  // The natural size comes from the header even when fewer pixels were decoded. When both sizes
  // agree, pixelWidth and pixelHeight stay 0 and PixelWidth() and PixelHeight() fall back to it.
  picture->width = jpeg.header.width;
  picture->height = jpeg.header.height;
  if (w != picture->width || h != picture->height) {
    picture->pixelWidth = w;
    picture->pixelHeight = h;
  }
  picture->widthHimetric = jpeg.header.WidthHimetric();
  picture->heightHimetric = jpeg.header.HeightHimetric();
  picture->bgra.resize(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y) {
    const uint8_t *src = jpeg.dib.data() + size_t(h - 1 - y) * stride; // DIB rows are bottom-up
    uint8_t *dst = picture->bgra.data() + size_t(y) * size_t(w) * 4;
    for (int x = 0; x < w; ++x) {
      dst[4 * x] = src[3 * x];
      dst[4 * x + 1] = src[3 * x + 1];
      dst[4 * x + 2] = src[3 * x + 2];
      // The source has three bytes a pixel and no alpha, so every pixel is made opaque.
      dst[4 * x + 3] = 255;
    }
  }
  return picture;
}

} // namespace

std::unique_ptr<cPicture> DecodePictureBytes(const uint8_t *bytes, size_t size, const cPictureFit &fit,
                                             std::string *why)
{
  if (!bytes || size < 4) {
    if (why)
      *why = "it is too short to be a picture";
    return nullptr;
  }
  try {
    // FF D8 is the marker that starts a JPEG stream. The length check above makes both bytes
    // readable.
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
      return DecodeJpegPicture(bytes, size, fit, why);
    std::string error;
    // Never ask for nothing: 0 would mean the natural size.
    const mdlt::cImageFit imageFit = !fit ? mdlt::cImageFit() : [&fit](int nw, int nh, int &w, int &h) {
      // Capturing `fit` by reference holds because the wrapper is only used while this call runs.
      // An empty `fit` is not wrapped, since calling it would throw std::bad_function_call.
      fit(nw, nh, w, h);
      w = std::max(w, 1);
      h = std::max(h, 1);
    };
    std::optional<mdlt::cDecodedImage> image = mdlt::DecodeImageBytes(bytes, size, &error, kMaxPicturePixels, imageFit);
    if (!image) {
      TracePrintf("Picture not decoded: %s\n", error.c_str());
      if (why)
        *why = error;
      return nullptr;
    }
    auto picture = std::make_unique<cPicture>();
    // A natural size of 0 or less falls back to the decoded one. A 4000 × 3000 image decoded at
    // 1000 × 750 gets width 4000 and pixelWidth 1000; without a natural size, width is 1000 and
    // pixelWidth stays 0.
    picture->width = image->naturalWidth > 0 ? image->naturalWidth : image->width;
    picture->height = image->naturalHeight > 0 ? image->naturalHeight : image->height;
    if (image->width != picture->width || image->height != picture->height) {
      picture->pixelWidth = image->width;
      picture->pixelHeight = image->height;
    }
    picture->widthHimetric = image->widthHimetric;
    picture->heightHimetric = image->heightHimetric;
    picture->bgra = std::move(image->bgra);
    return picture;
  } catch (const std::bad_alloc &) {
    TracePrintf("Picture not decoded: not enough memory\n");
    if (why)
      *why = "not enough memory to decode it";
    return nullptr;
  }
}

// Runs a real decode and drops the result, so running out of memory also answers false. The reason
// goes to the trace alone.
bool IsPictureBytes(const uint8_t *bytes, size_t size)
{
  // The smallest decode that still reads every byte of the picture.
  const cPictureFit tiny = [](int, int, int &w, int &h) { w = h = 1; };
  return DecodePictureBytes(bytes, size, tiny) != nullptr;
}

std::optional<std::vector<uint8_t>> ReadImageFileBytes(const std::string &path, uint64_t minBytes, uint64_t maxBytes,
                                                       bool *sizeRefused)
{
  // Cleared first, so that a file that is missing or does not open is not reported as refused for
  // its size.
  if (sizeRefused)
    *sizeRefused = false;
  if (!mdlt::StatFile(path)) // a FIFO or a device would block the open or never end
    return std::nullopt;
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file)
    return std::nullopt;
  // The file was opened at its end, so the position is its size.
  const std::streamoff size = file.tellg();
  // The sign is tested before the casts, as a negative size would turn into a huge unsigned one.
  // Both bounds are inclusive.
  if (size < 0 || uint64_t(size) < minBytes || uint64_t(size) > maxBytes) {
    if (sizeRefused)
      *sizeRefused = true;
    return std::nullopt;
  }
  try {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // Back from the end to the start; a read that comes up short then fails and yields nullopt.
    file.seekg(0);
    if (!file.read(reinterpret_cast<char *>(bytes.data()), size))
      return std::nullopt;
    return bytes;
  } catch (const std::bad_alloc &) {
    TracePrintf("Picture not read: not enough memory for %s\n", path.c_str());
    return std::nullopt;
  }
}

// Each failing branch leaves its reason in `why` and `picture` null, and the block at the end
// builds the message from it. An oversized file has a message of its own and returns early.
std::unique_ptr<cPicture> LoadPictureFile(const std::string &path, const cPictureFit &fit, std::string *error)
{
  std::string why;
  std::unique_ptr<cPicture> picture;
  const std::optional<mdlt::FileStamp> stamp = mdlt::StatFile(path);
  if (!stamp) {
    // The overload taking an error code does not throw when the lookup fails; it returns false,
    // which reads as a missing file.
    std::error_code ignored;
    why = std::filesystem::exists(path, ignored) ? "it is not a regular file" : "it does not exist";
  } else if (stamp->size == 0) {
    why = "it is empty";
  } else if (stamp->size > kMaxPictureFileBytes) {
    const std::string text = "Too big bitmap file (max. 20 MB) [" + path + "] please reduce DPI";
    TracePrintf("%s\n", text.c_str());
    if (error)
      *error = text;
    return nullptr;
  } else {
    bool sizeRefused = false;
    // The size is checked again on the opened file, which may have changed since StatFile. A file
    // of 1 to 7 bytes gets past the empty test and is refused here as too short.
    const std::optional<std::vector<uint8_t>> bytes = ReadImageFileBytes(path, 8, kMaxPictureFileBytes, &sizeRefused);
    if (!bytes)
      why = sizeRefused ? "it is too short to be a picture" : "it cannot be read";
    else if (!(picture = DecodePictureBytes(bytes->data(), bytes->size(), fit, &why)) && why.empty())
      why = "it is not a picture of a known format";
  }
  if (!picture) {
    const std::string text = "The picture file [" + path + "] cannot be used: " + why + ".";
    TracePrintf("%s\n", text.c_str());
    if (error)
      *error = text;
  }
  return picture;
}
