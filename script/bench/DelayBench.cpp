// tools.delay sleeps in the event loop: the processor time it takes against the wall time it waits.
#include "cLua.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>

namespace {

// User plus system time of the whole process, all its threads included, so work done on another
// thread during the wait counts too.
double ProcessCpuSeconds()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_DelayCpuOverWall(benchmark::State &state)
{
  // QApplication keeps referring to argc and argv for as long as it lives, so both need static
  // storage.
  static int argc = 1;
  static char name[] = "script_bench";
  static char *argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    // The 0 keeps a platform already set in the environment; the variable has to be set before the
    // application object reads it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv); // lives for the run
  }
  cLua lua;
  if (!lua.Open(0)) {
    state.SkipWithError("no script state");
    return;
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    lua.DoString("tools.delay(1000)");
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    cpu += ProcessCpuSeconds() - cpuBefore;
  }
  // A wait of 1 s that used 0.02 s of processor time gives 0.02; a busy wait would give about 1.
  state.counters["cpu_over_wall"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_DelayCpuOverWall)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
