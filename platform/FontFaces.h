// Installed font faces through fontconfig, and their glyph outlines and metrics through FreeType.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdlt {

// The installed face closest to a requested family (fontconfig's matching: "Arial" finds the
// metric-compatible or default sans face when Arial itself is not installed).
struct cFontFaceMatch {
  std::string file;   // font file
  int index = 0;      // face index inside the file
  std::string family; // family name of the face found
};
std::optional<cFontFaceMatch> MatchFontFace(std::string_view family, bool italic, int weight);

// Loads fontconfig's configuration and font caches, what the first text of any window waits for
// (once per process; thread-safe). False when fontconfig cannot start.
bool LoadFontConfiguration();

// One glyph in em units (the em square is 1.0), y upwards.
struct cGlyphOutline {
  enum Tag : uint8_t { kOnCurve = 0, kConic = 1, kCubic = 2 };
  struct Point {
    float x, y;
    uint8_t tag;
  };
  std::vector<Point> points;
  std::vector<int> contourEnds; // index of the last point of each contour
  float advanceX = 0;          // pen advance
  float minX = 0, minY = 0, maxX = 0, maxY = 0; // black box (0 for an empty glyph)
};

// An open face. Not thread-safe: one user at a time.
class cFontFace {
public:
  ~cFontFace();
  cFontFace(const cFontFace &) = delete;
  cFontFace &operator=(const cFontFace &) = delete;

  static std::unique_ptr<cFontFace> Open(const cFontFaceMatch &match, std::string *error = nullptr);

  // True when the face maps the code point to a glyph of its own.
  bool HasGlyph(uint32_t codePoint) const;
  // The outline of the code point's glyph (the face's missing-glyph box when it has none).
  // False when FreeType cannot load it.
  bool Glyph(uint32_t codePoint, cGlyphOutline &out) const;
  float Ascent() const;  // em units, positive
  float Descent() const; // em units, positive

private:
  cFontFace() = default;
  struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace mdlt
