// Windows-1252 <-> UTF-8 at the file boundary.
#include "Text1252.h"

#include <gtest/gtest.h>

#include <ostream>

namespace mdlt {
namespace {

struct Case {
  const char *cp1252;
  const char *utf8;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.utf8; }

class Text1252Cases : public ::testing::TestWithParam<Case> {};

TEST_P(Text1252Cases, ConvertsBothWays)
{
  const Case &c = GetParam();
  EXPECT_EQ(Utf8FromCp1252(c.cp1252), c.utf8);
  bool lossless = false;
  EXPECT_EQ(Cp1252FromUtf8(c.utf8, &lossless), c.cp1252);
  EXPECT_TRUE(lossless);
}

INSTANTIATE_TEST_SUITE_P(Text1252, Text1252Cases,
                         ::testing::Values(Case{"plain ASCII", "plain ASCII"},
                                           Case{"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},        // été
                                           Case{"\x80 5", "\xE2\x82\xAC 5"},               // euro sign
                                           Case{"\x9C\x9F", "\xC5\x93\xC5\xB8"},           // œŸ
                                           Case{"\xFF", "\xC3\xBF"},                       // ÿ
                                           Case{"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}));

TEST(Text1252, EveryByteSurvivesARoundTrip)
{
  std::string all;
  for (int b = 1; b < 256; ++b)
    all += static_cast<char>(b);
  const std::string utf8 = Utf8FromCp1252(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(Cp1252FromUtf8(utf8), all);
}

TEST(Text1252, UnmappableCharactersBecomeQuestionMarks)
{
  bool lossless = true;
  EXPECT_EQ(Cp1252FromUtf8("a\xE4\xB8\xADz", &lossless), "a?z"); // a CJK character
  EXPECT_FALSE(lossless);
}

TEST(Text1252, MalformedUtf8KeepsItsBytes)
{
  // A lone 0xE9 is not UTF-8: it is taken as the Windows-1252 byte it already is.
  EXPECT_FALSE(IsValidUtf8("caf\xE9"));
  EXPECT_EQ(Cp1252FromUtf8("caf\xE9"), "caf\xE9");
  EXPECT_EQ(Cp1252FromUtf8("\xC3"), "\xC3"); // truncated sequence
}

} // namespace
} // namespace mdlt
