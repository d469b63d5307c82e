// Measuring and cutting UTF-8 text without splitting a character.
#include "Utf8Text.h"

namespace mdlt {

namespace {

bool IsContinuation(char c)
{
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

size_t Utf8FitLength(std::string_view text, size_t bytes)
{
  if (text.size() <= bytes)
    return text.size();
  // text[n] is the first byte left out; a continuation byte there means the cut splits a
  // character. For "a" plus the 3-byte euro sign and a limit of 3, n goes back to 1.
  size_t n = bytes;
  while (n > 0 && IsContinuation(text[n]))
    --n;
  return n;
}

size_t Utf8CharacterCount(std::string_view text)
{
  size_t n = 0;
  for (char c : text)
    if (!IsContinuation(c))
      ++n;
  return n;
}

size_t Utf8CharactersLength(std::string_view text, size_t count)
{
  size_t i = 0;
  for (size_t n = 0; i < text.size() && n < count; ++n) {
    // The first byte is taken whatever it is, so a stray continuation byte cannot stall the loop.
    ++i;
    while (i < text.size() && IsContinuation(text[i]))
      ++i;
  }
  return i;
}

std::string Utf8FirstCharacters(std::string_view text, size_t count)
{
  return std::string(text.substr(0, Utf8CharactersLength(text, count)));
}

} // namespace mdlt
