// A cache of freed memory blocks by size, for objects made and deleted by the thousand (elements).
#pragma once

#include <cstddef>
#include <cstdlib>

// Blocks up to kLargest bytes are sorted into classes of kStep-byte sizes; a freed block joins
// the list of its class, at most kKeptBytes in all (or the limit the cache is made with), and
// Take hands it out again before malloc is asked. Every block is a malloc block of its class's full size, so any cache of the
// same step may take a block that another one handed out, and Take(n) may answer a block freed as any size of n's class.
// Not thread-safe: one cache per thread. After Close (the cache's end), blocks given back go
// straight to free.
// Sanitizer builds hand every block to malloc and free at once, so that a use after free is still
// caught: the users of a cache ask this first.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kBlockCacheInUse = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kBlockCacheInUse = false;
#else
inline constexpr bool kBlockCacheInUse = true;
#endif
#else
inline constexpr bool kBlockCacheInUse = true;
#endif

class cBlockCache {
public:
  static constexpr size_t kStep = 16;    // the size classes of a cache made without a step
  static constexpr size_t kFineStep = 8; // the other step a cache may be made with
  static constexpr size_t kLargest = 1024;
  static constexpr size_t kKeptBytes = 256 * 1024;

  constexpr cBlockCache() = default;
  // A cache keeping at most `keptLimit_` bytes in classes of `step` bytes (kStep or kFineStep).
  // Fine classes make no block larger than malloc makes one for the size itself (its blocks grow
  // in 16-byte steps from 24 usable bytes): objects of many kinds then lie as close together.
  constexpr explicit cBlockCache(size_t keptLimit_, size_t step = kStep)
      : keptLimit(keptLimit_), shift(step == kFineStep ? 3 : 4)
  {
  }
  cBlockCache(const cBlockCache &) = delete;
  cBlockCache &operator=(const cBlockCache &) = delete;
  ~cBlockCache() { Close(); }

  size_t Step() const { return size_t(1) << shift; }
  // A block of at least `size` bytes (null when malloc fails), to be given back with that size.
  void *Take(size_t size)
  {
    if (size == 0 || size > kLargest)
      return std::malloc(size == 0 ? 1 : size);
    const size_t c = (size - 1) >> shift;
    const size_t bytes = (c + 1) << shift;
    if (Block *block = lists[c]) {
      lists[c] = block->next;
      keptBytes -= bytes;
      return block;
    }
    return std::malloc(bytes);
  }
  // Gives back a block that Take(size) answered.
  void Give(void *memory, size_t size)
  {
    const size_t c = size == 0 ? 0 : (size - 1) >> shift;
    const size_t bytes = (c + 1) << shift;
    if (closed || size == 0 || size > kLargest || keptBytes + bytes > keptLimit) {
      std::free(memory);
      return;
    }
    auto *block = static_cast<Block *>(memory);
    block->next = lists[c];
    lists[c] = block;
    keptBytes += bytes;
  }
  // Frees every kept block; later blocks given back are freed at once.
  void Close()
  {
    closed = true;
    for (Block *&list : lists)
      while (list) {
        Block *block = list;
        list = block->next;
        std::free(block);
      }
    keptBytes = 0;
  }
  size_t KeptBytes() const { return keptBytes; }

private:
  struct Block {
    Block *next;
  };
  Block *lists[kLargest / kFineStep] = {}; // one list a class
  size_t keptBytes = 0;
  size_t keptLimit = kKeptBytes;
  unsigned shift = 4; // log2 of the step
  bool closed = false;
};
