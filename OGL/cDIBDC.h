// A 24-bit picture in memory in the layout of a device-independent bitmap: what pictures are drawn into, views read back into and textures are uploaded from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct cPicture;
class cDIBDC;

// A device a DIB is drawn on: a window being painted, a printer page, a picture (see DibDevice.h).
class cDibDevice {
public:
  virtual ~cDibDevice() = default;
  // Draws the whole DIB stretched into the rectangle at (x, y) of width × height device units (a
  // negative width or height mirrors it), averaging source pixels where it shrinks (halftone).
  // Answers the number of scan lines drawn: the DIB's height, 0 when nothing was drawn.
  virtual int StretchDib(int x, int y, int width, int height, const cDIBDC &dib) = 0;
};

// The largest texture side of the current OpenGL context, clamped into 64..4096; read once (4096
// when no context is current at the first call) and kept for the run.
int MaxTextureSide();
// 2 below 3; else the largest power of two not above n (at least 2); the maximum texture side when
// no power of two up to it reaches n. (100 gives 64, 128 gives 128, 5000 gives 4096.)
int TexturePowerOfTwo(int n);
// The same with a given maximum (for tests and callers that know their context).
int TexturePowerOfTwo(int n, int maxSide);

// The largest picture a cDIBDC holds (768 MiB of pixels).
inline constexpr uint64_t kMaxDibPixels = 1ull << 28;

// Pixels: rows bottom-up (the first row in memory is the bottom of the picture), 3 bytes per pixel
// in blue, green, red order, each row padded to a multiple of 4 bytes.
class cDIBDC {
public:
  cDIBDC() = default;
  virtual ~cDIBDC() { Release(); }
  cDIBDC(const cDIBDC &) = delete;
  cDIBDC &operator=(const cDIBDC &) = delete;

  // Makes a white picture of that size; the same size again keeps the content. False for sizes
  // below 1, sides above 65536, more than kMaxDibPixels pixels, or too large to allocate (the
  // picture is then empty).
  bool Create(int width, int height);
  // Frees the pixels; answers 1.
  virtual int Release();
  // Loads an image file and draws it (see LoadPicture); false when the file gives no picture. A
  // large JPEG is decoded only as large as the picture will be drawn.
  bool LoadImageFile(const std::string &path, bool keepNaturalSize);
  // The size LoadPicture gives a new picture for a natural size: power-of-two sides when a side
  // exceeds half the maximum texture side (of the current context, else MaxTextureSide()), else
  // the natural size when `keepNaturalSize` or when the context takes any texture size, else
  // power-of-two sides.
  static void ChooseSize(int naturalWidth, int naturalHeight, bool keepNaturalSize, int &width, int &height);
  // The same as a fit for the picture decoders (LoadPictureFile, DecodePictureBytes).
  static std::function<void(int, int, int &, int &)> Fit(bool keepNaturalSize);
  // Draws the picture stretched over the whole picture when one exists; otherwise first chooses
  // the size: power-of-two sides when a natural side exceeds half the maximum texture side, else
  // the natural size when `keepNaturalSize` or when the context takes any texture size, else
  // power-of-two sides. Transparent pixels are drawn over white. True once drawn.
  bool LoadPicture(const cPicture &picture, bool keepNaturalSize);
  // Red, green, blue (0..1) of the pixel at texture coordinates (u, v), wrapping. A coordinate
  // that is not a finite number counts as 0.
  void TexelAt(double u, double v, float rgb[3]) const;
  // The whole picture on a device at (x, y), its sides multiplied by `factor` and truncated; the
  // scan lines drawn (0 for an empty picture or nothing drawn).
  int DrawScaled(cDibDevice &device, int x, int y, float factor) const;
  // The same into the rectangle at (x, y) of width × height.
  int DrawStretched(cDibDevice &device, int x, int y, int width, int height) const;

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
