// Benchmark (one run, not run by ctest): the studio from its first instruction to its first painted
// main window, beside a minimal Qt program that opens one window with an OpenGL context and paints
// it once, measured in the same process with the same OpenGL back end. Reports the ratio and the
// share of each start-up step. Everything it writes goes to a fresh temporary home.
#include "HeadlessGl.h"
#include "StudioStart.h"
#include "WinApp.h"
#include "BenchHome.h"

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to)
{
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The peer: one window, one OpenGL context, one clear, one painted picture of the window.
double MinimalGlWindow()
{
  const auto start = Clock::now();
  QWidget window;
  window.resize(800, 600);
  window.setWindowTitle("peer");
  window.show();
  std::string error;
  auto gl = mdlt::cHeadlessGl::Create({800, 600, 4}, &error);
  if (gl) {
    glClearColor(0.2f, 0.2f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
  }
  window.grab();
  return Ms(start, Clock::now());
}

struct Step {
  std::string name;
  double ms;
};

// The studio up to its first painted main window; the steps as start-up marks them.
double StudioStart(std::vector<Step> &steps)
{
  const auto start = Clock::now();
  auto last = start;
  const auto mark = [&](const char *name) {
    const auto now = Clock::now();
    steps.push_back({name, Ms(last, now)});
    last = now;
  };
  WireStudioServices();
  mark("wiring");
  SetStartStepHook(mark);
  double total = 0;
  {
    cWinApp app;
    app.InitInstance();
    if (cWin *main = app.MainWindow(); main && main->hWnd) {
      ShowWindow(main->hWnd, SW_SHOWNORMAL);
      UpdateWindow(main->hWnd);
      mark("first paint");
      total = Ms(start, Clock::now());
      DestroyWindow(main->hWnd);
    }
    app.ExitInstance();
  }
  SetStartStepHook({});
  return total;
}

void StartToFirstPaint(benchmark::State &state)
{
  // The driver is loaded once beforehand, so that neither side pays for it.
  {
    std::string error;
    auto warm = mdlt::cHeadlessGl::Create({16, 16, 0}, &error);
  }
  for (auto _ : state) {
    const double peer = MinimalGlWindow();
    std::vector<Step> steps;
    const double studio = StudioStart(steps);
    state.SetIterationTime(studio / 1000.0);
    state.counters["peer_ms"] = peer;
    state.counters["studio_ms"] = studio;
    state.counters["ratio"] = peer > 0 ? studio / peer : 0;
    std::printf("peer (one Qt window with an OpenGL context): %.1f ms\n", peer);
    std::printf("studio to its first painted main window: %.1f ms (%.2f x the peer; goal 1.5 x)\n", studio,
                peer > 0 ? studio / peer : 0.0);
    for (const Step &step : steps)
      std::printf("  %-24s %8.1f ms  %5.1f %%\n", step.name.c_str(), step.ms, studio > 0 ? 100.0 * step.ms / studio : 0.0);
  }
}
BENCHMARK(StartToFirstPaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
  std::string home;
  if (!UsePrivateBenchHome(home))
    return 1;
  QApplication qt(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
