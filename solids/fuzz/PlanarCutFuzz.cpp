// libFuzzer entry over the planar cutter (see PlanarCutCheck.h).
#include "PlanarCutCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  solidstest::CheckPlanarCut(data, size);
  return 0;
}
