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
  // The resolution of the JFIF header: unit 0 none (only an aspect), 1 dots per inch, 2 dots per
  // centimetre; densities 0 when the file has no JFIF header.
  int densityUnit = 0;
  int xDensity = 0;
  int yDensity = 0;
  // Physical size in 0.01 mm from the resolution; 96 dots per inch when the file gives none.
  int WidthHimetric() const;
  int HeightHimetric() const;
};

// Baseline JPEG with 2x2 chroma subsampling (4:2:0) at `quality` into a buffer that grows with
// the picture. False (with `error`) on bad arguments or when libjpeg reports an error.
bool EncodeJpeg(const cJpegRows &rows, int quality, std::vector<uint8_t> &out, std::string *error = nullptr);

// The size, component count and resolution of JPEG bytes; nullopt when they are not a readable
// JPEG header.
std::optional<cJpegHeader> ReadJpegHeader(const uint8_t *bytes, size_t size);

// What a decode may cost. Outside files may declare any size in a few hundred bytes, so the
// decoder checks the size before it allocates and stops at the end of the data.
struct cJpegDecodeLimits {
  uint64_t maxPixels = 1ull << 26;        // of the decoded picture (8192 × 8192)
  uint64_t maxNaturalPixels = 1ull << 30; // as the header declares it (32768 × 32768)
  // The consumer draws the picture at no more than this many pixels: the picture is decoded at the
  // smallest of the scales 1/8 … 8/8 that still gives at least these sizes (0: the natural size).
  int needWidth = 0;
  int needHeight = 0;
  long maxWorkMemory = 256l << 20; // libjpeg's own buffers (progressive pictures keep every coefficient)
  int maxScans = 500;              // progressive scans (each one passes over the whole picture)
};

// A decoded JPEG: 24-bit DIB rows (blue, green, red, bottom-up, padded to 4 bytes) of
// width × height pixels, possibly reduced from the header's natural size.
struct cJpegPicture {
  cJpegHeader header;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> dib;
};

// Decodes JPEG bytes. False (with `error`, `out` untouched) for bytes that are not a JPEG, CMYK
// pictures, a decoded size above the limit, data that ends before the picture does, and any
// libjpeg error (memory included). Never throws.
bool DecodeJpeg(const uint8_t *bytes, size_t size, cJpegPicture &out, const cJpegDecodeLimits &limits = {},
                std::string *error = nullptr);

} // namespace mdlt
