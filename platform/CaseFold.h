// Case-insensitive comparison of names (file names, settings value names), as Windows compares them.
#pragma once

#include <string>
#include <string_view>

namespace mdlt {

// Lower-cases the letters of UTF-8 text that Windows-1252 can hold: A-Z, the Latin-1 capitals
// (except the multiplication sign) and Š, Œ, Ž, Ÿ. Other characters and malformed bytes are kept
// as they are, so folding never fails and equal texts always fold equal.
std::string FoldCase(std::string_view utf8);

// True when the two texts differ at most by the case of the letters FoldCase knows.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Upper-cases the ASCII letters a-z only (SQL words, library and column names); other bytes kept.
std::string UpperAscii(std::string_view text);
// The same in place (element names as records are read: no second text made).
inline void UpperAsciiInPlace(std::string &text)
{
  for (char &c : text)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
}

// True when the two texts differ at most by the case of ASCII letters (as UpperAscii folds them).
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);

} // namespace mdlt
