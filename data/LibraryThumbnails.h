// The library browser's list thumbnails without drawing: item geometry, the cache of loaded
// objects, the dimension lines and the record of the last thumbnail drawn.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class cAtom;
struct cBoundBox3D;
struct cExtentBox2D;

// Item height of the object list: the height of "Aj" less one pixel, five times that with
// thumbnails (never for the edit field of the combo box).
int LibraryListItemHeight(int textHeight, bool thumbnails, bool editField);

// Where an item of height h (from `top`, at `left`) puts its parts; b = h / 5.
struct cThumbnailLayout {
  int b = 0;           // band height: the name band is the top b pixels
  int pictureX = 0;    // the picture: 4b x 4b at (pictureX, pictureY)
  int pictureY = 0;
  int pictureSize = 0;
  int linesX = 0;      // the dimension lines: from (linesX, linesY), one every b pixels
  int linesY = 0;
};
cThumbnailLayout ThumbnailLayout(int left, int top, int height);

// The dimension lines of a thumbnail, "%.2f" each: x, y, z sizes of a 3D extent; width and height
// of a 2D one (minimum and maximum put in order when they come reversed). Empty extents: none.
std::vector<std::string> ThumbnailLines3D(const cBoundBox3D &box);
std::vector<std::string> ThumbnailLines2D(const cExtentBox2D &box);

// The objects the thumbnails of one browser loaded, at most 64, owned, evicted first in first out.
// An object is known by its library and Ref, without regard to case: a renamed or aliased object
// keeps its own entry.
class cLibraryPreviewCache {
public:
  static constexpr size_t kEntries = 64;
  using cLoader = std::function<cAtom *(const std::string &library, const std::string &ref)>;

  cLibraryPreviewCache() = default;
  ~cLibraryPreviewCache();
  cLibraryPreviewCache(const cLibraryPreviewCache &) = delete;
  cLibraryPreviewCache &operator=(const cLibraryPreviewCache &) = delete;

  // The cached object, or the one `load` gives (then cached, evicting the oldest when full); null
  // when the loader gives none (nothing cached then).
  cAtom *Get(const std::string &library, const std::string &ref, const cLoader &load);
  // The cached object or null, without loading.
  cAtom *Find(const std::string &library, const std::string &ref) const;
  // Deletes every cached object.
  void Clear();
  size_t Size() const { return entries.size(); }

private:
  struct cEntry {
    std::string library, ref; // folded case
    std::unique_ptr<cAtom> element;
  };
  std::vector<cEntry> entries; // oldest first
};

// The last thumbnail drawn in this process (all browsers share it), so that redrawing the same
// item reuses its picture and lines.
struct cLastThumbnail {
  std::string library, ref;
  std::vector<std::string> lines;

  bool Matches(const std::string &otherLibrary, const std::string &otherRef) const;
};
cLastThumbnail &LastThumbnail();
