// libFuzzer entry over the legacy element's records (see Runic3DRecordCheck.h).
#include "Runic3DRecordCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16 * 1024)
    return 0;
  scriptedtest::CheckRunic3DRecord(data, size);
  return 0;
}
