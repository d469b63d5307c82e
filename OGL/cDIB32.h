// A 32-bit picture (blue, green, red, alpha; rows top-down) that renderers load and save as image files, with its own TGA reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest picture a cDIB32 holds (1 GiB of pixels).
inline constexpr uint64_t kMaxDib32Pixels = 1ull << 28;

class cDIB32 {
public:
  // True at once for the same size; false for sizes below 1, above kMaxDib32Pixels or too large
  // to allocate.
  bool Create(int width, int height);
  void Release();
  // A file whose extension is ".tga" (any case) through the TGA reader (uncompressed types 1 and
  // 2, depths 8, 24, 32; a colour map is skipped; a file shorter than its header declares is
  // refused before anything is allocated), anything else through the picture decoders (raster
  // formats only; a picture whose data ends early is refused). False, never a throw, when memory
  // runs out.
  bool LoadFile(const std::string &path);
  // The writer by the first of ".bmp"/".BMP", ".gif"/".GIF", ".jpg"/".JPG", ".png"/".PNG",
  // ".tga"/".TGA", ".tif"/".TIF" that the path holds; no writer (".jpeg", mixed case) fails.
  bool SaveFile(const std::string &path) const;
  void FlipVertical();

  // The TGA forms.
  bool ReadTga(const std::string &path);
  // The TGA reader over the bytes of a whole file.
  bool ReadTgaBytes(const uint8_t *bytes, size_t size);
  bool WriteTga(const std::string &path) const;

  int Width() const { return width; }
  int Height() const { return height; }
  int RowBytes() const { return width * 4; }
  uint8_t *Pixels() { return pixels.empty() ? nullptr : pixels.data(); }
  const uint8_t *Pixels() const { return pixels.empty() ? nullptr : pixels.data(); }

private:
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
