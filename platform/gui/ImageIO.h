// Image files and bytes through Qt's image readers and writers (PNG, BMP, GIF, JPEG, TIFF where a plug-in exists).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <vector>

namespace mdlt {

// A decoded picture: rows top-down, 4 bytes per pixel in blue, green, red, alpha order, no padding.
struct cDecodedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
  // Physical size in 0.01 mm from the file's resolution; 96 dots per inch when the file gives none.
  int widthHimetric = 0;
  int heightHimetric = 0;
  // The size the file declares when the pixels were decoded reduced; 0 otherwise.
  int naturalWidth = 0;
  int naturalHeight = 0;
};

// Decodes image file bytes of a raster format Qt reads (BMP, PNG, GIF, ICO, JPEG, and TIFF, TGA,
// WebP where a reader exists; never text formats such as XPM or SVG); nullopt (with `error`) when
// they are not such a picture, or the picture has more than `maxPixels` pixels (checked before
// the picture is allocated), or memory runs out. Never throws. `fit` (when given) answers, from
// the declared size, the size the consumer needs: when smaller, the pixels come at most that large
// (the nearest pixel of the picture for each) and the natural size is reported beside them.
using cImageFit = std::function<void(int naturalWidth, int naturalHeight, int &width, int &height)>;
std::optional<cDecodedImage> DecodeImageBytes(const uint8_t *bytes, size_t size, std::string *error = nullptr,
                                              uint64_t maxPixels = 1ull << 26, const cImageFit &fit = {});

// Writes `bgra` (top-down rows of `stride` bytes, blue, green, red, alpha) to `path` in `format`
// ("BMP", "GIF", "JPEG", "PNG", "TIFF"). False (with `error`) when Qt has no writer for the format
// or the file cannot be written.
bool SaveImageFile(const std::string &path, const char *format, const uint8_t *bgra, int width, int height,
                   size_t stride, std::string *error = nullptr);
// The same picture as the bytes of the file SaveImageFile would write (nothing is written): for
// a caller that puts the file in place atomically.
bool EncodeImageBytes(std::string *bytes, const char *format, const uint8_t *bgra, int width, int height,
                      size_t stride, std::string *error = nullptr);
// Loads Qt's image plug-ins on the calling thread, once per process. A program that reads or
// writes pictures on a thread of its own calls it first on its main thread: the plug-ins live
// until exit and must not belong to a thread that ends before them (their destruction at exit
// then touches that thread's freed data).
void LoadImageCodecs();

} // namespace mdlt
