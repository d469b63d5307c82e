// A growable memory buffer seen as a random-access file.
#include "CMemFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

CMemFile::CMemFile(uint32_t growStep) : growStep(growStep) {}

CMemFile::~CMemFile()
{
  if (ownsBuffer && data)
    Free(data);
}

uint32_t CMemFile::Seek(int32_t offset, int origin)
{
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
  if (count == 0 || position >= length)
    return 0;
  const uint32_t n = std::min(count, length - position);
  Copy(buffer, data + position, n);
  position += n;
  return n;
}

bool CMemFile::Write(const void *bytes, uint32_t count)
{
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
  if (needed <= capacity)
    return true;
  // Geometric growth keeps filling a large blob linear; the grow step is the least increment.
  uint64_t newCapacity =
      std::max<uint64_t>(uint64_t(capacity) + capacity / 2, uint64_t(capacity) + std::max<uint32_t>(growStep, 1));
  newCapacity = std::max<uint64_t>(newCapacity, needed);
  newCapacity = std::min<uint64_t>(newCapacity, kSeekError - 1);
  void *grown = data ? Realloc(data, newCapacity) : Alloc(newCapacity);
  if (!grown)
    return false; // the old buffer stays valid
  data = static_cast<unsigned char *>(grown);
  capacity = static_cast<uint32_t>(newCapacity);
  return true;
}

bool CMemFile::Close()
{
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
