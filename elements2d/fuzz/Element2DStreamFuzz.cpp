// libFuzzer entry: element streams holding 2D kinds must neither crash nor read past the end, and
// every element read must save and read back to the same record.
#include "Element2DFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  elem2dfuzz::ReadElement2DStream(data, size);
  return 0;
}
