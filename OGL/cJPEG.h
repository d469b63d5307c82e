// JPEG-encoded picture bytes as bitmap elements store them, with encoding from and decoding to DIB-shaped pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class cJPEG {
public:
  cJPEG() = default;
  virtual ~cJPEG() = default;

  // Encodes baseline JPEG at quality 90 with 4:2:0 subsampling; the old bytes go first (the
  // picture stays empty when encoding fails). Without alpha the pixels are a 24-bit DIB (blue,
  // green, red, rows bottom-up padded to 4 bytes, |height| rows); with alpha 32-bit blue, green,
  // red, alpha pixels, rows bottom-up, or top-down when height is negative (a clipboard DIB).
  bool EncodeRGB(int width, int height, const uint8_t *pixels, bool withAlpha);
  // Decodes to width × height 32-bit pixels (blue, green, red, alpha; rows bottom-up, no padding)
  // at the size LoadPicture chooses. Alpha is 0 where every channel lies within 19 of the
  // bottom-left pixel, else 255.
  bool DecodeToPixels(std::vector<uint8_t> &out, int &width, int &height) const;
  // Pixels ready for a texture: with alpha as DecodeToPixels, without as 24-bit DIB rows; scaled
  // to power-of-two sides (gluScaleImage) unless the current context takes any size up to its
  // maximum. Width and height become 0 and false comes back without bytes.
  bool DecodeForTexture(std::vector<uint8_t> &out, int &width, int &height, bool withAlpha) const;
  // The whole file becomes the bytes (no check that it is a JPEG); false and bytes kept when
  // it cannot be read.
  bool LoadFile(const std::string &path);
  // False without bytes or when the file cannot be written.
  bool SaveFile(const std::string &path) const;
  bool CopyFrom(const cJPEG &other);

  const std::vector<uint8_t> &Bytes() const { return bytes; }
  void SetBytes(std::vector<uint8_t> b) { bytes = std::move(b); }
  uint32_t Length() const { return static_cast<uint32_t>(bytes.size()); }

private:
  std::vector<uint8_t> bytes;
};
