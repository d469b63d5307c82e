// Case folding of names for the Windows-style case-insensitive lookups.
#include "CaseFold.h"

#include <algorithm>
#include <cstdint>

namespace mdlt {

namespace {

// Answers the lower-case partner of a code point, or the code point itself.
char32_t LowerOf(char32_t cp)
{
  if (cp >= 'A' && cp <= 'Z')
    return cp + 0x20;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
    return cp + 0x20;
  switch (cp) {
  case 0x0160: return 0x0161; // Š
  case 0x0152: return 0x0153; // Œ
  case 0x017D: return 0x017E; // Ž
  case 0x0178: return 0x00FF; // Ÿ
  default: return cp;
  }
}

// Length of the two-byte UTF-8 sequence at text[i] with its code point, or 0 when the bytes
// there are not one. Every capital we fold is encoded in two bytes.
size_t TwoByteSequence(std::string_view text, size_t i, char32_t &cp)
{
  if (i + 1 >= text.size())
    return 0;
  const auto b0 = static_cast<uint8_t>(text[i]);
  const auto b1 = static_cast<uint8_t>(text[i + 1]);
  if ((b0 & 0xE0) != 0xC0 || (b1 & 0xC0) != 0x80 || b0 < 0xC2)
    return 0;
  cp = (char32_t(b0 & 0x1F) << 6) | (b1 & 0x3F);
  return 2;
}

} // namespace

std::string FoldCase(std::string_view text)
{
  // Plain ASCII (most names) is folded in place in a copy.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; })) {
    std::string out(text);
    for (char &c : out)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c + 0x20);
    return out;
  }
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<uint8_t>(c) < 0x80) {
      out += static_cast<char>(LowerOf(static_cast<uint8_t>(c)));
      ++i;
      continue;
    }
    char32_t cp = 0;
    if (TwoByteSequence(text, i, cp) == 2) {
      const char32_t lower = LowerOf(cp);
      out += static_cast<char>(0xC0 | (lower >> 6));
      out += static_cast<char>(0x80 | (lower & 0x3F));
      i += 2;
      continue;
    }
    out += c; // longer sequences and stray bytes hold no letter we fold
    ++i;
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
  if (a == b)
    return true;
  return FoldCase(a) == FoldCase(b);
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

std::string UpperAscii(std::string_view text)
{
  std::string upper(text);
  UpperAsciiInPlace(upper);
  return upper;
}

} // namespace mdlt
