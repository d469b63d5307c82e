// The resource text from bytes, read without touching the program's catalogue: any text gives
// errors or resources, never a crash; every dialog it defines reads back as a template with the
// controls it was given.
#include "DialogTemplate.h"
#include "ResourceCatalogue.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16384)
    return 0;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> errors;
  std::vector<std::vector<uint16_t>> dialogs;
  const bool clean = mdlt::win::CheckResourceText(text, "fuzz", &errors, &dialogs);
  if (clean != errors.empty())
    std::abort();
  for (const auto &words : dialogs) {
    std::string why;
    if (!mdlt::win::ReadDialogTemplate(words.data(), words.size(), &why))
      std::abort(); // our own writer's template must read back
  }
  for (const auto &line : errors)
    if (line.rfind("fuzz:", 0) != 0)
      std::abort(); // every error names its origin and line
  return 0;
}
