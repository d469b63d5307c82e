// Text helpers of the shell.
#include "TextUtils.h"

#include <vector>

namespace {

// Replaces, searches, matches and cleans short shell texts, working on the caller's string or on
// views of it. Search compares bytes and folds only ASCII letters. Both wildcard entry points
// first decode pattern and text into code points, so that '?' takes one whole character instead of
// one byte, and then share a single matcher. None of it keeps state between calls.
char AsciiLower(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Code points of UTF-8 text; a byte that does not start a well-formed sequence stands alone.
std::vector<char32_t> CodePoints(std::string_view s, bool upperAscii)
{
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, and 0 marks a byte that cannot start a sequence. The size
    // test in the next line stops a sequence cut off by the end of the text from being read past
    // it.
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k)
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (!ok || len == 1) {
      char32_t c = b;
      if (upperAscii && c >= 'a' && c <= 'z')
        c -= 32;
      out.push_back(ok ? c : 0xDC00 + b); // a stray byte never equals a real character
      i += 1;
      continue;
    }
    // The mask keeps the lead byte's payload bits: for the bytes C3 A9 it is 1F, leaving 3, and 3
    // shifted by 6 plus 29 hex gives E9.
    char32_t cp = b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

bool Match(const std::vector<char32_t> &p, const std::vector<char32_t> &t)
{
  size_t i = 0, j = 0;
  // Before the first '*' there is nothing to retry, so a mismatch here is final.
  while (j < t.size() && !(i < p.size() && p[i] == U'*')) {
    if (i >= p.size() || (p[i] != t[j] && p[i] != U'?'))
      return false;
    ++i;
    ++j;
  }
  size_t patternRestart = 0, textRestart = 0;
  while (j < t.size()) {
    if (i < p.size() && p[i] == U'*') {
      if (++i == p.size())
        return true;
      patternRestart = i;
      textRestart = j + 1;
    } else if (i < p.size() && (p[i] == t[j] || p[i] == U'?')) {
      ++i;
      ++j;
    } else {
      // Only the latest '*' is retried, taking one more character each time. With "a*bc" on
      // "abbc", 'c' fails against the second 'b', so matching resumes at "bc" on that 'b' and
      // succeeds.
      i = patternRestart;
      j = textRestart++;
    }
  }
  while (i < p.size() && p[i] == U'*')
    ++i;
  return i == p.size();
}

void RemoveAll(std::string &text, char c)
{
  std::erase(text, c);
}

} // namespace

int StrReplaceAll(std::string_view pattern, std::string_view replacement, std::string &text)
{
  // An empty pattern is found at every position, so the loop below would not end.
  if (pattern.empty())
    return 0;
  int count = 0;
  size_t at = text.find(pattern);
  while (at != std::string::npos) {
    text.replace(at, pattern.size(), replacement);
    ++count;
    at = text.find(pattern, at + replacement.size());
  }
  return count;
}

std::optional<size_t> StrIStr(std::string_view text, std::string_view part)
{
  if (part.empty() || part.size() > text.size())
    return std::nullopt;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < part.size() && AsciiLower(text[i + k]) == AsciiLower(part[k]))
      ++k;
    if (k == part.size())
      return i;
  }
  return std::nullopt;
}

bool WildcardMatch(std::string_view pattern, std::string_view text)
{
  return Match(CodePoints(pattern, false), CodePoints(text, false));
}

bool WildcardMatchNoCase(std::string_view pattern, std::string_view text)
{
  return Match(CodePoints(pattern, true), CodePoints(text, true));
}

void MenuTextClean(std::string &text, bool shortForm)
{
  if (shortForm) {
    // The order of cuts matters little to the result but the '&' goes last: "&Open...\tCtrl+O"
    // becomes "&Open...", "&Open", then "Open".
    if (auto tab = text.find('\t'); tab != std::string::npos)
      text.resize(tab);
    if (auto dots = text.find(".."); dots != std::string::npos)
      text.resize(dots);
    RemoveAll(text, '&');
    return;
  }
  if (auto dot = text.find('.'); dot != std::string::npos && dot + 1 < text.size() && text[dot + 1] == '.') {
    size_t count = (dot + 2 < text.size() && text[dot + 2] == '.') ? 3 : 2;
    text.erase(dot, count);
  }
  RemoveAll(text, '&');
  if (auto tab = text.find('\t'); tab != std::string::npos) {
    text.replace(tab, 1, " [");
    text += ']';
  }
}
