// libFuzzer entry over the 3D text records (see Text3DCheck.h).
#include "Text3DCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16 * 1024)
    return 0;
  solidstest::CheckText3DRecords(data, size);
  return 0;
}
