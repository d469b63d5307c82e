// A 24-bit picture in memory in the layout of a device-independent bitmap: what pictures are drawn into, views read back into and textures are uploaded from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct cPicture;

// The largest texture side of the current OpenGL context, clamped into 64..4096; read once (4096
// when no context is current at the first call) and kept for the run.
int MaxTextureSide();
// 2 below 3; else the largest power of two not above n (at least 2); the maximum texture side when
// no power of two up to it reaches n. (100 gives 64, 128 gives 128, 5000 gives 4096.)
int TexturePowerOfTwo(int n);
// The same with a given maximum (for tests and callers that know their context).
int TexturePowerOfTwo(int n, int maxSide);

// Pixels: rows bottom-up (the first row in memory is the bottom of the picture), 3 bytes per pixel
// in blue, green, red order, each row padded to a multiple of 4 bytes.
class cDIBDC {
public:
  cDIBDC() = default;
  virtual ~cDIBDC() { Release(); }
  cDIBDC(const cDIBDC &) = delete;
  cDIBDC &operator=(const cDIBDC &) = delete;

  // Makes a white picture of that size; the same size again keeps the content. False for sizes
  // below 1 or too large to allocate (the picture is then empty).
  bool Create(int width, int height);
  // Frees the pixels; answers 1.
  virtual int Release();
  // Loads an image file and draws it (see LoadPicture); false when the file gives no picture.
  bool LoadImageFile(const std::string &path, bool keepNaturalSize);
  // Draws the picture stretched over the whole picture when one exists; otherwise first chooses
  // the size: power-of-two sides when a natural side exceeds half the maximum texture side, else
  // the natural size when `keepNaturalSize` or when the context takes any texture size, else
  // power-of-two sides. Transparent pixels are drawn over white. True once drawn.
  bool LoadPicture(const cPicture &picture, bool keepNaturalSize);
  // Red, green, blue (0..1) of the pixel at texture coordinates (u, v), wrapping.
  void TexelAt(double u, double v, float rgb[3]) const;

  bool IsEmpty() const { return pixels.empty(); }
  int Width() const { return width; }
  int Height() const { return height; }
  int Stride() const { return stride; }
  uint8_t *Pixels() { return pixels.empty() ? nullptr : pixels.data(); }
  const uint8_t *Pixels() const { return pixels.empty() ? nullptr : pixels.data(); }
  uint8_t *Row(int y) { return pixels.data() + size_t(y) * size_t(stride); } // y from the bottom
  const uint8_t *Row(int y) const { return pixels.data() + size_t(y) * size_t(stride); }

  int naturalWidth = 0;   // the picture's natural size, set by LoadPicture when it creates the DIB
  int naturalHeight = 0;
  int widthHimetric = 0;  // the picture's size in 0.01 mm, likewise
  int heightHimetric = 0;
  void *glContext = nullptr; // a context a caller draws into this picture with; never owned here

private:
  int width = 0, height = 0, stride = 0;
  std::vector<uint8_t> pixels;
};

// True when the current context takes textures of any size (OpenGL 2.0 with
// GL_ARB_texture_non_power_of_two); false without a current context.
bool GlTakesAnyTextureSize();
