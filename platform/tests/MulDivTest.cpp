// MulDiv as the system computes it: halves rounded away from zero whatever the signs, -1 for a
// zero divisor or a result out of range.
#include "MulDiv.h"

#include <gtest/gtest.h>

TEST(MulDiv, RoundsHalvesAwayFromZeroAndRefusesWhatItCannotGive)
{
  const struct {
    int a, b, c, expected;
  } cases[] = {
      {7, 100, 24, 29},    {1, 1, 2, 1},       {-1, 1, 2, -1},  {1, -1, 2, -1},  {-1, -1, 2, 1}, {5, 3, -2, -8},
      {24, 100, 48, 50},   {0, 5, 7, 0},       {3, 4, 0, -1},   {1 << 30, 8, 2, -1},
      {1 << 30, 4, 4, 1 << 30},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " x " << c.b << " / " << c.c;
}
