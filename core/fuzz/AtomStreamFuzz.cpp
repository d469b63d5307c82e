// libFuzzer entry: any bytes read as an element stream must neither crash nor read past the end,
// and every element read must save and read back to the same record.
#include "AtomFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  coretest::ReadAtomStream(data, size);
  return 0;
}
