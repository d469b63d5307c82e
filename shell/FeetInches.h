// Lengths in feet, inches and sixteenths of an inch, given and answered in centimetres.
#pragma once

#include <string>
#include <string_view>

// 1 foot = 30.48 cm, 1 inch = 2.54 cm, one sixteenth = 0.15875 cm.
// Feet with the foot mark ('), inches with the inch mark ("), sixteenths as a bare number after
// the inch mark: 100 cm gives 3'3"6, 1 cm gives 0"6, -15.24 cm gives -6". Zero, and a value that
// is not finite, give the empty text.
std::string FormatFeetInches(double centimetres);

// Reads such a text: an optional '-' (anywhere), feet before a foot mark, inches before an inch
// mark, then sixteenths; each part is read as far as it is a number (no digits read as 0).
// Refused (false, `centimetres` 0): a text holding '(' and a text with neither mark.
// Only the first 80 characters are looked at.
bool ParseFeetInches(std::string_view text, double &centimetres);
