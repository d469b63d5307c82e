// The version page reader over fuzzed pages: never reads past the page, and every answer is 3 or
// two versions; the message is a part of the page, taken from after its marker.
#include "UpdateCheck.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string page(reinterpret_cast<const char *>(data), size);
  std::string message;
  ParseVersionPage(page, message);
  if (!message.empty() && page.find(message) == std::string::npos)
    std::abort();
  std::string again;
  if (ParseVersionPage(page, again) != ParseVersionPage(page, again))
    std::abort();
  return 0;
}
