// Pictures decoded from image files and bytes: the stand-in for the system picture object that images and textures draw from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A decoded picture. Its natural size is what the file declares; the pixels may have been decoded
// at a reduced size (a large JPEG for a texture that needs fewer pixels).
struct cPicture {
  int width = 0;          // natural size in pixels
  int height = 0;
  int widthHimetric = 0;  // physical size in 0.01 mm, as the decoder reports it
  int heightHimetric = 0;
  // The pixels: rows top-down, blue, green, red, alpha bytes, PixelWidth() × PixelHeight().
  std::vector<uint8_t> bgra;
  int pixelWidth = 0;     // size of `bgra` when decoded reduced; 0: the natural size
  int pixelHeight = 0;

  int PixelWidth() const { return pixelWidth > 0 ? pixelWidth : width; }
  int PixelHeight() const { return pixelHeight > 0 ? pixelHeight : height; }
};

// Image files above this size are refused (with an error box naming the file).
inline constexpr uint64_t kMaxPictureFileBytes = 20971520; // 20 MiB
// Decoded pictures beyond this many pixels are refused before anything is allocated.
inline constexpr uint64_t kMaxPicturePixels = 1ull << 26; // 8192 × 8192

// The size a consumer will draw a picture at, given its natural size: a decoder that can decode
// reduced (JPEG) decodes no more than that. An empty function: the natural size.
using cPictureFit = std::function<void(int naturalWidth, int naturalHeight, int &width, int &height)>;

// The bytes of a whole image file when it opens and its size lies in minBytes..maxBytes; nullopt
// otherwise (`sizeRefused` says whether the size was the reason) or when memory runs out.
std::optional<std::vector<uint8_t>> ReadImageFileBytes(const std::string &path, uint64_t minBytes, uint64_t maxBytes,
                                                       bool *sizeRefused = nullptr);

// Reads an image file and decodes it. Null when the file cannot be read or decoded; `error` then
// says why in a sentence naming the file (missing or not a regular file, empty, cut short, over
// 20 MiB, not a picture, too many pixels), for the command that asked to show. It shows nothing.
std::unique_ptr<cPicture> LoadPictureFile(const std::string &path, const cPictureFit &fit = {},
                                          std::string *error = nullptr);

// Decodes image file bytes (JPEG through libjpeg, the other raster formats through the image
// readers); null when they are not a picture of a known format, the picture is too large, or
// memory runs out (a trace line says why). Never throws.
// `error` gets the decoder's reason.
std::unique_ptr<cPicture> DecodePictureBytes(const uint8_t *bytes, size_t size, const cPictureFit &fit = {},
                                             std::string *error = nullptr);

// True when the bytes decode as a picture of a known format (what a document may embed as a
// texture image).
bool IsPictureBytes(const uint8_t *bytes, size_t size);
