// Benchmark (one run, not run by ctest): saving a project of 100,000 elements through the
// studio's save (envelope, page records, temporary file, fsync, rename) beside writing the same
// bytes with one write and one fsync, in the same process. Reports peer time / save time.
#include "Document.h"
#include "MainWin.h"
#include "ProjectFile.h"
#include "SafeFiles.h"
#include "cMemArc.h"
#include "cAtomList.h"
#include "GroupPageDouble.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void SaveBeside(benchmark::State &state)
{
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("save_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (int kind : {2, 3, 4})
    InstallPageFactory(kind, [kind] { return std::make_unique<cGroupPageDouble>(kind); });
  cMainWin main;
  if (!IsWindowClassRegistered(kMainWindowClass))
    RegisterWindowClass(kMainWindowClass, WndProcCommon);
  WinMapCreating = &main;
  CreateWindowEx(0, kMainWindowClass, "bench", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, 0, nullptr);
  WinMapCreating = nullptr;
  for (int i = 0; i < 100000; ++i) {
    auto *element = new cAtomList();
    element->SetName(("E" + std::to_string(i)).c_str(), true);
    // At the head: the order does not matter here, and a group has no tail pointer.
    cAtomList &list = *static_cast<cGroupPageDouble *>(main.PageAt(i % 2))->list;
    list.Prepend(element);
  }
  const std::string ours = (dir / "ours.320").string();
  double saveTime = 0, peerTime = 0, serializeTime = 0;
  // Where the save's time goes: the moments of its steps.
  Clock::time_point steps[4];
  SetSaveStepHook([&steps](SaveStep step) { steps[static_cast<int>(step)] = Clock::now(); });
  Clock::time_point saveStart;
  // One save beforehand, not measured: the first sync of the process otherwise also pays for
  // what the system had still to write, and only the measured save would carry that.
  if (!main.Studio().SaveDocument((dir / "warm-up.320").string(), false, false))
    state.SkipWithError("the warm-up save failed");
  for (auto _ : state) {
    auto start = Clock::now();
    saveStart = start;
    if (!main.Studio().SaveDocument(ours, false, false))
      state.SkipWithError("the save failed");
    saveTime = Seconds(start);
    {
      cMemArc memory;
      start = Clock::now();
      WriteProject(main, memory, false);
      serializeTime = Seconds(start);
    }
    std::ifstream in(ours, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    start = Clock::now();
    const int fd = ::open((dir / "peer.320").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0)
      state.SkipWithError("the peer write failed");
    ::close(fd);
    peerTime = Seconds(start);
    state.SetIterationTime(saveTime);
    state.counters["bytes"] = double(bytes.size());
  }
  state.counters["save_ms"] = saveTime * 1000;
  state.counters["peer_ms"] = peerTime * 1000;
  state.counters["serialize_ms"] = serializeTime * 1000; // the envelope and records alone, into memory
  state.counters["peer_over_save"] = peerTime / saveTime;
  const auto ms = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  };
  state.counters["until_created_ms"] = ms(saveStart, steps[0]); // the save's preparation, the new file
  state.counters["writing_ms"] = ms(steps[0], steps[1]);      // envelope and records into the file
  state.counters["sync_ms"] = ms(steps[1], steps[2]);         // the file's fsync and close
  state.counters["replace_ms"] = ms(steps[2], steps[3]);      // rename and the folder's fsync
  SetSaveStepHook({});
  DestroyWindow(main.hWnd);
  std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(SaveBeside)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
