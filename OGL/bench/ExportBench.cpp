// Benchmark: the OBJ export (drawing mode 16) of a 1000 x 1000 grid whose quads arrive in scan
// order against the same quads shuffled, measured in one run; the welding must not degrade on
// sorted input (ratio scan / shuffled, goal at most 2).
#include "DrawModes.h"
#include "cAtom3D.h"
#include "cGlTrapCall.h"
#include "cGlTrapOBJ.h"
#include "cMemArc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kGrid = 1000;

// Draws the grid's quads in the order of `cells` (cell = row * kGrid + column).
class cGridElement : public cAtom3D {
public:
  explicit cGridElement(std::vector<int32_t> cells) : cells(std::move(cells)) {}
  int32_t TypeId() const override { return 1000; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void Draw(uint32_t) override
  {
    cGlTrapCall *trap = CurrentTrap;
    if (!trap->BeginElement(this))
      return;
    trap->SetMaterial(&material, false);
    const float n[3] = {0, 0, 1};
    trap->Normal(n);
    trap->BeginQuads();
    for (int32_t cell : cells) {
      const double x = cell % kGrid, y = cell / kGrid;
      trap->TexCoord(x / kGrid, y / kGrid);
      trap->Vertex3d(x, y, 0, false);
      trap->Vertex3d(x + 1, y, 0, false);
      trap->Vertex3d(x + 1, y + 1, 0, false);
      trap->Vertex3d(x, y + 1, 0, false);
    }
    trap->End();
  }
  std::vector<int32_t> cells;
};

double ExportSeconds(cGridElement &grid)
{
  RegisterOglDrawModes();
  cMemArc obj, mtl;
  cObjOutputs outputs{&obj, &mtl};
  const auto start = std::chrono::steady_clock::now();
  SetDrawMode(16, 0, &outputs);
  grid.Draw(0);
  SetDrawMode(16); // ends the export: the text is written
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(obj.Size());
  return seconds;
}

void ObjExportScanAgainstShuffled(benchmark::State &state)
{
  std::vector<int32_t> scan(kGrid * kGrid);
  for (int32_t i = 0; i < kGrid * kGrid; ++i)
    scan[i] = i;
  std::vector<int32_t> shuffled = scan;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(2024));
  cGridElement scanGrid(std::move(scan)), shuffledGrid(std::move(shuffled));
  double scanSeconds = 0, shuffledSeconds = 0;
  for (auto _ : state) {
    scanSeconds = ExportSeconds(scanGrid);
    shuffledSeconds = ExportSeconds(shuffledGrid);
  }
  state.counters["scan_s"] = scanSeconds;
  state.counters["shuffled_s"] = shuffledSeconds;
  state.counters["ratio_scan_to_shuffled"] = scanSeconds / shuffledSeconds;
  std::printf("OBJ export of a %d x %d grid: scan order %.3f s, shuffled %.3f s, ratio %.2f (goal <= 2)\n", kGrid,
              kGrid, scanSeconds, shuffledSeconds, scanSeconds / shuffledSeconds);
  std::fflush(stdout);
}
BENCHMARK(ObjExportScanAgainstShuffled)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
