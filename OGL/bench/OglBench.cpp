// Benchmarks: vertices through the plain drawing mode against the same immediate-mode calls made directly; tessellation time per vertex.
#include "HeadlessGl.h"
#include "cGlTrapCall.h"
#include "cPolygTess.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <map>
#include <string>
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

// Outlines of n vertices: a circle (few edges cross a sweep line at once), a star (half of all
// edges do) and a comb (thin teeth: every horizontal line crosses all of them). GLU's sweep keeps
// its edges in a list, so stars and combs grew quadratically there; the sweep of our own keeps
// them in a tree.
enum class Shape { Circle, Star, Comb };

// Writes the outline into the store; answers its vertex count (a comb of n / 4 teeth has 4 per tooth + 2).
int FillOutline(int n, Shape shape)
{
  if (shape == Shape::Comb) {
    const int teeth = n / 4;
    int i = 0;
    auto put = [&](double x, double y) {
      TrapVertex &v = TrapVertices().At(i++);
      v = TrapVertex{};
      v.x = x;
      v.y = y;
    };
    put(0, 0);
    put(teeth, 0);
    for (int k = teeth - 1; k >= 0; --k) {
      put(k + 1.0, 10);
      put(k + 0.5, 10);
      put(k + 0.5, 1);
      if (k > 0)
        put(k, 1);
    }
    put(0, 10);
    return i;
  }
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n, r = (shape == Shape::Star && i % 2) ? 60 : 100;
    TrapVertex &v = TrapVertices().At(i);
    v = TrapVertex{};
    v.x = r * std::cos(a);
    v.y = r * std::sin(a);
  }
  return n;
}

void Tessellate(benchmark::State &state, Shape shape)
{
  const int n = FillOutline(int(state.range(0)), shape);
  for (auto _ : state) {
    cPolygTess tess;
    benchmark::DoNotOptimize(tess.Tessellate(n));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void TessellateCircle(benchmark::State &state) { Tessellate(state, Shape::Circle); }
void TessellateStar(benchmark::State &state) { Tessellate(state, Shape::Star); }
void TessellateComb(benchmark::State &state) { Tessellate(state, Shape::Comb); }
BENCHMARK(TessellateCircle)->RangeMultiplier(10)->Range(10, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TessellateStar)->RangeMultiplier(10)->Range(10, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TessellateComb)->RangeMultiplier(12)->Range(12, 100000)->Unit(benchmark::kMicrosecond);

// Processor time of this thread, so that other work on a shared machine does not count.
double ThreadNanoseconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Time per vertex at each size, measured here in one run (median of several, processor time of
// this thread), and the flatness: the ratio of the time per vertex at 100,000 vertices to that at
// 10 and to that at 1,000.
double NanosecondsPerVertex(int size, Shape shape)
{
  const int n = FillOutline(size, shape);
  const int reps = std::max(3, 300000 / std::max(n, 1));
  std::vector<double> samples;
  for (int round = 0; round < 5; ++round) {
    const double t0 = ThreadNanoseconds();
    for (int r = 0; r < reps; ++r) {
      cPolygTess tess;
      benchmark::DoNotOptimize(tess.Tessellate(n));
    }
    samples.push_back((ThreadNanoseconds() - t0) / reps / n);
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

void TessellationFlatness(benchmark::State &state, Shape shape)
{
  std::map<int, double> perVertex;
  for (auto _ : state)
    for (int size : {10, 100, 1000, 10000, 100000})
      perVertex[size] = NanosecondsPerVertex(size == 10 && shape == Shape::Comb ? 12 : size, shape);
  for (auto [size, ns] : perVertex)
    state.counters["ns_per_vertex_" + std::to_string(size)] = ns;
  state.counters["ratio_100000_to_10"] = perVertex[100000] / perVertex[10];
  state.counters["ratio_100000_to_1000"] = perVertex[100000] / perVertex[1000];
}
void FlatnessCircle(benchmark::State &state) { TessellationFlatness(state, Shape::Circle); }
void FlatnessStar(benchmark::State &state) { TessellationFlatness(state, Shape::Star); }
void FlatnessComb(benchmark::State &state) { TessellationFlatness(state, Shape::Comb); }
BENCHMARK(FlatnessCircle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FlatnessStar)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FlatnessComb)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
