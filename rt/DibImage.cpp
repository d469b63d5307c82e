/*
 * Reads and writes picture files for a 32-bit image in memory. Load chooses a TGA, GIF or platform
 * decoder from the name, and the pixel storage is sized through Create, which leaves the image
 * empty when it fails. Save makes an opaque copy, encodes it completely in memory and only then
 * replaces the file, so an encoder failure leaves the old file untouched.
 */
#include "DibImage.h"

#include "FileAccess.h"
#include "ImageIO.h"
#include "TgaImage.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Names come from socket records: only a regular file is read (a FIFO or a device would hang
// the renderer or never end).
bool ReadFile(const std::string &name, std::string &out, size_t limit = size_t(1) << 31)
{
  mdlt::FileStamp stamp;
  return mdlt::ReadWholeFile(name, out, stamp, nullptr, nullptr, limit);
}

bool Contains(const std::string &s, const char *part) { return s.find(part) != std::string::npos; }

// The first frame of a GIF. Sizes are checked before anything is allocated: the screen and the
// frame at most 2^26 pixels (a 40-byte file may declare 27000 x 20000), the frame inside 65535.
bool LoadGif(DibImage &image, const std::string &name)
{
  constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
  int error = 0;
  const int fd = mdlt::OpenRegularFileForReading(name);
  if (fd < 0)
    return false;
  GifFileType *gif = DGifOpenFileHandle(fd, &error); // owns the descriptor from here, even on failure
  if (!gif)
    return false;
  bool ok = false;
  // Colour indexes run from 0 to 255, so -1 matches none and every pixel is drawn unless an
  // extension sets an index.
  int transparent = -1;
  // The factors are widened before multiplying because 65535 x 65535 does not fit in an int. A
  // screen of 8192 x 8192 is exactly 2^26 and passes.
  if (gif->SWidth > 0 && gif->SHeight > 0 && uint64_t(gif->SWidth) * uint64_t(gif->SHeight) <= kMaxPixels) {
    GifRecordType record;
    while (DGifGetRecordType(gif, &record) == GIF_OK && record != TERMINATE_RECORD_TYPE) {
      if (record == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType *ext = nullptr;
        if (DGifGetExtension(gif, &code, &ext) != GIF_OK)
          break;
        while (ext) {
          // ext[0] is the length of the block, so ext[4] is read only when four data bytes are
          // present. Bit 0 of the flags in ext[1] tells whether the transparent index in ext[4]
          // applies.
          if (code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4 && (ext[1] & 1))
            transparent = ext[4];
          if (DGifGetExtensionNext(gif, &ext) != GIF_OK)
            ext = nullptr;
        }
        continue;
      }
      if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK)
        break;
      const GifImageDesc &d = gif->Image;
      if (d.Width <= 0 || d.Height <= 0 || uint64_t(d.Width) * uint64_t(d.Height) > kMaxPixels)
        break;
      // The frame's own palette takes precedence over the one shared by the whole file; with
      // neither, loading fails.
      const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      if (!map || !image.Create(gif->SWidth, gif->SHeight))
        break;
      // Create keeps the old pixels when the size is unchanged, so they are cleared here.
      // Transparent pixels and the area outside the frame stay zero, alpha included.
      std::fill(image.pixels.begin(), image.pixels.end(), 0);
      std::vector<GifPixelType> line(size_t(d.Width));
      // Interlaced frames come in four passes of rows.
      std::vector<int> rows;
      if (d.Interlace) {
        // With 10 rows the passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. The file's
        // n-th line belongs to the n-th entry of rows.
        for (int start : {0, 4, 2, 1})
          for (int y = start; y < d.Height; y += (start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2))
            rows.push_back(y);
      } else {
        for (int y = 0; y < d.Height; ++y)
          rows.push_back(y);
      }
      ok = true;
      for (int y : rows) {
        // A truncated frame counts as a failure, and the rows already drawn are released below.
        if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) {
          ok = false;
          break;
        }
        for (int x = 0; x < d.Width; ++x) {
          const int px = d.Left + x, py = d.Top + y;
          const int index = line[size_t(x)];
          // The frame may reach past the screen, so it is clipped pixel by pixel; an index beyond
          // the palette leaves the pixel zero.
          if (px < 0 || py < 0 || px >= image.width || py >= image.height || index == transparent ||
              index >= map->ColorCount)
            continue;
          uint8_t *p = &image.pixels[(size_t(py) * image.width + px) * 4];
          p[0] = map->Colors[index].Blue;
          p[1] = map->Colors[index].Green;
          p[2] = map->Colors[index].Red;
          p[3] = 255;
        }
      }
      break; // the first frame only
    }
  }
  DGifCloseFile(gif, &error);
  // Once the GIF has been opened, any failure empties the image, even if it held another picture
  // before.
  if (!ok)
    image.Release();
  return ok;
}

// The output callback of giflib: UserData is the string given to EGifOpen, and returning the full
// size reports that every byte was taken.
int AppendGifBytes(GifFileType *gif, const GifByteType *data, int size)
{
  static_cast<std::string *>(gif->UserData)->append(reinterpret_cast<const char *>(data), size_t(size));
  return size;
}

bool EncodeGif(const DibImage &image, std::string *bytes, std::string *error)
{
  const size_t n = size_t(image.width) * image.height;
  std::vector<GifByteType> r(n), g(n), b(n), out(n);
  // The quantizer wants one plane per colour, so the interleaved bytes are split; alpha is
  // dropped.
  for (size_t i = 0; i < n; ++i) {
    b[i] = image.pixels[i * 4];
    g[i] = image.pixels[i * 4 + 1];
    r[i] = image.pixels[i * 4 + 2];
  }
  int colours = 256;
  ColorMapObject *map = GifMakeMapObject(256, nullptr);
  if (!map)
    return false;
  // Fills the palette in map and writes one palette index per pixel to out.
  if (GifQuantizeBuffer(image.width, image.height, &colours, r.data(), g.data(), b.data(), out.data(), map->Colors) !=
      GIF_OK) {
    GifFreeMapObject(map);
    return false;
  }
  int code = 0;
  GifFileType *gif = EGifOpen(bytes, AppendGifBytes, &code);
  bool ok = gif && EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < image.height; ++y)
    ok = EGifPutLine(gif, out.data() + size_t(y) * image.width, image.width) == GIF_OK;
  // Closing writes the end of the file, so its result counts too. The call stands before "&& ok"
  // so that gif is closed even after an earlier failure.
  if (gif)
    ok = EGifCloseFile(gif, &code) == GIF_OK && ok;
  GifFreeMapObject(map);
  if (!ok && error)
    *error = "cannot encode the GIF picture";
  return ok;
}

} // namespace

bool DibImage::Create(int w, int h)
{
  if (w == width && h == height && !pixels.empty())
    return true;
  // Releasing before the checks means that a refused size or a failed allocation leaves width and
  // height at 0 with no pixels.
  Release();
  if (w < 1 || h < 1 || w > 32768 || h > 32768)
    return false;
  try {
    // The product is computed as size_t because the largest image, 32768 x 32768 x 4, takes
    // 4294967296 bytes, one more than 32 bits can hold.
    pixels.assign(size_t(w) * h * 4, 0);
  } catch (const std::bad_alloc &) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

void DibImage::Release()
{
  pixels.clear();
  // clear() alone keeps the capacity; this asks for the memory to be given back.
  pixels.shrink_to_fit();
  width = height = 0;
}

bool DibImage::Load(const std::string &fileName)
{
  // TGA is tested first, so a name such as "a.tga.gif" is read as TGA.
  if (Contains(fileName, ".TGA") || Contains(fileName, ".tga"))
    return LoadTga(fileName);
  if (Contains(fileName, ".gif") || Contains(fileName, ".GIF"))
    return LoadGif(*this, fileName);
  std::string bytes;
  if (!ReadFile(fileName, bytes, size_t(1) << 30))
    return false;
  auto decoded = mdlt::DecodeImageBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  if (!decoded || !Create(decoded->width, decoded->height))
    return false;
  // The smaller of the two sizes bounds the copy, so neither buffer is overrun.
  std::memcpy(pixels.data(), decoded->bgra.data(), std::min(pixels.size(), decoded->bgra.size()));
  return true;
}

bool DibImage::LoadTga(const std::string &fileName)
{
  std::string bytes;
  if (!ReadFile(fileName, bytes))
    return false;
  return ReadTga(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

// The reader gets its destination from the callback, which sizes this image and returns null when
// Create refuses the dimensions.
bool DibImage::ReadTga(const uint8_t *b, size_t size)
{
  // A colour-mapped file (type 1) reads its pixels through the map.
  return mdlt::ReadTgaPixels(b, size, true, [this](int w, int h) { return Create(w, h) ? pixels.data() : nullptr; });
}

std::string DibImage::TgaBytes() const { return mdlt::TgaFileBytes(pixels.data(), width, height); }

bool DibImage::Save(const std::string &fileName, std::string *error) const
{
  if (pixels.empty()) {
    if (error)
      *error = "empty image";
    return false;
  }
  // The format is settled before the pixels are copied, so an unsupported name costs nothing more
  // than the message.
  const char *format = mdlt::ImageWriterForName(fileName);
  if (!format) {
    if (error)
      *error = "no encoder for " + fileName;
    return false;
  }
  // Opaque, as the system's encoders wrote it (the denoised image has alpha 0).
  DibImage opaque = *this;
  // Alpha is the fourth byte of each pixel, at offsets 3, 7, 11 and so on. The change goes to the
  // copy, so the image being saved keeps its own alpha.
  for (size_t i = 3; i < opaque.pixels.size(); i += 4)
    opaque.pixels[i] = 255;
  std::string bytes;
  bool encoded;
  if (std::strcmp(format, "TGA") == 0) {
    bytes = opaque.TgaBytes();
    encoded = true;
  } else if (std::strcmp(format, "GIF") == 0) {
    encoded = EncodeGif(opaque, &bytes, error);
  } else {
    encoded = mdlt::EncodeImageBytes(&bytes, format, opaque.pixels.data(), width, height, Stride(), error);
  }
  // Written beside the file and renamed over it: a reader never sees half a picture, and a failed
  // write leaves what was there and no temporary behind.
  return encoded && mdlt::ReplaceFileAtomically(fileName, bytes, error);
}

void DibImage::FlipVertical() { mdlt::FlipRows(pixels.data(), Stride(), height); }
