// libFuzzer target over dimension records (DimensionFuzz.h).
#include "DimensionFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  dimfuzz::ExerciseDimensionRecord(data, size);
  return 0;
}
