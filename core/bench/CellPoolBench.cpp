// Benchmarks of the cell pool (the triangle capture's pattern: many 96-byte cells, freed at once)
// against malloc and a std::pmr pool, and kd-tree ray queries over a million triangles.
#include "CellPool.h"
#include "cKdTree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory_resource>
#include <random>
#include <vector>

namespace {

// Shared by the three capture benchmarks: one iteration handles this many cells, and the item
// count is scaled by it, so their rates read as cells per second and compare directly.
constexpr int kCaptureCells = 100000;

// The pool is created, filled and released inside the timed loop, so each iteration pays for
// growing from empty as well as for the release.
void BM_CaptureCellPool(benchmark::State &state)
{
  for (auto _ : state) {
    CellPool pool;
    void *last = nullptr;
    for (int i = 0; i < kCaptureCells; ++i) {
      last = PoolAllocCell(96, pool);
      // Writing a byte makes the cell's memory really get touched; char(i) keeps just the low
      // eight bits of the index.
      static_cast<char *>(last)[0] = char(i);
    }
    benchmark::DoNotOptimize(last);
    PoolFreeAll(pool);
  }
  state.SetItemsProcessed(state.iterations() * kCaptureCells);
}
BENCHMARK(BM_CaptureCellPool);

void BM_CaptureMalloc(benchmark::State &state)
{
  // Allocated once, outside the timing. Malloc has no bulk release, so storing each pointer and
  // walking them to free them is part of the measured cost.
  std::vector<void *> cells(kCaptureCells);
  for (auto _ : state) {
    for (int i = 0; i < kCaptureCells; ++i) {
      cells[size_t(i)] = std::malloc(96);
      static_cast<char *>(cells[size_t(i)])[0] = char(i);
    }
    benchmark::DoNotOptimize(cells.data());
    for (void *cell : cells)
      std::free(cell);
  }
  state.SetItemsProcessed(state.iterations() * kCaptureCells);
}
BENCHMARK(BM_CaptureMalloc);

void BM_CapturePmrPool(benchmark::State &state)
{
  for (auto _ : state) {
    // Scoped to the iteration, so its destructor, and with it the release, is timed too.
    std::pmr::unsynchronized_pool_resource pool;
    void *last = nullptr;
    for (int i = 0; i < kCaptureCells; ++i) {
      last = pool.allocate(96, 8);
      static_cast<char *>(last)[0] = char(i);
    }
    benchmark::DoNotOptimize(last);
  } // the resource frees everything at once
  state.SetItemsProcessed(state.iterations() * kCaptureCells);
}
BENCHMARK(BM_CapturePmrPool);

// Alternating allocation and release (the kd-tree build's list cells).
void BM_ChurnCellPool(benchmark::State &state)
{
  CellPool pool;
  std::vector<void *> live(4096, nullptr);
  std::mt19937 random(1);
  for (void *&cell : live)
    cell = PoolAllocCell(16, pool);
  for (auto _ : state) {
    // The mask works because 4096 is a power of two: a draw of 5000 gives slot 904. The reference
    // puts the new cell back in the slot just emptied, so the live count stays at 4096 between
    // iterations.
    void *&slot = live[random() & 4095];
    Dispose(slot, pool);
    slot = PoolAllocCell(16, pool);
  }
  PoolFreeAll(pool);
}
BENCHMARK(BM_ChurnCellPool);

void BM_ChurnMalloc(benchmark::State &state)
{
  std::vector<void *> live(4096, nullptr);
  // Same seed as the cell pool's churn, so both visit the same sequence of slots.
  std::mt19937 random(1);
  for (void *&cell : live)
    cell = std::malloc(16);
  for (auto _ : state) {
    void *&slot = live[random() & 4095];
    std::free(slot);
    slot = std::malloc(16);
  }
  for (void *cell : live)
    std::free(cell);
}
BENCHMARK(BM_ChurnMalloc);

// A million small triangles scattered in a cube; random rays through it.
void BM_KdTreeQueries1M(benchmark::State &state)
{
  std::mt19937 random(42);
  // Corners lie within 0.5 of the centre on each axis, so a triangle spans at most about 1 unit in
  // a cube 200 wide.
  std::uniform_real_distribution<float> where(-100, 100), size(-0.5f, 0.5f), unit(-1, 1);
  std::vector<CapturedTriangle> triangles(1000000);
  CapturedTriangle *head = nullptr;
  for (CapturedTriangle &t : triangles) {
    t = CapturedTriangle{};
    const float c[3] = {where(random), where(random), where(random)};
    for (auto &vertex : t.p)
      for (int k = 0; k < 3; ++k)
        vertex[k] = c[k] + size(random);
    // Links run through the vector's own elements, last one first; the vector must not be resized
    // while the chain is in use.
    t.next = head, head = &t;
  }
  cKdTree tree;
  if (!tree.Build(head)) {
    state.SkipWithError("build failed");
    return;
  }
  tree.PrepareEdges();
  int64_t hits = 0;
  for (auto _ : state) {
    KdRay ray{};
    float len = 0;
    for (int k = 0; k < 3; ++k) {
      ray.origin[k] = 150 * unit(random);
      // Origin plus direction is a point within 50 of the centre on each axis: origin 120 and a
      // draw of 0.2 give -110, aiming at 10. Rays therefore head for the inner part of the cloud.
      ray.direction[k] = -ray.origin[k] + 50 * unit(random);
      len += ray.direction[k] * ray.direction[k];
    }
    // len still holds the squared length here, hence the root. Making the ray is timed along with
    // the query.
    for (float &d : ray.direction)
      d /= std::sqrt(len);
    CapturedTriangle *hit = nullptr;
    float t = 1e30f, u, v;
    hits += tree.TraceRay(ray, hit, t, u, v);
  }
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
  state.counters["leaves"] = tree.LeafCount();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KdTreeQueries1M)->Unit(benchmark::kMicrosecond);

} // namespace
