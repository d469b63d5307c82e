// libFuzzer entry over the 3D page's record reader (see Page3DRecordCheck.h).
#include "Page3DRecordCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  pagestest::CheckPage3DRecord(data, size);
  return 0;
}
