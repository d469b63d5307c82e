// libFuzzer entry over the animator records (see GroupElementCheck.h).
#include "GroupElementCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16 * 1024)
    return 0;
  groupfuzz::CheckRecords(data, size);
  return 0;
}
