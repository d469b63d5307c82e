// Random-access file interface under every archive: a file on disk (cFile) or a buffer in memory (CMemFile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CVirtualFile {
public:
  // Access masks of Open/Create (the Windows values, kept because callers pass them through).
  static constexpr uint32_t kGenericRead = 0x80000000u;
  static constexpr uint32_t kGenericWrite = 0x40000000u;

  // Seek origins.
  static constexpr int kSeekBegin = 0;
  static constexpr int kSeekCurrent = 1;
  static constexpr int kSeekEnd = 2;
  // What Seek answers when it cannot move (bad origin, a negative or unreachable position);
  // the position is then unchanged.
  static constexpr uint32_t kSeekError = 0xFFFFFFFFu;

  CVirtualFile() = default;
  CVirtualFile(const CVirtualFile &) = delete;
  CVirtualFile &operator=(const CVirtualFile &) = delete;
  virtual ~CVirtualFile() = default;

  virtual uint32_t Tell() = 0;
  virtual std::string GetFileName() const = 0;
  virtual int Open(const std::string &name, uint32_t access) = 0;   // 1 on success, 0 on failure
  virtual int Create(const std::string &name, uint32_t access) = 0; // 1 on success, 0 on failure
  virtual bool IsOpen() const = 0;
  virtual uint32_t Seek(int32_t offset, int origin) = 0; // new position or kSeekError
  virtual uint32_t GetLength() = 0;
  virtual bool SetLength(uint32_t length) = 0;
  virtual bool SetEnd() = 0;                               // the file ends at the position
  virtual uint32_t Read(void *buffer, uint32_t count) = 0; // bytes read (0 at the end or on error)
  virtual bool Write(const void *bytes, uint32_t count) = 0;
  virtual bool Lock(uint32_t offset, uint32_t count) = 0;
  virtual bool Unlock(uint32_t offset, uint32_t count) = 0;
  virtual bool Flush() = 0;
  // Answers false when an earlier write that was not yet reported failed (cFile); the file is closed anyway.
  virtual bool Close() = 0;
  // False when GetLength cannot tell where the data ends (a pipe); archives then cannot check
  // stored counts against the bytes left.
  virtual bool LengthKnown() { return true; }

  // ---- the buffer window ----------------------------------------------------------------------
  //
  // Records are read and written a few bytes at a time, and a virtual call per field would cost
  // more than the copy. A file that holds its bytes in a buffer of its own (cFile's read-ahead and
  // pending bytes, CMemFile's memory) therefore opens a window onto that buffer, and archives
  // take small fields through it without a call:
  // - the read window [getCursor, getEnd) holds bytes of the data that Read would answer next,
  //   never bytes beyond the end of the data;
  // - the write window [putCursor, putEnd) is room where Write would put the next bytes and
  //   could not fail.
  // At most one of the two windows is set (its pointers not null) at a time. The file folds what
  // went through the window into its own state at the start of each of its operations, and sets
  // the window anew after any operation that may move its buffer or change its mode.

  // Copies `count` bytes out of the read window and answers true; false (nothing read) when the
  // window holds fewer: the caller then uses Read.
  bool ReadFromWindow(void *buffer, size_t count)
  {
    if (count == 0)
      return true;
    if (count > size_t(getEnd - getCursor))
      return false;
    __builtin_memcpy(buffer, getCursor, count);
    getCursor += count;
    return true;
  }
  // Copies `count` bytes into the write window and answers true; false (nothing written) when
  // the room is smaller: the caller then uses Write.
  bool WriteToWindow(const void *bytes, size_t count)
  {
    if (count == 0)
      return true;
    if (count > size_t(putEnd - putCursor))
      return false;
    __builtin_memcpy(putCursor, bytes, count);
    putCursor += count;
    return true;
  }
  // Stores one number into the write window and answers true; false (nothing written) when the
  // room is smaller. The store is one of a T, not of bytes: the compiler then knows that it leaves
  // the window's pointers (and the fields of the record being written) alone, so that the next
  // field of a record writes without loading them again.
  template <typename T> bool PutToWindow(T value)
  {
    if (sizeof(T) > size_t(putEnd - putCursor))
      return false;
    struct [[gnu::packed]] Unaligned {
      T value;
    };
    reinterpret_cast<Unaligned *>(putCursor)->value = value;
    putCursor += sizeof(T);
    return true;
  }
  // Answers the next `count` bytes of the read window and moves past them, or null (nothing
  // read) when the window holds fewer. The bytes stay valid until the next operation of the file.
  const unsigned char *TakeFromWindow(size_t count)
  {
    if (count > size_t(getEnd - getCursor))
      return nullptr;
    const unsigned char *bytes = getCursor;
    getCursor += count;
    return bytes;
  }
  // Bytes that can be read through the window now (all of them lie within the data).
  size_t WindowReadable() const { return size_t(getEnd - getCursor); }
  // The next `count` bytes of the read window without moving past them, or null when it holds
  // fewer; SkipWindow(n) then moves past n <= count of them. For readers of a run of fields of
  // known size, which check the run once instead of each field.
  const unsigned char *PeekWindow(size_t count) const
  {
    return count <= size_t(getEnd - getCursor) ? getCursor : nullptr;
  }
  void SkipWindow(size_t count) { getCursor += count; }
  // Room for the next `count` bytes in the write window, or null when it is smaller; PutWindow(n)
  // then keeps the n <= count bytes written there.
  unsigned char *WindowRoom(size_t count) const
  {
    return count <= size_t(putEnd - putCursor) ? putCursor : nullptr;
  }
  void PutWindow(size_t count) { putCursor += count; }
  // The position of the window's next byte (what Tell answers while the window is open), without
  // a call: false when no window is open or the file does not say where its window lies.
  bool WindowPosition(uint64_t &at) const
  {
    if (!windowAnchor)
      return false;
    if (getEnd)
      at = anchorPosition + uint64_t(getCursor - windowAnchor);
    else if (putEnd)
      at = anchorPosition + uint64_t(putCursor - windowAnchor);
    else
      return false;
    return true;
  }

protected:
  void CloseWindow()
  {
    getCursor = getEnd = putCursor = putEnd = nullptr;
    windowAnchor = nullptr;
  }
  // Set by a file that opens a window, after it: the byte at `windowAnchor` lies at file
  // position `anchorPosition` (the window's pointers move, the anchor stays until it closes).
  void AnchorWindow(const unsigned char *anchor, uint64_t position)
  {
    windowAnchor = anchor;
    anchorPosition = position;
  }

  unsigned char *getCursor = nullptr; // read window: next byte to read
  unsigned char *getEnd = nullptr;    // read window: end of the readable bytes
  unsigned char *putCursor = nullptr; // write window: where the next byte goes
  unsigned char *putEnd = nullptr;    // write window: end of the room
  const unsigned char *windowAnchor = nullptr; // see AnchorWindow; null: position unknown
  uint64_t anchorPosition = 0;
};
