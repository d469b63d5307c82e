// libFuzzer entry over the creation factories (see CreateCheck.h).
#include "CreateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // A creation reads at most a few hundred bytes; longer inputs only repeat.
  if (size > 1024)
    return 0;
  createtest::CheckCreation(data, size);
  return 0;
}
