// The Windows C library's rand sequence.
#include "WinRand.h"

#include <gtest/gtest.h>

namespace mdlt {
namespace {

TEST(WinRand, GivesTheWindowsSequence)
{
  // First values of the Windows C library after srand(1) (and without srand).
  WinSrand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int e : expected)
    EXPECT_EQ(WinRand(), e);
}

TEST(WinRand, StaysInItsRangeAndRepeatsFromASeed)
{
  cWinRandom a(12345), b(12345);
  for (int i = 0; i < 10000; ++i) {
    const int v = a.Next();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, WIN_RAND_MAX);
    ASSERT_EQ(v, b.Next());
  }
}

} // namespace
} // namespace mdlt
