// cGlobalMemBlob: a blob on a movable memory block that can be handed to the clipboard and taken back.
#pragma once

#include "cBlob.h"

#include <cstdint>

// A memory block the clipboard can own: the handle carries its capacity. Made by GlobalMemAlloc,
// released by GlobalMemFree (by whoever owns it: a blob, or the clipboard after Detach).
struct cGlobalMemBlock;
using GlobalMemHandle = cGlobalMemBlock *;

// A block of `count` bytes (contents undefined), or null when memory runs out.
GlobalMemHandle GlobalMemAlloc(uint32_t count);
void GlobalMemFree(GlobalMemHandle handle);
uint32_t GlobalMemCapacity(GlobalMemHandle handle); // 0 for null
unsigned char *GlobalMemBytes(GlobalMemHandle handle); // null for null or an empty block

// Copy to the clipboard: Resize or Set, fill through Data, then Detach and give the handle away.
// Paste: Attach the clipboard's handle, read Size and Data, and Detach again before the blob ends,
// because the clipboard still owns the block.
class cGlobalMemBlob : public cBlob {
public:
  cGlobalMemBlob() = default;
  cGlobalMemBlob(const cGlobalMemBlob &) = delete;
  cGlobalMemBlob &operator=(const cGlobalMemBlob &) = delete;

  // Resize(count), then copies the bytes; the size becomes `count`. False when memory runs out.
  bool Set(const void *bytes, uint32_t count) override;
  // Keeps the block (and its contents) when its capacity suffices; otherwise a new block whose
  // contents are not carried over. False (the blob empty) when memory runs out.
  bool Resize(uint32_t count) override;
  uint32_t Capacity() override { return GlobalMemCapacity(handle); }
  uint32_t Size() override { return size; }
  void Reset() override;
  unsigned char *Data() override { return GlobalMemBytes(handle); }
  const unsigned char *ConstData() override { return GlobalMemBytes(handle); }
  void Unlock() override {}
  virtual ~cGlobalMemBlob() { Reset(); }

  // Takes a block owned by someone else; the size becomes its capacity.
  void Attach(GlobalMemHandle block);
  // Gives the block back without freeing it; the blob is empty afterwards.
  GlobalMemHandle Detach();

private:
  GlobalMemHandle handle = nullptr; // owned unless given away with Detach
  uint32_t size = 0;                // bytes stored by the last Set
};
