// A file on disk with a write-behind buffer and a read-ahead buffer, over a POSIX descriptor.
#include "cFile.h"

#include "FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// fsync on descriptors that cannot sync (pipes, character devices) is no failure of ours.
bool SyncDescriptor(int fd)
{
  // A failing fsync stands for a write failure unless errno says that the descriptor has nothing
  // to sync; the three accepted codes answer true.
  if (fsync(fd) == 0)
    return true;
  return errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

} // namespace

// Around every operation that may change the buffer mode or the position: folds the window into
// the state and closes it, then opens the window that the mode allows when the operation ends.
class cFile::WindowScope {
public:
  explicit WindowScope(cFile &file) : file(file)
  {
    // The fold comes first because it measures the window's cursors against the buffer, and they
    // count for nothing once the window is closed.
    file.SyncWindow();
    file.CloseWindow();
  }
  // Running in the destructor, this reopens the window on early returns and failures too, so an
  // operation can leave at any point.
  ~WindowScope() { file.SetWindow(); }
  WindowScope(const WindowScope &) = delete;
  WindowScope &operator=(const WindowScope &) = delete;

private:
  cFile &file;
};

cFile::cFile() = default;

// With the flag off, neither is the descriptor closed nor are pending bytes written out, so Flush
// has to come first.
cFile::~cFile()
{
  if (closeOnDestroy)
    Close();
}

std::string cFile::GetFileName() const
{
  return name;
}

bool cFile::IsOpen() const
{
  return fd >= 0;
}

int cFile::Open(const std::string &fileName, uint32_t access)
{
  Close();
  writable = (access & kGenericWrite) != 0;
  // Only a regular file: a FIFO or a device named by a user, a drop or a script would block the
  // open (or every read) for ever.
  const int descriptor =
      writable ? mdlt::OpenRegularFileForUpdate(fileName) : mdlt::OpenRegularFileForReading(fileName);
  if (descriptor < 0)
    return 0;
  struct stat st {};
  if (fstat(descriptor, &st) != 0) {
    ::close(descriptor);
    return 0;
  }
  fd = descriptor;
  regular = true;
  length = uint64_t(st.st_size);
  name = fileName;
  return 1;
}

int cFile::Create(const std::string &fileName, uint32_t access)
{
  Close();
  writable = true;
  const int flags = ((access & kGenericRead) ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_CLOEXEC;
  // The mode 0666 is still reduced by the process's umask.
  const int descriptor = ::open(fileName.c_str(), flags, 0666);
  if (descriptor < 0)
    return 0;
  struct stat st {};
  // Unlike Open, this accepts a device or a pipe. With `regular` false, data is read and written
  // in sequence and Seek takes only the current position.
  regular = fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode);
  fd = descriptor;
  length = 0;
  name = fileName;
  return 1;
}

// The position starts at 0 wherever the descriptor stands. For a regular file that is where I/O
// begins, since pread and pwrite take explicit offsets and ignore the descriptor's own.
void cFile::Attach(int descriptor, const std::string &fileName)
{
  Close();
  fd = descriptor;
  struct stat st {};
  regular = fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode);
  length = regular ? uint64_t(st.st_size) : 0;
  writable = true;
  name = fileName;
}

// Writes from `position` on without moving it; the callers advance it. A short write continues
// with the rest: if 4096 of 10000 bytes are taken, the next call gets 5904 bytes at offset + 4096.
bool cFile::WriteAll(const void *bytes, uint64_t count)
{
  const auto *p = static_cast<const unsigned char *>(bytes);
  uint64_t offset = position;
  while (count > 0) {
    const ssize_t n = regular ? ::pwrite(fd, p, count, off_t(offset)) : ::write(fd, p, count);
    if (n < 0 && errno == EINTR)
      continue;
    // Zero counts as failure, or the loop could spin for ever without progress.
    if (n <= 0)
      return false;
    p += n;
    offset += uint64_t(n);
    count -= uint64_t(n);
  }
  return true;
}

bool cFile::WritePending()
{
  if (mode != BufferMode::Write)
    return !failed;
  // Mode and count are reset before the write, so bytes that fail are not tried again, and a
  // failed file is never left in Write mode. The quick path of Write relies on this: it does not
  // test `failed`.
  mode = BufferMode::None;
  const uint32_t count = bufferCount;
  bufferCount = 0;
  if (count == 0)
    return !failed;
  // The pending bytes belong just before the position.
  position -= count;
  // With 100 bytes pending at position 1100, the write starts at 1000 and the position then
  // returns to 1100, also after a failure.
  const bool ok = WriteAll(buffer, count);
  position += count;
  if (!ok)
    failed = true;
  return !failed;
}

bool cFile::DropReadAhead()
{
  if (mode == BufferMode::Read) {
    mode = BufferMode::None;
    bufferCount = bufferCursor = 0;
  }
  return true;
}

void cFile::SetWindow()
{
  CloseWindow();
  if (fd < 0)
    return;
  if (mode == BufferMode::Read) {
    uint32_t readable = bufferCount - bufferCursor;
    // With 500 unread bytes, a length of 1000 and a position of 900, the window shows 100 bytes.
    if (regular) // a regular file's data ends at its known length, whatever the read-ahead holds
      readable = static_cast<uint32_t>(std::min<uint64_t>(readable, length > position ? length - position : 0));
    getCursor = buffer + bufferCursor;
    getEnd = getCursor + readable;
    AnchorWindow(getCursor, position);
  } else if (mode == BufferMode::Write && !failed) {
    putCursor = buffer + bufferCount;
    putEnd = buffer + capacity - 1; // Write keeps the pending bytes below a full buffer
    AnchorWindow(putCursor, position);
  }
}

uint32_t cFile::Read(void *out, uint32_t count)
{
  WindowScope scope(*this);
  // The sum is taken in 64 bits, since cursor plus a huge count could wrap in 32 and pass the
  // test.
  if (mode == BufferMode::Read && uint64_t(bufferCursor) + count <= bufferCount) {
    std::memcpy(out, buffer + bufferCursor, count);
    bufferCursor += count;
    position += count;
    return count;
  }
  return ReadSlow(out, count);
}

bool cFile::Write(const void *bytes, uint32_t count)
{
  WindowScope scope(*this);
  // Strictly less: with 8190 bytes pending in 8192, one more byte fits here, but the next goes to
  // WriteSlow, which empties the buffer.
  if (mode == BufferMode::Write && uint64_t(bufferCount) + count < capacity) {
    std::memcpy(buffer + bufferCount, bytes, count);
    bufferCount += count;
    position += count;
    if (position > length)
      length = position;
    return true;
  }
  return WriteSlow(bytes, count);
}

uint32_t cFile::GetLength()
{
  // Bytes put through the window may have extended the file, and `length` learns of them only
  // here. The window can stay open because the mode does not change.
  SyncWindow();
  return static_cast<uint32_t>(std::min<uint64_t>(length, kSeekError));
}

bool cFile::WriteSlow(const void *bytes, uint32_t count)
{
  if (fd < 0 || failed)
    return false;
  if (count == 0)
    return true;
  if (mode == BufferMode::Read)
    straightRuns = 0;
  DropReadAhead();
  if (count >= capacity - bufferCount) {
    // Taken before WritePending clears mode and count. A buffer at least half full counts as a
    // straight run; a nearly empty one, pushed out by a large block, starts the count again.
    const bool full = mode == BufferMode::Write && bufferCount >= capacity / 2;
    if (!WritePending())
      return false;
    if (full)
      CountStraightRun();
    else
      straightRuns = 0;
  }
  // Tested afresh because the buffer is now empty and may just have grown: a block of 10000 bytes
  // bypasses the 8 KB buffer but is gathered in the stream buffer.
  if (count < capacity - bufferCount) {
    std::memcpy(buffer + bufferCount, bytes, count);
    bufferCount += count;
    mode = BufferMode::Write;
  } else if (!WriteAll(bytes, count)) {
    failed = true;
    return false;
  }
  position += count;
  length = std::max(length, position);
  return true;
}

uint32_t cFile::ReadSlow(void *out, uint32_t count)
{
  if (fd < 0 || count == 0)
    return 0;
  WritePending(); // a failure stays in `failed` and is reported by the next Write/Flush/Close
  auto *dest = static_cast<unsigned char *>(out);
  uint32_t done = 0;
  while (done < count) {
    if (mode == BufferMode::Read && bufferCursor < bufferCount) {
      const uint32_t n = std::min(count - done, bufferCount - bufferCursor);
      std::memcpy(dest + done, buffer + bufferCursor, n);
      bufferCursor += n;
      done += n;
      position += n;
      continue;
    }
    // Unread bytes were served above, so a full count here means a buffer used to its last byte.
    // It must be worked out before DropReadAhead resets it; a partly filled buffer ends the run.
    const bool readThrough = mode == BufferMode::Read && bufferCount == capacity; // and all of it used
    DropReadAhead();
    if (readThrough)
      CountStraightRun();
    else
      straightRuns = 0;
    const uint32_t want = count - done;
    if (want >= capacity) {
      // Large blocks go straight into the caller's buffer.
      const ssize_t n = regular ? ::pread(fd, dest + done, want, off_t(position)) : ::read(fd, dest + done, want);
      if (n < 0 && errno == EINTR)
        continue;
      // End of data and a read error both end the loop; the caller sees a count smaller than asked
      // for.
      if (n <= 0)
        break;
      done += uint32_t(n);
      position += uint64_t(n);
      continue;
    }
    const ssize_t n = regular ? ::pread(fd, buffer, capacity, off_t(position)) : ::read(fd, buffer, capacity);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    mode = BufferMode::Read;
    bufferCount = uint32_t(n);
    bufferCursor = 0;
  }
  // Without a known size, the length is the furthest position reached.
  if (!regular)
    length = std::max(length, position);
  return done;
}

void cFile::CountStraightRun()
{
  // The buffer must be empty because the switch copies nothing across. If the allocation fails,
  // the count stays at 2 or more, so the next full buffer tries again.
  if (++straightRuns < 2 || large || bufferCount != 0)
    return;
  large.reset(new (std::nothrow) unsigned char[kStreamBufferSize]);
  if (!large)
    return; // the 8 KB buffer stays
  buffer = large.get();
  capacity = kStreamBufferSize;
}

uint32_t cFile::Seek(int32_t offset, int origin)
{
  WindowScope scope(*this);
  if (fd < 0)
    return kSeekError;
  straightRuns = 0;
  // Pending bytes are placed by the position, so they must go out before it moves.
  WritePending();
  int64_t base;
  switch (origin) {
  case kSeekBegin:
    base = 0;
    break;
  case kSeekCurrent:
    base = int64_t(position);
    break;
  case kSeekEnd:
    base = int64_t(length);
    break;
  default:
    return kSeekError;
  }
  const int64_t target = base + offset;
  // Targets stay below kSeekError so that a valid answer cannot be mistaken for the error. A
  // target past the end is allowed and leaves `length` alone.
  if (target < 0 || target >= int64_t(kSeekError) || (!regular && target != int64_t(position)))
    return kSeekError;
  if (mode == BufferMode::Read) {
    // Stay inside the read-ahead bytes when possible.
    const int64_t bufferStart = int64_t(position) - bufferCursor;
    // With 8192 bytes read from offset 0, a seek from 100 to 8000 only moves the cursor. The end
    // itself, 8192, is accepted too; the next read then refills the buffer.
    if (target >= bufferStart && target <= bufferStart + bufferCount)
      bufferCursor = uint32_t(target - bufferStart);
    else
      DropReadAhead();
  }
  position = uint64_t(target);
  return static_cast<uint32_t>(position);
}

bool cFile::SetEnd()
{
  WindowScope scope(*this);
  if (fd < 0 || !WritePending())
    return false;
  // Read-ahead bytes beyond the cut would no longer be in the file.
  DropReadAhead();
  if (ftruncate(fd, off_t(position)) != 0)
    return false;
  length = position;
  return true;
}

bool cFile::SetLength(uint32_t newLength)
{
  WindowScope scope(*this);
  if (fd < 0 || !WritePending())
    return false;
  DropReadAhead();
  if (ftruncate(fd, off_t(newLength)) != 0)
    return false;
  // The position is not moved, even when it now lies beyond the end.
  length = newLength;
  return true;
}

namespace {

bool LockRange(int fd, short type, uint32_t offset, uint32_t count)
{
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = off_t(offset);
  lock.l_len = off_t(count);
  // F_SETLK does not wait: a conflicting lock of another process gives false at once. A count of 0
  // covers everything from the offset to the end of the file, however far it grows.
  return fcntl(fd, F_SETLK, &lock) == 0;
}

} // namespace

bool cFile::Lock(uint32_t offset, uint32_t count)
{
  WindowScope scope(*this);
  if (fd < 0)
    return false;
  WritePending();
  return LockRange(fd, writable ? F_WRLCK : F_RDLCK, offset, count);
}

bool cFile::Unlock(uint32_t offset, uint32_t count)
{
  WindowScope scope(*this);
  if (fd < 0)
    return false;
  // The bytes must be in the file before the lock goes, so that the next process to take it can
  // read them.
  WritePending();
  return LockRange(fd, F_UNLCK, offset, count);
}

bool cFile::Flush()
{
  WindowScope scope(*this);
  if (fd < 0)
    return false;
  if (!WritePending())
    return false;
  if (writable && !SyncDescriptor(fd))
    failed = true;
  return !failed;
}

bool cFile::Close()
{
  WindowScope scope(*this);
  if (fd < 0)
    return true;
  WritePending();
  if (syncOnClose && !failed && !SyncDescriptor(fd))
    failed = true;
  // EINTR is not retried: the descriptor may already be released, and its number reused by another
  // open.
  if (::close(fd) != 0 && errno != EINTR)
    failed = true;
  // Saved before the reset below clears the sticky error for the next file.
  const bool ok = !failed;
  fd = -1;
  failed = false;
  writable = false;
  regular = false;
  mode = BufferMode::None;
  bufferCount = bufferCursor = 0;
  position = length = 0;
  name.clear();
  // Buffer and capacity go back to the built-in array together with the release of `large`, or
  // they would describe freed memory.
  buffer = small;
  capacity = kBufferSize;
  large.reset();
  straightRuns = 0;
  return ok;
}
