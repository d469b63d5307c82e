// Windows-1252 at the file boundary: stored documents, libraries and INI files hold it, memory holds UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace mdlt {

// Every byte maps to one code point; the five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as Windows does,
// so any byte string survives a round trip.
std::string Utf8FromCp1252(std::string_view bytes);

// Code points with no Windows-1252 byte become '?', as Windows' default character.
// Malformed UTF-8 is taken byte by byte as Windows-1252, so text that was never UTF-8 is kept.
// `lossless` (when given) says whether every character had its own byte.
std::string Cp1252FromUtf8(std::string_view utf8, bool *lossless = nullptr);

// True when `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

} // namespace mdlt
