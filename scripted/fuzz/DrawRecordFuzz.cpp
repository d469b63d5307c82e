// libFuzzer entry over the LUA3D and LGROUP3D records (see DrawRecordCheck.h).
#include "DrawRecordCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 64 * 1024)
    return 0;
  scriptedtest::CheckDrawRecord(data, size);
  return 0;
}
