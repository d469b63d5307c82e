// A file on disk with a write-behind buffer and a read-ahead buffer, over a POSIX descriptor.
#pragma once

#include "CVirtualFile.h"

#include <cstdint>
#include <memory>
#include <string>

// Small writes gather in the buffer, so that records of many 1- to 8-byte fields cost one
// system write per buffer; blocks at least as large as the buffer bypass it. Reads go through the
// same buffer (read-ahead), which is dropped before any write or seek outside it. The buffer holds
// 8 KB; a file written or read straight through (two full buffers in a row, no seek between) gets
// one of kStreamBufferSize, kept until the file is closed (a seek only starts the count again), so
// a long stream costs few system calls.
//
// The buffer window (see CVirtualFile) opens onto the unread read-ahead bytes (never beyond the
// known length of a regular file) and onto the free room of the pending bytes, one byte short of
// the full buffer as for Write itself; the small fields of records go through it with no call.
//
// Error state is sticky: once writing fails (full disk, bad descriptor), also when the failed
// write was the pending buffer written out by a Read or Seek, every later Write, Flush and Close
// answers false and Failed() is true, until the file is closed. A failure is never lost.
class cFile : public CVirtualFile {
public:
  static constexpr uint32_t kBufferSize = 8192;         // the buffer of a file opened
  static constexpr uint32_t kStreamBufferSize = 262144; // the buffer of a file run straight through

  cFile();
  ~cFile() override; // closes the file when the close-on-destroy flag is set

  uint32_t Tell() override // the position, pending bytes included
  {
    SyncWindow();
    return static_cast<uint32_t>(position < kSeekError ? position : kSeekError);
  }
  std::string GetFileName() const override; // empty when closed
  // Opens an existing file: kGenericRead, or kGenericRead | kGenericWrite. Closes first.
  int Open(const std::string &name, uint32_t access) override;
  // Creates or truncates the file (kGenericWrite, optionally | kGenericRead). Closes first.
  // Data reaches the disk on Flush (fsync), or on Close after SetSyncOnClose(true).
  int Create(const std::string &name, uint32_t access) override;
  bool IsOpen() const override;
  uint32_t Seek(int32_t offset, int origin) override;
  uint32_t GetLength() override;
  bool SetLength(uint32_t length) override; // sets the file size (grown with zero bytes)
  bool SetEnd() override;
  uint32_t Read(void *buffer, uint32_t count) override;
  bool Write(const void *bytes, uint32_t count) override;
  bool Lock(uint32_t offset, uint32_t count) override; // advisory byte-range write lock
  bool Unlock(uint32_t offset, uint32_t count) override;
  bool Flush() override; // writes out pending bytes and syncs to disk
  bool Close() override; // false when a write failure is still unreported
  bool LengthKnown() override { return regular; }

  // Bytes of the buffer now: kBufferSize, or kStreamBufferSize once the file runs straight through.
  uint32_t BufferSize() const { return capacity; }
  // True once a write failed; cleared by Close.
  bool Failed() const { return failed; }
  // Adopts an already open descriptor (tests, pipes); the file then owns it.
  void Attach(int descriptor, const std::string &name);
  void SetCloseOnDestroy(bool close) { closeOnDestroy = close; }
  // Close then also forces the data to disk and reports a failure to do so (document saves).
  void SetSyncOnClose(bool sync) { syncOnClose = sync; }

private:
  enum class BufferMode { None, Write, Read };
  class WindowScope;

  // Folds what went through the window into the buffer counts, the position and the length;
  // the window stays open.
  void SyncWindow()
  {
    if (getEnd) {
      const uint32_t n = static_cast<uint32_t>(getCursor - (buffer + bufferCursor));
      bufferCursor += n;
      position += n;
    } else if (putEnd) {
      const uint32_t n = static_cast<uint32_t>(putCursor - (buffer + bufferCount));
      bufferCount += n;
      position += n;
      if (position > length)
        length = position;
    }
  }
  // Opens the window that the buffer mode allows (or none).
  void SetWindow();

  uint32_t ReadSlow(void *buffer, uint32_t count);
  bool WriteSlow(const void *bytes, uint32_t count);
  bool WritePending();  // writes the pending bytes out; false (and sticky) on failure
  bool DropReadAhead(); // forgets read-ahead bytes so the descriptor offset is the position
  bool WriteAll(const void *bytes, uint64_t count);
  // Counts a full buffer written out or read through; the second in a row, with the buffer empty,
  // switches to the stream buffer.
  void CountStraightRun();

  unsigned char small[kBufferSize];
  unsigned char *buffer = small;     // `small` or `large`
  uint32_t capacity = kBufferSize;   // bytes of `buffer`
  std::unique_ptr<unsigned char[]> large; // the stream buffer, while in use
  int straightRuns = 0;              // full buffers in a row without a seek
  uint32_t bufferCount = 0;  // pending bytes (Write) or valid read-ahead bytes (Read)
  uint32_t bufferCursor = 0; // read cursor inside the read-ahead bytes
  BufferMode mode = BufferMode::None;
  int fd = -1; // -1 while closed
  int closeOnDestroy = 1;
  bool failed = false;
  bool syncOnClose = false; // fsync before closing
  bool writable = false;
  bool regular = false;  // a regular file: its length is known
  uint64_t position = 0; // logical position (what Tell answers)
  uint64_t length = 0;   // known file length, pending bytes included
  std::string name;
};
