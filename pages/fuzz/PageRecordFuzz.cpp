// libFuzzer entry over the graphic page's record reader (see PageRecordCheck.h).
#include "PageRecordCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  pagestest::CheckPageRecord(data, size);
  return 0;
}
