// libFuzzer target over dimension records (DimensionFuzz.h).
#include "DimensionFuzz.h"

// Numbers are measured in the current font, whose face lookup leaves fontconfig's process-wide
// configuration behind once (as in the test programs); nothing of ours is allowed to leak.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  dimfuzz::ExerciseDimensionRecord(data, size);
  return 0;
}
