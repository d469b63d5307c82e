// libFuzzer entry over formula texts (see ScriptFuzzBodies.h).
#include "ScriptFuzzBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  scriptfuzz::FuzzFormula(data, size);
  return 0;
}
