// The anisotropic smoothing of the displayed image (CImg's blur_anisotropic).
#pragma once

#include <cstdint>
#include <vector>

struct DenoiseParams {
  float amplitude = 60.f, alpha = 0.6f, sigma = 1.1f;
  int interpolation = 0; // 0, 1 or 2; other values give 2
};

// Smooths the blue, green and red bytes of a top-down 32-bit picture in place; alpha becomes 0.
// Negative alpha or sigma are percentages of the larger side.
void DenoiseBgra(std::vector<uint8_t> &bgra, int width, int height, DenoiseParams params);
