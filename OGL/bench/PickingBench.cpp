// Benchmarks: a click that snaps to the nearest vertex of 100,000 small elements, and window selection over them, in a headless context.
#include "DrawModes.h"
#include "HeadlessGl.h"
#include "PickContext.h"
#include "PickHost.h"
#include "cAtom3D.h"
#include "cGlTrapCall.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kElements = 100000;
constexpr int kViewport = 512;

// A small triangle drawn through the current drawing mode, as element kinds draw.
class cBenchTriangle : public cAtom3D {
public:
  cBenchTriangle(float x, float y) : x(x), y(y) {}
  int32_t TypeId() const override { return 1000; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void Draw(uint32_t) override
  {
    cGlTrapCall *trap = CurrentTrap;
    if (!trap->BeginElement(this))
      return;
    trap->SetMaterial(&material, false);
    trap->BeginTriangles();
    trap->Vertex3d(x, y, 0, false);
    trap->Vertex3d(x + 1, y, 0, false);
    trap->Vertex3d(x, y + 1, 0, false);
    trap->End();
  }
  float x, y;
};

std::unique_ptr<mdlt::cHeadlessGl> g_gl;
std::vector<std::unique_ptr<cBenchTriangle>> g_elements;

bool EnsureScene()
{
  if (!g_gl) {
    std::string error;
    g_gl = mdlt::cHeadlessGl::Create({kViewport, kViewport, 0}, &error);
    if (!g_gl) {
      std::fprintf(stderr, "no headless OpenGL context: %s\n", error.c_str());
      return false;
    }
    RegisterOglDrawModes();
    // 317 x 316 elements spread over the viewport.
    const int side = 317;
    for (int i = 0; i < kElements; ++i)
      g_elements.push_back(std::make_unique<cBenchTriangle>(1.0f + (i % side) * 1.6f, 1.0f + (i / side) * 1.6f));
  }
  g_gl->MakeCurrent();
  glViewport(0, 0, kViewport, kViewport);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kViewport, 0, kViewport, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return true;
}

// One click: a pick context at the pointer, every element drawn in the snapping mode.
void BM_ClickSnapNearestVertex(benchmark::State &state)
{
  if (!EnsureScene()) {
    state.SkipWithError("no context");
    return;
  }
  float click = 100.3f;
  for (auto _ : state) {
    cPickScope pick(click, 200.7f, NearestPointCallback);
    SetDrawMode(3);
    for (const auto &e : g_elements) {
      SetPickElement(e.get());
      e->Draw(0);
    }
    SetDrawMode(0);
    benchmark::DoNotOptimize(pick.Context()->bestElement);
    click += 0.01f;
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ClickSnapNearestVertex)->Unit(benchmark::kMillisecond);

// A window selection of the whole list: wholly inside (mode 5) or touching (mode 18).
void BM_WindowSelection(benchmark::State &state)
{
  if (!EnsureScene()) {
    state.SkipWithError("no context");
    return;
  }
  const int32_t mode = int32_t(state.range(0));
  const float rect[] = {50, 60, 400, 300};
  int selected = 0;
  for (auto _ : state) {
    SetDrawMode(mode);
    CurrentTrap->SetFrameRect(rect);
    selected = 0;
    for (const auto &e : g_elements) {
      CurrentTrap->SetFrameRect(nullptr);
      e->Draw(0);
      selected += CurrentTrap->GetFrameResult();
    }
    SetDrawMode(0);
    benchmark::DoNotOptimize(selected);
  }
  state.counters["selected"] = selected;
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_WindowSelection)->Arg(5)->Arg(18)->Unit(benchmark::kMillisecond);

} // namespace
