// The photon renderer's 32-bit top-down image: blue, green, red, alpha bytes, stride width × 4;
// its image files (BMP, JPEG, PNG, TIFF through the platform's image writer, GIF through giflib,
// uncompressed TGA of its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DibImage {
public:
  // Makes the image of that size (kept, pixels unchanged, when the size is the same); false for a
  // size out of 1..32768 or without memory (the image is then empty).
  bool Create(int width, int height);
  void Release();
  bool Empty() const { return pixels.empty(); }
  // By name: ".TGA"/".tga" anywhere reads TGA, ".gif"/".GIF" GIF, anything else the platform's
  // decoder.
  bool Load(const std::string &fileName);
  bool LoadTga(const std::string &fileName);
  // TGA from bytes: sizes checked against the bytes present before anything is allocated; a
  // colour map is skipped (type 1 reads through it); false for other types, depths or short data.
  bool ReadTga(const uint8_t *bytes, size_t size);
  // By extension substring (".bmp", ".gif", ".jpg", ".png", ".tga", ".tif", either all lower or
  // all upper case). The file is written opaque (alpha 255), whole to a temporary file beside it
  // and renamed over it; on failure the old file stays and the temporary is removed.
  bool Save(const std::string &fileName, std::string *error = nullptr) const;
  std::string TgaBytes() const;
  void FlipVertical();

  int width = 0, height = 0;
  size_t Stride() const { return size_t(width) * 4; }
  std::vector<uint8_t> pixels;
};
