// libFuzzer entry over the solid-of-revolution records (see TubeElementsCheck.h).
#include "TubeElementsCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16 * 1024)
    return 0;
  solidstest::CheckTubeElementRecords(data, size);
  return 0;
}
