// Benchmark: the redraw of a 2D page of 100,000 polyline segments (a third solid, a third dashed,
// a third thick) against the same segments sent directly through the 2D line helpers, in one run.
#include "DrawModes.h"
#include "Elements2D.h"
#include "FillPatterns.h"
#include "BenchSupport.h"
#include "Lines2D.h"
#include "cAtomLine2D.h"
#include "cGlTrapCall.h"
#include "cGraphPage2D.h"

#include <epoxy/gl.h>

#include <random>

namespace {

constexpr int kPolylines = 1000, kSegments = 100;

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
  mdlt::cHeadlessGl *gl = pagesbench::HeadlessContext(512);
  if (!gl || !gl->MakeCurrent()) {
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
  pagesbench::cPairedTimes times;
  for (auto _ : state) {
    const auto t0 = pagesbench::cClock::now();
    page.Render();
    glFinish();
    const auto t1 = pagesbench::cClock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawDirect(page);
    glFinish();
    times.Add(state, t0, t1, pagesbench::cClock::now());
  }
  times.Report(state, "redraw", "direct"); // ratio: direct time / page redraw time; goal at least 0.5
}
BENCHMARK(PageRedrawAgainstDirectLines)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
