// Trace chunks as a client may write them: escape commands with any argument, any text.
#include "TraceConsole.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {
class NullConsole final : public echoport::IConsole {
public:
  void Write(std::string_view bytes) override { shown += bytes.size(); }
  void Quit(int) override {}
  size_t shown = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 4096)
    return 0;
  NullConsole console;
  echoport::cTraceInterpreter interpreter(console, [](std::string_view, uint32_t) { return true; });
  // Split the input as reads would: chunks of at most 511 bytes.
  const std::string_view all(reinterpret_cast<const char *>(data), size);
  for (size_t at = 0; at < all.size(); at += echoport::kChunkBytes)
    interpreter.OnTraceText(all.substr(at, echoport::kChunkBytes));
  return 0;
}
