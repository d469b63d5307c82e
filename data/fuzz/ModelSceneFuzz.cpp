// libFuzzer entry: the model library's reading and the mesh conversion from bytes in memory.
#include "ModelSceneFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  datafuzz::ReadModel(data, size);
  return 0;
}
