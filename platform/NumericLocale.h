// Numbers are always written and read with '.', whatever the user's locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mdlt {

// Puts LC_NUMERIC back to "C". Qt takes the locale from the environment when the
// application object is built, so the program calls this right after building it.
void ResetNumericLocale();

// Shortest text that reads back to the same double ("%.17g" semantics, '.' decimal point).
std::string FormatNumber(double value);
// Shortest text in fixed notation (no exponent) that reads back to the same float: exchange
// files that hold single precision.
std::string FormatFloat(float value);
// printf-style fixed or general formatting without the locale: FormatNumber(1.5, "%.3f").
std::string FormatNumber(double value, const char *printfFormat);
// Reads a whole number text ("1.5", " -2e3 "); blanks around it are allowed, nothing else.
std::optional<double> ParseNumber(std::string_view text);

} // namespace mdlt
