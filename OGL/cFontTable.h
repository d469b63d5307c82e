// The process-wide font table: the fonts of the program as a list identified by face hash, the current font, and the documents' font block.
#pragma once

#include <cstdint>

class cLogFont;
class cVirtualArc;

// Default 2D text: face name (16 bytes, "Arial Narrow" at start) and size in tenths of a point.
struct cDefault2DText {
  char faceName[16] = "Arial Narrow";
  int32_t size = 100;
};
cDefault2DText &Default2DText();

class cFontTable {
public:
  // The font of the current-font hash; when none, a default font (height -18, weight 100,
  // character set 1, TrueType precision, antialiased, the default face) is made, put at the head
  // and made current.
  static cLogFont *CurrentFont();
  // Reads one font record; a font of the same hash already in the table is answered in its
  // place. A record that cannot be read answers the head (or CurrentFont for an empty table).
  static cLogFont *LoadFont(cVirtualArc &arc);
  // The documents' font block: int32 count then the records, from the head.
  static bool Save(cVirtualArc &arc);
  // Empties the table, seeds the default font, then merges the block's records; records that
  // cannot be read are skipped. False only when the count cannot be read.
  static bool Load(cVirtualArc &arc);
  // Deletes every font (display lists are the caller's to delete first in their context).
  static void Clear();
  // Puts a font at the head (the table owns it).
  static void Add(cLogFont *font);

  static cLogFont *head;       // newest first
  static uint32_t currentHash; // 0 at start
};

// The font with that hash; else the head; else CurrentFont.
cLogFont *FindFontByHash(uint32_t hash);
