// The built-in atlas font's data: the coverage image and the cells of its characters (generated).
#pragma once

#include <cstdint>

inline constexpr int kFontAtlasSize = 256; // pixels a side

// One character of the atlas, in atlas pixels.
struct cAtlasGlyph {
  uint8_t code; // character code (Windows-1252)
  uint8_t x, y; // lower left corner of the cell, y counted from the atlas's bottom row
  uint8_t width, height;
  int32_t xOffset;   // 1/10000 pixel: the cell's lower left corner lies at (-xOffset, -yOffset)
  int32_t yOffset;   //   from the pen
  int16_t advance;   // pen advance
  int16_t atlasSize; // kFontAtlasSize
};

// kFontAtlasSize rows from the bottom, each kFontAtlasSize hexadecimal digits of coverage / 17.
extern const char *const kFontAtlasRows[kFontAtlasSize];
extern const cAtlasGlyph kFontAtlasGlyphs[];
extern const int kFontAtlasGlyphCount;
