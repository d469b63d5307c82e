/*
 * Carries a page's selected elements through the clipboard and adds pasted content to a page's
 * element list. A copy puts a position reference and the elements into one byte block, published
 * under a format of the page kind, to which a 2D page can add a metafile. A paste looks for that
 * block first and, on 2D pages only, falls back to text and then to a picture. Pasted elements
 * become the selection in place of the old one. A small observer caches what could be pasted, and
 * a last function puts a window image on the clipboard.
 */
#include "ElementClipboard.h"

#include "AtomStream.h"
#include "Clipboard.h"
#include "Elements2D.h"
#include "GraphPageCommands.h"
#include "MessageBox.h"
#include "MessageBoxes.h"
#include "WinGdi.h"
#include "cAtom.h"
#include "cAtomList.h"
#include "cMemArc.h"
#include "cMetafileDC.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace clip {

namespace {

constexpr int kPageKind2D = 2;
constexpr int kPageKind3D = 3;
constexpr int32_t kFirst2DTypeId = 1010; // type ids from here on are 2D kinds

// Cuts a UTF-8 text to at most `limit` bytes without splitting a character.
void CutUtf8(std::string &text, size_t limit)
{
  if (text.size() <= limit)
    return;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) until the cut falls before a lead byte.
  // With limit 4 and a text of "abc" plus a two-byte character, byte 4 is a continuation, so end
  // drops to 3 and "abc" remains.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  text.resize(end);
}

// The bytes of a block, read in place: a read-only file over memory that stays the caller's.
class cByteView final : public CVirtualFile {
public:
  // The const_cast only satisfies the type of the window pointers: Write and SetLength refuse, so
  // the caller's bytes must merely outlive the view.
  cByteView(const uint8_t *bytes, uint32_t size) : base(const_cast<unsigned char *>(bytes)), size(size) { Rewindow(0); }
  uint32_t Tell() override { return uint32_t(getCursor - base); }
  std::string GetFileName() const override { return {}; }
  int Open(const std::string &, uint32_t) override { return 0; }
  int Create(const std::string &, uint32_t) override { return 0; }
  bool IsOpen() const override { return true; }
  uint32_t Seek(int32_t offset, int origin) override
  {
    // An unknown origin gives -1 and fails below. The sum is made in 64 bits so that a large
    // offset cannot wrap into the valid range; a target equal to size is allowed and means the
    // end.
    const int64_t from = origin == kSeekBegin ? 0 : origin == kSeekCurrent ? int64_t(Tell()) : origin == kSeekEnd ? int64_t(size) : -1;
    const int64_t to = from + offset;
    if (from < 0 || to < 0 || to > int64_t(size))
      return kSeekError;
    Rewindow(uint32_t(to));
    return uint32_t(to);
  }
  uint32_t GetLength() override { return size; }
  bool SetLength(uint32_t) override { return false; }
  bool SetEnd() override { return false; }
  uint32_t Read(void *buffer, uint32_t count) override
  {
    // A read past the end is shortened to what is left, so the caller must compare the returned
    // count with the one it asked for.
    const uint32_t n = std::min<uint32_t>(count, uint32_t(getEnd - getCursor));
    if (n)
      std::memcpy(buffer, getCursor, n);
    getCursor += n;
    return n;
  }
  bool Write(const void *, uint32_t) override { return false; }
  bool Lock(uint32_t, uint32_t) override { return false; }
  bool Unlock(uint32_t, uint32_t) override { return false; }
  bool Flush() override { return true; }
  bool Close() override { return true; }

private:
  // The read window is the whole rest of the bytes; nothing is ever written through one.
  void Rewindow(uint32_t position)
  {
    CloseWindow();
    getCursor = base + position;
    getEnd = base + size;
  }
  unsigned char *base;
  uint32_t size;
};

// An archive over a byte view.
class cViewArc final : public cVirtualArc {
public:
  // The base is built before the member, so cVirtualArc receives the address of a view that does
  // not exist yet and may only store it in its constructor.
  cViewArc(const uint8_t *bytes, uint32_t size) : cVirtualArc(&view), view(bytes, size) {}
  std::optional<uint32_t> Remaining() override { return view.GetLength() - view.Tell(); }

private:
  cByteView view;
};

} // namespace

std::string_view PrivateFormatOf(int pageKind) { return pageKind == kPageKind2D ? kMime2D : kMime3D; }

// ---- the block --------------------------------------------------------------------------------------------

bool WriteClipboardBlock(const cClipReference &reference, const cAtomList &list, std::vector<uint8_t> &block)
{
  // Cleared first so that a failed write leaves an empty block rather than the caller's old bytes.
  // The layout is x, y, z, flag, the element chain, then a 32-bit zero; ReadClipboardBlock depends
  // on this order.
  block.clear();
  cMemArc arc;
  bool ok = arc.WriteValue(reference.x) && arc.WriteValue(reference.y) && arc.WriteValue(reference.z) &&
            arc.WriteValue(reference.flag);
  ok = ok && cAtom::SaveChain(arc, list.First(), true) && arc.WriteValue<int32_t>(0);
  if (!ok)
    return false;
  const unsigned char *data = arc.Data();
  block.assign(data, data + arc.Size());
  return true;
}

cBlockReadResult ReadClipboardBlock(const uint8_t *bytes, size_t size, cAtomList &main, int pageKind)
{
  cBlockReadResult result;
  // These checks come before main is touched, so a refused block leaves the page and its selection
  // as they were. The size limit also makes the cast to 32 bits below lossless.
  if (!bytes || size > kMaxBlockSize || size < kReferenceSize + kEndMarkSize)
    return result; // Refused
  cViewArc arc(bytes, static_cast<uint32_t>(size));
  cClipReference &ref = result.reference;
  if (!arc.ReadValue(ref.x) || !arc.ReadValue(ref.y) || !arc.ReadValue(ref.z) || !arc.ReadValue(ref.flag))
    return result; // cannot happen: the size was checked
  for (cAtom *c = main.First(); c; c = c->next)
    if (c->selectionNumber != 0)
      c->Select(false);

  // The elements are linked among themselves first and reach the list in one step.
  cAtom *head = nullptr, **tail = &head;
  // Assumed until proven otherwise: the exits that set no status, an unreadable record or a 2D
  // element on a 3D page, report BadRecord.
  result.status = BlockRead::BadRecord;
  for (;;) {
    cAtom *element = nullptr;
    const AtomReadStatus status = ReadAtomChecked(arc, nullptr, element);
    if (status == AtomReadStatus::EndOfList) {
      result.status = BlockRead::Complete;
      break;
    }
    if (status == AtomReadStatus::EndOfData) {
      result.status = BlockRead::Truncated;
      break;
    }
    if (status != AtomReadStatus::Element)
      break;
    // The element is not linked yet, so it can be deleted without leaving a dangling pointer in
    // the chain. The test works one way only: a 2D page takes elements of any type id.
    if (pageKind == kPageKind3D && element->TypeId() >= kFirst2DTypeId) {
      delete element;
      break;
    }
    element->Select(true);
    *tail = element;
    // tail points at the link to fill next, first head and then the next field of the last
    // element, so the first element needs no special case.
    tail = &element->next;
    ++result.count;
  }
  // Reached from every exit of the loop, so elements read before a fault are kept: if the third
  // record is bad, two are appended, count is 2 and the status is BadRecord.
  pagecmd::AppendChain(main, head);
  return result;
}

// ---- the page operations ------------------------------------------------------------------------------------

bool CopySelection(mdlt::cClipboard &clipboard, int pageKind, const cClipReference &reference, const cAtomList &main,
                   bool withMetafile, std::string *why)
{
  const auto fail = [why](const char *reason) {
    if (why)
      *why = reason;
    return false;
  };
  // Nothing selected returns false without a reason, unlike the failures below, which fill in why.
  if (main.SelectedCount() == 0)
    return false;
  mdlt::cClipboardContent content;
  std::vector<uint8_t> block;
  if (!WriteClipboardBlock(reference, main, block))
    return fail("an element could not be written");
  // The same limit applies when reading, so a larger block could be copied but never pasted.
  if (block.size() > kMaxBlockSize)
    return fail("it takes more than 256 MB");
  content.formats.emplace_back(std::string(PrivateFormatOf(pageKind)), std::move(block));
  // The metafile is an extra: if it cannot be drawn or yields no bytes, the copy still goes ahead
  // with the private format alone.
  if (pageKind == kPageKind2D && withMetafile) {
    if (auto *metafile = DrawAtomsToMetafile(nullptr, main)) {
      std::vector<uint8_t> emf = mdlt::win::EnhMetaFileBytes(metafile);
      mdlt::win::DeleteEnhMetaFile(metafile);
      if (!emf.empty()) {
        // The bytes go out under two format names; the first entry must copy them because the
        // second moves them away.
        content.formats.emplace_back(std::string(kMimeEmf), emf);
        content.formats.emplace_back(std::string(kMimeEmfOld), std::move(emf));
      }
    }
  }
  return clipboard.Put(std::move(content)) || fail("the clipboard refused it");
}

namespace {

// Takes a new element into the main list as the only selected one.
void AddAlone(cAtomList &main, cAtom *element)
{
  for (cAtom *c = main.First(); c; c = c->next)
    if (c->selectionNumber != 0)
      c->Select(false);
  element->Select(true);
  main.Append(element);
}

} // namespace

// The first format present decides: a private block that is refused or damaged ends in a beep or a
// partial paste, never in an attempt at the text or picture.
cPasteResult PasteClipboard(mdlt::cClipboard &clipboard, int pageKind, cAtomList &main)
{
  cPasteResult result;
  const std::string_view format = PrivateFormatOf(pageKind);
  if (clipboard.HasFormat(format)) {
    cBlockReadResult read;
    std::vector<mdlt::cMessageBoxRequest> said;
    std::string reason;
    bool used = false;
    {
      // The reader's reasons (and any report of an element's own reader, held) while it reads the
      // clipboard's bytes: the paste says the first one, once, after the read.
      mdlt::cMessageBoxHold reader(mdlt::cMessageBoxHold::Takes::TellingOnly);
      cAtomReadReasons stream;
      used = clipboard.UseFormat(format, kMaxBlockSize, [&](const uint8_t *bytes, size_t size) {
        read = ReadClipboardBlock(bytes, size, main, pageKind);
      });
      // Taken while the hold still exists; the block then closes, so the message below is shown
      // after the hold has ended.
      said = reader.Take();
      reason = stream.First();
    }
    // A reason from the stream wins over a held message. It is passed through "%s" so that a
    // percent sign in it is not read as a format.
    if (!reason.empty())
      myErrorMsg("%s", reason.c_str());
    else if (!said.empty())
      mdlt::ShowMessageBoxWithDetails(said[0].text, said[0].caption, said[0].style, said[0].details);
    if (!used) {
      result.beep = true; // over the limit
      return result;
    }
    result.block = read.status;
    if (read.status == BlockRead::Refused) {
      result.beep = true;
      return result;
    }
    // Set even when count is 0, because reading an accepted block has already cleared the page's
    // old selection.
    result.changed = true;
    result.count = read.count;
    result.reference = read.reference;
    return result;
  }
  if (pageKind != kPageKind2D) {
    result.beep = true;
    return result;
  }
  if (clipboard.HasText()) {
    std::string text = clipboard.Text().value_or(std::string());
    CutUtf8(text, cVirtualArc::kMaxLongText);
    AddAlone(main, ScriptNewText2D(text, std::nullopt));
    result.changed = true;
    result.count = 1;
    return result;
  }
  if (clipboard.HasPicture()) {
    std::optional<mdlt::cDecodedImage> picture = clipboard.Picture(kMaxPastedPixels);
    if (!picture || picture->width <= 0 || picture->height <= 0) {
      result.beep = true;
      return result;
    }
    auto bitmap = std::make_unique<cAtomBmp2D>();
    // Top-down rows of 32-bit pixels: a negative height tells the encoder.
    if (!bitmap->image.EncodeRGB(picture->width, -picture->height, picture->bgra.data(), true) ||
        !bitmap->image.Length()) {
      result.beep = true;
      return result;
    }
    // Scales the picture to one unit per pixel: 640 by 480 gives {640, 0, 0, 480, 0, 0}.
    bitmap->matrix = {double(picture->width), 0, 0, double(picture->height), 0, 0};
    AddAlone(main, bitmap.release());
    result.changed = true;
    result.count = 1;
    return result;
  }
  result.beep = true;
  return result;
}

bool CanPaste(mdlt::cClipboard &clipboard, int pageKind)
{
  if (clipboard.HasFormat(PrivateFormatOf(pageKind)))
    return true;
  return pageKind != kPageKind3D && (clipboard.HasText() || clipboard.HasPicture());
}

cPasteAvailability::cPasteAvailability(mdlt::cClipboard &clipboard) : clipboard(clipboard)
{
  // Fills the flags before subscribing, so they are valid from the start and this first look does
  // not count as a change.
  Refresh();
  subscription = clipboard.Subscribe([this] {
    Refresh();
    ++changes;
  });
}

// The callback captures this object, so it must be removed before the object goes.
cPasteAvailability::~cPasteAvailability() { clipboard.Unsubscribe(subscription); }

void cPasteAvailability::Refresh()
{
  has2D = clipboard.HasFormat(kMime2D);
  has3D = clipboard.HasFormat(kMime3D);
  hasOther = clipboard.HasText() || clipboard.HasPicture();
}

// Answers from the cached flags without querying the clipboard.
bool cPasteAvailability::CanPaste(int pageKind) const
{
  if (pageKind == kPageKind2D ? has2D : has3D)
    return true;
  return pageKind != kPageKind3D && hasOther;
}

// ---- the window image --------------------------------------------------------------------------------------

bool CopyWindowImage(mdlt::cClipboard &clipboard, int width, int height, const std::vector<uint8_t> &rows)
{
  if (width <= 0 || height <= 0)
    return false;
  // Rows of 3-byte pixels are padded to a multiple of 4: width 5 needs 15 bytes and takes 16.
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  if (rows.size() < stride * size_t(height))
    return false;
  mdlt::cClipboardPicture picture;
  picture.width = width;
  picture.height = height;
  picture.dotsPerMeter = kWindowImageDotsPerMeter;
  picture.bgra.resize(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    // Flips the image, as the source holds its bottom row first: with height 3, target row 0 comes
    // from source row 2.
    const uint8_t *source = rows.data() + size_t(height - 1 - y) * stride;
    uint8_t *target = picture.bgra.data() + size_t(y) * size_t(width) * 4;
    for (int x = 0; x < width; ++x, source += 3, target += 4) {
      target[0] = source[0];
      target[1] = source[1];
      target[2] = source[2];
      // The source has no alpha, so each pixel is made opaque.
      target[3] = 255;
    }
  }
  mdlt::cClipboardContent content;
  content.picture = std::move(picture);
  return clipboard.Put(std::move(content));
}

} // namespace clip
