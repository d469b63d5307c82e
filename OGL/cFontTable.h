// The process-wide font table: the fonts of the program as a list identified by face hash, the current font, and the documents' font block.
#pragma once

#include <cstdint>

class cLogFont;
class cVirtualArc;
namespace mdlt {
class cGlRenderContext;
}
namespace mdlt::win {
struct HWND__;
}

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
  // cannot be read are skipped. False only when the count cannot be read. `whole` (when given)
  // tells whether the count was one the block can hold (not negative, and no more records than
  // the bytes left): a broken block is read as far as it goes.
  static bool Load(cVirtualArc &arc, bool *whole = nullptr);
  static constexpr uint32_t kRecordBytes = 64; // int32 500 + LOGFONTA
  // Deletes every font (display lists are the caller's to delete first in their context).
  static void Clear();
  // Puts a font at the head (the table owns it).
  static void Add(cLogFont *font);
  // Unlinks the font after `previous` (the head when null) and hands it to the caller; null when
  // there is none. The list is changed only through Add, RemoveAfter and Clear.
  static cLogFont *RemoveAfter(cLogFont *previous);

  static cLogFont *head;       // newest first
  static uint32_t currentHash; // 0 at start
};

// The font with that hash; else the head; else CurrentFont.
cLogFont *FindFontByHash(uint32_t hash);

// ---- the fonts' lists and contexts --------------------------------------------------------------

// cLogFont::OutlineLists for every font of the table that has none, in list order.
void BuildAllFontLists();
// Moves every font's outline lists to another context: they are deleted in the present shared
// context (when it can be made current; the caller's context, drawing mode and attributes come
// back), `context` becomes the shared context, and the lists are built again there. Printing into
// a bitmap whose context does not share objects calls it with that context, and afterwards with
// the saved one. A list base is cleared even when its context cannot be made current: it would
// name lists that the new context does not have.
void SwitchFontContext(mdlt::cGlRenderContext *context);

// ---- the default 2D text font and the font chooser ----------------------------------------------

// Stores the font's record (int32 500 + LOGFONTA, 64 bytes) as the binary setting
// "2D_DEFAULT_FONT"; nothing when the record is not 32..512 bytes long. False when nothing was stored.
bool StoreDefault2DFont(const cLogFont &font);
// The font of the "2D_DEFAULT_FONT" setting, merged into the table as cFontTable::LoadFont does;
// null when the setting is missing, of another size or unreadable (the caller keeps its font).
cLogFont *LoadDefault2DFont();

// The user picks a face (scalable faces only) starting from `font` (null: the default face) in a
// dialog owned by `owner`. Without `withSize` the size box shows 10 and cannot be changed. When
// the size box holds a size on OK it becomes the default text size (tenths of a point). The
// chosen font has lfCharSet 0 and lfHeight -18; a font of the same face and italic flag already in
// the table is answered in its place, else the new font goes to the head. Null on cancel.
cLogFont *ChooseFontDialog(const cLogFont *font, mdlt::win::HWND__ *owner, bool withSize);
