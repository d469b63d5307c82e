// The clipboard's blob: a movable memory block with its capacity, owned by the blob or the clipboard.
#include "cGlobalMemBlob.h"

#include <cstring>
#include <new>

// Keeps a byte array and its capacity together behind one handle, so a block passed between owners
// carries its length; the blob adds only the stored size.
struct cGlobalMemBlock {
  uint32_t capacity = 0;
  unsigned char *bytes = nullptr;
};

GlobalMemHandle GlobalMemAlloc(uint32_t count)
{
  auto *block = new (std::nothrow) cGlobalMemBlock;
  if (!block)
    return nullptr;
  if (count > 0) {
    block->bytes = new (std::nothrow) unsigned char[count];
    if (!block->bytes) {
      delete block;
      return nullptr;
    }
  }
  block->capacity = count;
  return block;
}

void GlobalMemFree(GlobalMemHandle handle)
{
  if (!handle)
    return;
  delete[] handle->bytes;
  delete handle;
}

uint32_t GlobalMemCapacity(GlobalMemHandle handle) { return handle ? handle->capacity : 0; }

unsigned char *GlobalMemBytes(GlobalMemHandle handle) { return handle ? handle->bytes : nullptr; }

bool cGlobalMemBlob::Resize(uint32_t count)
{
  // An empty blob asked for 0 bytes succeeds here with a null handle; size stays as it was.
  if (Capacity() >= count)
    return true;
  Reset();
  handle = GlobalMemAlloc(count);
  return handle != nullptr;
}

bool cGlobalMemBlob::Set(const void *bytes, uint32_t count)
{
  if (!Resize(count))
    return false;
  // Null bytes leave the contents unwritten, yet size still becomes count.
  if (count > 0 && bytes)
    std::memcpy(Data(), bytes, count);
  size = count;
  return true;
}

void cGlobalMemBlob::Reset()
{
  GlobalMemFree(handle);
  handle = nullptr;
  size = 0;
}

void cGlobalMemBlob::Attach(GlobalMemHandle block)
{
  Reset();
  handle = block;
  // A 100-byte block holding 40 set bytes comes back with size 100.
  size = GlobalMemCapacity(block);
}

GlobalMemHandle cGlobalMemBlob::Detach()
{
  GlobalMemHandle given = handle;
  // Cleared so that a later Reset or the destructor cannot free the given block.
  handle = nullptr;
  size = 0;
  return given;
}
