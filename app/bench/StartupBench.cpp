// Benchmark (one run, not run by ctest): the studio from its first instruction to its first painted
// main window, beside a minimal Qt program that opens one window with an OpenGL context and paints
// it once, measured in the same process with the same OpenGL back end. A start is a process's first
// (fonts, settings and the driver's state are process-wide), so each pair is measured in a fresh
// process of this program ("--once"), seven of them one after the other; the ratio reported is the
// median of their ratios, printed with every pair and the steps of the median one. Everything a
// process writes goes to a fresh temporary home of its own.
//   app_bench            the seven processes and their median
//   app_bench --once     one pair, printed as "pair <peer ms> <studio ms>" and the steps
#include "HeadlessGl.h"
#include "StudioStart.h"
#include "WinApp.h"
#include "BenchHome.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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

// One pair in this process: the peer, then the studio (the driver loaded once beforehand, so that
// neither side pays for it).
int MeasureOnce()
{
  {
    std::string error;
    auto warm = mdlt::cHeadlessGl::Create({16, 16, 0}, &error);
  }
  const double peer = MinimalGlWindow();
  std::vector<Step> steps;
  const double studio = StudioStart(steps);
  if (peer <= 0 || studio <= 0)
    return 1;
  std::printf("pair %.3f %.3f\n", peer, studio);
  for (const Step &step : steps)
    std::printf("step %.3f %s\n", step.ms, step.name.c_str());
  return 0;
}

struct Pair {
  double peer = 0, studio = 0;
  std::vector<Step> steps;
  double Ratio() const { return studio / peer; }
};

// Runs this program once with "--once" and reads its pair; false when it failed.
bool MeasureInChild(Pair &pair, std::string &error)
{
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {"--once"});
  if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    error = "a measuring process failed (" + child.errorString().toStdString() + ")";
    child.kill();
    child.waitForFinished(5000);
    return false;
  }
  for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
    const std::string text = line.toStdString();
    double a = 0, b = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "pair %lf %lf", &a, &b) == 2) {
      pair.peer = a;
      pair.studio = b;
    } else if (std::sscanf(text.c_str(), "step %lf %n", &a, &used) == 1 && used > 0) {
      pair.steps.push_back({text.substr(static_cast<size_t>(used)), a});
    }
  }
  if (pair.peer <= 0 || pair.studio <= 0) {
    error = "a measuring process printed no pair";
    return false;
  }
  return true;
}

void StartToFirstPaint(benchmark::State &state)
{
  constexpr int kProcesses = 7;
  for (auto _ : state) {
    std::vector<Pair> pairs;
    for (int i = 0; i < kProcesses; ++i) {
      Pair pair;
      std::string error;
      if (!MeasureInChild(pair, error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      pairs.push_back(std::move(pair));
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) { return a.Ratio() < b.Ratio(); });
    const Pair &median = pairs[pairs.size() / 2];
    state.SetIterationTime(median.studio / 1000.0);
    state.counters["peer_ms"] = median.peer;
    state.counters["studio_ms"] = median.studio;
    state.counters["ratio"] = median.Ratio();
    state.counters["lowest_ratio"] = pairs.front().Ratio();
    state.counters["highest_ratio"] = pairs.back().Ratio();
    std::printf("%d fresh processes, each the peer then the studio; their ratios, lowest first:", kProcesses);
    for (const Pair &pair : pairs)
      std::printf(" %.2f", pair.Ratio());
    std::printf("\n");
    std::printf("the median process: peer (one Qt window with an OpenGL context) %.1f ms\n", median.peer);
    std::printf("studio to its first painted main window: %.1f ms (%.2f x the peer; goal 1.5 x)\n", median.studio,
                median.Ratio());
    for (const Step &step : median.steps)
      std::printf("  %-24s %8.1f ms  %5.1f %%\n", step.name.c_str(), step.ms, 100.0 * step.ms / median.studio);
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
  if (argc == 2 && std::strcmp(argv[1], "--once") == 0) {
    const int status = MeasureOnce();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
