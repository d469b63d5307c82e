// The 32-bit picture: image files through the image readers and writers, TGA by hand.
#include "cDIB32.h"

#include "FileAccess.h"
#include "ImageIO.h"
#include "PictureFile.h"
#include "TgaImage.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

namespace {

constexpr uint64_t kMaxImageFileBytes = uint64_t(256) << 20; // image files read whole
// The largest TGA: a header, an id field, a colour map and kMaxDib32Pixels 32-bit pixels.
constexpr uint64_t kMaxTgaFileBytes = kMaxDib32Pixels * 4 + (uint64_t(1) << 20);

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
  const char *format = mdlt::ImageWriterForName(path);
  if (pixels.empty() || !format)
    return false;
  if (std::strcmp(format, "TGA") == 0)
    return WriteTga(path);
  return mdlt::SaveImageFile(path, format, pixels.data(), width, height, size_t(width) * 4);
}

void cDIB32::FlipVertical() { mdlt::FlipRows(pixels.data(), size_t(width) * 4, height); }

bool cDIB32::ReadTga(const std::string &path)
{
  const std::optional<std::vector<uint8_t>> bytes = ReadImageFileBytes(path, 18, kMaxTgaFileBytes);
  return bytes && ReadTgaBytes(bytes->data(), bytes->size());
}

bool cDIB32::ReadTgaBytes(const uint8_t *bytes, size_t size)
{
  // The colour map of a type 1 file is skipped: its 8-bit pixels read as grey.
  return mdlt::ReadTgaPixels(bytes, size, false,
                             [this](int w, int h) { return Create(w, h) ? pixels.data() : nullptr; });
}

bool cDIB32::WriteTga(const std::string &path) const
{
  // Written whole to a temporary file and renamed over `path`: a failed write never leaves a short
  // TGA (which would read as a broken picture) and never removes what was there before.
  const std::string bytes = mdlt::TgaFileBytes(Pixels(), width, height);
  return !bytes.empty() && mdlt::ReplaceFileAtomically(path, bytes);
}
