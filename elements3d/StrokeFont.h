// The stroke font of the 3D dimension numbers: 96 glyphs of a simplex vector font (codes 32 to
// 127), drawn as line strips through the current drawing mode.
#pragma once

inline constexpr int kStrokeGlyphCount = 96;
inline constexpr int kStrokeCapHeight = 21; // font units of a capital's height

// Walks the glyph records into the table (done once, on first use). False when the records do
// not describe exactly 96 glyphs.
bool BuildStrokeGlyphTable();
// Entry k is the record of code 32 + k: vertex count, advance width, then the (x, y) pairs.
const signed char *const *StrokeGlyphTable();
// The record of a character: its low seven bits select the glyph; null below code 32.
const signed char *StrokeGlyph(unsigned char c);
// Advance width in font units; 0 for characters without a glyph.
int StrokeGlyphWidth(unsigned char c);
// Draws the glyph in font units (z = 0) as line strips, the pen lifted at each (-1, -1), and
// answers its advance width; nothing and 0 for characters without a glyph. The caller places it
// with the mode's matrix.
int DrawStrokeGlyph(unsigned char c);
