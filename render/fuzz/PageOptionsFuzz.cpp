// The ray-trace options read from a page's information text (section "0"): any text gives an
// options word and percentages within 0..10000.
#include "RayTraceDialog.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string text(reinterpret_cast<const char *>(data), size);
  const cRayTraceSettings s = ReadRayTraceSettings(8, &text);
  for (int32_t v : {s.kd, s.ki, s.kl})
    if (uint32_t(v) > 10000u)
      std::abort();
  return 0;
}
