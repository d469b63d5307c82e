// One font of the program: its Windows font description, outline display lists with glyph metrics, and flattened glyph outlines with a cache file per face.
#pragma once

#include "LogFont.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class cVirtualArc;

// The six floats of a glyph in outline-list units (the em square is 1.0).
struct GlyphMetrics {
  float blackBoxX = 0, blackBoxY = 0; // black box width and height
  float originX = 0, originY = 0;     // upper-left corner of the black box
  float cellIncX = 0, cellIncY = 0;   // pen advance
};
static_assert(sizeof(GlyphMetrics) == 24);

// A point of a captured outline (24 bytes in the cache file).
struct OutlinePoint {
  float x = 0, y = 0;   // outline-list units, the descent ratio added to y
  float nx = 0, ny = 0; // unit normal of the edge to the next point, smoothed
  float length = 0;     // distance from the glyph's first point along the outline, across contours
  int32_t flags = 0;    // bit 0: starts a new contour (never the first point); bit 1: smoothed normal
};
static_assert(sizeof(OutlinePoint) == 24);
using GlyphOutlinePoints = std::vector<OutlinePoint>;

// Where the font cache files live: "fontcache" in the user's cache folder (the program folder is
// never written). Tests set their own; an empty folder goes back to the user's.
const std::filesystem::path &FontCacheFolder();
void SetFontCacheFolder(const std::filesystem::path &folder);

class cLogFont : public LOGFONTA {
public:
  cLogFont() { lfCharSet = 1; } // DEFAULT_CHARSET
  virtual ~cLogFont() = default;
  cLogFont(const cLogFont &) = delete;
  cLogFont &operator=(const cLogFont &) = delete;

  // Hash of the face name (letters without regard to case) and the italic flag; nothing else.
  uint32_t Hash() const;
  static uint32_t HashOf(const char *faceName, bool italic);

  // The font record: int32 500, then the LOGFONTA (64 bytes). Load terminates the face name at
  // byte 31 and answers false when a read fails.
  bool Save(cVirtualArc &arc) const;
  bool Load(cVirtualArc &arc);

  // The 256 outline display lists (characters 0..255, each advancing the pen), built on first use
  // in the shared context (SharedGlContext.h; the caller's context, drawing mode and attributes
  // are restored), or in the current context while there is no shared one. 0 when the face gives
  // no outlines or no context can take them; the next call tries again. A failed build shows the
  // box "error font %d" once per run.
  uint32_t OutlineLists();
  void DeleteLists(); // in the context that holds them (or one sharing its objects)
  // Draws the text with the lists (unsigned bytes), then sets the front face counter-clockwise.
  // In the selection and feedback modes the same glyphs are drawn point by point instead, from
  // the copy kept when the lists were built (the GL's selection mode can fail on display lists).
  bool CallLists(const std::string &text);
  // Lines end at CR (a LF after it is skipped); bits 0x3 align the lines (0x1 right, 0x2
  // centre), 0x300 spaces them 1.2 apart, 0x800 gives empty lines half the step. 0 without lists.
  int DrawText(const std::string &text, int flags);
  // The widest line: the sum of the cell increments of its characters (at most 9999 looked at).
  float TextWidth(const std::string &text);

  // Flattened outlines of characters 33..255 for the 3D text element, from the cache file or
  // captured from the face (and then written to the cache).
  bool CaptureGlyphs();
  bool ReadCache();
  bool WriteCache() const;
  std::filesystem::path CacheFile() const;

  cLogFont *next = nullptr; // link of the font table
  std::array<GlyphMetrics, 256> metrics{};
  uint32_t listBase = 0;     // 0: not built
  // Each glyph's primitives as the lists hold them: kind, then x, y pairs (with the lists).
  struct GlyphPrimitive {
    uint32_t kind = 0;
    std::vector<float> xy;
  };
  std::array<std::vector<GlyphPrimitive>, 256> glyphPrimitives;
  float descentRatio = 0.2f; // descent / (ascent + descent)
  std::array<std::unique_ptr<GlyphOutlinePoints>, 256> outlines;
  uint8_t unused = 1;   // cleared for the fonts the pages' elements use when a document is written
  uint8_t captured = 0; // outlines captured or read from the cache

private:
  bool LoadMetrics(); // glyph metrics and descent ratio from the face
  bool metricsLoaded = false;
};

// 1 for a null text; else (lines - 1) × step + 1, minus half a step per empty line with 0x800.
float TextBlockHeight(const char *text, int flags);
