// The cache of freed blocks under element memory: sizes served, blocks handed out again, the
// bound on what it keeps, and its end.
#include "BlockCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Every size gets a block it can fill (a sanitizer build reports a block of a smaller class), and
// a block given back comes out again for any size of its class, never for a larger one.
TEST(BlockCache, EverySizeIsServedAndABlockReturnsOnlyWithinItsClass)
{
  cBlockCache cache;
  for (size_t size = 1; size <= cBlockCache::kLargest + 40; ++size) {
    const size_t kept = cache.KeptBytes();
    void *block = cache.Take(size);
    ASSERT_NE(block, nullptr) << size;
    std::memset(block, 0xA5, size);
    cache.Give(block, size);
    // The next size up: the same block while it stays in the class, never once it leaves it.
    const size_t next = size + 1;
    void *again = cache.Take(next);
    ASSERT_NE(again, nullptr) << next;
    std::memset(again, 0x5A, next);
    if (next <= cBlockCache::kLargest) {
      EXPECT_EQ(again == block, (size - 1) / cBlockCache::kStep == (next - 1) / cBlockCache::kStep) << size;
    }
    cache.Give(again, next);
    if (size > cBlockCache::kLargest) {
      EXPECT_EQ(cache.KeptBytes(), kept) << "sizes above the largest class are not kept: " << size;
    }
  }
}

// A cache of fine classes (the elements'): blocks of 8-byte classes, kept at their class's size,
// and a block given back comes out again for any size of its class, never for a larger one (a
// sanitizer build reports a block filled beyond its class).
TEST(BlockCache, FineClassesAreEightBytesApart)
{
  cBlockCache fine(cBlockCache::kKeptBytes, cBlockCache::kFineStep), coarse;
  EXPECT_EQ(fine.Step(), 8u);
  EXPECT_EQ(coarse.Step(), 16u);
  for (size_t size = 1; size < cBlockCache::kLargest; ++size) {
    void *block = fine.Take(size);
    ASSERT_NE(block, nullptr) << size;
    std::memset(block, 0xA5, size);
    const size_t kept = fine.KeptBytes();
    fine.Give(block, size);
    EXPECT_EQ(fine.KeptBytes() - kept, (size + 7) / 8 * 8) << size;
    void *again = fine.Take(size + 1);
    ASSERT_NE(again, nullptr) << size + 1;
    std::memset(again, 0x5A, size + 1);
    EXPECT_EQ(again == block, size % 8 != 0) << size;
    fine.Give(again, size + 1);
  }
}

// The cache keeps at most kKeptBytes; what comes back beyond that is freed, and blocks kept by
// one cache may be handed out by another (every block is a plain malloc block of its class).
TEST(BlockCache, KeepsAtMostItsBoundAndBlocksMoveBetweenCaches)
{
  cBlockCache maker, keeper;
  const size_t size = 200, blockBytes = 208;
  std::vector<void *> blocks;
  for (size_t i = 0; i < 2 * cBlockCache::kKeptBytes / blockBytes; ++i)
    blocks.push_back(maker.Take(size));
  for (void *block : blocks)
    keeper.Give(block, size);
  EXPECT_EQ(keeper.KeptBytes(), cBlockCache::kKeptBytes / blockBytes * blockBytes);
  EXPECT_EQ(maker.KeptBytes(), 0u);
  void *moved = keeper.Take(size);
  std::memset(moved, 1, size);
  EXPECT_EQ(keeper.KeptBytes(), (cBlockCache::kKeptBytes / blockBytes - 1) * blockBytes);
  maker.Give(moved, size);
  EXPECT_EQ(maker.KeptBytes(), blockBytes);
  EXPECT_EQ(maker.Take(size), moved);
  maker.Give(moved, size);
}

// A cache made with its own limit keeps at most that many bytes (the Lua states' cache keeps more
// than the elements' default).
TEST(BlockCache, ACacheMadeWithALimitKeepsAtMostIt)
{
  cBlockCache cache(1000);
  std::vector<void *> blocks;
  for (int i = 0; i < 10; ++i)
    blocks.push_back(cache.Take(200));
  for (void *block : blocks)
    cache.Give(block, 200);
  EXPECT_EQ(cache.KeptBytes(), 4u * 208);
}

// Closed (the end of its thread), the cache frees what it kept and everything given back later.
TEST(BlockCache, AClosedCacheKeepsNothing)
{
  cBlockCache cache;
  void *first = cache.Take(48);
  void *second = cache.Take(48);
  cache.Give(first, 48);
  cache.Close();
  EXPECT_EQ(cache.KeptBytes(), 0u);
  cache.Give(second, 48);
  EXPECT_EQ(cache.KeptBytes(), 0u);
  void *fresh = cache.Take(48);
  ASSERT_NE(fresh, nullptr);
  std::memset(fresh, 0, 48);
  cache.Give(fresh, 48);
  EXPECT_EQ(cache.KeptBytes(), 0u);
}

} // namespace
