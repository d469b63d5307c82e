// Benchmark of the 3D view's undo (not run by ctest): a move of 5,000 selected boxes among 50,000
// (the transform form's way: record, apply, selection box) against the undo of that move, measured
// alternately in one run. Counter "ratio" = move time / undo time; goal 0.5 or more (the undo
// costs at most twice the move).
#include "BenchSupport.h"
#include "Elements3D.h"
#include "View3DTransformMath.h"
#include "cAtomBox.h"
#include "cView3D.h"

#include <benchmark/benchmark.h>

namespace {

void UndoOfMove(benchmark::State &state)
{
  const int total = int(state.range(0)), selected = int(state.range(1));
  cView3D view;
  for (int i = 0; i < total; ++i) {
    auto *box = new cAtomBox;
    Matrix3DTranslate(box->m_matrix, (i % 100) * 10.0, (i / 100) * 10.0, 0);
    view.MainList().Append(box);
  }
  const int every = total / selected;
  int i = 0;
  for (cAtom *e = view.MainList().First(); e; e = e->next, ++i)
    if (i % every == 0)
      e->Select(true);
  view.ComputeSelectionBox();
  const cMatrix3D move = Translation3D(5, 0, 0);
  pagesbench::cPairedTimes times;
  for (auto _ : state) {
    const auto t0 = pagesbench::cClock::now();
    view.ApplyTransformToSelection(move);
    const auto t1 = pagesbench::cClock::now();
    view.Undo();
    const auto t2 = pagesbench::cClock::now();
    times.Add(state, t0, t1, t2);
  }
  times.Report(state, "move", "undo");
  state.counters["ratio"] = times.first / times.second;
}
BENCHMARK(UndoOfMove)->Args({50000, 5000})->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
  RegisterElements3D();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
