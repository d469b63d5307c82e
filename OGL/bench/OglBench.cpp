// Benchmarks: vertices through the plain drawing mode against the same immediate-mode calls made directly; tessellation time per vertex.
#include "HeadlessGl.h"
#include "cGlTrapCall.h"
#include "cPolygTess.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int kVerticesPerFrame = 30000;

std::unique_ptr<mdlt::cHeadlessGl> g_gl;
std::vector<float> g_points;

bool EnsureContext()
{
  if (g_gl)
    return true;
  std::string error;
  g_gl = mdlt::cHeadlessGl::Create({64, 64, 0}, &error);
  if (!g_gl) {
    std::fprintf(stderr, "no headless OpenGL context: %s\n", error.c_str());
    return false;
  }
  g_gl->MakeCurrent();
  for (int i = 0; i < kVerticesPerFrame; ++i) {
    g_points.push_back(float(std::cos(i * 0.01)));
    g_points.push_back(float(std::sin(i * 0.013)));
    g_points.push_back(0);
  }
  SetDrawMode(0);
  return true;
}

// Tiny triangles outside the viewport's pixels: the cost measured is the call path, not filling.
void DirectImmediateMode(benchmark::State &state)
{
  if (!EnsureContext()) {
    state.SkipWithError("no context");
    return;
  }
  for (auto _ : state) {
    glBegin(GL_TRIANGLES);
    const float *p = g_points.data();
    for (int i = 0; i < kVerticesPerFrame; ++i, p += 3)
      glVertex3fv(p);
    glEnd();
  }
  glFinish();
  state.SetItemsProcessed(state.iterations() * kVerticesPerFrame);
}
BENCHMARK(DirectImmediateMode)->Unit(benchmark::kMicrosecond);

void ThroughPlainTrap(benchmark::State &state)
{
  if (!EnsureContext()) {
    state.SkipWithError("no context");
    return;
  }
  for (auto _ : state) {
    cGlTrapCall *trap = CurrentTrap;
    trap->BeginTriangles();
    const float *p = g_points.data();
    for (int i = 0; i < kVerticesPerFrame; ++i, p += 3)
      trap->Vertex3fv(p);
    trap->End();
  }
  glFinish();
  state.SetItemsProcessed(state.iterations() * kVerticesPerFrame);
}
BENCHMARK(ThroughPlainTrap)->Unit(benchmark::kMicrosecond);

// Outlines of n vertices: a circle (few edges cross the sweep line at once) and a star (half
// of all edges do: GLU's sweep keeps its edges in a list, so this case grows quadratically).
void FillOutline(int n, bool star)
{
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n, r = (star && i % 2) ? 60 : 100;
    TrapVertex &v = TrapVertices().At(i);
    v = TrapVertex{};
    v.x = r * std::cos(a);
    v.y = r * std::sin(a);
  }
}

void TessellateCircle(benchmark::State &state)
{
  const int n = int(state.range(0));
  FillOutline(n, false);
  for (auto _ : state) {
    cPolygTess tess;
    benchmark::DoNotOptimize(tess.Tessellate(n));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(TessellateCircle)->RangeMultiplier(10)->Range(10, 100000)->Unit(benchmark::kMicrosecond);

void TessellateStar(benchmark::State &state)
{
  const int n = int(state.range(0));
  FillOutline(n, true);
  for (auto _ : state) {
    cPolygTess tess;
    benchmark::DoNotOptimize(tess.Tessellate(n));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(TessellateStar)->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
