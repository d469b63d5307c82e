// Benchmark: the redraw of a 2D page of 100,000 polyline segments (a third solid, a third dashed,
// a third thick) against the same segments sent directly through the 2D line helpers, in one run.
#include "DrawModes.h"
#include "Elements2D.h"
#include "FillPatterns.h"
#include "HeadlessGl.h"
#include "Lines2D.h"
#include "cAtomLine2D.h"
#include "cGlTrapCall.h"
#include "cGraphPage2D.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int kPolylines = 1000, kSegments = 100;

std::unique_ptr<mdlt::cHeadlessGl> &Context()
{
  static std::unique_ptr<mdlt::cHeadlessGl> gl = [] {
    std::string error;
    auto made = mdlt::cHeadlessGl::Create({512, 512, 0}, &error);
    if (!made)
      std::fprintf(stderr, "no headless OpenGL context: %s\n", error.c_str());
    return made;
  }();
  return gl;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
  return std::chrono::duration<double>(b - a).count();
}

// Random walks over the sheet; style by index: solid, dashed, thick.
void Fill(cGraphPage2D &page)
{
  std::mt19937 random(5);
  std::uniform_real_distribution<float> start(10, 280), step(-4, 4);
  for (int i = 0; i < kPolylines; ++i) {
    std::vector<cVertex2D> v(kSegments + 1);
    v[0] = {start(random), start(random) * 0.7f};
    for (int k = 1; k <= kSegments; ++k)
      v[size_t(k)] = {v[size_t(k - 1)].x + step(random), v[size_t(k - 1)].y + step(random)};
    cAtomLine2D *line = NewLine2D(int32_t(v.size()), v.data());
    line->SetLineStyle(i % 3 == 1 ? 1 : 0);
    line->SetLineWidth(i % 3 == 2 ? 20 : 0);
    page.MainList().Append(line);
  }
}

// The same segments straight through the line helpers, in the order the page's two passes take.
void DrawDirect(cGraphPage2D &page)
{
  for (int pass = 0; pass < 2; ++pass)
    for (cAtom *a = page.MainList().children; a; a = a->next) {
      auto *line = static_cast<cAtomLine2D *>(a);
      const bool dashed = line->GetLineStyle() != 0;
      if (dashed != (pass == 1))
        continue;
      glColor3ub(0, 0, 0);
      SetLineStyle2D(line->GetLineStyle(), line->GetLineWidth());
      Line2D.pen[0] = line->vertices[0].x;
      Line2D.pen[1] = line->vertices[0].y;
      for (size_t k = 1; k < line->vertices.size(); ++k) {
        const float p[2] = {line->vertices[k].x, line->vertices[k].y};
        if (dashed)
          DashVertex2D(p);
        else
          SolidVertex2D(p);
      }
    }
}

void PageRedrawAgainstDirectLines(benchmark::State &state)
{
  if (!Context() || !Context()->MakeCurrent()) {
    state.SkipWithError("no context");
    return;
  }
  RegisterOglDrawModes();
  RegisterElements2D();
  glViewport(0, 0, 512, 512);
  cGraphPage2D page{cPageSetupDlg::NoDefault{}};
  page.sheetVisible = false;
  Fill(page);
  page.CenterSheet();
  page.SetRenderState();
  page.view.Apply();
  UpdatePixelWorldSize(1);
  double redraw = 0, direct = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    page.Render();
    glFinish();
    const auto t1 = std::chrono::steady_clock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawDirect(page);
    glFinish();
    const auto t2 = std::chrono::steady_clock::now();
    redraw += Seconds(t0, t1);
    direct += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  const double n = double(state.iterations());
  state.counters["redraw_ms"] = 1e3 * redraw / n;
  state.counters["direct_ms"] = 1e3 * direct / n;
  state.counters["ratio"] = direct / redraw; // direct time / page redraw time; goal at least 0.5
}
BENCHMARK(PageRedrawAgainstDirectLines)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
