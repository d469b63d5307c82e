// The high-dynamic-range result of the global-illumination tracer: RGBE pixels with an object id
// each, and what the ray-trace dialog does with it (exposure, contrast, 24-bit pictures, JPEG,
// drawing over the view).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class cDIBDC;

// Exponent in byte 0, blue mantissa in byte 1, green in byte 2, red in byte 3.
uint32_t EncodeRgbe(float r, float g, float b);
void DecodeRgbe(uint32_t word, float rgb[3]);

// IEEE half precision of a float: round to nearest even, overflow to infinity, half denormals,
// signed zero below them; NaN keeps the top mantissa bits.
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);

struct HdrPixel {
  uint32_t rgbe = 0;
  uint32_t id = 0;
};

class cHdrImage {
public:
  static constexpr int kMaxSide = 8192;
  // Every word 0. Sides above kMaxSide (or below 1) give an empty image (IsValid false).
  cHdrImage(int width, int height);

  bool IsValid() const { return !pixels.empty(); }
  int Width() const { return width; }
  int Height() const { return height; }
  // (x, y): column from the left, row from the bottom.
  HdrPixel &At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  const HdrPixel &At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  std::vector<HdrPixel> &Pixels() { return pixels; }
  void ClearColours(); // every RGBE word 0, the ids stay

  void Scale(float factor);    // every channel x factor
  void Contrast(float factor); // every channel c -> (c - 0.5) x factor + 0.5
  // A 24-bit picture of the image's size; blue, green, red bytes (red first with rgbOrder).
  bool ToDIB(cDIBDC &dib, bool rgbOrder) const;
  // False when the sizes differ.
  bool FromDIB(const cDIBDC &dib);
  bool SaveJpeg(const std::string &path) const;
  // Radiance RGBE file (flat scan lines, top row first).
  bool SaveRadiance(const std::string &path) const;

private:
  int width = 0, height = 0;
  std::vector<HdrPixel> pixels;
};

// Draws the image over the current GL viewport; colourMask bit 0 red, bit 1 green, bit 2 blue.
void DrawHdrImage(const cHdrImage &image, int colourMask);

// "rndr.jpg" in the user's data folder (the program folder is read-only once installed).
const std::string &RenderedImagePath();
