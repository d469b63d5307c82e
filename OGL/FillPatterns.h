// Patterns of 2D drawing: line styles, the zoom-following hatch stipple of wall sections, and the hatch texture of 2D fills.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Line width = width byte × 0.1; styles 1 {1, 1}, 2 {4, 1, 0.5, 1}, 3 {3, 1} dash the line, any
// other style draws it solid.
void SetLineStyle2D(uint8_t style, uint8_t widthByte);

// Hatch types: 1 diagonal, 2 the other diagonal, 3 crossed diagonals, 4 horizontal lines,
// 5 vertical lines, 6 grid.

// The 32 rows of the stipple for a hatch type at a pixel of `pixelSize` world units; empty when
// no stipple is drawn (a type outside 1..6, or a pixel of more than 10 world units).
std::vector<uint32_t> HatchStippleRows(int type, double pixelSize);
// Enables polygon stippling with those rows at the current PixelWorldSize, or disables it.
void ApplyHatchStipple(int type);

// The 256 × 256 hatch image (blue, green, red, alpha): transparent white with lines of the
// colour on rows 32k and 32k + 1, and for types 3 and 6 also columns 32k and 32k + 1.
const std::vector<uint8_t> &HatchImage(uint8_t red, uint8_t green, uint8_t blue, int type);
// Type 0 unbinds (identity texture matrix, object-linear generation, 2D texturing off; a pending
// GL error is traced). Other types bind the hatch image as a texture generated in eye space at
// 0.07 × Current2DScale, rotated by -45° (type 1), 45° (2 and 3), 90° (5) or not at all.
void BindGradientTexture(uint8_t red, uint8_t green, uint8_t blue, int type);
