// libFuzzer entry: the library browser's category menu built from any _CATEGORY_ rows.
#include "CategoryMenuFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  datafuzz::BuildCategories(data, size);
  return 0;
}
