// Benchmarks: vertices through the OpenGL 2D device against the same immediate-mode calls made
// directly, the time per element of covered outline parts for 500 and 5,000 scattered polygons,
// and extents of chain dimensions against polylines through the same points.
// Each reports the ratio of the two measurements taken in the same run.
#include "CoveredOutlines.h"
#include "HeadlessGl.h"
#include "cAtomList.h"
#include "cAtomDim2D.h"
#include "cAtomLine2D.h"
#include "cAtomPolyg2D.h"
#include "cGL2DDC.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kVerticesPerFrame = 30000;

double Seconds(const std::chrono::steady_clock::time_point &since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Tiny triangles: the cost measured is the call path, not filling. Direct calls and device calls
// alternate frame by frame so both see the same machine.
void DeviceAgainstDirectImmediateMode(benchmark::State &state)
{
  std::string error;
  auto gl = mdlt::cHeadlessGl::Create({64, 64, 0}, &error);
  if (!gl) {
    state.SkipWithError(error.c_str());
    return;
  }
  gl->MakeCurrent();
  std::vector<float> points;
  for (int i = 0; i < kVerticesPerFrame; ++i) {
    points.push_back(float(std::cos(i * 0.01)) * 1e-3f);
    points.push_back(float(std::sin(i * 0.013)) * 1e-3f);
  }
  cGL2DDC device;
  double direct = 0, through = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < kVerticesPerFrame; ++i)
      glVertex2f(points[2 * i], points[2 * i + 1]);
    glEnd();
    glFinish();
    direct += Seconds(start);
    start = std::chrono::steady_clock::now();
    cDC &dc = device;
    dc.Begin(4);
    for (int i = 0; i < kVerticesPerFrame; ++i)
      dc.Vertex(points[2 * i], points[2 * i + 1], 0);
    dc.End();
    glFinish();
    through += Seconds(start);
  }
  state.SetItemsProcessed(state.iterations() * kVerticesPerFrame * 2);
  // Vertices per second through the device as a share of direct calls (1 = as fast).
  state.counters["device_to_direct"] = direct / through;
}
BENCHMARK(DeviceAgainstDirectImmediateMode)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Scattered boxes at a constant density: the drawing's side grows with the square root of the count.
void Scatter(cAtomList &list, int count)
{
  std::mt19937 random(7);
  const float side = 30 * std::sqrt(float(count));
  std::uniform_real_distribution<float> at(0, side), size(5, 25);
  for (int i = 0; i < count; ++i) {
    const float x = at(random), y = at(random), w = size(random), h = size(random);
    const cVertex2D box[] = {{x, y, 0, 0}, {x + w, y, 0, 0}, {x + w, y + h, 0, 0}, {x, y + h, 0, 0}};
    list.Append(NewPolyg2D(4, box));
  }
}

double SecondsPerElement(int count, int rounds)
{
  cAtomList list;
  Scatter(list, count);
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    std::vector<cVertex2D> out;
    const auto start = std::chrono::steady_clock::now();
    UnionFilledPolygons2D(list, out);
    best = std::min(best, Seconds(start) / count);
    benchmark::DoNotOptimize(out.data());
  }
  return best;
}

void CoveredOutlinesScaling(benchmark::State &state)
{
  double small = 0, large = 0;
  for (auto _ : state) {
    small = SecondsPerElement(500, 5);
    large = SecondsPerElement(5000, 2);
  }
  state.counters["us_per_element_500"] = small * 1e6;
  state.counters["us_per_element_5000"] = large * 1e6;
  state.counters["ratio_5000_to_500"] = large / small;
}
BENCHMARK(CoveredOutlinesScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

// Extent passes over 10,000 chain dimensions of five points, whose layout is rebuilt for every
// extent, against the same pass over polylines through the same points, alternating.
void DimensionExtentsAgainstPolylines(benchmark::State &state)
{
  constexpr int kCount = 10000;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> at(0, 1000), step(1, 20);
  std::vector<std::unique_ptr<cAtomDim2D>> dimensions;
  std::vector<std::unique_ptr<cAtomLine2D>> lines;
  for (int i = 0; i < kCount; ++i) {
    float x = at(random);
    const float y = at(random);
    std::vector<cVertex2D> points;
    for (int k = 0; k < 4; ++k, x += step(random))
      points.push_back({x, y, 0, 0});
    points.push_back({x, y + step(random), 0, 0});
    auto d = std::make_unique<cAtomDim2D>();
    d->points = points;
    dimensions.push_back(std::move(d));
    lines.emplace_back(NewLine2D(int32_t(points.size()), points.data()));
  }
  double dimensionTime = 0, lineTime = 0;
  for (auto _ : state) {
    cExtentBox2D a, b;
    auto start = std::chrono::steady_clock::now();
    for (auto &d : dimensions)
      d->ExtentPoints2D(nullptr, a);
    dimensionTime += Seconds(start);
    start = std::chrono::steady_clock::now();
    for (auto &l : lines)
      l->ExtentPoints2D(nullptr, b);
    lineTime += Seconds(start);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  // Extents per second of dimensions as a share of polylines (1 = as fast).
  state.counters["dimension_to_polyline"] = lineTime / dimensionTime;
}
BENCHMARK(DimensionExtentsAgainstPolylines)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

BENCHMARK_MAIN();
