// Cutting and counting UTF-8 text without splitting a character.
#include "Utf8Text.h"

#include <gtest/gtest.h>

#include <ostream>

namespace mdlt {
namespace {

struct CutCase {
  const char *text;
  size_t bytes;
  const char *expected;
};

void PrintTo(const CutCase &c, std::ostream *os)
{
  *os << '"' << c.text << "\" to " << c.bytes;
}

class Utf8CutCases : public ::testing::TestWithParam<CutCase> {};

TEST_P(Utf8CutCases, NeverEndsInsideACharacter)
{
  const CutCase &c = GetParam();
  EXPECT_EQ(Utf8Cut(c.text, c.bytes), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Utf8Text, Utf8CutCases,
                         ::testing::Values(CutCase{"abc", 3, "abc"}, // fits exactly
                                           CutCase{"abc", 10, "abc"}, CutCase{"abcd", 2, "ab"},
                                           CutCase{"a\xC3\xA9", 2, "a"},    // é would be split
                                           CutCase{"\xE2\x82\xAC!", 2, ""}, // euro sign, 3 bytes
                                           CutCase{"\xE2\x82\xAC!", 3, "\xE2\x82\xAC"},
                                           CutCase{"x\xF0\x9F\x98\x80", 4, "x"}, // 4-byte character
                                           CutCase{"abc", 0, ""},
                                           CutCase{"\x80\x80\x80", 1, ""})); // stray continuation bytes

TEST(Utf8Text, CountsAndTakesCharactersNotBytes)
{
  const std::string text = "\xC3\xA9t\xE2\x82\xACx"; // é t € x
  EXPECT_EQ(Utf8CharacterCount(text), 4u);
  EXPECT_EQ(Utf8FirstCharacters(text, 1), "\xC3\xA9");
  EXPECT_EQ(Utf8FirstCharacters(text, 3), "\xC3\xA9t\xE2\x82\xAC");
  EXPECT_EQ(Utf8FirstCharacters(text, 9), text);
  EXPECT_EQ(Utf8FirstCharacters(text, 0), "");
  // A truncated character at the end is taken as it stands, never read past.
  EXPECT_EQ(Utf8FirstCharacters("a\xE2\x82", 2), "a\xE2\x82");
}

} // namespace
} // namespace mdlt
