// Growth checks for loaders of outside data: the time per item at a large input against the time
// per item at a small one, both measured in the same run, so that the ratio and not the machine's
// speed decides (a loader linear in its input stays near 1; one that walks what it has read for
// every item read grows with the size ratio).
//
// The time taken is the processor time of the whole test process (every thread of it, user and
// system), not the wall time: on a loaded machine (parallel tests on two cores, other programs)
// the wall time of a run counts whatever ran instead of it, and a run of the large size is more
// often interrupted than one of the small size, while the process's own processor time grows only
// with its own work. Work a loader hands to its own threads is counted too.
#pragma once

#include <time.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace mdlt::testing {

// The processor time used so far by this process, in seconds.
inline double ProcessSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The best of `repeats` runs of `run(items)`, in processor seconds per item. The best run is the
// one least disturbed by other work on the machine (caches shared with other programs).
inline double SecondsPerItem(const std::function<void(int)> &run, int items, int repeats = 3)
{
  double best = std::numeric_limits<double>::max();
  for (int r = 0; r < repeats; ++r) {
    const double start = ProcessSeconds();
    run(items);
    best = std::min(best, ProcessSeconds() - start);
  }
  return best / std::max(items, 1);
}

// The bound the checks hold loaders to: well above what caches and allocation make of a linear
// loader, well below the size ratios the checks use (10 and more).
inline constexpr double kMaxGrowthOfTimePerItem = 3.0;

// How much the time per item grows from `small` to `large` items. A figure above the bound is
// measured again, up to four times, and the smallest kept: a busy machine can still spoil a
// measurement or two (caches and memory bandwidth shared with other programs), while a loader that
// really grows faster than its input is above the bound every time.
inline constexpr int kGrowthAttempts = 4;

// The most runs GrowthOfTimePerItem makes of each size, for checks whose runs use up inputs made
// before the times are taken: one warm-up and five per attempt of the small size, three per
// attempt of the large one.
inline constexpr int kMostSmallRuns = 1 + kGrowthAttempts * 5;
inline constexpr int kMostLargeRuns = kGrowthAttempts * 3;

inline double GrowthOfTimePerItem(const std::function<void(int)> &run, int small, int large)
{
  run(small); // warm caches and first-use initialisation
  double growth = std::numeric_limits<double>::max();
  for (int attempt = 0; attempt < kGrowthAttempts && growth > kMaxGrowthOfTimePerItem; ++attempt) {
    const double perSmall = SecondsPerItem(run, small, 5);
    const double perLarge = SecondsPerItem(run, large, 3);
    growth = std::min(growth, perLarge / std::max(perSmall, 1e-12));
  }
  return growth;
}

} // namespace mdlt::testing
