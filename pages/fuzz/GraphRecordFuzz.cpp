// libFuzzer entry over the graphic page's record reader (see GraphRecordCheck.h).
#include "GraphRecordCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  pagestest::CheckGraphRecord(data, size);
  return 0;
}
