// The cell pool: fixed-size cells carved out of 7816-byte pages for structures of very many small
// equal records (capture triangles, kd-tree nodes, octree nodes), and the octree walk helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

inline constexpr uint32_t kCellPageBytes = 7816; // one page, header and guards included
inline constexpr uint32_t kCellAreaBytes = 7680; // room for cells in a page

// One page, zero-filled at creation. After the header come the cells (from the first 8-byte
// boundary after the bitmap), then the end guard: the mark "pOeL" and, 8 bytes after the mark's
// start, the page's own address. Guard cells (one in 64, at step = count / (guards + 1)) are
// marked used and hold a copy of the end guard: a write past a cell shows as a damaged guard.
struct CellPage {
  uint32_t headMark;       // "PoEl"
  CellPage *next;          // toward older pages
  CellPage *previous;
  CellPage *hint;          // head page only: a page with used cells that last gave or took a cell
  uint16_t used;           // cells handed out
  uint16_t cellCount;      // kCellAreaBytes / cellSize
  uint16_t cellSize;       // requested size raised to 16 and rounded up to a multiple of 8
  uint16_t searchPosition; // next cell to hand out
  uint16_t overhead;       // bytes of the page no cell can use
  uint16_t guardCount;     // cellCount / 64
  uint8_t alignment;       // bytes skipped after the bitmap to reach an 8-byte boundary
  uint8_t wastePerCell;    // cellSize - requested size
  uint8_t bitmap[60];      // one bit per cell, bit 7 of byte 0 is cell 0

  unsigned char *Cells();
  const unsigned char *Cells() const;
  bool IsUsed(uint32_t index) const { return bitmap[index >> 3] & (0x80u >> (index & 7)); }
  bool IsGuard(uint32_t index) const;
  uint32_t Usable() const { return uint32_t(cellCount) - guardCount; }
};

// A pool: its pages (newest first, all of one cell size) and a side table of their address
// ranges, through which a cell's page is found without reading memory around the cell.
struct CellPool {
  CellPage *head = nullptr;
  std::map<uintptr_t, CellPage *> pages; // page address -> page
  size_t pagesWithFreeCells = 0;         // spares the search through full pages when it is 0
  size_t maxPages = SIZE_MAX;            // a page beyond this count counts as an allocation failure
};

// A formatted page for cells of `requestedSize` bytes (1 to 7680), not linked; null when memory
// runs out or the size does not fit.
CellPage *NewCellPage(uint32_t requestedSize);
// Hands out the cell at the page's search position; the page must have a free cell.
void *AllocCell(CellPage *page);
// A cell of `requestedSize` bytes (its bytes are those of its last use, zero in a new page), or
// null when no page could be had (reported) or the size is not the pool's.
void *PoolAllocCell(uint32_t requestedSize, CellPool &pool);
// Gives a cell back; a page left without used cells is freed. A null pointer, a pointer that is no
// cell of the pool or a cell not in use is reported and changes nothing.
void Dispose(void *cell, CellPool &pool);
// The page of the pool whose cell starts at `cell`, or null (reported as "Invalid cell pointer").
CellPage *FindWhichPage(const void *cell, CellPool &pool);
// Unlinks and frees one page of the pool.
void FreeCellPage(CellPage *page, CellPool &pool);
// Frees every page; the pool is empty afterwards.
void PoolFreeAll(CellPool &pool);

// The pool's diagnostic: the title, then on a new line the formatted text (at most 199 characters).
void CellPoolReport(const char *title, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Process-wide statistics: bytes held in pages, and bytes no cell uses (page overhead plus the
// waste of every cell handed out). They only count.
int64_t CellPoolPageBytes();
int64_t CellPoolOverheadBytes();

// Checks a page's marks, guards, bitmap count and links; false (reported) on the first damage.
bool CheckCellPage(const CellPage &page);
// CheckCellPage of every page, the links in both directions, the side table and the hint.
bool CheckCellPool(const CellPool &pool);

// ---- octree walks ------------------------------------------------------------------------------
// The drawing layer's vertex-welding octree: a node type with a member `point` (a cOctreePoint)
// and `child[8]` (pointers to nodes, null when absent).

struct cOctreePoint {
  float x, y, z;
  uint32_t number; // vertex number, given by NumberOctreeVertex
};

// Calls `function(node->point)` on every node below and including `node`, children in order 0 to
// 7 before their parent (post-order). Uses its own stack: the depth of the tree does not matter.
template <class Node, class Function>
void OctreeVisit(Node *node, Function &&function)
{
  if (!node)
    return;
  struct Entry {
    Node *node;
    int nextChild;
  };
  std::vector<Entry> stack{{node, 0}};
  while (!stack.empty()) {
    Entry &top = stack.back();
    if (top.nextChild < 8) {
      Node *child = top.node->child[top.nextChild++];
      if (child)
        stack.push_back({child, 0});
      continue;
    }
    Node *done = top.node;
    stack.pop_back();
    function(done->point);
  }
}

// The numbering and flattening walks: the counter and the vertex array belong to the caller.
struct cOctreeNumbering {
  uint32_t counter = 0;
};
inline void NumberOctreeVertex(cOctreePoint &point, cOctreeNumbering &numbering) { point.number = numbering.counter++; }
// Copies the point into entry `number` of `vertices` (3 floats each, `count` entries); false when
// the number lies outside the array.
bool StoreOctreeVertex(const cOctreePoint &point, float *vertices, size_t count);

// Frees every page of the octree's pool and clears the root's eight child links.
template <class Node>
void FreeOctreeCellPages(CellPool &pool, Node &root)
{
  PoolFreeAll(pool);
  for (auto &child : root.child)
    child = nullptr;
}
