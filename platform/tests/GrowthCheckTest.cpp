#include "GrowthCheck.h"

#include <gtest/gtest.h>

#include <list>
#include <thread>
#include <vector>

namespace {

// A loader that walks what it has read for every item read (quadratic: its time per item grows
// with the size ratio, 10 here) is above the bound, and one that reads each item once is below
// it.
TEST(GrowthCheck, AQuadraticLoaderIsAboveTheBoundAndALinearOneBelow)
{
  volatile long sink = 0;
  const auto linear = [&sink](int items) {
    std::list<long> read;
    for (int i = 0; i < items; ++i) {
      read.push_back(i);
      sink = sink + read.back();
    }
  };
  const auto quadratic = [&sink](int items) {
    std::vector<long> read;
    for (int i = 0; i < items; ++i) {
      for (long value : read) // a look for a duplicate through every item read so far
        if (value == -1)
          sink = sink + 1;
      read.push_back(i);
    }
  };
  EXPECT_LT(mdlt::testing::GrowthOfTimePerItem(linear, 500, 5000), mdlt::testing::kMaxGrowthOfTimePerItem);
  EXPECT_GT(mdlt::testing::GrowthOfTimePerItem(quadratic, 200, 2000), mdlt::testing::kMaxGrowthOfTimePerItem);
}

// The time taken is the process's processor time: a sleeping run (another program holding the
// processor) adds nothing to it, and work done on another thread of the process counts.
TEST(GrowthCheck, TheTimeIsTheProcessorTimeOfEveryThreadOfTheProcess)
{
  // A sleep of 200 ms costs next to no processor time (half of it leaves room for anything else
  // the process does meanwhile).
  const double idle = mdlt::testing::SecondsPerItem(
      [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }, 1, 1);
  EXPECT_LT(idle, 0.1);
  // A worker that spins until its own thread has used `seconds` of processor time.
  const auto spin = [](double seconds) {
    const auto threadSeconds = [] {
      timespec now{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
      return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    const double start = threadSeconds();
    while (threadSeconds() - start < seconds) {
    }
  };
  const double worker = mdlt::testing::SecondsPerItem([&spin](int) { std::thread(spin, 0.05).join(); }, 1, 1);
  EXPECT_GE(worker, 0.05);
}

} // namespace
