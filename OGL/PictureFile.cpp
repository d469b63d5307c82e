// Reading image files into pictures.
#include "PictureFile.h"

#include "ImageIO.h"
#include "JpegCodec.h"
#include "ShellErrorBox.h"

#include <cstdio>
#include <fstream>

namespace {

// Pictures beyond this many pixels are refused rather than allocated (a 16384-pixel square).
constexpr uint64_t kMaxPicturePixels = 1ull << 28;

void ShowTooBig(const std::string &path)
{
  char text[600];
  std::snprintf(text, sizeof text, "Too big bitmap file (max. 20 MB) [%s] please reduce DPI", path.c_str());
  ShellErrorBox(text);
}

} // namespace

std::unique_ptr<cPicture> DecodePictureBytes(const uint8_t *bytes, size_t size)
{
  if (!bytes || size < 4)
    return nullptr;
  auto picture = std::make_unique<cPicture>();
  if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
    std::vector<uint8_t> dib;
    int w = 0, h = 0;
    if (!mdlt::DecodeJpegToDib(bytes, size, dib, w, h, nullptr, kMaxPicturePixels))
      return nullptr;
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    picture->width = w;
    picture->height = h;
    picture->bgra.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
      const uint8_t *src = dib.data() + size_t(h - 1 - y) * stride; // DIB rows are bottom-up
      uint8_t *dst = picture->bgra.data() + size_t(y) * size_t(w) * 4;
      for (int x = 0; x < w; ++x) {
        dst[4 * x] = src[3 * x];
        dst[4 * x + 1] = src[3 * x + 1];
        dst[4 * x + 2] = src[3 * x + 2];
        dst[4 * x + 3] = 255;
      }
    }
    // JPEG files rarely carry a trustworthy resolution: 96 dots per inch.
    picture->widthHimetric = int(w * 2540.0 / 96 + 0.5);
    picture->heightHimetric = int(h * 2540.0 / 96 + 0.5);
    return picture;
  }
  std::optional<mdlt::cDecodedImage> image = mdlt::DecodeImageBytes(bytes, size, nullptr, kMaxPicturePixels);
  if (!image)
    return nullptr;
  picture->width = image->width;
  picture->height = image->height;
  picture->widthHimetric = image->widthHimetric;
  picture->heightHimetric = image->heightHimetric;
  picture->bgra = std::move(image->bgra);
  return picture;
}

std::unique_ptr<cPicture> LoadPictureFile(const std::string &path)
{
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file)
    return nullptr;
  const std::streamoff size = file.tellg();
  if (size < 8 || uint64_t(size) > kMaxPictureFileBytes) {
    ShowTooBig(path);
    return nullptr;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char *>(bytes.data()), size))
    return nullptr;
  return DecodePictureBytes(bytes.data(), bytes.size());
}
