// libFuzzer entry: the mesh plug-in's part converter over any part.
#include "ModelSceneFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  datafuzz::ConvertPart(data, size);
  return 0;
}
