// The outline of the coloured region of a texture image, for poster elements.
#pragma once

#include "Vectors.h"

#include <cstdint>
#include <vector>

class cDIBDC;

// Marching squares over the pixels that differ from the key colour (the bottom-left pixel) by
// more than the tolerance in each of red, green and blue.
class ColourRegionTracer {
public:
  explicit ColourRegionTracer(const cDIBDC &image);
  bool IsRegionPixel(int x, int y) const; // outside the image: false
  // The corner walk from (x, y) until it returns there; points inside the image, in order.
  std::vector<std::pair<int16_t, int16_t>> TraceContour(int x, int y);

  int keyRed = 0, keyGreen = 0, keyBlue = 0;
  int tolerance = 10;
  int previousStep = 0, currentStep = 0; // 0 stay, 1 row - 1, 2 column - 1, 3 row + 1, 4 column + 1

private:
  const cDIBDC &image;
};

// Keeps the ends and, recursively, the farthest point from the line through them while it lies at
// least 1 pixel away.
void SimplifyContour(std::vector<std::pair<int16_t, int16_t>> &points);

// The outline of the region in the texture's image, as texture coordinates (x / W, y / H, 0).
// False (points untouched) when the texture has no binding or its image cannot be loaded.
bool ContourFromTexture(uint32_t textureId, std::vector<cVector3D> &points);
// The same for an image already drawn.
bool ContourFromImage(const cDIBDC &image, std::vector<cVector3D> &points);
