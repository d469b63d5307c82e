// libFuzzer entry over scripts that make, change, group and destroy elements (see AtomFuzzBody.h).
#include "AtomFuzzBody.h"

// Texts are made in the current font, whose face lookup leaves fontconfig's process-wide cache
// behind (not a leak of ours; the test harness suppresses it the same way).
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  atomfuzz::FuzzAtomScript(data, size);
  return 0;
}
