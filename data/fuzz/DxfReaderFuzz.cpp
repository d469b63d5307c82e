// libFuzzer entry: the DXF reader over any text.
#include "DxfReaderFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  datafuzz::ReadDxf(data, size);
  return 0;
}
