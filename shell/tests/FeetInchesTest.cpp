// Lengths in feet, inches and sixteenths.
#include "FeetInches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

TEST(FeetInches, FormatsFeetInchesAndSixteenths)
{
  struct Case {
    double cm;
    const char *text;
  } cases[] = {
      {30.48, "1'"},
      {167.64, "5'6\""},
      {3.01625, "1\"3"},
      {-15.24, "-6\""},
      {0.15875, "0\"1"},
      {1.0, "0\"6"},
      {100.0, "3'3\"6"},
      {0, ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {std::numeric_limits<double>::infinity(), ""},
      {0.08, "0\"1"},             // from 0.15875 - 0.07921625 on, a length rounds up to one sixteenth
      {0.079, ""},                // below it nothing at all shows
      {1e12, "32808398950'1\"9"}, // feet beyond the range of an int
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormatFeetInches(c.cm), c.text) << c.cm;
}

TEST(FeetInches, ParsesMarkedTexts)
{
  struct Case {
    const char *text;
    bool ok;
    double cm;
  } cases[] = {
      {"6\"", true, 15.24},    {"-1'2\"8", true, -36.83}, {"12", false, 0},
      {"(1')", false, 0},      {"1'", true, 30.48},       {"3'3\"6", true, 100.0125},
      {"0\"1", true, 0.15875}, {"x'", true, 0},           {"2' -1\"", true, -63.5},
  };
  for (const auto &c : cases) {
    double cm = 99;
    EXPECT_EQ(ParseFeetInches(c.text, cm), c.ok) << c.text;
    EXPECT_NEAR(cm, c.cm, 1e-9) << c.text;
  }
}

// What is written reads back within a hair over half a sixteenth of an inch (the rounding
// allowance is 0.07921625 cm, the half sixteenth 0.079375 cm).
TEST(FeetInches, FormatThenParseStaysWithinHalfASixteenth)
{
  const double kTolerance = 0.15875 - 0.07921625 + 1e-9;
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> length(-2000.0, 2000.0);
  for (int i = 0; i < 2000; ++i) {
    double cm = length(random);
    std::string text = FormatFeetInches(cm);
    double back = 0;
    if (text.empty()) {
      EXPECT_LT(std::fabs(cm), kTolerance) << cm;
      continue;
    }
    ASSERT_TRUE(ParseFeetInches(text, back)) << cm << " -> " << text;
    EXPECT_NEAR(back, cm, kTolerance) << cm << " -> " << text;
  }
}

} // namespace
