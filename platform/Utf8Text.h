// Measuring and cutting UTF-8 text by bytes or by characters without splitting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mdlt {

// The length of the longest prefix of `text` at most `bytes` long that does not end inside a
// UTF-8 character: text.size() when the whole text fits. Only continuation bytes are looked at,
// so malformed text is cut without reading past its end.
size_t Utf8FitLength(std::string_view text, size_t bytes);

// That prefix.
inline std::string Utf8Cut(std::string_view text, size_t bytes)
{
  return std::string(text.substr(0, Utf8FitLength(text, bytes)));
}

// Characters of the text (code points; one byte each in the Windows program's texts).
size_t Utf8CharacterCount(std::string_view text);

// Byte length of the first `count` characters of the text (the whole text when it has fewer).
size_t Utf8CharactersLength(std::string_view text, size_t count);

// The first `count` characters of the text (all of it when it has fewer).
std::string Utf8FirstCharacters(std::string_view text, size_t count);

} // namespace mdlt
