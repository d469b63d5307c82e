// A growable memory buffer seen as a random-access file (clipboard data, database blobs, undo).
#pragma once

#include "CVirtualFile.h"

#include <cstdint>
#include <string>

// Failure convention: a memory file never throws. A Seek to a negative position or with an
// unknown origin answers kSeekError and leaves the position; a Write that cannot grow the
// buffer (allocation failure, length above 4 GB) answers false and changes nothing.
//
// The buffer grows geometrically (it doubles, and grows at least by the grow step),
// so filling a large blob costs linear time. Invariant: length <= capacity; the position may
// stand beyond the length after a Seek. After Close the file is empty and may be used again.
//
// The buffer window (see CVirtualFile) opens after a Read onto the bytes from the position to
// the length, and after a Write onto the room from the position to the capacity; bytes written
// through it raise the length when the file next looks at it. Neither opens while the position
// stands beyond the length (a Write there must first fill the gap with zeros).
class CMemFile : public CVirtualFile {
public:
  explicit CMemFile(uint32_t growStep = 1024);
  ~CMemFile() override;

  uint32_t Tell() override
  {
    SyncWindow();
    return position;
  }
  std::string GetFileName() const override { return {}; }
  int Open(const std::string &, uint32_t) override { return 0; }
  int Create(const std::string &, uint32_t) override { return 0; }
  bool IsOpen() const override { return true; }
  uint32_t Seek(int32_t offset, int origin) override;
  uint32_t GetLength() override
  {
    SyncWindow();
    return length;
  }
  bool SetLength(uint32_t newLength) override; // grows when needed; pulls the position back
  bool SetEnd() override { return false; }
  uint32_t Read(void *buffer, uint32_t count) override;
  bool Write(const void *bytes, uint32_t count) override;
  bool Lock(uint32_t, uint32_t) override { return false; }
  bool Unlock(uint32_t, uint32_t) override { return false; }
  bool Flush() override { return true; }
  bool Close() override; // frees an owned buffer; empties the file

  // Makes room for `needed` bytes; false when the allocation fails.
  virtual bool Grow(uint32_t needed);

  uint32_t Capacity() const { return capacity; }
  unsigned char *Buffer() { return data; } // null until the first growth
  const unsigned char *Buffer() const { return data; }

protected:
  // Every allocation and release goes through these, so a derived file can supply other memory
  // (tests use them to make allocations fail). A derived file that allocates otherwise than
  // malloc must Close() in its own destructor: this destructor frees with free().
  virtual void *Alloc(size_t size);
  virtual void *Realloc(void *buffer, size_t size);
  virtual void Free(void *buffer);
  // Copies in and out of the buffer. Not a hook: records are read and written a few bytes at a
  // time, and this keeps those copies inline.
  static void Copy(void *destination, const void *source, size_t count)
  {
    switch (count) {
    case 1:
      *static_cast<unsigned char *>(destination) = *static_cast<const unsigned char *>(source);
      break;
    case 2:
      __builtin_memcpy(destination, source, 2);
      break;
    case 4:
      __builtin_memcpy(destination, source, 4);
      break;
    case 8:
      __builtin_memcpy(destination, source, 8);
      break;
    default:
      __builtin_memcpy(destination, source, count);
      break;
    }
  }

private:
  enum class WindowKind { None, Read, Write };
  class WindowScope;

  // Folds what went through the window into the position and the length; the window stays.
  void SyncWindow()
  {
    if (getEnd)
      position = static_cast<uint32_t>(getCursor - data);
    else if (putEnd) {
      position = static_cast<uint32_t>(putCursor - data);
      if (position > length)
        length = position;
    }
  }
  WindowKind OpenWindowKind() const;
  // Opens the window of that kind at the position (nothing when it cannot open there).
  void SetWindow(WindowKind kind);

  uint32_t growStep;
  uint32_t position = 0;
  uint32_t capacity = 0;
  uint32_t length = 0;
  unsigned char *data = nullptr;
  int ownsBuffer = 1;
};

using cMemFile = CMemFile;
