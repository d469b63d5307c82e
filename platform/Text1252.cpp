// Windows-1252 <-> UTF-8 conversion.
#include "Text1252.h"

#include <array>
#include <cstdint>

namespace mdlt {

namespace {

// Code points of bytes 0x80..0x9F; the undefined ones map to themselves (C1 controls).
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string &out, char32_t cp)
{
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // The euro sign 0x20AC becomes 0xE2 0x82 0xAC: its top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[i]; answers its length, or 0 when malformed.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t &cp)
{
  const auto b0 = static_cast<uint8_t>(text[i]);
  size_t len;
  // The smallest code point that needs this length; it exposes sequences longer than necessary.
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop, so the continuation bytes are read only when all of them lie inside
  // the text.
  if (i + len > text.size())
    return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms (0xC0 0x80 decodes to 0, below its minimum 0x80), values above the
  // Unicode range and surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

int ByteFor(char32_t cp)
{
  // 0x80 to 0x9F must go through the table: 0x81 is found there at index 1 and answers 0x81, while
  // 0x80 is not in it and answers -1.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
    return static_cast<int>(cp);
  for (size_t k = 0; k < kHigh.size(); ++k)
    if (kHigh[k] == cp)
      return static_cast<int>(0x80 + k);
  return -1;
}

} // namespace

std::string Utf8FromCp1252(std::string_view bytes)
{
  std::string out;
  // The extra eighth is only a guess at how many bytes grow; a text with more of them makes the
  // string reallocate.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80)
      out += c;
    else if (b < 0xA0)
      AppendUtf8(out, kHigh[b - 0x80]);
    else
      AppendUtf8(out, b);
  }
  return out;
}

std::string Cp1252FromUtf8(std::string_view utf8, bool *lossless)
{
  std::string out;
  out.reserve(utf8.size());
  // Only a '?' clears this; malformed bytes are copied unchanged and leave it true.
  bool exact = true;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp;
    size_t len = DecodeUtf8(utf8, i, cp);
    // Moving on by a single byte lets decoding recover at once: in 0xE2 0x41 0x42 the first byte
    // is kept, then "AB" is read normally.
    if (len == 0) {
      out += utf8[i]; // not UTF-8: keep the byte as it stands
      ++i;
      continue;
    }
    int b = ByteFor(cp);
    if (b < 0) {
      out += '?';
      exact = false;
    } else {
      out += static_cast<char>(b);
    }
    i += len;
  }
  if (lossless)
    *lossless = exact;
  return out;
}

bool IsValidUtf8(std::string_view text)
{
  // An empty text never enters the loop and counts as valid.
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    size_t len = DecodeUtf8(text, i, cp);
    if (len == 0)
      return false;
    i += len;
  }
  return true;
}

} // namespace mdlt
