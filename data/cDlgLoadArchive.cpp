// The library browser's forms: building the list, the category and name filters, the menus,
// owner-drawn items with their dimension lines, loading, delivering and deleting objects.
#include "cDlgLoadArchive.h"

#include "AtomStream.h"
#include "LibraryBrowserWindows.h"
#include "LibraryStorage.h"
#include "MessageBoxes.h"
#include "MessageLoop.h"
#include "ResIni.h"
#include "ResourceCatalogue.h"
#include "ShellErrorBox.h"
#include "TraceOutput.h"
#include "Vectors.h"
#include "WinPaint.h"
#include "WinQt.h"
#include "WinWindow.h"
#include "OffscreenRender.h"
#include "ProgramSettings.h"
#include "CaseFold.h"
#include "cAtom.h"
#include "cDIBDC.h"
#include "cPBuffer.h"
#include "cDB.h"
#include "cDlgInput.h"
#include "cGraphPage.h"
#include "cGraphPageLibraryPreview.h"
#include "cGlContext.h"
#include "cRegistry.h"
#include "cVIEW_PARAM2D.h"

#include <epoxy/gl.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kCategoryButton = 1427;
constexpr int kModeButton = 1435;
constexpr int kInfoField = 1458;
constexpr int kPreviewPlaceholder = 1101;
constexpr int kArchiveMenu = 225;
constexpr int kOptionsMenu = 226;
// Posted by OnInitDialog: the preview shows its picture once the form is on the screen (drawn
// while the form was hidden, it would show nothing).
constexpr UINT kShowPreviewMessage = WM_USER + 150;
// Posted when the reading of the list's names past its first ones found the library changed: the
// list is read again.
constexpr UINT kListChangedMessage = WM_USER + 151;
// The names read with the count when a list is read in two steps: more than a screen shows.
constexpr int kFirstNames = 100;

std::string Setting(const char *format, bool is3D)
{
  char name[64];
  std::snprintf(name, sizeof name, format, is3D ? 3 : 2);
  return name;
}

// The dimension lines of a thumbnail from the element's extent points.
std::vector<std::string> DimensionLines(bool is3D, cAtom &element)
{
  if (is3D) {
    cBoundBox3D box;
    element.ExtentPoints(nullptr, box);
    return ThumbnailLines3D(box);
  }
  cExtentBox2D box;
  box.minX = box.minY = 1e10f;
  box.maxX = box.maxY = -1e10f;
  element.ExtentPoints2D(nullptr, box);
  return ThumbnailLines2D(box);
}

std::string ListText(HWND list, int index)
{
  const LRESULT length = SendMessage(list, LB_GETTEXTLEN, WPARAM(index), 0);
  if (length < 0)
    return {};
  std::string text(size_t(length) + 1, '\0');
  SendMessage(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(length));
  return text;
}

std::string ComboText(HWND combo, int index)
{
  const LRESULT length = SendMessage(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
  if (length < 0)
    return {};
  std::string text(size_t(length) + 1, '\0');
  SendMessage(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(length));
  return text;
}

std::string StringText(int id) { return LoadStringResource(id).value_or(std::string()); }

// The picture of an object that does not read: a grey frame crossed from corner to corner.
void DrawUnreadablePlaceholder(HDC dc, int x, int y, int size)
{
  HPEN grey = CreatePen(PS_SOLID, 1, 0xA0A0A0);
  HPEN previous = SelectObject(dc, grey);
  const int last = size - 1;
  MoveToEx(dc, x, y, nullptr);
  LineTo(dc, x + last, y);
  LineTo(dc, x + last, y + last);
  LineTo(dc, x, y + last);
  LineTo(dc, x, y);
  LineTo(dc, x + last, y + last);
  MoveToEx(dc, x + last, y, nullptr);
  LineTo(dc, x, y + last);
  SelectObject(dc, previous);
  DeleteObject(grey);
}

// An object read for a command the user started (a selection, OK, a delivery): what the readers
// and the storage say about one that does not read comes as one box, after the reading; one that
// reads to nothing without a word is said so. Null when it did not read.
cAtom *ReadObjectForCommand(bool is3D, const std::string &library, const std::string &name,
                            std::string *info = nullptr)
{
  if (name.empty())
    return nullptr;
  cAtom *element = nullptr;
  std::string reason;
  {
    mdlt::cMessageBoxHold held;
    cAtomReadReasons stream;
    element = LoadLibraryObject(is3D, library, name, true, info);
    reason = stream.First();
    if (element || (reason.empty() && held.ShowFirstHeld()))
      return element;
  }
  if (!reason.empty())
    myErrorMsg("%s", reason.c_str());
  else
    myErrorMsg("'%s' of library '%s' cannot be read.", name.c_str(), library.c_str());
  return nullptr;
}

} // namespace

bool cBrowserList::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_KEYDOWN && wParam == VK_RETURN && returnKey && returnKey())
    return true;
  return cListD_Prev::OnMessage(message, wParam, lParam);
}

// ================================================================================================
// The shared form
// ================================================================================================

cDlgLoadArchive::cDlgLoadArchive(bool is3D) : is3D(is3D)
{
  RegReadBool(Setting("LoadObjDlg_Prev%dD", is3D).c_str(), thumbnails);
  MakePreviewPage();
}

void cDlgLoadArchive::MakePreviewPage()
{
  if (is3D)
    preview = std::make_unique<cGraphPage3D_la>();
  else
    preview = std::make_unique<cGraphPage2D_la>();
}

// The drawn items: a copy of each item's pixels with what they show, the oldest dropped first past
// a budget of pixel bytes.
class cDlgLoadArchive::cDrawnItems {
public:
  static constexpr size_t kBudget = size_t(32) << 20;
  struct cState {
    std::string text;
    bool selected = false;
    COLORREF back = 0;
    int width = 0, height = 0;
    std::shared_ptr<cDIBDC> picture; // held: the item is valid while its entry shows this one
    bool unreadable = false;
    bool operator==(const cState &) const = default;
  };

  cDrawnItems() : copier(CreateCompatibleDC(nullptr)) {}
  ~cDrawnItems()
  {
    Clear();
    DeleteDC(copier);
  }
  cDrawnItems(const cDrawnItems &) = delete;
  cDrawnItems &operator=(const cDrawnItems &) = delete;

  // Copies the item drawn in `state` to (x, y) of `dc`; false when there is none.
  bool Draw(const std::string &key, const cState &state, HDC dc, int x, int y)
  {
    const auto found = items.find(key);
    if (found == items.end() || !(found->second.state == state))
      return false;
    const cItem &item = found->second;
    if (item.bitmap) {
      mdlt::win::SelectObject(copier, item.bitmap);
      return BitBlt(dc, x, y, state.width, state.height, copier, 0, 0, SRCCOPY);
    }
    // An opaque item is kept as its spans: written straight into a picture, else through a bitmap.
    const std::shared_ptr<const cSpans> &spans = item.spans;
    const auto unpack = [&](HDC to, int atX, int atY, uint64_t &left, const cSpans *before) {
      const cSpans &now = *spans;
      return mdlt::win::WritePictureRowsOver(to, atX, atY, now.width, now.height, left,
                                             [&now, before](uint32_t *pixels, ptrdiff_t stride, bool kept) {
        if (kept && before == &now)
          return; // the picture shows this very item
        // Held in locals: the pixels written cannot then be taken to change them.
        const uint32_t *word = now.words.data(), *old = kept && before ? before->words.data() : nullptr;
        const uint32_t base = now.base;
        const int width = now.width, height = now.height;
        for (int row = 0; row < height; ++row, pixels += stride) {
          if (old) {
            // The row holds the item written last: its stretches are put back to the common colour.
            for (uint32_t n = *old++; n > 0; --n) {
              const uint32_t count = *old & 0xFFFF;
              FillPixels(pixels + (*old >> 16), count, base);
              old += 1 + count;
            }
          } else {
            FillPixels(pixels, uint32_t(width), base);
          }
          for (uint32_t n = *word++; n > 0; --n) {
            const uint32_t count = *word & 0xFFFF;
            CopyPixels(pixels + (*word >> 16), word + 1, count);
            word += 1 + count;
          }
        }
      });
    };
    const bool sameShape = written && writtenX == x && writtenY == y && written->width == spans->width &&
                           written->height == spans->height && written->base == spans->base;
    uint64_t left = sameShape ? writtenKey : 0;
    if (unpack(dc, x, y, left, sameShape ? written.get() : nullptr)) {
      // What the picture holds now, for the next item written into it.
      writtenKey = left;
      written = left ? spans : nullptr;
      writtenX = x;
      writtenY = y;
      return true;
    }
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, state.width, state.height);
    mdlt::win::SelectObject(copier, bitmap);
    uint64_t none = 0;
    const bool drawn =
        bitmap && unpack(copier, 0, 0, none, nullptr) && BitBlt(dc, x, y, state.width, state.height, copier, 0, 0, SRCCOPY);
    DeleteObject(bitmap);
    return drawn;
  }
  // Keeps the item of `state` drawn at (x, y) of `dc`.
  void Keep(const std::string &key, cState state, HDC dc, int x, int y)
  {
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, state.width, state.height);
    if (!bitmap)
      return;
    mdlt::win::SelectObject(copier, bitmap);
    if (!BitBlt(copier, 0, 0, state.width, state.height, dc, x, y, SRCCOPY)) {
      DeleteObject(bitmap);
      return;
    }
    std::shared_ptr<const cSpans> spans = Spans(bitmap, state.width, state.height);
    if (spans) {
      DeleteObject(bitmap);
      bitmap = nullptr;
    }
    // Counted at its whole picture's size, however it is kept: the budget keeps as many items as
    // before (each holds its thumbnail's picture too).
    const size_t size = size_t(state.width) * size_t(state.height) * 4 + key.size() + 64;
    auto [at, added] = items.try_emplace(key);
    if (added)
      order.push_back(key);
    else {
      bytes -= at->second.bytes;
      DeleteObject(at->second.bitmap);
    }
    at->second = {std::move(state), bitmap, std::move(spans), size};
    bytes += size;
    while (bytes > kBudget && order.size() > 1) {
      const auto oldest = items.find(order.front());
      bytes -= oldest->second.bytes;
      DeleteObject(oldest->second.bitmap);
      items.erase(oldest);
      order.pop_front();
    }
  }
  void Clear()
  {
    for (auto &[key, item] : items)
      DeleteObject(item.bitmap);
    items.clear();
    order.clear();
    bytes = 0;
    written = nullptr;
    writtenKey = 0;
  }

private:
  // An opaque item's pixels: the colour most of it shows, and for each row the stretches that
  // differ from it, as words: the row's count of stretches, then for each its first pixel's place
  // (high half) and its length (low half) in one word, and its pixels.
  struct cSpans {
    uint32_t base = 0;
    int width = 0, height = 0;
    std::vector<uint32_t> words;
  };
  // Writes `count` pixels of `value` by whole blocks (a pixel at a time is several times slower).
  static void FillPixels(uint32_t *pixels, uint32_t count, uint32_t value)
  {
    if (count <= 16) {
      // Short runs (most of a text's) by two blocks that may overlap, with no call.
      uint32_t block[8];
      for (uint32_t &pixel : block)
        pixel = value;
      if (count >= 8) {
        std::memcpy(pixels, block, 32);
        std::memcpy(pixels + count - 8, block, 32);
      } else if (count >= 4) {
        std::memcpy(pixels, block, 16);
        std::memcpy(pixels + count - 4, block, 16);
      } else {
        for (uint32_t i = 0; i < count; ++i)
          pixels[i] = value;
      }
      return;
    }
    if ((value & 0xFF) * 0x01010101u == value) {
      std::memset(pixels, int(value & 0xFF), count * sizeof(uint32_t));
      return;
    }
    uint32_t done = std::min(count, 8u);
    for (uint32_t i = 0; i < done; ++i)
      pixels[i] = value;
    while (done < count) {
      const uint32_t step = std::min(done, count - done);
      std::memcpy(pixels + done, pixels, step * sizeof(uint32_t));
      done += step;
    }
  }
  // Copies `count` pixels (kBlock to twice kBlock) as its first and its last kBlock pixels.
  template <uint32_t kBlock> static void CopyTwoBlocks(uint32_t *pixels, const uint32_t *from, uint32_t count)
  {
    uint32_t head[kBlock], tail[kBlock];
    std::memcpy(head, from, sizeof head);
    std::memcpy(tail, from + count - kBlock, sizeof tail);
    std::memcpy(pixels, head, sizeof head);
    std::memcpy(pixels + count - kBlock, tail, sizeof tail);
  }
  // Copies `count` pixels; short stretches by two blocks that may overlap, with no call.
  static void CopyPixels(uint32_t *pixels, const uint32_t *from, uint32_t count)
  {
    if (count > 16) {
      std::memcpy(pixels, from, count * sizeof(uint32_t));
    } else if (count >= 8) {
      CopyTwoBlocks<8>(pixels, from, count);
    } else if (count >= 4) {
      CopyTwoBlocks<4>(pixels, from, count);
    } else {
      for (uint32_t i = 0; i < count; ++i)
        pixels[i] = from[i];
    }
  }
  // The spans of an opaque picture; null when it is not wholly opaque, too wide, or its spans would
  // be no smaller than its pixels (it is kept as it is).
  static std::shared_ptr<const cSpans> Spans(HBITMAP bitmap, int width, int height)
  {
    const QImage *image = mdlt::win::QImageOfBitmap(bitmap);
    if (!image || image->format() != QImage::Format_ARGB32 || image->width() != width || image->height() != height ||
        width > 0xFFFF)
      return nullptr;
    // The common colour: the one met most among pixels taken at every fourth place of every
    // fourth row (each colour's count kept while it is among the four counted).
    uint32_t colours[4] = {}, counts[4] = {};
    for (int y = 0; y < height; y += 4) {
      const auto *row = reinterpret_cast<const uint32_t *>(image->constScanLine(y));
      for (int x = 0; x < width; x += 4) {
        int slot = 0;
        while (slot < 4 && !(counts[slot] && colours[slot] == row[x]))
          ++slot;
        if (slot == 4) {
          slot = int(std::min_element(counts, counts + 4) - counts); // the least met makes room
          colours[slot] = row[x];
          counts[slot] = 0;
        }
        ++counts[slot];
      }
    }
    const uint32_t base = colours[std::max_element(counts, counts + 4) - counts];
    if (base >> 24 != 0xFF)
      return nullptr;
    // Stretches of the common colour shorter than this are written as they are, within the
    // stretch around them.
    constexpr int kShortestGap = 8;
    auto spans = std::make_shared<cSpans>();
    spans->base = base;
    spans->width = width;
    spans->height = height;
    std::vector<uint32_t> &words = spans->words;
    words.reserve(size_t(width) * size_t(height) / 4);
    for (int y = 0; y < height; ++y) {
      const auto *row = reinterpret_cast<const uint32_t *>(image->constScanLine(y));
      const size_t countAt = words.size();
      words.push_back(0);
      for (int x = 0; x < width;) {
        if (row[x] == base) {
          ++x;
          continue;
        }
        if (row[x] >> 24 != 0xFF)
          return nullptr;
        // A stretch: up to the next kShortestGap pixels of the common colour, or the row's end.
        int end = x + 1, gap = 0;
        for (int at = x + 1; at < width && gap < kShortestGap; ++at) {
          if (row[at] == base) {
            ++gap;
          } else if (row[at] >> 24 != 0xFF) {
            return nullptr;
          } else {
            gap = 0;
            end = at + 1;
          }
        }
        words.push_back(uint32_t(x) << 16 | uint32_t(end - x));
        words.insert(words.end(), row + x, row + end);
        ++words[countAt];
        x = end;
      }
      if (words.size() >= size_t(width) * size_t(height))
        return nullptr; // no smaller than the picture: kept as it is
    }
    words.shrink_to_fit();
    return spans;
  }
  struct cItem {
    cState state;
    HBITMAP bitmap = nullptr; // null: kept as its spans
    std::shared_ptr<const cSpans> spans;
    size_t bytes = 0;
  };
  HDC copier;
  // The spans last written straight into an item's picture, where, and what the picture answered
  // (see WritePictureRowsOver): the next item written there puts back only those spans.
  std::shared_ptr<const cSpans> written;
  uint64_t writtenKey = 0;
  int writtenX = 0, writtenY = 0;
  std::unordered_map<std::string, cItem> items;
  std::deque<std::string> order; // keys, oldest first
  size_t bytes = 0;
};

cDlgLoadArchive::~cDlgLoadArchive() = default;

namespace {

constexpr uint32_t kTechnoPixelBufferThumbnails = 0x100; // "USE_PBUFFER_LIB": load each thumbnail's object anew

// The program's TECHNO_MASK, as read at start-up and set by the settings dialog: an item's paint
// reads no settings file.
uint32_t TechnoMask() { return ProgramSettings().technoMask; }

} // namespace

namespace {

// The thumbnails kept for the session (see cDlgLoadArchive::ThumbnailWork), the oldest dropped
// first past a budget of pixel bytes.
struct cKeptThumbnail {
  uint64_t version = 0;
  std::shared_ptr<cDIBDC> picture; // null: the row does not read
  std::vector<std::string> lines;
  size_t bytes = 0;
  // The database's change stamp when the row last read as `version`: while the database keeps
  // that stamp, the row is not read again to check it.
  cDB::cChangeStamp stamp;
  bool stamped = false;
};

class cKeptThumbnails {
public:
  static constexpr size_t kBudget = size_t(64) << 20;

  cKeptThumbnail *Find(const std::string &key, uint64_t version)
  {
    const auto found = entries.find(key);
    return found != entries.end() && found->second.version == version ? &found->second : nullptr;
  }
  // The entry of `key` whose row is known to be unchanged at `stamp`.
  const cKeptThumbnail *FindUnchanged(const std::string &key, const cDB::cChangeStamp &stamp) const
  {
    const auto found = entries.find(key);
    return found != entries.end() && found->second.stamped && found->second.stamp == stamp ? &found->second
                                                                                          : nullptr;
  }
  void Put(const std::string &key, cKeptThumbnail entry)
  {
    entry.bytes = key.size() + 64 + (entry.picture ? size_t(entry.picture->Stride()) * size_t(entry.picture->Height()) : 0);
    auto [at, added] = entries.try_emplace(key);
    if (added)
      order.push_back(key);
    else
      bytes -= at->second.bytes;
    bytes += entry.bytes;
    at->second = std::move(entry);
    while (bytes > kBudget && order.size() > 1) {
      const auto oldest = entries.find(order.front());
      bytes -= oldest->second.bytes;
      entries.erase(oldest);
      order.pop_front();
    }
  }
  void Clear()
  {
    entries.clear();
    order.clear();
    bytes = 0;
  }

private:
  std::unordered_map<std::string, cKeptThumbnail> entries;
  std::deque<std::string> order; // keys, oldest first
  size_t bytes = 0;
};

cKeptThumbnails &KeptThumbnails()
{
  static cKeptThumbnails kept;
  return kept;
}

// The unfiltered object lists read for the session, by library, each with the database's change
// stamp taken before it was read: an opening while the database keeps that stamp lists them
// without reading them again. The last few libraries only.
struct cKeptNameList {
  std::string library;
  cDB::cChangeStamp stamp;
  std::shared_ptr<const std::vector<std::string>> names;
};

std::deque<cKeptNameList> &KeptNameLists()
{
  static std::deque<cKeptNameList> kept;
  return kept;
}

constexpr size_t kKeptNameLists = 4;

// A key of the dimension, a size's text, the folded library and the folded Ref.
std::string SizedKey(bool is3D, const std::string &sizeText, const std::string &foldedLibrary,
                     const std::string &foldedRef)
{
  std::string key;
  key.reserve(2 + sizeText.size() + 1 + foldedLibrary.size() + 1 + foldedRef.size());
  key += is3D ? "3:" : "2:";
  key += sizeText;
  key += ':';
  key += foldedLibrary;
  key += '\0';
  key += foldedRef;
  return key;
}

std::string KeptThumbnailKey(bool is3D, const std::string &foldedLibrary, const std::string &foldedRef, int size)
{
  return SizedKey(is3D, std::to_string(size), foldedLibrary, foldedRef);
}

// The key of a drawn item: its folded library and Ref, and the size and selection it was drawn at
// (one list may show it selected and not, two lists at two widths: each kept apart).
std::string DrawnItemKey(bool is3D, const std::string &foldedLibrary, const std::string &foldedRef, int width,
                         int height, bool selected)
{
  return SizedKey(is3D, std::to_string(width) + 'x' + std::to_string(height) + (selected ? "s" : ""), foldedLibrary,
                  foldedRef);
}

// The version of a stored value: the standard library's hash of its bytes (eight at a time),
// with their count folded in.
uint64_t ValueVersion(cMemBlob &value)
{
  const uint32_t count = value.Size();
  const auto bytes = std::string_view(reinterpret_cast<const char *>(value.ConstData()), count);
  const uint64_t hash = std::hash<std::string_view>{}(count ? bytes : std::string_view());
  return (hash ^ count) * 1099511628211ull;
}

} // namespace

cDlgLoadArchive::cThumbnailWork &cDlgLoadArchive::ThumbnailWork()
{
  static cThumbnailWork work;
  return work;
}

cDlgLoadArchive::cDrawnItems &cDlgLoadArchive::DrawnItems()
{
  // Made once and never destroyed: its pictures outlive every browser, up to the process's end.
  static cDrawnItems *items = new cDrawnItems;
  return *items;
}

void cDlgLoadArchive::ForgetKeptThumbnails()
{
  DrawnItems().Clear();
  KeptThumbnails().Clear();
  KeptNameLists().clear();
}

const char *cDlgLoadArchive::GetClassName() { return is3D ? "cDlgLoadArchive 3D" : "cDlgLoadArchive 2D"; }

bool cDlgLoadArchive::StoreCurrentLibrary()
{
  if (!library.empty())
    RegWriteString(Setting("CURRENT_LIBRARY_%dD", is3D).c_str(), library);
  return true;
}

std::string cDlgLoadArchive::ReadCurrentLibrary()
{
  std::string name;
  RegReadString(Setting("CURRENT_LIBRARY_%dD", is3D).c_str(), name, 80);
  return name;
}

void cDlgLoadArchive::UpdateTitle()
{
  if (hWnd)
    SetWindowText(hWnd, filter.Title().c_str());
}

std::string cDlgLoadArchive::SelectedObject()
{
  HWND list = GetDlgItem(hWnd, kLibraryListId);
  const LRESULT index = SendMessage(list, LB_GETCURSEL, 0, 0);
  return index < 0 ? std::string() : ListText(list, int(index));
}

bool cDlgLoadArchive::OnInitDialog(HWND)
{
  // The contexts the opening asks for (the preview's, and the thumbnails' off-screen buffer while
  // the process has none): the EGL back end makes them on a thread of its own while the list is
  // read; under the Qt back end (a real display) the call does nothing.
  const bool tiles = PreviewAllowed() && thumbnails && !(TechnoMask() & kTechnoPixelBufferThumbnails);
  MakePreviewContextAhead(tiles && !ViewsBufferMade() ? 1 : 0);
  ClearCaches();
  // A right-button drag from the list that ends over a 3D view (which answers WM_USER+112 with its
  // handle) delivers as OK does.
  listWrapper.Subclass(GetDlgItem(hWnd, kLibraryListId));
  listWrapper.dragOut = [this](POINT screen) {
    HWND under = WindowFromPoint(screen);
    HWND view = nullptr;
    if (under)
      SendMessage(under, WM_USER + 112, 1, reinterpret_cast<LPARAM>(&view));
    if (!view)
      return false;
    SendMessage(hWnd, WM_PAGE_PLACE_REQUEST, 0, 0);
    return true;
  };
  if (!is3D)
    static_cast<cGraphPage2D_la &>(preview->Page()).sheetVisible = false;
  SetTextLimit(kLibraryComboId, 80);
  colourFlag = false;
  if (is3D)
    RegReadBool(Setting("LoadObjDlg_RendColor%dD", is3D).c_str(), colourFlag);
  RegReadBool(Setting("AttractVolMode%dD", is3D).c_str(), preview->attractionVolume);
  HWND combo = GetDlgItem(hWnd, kLibraryComboId);
  if (cDB *db = DatabaseConnection())
    db->SendTablesToCB([combo](const std::string &name) {
      SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }, is3D ? 2 : 1);
  const std::string current = ReadCurrentLibrary();
  int chosen = 0;
  const int count = int(SendMessage(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    if (ComboText(combo, i) == current)
      chosen = i;
  if (count > 0)
    SendMessage(combo, CB_SETCURSEL, WPARAM(chosen), 0);
  library = count > 0 ? ComboText(combo, chosen) : std::string();
  std::string column;
  if (!library.empty() && RegReadString(("SQLFLD_" + library).c_str(), column, 79) && !column.empty())
    SetDlgItemText(hWnd, kInfoField, column.c_str());
  BuildObjectListQuery();
  CenterOnParent(this);
  PlacePreview();
  SetFocus(GetDlgItem(hWnd, kLibraryListId));
  // The preview's first picture (its context's first drawing, the dearest of the opening) comes
  // once the form and its list have shown.
  UpdateInfo(false);
  PostMessage(hWnd, kShowPreviewMessage, 0, 0);
  return true;
}

void cDlgLoadArchive::MakeContextsForNextOpening(bool withFramebuffer)
{
  // The preview's context goes with the form: the next opening's is made now (with its
  // framebuffer at this one's size), while the user does something else, so that its form does
  // not wait for the driver.
  const cGraphPage &page = preview->Page();
  if (!page.hWnd)
    return;
  if (withFramebuffer && page.glContext)
    MakeWindowGlContextAhead(0, page.glContext->Width(), page.glContext->Height());
  else
    mdlt::GlBackend().MakeContextsAhead(1);
}

void cDlgLoadArchive::MakePreviewContextAhead(int others)
{
  // The preview's context is asked for first, at the size of its place.
  HWND placeholder = GetDlgItem(hWnd, kPreviewPlaceholder);
  if (!placeholder || preview->Page().hWnd) {
    mdlt::GlBackend().MakeContextsAhead(others + 1);
    return;
  }
  const RECT where = ChildRectInParent(hWnd, placeholder);
  MakeWindowGlContextAhead(others, std::max<int>(where.right - where.left, 1), std::max<int>(where.bottom - where.top, 1));
}

void cDlgLoadArchive::PlacePreview()
{
  HWND placeholder = GetDlgItem(hWnd, kPreviewPlaceholder);
  cGraphPage &page = preview->Page();
  if (!placeholder || page.hWnd)
    return;
  const RECT where = ChildRectInParent(hWnd, placeholder);
  if (!preview->CreatePreviewWindow(hWnd, where))
    return;
  DestroyWindow(placeholder);
  ShowPreviewPage();
}

void cDlgLoadArchive::RemakePreview()
{
  HWND old = preview->Page().hWnd;
  if (!old)
    return;
  // What the form sets on a new page before it makes its window.
  const auto ready = [this](cLibraryPreview &page) {
    if (!is3D)
      static_cast<cGraphPage2D_la &>(page.Page()).sheetVisible = false;
    RegReadBool(Setting("AttractVolMode%dD", is3D).c_str(), page.attractionVolume);
  };
  // A new page over the same window, its surface and context kept (a new window makes both again,
  // the dearest part of an opening); a new window when the page has no context.
  if (std::unique_ptr<cLibraryPreview> renewed = preview->Renewed(ready)) {
    preview = std::move(renewed);
  } else {
    const RECT where = ChildRectInParent(hWnd, old);
    {
      cGlContext kept; // the old page's context goes with its window
      DestroyWindow(old);
      MakePreviewPage();
    }
    ready(*preview);
    if (!preview->CreatePreviewWindow(hWnd, where))
      return;
  }
  ShowPreviewPage();
}

void cDlgLoadArchive::ShowPreviewPage()
{
  cGraphPage &page = preview->Page();
  preview->owner = ownerPage;
  if (is3D)
    static_cast<cGraphPage3D_la &>(page).SetColourFlag(colourFlag);
  ShowWindow(page.hWnd, SW_SHOW);
  cGlContext kept; // activating makes the preview's context current
  if (page.MakeCurrent()) {
    page.ActivateGL();
    page.ApplyView();
  }
}

void cDlgLoadArchive::BuildObjectListQuery(bool tellRefusal)
{
  ClearDrawnPictures();
  const WPARAM fill = ++listFills;
  HWND list = GetDlgItem(hWnd, kLibraryListId);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  UpdateTitle();
  cDB *db = DatabaseConnection();
  if (library.empty() || !db)
    return;
  std::string refusal;
  // The unfiltered list of a library unchanged since it was read is taken as it was read.
  cDB::cChangeStamp stamp;
  const bool keep = filter.kind == cLibraryFilter::Kind::None && db->ChangeStamp(stamp);
  std::deque<cKeptNameList> &keptLists = KeptNameLists();
  const auto kept = std::find_if(keptLists.begin(), keptLists.end(),
                                 [&](const cKeptNameList &list) { return list.library == library; });
  if (keep && kept != keptLists.end() && kept->stamp == stamp) {
    FillObjectList(list, int(kept->names->size()), [names = kept->names](int i) { return (*names)[size_t(i)]; });
    return;
  }
  if (kept != keptLists.end())
    keptLists.erase(kept);
  const auto keepList = [library = library](const cDB::cChangeStamp &at,
                                            std::shared_ptr<const std::vector<std::string>> names) {
    std::deque<cKeptNameList> &lists = KeptNameLists();
    lists.erase(std::remove_if(lists.begin(), lists.end(), [&](const cKeptNameList &list) { return list.library == library; }),
                lists.end());
    if (lists.size() == kKeptNameLists)
      lists.pop_front();
    lists.push_back({library, at, std::move(names)});
  };
  auto names = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<cObjectNamePages> pages;
  ObjectListResult listed = ObjectListResult::Failed;
  if (cObjectNamePages::ReadsInSteps(*db, filter)) {
    // The names a first screen shows and the count at once; the others at the first row asked for
    // past them (a scroll, a search, the keyboard). Found changed then, the list is read again.
    pages = std::make_shared<cObjectNamePages>();
    listed = pages->ReadFirst(*db, library, filter, kFirstNames);
    HWND self = hWnd;
    pages->othersRead = [self, fill, keep, keepList](const cObjectNamePages &read) {
      if (read.Changed())
        PostMessage(self, kListChangedMessage, fill, 0);
      else if (keep && read.Stamped())
        keepList(read.Stamp(), read.Names());
    };
  } else {
    listed = ReadLibraryObjectNames(*db, library, filter, *names, &refusal);
  }
  if (listed == ObjectListResult::Refused) {
    if (tellRefusal)
      myErrorMsg("La cat\xC3\xA9gorie [%s] ne peut \xC3\xAAtre appliqu\xC3\xA9"
                 "e : %s.\nAucun objet n'est list\xC3\xA9.",
                 filter.title.c_str(), refusal.c_str());
    return;
  }
  if (listed == ObjectListResult::Failed) {
    // The next opening does not start in a library that cannot be listed.
    if (mdlt::EqualsAsciiNoCase(ReadCurrentLibrary(), library))
      RegWriteString(Setting("CURRENT_LIBRARY_%dD", is3D).c_str(), "");
    myErrorMsg("cannot open library");
    return;
  }
  if (pages) {
    const bool complete = pages->Complete();
    FillObjectList(list, pages->Count(), [pages](int i) { return pages->Name(i); });
    if (keep && complete)
      keepList(stamp, pages->Names());
    return;
  }
  FillObjectList(list, int(names->size()), [names](int i) { return (*names)[size_t(i)]; });
  if (keep)
    keepList(stamp, std::move(names));
}

void cDlgLoadArchive::FillObjectList(HWND list, int count, std::function<std::string(int)> text)
{
  FillListBoxLazily(list, count, std::move(text));
  SendMessage(list, LB_SETCURSEL, 0, 0);
  InvalidateRect(list, nullptr, true);
}

void cDlgLoadArchive::OnLibraryChanged()
{
  ClearCaches();
  filter.Clear();
  HWND combo = GetDlgItem(hWnd, kLibraryComboId);
  const LRESULT index = SendMessage(combo, CB_GETCURSEL, 0, 0);
  library = index < 0 ? std::string() : ComboText(combo, int(index));
  BuildObjectListQuery();
  UpdateInfo();
  SetFocus(GetDlgItem(hWnd, kLibraryListId));
}

void cDlgLoadArchive::UpdateInfo(bool paintNow)
{
  const std::string name = SelectedObject();
  std::string info;
  cAtom *element = nullptr;
  if (!name.empty())
    element = ReadObjectForCommand(is3D, library, name, &info);
  SetDlgItemText(hWnd, kInfoField, info.c_str());
  preview->SetElement(element, paintNow); // the page owns it
}

void cDlgLoadArchive::ChooseCategory(const cCategoryMenu &menu, int id)
{
  cLibraryFilter chosen;
  chosen.kind = cLibraryFilter::Kind::Category;
  if (id == kCategoryTopId || !FindCategoryFilter(menu, id, chosen.title, chosen.clause) || chosen.clause.size() < 3)
    filter.Clear();
  else
    filter = chosen;
  BuildObjectListQuery(true);
  UpdateInfo(); // the list's first object, not one the filter may have left out
}

void cDlgLoadArchive::SetNamePattern(const std::string &typed)
{
  filter.SetNamePattern(typed);
  BuildObjectListQuery();
  UpdateInfo();
}

namespace {

void AppendCategoryItems(HMENU target, const cCategoryMenu &menu)
{
  for (const cCategoryItem &item : menu.items) {
    if (item.submenu) {
      HMENU sub = CreatePopupMenu();
      AppendCategoryItems(sub, *item.submenu);
      AppendMenu(target, MF_POPUP, reinterpret_cast<uintptr_t>(sub), item.text.c_str());
    } else {
      AppendMenu(target, MF_STRING, uintptr_t(item.id), item.text.c_str());
    }
  }
  if (!menu.items.empty())
    AppendMenu(target, MF_SEPARATOR, 0, nullptr);
}

} // namespace

void cDlgLoadArchive::ShowCategoryMenu(int x, int y)
{
  cDB *db = DatabaseConnection();
  if (library.empty() || !db)
    return;
  cCategoryMenu menu;
  BuildCategoryMenu(DatabaseCategoryRows(*db), library, kCategoryTopId, menu);
  HMENU popup = CreatePopupMenu();
  AppendCategoryItems(popup, menu);
  const int id = TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RETURNCMD, x, y, hWnd);
  DestroyMenu(popup);
  if (id == 0)
    return; // cancelled: everything stays as it was
  ChooseCategory(menu, id);
}

void cDlgLoadArchive::AskNamePattern()
{
  cDlgInput input;
  input.owner = hWnd;
  input.mode = cDlgInput::kText;
  StrCopy255(input.value, filter.TypedPattern().c_str());
  const char *prompt = "Query wildcard characters: * _ [ ] [^]";
  if (input.DoModal(prompt, prompt))
    filter.SetNamePattern(input.value);
  BuildObjectListQuery();
  UpdateInfo();
}

void cDlgLoadArchive::DeleteSelected(bool ask)
{
  const std::string name = SelectedObject();
  cDB *db = DatabaseConnection();
  if (library.empty() || name.empty() || !db) {
    myErrorMsg("object must have a name");
    return;
  }
  if (ask && !myConfirmMsgNo("Delete '%s'", name.c_str()))
    return;
  HWND list = GetDlgItem(hWnd, kLibraryListId);
  const LRESULT index = SendMessage(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str()));
  if (!db->ExecuteSQL("DELETE FROM " + db->QuoteIdentifier(library) + " WHERE Ref = ?", {name}) || index < 0) {
    ShellWarningBeep();
    return;
  }
  SendMessage(list, LB_DELETESTRING, WPARAM(index), 0);
  if (SendMessage(list, LB_SETCURSEL, WPARAM(index), 0) < 0 && index > 0)
    SendMessage(list, LB_SETCURSEL, WPARAM(index - 1), 0);
  UpdateInfo();
}

void cDlgLoadArchive::ShowOptionsMenu()
{
  HMENU resource = LoadMenu(kOptionsMenu);
  HMENU menu = resource ? GetSubMenu(resource, 0) : nullptr;
  if (!menu)
    return;
  ResIniTranslateMenu(menu, "Library", 0);
  CheckMenuItem(menu, 40218, !colourFlag ? MF_CHECKED : MF_UNCHECKED);
  CheckMenuItem(menu, 40219, thumbnails ? MF_CHECKED : MF_UNCHECKED);
  CheckMenuItem(menu, 40221, preview->attractionVolume ? MF_CHECKED : MF_UNCHECKED);
  auto *preview3 = is3D ? static_cast<cGraphPage3D_la *>(&preview->Page()) : nullptr;
  CheckMenuItem(menu, 40267, preview3 && preview3->Projection() == kPreviewProjectionRight ? MF_CHECKED : MF_UNCHECKED);
  if (!is3D) {
    EnableMenuItem(menu, 40218, MF_GRAYED);
    EnableMenuItem(menu, 40267, MF_GRAYED);
    EnableMenuItem(menu, 40221, MF_GRAYED);
  }
  RECT button{};
  GetWindowRect(GetDlgItem(hWnd, kModeButton), &button);
  const int id = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, button.left, button.bottom, hWnd);
  DestroyMenu(resource);
  RunOption(id);
}

void cDlgLoadArchive::RunOption(int id)
{
  auto *preview3 = is3D ? static_cast<cGraphPage3D_la *>(&preview->Page()) : nullptr;
  switch (id) {
  case 40218:
    if (!preview3)
      break;
    colourFlag = !colourFlag;
    RegWriteBool(Setting("LoadObjDlg_RendColor%dD", is3D).c_str(), colourFlag);
    preview3->SetColourFlag(colourFlag);
    break;
  case 40267:
    if (preview3)
      preview3->SetProjection(preview3->Projection() == kPreviewProjectionRight ? kPreviewProjectionLeft
                                                                                : kPreviewProjectionRight);
    break;
  case 40221:
    if (!preview3)
      break;
    preview->attractionVolume = !preview->attractionVolume;
    RegWriteBool(Setting("AttractVolMode%dD", is3D).c_str(), preview->attractionVolume);
    break;
  case 40219:
    thumbnails = !thumbnails;
    RegWriteBool(Setting("LoadObjDlg_Prev%dD", is3D).c_str(), thumbnails);
    // The item height is fixed when the list is made: the owner closes and reopens the browser.
    // Everything is read before: the pane forgets its owner when its window closes, and closing
    // the floating form deletes this object.
    if (HWND owner = ownerPage) {
      const int command = ownerCommand;
      HWND self = hWnd;
      SendMessage(owner, WM_COMMAND, WPARAM(command), reinterpret_cast<LPARAM>(self));
      SendMessage(owner, WM_COMMAND, WPARAM(command), reinterpret_cast<LPARAM>(self));
    } else if (hWnd) {
      InvalidateRect(GetDlgItem(hWnd, kLibraryListId), nullptr, true);
    }
    break;
  case 40240: {
    if (library.empty())
      break;
    cDlgInput input;
    input.owner = hWnd;
    std::string column;
    RegReadString(("SQLFLD_" + library).c_str(), column, 79);
    StrCopy255(input.value, column.c_str());
    const std::string prompt = StringText(40053);
    if (input.DoModal(prompt.c_str(), prompt.c_str()))
      RegWriteString(("SQLFLD_" + library).c_str(), input.value.substr(0, 79));
    break;
  }
  default: break;
  }
}

bool cDlgLoadArchive::OnCommand(int id, int code, HWND control)
{
  switch (id) {
  case kLibraryComboId:
    if (code == CBN_SELCHANGE)
      OnLibraryChanged();
    return true;
  case kLibraryListId:
    if (code == LBN_SELCHANGE)
      UpdateInfo();
    else if (code == LBN_DBLCLK)
      OnOK();
    return true;
  case kCategoryButton:
    if (code == BN_CLICKED) {
      RECT button{};
      GetWindowRect(GetDlgItem(hWnd, kCategoryButton), &button);
      ShowCategoryMenu(button.left, button.bottom);
    }
    return true;
  case kModeButton:
    if (code == BN_CLICKED)
      ShowOptionsMenu();
    return true;
  default: break;
  }
  return cDlg::OnCommand(id, code, control);
}

bool cDlgLoadArchive::OnContextMenu(HWND clicked, int x, int y)
{
  if (clicked == GetDlgItem(hWnd, kLibraryComboId)) {
    ShowCategoryMenu(x, y);
    return true;
  }
  if (clicked != GetDlgItem(hWnd, kCategoryButton))
    return false;
  HMENU resource = LoadMenu(kArchiveMenu);
  HMENU menu = resource ? GetSubMenu(resource, 0) : nullptr;
  if (!menu)
    return true;
  ResIniTranslateMenu(menu, "ObjArchive", 0);
  for (int command : {40071, 40072, 40185})
    if (!LibraryArchiveCommand())
      EnableMenuItem(menu, UINT(command), MF_GRAYED);
  const int id = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, x, y, hWnd);
  DestroyMenu(resource);
  switch (id) {
  case 40204: AskNamePattern(); break;
  case 40113: DeleteSelected(true); break;
  case 40071:
  case 40072:
  case 40185:
    RunArchiveCommand(id);
    break;
  default: break;
  }
  return true;
}

void cDlgLoadArchive::RunArchiveCommand(int id)
{
  StoreCurrentLibrary();
  std::string object = SelectedObject();
  if (!LibraryArchiveCommand() || !LibraryArchiveCommand()(id, is3D, library, object, hWnd))
    return;
  BuildObjectListQuery();
  SelectObject(object);
  UpdateInfo();
}

bool cDlgLoadArchive::OnHelp(HELPINFO *)
{
  HWND main = MessageLoopState().mainWindow;
  if (!main || main == hWnd)
    return false;
  HELPINFO command{};
  command.cbSize = 40;
  command.iContextType = HELPINFO_MENUITEM;
  command.iCtrlId = GetHelpId();
  command.hItemHandle = GetMenu(main);
  GetCursorPos(&command.MousePos);
  SendMessage(main, WM_HELP, 0, reinterpret_cast<LPARAM>(&command));
  return true;
}

bool cDlgLoadArchive::SelectObject(const std::string &name)
{
  HWND list = GetDlgItem(hWnd, kLibraryListId);
  const LRESULT index =
      name.empty() ? -1 : SendMessage(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str()));
  if (index < 0)
    return false;
  SendMessage(list, LB_SETCURSEL, WPARAM(index), 0);
  return true;
}

bool cDlgLoadArchive::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == kListChangedMessage) {
    // The library changed while the list was read: it is read again, its selection kept (unless
    // the list was filled again since).
    if (wParam != listFills)
      return true;
    const std::string selected = SelectedObject();
    BuildObjectListQuery();
    SelectObject(selected);
    UpdateInfo();
    return true;
  }
  if (message == kShowPreviewMessage) {
    if (preview->Page().hWnd)
      preview->Page().OnPaint(nullptr);
    return true;
  }
  if (message == WM_MEASUREITEM) {
    auto *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
    if (measure && measure->CtlID == UINT(kLibraryListId)) {
      HWND list = GetDlgItem(hWnd, kLibraryListId);
      HDC dc = GetDC(list ? list : hWnd);
      SIZE size{0, 0};
      GetTextExtentPoint32(dc, "Aj", 2, &size);
      ReleaseDC(list ? list : hWnd, dc);
      measure->itemHeight = UINT(LibraryListItemHeight(size.cy, PreviewAllowed() && thumbnails, false));
      return true;
    }
  }
  if (message == WM_DRAWITEM) {
    const auto *draw = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
    if (draw && draw->CtlID == UINT(kLibraryListId)) {
      DrawItem(*draw);
      return true;
    }
  }
  return cDlg::OnMessage(message, wParam, lParam);
}

void cDlgLoadArchive::DrawItem(const DRAWITEMSTRUCT &draw)
{
  if (int(draw.itemID) < 0 || !(draw.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
    return;
  // An object that does not read draws its name band and an empty picture, without a word: a box
  // opened from the paint would paint the list again beneath itself. Selecting it says why.
  mdlt::cMessageBoxHold quiet;
  cAtomReadReasons unsaid;
  const bool selected = draw.itemState & ODS_SELECTED;
  const std::string name = ListText(draw.hwndItem, int(draw.itemID));
  const std::string text = " " + name;
  const RECT &item = draw.rcItem;
  const int height = item.bottom - item.top;
  const bool withPictures = PreviewAllowed() && thumbnails;
  const cThumbnailLayout layout = ThumbnailLayout(item.left, item.top, height);
  COLORREF back = GetSysColor(COLOR_WINDOW);
  if (selected)
    back = GetSysColor(COLOR_HIGHLIGHT);
  else if (!withPictures && (draw.itemID & 1))
    back = SchemeAltFaceColor;
  // An item of the default renderer drawn before with the picture it shows now is copied as drawn.
  const bool keepItem = withPictures && layout.pictureSize > 0 && item.right > item.left && height > 0 &&
                        !(TechnoMask() & kTechnoPixelBufferThumbnails);
  std::string itemKey;
  cDrawnItems::cState itemState;
  if (keepItem) {
    const cDrawnPicture *drawn = FindDrawnPicture(name);
    if (!drawn || (drawn->picture && drawn->picture->Width() != layout.pictureSize)) {
      RenderPictures(draw.hwndItem, int(draw.itemID), layout.pictureSize);
      drawn = FindDrawnPicture(name);
    }
    if (drawn) {
      itemKey = DrawnItemKey(is3D, drawn->library, drawn->ref, item.right - item.left, height, selected);
      itemState = {name, selected, back, item.right - item.left, height, drawn->picture, drawn->unreadable};
      if (DrawnItems().Draw(itemKey, itemState, draw.hDC, item.left, item.top)) {
        LastThumbnail() = {};
        pictureRef.clear();
        return;
      }
    }
  }
  ++ThumbnailWork().itemsDrawn;
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  if (withPictures)
    FillRect(draw.hDC, &item, white);
  RECT band = item;
  if (withPictures)
    band.bottom = item.top + layout.b;
  HBRUSH backBrush = CreateSolidBrush(back);
  FillRect(draw.hDC, &band, backBrush);
  DeleteObject(backBrush);
  SetBkMode(draw.hDC, TRANSPARENT);
  SetTextColor(draw.hDC, selected ? 0xFFFFFF : 0x000000);
  TextOut(draw.hDC, item.left, item.top + 1, text.c_str(), int(text.size()));
  if (withPictures) {
    // The dimension lines of the object, from the last one drawn or the browser's cache.
    cLastThumbnail &last = LastThumbnail();
    bool unreadable = false; // tried in this paint and gave no picture
    const bool reuse = last.Matches(library, name) && picture && picture->Width() == layout.pictureSize &&
                       pictureLibrary == library && pictureRef == name;
    if (!reuse) {
      std::unique_ptr<cAtom> loaded;
      cAtom *element = nullptr;
      const bool pixelBuffer = TechnoMask() & kTechnoPixelBufferThumbnails;
      if (pixelBuffer) {
        // A row that did not read is not read again at the next paint.
        const cDrawnPicture *failed = FindDrawnPicture(name);
        if (failed && failed->unreadable) {
          unreadable = true;
        } else {
          loaded.reset(LoadLibraryObject(is3D, library, name, false));
          element = loaded.get();
          if (!element && layout.pictureSize > 0)
            KeepDrawnPicture({mdlt::FoldCase(library), mdlt::FoldCase(name), nullptr, {}, true});
        }
      }
      last = {};
      pictureRef.clear();
      if (!pixelBuffer && layout.pictureSize > 0) {
        // The default renderer draws the pictures of this item and of those after it in one pass.
        const cDrawnPicture *drawn = FindDrawnPicture(name);
        if (!drawn || (drawn->picture && drawn->picture->Width() != layout.pictureSize)) {
          RenderPictures(draw.hwndItem, int(draw.itemID), layout.pictureSize);
          drawn = FindDrawnPicture(name);
        }
        unreadable = !drawn || drawn->unreadable;
        if (drawn && !drawn->unreadable) {
          if (drawn->picture)
            EnsurePicture(layout.pictureSize);
          if (drawn->picture && picture) {
            std::memcpy(picture->Pixels(), drawn->picture->Pixels(),
                        size_t(picture->Stride()) * size_t(picture->Height()));
            pictureLibrary = library;
            pictureRef = name;
          }
          last.lines = drawn->lines;
          last.library = library;
          last.ref = name;
        }
      } else if (element && layout.pictureSize > 0) {
        EnsurePicture(layout.pictureSize);
        if (picture && RenderThroughBuffer(*element)) {
          pictureLibrary = library;
          pictureRef = name;
        }
      } else if (layout.pictureSize > 0) {
        unreadable = true;
      }
      if (element) {
        last.lines = DimensionLines(is3D, *element);
        last.library = library;
        last.ref = name;
      }
    }
    if (picture && !picture->IsEmpty() && pictureLibrary == library && pictureRef == name) {
      BITMAPINFOHEADER info;
      info.biSize = sizeof info;
      info.biWidth = picture->Width();
      info.biHeight = picture->Height(); // rows bottom-up
      info.biPlanes = 1;
      info.biBitCount = 24;
      StretchDIBits(draw.hDC, layout.pictureX, layout.pictureY, layout.pictureSize, layout.pictureSize, 0, 0,
                    picture->Width(), picture->Height(), picture->Pixels(), &info, 0 /* DIB_RGB_COLORS */, SRCCOPY);
    } else if (unreadable) {
      DrawUnreadablePlaceholder(draw.hDC, layout.pictureX, layout.pictureY, layout.pictureSize);
    }
    SetTextColor(draw.hDC, 0x606060);
    int y = layout.linesY;
    for (const std::string &line : last.lines) {
      TextOut(draw.hDC, layout.linesX, y, line.c_str(), int(line.size()));
      y += layout.b;
    }
  }
  RECT frame = item;
  frame.top += 1;
  HBRUSH frameBrush = CreateSolidBrush(selected ? 0x000000 : 0xFFFFFF);
  FrameRect(draw.hDC, &frame, frameBrush);
  DeleteObject(frameBrush);
  DeleteObject(white);
  if (!itemKey.empty())
    DrawnItems().Keep(itemKey, std::move(itemState), draw.hDC, item.left, item.top);
}

void cDlgLoadArchive::EnsurePicture(int size)
{
  if (picture && picture->Width() == size)
    return;
  picture = std::make_unique<cDIBDC>();
  if (!picture->Create(size, size))
    picture.reset();
}

bool cDlgLoadArchive::RenderThroughBuffer(cAtom &element)
{
  if (!buffer)
    buffer = std::make_unique<cPBuffer>();
  // RenderViewToDIB gives the caller's context and drawing mode back.
  return RenderViewToDIB(is3D, &element, *picture, buffer.get());
}

void cDlgLoadArchive::ClearCaches()
{
  cache.Clear();
  ClearDrawnPictures();
}

namespace {

// The key of a drawn picture: its folded library and Ref, apart.
std::string DrawnPictureKey(const std::string &foldedLibrary, const std::string &foldedRef)
{
  std::string key;
  key.reserve(foldedLibrary.size() + 1 + foldedRef.size());
  key += foldedLibrary;
  key += '\0';
  key += foldedRef;
  return key;
}

} // namespace

const std::string &cDlgLoadArchive::FoldedLibrary() const
{
  if (libraryFoldedFrom != library) {
    libraryFolded = mdlt::FoldCase(library);
    libraryFoldedFrom = library;
  }
  return libraryFolded;
}

const cDlgLoadArchive::cDrawnPicture *cDlgLoadArchive::FindDrawnPicture(const std::string &ref) const
{
  return FindFoldedDrawnPicture(mdlt::FoldCase(ref));
}

const cDlgLoadArchive::cDrawnPicture *cDlgLoadArchive::FindFoldedDrawnPicture(const std::string &foldedRef) const
{
  const auto found = drawnPictureIndex.find(DrawnPictureKey(FoldedLibrary(), foldedRef));
  return found == drawnPictureIndex.end() ? nullptr : &*found->second;
}

void cDlgLoadArchive::RenderPictures(HWND list, int index, int size)
{
  // The items to draw: from `index` on, those without a picture of this size. The first pictures
  // of a list are those of its visible part only (its first screen reads no other object); later
  // ones run ahead of the scroll by up to a cache's worth.
  const int count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
  int last = std::min(count, index + int(cLibraryPreviewCache::kEntries));
  if (drawnPictures.empty()) {
    RECT client{0, 0, 0, 0};
    GetClientRect(list, &client);
    const int height = std::max(1, int(SendMessage(list, LB_GETITEMHEIGHT, 0, 0)));
    const int top = std::max(0, int(SendMessage(list, LB_GETTOPINDEX, 0, 0)));
    last = std::min(last, std::max(index + 1, top + int(client.bottom) / height + 1));
  }
  // Scrolling back (the item below has its picture, the one above none): the run goes ahead
  // upwards, by half a cache's worth (the other half keeps what was just drawn below).
  int first = index;
  if (!drawnPictures.empty() && index > 0 && index + 1 < count && FindDrawnPicture(ListText(list, index + 1)) &&
      !FindDrawnPicture(ListText(list, index - 1))) {
    first = std::max(0, index + 1 - int(cLibraryPreviewCache::kEntries) / 2);
    last = index + 1;
  }
  // Each Ref folded once, for every key it is looked up by.
  std::vector<std::string> refs, foldedRefs;
  for (int i = first; i < last; ++i) {
    std::string ref = ListText(list, i);
    std::string foldedRef = mdlt::FoldCase(ref);
    const cDrawnPicture *drawn = FindFoldedDrawnPicture(foldedRef);
    if (!drawn || (drawn->picture && drawn->picture->Width() != size)) {
      refs.push_back(std::move(ref));
      foldedRefs.push_back(std::move(foldedRef));
    }
  }
  // The objects the cache lacks are read together and handed to it only once the batch is drawn:
  // its first-in, first-out eviction could otherwise drop one this batch is about to draw. Their
  // values are read first: a kept picture of the same version needs nothing more.
  // A kept picture whose row is known unchanged (the database's stamp is the one it was read at)
  // is taken without reading the row.
  const std::string foldedLibrary = FoldedLibrary();
  cDB::cChangeStamp stamp;
  const bool stamped = DatabaseConnection() && DatabaseConnection()->ChangeStamp(stamp);
  std::vector<std::string> missing;
  std::vector<cAtom *> cached(refs.size(), nullptr); // per ref: its element in the cache
  for (size_t r = 0; r < refs.size(); ++r) {
    const std::string &ref = refs[r];
    if ((cached[r] = cache.Find(library, ref)) != nullptr)
      continue;
    if (stamped) {
      const cKeptThumbnail *kept =
          KeptThumbnails().FindUnchanged(KeptThumbnailKey(is3D, foldedLibrary, foldedRefs[r], size), stamp);
      if (kept) {
        KeepDrawnPicture({foldedLibrary, std::move(foldedRefs[r]), kept->picture, kept->lines, !kept->picture});
        continue;
      }
    }
    missing.push_back(ref);
  }
  cLibraryValues values = ReadLibraryValues(is3D, library, missing);
  std::vector<std::unique_ptr<cAtom>> loaded(missing.size());
  std::vector<cDrawnPicture> batch;
  std::vector<std::string> keys; // per batch entry: the key to keep it under, empty when not kept
  std::vector<uint64_t> versions;
  std::vector<cAtom *> elements;
  std::vector<cDIBDC *> targets;
  size_t nextMissing = 0;
  for (size_t r = 0; r < refs.size(); ++r) {
    const std::string &ref = refs[r];
    cAtom *element = cached[r];
    if (!element && (nextMissing >= missing.size() || missing[nextMissing] != ref))
      continue; // taken from the kept pictures above
    cDrawnPicture entry{foldedLibrary, std::move(foldedRefs[r]), nullptr, {}, false};
    std::string key;
    uint64_t version = 0;
    if (!element && nextMissing < missing.size() && missing[nextMissing] == ref) {
      const size_t i = nextMissing++;
      if (!values.found[i]) {
        entry.unreadable = true; // gone since the list was read
        KeepDrawnPicture(std::move(entry));
        continue;
      }
      version = ValueVersion(values.values[i]);
      key = KeptThumbnailKey(is3D, entry.library, entry.ref, size);
      if (cKeptThumbnail *kept = KeptThumbnails().Find(key, version)) {
        kept->stamp = stamp;
        kept->stamped = stamped;
        entry.picture = kept->picture;
        entry.lines = kept->lines;
        entry.unreadable = !kept->picture;
        KeepDrawnPicture(std::move(entry));
        continue;
      }
      bool readOthers = false;
      loaded[i].reset(LibraryObjectOfValue(is3D, library, ref, values.values[i], &readOthers));
      ++ThumbnailWork().objectsRead;
      if (readOthers)
        key.clear(); // its picture follows other rows too: for this opening only
      element = loaded[i].get();
      if (!element) {
        // Not read again at the next paint, nor at the next opening while the row stays as it is.
        entry.unreadable = true;
        if (!key.empty())
          KeptThumbnails().Put(key, {version, nullptr, {}, 0, stamp, stamped});
        KeepDrawnPicture(std::move(entry));
        continue;
      }
    }
    if (!element)
      continue;
    entry.picture = std::make_shared<cDIBDC>();
    entry.lines = DimensionLines(is3D, *element);
    if (!entry.picture->Create(size, size))
      continue; // no picture to draw into: the item's next paint tries again
    elements.push_back(element);
    targets.push_back(entry.picture.get());
    batch.push_back(std::move(entry));
    keys.push_back(std::move(key));
    versions.push_back(version);
  }
  std::vector<bool> drawn;
  if (!elements.empty()) {
    const float scale = Current2DScale;
    Current2DScale = 1.0f;
    drawn = RenderViewsToDIBs(is3D, elements, targets);
    Current2DScale = scale;
    ThumbnailWork().picturesRendered += elements.size();
  }
  for (size_t i = 0; i < missing.size(); ++i)
    if (loaded[i])
      cache.Get(library, missing[i], [&](const std::string &, const std::string &) { return loaded[i].release(); });
  for (size_t i = 0; i < batch.size(); ++i) {
    // A picture that could not be drawn is not kept: the item's next paint tries again.
    if (!drawn[i])
      continue;
    if (!keys[i].empty())
      KeptThumbnails().Put(keys[i], {versions[i], batch[i].picture, batch[i].lines, 0, stamp, stamped});
    KeepDrawnPicture(std::move(batch[i]));
  }
}

void cDlgLoadArchive::KeepDrawnPicture(cDrawnPicture entry)
{
  std::string key = DrawnPictureKey(entry.library, entry.ref);
  if (const auto same = drawnPictureIndex.find(key); same != drawnPictureIndex.end()) {
    drawnPictures.erase(same->second);
    drawnPictureIndex.erase(same);
  }
  if (drawnPictures.size() == cLibraryPreviewCache::kEntries) {
    // First in, first out: the oldest entry's list and index nodes are taken over by the new one
    // (moved to the end of the list, the index node given the new key), with nothing allocated.
    auto oldest = drawnPictureIndex.extract(DrawnPictureKey(drawnPictures.front().library, drawnPictures.front().ref));
    drawnPictures.splice(drawnPictures.end(), drawnPictures, drawnPictures.begin());
    drawnPictures.back() = std::move(entry);
    if (oldest) {
      oldest.key() = std::move(key);
      oldest.mapped() = std::prev(drawnPictures.end());
      drawnPictureIndex.insert(std::move(oldest));
    } else {
      drawnPictureIndex.emplace(std::move(key), std::prev(drawnPictures.end()));
    }
    return;
  }
  drawnPictures.push_back(std::move(entry));
  drawnPictureIndex.emplace(std::move(key), std::prev(drawnPictures.end()));
}

void cDlgLoadArchive::ClearDrawnPictures()
{
  drawnPictureIndex.clear();
  drawnPictures.clear();
}

void cDlgLoadArchive::OnOK()
{
  const std::string name = SelectedObject();
  result = ReadObjectForCommand(is3D, library, name);
  if (result)
    StoreCurrentLibrary(); // a library whose object was taken: the next opening starts there
  ClearCaches();
  EndDialog(result ? 1 : 2);
}

void cDlgLoadArchive::OnCancel()
{
  ClearCaches();
  EndDialog(2);
}

bool cDlgLoadArchive::Deliver(int flags)
{
  PlaceRequest query;
  if (ownerPage)
    SendMessage(ownerPage, WM_PAGE_PLACE_REQUEST, 2, reinterpret_cast<LPARAM>(&query));
  if (!ownerPage || query.value != -1) {
    ShellWarningBeep();
    SimulatedModifierKey = 0;
    if (ownerPage)
      SetFocus(ownerPage);
    return false;
  }
  const std::string name = SelectedObject();
  PlaceRequest give;
  give.element = ReadObjectForCommand(is3D, library, name);
  if (!give.element)
    return false;
  give.value = flags;
  SendMessage(ownerPage, WM_PAGE_PLACE_REQUEST, 1, reinterpret_cast<LPARAM>(&give));
  delete give.element; // still here when the page did not take it
  return true;
}

cAtom *cDlgLoadArchive::Run(bool is3D, HWND owner)
{
  cDlgLoadArchive dialog(is3D);
  if (dialog.DoModal(174, owner) != 1)
    return nullptr;
  cAtom *element = dialog.result;
  dialog.result = nullptr;
  return element;
}

// ================================================================================================
// Modeless form
// ================================================================================================

cDlgLoadArchiveModeless::cDlgLoadArchiveModeless(bool is3D, HWND page) : cDlgLoadArchive(is3D) { ownerPage = page; }

const char *cDlgLoadArchiveModeless::GetClassName()
{
  return is3D ? "cDlgLoadArchiveModeless 3D" : "cDlgLoadArchiveModeless 2D";
}

bool cDlgLoadArchiveModeless::OnInitDialog(HWND focus)
{
  ownerCommand = toggleCommand;
  openedThumbnails = thumbnails;
  RECT box{};
  GetWindowRect(hWnd, &box);
  minWidth = box.right - box.left;
  minHeight = box.bottom - box.top;
  layoutUnit = 2 * ChildRectInParent(hWnd, GetDlgItem(hWnd, kLibraryComboId)).left;
  if (sizeGrip)
    CreateSizeGrip();
  const std::string close = StringText(40044);
  if (!close.empty())
    SetDlgItemText(hWnd, IDCANCEL, close.c_str());
  cDlgLoadArchive::OnInitDialog(focus);
  SaveRestoreWinRect(false, true);
  SetFocus(GetDlgItem(hWnd, kLibraryListId));
  return true;
}

bool cDlgLoadArchiveModeless::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_GETMINMAXINFO) {
    if (auto *info = reinterpret_cast<MINMAXINFO *>(lParam)) {
      info->ptMinTrackSize.x = minWidth / 2;
      info->ptMinTrackSize.y = minHeight / 2;
    }
    return true;
  }
  if (message == WM_PAGE_PLACE_REQUEST && wParam == 0 && lParam == 0) {
    // A drag from the list ended over a 3D view: the page places as with Ctrl held.
    SimulatedModifierKey = VK_CONTROL;
    const int saved = deliveryFlags;
    deliveryFlags |= 0x100;
    OnOK();
    deliveryFlags = saved;
    return true;
  }
  return cDlgLoadArchive::OnMessage(message, wParam, lParam);
}

cBrowserLayout LibraryBrowserLayout(int width, int height, int margin, int unit, int rowHeight, int buttonHeight,
                                    int scrollWidth)
{
  cBrowserLayout layout;
  const int top = margin + rowHeight + margin;
  const int categoryWidth = 2 * rowHeight;
  layout.combo = {margin, margin, std::max(20, width - 3 * margin - categoryWidth), rowHeight};
  layout.category = {width - margin - categoryWidth, margin, categoryWidth, rowHeight};
  const int bottom = height - margin - buttonHeight - margin; // the buttons' row below
  layout.twoColumns = 5 * width > 3 * height && width > 10 * scrollWidth;
  int rightX = margin, rightWidth = std::max(20, width - 2 * margin), rightTop = top;
  if (layout.twoColumns) {
    // The list keeps 22 units, as long as that leaves the right column half the width.
    const int listWidth = std::max(20, std::min(22 * unit, (width - 3 * margin) / 2));
    layout.list = {margin, top, listWidth, std::max(20, height - margin - top)};
    rightX = 2 * margin + listWidth;
    rightWidth = std::max(20, width - rightX - margin);
  } else {
    const int listHeight = std::max(20, (bottom - top) * 2 / 5);
    layout.list = {margin, top, rightWidth, listHeight};
    rightTop = top + listHeight + margin;
  }
  layout.info = {rightX, rightTop, rightWidth, 2 * buttonHeight};
  const int previewTop = rightTop + 2 * buttonHeight + margin;
  layout.preview = {rightX, previewTop, rightWidth, std::max(10, bottom - previewTop)};
  const int third = std::max(10, rightWidth / 3);
  const int buttonsY = bottom + margin;
  layout.mode = {rightX, buttonsY, third - margin / 2, buttonHeight};
  layout.ok = {rightX + third, buttonsY, third - margin / 2, buttonHeight};
  layout.close = {rightX + 2 * third, buttonsY, rightWidth - 2 * third, buttonHeight};
  return layout;
}

bool cDlgLoadArchiveModeless::OnSize(int, int width, int height)
{
  HWND list = GetDlgItem(hWnd, kLibraryListId);
  if (!list)
    return false;
  const RECT comboBox = ChildRectInParent(hWnd, GetDlgItem(hWnd, kLibraryComboId));
  const RECT okBox = ChildRectInParent(hWnd, GetDlgItem(hWnd, IDOK));
  const int margin = std::max<int>(comboBox.left, 2);
  const cBrowserLayout layout =
      LibraryBrowserLayout(width, height, margin, layoutUnit > 0 ? layoutUnit : 2 * margin, okBox.bottom - okBox.top,
                           okBox.bottom - okBox.top, GetSystemMetrics(SM_CXVSCROLL));
  cGlContext kept; // the preview's new size makes its context current
  {
    cMoveWindow batch;
    auto place = [&](HWND control, const cBrowserLayout::cBox &box) {
      if (control)
        batch.Defer(control, nullptr, box.x, box.y, box.width, box.height, SWP_NOZORDER);
    };
    place(GetDlgItem(hWnd, kLibraryComboId), layout.combo);
    place(GetDlgItem(hWnd, kCategoryButton), layout.category);
    place(list, layout.list);
    place(GetDlgItem(hWnd, kInfoField), layout.info);
    place(preview->Page().hWnd ? preview->Page().hWnd : GetDlgItem(hWnd, kPreviewPlaceholder), layout.preview);
    place(GetDlgItem(hWnd, kModeButton), layout.mode);
    place(GetDlgItem(hWnd, IDOK), layout.ok);
    place(GetDlgItem(hWnd, IDCANCEL), layout.close);
    MoveSizeGrip(batch);
  }
  // The preview drew itself for its new size without showing it: it paints.
  if (preview->Page().hWnd)
    InvalidateRect(preview->Page().hWnd, nullptr, false);
  return true;
}

bool cDlgLoadArchiveModeless::OnDestroy()
{
  listWrapper.Unsubclass();
  if (!closedHidden) // else its closing ran when it was hidden
    RunClosingSteps(false);
  return false;
}

void cDlgLoadArchiveModeless::RunClosingSteps(bool kept)
{
  MakeContextsForNextOpening(!kept);
  SaveRestoreWinRect(true, true);
  StoreCurrentLibrary();
  ClearCaches();
}

cDlgLoadArchiveModeless::cOpeningState cDlgLoadArchiveModeless::OpeningState()
{
  cOpeningState state;
  state.db = DatabaseConnection();
  if (state.db) {
    state.stamped = state.db->ChangeStamp(state.stamp);
    state.db->SendTablesToCB([&state](const std::string &name) { state.tables.push_back(name); }, is3D ? 2 : 1);
  }
  state.current = ReadCurrentLibrary();
  if (!library.empty())
    RegReadString(("SQLFLD_" + library).c_str(), state.column, 79);
  RegReadBool(Setting("LoadObjDlg_Prev%dD", is3D).c_str(), state.thumbnails);
  if (is3D)
    RegReadBool(Setting("LoadObjDlg_RendColor%dD", is3D).c_str(), state.colour);
  RegReadBool(Setting("AttractVolMode%dD", is3D).c_str(), state.attraction);
  state.technoMask = TechnoMask();
  return state;
}

void cDlgLoadArchiveModeless::CloseHidden()
{
  RunClosingSteps(true);
  HWND &current = MessageLoopState().currentModelessDialog;
  ShowWindow(hWnd, SW_HIDE);
  if (current == hWnd)
    current = nullptr;
  // Against what the form shows (an option that changed them closes it before it is stored).
  closedState = OpeningState();
  closedState.thumbnails = openedThumbnails;
  closedState.colour = is3D && colourFlag;
  closedState.attraction = preview->attractionVolume;
  closedHidden = true;
  // The first picture the preview's context draws after the form closed costs the driver a
  // compilation (some 20 ms with the software renderer, once per context): drawn now, hidden,
  // rather than by the next opening.
  cGlContext kept;
  preview->Page().Redraw();
}

bool cDlgLoadArchiveModeless::ShowAgain(HWND page)
{
  if (!hWnd || !closedHidden || page != ownerPage || filter.kind != cLibraryFilter::Kind::None)
    return false;
  const cOpeningState now = OpeningState();
  if (!now.db || !now.stamped || !(now == closedState) || now.current != library)
    return false;
  closedHidden = false;
  const bool tiles = PreviewAllowed() && thumbnails && !(TechnoMask() & kTechnoPixelBufferThumbnails);
  mdlt::GlBackend().MakeContextsAhead(tiles && !ViewsBufferMade() ? 2 : 1);
  ClearCaches();
  RemakePreview();
  HWND list = GetDlgItem(hWnd, kLibraryListId);
  SendMessage(list, LB_SETCURSEL, 0, 0);
  SendMessage(list, LB_SETTOPINDEX, 0, 0);
  UpdateTitle();
  CenterOnParent(this);
  SaveRestoreWinRect(false, true);
  UpdateInfo(false);
  PostMessage(hWnd, kShowPreviewMessage, 0, 0);
  ShowWindow(hWnd, SW_SHOW);
  SetActiveWindow(hWnd);
  MessageLoopState().currentModelessDialog = hWnd; // as its activation gives a new one
  SetFocus(list);
  return true;
}

void cDlgLoadArchiveModeless::OnActivate(int state, HWND, bool)
{
  MessageLoopState().currentModelessDialog = state != WA_INACTIVE ? hWnd : nullptr;
}

void cDlgLoadArchiveModeless::OnOK() { Deliver(deliveryFlags); }

void cDlgLoadArchiveModeless::OnCancel()
{
  if (ownerPage)
    SendMessage(ownerPage, WM_COMMAND, WPARAM(toggleCommand), reinterpret_cast<LPARAM>(hWnd));
}

// ================================================================================================
// Pane form
// ================================================================================================

namespace {
constexpr int kPaneTitle = 1428;
}

cDlgLoadArchiveChild::cDlgLoadArchiveChild(bool is3D, HWND page) : cDlgLoadArchiveModeless(is3D, page)
{
  toggleCommand = 40179;
  sizeGrip = false;
}

const char *cDlgLoadArchiveChild::GetClassName() { return is3D ? "cDlgLoadArchiveChild 3D" : "cDlgLoadArchiveChild 2D"; }

bool cDlgLoadArchiveChild::OnInitDialog(HWND focus)
{
  cDlgLoadArchiveModeless::OnInitDialog(focus);
  // Return in the object list sends OK to the pane.
  listWrapper.returnKey = [this] {
    SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hWnd, IDOK)));
    return true;
  };
  SetFocus(GetDlgItem(hWnd, kLibraryComboId));
  return true;
}

void cDlgLoadArchiveChild::UpdateTitle()
{
  if (hWnd)
    SetDlgItemText(hWnd, kPaneTitle, filter.Title().c_str());
}

bool cDlgLoadArchiveChild::OnCommand(int id, int code, HWND control)
{
  // A child window is never activated: the list's focus makes the pane the dialog whose keys the
  // message loop handles.
  if (id == kLibraryListId && (code == LBN_SETFOCUS || code == LBN_KILLFOCUS)) {
    HWND &current = MessageLoopState().currentModelessDialog;
    if (code == LBN_SETFOCUS)
      current = hWnd;
    else if (current == hWnd)
      current = nullptr;
  }
  return cDlgLoadArchiveModeless::OnCommand(id, code, control);
}

bool cDlgLoadArchiveChild::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_PAINT) {
    // The edge line along the left side, towards the page.
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hWnd, &paint);
    RECT client{};
    GetClientRect(hWnd, &client);
    RECT edge{client.left, client.top, client.left + 1, client.bottom};
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    FillRect(dc, &edge, brush);
    DeleteObject(brush);
    EndPaint(hWnd, &paint);
    return true;
  }
  return cDlgLoadArchiveModeless::OnMessage(message, wParam, lParam);
}

bool cDlgLoadArchiveChild::OnSize(int type, int width, int height)
{
  if (!cDlgLoadArchiveModeless::OnSize(type, width, height))
    return false;
  // The filter title takes the top row of the list's place.
  HWND list = GetDlgItem(hWnd, kLibraryListId), title = GetDlgItem(hWnd, kPaneTitle);
  if (title) {
    const RECT box = ChildRectInParent(hWnd, list);
    const RECT titleBox = ChildRectInParent(hWnd, title);
    const int rowHeight = std::max<int>(titleBox.bottom - titleBox.top, 8);
    MoveWindow(title, box.left, box.top, box.right - box.left, rowHeight, true);
    MoveWindow(list, box.left, box.top + rowHeight + 2, box.right - box.left,
               std::max<int>(20, box.bottom - box.top - rowHeight - 2), true);
  }
  return true;
}

bool cDlgLoadArchiveChild::OnDestroy()
{
  MakeContextsForNextOpening(true);
  listWrapper.Unsubclass();
  StoreCurrentLibrary();
  ownerPage = nullptr;
  preview->owner = nullptr;
  HWND &current = MessageLoopState().currentModelessDialog;
  if (current == hWnd)
    current = nullptr;
  ClearCaches();
  return false;
}

// ================================================================================================
// Delete form
// ================================================================================================

bool cDlgDeleteArchive::OnInitDialog(HWND focus)
{
  const std::string erase = StringText(40045), close = StringText(40044);
  SetDlgItemText(hWnd, IDOK, erase.c_str());
  SetWindowText(hWnd, erase.c_str());
  SetDlgItemText(hWnd, IDCANCEL, close.c_str());
  cDlgLoadArchive::OnInitDialog(focus);
  SetWindowText(hWnd, erase.c_str());
  return true;
}

void cDlgDeleteArchive::OnOK() { DeleteSelected(false); }

void cDlgDeleteArchive::OnCancel()
{
  StoreCurrentLibrary();
  EndDialog(2);
}
