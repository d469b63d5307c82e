// libFuzzer entry over Db's getAtom reader of library values (see DbAtomFuzzBody.h).
#include "DbAtomFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  dbatomfuzz::FuzzDbAtom(data, size);
  return 0;
}
