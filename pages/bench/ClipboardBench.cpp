// Benchmark: copy and paste of 10,000 selected elements through the clipboard (Qt's, on the
// offscreen platform) against writing the same elements through the element stream into memory
// and reading them back, in the same run.
#include "Clipboard.h"
#include "ElementClipboard.h"
#include "Elements3D.h"
#include "GraphPageCommands.h"
#include "cAtomList.h"
#include "cMemArc.h"
#include "AtomStream.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
  return std::chrono::duration<double>(b - a).count();
}

void Fill(cAtomList &list, int count)
{
  std::mt19937 random(7);
  std::uniform_real_distribution<float> u(0.0f, 100.0f);
  for (int i = 0; i < count; ++i) {
    const cVector3D v[2] = {{u(random), u(random), u(random)}, {1.0f, 2.0f, 3.0f}};
    cAtom *box = cAtomBox::Create(2, v, 0.0f);
    box->SetName(("BOX" + std::to_string(i)).c_str(), true);
    box->Select(true);
    list.Append(box);
  }
}

void CopyPasteAgainstElementStream(benchmark::State &state)
{
  RegisterElements3D();
  cAtomList source;
  Fill(source, static_cast<int>(state.range(0)));
  mdlt::cClipboard &board = mdlt::DesktopClipboard();
  double clipboard = 0, stream = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    cAtomList pasted;
    if (!clip::CopySelection(board, 3, {}, source, false) || clip::PasteClipboard(board, 3, pasted).count != state.range(0)) {
      state.SkipWithError("copy and paste failed");
      return;
    }
    const auto t1 = std::chrono::steady_clock::now();
    cMemArc arc;
    for (cAtom *c = source.First(); c; c = c->next)
      c->Save(arc);
    arc.WriteValue<int32_t>(0);
    arc.Seek(0, 0);
    // Linked as the reader links them: among themselves, then to the list in one step.
    cAtomList read;
    cAtom *head = nullptr, **tail = &head;
    while (cAtom *element = ReadAtom(arc)) {
      *tail = element;
      tail = &element->next;
    }
    pagecmd::AppendChain(read, head);
    const auto t2 = std::chrono::steady_clock::now();
    clipboard += Seconds(t0, t1);
    stream += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  const double n = double(state.iterations());
  state.counters["clipboard_ms"] = 1e3 * clipboard / n;
  state.counters["stream_ms"] = 1e3 * stream / n;
  state.counters["ratio"] = stream / clipboard; // element stream time / clipboard time; goal at least 0.8
}
BENCHMARK(CopyPasteAgainstElementStream)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
