// Cut, copy and paste of elements through the desktop clipboard: the private block of element
// records (also between two running studios), the metafile offered with 2D copies, and the plain
// texts and pictures that 2D pages take from other programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

class cAtom;
class cAtomList;

namespace mdlt {
class cClipboard;
}

namespace clip {

// The private formats; the page kind chooses: 2D pages the first, every other page the second.
inline constexpr std::string_view kMime2D = "application/x-modelith5-2d";
inline constexpr std::string_view kMime3D = "application/x-modelith5-3d";
std::string_view PrivateFormatOf(int pageKind);

// The metafile of 2D copies, under both names other programs look for.
inline constexpr std::string_view kMimeEmf = "image/emf";
inline constexpr std::string_view kMimeEmfOld = "image/x-emf";

// The 16-byte record at the head of a block: where the copy's cursor stood.
struct cClipReference {
  float x = 0, y = 0, z = 0;
  int32_t flag = 0; // 1: the page had a construction cursor; 0: none
};

// Size of the reference record and of the end mark.
inline constexpr size_t kReferenceSize = 16;
inline constexpr size_t kEndMarkSize = 4;
// Blocks above this size are refused on paste (and never made on copy): about 256 MiB, far beyond
// any selection, small enough that reading one cannot exhaust memory.
inline constexpr size_t kMaxBlockSize = size_t(256) << 20;
// Pictures pasted from other programs: at most this many pixels (checked before decoding).
inline constexpr uint64_t kMaxPastedPixels = uint64_t(1) << 26;

// ---- the block --------------------------------------------------------------------------------------------

// [reference record][the selected direct children of `list`, in list order, each a full element
// record][int32 0], with no length prefix. False (block emptied) when an element cannot be written.
bool WriteClipboardBlock(const cClipReference &reference, const cAtomList &list, std::vector<uint8_t> &block);

// How reading a block ended.
enum class BlockRead {
  Refused,   // over the size limit, or shorter than the reference record and the end mark: nothing read
  Complete,  // every record up to the end mark
  Truncated, // the bytes ended before the end mark; the elements read stay
  BadRecord, // a record could not be read (or was of a kind the page does not take); those before stay
};
struct cBlockReadResult {
  BlockRead status = BlockRead::Refused;
  cClipReference reference;
  int32_t count = 0; // elements appended
};

// Reads a block from exactly its bytes: unless refused, the main list is deselected, then every
// element record read is selected and appended to the end of `main` (in one link, whatever the
// count). On 3D pages (pageKind 3) only elements with a type id below 1010 are taken, as when an
// element is handed to a page: a record of another kind ends the reading like a bad record.
cBlockReadResult ReadClipboardBlock(const uint8_t *bytes, size_t size, cAtomList &main, int pageKind);

// ---- the page operations ------------------------------------------------------------------------------------

// Copies the selected elements of `main`: the private block of the page kind and, on 2D pages
// unless `withMetafile` is false, an enhanced metafile of them. False (the clipboard unchanged)
// when nothing is selected, the block cannot be made or is over the limit, or the clipboard
// cannot be written; `why` then says which of the last three (empty when nothing is selected).
bool CopySelection(mdlt::cClipboard &clipboard, int pageKind, const cClipReference &reference, const cAtomList &main,
                   bool withMetafile, std::string *why = nullptr);

// What a paste did; the page then beeps, or marks the document modified, moves the selection by
// the cursor minus `reference` and reports the changed selection.
struct cPasteResult {
  bool beep = false;    // nothing usable, or refused: the page is unchanged apart from a deselection
  bool changed = false; // the page took what was offered (possibly no element at all)
  BlockRead block = BlockRead::Refused; // how a private block was read
  int32_t count = 0;    // elements added
  cClipReference reference; // zero for texts and pictures
};

// Pastes into `main`: the page kind's private block when offered; otherwise, on 2D pages, a plain
// text as a new text element or a picture as a new bitmap element (one pixel per unit).
cPasteResult PasteClipboard(mdlt::cClipboard &clipboard, int pageKind, cAtomList &main);

// True when the clipboard offers the page kind's private format or, on pages other than 3D
// pages, a plain text or a picture.
bool CanPaste(mdlt::cClipboard &clipboard, int pageKind);

// Follows the clipboard's change signal so that asking whether a page can paste costs nothing:
// the offered kinds are read once at construction and after every change.
class cPasteAvailability {
public:
  explicit cPasteAvailability(mdlt::cClipboard &clipboard);
  ~cPasteAvailability();
  cPasteAvailability(const cPasteAvailability &) = delete;
  cPasteAvailability &operator=(const cPasteAvailability &) = delete;

  bool CanPaste(int pageKind) const;
  void Refresh();
  int Changes() const { return changes; } // refreshes made by the change signal

private:
  mdlt::cClipboard &clipboard;
  int subscription = 0;
  int changes = 0;
  bool has2D = false, has3D = false, hasOther = false;
};

// ---- the window image --------------------------------------------------------------------------------------

// Resolution of the window image: 5000 pixels per metre both ways.
inline constexpr int kWindowImageDotsPerMeter = 5000;

// Puts the client-area picture on the clipboard. `rows` are what glReadPixels gives for GL_BGR
// with pack alignment 4: bottom row first, blue, green, red, each row padded to 4 bytes. False
// when the sizes do not match the bytes or the clipboard cannot be written.
bool CopyWindowImage(mdlt::cClipboard &clipboard, int width, int height, const std::vector<uint8_t> &rows);

} // namespace clip
