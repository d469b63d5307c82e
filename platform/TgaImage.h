// The 32-bit pictures of the programs (blue, green, red, alpha bytes, rows top-down): their own
// TGA reader and writer, the writer a file name asks for, and the row flip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace mdlt {

// Answers the pixel buffer (width x height x 4 bytes) for a picture of that size, or null to
// refuse it.
using cPixelAllocator = std::function<uint8_t *(int width, int height)>;

// An uncompressed TGA (types 1 and 2, depths 8, 24 and 32) from the bytes of a whole file, as
// top-down rows into the buffer `allocate` gives. The id field and a colour map are skipped;
// with `useColourMap` an 8-bit type 1 reads its pixels through the map (entries of 3 bytes or
// more, an index beyond it taking the last entry), otherwise 8-bit pixels are grey. The sizes the
// header declares are checked against the bytes present before `allocate` is called: false for a
// short file, another type or depth, a zero size, or a refused buffer.
bool ReadTgaPixels(const uint8_t *bytes, size_t size, bool useColourMap, const cPixelAllocator &allocate);

// The bytes of a 32-bit top-down TGA file of the picture: header, pixels, and the footer with
// "TRUEVISION-XFILE.". Empty for no pixels or a side beyond 65535.
std::string TgaFileBytes(const uint8_t *bgra, int width, int height);

// The writer a file name asks for by the first of ".bmp"/".BMP", ".gif"/".GIF", ".jpg"/".JPG",
// ".png"/".PNG", ".tga"/".TGA", ".tif"/".TIF" found anywhere in it: "BMP", "GIF", "JPEG", "PNG",
// "TGA" or "TIFF"; null when none is there (".jpeg", mixed case).
const char *ImageWriterForName(const std::string &fileName);

// Reverses the order of `rows` rows of `rowBytes` bytes.
void FlipRows(uint8_t *pixels, size_t rowBytes, int rows);

} // namespace mdlt
