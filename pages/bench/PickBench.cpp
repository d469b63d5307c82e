// Benchmark: a click pick (OpenGL selection of the main list, then the selection rules) over 1,000
// and 10,000 boxes, against one plain draw of the same list in the same run.
#include "DrawModes.h"
#include "BenchSupport.h"
#include "cAtomBox.h"
#include "cGlTrapCall.h"
#include "cGraphPage.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

namespace {

// Small boxes spread over the view (0, 0)-(10, 10), so that a click hits a few of them.
void Fill(cPageLists &page, int count)
{
  std::mt19937 random(11);
  std::uniform_real_distribution<float> u(0.0f, 9.8f);
  for (int i = 0; i < count; ++i) {
    const cVector3D v[2] = {{u(random), u(random), u(random) - 5.0f}, {0.2f, 0.2f, 0.2f}};
    page.MainList().Append(cAtomBox::Create(2, v, 0.0f));
  }
}

// Both in one run, alternating per iteration; the iteration time is the pick's.
void ClickPickAgainstPlainDraw(benchmark::State &state)
{
  mdlt::cHeadlessGl *gl = pagesbench::HeadlessContext(256);
  if (!gl || !gl->MakeCurrent()) {
    state.SkipWithError("no context");
    return;
  }
  RegisterOglDrawModes();
  SetDrawMode(0);
  glViewport(0, 0, 256, 256);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 10, 0, 10, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  cPageLists page;
  Fill(page, static_cast<int>(state.range(0)));
  const RECT click{120, 120, 136, 136}; // a click widened as the page widens it
  pagesbench::cPairedTimes times;
  int64_t hits = 0;
  for (auto _ : state) {
    const auto t0 = pagesbench::cClock::now();
    const std::vector<int32_t> found = SelectionHitsInRect(page.MainList(), click, 0);
    ApplyPickHits(page.MainList(), found, 0, true);
    const auto t1 = pagesbench::cClock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    page.MainList().Draw(0);
    glFinish();
    times.Add(state, t0, t1, pagesbench::cClock::now());
    hits += static_cast<int64_t>(found.size());
  }
  times.Report(state, "pick", "draw"); // ratio: plain draw time / pick time; goal at least 0.5
  state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(ClickPickAgainstPlainDraw)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
