// libFuzzer entry over the attraction rules' texts: the entry kept for any typed text fits the
// 32-character value and holds a finite number, and the applied word has one axis, the active
// bit and at most the top flag.
#include "PointDialogs.h"

#include "cConstruct.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string text(reinterpret_cast<const char *>(data), size);
  const std::string entry = AttractionEntryText(text);
  if (entry.size() > 32)
    std::abort();
  if (!entry.empty() && !std::isfinite(std::atof(entry.c_str())))
    std::abort();
  uint32_t flags = 0;
  float value = 0;
  if (AttractionApplyText(text, 2, flags, value)) {
    if ((flags & ~uint32_t(2 | 8 | kPlaneLockOn)) != 0 || !(flags & kPlaneLockOn) || !std::isfinite(value))
      std::abort();
  }
  return 0;
}
