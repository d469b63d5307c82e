// libFuzzer target over the page-window record reader (the property is in PageRecordCheck.h).
#include "FuzzSupport.h"
#include "PageRecordCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  mdlt::testing::SilenceDiagnostics();
  if (size > 64 * 1024)
    return 0; // records of interest are small; longer inputs only slow the run
  if (!pages_testing::CheckPageRecord(data, size).empty())
    std::abort();
  return 0;
}
