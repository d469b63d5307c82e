// A blob held in a memory archive.
#include "cMemArcBlob.h"

bool cMemArcBlob::Set(const void *bytes, uint32_t count)
{
  return arc.Write(bytes, count);
}

bool cMemArcBlob::Resize(uint32_t count)
{
  return arc.MemFile().SetLength(count);
}
