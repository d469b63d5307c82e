// Locale-independent number text.
#include "NumericLocale.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <locale.h>

namespace mdlt {

void ResetNumericLocale()
{
  std::setlocale(LC_NUMERIC, "C");
}

namespace {
// A "C" locale object for the few calls that take one explicitly.
locale_t CLocale()
{
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}
} // namespace

std::string FormatNumber(double value)
{
  char buffer[64];
  auto res = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, res.ptr);
}

std::string FormatFloat(float value)
{
  char buffer[80]; // fixed notation of the smallest subnormal needs 47 characters
  auto res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, res.ptr);
}

std::string FormatNumber(double value, const char *printfFormat)
{
  // snprintf follows LC_NUMERIC; switch this thread to "C" for the call only.
  locale_t previous = uselocale(CLocale());
  char buffer[512];
  int n = std::snprintf(buffer, sizeof buffer, printfFormat, value);
  uselocale(previous);
  if (n < 0)
    return {};
  return std::string(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1)));
}

std::optional<double> ParseNumber(std::string_view text)
{
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
    ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
    --e;
  if (b < e && text[b] == '+')
    ++b;
  double value = 0;
  auto res = std::from_chars(text.data() + b, text.data() + e, value);
  if (res.ec != std::errc() || res.ptr != text.data() + e || b == e)
    return std::nullopt;
  return value;
}

} // namespace mdlt
