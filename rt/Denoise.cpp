/*
 * Copies the three colour bytes of each pixel into a planar CImg image, smooths that copy, and
 * writes the result back over the input.
 */
#include "Denoise.h"

// CImg reads these settings while it is being included, so they must come before it.
#define cimg_display 0
#define cimg_use_openmp 0
#include <CImg.h>

#include <algorithm>

void DenoiseBgra(std::vector<uint8_t> &bgra, int width, int height, DenoiseParams p)
{
  if (width <= 0 || height <= 0 || bgra.size() < size_t(width) * height * 4)
    return;
  cimg_library::CImg<unsigned char> img(width, height, 1, 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t *px = &bgra[(size_t(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c)
        img(x, y, 0, c) = px[c];
    }
  const float largest = float(std::max(width, height));
  // For a 1000 x 500 picture an alpha of -2 becomes 2 * 1000 / 100 = 20.
  if (p.alpha < 0)
    p.alpha = -p.alpha * largest / 100.f;
  if (p.sigma < 0)
    p.sigma = -p.sigma * largest / 100.f;
  const unsigned interpolation = (p.interpolation >= 0 && p.interpolation <= 2) ? unsigned(p.interpolation) : 2u;
  img.blur_anisotropic(p.amplitude, 0.7f, 0.6f, p.alpha, p.sigma, 0.8f, 30.f, 2.f, interpolation, false);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t *px = &bgra[(size_t(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c)
        px[c] = img(x, y, 0, c);
      px[3] = 0;
    }
}
