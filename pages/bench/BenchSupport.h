// What the pages' benchmarks share: the headless context of the drawing ones, and the times of two
// ways of doing the same work measured alternately in one run.
#pragma once

#include "HeadlessGl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace pagesbench {

using cClock = std::chrono::steady_clock;

inline double Seconds(cClock::time_point a, cClock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// One headless context of size x size pixels, made at the first call; null when none can be made.
inline mdlt::cHeadlessGl *HeadlessContext(int size)
{
  static std::unique_ptr<mdlt::cHeadlessGl> gl = [size] {
    std::string error;
    auto made = mdlt::cHeadlessGl::Create({size, size, 0}, &error);
    if (!made)
      std::fprintf(stderr, "no headless OpenGL context: %s\n", error.c_str());
    return made;
  }();
  return gl.get();
}

// The first way runs from t0 to t1, the second from t1 to t2; the iteration time is the first's.
struct cPairedTimes {
  double first = 0, second = 0;

  void Add(benchmark::State &state, cClock::time_point t0, cClock::time_point t1, cClock::time_point t2)
  {
    first += Seconds(t0, t1);
    second += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  // The counters "<first>_ms", "<second>_ms" and "ratio" (second time / first time).
  void Report(benchmark::State &state, const std::string &firstName, const std::string &secondName) const
  {
    const double n = double(state.iterations());
    state.counters[firstName + "_ms"] = 1e3 * first / n;
    state.counters[secondName + "_ms"] = 1e3 * second / n;
    state.counters["ratio"] = second / first;
  }
};

} // namespace pagesbench
