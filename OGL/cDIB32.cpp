// The 32-bit picture: image files through the image readers and writers, TGA by hand.
#include "cDIB32.h"

#include "FileAccess.h"
#include "ImageIO.h"
#include "PictureFile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

namespace {

constexpr char kTgaFooterSignature[] = "TRUEVISION-XFILE.";

constexpr uint64_t kMaxImageFileBytes = uint64_t(256) << 20; // image files read whole
// The largest TGA: a header, an id field, a colour map and kMaxDib32Pixels 32-bit pixels.
constexpr uint64_t kMaxTgaFileBytes = kMaxDib32Pixels * 4 + (uint64_t(1) << 20);

uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

} // namespace

bool cDIB32::Create(int w, int h)
{
  if (w == width && h == height && !pixels.empty())
    return true;
  Release();
  if (w < 1 || h < 1 || w > 65536 || h > 65536 || uint64_t(w) * uint64_t(h) > kMaxDib32Pixels)
    return false;
  try {
    pixels.assign(size_t(w) * size_t(h) * 4, 0);
  } catch (const std::bad_alloc &) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

void cDIB32::Release()
{
  pixels.clear();
  pixels.shrink_to_fit();
  width = height = 0;
}

bool cDIB32::LoadFile(const std::string &path)
{
  std::string extension = std::filesystem::path(path).extension().string();
  for (char &c : extension)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".tga")
    return ReadTga(path);
  const std::optional<std::vector<uint8_t>> bytes = ReadImageFileBytes(path, 1, kMaxImageFileBytes);
  if (!bytes)
    return false;
  // The picture decoders refuse data that ends before the picture does (JPEG through libjpeg).
  std::unique_ptr<cPicture> picture = DecodePictureBytes(bytes->data(), bytes->size());
  if (!picture || picture->width < 1 || picture->height < 1 || picture->width > 65536 || picture->height > 65536 ||
      picture->PixelWidth() != picture->width || picture->PixelHeight() != picture->height ||
      picture->bgra.size() != size_t(picture->width) * size_t(picture->height) * 4)
    return false;
  pixels = std::move(picture->bgra); // taken over, not copied: a large picture is held once
  width = picture->width;
  height = picture->height;
  return true;
}

bool cDIB32::SaveFile(const std::string &path) const
{
  struct Writer {
    const char *lower, *upper, *format;
  };
  static constexpr Writer kWriters[] = {{".bmp", ".BMP", "BMP"}, {".gif", ".GIF", "GIF"}, {".jpg", ".JPG", "JPEG"},
                                        {".png", ".PNG", "PNG"}, {".tga", ".TGA", nullptr}, {".tif", ".TIF", "TIFF"}};
  if (pixels.empty())
    return false;
  for (const Writer &w : kWriters) {
    if (path.find(w.lower) == std::string::npos && path.find(w.upper) == std::string::npos)
      continue;
    if (!w.format)
      return WriteTga(path);
    return mdlt::SaveImageFile(path, w.format, pixels.data(), width, height, size_t(width) * 4);
  }
  return false;
}

void cDIB32::FlipVertical()
{
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> swap(row);
  for (int y = 0; y < height / 2; ++y) {
    uint8_t *a = pixels.data() + size_t(y) * row, *b = pixels.data() + size_t(height - 1 - y) * row;
    std::memcpy(swap.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, swap.data(), row);
  }
}

bool cDIB32::ReadTga(const std::string &path)
{
  const std::optional<std::vector<uint8_t>> bytes = ReadImageFileBytes(path, 18, kMaxTgaFileBytes);
  return bytes && ReadTgaBytes(bytes->data(), bytes->size());
}

bool cDIB32::ReadTgaBytes(const uint8_t *bytes, size_t size)
{
  constexpr size_t kHeader = 18;
  if (!bytes || size < kHeader)
    return false;
  const uint8_t *header = bytes;
  const int idLength = header[0], mapType = header[1], type = header[2];
  const int mapLength = Le16(header + 5), mapEntryBits = header[7];
  const int w = Le16(header + 12), h = Le16(header + 14), depth = header[16], descriptor = header[17];
  if ((type != 1 && type != 2) || (depth != 8 && depth != 24 && depth != 32) || w == 0 || h == 0)
    return false;
  // The id field, then the colour map when the file has one: neither is used.
  const uint64_t mapBytes = mapType == 1 ? uint64_t(mapLength) * uint64_t((mapEntryBits + 7) / 8) : 0;
  const uint64_t first = kHeader + uint64_t(idLength) + mapBytes;
  const size_t rowBytes = size_t(w) * size_t(depth / 8);
  // The header may declare any size: the file must hold the pixels before anything is allocated.
  if (first + uint64_t(rowBytes) * uint64_t(h) > size || uint64_t(w) * uint64_t(h) > kMaxDib32Pixels)
    return false;
  if (!Create(w, h))
    return false;
  const uint8_t *data = bytes + first;
  const bool topDown = (descriptor & 0x30) == 0x20;
  for (int y = 0; y < h; ++y) {
    const uint8_t *src = data + size_t(topDown ? y : h - 1 - y) * rowBytes; // rows become top-down
    uint8_t *q = pixels.data() + size_t(y) * size_t(w) * 4;
    for (int x = 0; x < w; ++x, q += 4) {
      if (depth == 32) {
        std::memcpy(q, src + 4 * x, 4);
      } else if (depth == 24) {
        std::memcpy(q, src + 3 * x, 3);
        q[3] = 255;
      } else {
        q[0] = q[1] = q[2] = src[x];
        q[3] = 255;
      }
    }
  }
  return true;
}

bool cDIB32::WriteTga(const std::string &path) const
{
  if (pixels.empty() || width > 0xFFFF || height > 0xFFFF)
    return false;
  uint8_t header[18] = {};
  header[2] = 2;
  header[12] = uint8_t(width);
  header[13] = uint8_t(width >> 8);
  header[14] = uint8_t(height);
  header[15] = uint8_t(height >> 8);
  header[16] = 32;
  header[17] = 0x20; // rows top-down
  uint8_t footer[26] = {};
  std::memcpy(footer + 8, kTgaFooterSignature, sizeof kTgaFooterSignature); // with its zero byte
  // Written whole to a temporary file and renamed over `path`: a failed write never leaves a short
  // TGA (which would read as a broken picture) and never removes what was there before.
  std::string bytes;
  bytes.reserve(sizeof header + pixels.size() + sizeof footer);
  bytes.append(reinterpret_cast<const char *>(header), sizeof header);
  bytes.append(reinterpret_cast<const char *>(pixels.data()), pixels.size());
  bytes.append(reinterpret_cast<const char *>(footer), sizeof footer);
  return mdlt::ReplaceFileAtomically(path, bytes);
}
