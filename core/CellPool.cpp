// The cell pool: page format, allocation, release, the page side table, checks and statistics.
#include "CellPool.h"

#include "TraceOutput.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Carves fixed-size cells out of zeroed pages, which are linked newest first and also listed in a
// map ordered by address. An allocation tries the head page, then its hint, then a bounded walk
// through older pages, and adds a page only when these fail. A release finds the page from the
// cell's address, makes that cell the page's next one to hand out, and frees the page once no used
// cell is left. The pool's count of pages with free cells must follow each change between full and
// not full. Nothing here locks a pool; only the two byte totals are atomic.
constexpr char kHeadMark[4] = {'P', 'o', 'E', 'l'};
constexpr char kEndMark[4] = {'p', 'O', 'e', 'L'};
constexpr size_t kBitmapEnd = offsetof(CellPage, bitmap) + sizeof(CellPage::bitmap);
constexpr size_t kCellsOffset = (kBitmapEnd + 7) & ~size_t(7);
// Bounds the walk in PoolAllocCell. Past this many older pages a new page is made, even if one
// further down the list still has a free cell.
constexpr int kMaxPagesSearched = 500;
static_assert(kCellsOffset + kCellAreaBytes + 16 <= kCellPageBytes, "cells and end guard fit the page");

// Shared by the pools of the whole process, hence atomic. Relaxed order is enough because no other
// data is published through these totals.
std::atomic<int64_t> pageBytes{0};
std::atomic<int64_t> overheadBytes{0};

// A request of 20 bytes gives 24 and one of 5 gives 16, so even the smallest cell can hold a
// guard's mark and page address.
uint32_t RoundedCellSize(uint32_t requested) { return ((requested < 16 ? 16 : requested) + 7) & ~7u; }

void SetBit(CellPage &page, uint32_t index) { page.bitmap[index >> 3] |= uint8_t(0x80u >> (index & 7)); }
void ClearBit(CellPage &page, uint32_t index) { page.bitmap[index >> 3] &= uint8_t(~(0x80u >> (index & 7))); }

// Bytes 4 to 7 of the guard are not written, and GuardIntact does not compare them.
void WriteGuard(unsigned char *at, const CellPage *page)
{
  std::memcpy(at, kEndMark, 4);
  std::memcpy(at + 8, &page, sizeof page);
}

bool GuardIntact(const unsigned char *at, const CellPage *page)
{
  const CellPage *stored = nullptr;
  std::memcpy(&stored, at + 8, sizeof stored);
  return std::memcmp(at, kEndMark, 4) == 0 && stored == page;
}

// Rounding down keeps the last guard, guardCount * step, below cellCount. Cells of 96 bytes give
// 80 per page and one guard, so the step is 40 and cell 40 is the guard.
uint32_t GuardStep(const CellPage &page) { return page.cellCount / (uint32_t(page.guardCount) + 1); }

bool HasFreeCell(const CellPage *page) { return page && page->used < page->Usable(); }

// AllocCell for the pool, keeping its count of pages with free cells.
void *TakeCell(CellPage *page, CellPool &pool)
{
  void *cell = AllocCell(page);
  // The count drops only when this allocation fills the page; Dispose raises it again on the first
  // release from a full page.
  if (page->used == page->Usable())
    --pool.pagesWithFreeCells;
  return cell;
}

// The page whose cell area holds `a`, from the side table; null when none does.
CellPage *PageOf(uintptr_t a, const CellPool &pool)
{
  // Pages do not overlap, so only the page with the greatest address not above `a` can hold it.
  // That page's header and the room after its cells still have to be ruled out.
  auto it = pool.pages.upper_bound(a);
  if (it == pool.pages.begin())
    return nullptr;
  --it;
  CellPage *page = it->second;
  const uintptr_t cells = reinterpret_cast<uintptr_t>(page->Cells());
  return a >= cells && a < cells + uintptr_t(page->cellCount) * page->cellSize ? page : nullptr;
}

bool InCellArea(const CellPage *page, uintptr_t a)
{
  if (!page)
    return false;
  const uintptr_t cells = reinterpret_cast<uintptr_t>(page->Cells());
  return a >= cells && a < cells + uintptr_t(page->cellCount) * page->cellSize;
}

} // namespace

unsigned char *CellPage::Cells() { return reinterpret_cast<unsigned char *>(this) + kCellsOffset; }
const unsigned char *CellPage::Cells() const { return reinterpret_cast<const unsigned char *>(this) + kCellsOffset; }

bool CellPage::IsGuard(uint32_t index) const
{
  if (guardCount == 0)
    return false;
  const uint32_t step = GuardStep(*this);
  return index % step == 0 && index / step >= 1 && index / step <= guardCount;
}

void CellPoolReport(const char *title, const char *format, ...)
{
  char text[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  TracePrintf("%s\n%s\n", title, text);
}

int64_t CellPoolPageBytes() { return pageBytes.load(std::memory_order_relaxed); }
int64_t CellPoolOverheadBytes() { return overheadBytes.load(std::memory_order_relaxed); }

CellPage *NewCellPage(uint32_t requestedSize)
{
  if (requestedSize == 0 || requestedSize > kCellAreaBytes) {
    CellPoolReport("NewCellPage", "no cells of %u bytes", requestedSize);
    return nullptr;
  }
  // The zero fill matters: it gives a clear bitmap, null links and search position 0, and cell 0
  // is free because guards start at cell `step`.
  auto *page = static_cast<CellPage *>(std::calloc(1, kCellPageBytes));
  if (!page)
    return nullptr;
  pageBytes.fetch_add(kCellPageBytes, std::memory_order_relaxed);
  std::memcpy(&page->headMark, kHeadMark, 4);
  const uint32_t size = RoundedCellSize(requestedSize);
  page->cellSize = uint16_t(size);
  page->wastePerCell = uint8_t(size - requestedSize);
  page->alignment = uint8_t(kCellsOffset - kBitmapEnd);
  page->cellCount = uint16_t(kCellAreaBytes / size);
  page->guardCount = uint16_t(page->cellCount / 64);
  WriteGuard(page->Cells() + size_t(page->cellCount) * size, page);
  const uint32_t step = GuardStep(*page);
  for (uint32_t k = 1; k <= page->guardCount; ++k) {
    // With its bit set a guard is stepped over by AllocCell's search, yet it is not counted in
    // `used`.
    SetBit(*page, k * step);
    WriteGuard(page->Cells() + size_t(k * step) * size, page);
  }
  // For 96-byte cells 79 of 80 are usable, so the overhead is 7816 - 79 * 96 = 232 bytes.
  page->overhead = uint16_t(kCellPageBytes - page->Usable() * size);
  overheadBytes.fetch_add(page->overhead, std::memory_order_relaxed);
  return page;
}

void *AllocCell(CellPage *page)
{
  // Taken without a test: while the page has a free cell, the search position names one. The
  // search below and Dispose both keep this true.
  const uint32_t taken = page->searchPosition;
  SetBit(*page, taken);
  ++page->used;
  overheadBytes.fetch_add(page->wastePerCell, std::memory_order_relaxed);
  void *cell = page->Cells() + size_t(taken) * page->cellSize;
  // A full page has no next cell to look for. The position goes stale here, and Dispose replaces
  // it with the released cell.
  if (page->used >= page->Usable())
    return cell;
  uint32_t i = taken;
  do {
    i = i + 1 == page->cellCount ? 0 : i + 1;
  } while (page->IsUsed(i) && i != taken);
  if (i == taken)
    CellPoolReport("AllocCell", "Page not full, but can't seem to find a free cell???");
  page->searchPosition = uint16_t(i);
  return cell;
}

void *PoolAllocCell(uint32_t requestedSize, CellPool &pool)
{
  CellPage *head = pool.head;
  // Sizes are compared after rounding, so requests of 90 and 96 bytes can share a pool.
  if (head && head->cellSize != RoundedCellSize(requestedSize)) {
    CellPoolReport("Alloc", "cells of %u bytes asked from a pool of %u-byte cells", requestedSize, head->cellSize);
    return nullptr;
  }
  if (head) {
    if (HasFreeCell(head))
      return TakeCell(head, pool);
    if (HasFreeCell(head->hint))
      return TakeCell(head->hint, pool);
    int searched = 0;
    for (CellPage *page = head->next; page && pool.pagesWithFreeCells > 0 && searched < kMaxPagesSearched;
         page = page->next, ++searched)
      if (HasFreeCell(page))
        return TakeCell(page, pool);
  }
  // Reaching the page limit and running out of memory take the same failure path, with the pool
  // left unchanged.
  CellPage *page = pool.pages.size() < pool.maxPages ? NewCellPage(requestedSize) : nullptr;
  if (!page) {
    CellPoolReport("Alloc", "failed to allocate %d bytes", int(kCellPageBytes));
    return nullptr;
  }
  page->next = head;
  // Only the head page may carry a hint, so it moves to the new head before the links change over.
  if (head) {
    head->previous = page;
    page->hint = head->hint;
    head->hint = nullptr;
  }
  pool.head = page;
  pool.pages.emplace(reinterpret_cast<uintptr_t>(page), page);
  // Counted before TakeCell, which takes the count back at once when the page has a single usable
  // cell.
  ++pool.pagesWithFreeCells;
  return TakeCell(page, pool);
}

CellPage *FindWhichPage(const void *cell, CellPool &pool)
{
  const uintptr_t a = reinterpret_cast<uintptr_t>(cell);
  CellPage *page = nullptr;
  // Trying the hint and the head first spares the map lookup when the cell lies in either.
  if (pool.head && InCellArea(pool.head->hint, a))
    page = pool.head->hint;
  else if (InCellArea(pool.head, a))
    page = pool.head;
  else
    page = PageOf(a, pool);
  if (page) {
    const uintptr_t offset = a - reinterpret_cast<uintptr_t>(page->Cells());
    // An address in the middle of a cell or on a guard is refused; Dispose would otherwise turn it
    // into the index of a cell nobody was given.
    if (offset % page->cellSize == 0 && !page->IsGuard(uint32_t(offset / page->cellSize)))
      return page;
  }
  CellPoolReport("FindWhichPage", "Invalid cell pointer");
  return nullptr;
}

void Dispose(void *cell, CellPool &pool)
{
  if (!cell) {
    CellPoolReport("Dispose", "NULL pointer passed");
    return;
  }
  CellPage *page = FindWhichPage(cell, pool);
  if (!page)
    return;
  const uint32_t index =
      uint32_t((reinterpret_cast<uintptr_t>(cell) - reinterpret_cast<uintptr_t>(page->Cells())) / page->cellSize);
  // This notices a second release only as long as the cell has not been handed out again in
  // between.
  if (!page->IsUsed(index)) {
    CellPoolReport("Dispose", "cell given back twice");
    return;
  }
  // Must come before `used` falls, since afterwards a page that was full can no longer be told
  // apart.
  if (page->used == page->Usable())
    ++pool.pagesWithFreeCells;
  --page->used;
  // The released cell is the next one this page hands out, which also renews a position left stale
  // while the page was full.
  page->searchPosition = uint16_t(index);
  ClearBit(*page, index);
  overheadBytes.fetch_sub(page->wastePerCell, std::memory_order_relaxed);
  if (page->used > 0)
    pool.head->hint = page;
  else
    FreeCellPage(page, pool);
}

void FreeCellPage(CellPage *page, CellPool &pool)
{
  if (!page)
    return;
  if (page->previous)
    page->previous->next = page->next;
  if (page->next)
    page->next->previous = page->previous;
  // The successor inherits the hint, except one that points to the page about to be freed.
  if (pool.head == page) {
    pool.head = page->next;
    if (pool.head)
      pool.head->hint = page->hint == page ? nullptr : page->hint;
  }
  // No hint may outlive its page. The next older page replaces it, full or not, since
  // PoolAllocCell tests a hint for free cells before using it.
  if (pool.head && (pool.head->hint == page || !pool.head->hint))
    pool.head->hint = page->next;
  if (pool.head && pool.head->hint == pool.head)
    pool.head->hint = nullptr;
  pool.pages.erase(reinterpret_cast<uintptr_t>(page));
  if (page->used < page->Usable())
    --pool.pagesWithFreeCells;
  // Cells still in use are allowed here, so their waste is taken off together with the page's
  // overhead.
  overheadBytes.fetch_sub(page->overhead + int64_t(page->used) * page->wastePerCell, std::memory_order_relaxed);
  pageBytes.fetch_sub(kCellPageBytes, std::memory_order_relaxed);
  std::free(page);
}

void PoolFreeAll(CellPool &pool)
{
  CellPage *page = pool.head;
  while (page) {
    CellPage *next = page->next;
    overheadBytes.fetch_sub(page->overhead + int64_t(page->used) * page->wastePerCell, std::memory_order_relaxed);
    pageBytes.fetch_sub(kCellPageBytes, std::memory_order_relaxed);
    std::free(page);
    page = next;
  }
  pool.head = nullptr;
  pool.pages.clear();
  pool.pagesWithFreeCells = 0;
}

bool CheckCellPage(const CellPage &page)
{
  auto fail = [](const char *what) {
    CellPoolReport("CheckCellPage", "%s", what);
    return false;
  };
  if (std::memcmp(&page.headMark, kHeadMark, 4) != 0)
    return fail("head mark damaged");
  // The size is tested before it divides, and the counts are verified before they are used to
  // locate the guards.
  if (page.cellSize < 16 || page.cellSize % 8 || page.cellCount != kCellAreaBytes / page.cellSize ||
      page.guardCount != page.cellCount / 64)
    return fail("header damaged");
  if (!GuardIntact(page.Cells() + size_t(page.cellCount) * page.cellSize, &page))
    return fail("end guard damaged");
  uint32_t marked = 0;
  for (uint32_t i = 0; i < page.cellCount; ++i) {
    if (page.IsGuard(i)) {
      if (!page.IsUsed(i) || !GuardIntact(page.Cells() + size_t(i) * page.cellSize, &page))
        return fail("inner guard damaged");
    } else if (page.IsUsed(i)) {
      ++marked;
    }
  }
  if (marked != page.used)
    return fail("used count differs from the bitmap");
  // The bitmap has 60 * 8 = 480 bits, exactly the cell count at the smallest size of 16 bytes;
  // larger cells leave a tail that must stay clear.
  for (uint32_t i = page.cellCount; i < 480; ++i)
    if (page.IsUsed(i))
      return fail("bit beyond the last cell");
  return true;
}

bool CheckCellPool(const CellPool &pool)
{
  size_t count = 0, withFreeCells = 0;
  const CellPage *previous = nullptr;
  for (const CellPage *page = pool.head; page; previous = page, page = page->next, ++count) {
    withFreeCells += page->used < page->Usable();
    // An empty page counts as damage because Dispose frees a page with its last cell. The back
    // link test also ends the walk if the list loops.
    if (page->previous != previous || !CheckCellPage(*page) || page->used == 0 ||
        page->cellSize != pool.head->cellSize || !pool.pages.count(reinterpret_cast<uintptr_t>(page))) {
      CellPoolReport("CheckCellPool", "page %zu damaged, empty or unlisted", count);
      return false;
    }
    if (page != pool.head && page->hint) {
      CellPoolReport("CheckCellPool", "%s", "a hint outside the head page");
      return false;
    }
  }
  if (withFreeCells != pool.pagesWithFreeCells) {
    CellPoolReport("CheckCellPool", "%zu pages with free cells, %zu counted", withFreeCells, pool.pagesWithFreeCells);
    return false;
  }
  if (count != pool.pages.size()) {
    CellPoolReport("CheckCellPool", "%zu pages linked, %zu listed", count, pool.pages.size());
    return false;
  }
  if (pool.head && pool.head->hint && !pool.pages.count(reinterpret_cast<uintptr_t>(pool.head->hint))) {
    CellPoolReport("CheckCellPool", "%s", "the hint names no page of the pool");
    return false;
  }
  return true;
}

bool StoreOctreeVertex(const cOctreePoint &point, float *vertices, size_t count)
{
  if (!vertices || point.number >= count)
    return false;
  float *at = vertices + size_t(point.number) * 3;
  at[0] = point.x, at[1] = point.y, at[2] = point.z;
  return true;
}
