// libFuzzer entry over scripts that make, change, group and destroy elements (see AtomFuzzBody.h).
#include "AtomFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  atomfuzz::FuzzAtomScript(data, size);
  return 0;
}
