// libFuzzer entry over the 2D page's record reader (see Page2DRecordCheck.h).
#include "FuzzSupport.h"
#include "Page2DRecordCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  mdlt::testing::SilenceDiagnostics();
  pagestest::CheckPage2DRecord(data, size);
  return 0;
}
