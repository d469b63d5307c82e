// JPEG bytes in memory through libjpeg-turbo: baseline encoding of DIB-shaped rows, header reading and decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mdlt {

// Rows handed to the encoder. `pixels` points at the first row in memory; each row starts
// `stride` bytes after the previous one. Three components are blue, green, red (a 24-bit DIB);
// four components are red, green, blue and an ignored fourth byte. With `bottomUp` the first
// row in memory is the bottom of the picture (DIB order); the JPEG is always upright.
struct cJpegRows {
  const uint8_t *pixels = nullptr;
  int width = 0;
  int height = 0;
  size_t stride = 0;
  int components = 3; // 3 (BGR) or 4 (RGBX)
  bool bottomUp = true;
};

struct cJpegHeader {
  int width = 0;
  int height = 0;
  int components = 0; // 1 grey, 3 colour, 4 CMYK
};

// Baseline JPEG with 2x2 chroma subsampling (4:2:0) at `quality` into a buffer that grows with
// the picture. False (with `error`) on bad arguments or when libjpeg reports an error.
bool EncodeJpeg(const cJpegRows &rows, int quality, std::vector<uint8_t> &out, std::string *error = nullptr);

// The size and component count of JPEG bytes; nullopt when they are not a readable JPEG header.
std::optional<cJpegHeader> ReadJpegHeader(const uint8_t *bytes, size_t size);

// Decodes JPEG bytes into 24-bit DIB rows: blue, green, red, bottom-up, rows padded to 4 bytes.
// False (with `error`) for bytes that are not a JPEG or a picture larger than `maxPixels`.
bool DecodeJpegToDib(const uint8_t *bytes, size_t size, std::vector<uint8_t> &dib, int &width, int &height,
                     std::string *error = nullptr, uint64_t maxPixels = 1ull << 28);

} // namespace mdlt
