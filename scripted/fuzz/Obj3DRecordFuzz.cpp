// libFuzzer entry over the scripted mesh records (see Obj3DRecordCheck.h).
#include "Obj3DRecordCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 64 * 1024)
    return 0;
  scriptedtest::CheckObj3DRecord(data, size);
  return 0;
}
