// libFuzzer entry over the profiled slab's record (after its type id).
#include "ProfiledSlabCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16 * 1024)
    return 0;
  slabfuzz::CheckRecord(data, size);
  return 0;
}
