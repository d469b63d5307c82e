// libFuzzer entry over tools.fstruct reads (see ScriptFuzzBodies.h).
#include "ScriptFuzzBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  scriptfuzz::FuzzFstruct(data, size);
  return 0;
}
