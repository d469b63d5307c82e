// A growable memory buffer seen as a random-access file.
#include "CMemFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Around an operation that may move the buffer or the position: folds the window into the
// state and closes it (so nested operations such as Grow see settled fields), then opens the
// window of the kind given again when the operation ends.
class CMemFile::WindowScope {
public:
  WindowScope(CMemFile &file, WindowKind after) : file(file), after(after)
  {
    file.SyncWindow();
    file.CloseWindow();
  }
  explicit WindowScope(CMemFile &file) : WindowScope(file, file.OpenWindowKind()) {}
  ~WindowScope() { file.SetWindow(after); }
  WindowScope(const WindowScope &) = delete;
  WindowScope &operator=(const WindowScope &) = delete;

private:
  CMemFile &file;
  WindowKind after;
};

CMemFile::CMemFile(uint32_t growStep) : growStep(growStep) {}

CMemFile::~CMemFile()
{
  CloseWindow();
  if (ownsBuffer && data)
    Free(data);
}

CMemFile::WindowKind CMemFile::OpenWindowKind() const
{
  return getEnd ? WindowKind::Read : putEnd ? WindowKind::Write : WindowKind::None;
}

void CMemFile::SetWindow(WindowKind kind)
{
  CloseWindow();
  if (!data || position > length)
    return;
  if (kind == WindowKind::Read) {
    getCursor = data + position;
    getEnd = data + length;
    AnchorWindow(data, 0);
  } else if (kind == WindowKind::Write) {
    putCursor = data + position;
    putEnd = data + capacity;
    AnchorWindow(data, 0);
  }
}

uint32_t CMemFile::Seek(int32_t offset, int origin)
{
  WindowScope scope(*this);
  int64_t base;
  switch (origin) {
  case kSeekBegin:
    base = 0;
    break;
  case kSeekCurrent:
    base = position;
    break;
  case kSeekEnd:
    base = length;
    break;
  default:
    return kSeekError;
  }
  const int64_t target = base + offset;
  if (target < 0 || target >= int64_t(kSeekError))
    return kSeekError; // position unchanged
  position = static_cast<uint32_t>(target);
  return position;
}

bool CMemFile::SetLength(uint32_t newLength)
{
  WindowScope scope(*this);
  if (newLength > capacity && !Grow(newLength))
    return false;
  if (newLength > length)
    std::memset(data + length, 0, newLength - length); // no stale bytes become data
  length = newLength;
  if (position > length)
    position = length;
  return true;
}

uint32_t CMemFile::Read(void *buffer, uint32_t count)
{
  WindowScope scope(*this, WindowKind::Read);
  if (count == 0 || position >= length)
    return 0;
  const uint32_t n = std::min(count, length - position);
  Copy(buffer, data + position, n);
  position += n;
  return n;
}

bool CMemFile::Write(const void *bytes, uint32_t count)
{
  WindowScope scope(*this, WindowKind::Write);
  if (count == 0)
    return true;
  const uint64_t end = uint64_t(position) + count;
  if (end >= kSeekError)
    return false; // positions are 32-bit
  if (end > capacity && !Grow(static_cast<uint32_t>(end)))
    return false;
  if (position > length)
    std::memset(data + length, 0, position - length); // the gap left by a Seek beyond the end
  Copy(data + position, bytes, count);
  position = static_cast<uint32_t>(end);
  if (position > length)
    length = position;
  return true;
}

bool CMemFile::Grow(uint32_t needed)
{
  WindowScope scope(*this); // the buffer may move
  if (needed <= capacity)
    return true;
  // Doubling keeps filling a large blob linear, each byte copied about once by the moves of the
  // buffer; the grow step is the least increment.
  uint64_t newCapacity =
      std::max<uint64_t>(uint64_t(capacity) * 2, uint64_t(capacity) + std::max<uint32_t>(growStep, 1));
  newCapacity = std::max<uint64_t>(newCapacity, needed);
  newCapacity = std::min<uint64_t>(newCapacity, kSeekError - 1);
  if (newCapacity < needed)
    return false; // beyond what a memory file holds
  void *grown = data ? Realloc(data, newCapacity) : Alloc(newCapacity);
  if (!grown && newCapacity > needed) {
    newCapacity = needed; // the room asked for alone may still be had
    grown = data ? Realloc(data, newCapacity) : Alloc(newCapacity);
  }
  if (!grown)
    return false; // the old buffer stays valid
  data = static_cast<unsigned char *>(grown);
  capacity = static_cast<uint32_t>(newCapacity);
  return true;
}

bool CMemFile::Close()
{
  CloseWindow();
  if (ownsBuffer && data)
    Free(data);
  data = nullptr;
  position = capacity = length = 0;
  return true;
}

void *CMemFile::Alloc(size_t size)
{
  return std::malloc(size);
}
void *CMemFile::Realloc(void *buffer, size_t size)
{
  return std::realloc(buffer, size);
}
void CMemFile::Free(void *buffer)
{
  std::free(buffer);
}
