// libFuzzer entry over the repeat records (see GroupElementCheck.h).
#include "GroupElementCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // A full record of 1000 positions is 16 kB; larger inputs only repeat what these reach.
  if (size > 24 * 1024)
    return 0;
  groupfuzz::CheckRecords(data, size);
  return 0;
}
