// Benchmarks of the capture modes, in one run: 1M triangles drawn through the shaded mode (6) at
// 800 x 600 against the same drawing captured as triangles (11), as macro primitives (12) and
// handed to a receiver (17); and the macro's welding of a 1000 x 1000 grid in scan order against
// the same points shuffled.
#include "DrawModes.h"
#include "HeadlessGl.h"
#include "cColor3D.h"
#include "cGlFunc.h"
#include "cGlMacro.h"
#include "cGlTrapCall.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <functional>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Points per side, not cells: 708 points enclose 707 cells, so the loops stop at y + 1 < kSide and
// the exact count is 2 x 707 x 707 = 999,698 triangles.
constexpr int kSide = 708; // 2 x 707^2 ≈ 1M triangles
constexpr int kWidth = 800, kHeight = 600;

class cTriangleGrid : public cAtom {
public:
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
    trap->BeginTriangles();
    // 600 / 708 is about 0.85, so the 707 cells span about 599 units each way and stay inside the
    // 800 x 600 projection of the benchmark, where one unit is one pixel.
    const float step = float(kHeight) / kSide;
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x) {
        const float x0 = x * step, y0 = y * step, x1 = x0 + step, y1 = y0 + step;
        const float a[3] = {x0, y0, 0}, b[3] = {x1, y0, 0}, c[3] = {x1, y1, 0}, d[3] = {x0, y1, 0};
        // Both halves of the cell share the diagonal a-c and run counterclockwise seen from +z, in
        // agreement with the normal.
        trap->Vertex3fv(a), trap->Vertex3fv(b), trap->Vertex3fv(c);
        trap->Vertex3fv(a), trap->Vertex3fv(c), trap->Vertex3fv(d);
      }
    trap->End();
  }
  cColor3D material;
};

// Global because the receiver is a plain function pointer with no state of its own; it is reset
// before each mode 17 drawing, so the count belongs to one drawing.
int64_t g_delivered = 0;
void CountDelivery(GlFuncAccess *) { ++g_delivered; }

// Wall time of one call on a monotonic clock, so a change of the system time cannot distort it;
// whatever f destroys before it returns is counted too.
double Seconds(const std::function<void()> &f)
{
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CaptureAgainstDrawing(benchmark::State &state)
{
  std::string error;
  auto gl = mdlt::cHeadlessGl::Create({kWidth, kHeight, 0}, &error);
  if (!gl) {
    state.SkipWithError(("no headless OpenGL context: " + error).c_str());
    return;
  }
  gl->MakeCurrent();
  RegisterOglDrawModes();
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  cTriangleGrid grid;
  const double triangles = 2.0 * (kSide - 1) * (kSide - 1);
  double drawn = 0, captured = 0, macro = 0, function = 0;
  for (auto _ : state) {
    drawn = Seconds([&] {
      SetDrawMode(6);
      grid.Draw(0);
      // Waits until OpenGL has carried out the drawing; without it the time could cover little
      // more than handing over the commands.
      glFinish();
    });
    captured = Seconds([&] {
      SetDrawMode(11);
      grid.Draw(0);
      benchmark::DoNotOptimize(CurrentTrap->TakeTriangles());
    });
    macro = Seconds([&] {
      SetDrawMode(12, 1);
      grid.Draw(0);
      // The pointer takes ownership of the macro, which is freed at the end of the lambda, inside
      // the timed stretch.
      std::unique_ptr<cGlMacro> m(CurrentTrap->TakeMacro());
      benchmark::DoNotOptimize(m->VertexCount());
    });
    g_delivered = 0;
    function = Seconds([&] {
      SetDrawMode(17, 0, reinterpret_cast<void *>(&CountDelivery));
      grid.Draw(0);
    });
    SetDrawMode(0);
  }
  state.counters["mode6_tri_per_s"] = triangles / drawn;
  state.counters["mode11_tri_per_s"] = triangles / captured;
  state.counters["mode12_tri_per_s"] = triangles / macro;
  state.counters["mode17_tri_per_s"] = triangles / function;
  // Above 1 the capture is the faster one: 0.4 s drawn against 0.2 s captured gives 2.
  state.counters["mode11_over_mode6"] = drawn / captured;
  std::printf("capture of %.0f triangles: mode 6 %.3f s, mode 11 %.3f s (%.2fx), mode 12 %.3f s, mode 17 %.3f s "
              "(%lld deliveries)\n",
              triangles, drawn, captured, drawn / captured, macro, function, static_cast<long long>(g_delivered));
}
BENCHMARK(CaptureAgainstDrawing)->Iterations(1)->Unit(benchmark::kMillisecond);

void WeldScanAgainstShuffled(benchmark::State &state)
{
  constexpr int kGrid = 1000;
  std::vector<std::array<float, 3>> points;
  points.reserve(size_t(kGrid) * kGrid);
  // The million points are all distinct, with x and y from 1 to 10.99; both runs weld the same set
  // and differ only in the order of arrival.
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x)
      points.push_back({float(x) * 0.01f + 1, float(y) * 0.01f + 1, 0});
  auto shuffled = points;
  // The fixed seed gives the same shuffled order in each run of the program.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  auto weld = [](const std::vector<std::array<float, 3>> &input) {
    return Seconds([&] {
      // Building, closing, finalising and destroying the macro all fall inside the time.
      cGlMacro macro;
      macro.BeginRecord(kMacroLineStrip, 0);
      for (const auto &p : input)
        macro.AddVertex(p.data(), 0);
      macro.CloseRecord();
      macro.Finalise();
      benchmark::DoNotOptimize(macro.VertexCount());
    });
  };
  double scan = 0, random = 0;
  for (auto _ : state) {
    scan = weld(points);
    random = weld(shuffled);
  }
  state.counters["scan_over_shuffled"] = scan / random;
  std::printf("weld of a %d x %d grid: scan order %.3f s, shuffled %.3f s, ratio %.2f\n", kGrid, kGrid, scan, random,
              scan / random);
}
BENCHMARK(WeldScanAgainstShuffled)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
