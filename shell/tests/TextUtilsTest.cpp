// Text helpers: replacement, search, wildcards, menu texts.
#include "TextUtils.h"

#include <gtest/gtest.h>

namespace {

// Checks the text helpers against small tables of inputs and expected results. Helpers that edit
// in place get a fresh copy of the text for each case, and both the returned value and the edited
// text are compared where there are two. The wildcard cases run as a parameterised suite in which
// one pattern and text go through the case-sensitive and the caseless matcher.
TEST(StrReplaceAll, ReplacesEachOccurrenceOnce)
{
  struct Case {
    const char *pattern, *replacement, *text, *result;
    int count;
  } cases[] = {
      {"a", "aa", "banana", "baanaanaa", 3}, // the replacement holds the pattern: not replaced again
      {"ana", "X", "banana", "bXna", 1},     {"x", "", "xaxbx", "ab", 3},
      {"abc", "d", "ab", "ab", 0},           {"", "z", "text", "text", 0},
  };
  for (const auto &c : cases) {
    std::string text = c.text;
    EXPECT_EQ(StrReplaceAll(c.pattern, c.replacement, text), c.count) << c.pattern << " in " << c.text;
    EXPECT_EQ(text, c.result);
  }
  // The result may be much longer than the text: the string grows.
  std::string text(1000, 'a');
  // 1000 replacements of 100 characters each give the 100000 checked below.
  EXPECT_EQ(StrReplaceAll("a", std::string(100, 'b'), text), 1000);
  EXPECT_EQ(text.size(), 100000u);
}

TEST(StrIStr, FindsWithoutRegardToCase)
{
  EXPECT_EQ(StrIStr("Hello World", "WORLD"), 6u);
  EXPECT_EQ(StrIStr("Hello World", "o w"), 4u);
  // An empty search text counts as not found, not as found at 0.
  EXPECT_EQ(StrIStr("Hello World", ""), std::nullopt);
  EXPECT_EQ(StrIStr("abc", "abcd"), std::nullopt);
  EXPECT_EQ(StrIStr("abc", "x"), std::nullopt);
  EXPECT_EQ(StrIStr("abc", "ABC"), 0u);
}

// Two expected results, because "*.LUA" against "X.lua" matches only when case is ignored.
struct WildcardCase {
  const char *pattern, *text;
  bool match, matchNoCase;
};

class Wildcard : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(Wildcard, Matches)
{
  const auto &c = GetParam();
  EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match);
  EXPECT_EQ(WildcardMatchNoCase(c.pattern, c.text), c.matchNoCase);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Wildcard,
    ::testing::Values(WildcardCase{"*.LUA", "X.LUA", true, true}, WildcardCase{"*.LUA", "X.lua", false, true},
                      WildcardCase{"a?c*", "abcdef", true, true}, WildcardCase{"", "", true, true},
                      WildcardCase{"", "a", false, false}, WildcardCase{"*", "", true, true},
                      WildcardCase{"**", "abc", true, true}, WildcardCase{"?", "", false, false},
                      WildcardCase{"a*b*c", "axxbyyc", true, true}, WildcardCase{"a*b*c", "axxbyyd", false, false},
                      WildcardCase{"*ab", "aab", true, true}, // restart after a false start
                      WildcardCase{"*aab", "aaab", true, true}, WildcardCase{"ab", "abc", false, false},
                      WildcardCase{"?.txt", "é.txt", true, true}, // one character, two bytes
                      WildcardCase{"É*", "éte", false, false}));  // only ASCII changes case

TEST(MenuTextClean, ShortAndLongForms)
{
  // The short form drops the shortcut after the tab; the long form puts it in brackets. Trailing
  // dots go, but the dot inside "v1.2" stays. Each '&' is removed, even a doubled one, so "Fill &&
  // stroke" keeps both spaces around the gap.
  struct Case {
    const char *text;
    bool shortForm;
    const char *result;
  } cases[] = {
      {"&Save as...\tCtrl+S", true, "Save as"},
      {"&Save as...\tCtrl+S", false, "Save as [Ctrl+S]"},
      {"&Open...\tCtrl+O", false, "Open [Ctrl+O]"},
      {"Page..", false, "Page"},
      {"v1.2", false, "v1.2"},
      {"&Fill && stroke", true, "Fill  stroke"},
      {"Plain", false, "Plain"},
  };
  for (const auto &c : cases) {
    std::string text = c.text;
    MenuTextClean(text, c.shortForm);
    EXPECT_EQ(text, c.result) << c.text;
  }
}

} // namespace
