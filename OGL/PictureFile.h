// Pictures decoded from image files and bytes: the stand-in for the system picture object that images and textures draw from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A decoded picture at its natural size: rows top-down, blue, green, red, alpha bytes.
struct cPicture {
  int width = 0;          // natural size in pixels
  int height = 0;
  int widthHimetric = 0;  // physical size in 0.01 mm, as the decoder reports it
  int heightHimetric = 0;
  std::vector<uint8_t> bgra;
};

// Image files above this size are refused (with an error box naming the file).
inline constexpr uint64_t kMaxPictureFileBytes = 20971520; // 20 MiB

// Reads an image file and decodes it. Null when the file cannot be read or decoded; a file under
// 8 bytes or over 20 MiB shows "Too big bitmap file (max. 20 MB) [path] please reduce DPI".
std::unique_ptr<cPicture> LoadPictureFile(const std::string &path);

// Decodes image file bytes (JPEG through libjpeg, the other formats through the image readers);
// null when they are not a picture.
std::unique_ptr<cPicture> DecodePictureBytes(const uint8_t *bytes, size_t size);
