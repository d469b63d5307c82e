// libFuzzer entry over the animator records (see GroupElementCheck.h).
#include "GroupElementCheck.h"

// A text element among the records looks its font's face up, and fontconfig keeps what it made
// for a family it had not seen (its process-wide cache, as in the test programs); nothing of ours
// is allowed to leak.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16 * 1024)
    return 0;
  groupfuzz::CheckRecords(data, size);
  return 0;
}
