// libFuzzer entry over the tube records (see TubeElementsCheck.h).
#include "TubeElementsCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16 * 1024)
    return 0;
  solidstest::CheckTubeElementRecords(data, size);
  return 0;
}
