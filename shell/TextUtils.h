// Text helpers of the shell: replacement in place, case-insensitive search, wildcard matching and menu text cleaning.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Replaces every occurrence of `pattern` in `text`, searching on after each inserted
// replacement (so a replacement holding the pattern is not replaced again); answers the count.
// An empty pattern replaces nothing.
int StrReplaceAll(std::string_view pattern, std::string_view replacement, std::string &text);

// Position of the first occurrence of `part` in `text`, ASCII letters compared without regard to
// case; std::nullopt when `part` is empty, longer than `text` or absent.
std::optional<size_t> StrIStr(std::string_view text, std::string_view part);

// '*' matches any run of characters (also none), '?' any one character; case-sensitive.
// Characters are code points of the UTF-8 texts (one byte each in the Windows program).
bool WildcardMatch(std::string_view pattern, std::string_view text);
// The same after turning the ASCII letters of both texts to upper case.
bool WildcardMatchNoCase(std::string_view pattern, std::string_view text);

// Cleans a menu item text for titles and tooltips.
// Short form: cut at the first tab, then at the first "..", then remove every '&'.
// Long form: drop the first "..", or "..." (when the first '.' starts it), remove every '&',
// and write a remaining tab as " [" with "]" at the end ("&Open...\tCtrl+O" gives "Open [Ctrl+O]").
void MenuTextClean(std::string &text, bool shortForm);
