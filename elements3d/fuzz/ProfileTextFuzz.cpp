// libFuzzer entry over the profile text of the profiled slab.
#include "ProfiledSlabCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 1024)
    return 0;
  slabfuzz::CheckProfileText(data, size);
  return 0;
}
