// The TGA reader and writer of the 32-bit pictures, and the writer chosen by a file name.
#include "TgaImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace mdlt {

namespace {

constexpr size_t kTgaHeaderBytes = 18;
constexpr char kTgaFooterSignature[] = "TRUEVISION-XFILE.";

// Built from single bytes, so neither alignment nor the host's byte order matters: 0x80 0x02 gives
// 640.
uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

} // namespace

bool ReadTgaPixels(const uint8_t *bytes, size_t size, bool useColourMap, const cPixelAllocator &allocate)
{
  if (!bytes || size < kTgaHeaderBytes)
    return false;
  const uint8_t *header = bytes;
  const int idLength = header[0], mapType = header[1], type = header[2];
  const int mapLength = Le16(header + 5), mapEntryBits = header[7];
  const int w = Le16(header + 12), h = Le16(header + 14), depth = header[16], descriptor = header[17];
  if ((type != 1 && type != 2) || (depth != 8 && depth != 24 && depth != 32) || w == 0 || h == 0)
    return false;
  // Bits round up to whole bytes: 15 bits take 2, 24 take 3.
  const uint64_t mapEntryBytes = uint64_t(mapEntryBits + 7) / 8;
  const uint64_t mapStart = kTgaHeaderBytes + uint64_t(idLength);
  // The map's bytes are skipped for true-colour pictures too, whenever the header says a map is
  // present; otherwise the pixels would start too early.
  const uint64_t mapBytes = mapType == 1 ? uint64_t(mapLength) * mapEntryBytes : 0;
  const uint64_t first = mapStart + mapBytes;
  const size_t bpp = size_t(depth) / 8;
  // At most 65535 * 4 bytes, so the 64-bit product with the height below cannot wrap.
  const size_t rowBytes = size_t(w) * bpp;
  // The header may declare any size: the file must hold the pixels before anything is allocated.
  if (first + uint64_t(rowBytes) * uint64_t(h) > size)
    return false;
  uint8_t *out = allocate(w, h);
  if (!out)
    return false;
  // Pixels copy three bytes from an entry, hence the minimum of 3; a map that fails a condition
  // leaves the pixels grey. The size check above already covers the map's bytes.
  const uint8_t *map =
      useColourMap && type == 1 && mapType == 1 && mapLength > 0 && mapEntryBytes >= 3 ? bytes + mapStart : nullptr;
  const uint8_t *data = bytes + first;
  const bool topDown = (descriptor & 0x30) == 0x20;
  for (int y = 0; y < h; ++y) {
    // In a bottom-up file of 3 rows, output row 0 comes from stored row 2.
    const uint8_t *src = data + size_t(topDown ? y : h - 1 - y) * rowBytes; // rows become top-down
    uint8_t *q = out + size_t(y) * size_t(w) * 4;
    for (int x = 0; x < w; ++x, q += 4) {
      if (depth == 32) {
        std::memcpy(q, src + 4 * size_t(x), 4);
      } else if (depth == 24) {
        std::memcpy(q, src + 3 * size_t(x), 3);
        // No alpha is stored at this depth, so the pixel is made opaque.
        q[3] = 255;
      } else if (map) {
        // The clamp keeps the read inside the map: with 16 entries, index 200 takes entry 15.
        const uint8_t *c = map + size_t(std::min<int>(src[x], mapLength - 1)) * mapEntryBytes;
        q[0] = c[0], q[1] = c[1], q[2] = c[2], q[3] = 255;
      } else {
        q[0] = q[1] = q[2] = src[x];
        q[3] = 255;
      }
    }
  }
  return true;
}

std::string TgaFileBytes(const uint8_t *bgra, int width, int height)
{
  // The header has two bytes for each side, which sets the upper limit.
  if (!bgra || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
    return {};
  uint8_t header[kTgaHeaderBytes] = {};
  // Type 2 is uncompressed true colour; the fields left zero declare no id and no colour map, so
  // the pixels follow the header directly.
  header[2] = 2;
  header[12] = uint8_t(width);
  header[13] = uint8_t(width >> 8);
  header[14] = uint8_t(height);
  header[15] = uint8_t(height >> 8);
  header[16] = 32;
  header[17] = 0x20; // rows top-down
  // The first 8 bytes stay zero, meaning no extension or developer area; the signature's 17
  // characters and its zero byte fill the other 18.
  uint8_t footer[26] = {};
  std::memcpy(footer + 8, kTgaFooterSignature, sizeof kTgaFooterSignature); // with its zero byte
  const size_t pixelBytes = size_t(width) * size_t(height) * 4;
  std::string bytes;
  bytes.reserve(sizeof header + pixelBytes + sizeof footer);
  bytes.append(reinterpret_cast<const char *>(header), sizeof header);
  bytes.append(reinterpret_cast<const char *>(bgra), pixelBytes);
  bytes.append(reinterpret_cast<const char *>(footer), sizeof footer);
  return bytes;
}

const char *ImageWriterForName(const std::string &fileName)
{
  struct Writer {
    const char *lower, *upper, *format;
  };
  // The order of this table decides, not the position in the name: "old.png.bmp" and "old.bmp.png"
  // both answer "BMP".
  static constexpr Writer kWriters[] = {{".bmp", ".BMP", "BMP"}, {".gif", ".GIF", "GIF"}, {".jpg", ".JPG", "JPEG"},
                                        {".png", ".PNG", "PNG"}, {".tga", ".TGA", "TGA"}, {".tif", ".TIF", "TIFF"}};
  for (const Writer &w : kWriters)
    if (fileName.find(w.lower) != std::string::npos || fileName.find(w.upper) != std::string::npos)
      return w.format;
  return nullptr;
}

void FlipRows(uint8_t *pixels, size_t rowBytes, int rows)
{
  if (!pixels)
    return;
  std::vector<uint8_t> swap(rowBytes);
  // Stops at the middle: of 5 rows, 0 and 4 then 1 and 3 change places, and row 2 stays. Going on
  // to the end would undo the swaps.
  for (int y = 0; y < rows / 2; ++y) {
    uint8_t *a = pixels + size_t(y) * rowBytes, *b = pixels + size_t(rows - 1 - y) * rowBytes;
    std::memcpy(swap.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, swap.data(), rowBytes);
  }
}

} // namespace mdlt
