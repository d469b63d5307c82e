// Thumbnail geometry, dimension lines and the preview cache of the library browser.
#include "LibraryThumbnails.h"

#include "CaseFold.h"
#include "Vectors.h"
#include "cAtom.h"

#include <algorithm>
#include <cstdio>

// Works out the geometry and texts of the browser's list thumbnails and keeps the objects loaded
// for them. The item height chosen here is five text bands, which ThumbnailLayout divides again
// into a name band and a picture four bands square. The cache finds its objects by case-folded
// library and Ref, while the record of the last thumbnail is one per process and is compared
// exactly.
int LibraryListItemHeight(int textHeight, bool thumbnails, bool editField)
{
  const int height = textHeight - 1;
  return thumbnails && !editField ? height * 5 : height;
}

cThumbnailLayout ThumbnailLayout(int left, int top, int height)
{
  cThumbnailLayout layout;
  // A text height of 17 gives an item of 80 pixels: b is 16 and the picture 64 pixels square, 16
  // below the top.
  layout.b = height / 5;
  layout.pictureX = left;
  layout.pictureY = top + layout.b;
  layout.pictureSize = 4 * layout.b;
  layout.linesX = 4 * layout.b + layout.b / 2;
  layout.linesY = top + layout.b + layout.b / 2;
  return layout;
}

namespace {

std::string Fixed2(double value)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

} // namespace

std::vector<std::string> ThumbnailLines3D(const cBoundBox3D &box)
{
  if (box.empty)
    return {};
  return {Fixed2(box.maxX - box.minX), Fixed2(box.maxY - box.minY), Fixed2(box.maxZ - box.minZ)};
}

std::vector<std::string> ThumbnailLines2D(const cExtentBox2D &box)
{
  float minX = box.minX, maxX = box.maxX, minY = box.minY, maxY = box.maxY;
  // Tested before the swaps: an untouched extent also has its minimum above its maximum, and
  // swapping would turn it into a huge size.
  if (minX > 1e29f || maxX < -1e29f)
    return {}; // nothing was added to the extent
  if (minX > maxX)
    std::swap(minX, maxX);
  if (minY > maxY)
    std::swap(minY, maxY);
  return {Fixed2(maxX - minX), Fixed2(maxY - minY)};
}

cLibraryPreviewCache::~cLibraryPreviewCache() = default;

cAtom *cLibraryPreviewCache::Find(const std::string &library, const std::string &ref) const
{
  if (entries.empty())
    return nullptr; // nothing to fold the names for
  const std::string foldedLibrary = mdlt::FoldCase(library), foldedRef = mdlt::FoldCase(ref);
  for (const cEntry &entry : entries)
    if (entry.ref == foldedRef && entry.library == foldedLibrary) // the Refs differ first
      return entry.element.get();
  return nullptr;
}

// The cache keeps ownership, so the pointer holds only until its entry is evicted or cleared. A
// hit does not move the entry, so age counts from loading.
cAtom *cLibraryPreviewCache::Get(const std::string &library, const std::string &ref, const cLoader &load)
{
  if (cAtom *cached = Find(library, ref))
    return cached;
  std::unique_ptr<cAtom> loaded(load ? load(library, ref) : nullptr);
  if (!loaded)
    return nullptr;
  // Reached only after a successful load, so a failing one evicts nothing.
  if (entries.size() == kEntries)
    entries.erase(entries.begin()); // first in, first out
  entries.push_back({mdlt::FoldCase(library), mdlt::FoldCase(ref), std::move(loaded)});
  return entries.back().element.get();
}

void cLibraryPreviewCache::Clear() { entries.clear(); }

bool cLastThumbnail::Matches(const std::string &otherLibrary, const std::string &otherRef) const
{
  // An empty `ref` means no thumbnail is recorded yet, which matches nothing.
  return !ref.empty() && library == otherLibrary && ref == otherRef;
}

cLastThumbnail &LastThumbnail()
{
  static cLastThumbnail last;
  return last;
}
