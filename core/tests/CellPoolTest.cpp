// The cell pool: size classes, page turnover, refused pointers, invariants under random use.
#include "CellPool.h"

#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

// One row of the table below: the size asked for, and the cell size, cells per page and guard
// cells expected for it. Guards are counted in cellCount but are never handed out.
struct SizeClass {
  uint32_t requested, cellSize, cellCount, guards;
};

class CellPoolSizes : public ::testing::TestWithParam<SizeClass> {};

// Fills one page exactly, for 16-byte cells 480 - 7 = 473 of them, then asks for one more. Page
// bytes are counted across pools, so they are compared with the value at the start.
TEST_P(CellPoolSizes, PagesHoldTheirUsableCellsThenANewPageBecomesTheHead)
{
  const SizeClass c = GetParam();
  CellPool pool;
  const int64_t bytesBefore = CellPoolPageBytes();
  std::vector<void *> cells;
  for (uint32_t i = 0; i < c.cellCount - c.guards; ++i)
    cells.push_back(PoolAllocCell(c.requested, pool));
  ASSERT_NE(pool.head, nullptr);
  CellPage *first = pool.head;
  EXPECT_EQ(first->cellSize, c.cellSize);
  EXPECT_EQ(first->cellCount, c.cellCount);
  EXPECT_EQ(first->guardCount, c.guards);
  EXPECT_EQ(first->used, c.cellCount - c.guards);
  EXPECT_EQ(pool.pages.size(), 1u);
  // A set drops duplicates, so equal sizes mean that no cell was handed out twice.
  EXPECT_EQ(std::set<void *>(cells.begin(), cells.end()).size(), cells.size());
  void *next = PoolAllocCell(c.requested, pool);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(pool.head, first);
  EXPECT_EQ(pool.head->next, first);
  EXPECT_EQ(CellPoolPageBytes() - bytesBefore, 2 * int64_t(kCellPageBytes));
  EXPECT_TRUE(CheckCellPool(pool));
  PoolFreeAll(pool);
  EXPECT_EQ(pool.head, nullptr);
  EXPECT_EQ(CellPoolPageBytes(), bytesBefore);
}

// Sizes at both ends of a class share a row's figures: 1 and 16 give 16-byte cells, 17 and 24 give
// 24-byte ones. 88 does not divide 7680, so 87 cells fill 7656 bytes, and a cell of 7680 has the
// page to itself with no guard.
INSTANTIATE_TEST_SUITE_P(Pool, CellPoolSizes,
                         ::testing::Values(SizeClass{1, 16, 480, 7}, SizeClass{16, 16, 480, 7},
                                           SizeClass{17, 24, 320, 5}, SizeClass{24, 24, 320, 5},
                                           SizeClass{88, 88, 87, 1}, SizeClass{96, 96, 80, 1},
                                           SizeClass{7680, 7680, 1, 0}));

// The page must outlive the first Dispose because b still lies in it; only the second one leaves
// it empty.
TEST(CellPool, DisposingTheLastCellFreesThePage)
{
  CellPool pool;
  const int64_t overheadBefore = CellPoolOverheadBytes();
  void *a = PoolAllocCell(20, pool);
  void *b = PoolAllocCell(20, pool);
  Dispose(a, pool);
  EXPECT_EQ(pool.pages.size(), 1u);
  EXPECT_TRUE(CheckCellPool(pool));
  Dispose(b, pool);
  EXPECT_EQ(pool.head, nullptr);
  EXPECT_TRUE(pool.pages.empty());
  EXPECT_EQ(CellPoolOverheadBytes(), overheadBefore);
}

// The pool once found a cell's page by scanning memory after the cell for a mark and trusting the
// address stored behind it: a stray pointer made it read outside any page. Pages are now found in
// a table of their ranges, and nothing about a refused pointer is read or changed.
TEST(CellPool, PointersThatAreNoCellInUseAreRefusedAndChangeNothing)
{
  CellPool pool, other;
  void *cell = PoolAllocCell(32, pool);
  void *foreign = PoolAllocCell(32, other);
  CellPage *page = pool.head;
  // Guard cells stand at multiples of this step. For the 16-byte class above it would be 480 / (7
  // + 1) = 60, making cell 60 the first guard.
  const uint32_t step = page->cellCount / (page->guardCount + 1);
  int local = 0;
  mdlt::testing::cTraceCapture trace;
  Dispose(&local, pool);
  Dispose(static_cast<char *>(cell) + 8, pool);              // inside a cell
  Dispose(page->Cells() + size_t(step) * page->cellSize, pool); // a guard cell
  Dispose(foreign, pool);                                    // another pool's cell
  Dispose(nullptr, pool);
  EXPECT_EQ(trace.Count("Invalid cell pointer"), 4);
  EXPECT_EQ(trace.Count("NULL pointer passed"), 1);
  EXPECT_EQ(page->used, 1);
  EXPECT_TRUE(CheckCellPool(pool));
  void *second = PoolAllocCell(32, pool);
  // The first cell is still in use and keeps the page alive, so the second Dispose meets a free
  // cell in a known page and is reported as a repeat, not as an invalid pointer.
  Dispose(second, pool);
  Dispose(second, pool); // twice
  EXPECT_EQ(trace.Count("cell given back twice"), 1);
  EXPECT_EQ(page->used, 1);
  EXPECT_TRUE(CheckCellPool(pool));
  PoolFreeAll(pool);
  PoolFreeAll(other);
}

TEST(CellPool, RandomUseKeepsEveryInvariant)
{
  // The fixed seed makes every run the same. Allocating in 55 rounds of 100 gains about one cell
  // in ten rounds, so some 2,000 are live at the end, spread over several pages.
  std::mt19937 random(12345);
  CellPool pool;
  std::vector<unsigned char *> live;
  const int64_t bytesBefore = CellPoolPageBytes();
  for (int round = 0; round < 20000; ++round) {
    if (live.empty() || random() % 100 < 55) {
      auto *cell = static_cast<unsigned char *>(PoolAllocCell(40, pool));
      ASSERT_NE(cell, nullptr);
      std::memset(cell, 0xA5, 40); // every byte of the cell is the user's
      live.push_back(cell);
    } else {
      const size_t i = random() % live.size();
      Dispose(live[i], pool);
      // The last entry fills the gap, so removal does not shift the others; the order of live
      // cells does not matter.
      live[i] = live.back();
      live.pop_back();
    }
    // The full check walks everything, so it runs only in rounds 0, 997, 1994 and so on, 21 times
    // in all.
    if (round % 997 == 0) {
      ASSERT_TRUE(CheckCellPool(pool)) << "round " << round;
      size_t used = 0;
      for (CellPage *page = pool.head; page; page = page->next)
        used += page->used;
      ASSERT_EQ(used, live.size());
      ASSERT_EQ(std::set<unsigned char *>(live.begin(), live.end()).size(), live.size());
      ASSERT_EQ(CellPoolPageBytes() - bytesBefore, int64_t(pool.pages.size()) * kCellPageBytes);
    }
  }
  for (unsigned char *cell : live)
    Dispose(cell, pool);
  EXPECT_EQ(pool.head, nullptr);
  EXPECT_EQ(CellPoolPageBytes(), bytesBefore);
}

// A page of 96-byte cells has 80 - 1 = 79 usable ones, so the 80th request needs a second page,
// which the limit forbids.
TEST(CellPool, APageLimitGivesNullAndAReport)
{
  CellPool pool;
  pool.maxPages = 1;
  mdlt::testing::cTraceCapture trace;
  for (int i = 0; i < 79; ++i)
    ASSERT_NE(PoolAllocCell(96, pool), nullptr);
  EXPECT_EQ(PoolAllocCell(96, pool), nullptr);
  EXPECT_EQ(trace.Count("failed to allocate 7816 bytes"), 1);
  EXPECT_EQ(PoolAllocCell(16, pool), nullptr); // not the pool's size
  PoolFreeAll(pool);
}

// The shape of node that OctreeVisit is used with here: a point and eight child links, null where
// there is no child.
struct TestNode {
  cOctreePoint point;
  TestNode *child[8] = {};
};

TEST(OctreeWalk, ChildrenInOrderBeforeTheirParent)
{
  TestNode root, a, b, c;
  root.point.x = 0, a.point.x = 1, b.point.x = 2, c.point.x = 3;
  std::vector<float> order;
  OctreeVisit(&c, [&](cOctreePoint &p) { order.push_back(p.x); });
  EXPECT_EQ(order, std::vector<float>{3});
  root.child[2] = &a;
  root.child[7] = &b;
  a.child[0] = &c;
  order.clear();
  cOctreeNumbering numbering;
  OctreeVisit(&root, [&](cOctreePoint &p) {
    order.push_back(p.x);
    NumberOctreeVertex(p, numbering);
  });
  // The root's child 2 is visited before its child 7, and c before a, its parent. Numbers follow
  // that order from 0, so the root, visited last, gets 3 and its x goes to vertices[3 * 3].
  EXPECT_EQ(order, (std::vector<float>{3, 1, 2, 0}));
  EXPECT_EQ(root.point.number, 3u);
  float vertices[4 * 3] = {};
  OctreeVisit(&root, [&](cOctreePoint &p) { EXPECT_TRUE(StoreOctreeVertex(p, vertices, 4)); });
  EXPECT_EQ(vertices[9], 0.0f);
  EXPECT_EQ(vertices[3], 1.0f);
  // Four vertices allow the numbers 0 to 3; storing number 4 would start at index 12, just past
  // the array, and is refused.
  root.point.number = 4;
  EXPECT_FALSE(StoreOctreeVertex(root.point, vertices, 4));
}

} // namespace
