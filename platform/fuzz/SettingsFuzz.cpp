// The settings file's text from bytes: a damaged text gives no values and a reason; a sound one
// writes back to a text that reads as the same values, and that text is a fixed point.
#include "Diagnostics.h"
#include "SettingsStore.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool SameValues(const mdlt::cSettingsText &a, const mdlt::cSettingsText &b)
{
  if (a.values.size() != b.values.size())
    return false;
  for (size_t i = 0; i < a.values.size(); ++i)
    if (a.values[i].first != b.values[i].first || a.values[i].second.type != b.values[i].second.type ||
        a.values[i].second.bytes != b.values[i].second.bytes)
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16384)
    return 0;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const mdlt::cSettingsText parsed = mdlt::ParseSettingsText(text);
  if (!parsed.error.empty()) {
    if (!parsed.values.empty())
      std::abort(); // a damaged file gives no values
    return 0;
  }
  for (const auto &[name, value] : parsed.values)
    if (value.type == mdlt::SettingsType::Dword && value.bytes.size() != 4)
      std::abort();
  const std::string written = mdlt::FormatSettingsText(parsed.values);
  const mdlt::cSettingsText again = mdlt::ParseSettingsText(written);
  if (!again.error.empty() || !SameValues(parsed, again) || mdlt::FormatSettingsText(again.values) != written)
    std::abort();
  return 0;
}
