// 1,000 window frames rebuilt by their module (LOBJ3D, the OnTransfo event: a flat and a smooth
// moulding, jambs, a glass pane, glazing bars vertex by vertex and a holed round panel, about
// 2,000 vertices each), against the same meshes built by calling the commands' C++ code and the
// face adder directly. The ratio is the direct time over the scripted time (goal >= 0.5: the
// script costs at most as much as the geometry it builds). The scripted time is split into the
// event's Lua state, the module's load (kept bytecode, the module's body), the geometry (the
// direct time) and the rest, spent in Lua and the method calls.
#include "LuaAtom.h"
#include "LuaObj3DBuilder.h"
#include "ProgramFolder.h"
#include "ScriptedElements.h"
#include "cAtomLuaObj3D.h"
#include "cLua.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kFrames = 1000;
constexpr int kFlat = 64, kSmooth = 40, kBars = 40, kRound = 200;
constexpr double kPi = 3.14159265358979323846;

// The profile formulas of both sides (computed in doubles, read as floats).
std::array<float, 2> FlatPoint(int i) { return {float(0.00125 * i), float(0.01 * std::sin(i * 0.3))}; }
std::array<float, 2> SmoothPoint(int i) { return {float(0.08 + 0.00075 * i), float(0.008 * std::cos(i * 0.2))}; }

const char *kModule = R"(
local frame = {}
function frame.OnTransfo(e)
  e:clear()
  local flat, smooth = {}, {}
  for i = 0, 63 do flat[i + 1] = {0.00125 * i, 0.01 * math.sin(i * 0.3)} end
  for i = 0, 39 do smooth[i + 1] = {0.08 + 0.00075 * i, 0.008 * math.cos(i * 0.2)} end
  e:call("border-flat-xz", flat)
  e:call("border-smooth-xz", smooth)
  e:call("vert-jamb", 0.11, 0, 0.02, 0.01)
  e:call("rectangle", {0.13, 0.13, 0}, 0.74, 0.74)
  e:normal(0, 0, 1)
  for i = 1, 40 do
    local x = 0.1 + 0.019 * i
    local a = e:vertex(x, 0.13, 0.005)
    local b = e:vertex(x + 0.004, 0.13, 0.005)
    local c = e:vertex(x + 0.004, 0.87, 0.005)
    local d = e:vertex(x, 0.87, 0.005)
    e:face("q", {a, b, c, d})
  end
  e:Begin("P")
  for i = 0, 199 do local t = i * math.pi / 100 e:pd(0.5 + 0.3 * math.cos(t), 0.5 + 0.3 * math.sin(t)) end
  e:pu(0.5 + 0.1, 0.5)
  for i = 1, 199 do local t = -i * math.pi / 100 e:pd(0.5 + 0.1 * math.cos(t), 0.5 + 0.1 * math.sin(t)) end
  e:End()
end
return {frame = frame}
)";

// One frame through the commands' C++ code, as the module builds it (size 1 x 1 x 1).
void BuildDirect(cObj3DParts &mesh)
{
  mesh.vertices.clear();
  mesh.faces.clear();
  mesh.attractors.clear();
  mesh.colourStock.clear();
  mesh.variables.clear();
  mesh.currentColour = -1;
  cObj3DView parts{mesh.vertices,      mesh.faces,     mesh.colourStock, mesh.attractors,
                   mesh.currentColour, mesh.variables, mesh.flags};
  ResetObj3DBuilder();
  const float size[3] = {1, 1, 1};
  std::vector<std::array<float, 2>> flat, smooth;
  for (int i = 0; i < kFlat; ++i)
    flat.push_back(FlatPoint(i));
  for (int i = 0; i < kSmooth; ++i)
    smooth.push_back(SmoothPoint(i));
  LuaObj3DBorderFlatXZ(parts, size, flat);
  LuaObj3DBorderSmoothXZ(parts, size, smooth);
  LuaObj3DVertJamb(parts, size, 0.11f, 0, 0.02f, 0.01f);
  const float corner[3] = {0.13f, 0.13f, 0};
  Obj3DRectangle(parts, corner, 0.74f, 0.74f);
  cObj3DBuildState &b = Obj3DBuild();
  b.normal[0] = 0, b.normal[1] = 0, b.normal[2] = 1;
  for (int i = 1; i <= kBars; ++i) {
    const double x = 0.1 + 0.019 * i;
    const float q[4][3] = {{float(x), 0.13f, 0.005f},
                           {float(x + 0.004), 0.13f, 0.005f},
                           {float(x + 0.004), 0.87f, 0.005f},
                           {float(x), 0.87f, 0.005f}};
    std::vector<int32_t> quad;
    for (const auto &p : q)
      quad.push_back(Obj3DVertex(parts, p) + 1);
    Obj3DCloseFace(parts, 7, quad);
  }
  std::vector<int32_t> contour;
  for (int i = 0; i < kRound; ++i) {
    const double t = i * kPi / 100;
    const float p[3] = {float(0.5 + 0.3 * std::cos(t)), float(0.5 + 0.3 * std::sin(t)), 0};
    contour.push_back(Obj3DVertex(parts, p) + 1);
  }
  const float start[3] = {float(0.5 + 0.1), 0.5f, 0};
  contour.push_back(-(Obj3DVertex(parts, start) + 1));
  for (int i = 1; i < kRound; ++i) {
    const double t = -i * kPi / 100;
    const float p[3] = {float(0.5 + 0.1 * std::cos(t)), float(0.5 + 0.1 * std::sin(t)), 0};
    contour.push_back(Obj3DVertex(parts, p) + 1);
  }
  Obj3DCloseFace(parts, -9, contour);
}

// Processor time of this thread: the sides are compared on what they cost, whatever else runs on
// the machine.
double ThreadSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double Best(int runs, const std::function<void()> &f)
{
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const double start = ThreadSeconds();
    f();
    best = std::min(best, ThreadSeconds() - start);
  }
  return best;
}

bool SameVertices(const std::vector<cMultiVertex3D> &a, const std::vector<cMultiVertex3D> &b)
{
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z)
      return false;
  return true;
}

void ScriptedAgainstDirect(benchmark::State &state)
{
  InstallElementScriptHost();
  InstallScriptedElements();
  // A folder of this run's own: runs at once would otherwise remove each other's module.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("scripted-obj3d-bench-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "bench");
  std::ofstream(folder / "bench" / "frame.LUA") << kModule;
  // A program folder as a studio finds it: written well before (a module path found is kept only
  // once the folder has not changed for a second).
  const auto written = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto &p : {folder, folder / "bench", folder / "bench" / "frame.LUA"})
    std::filesystem::last_write_time(p, written);
  SetProgramFolder(folder.string());
  ClearModuleCache();

  std::vector<std::unique_ptr<cAtomLuaObj3D>> frames;
  for (int k = 0; k < kFrames; ++k)
    frames.emplace_back(cAtomLuaObj3D::Create("bench/frame", "frame", nullptr));
  std::vector<cObj3DParts> direct(kFrames);

  // Both sides build the same mesh.
  LuaClearLastError();
  frames[0]->CallOnTransfo();
  BuildDirect(direct[0]);
  if (frames[0]->vertices.empty() || !SameVertices(frames[0]->vertices, direct[0].vertices) ||
      frames[0]->faces.size() != direct[0].faces.size()) {
    state.SkipWithError(("the two sides differ: " + std::to_string(frames[0]->vertices.size()) + " and " +
                         std::to_string(direct[0].vertices.size()) + " vertices, " +
                         std::to_string(frames[0]->faces.size()) + " and " + std::to_string(direct[0].faces.size()) +
                         " faces; " + LuaLastError())
                            .c_str());
    frames.clear();
    std::filesystem::remove_all(folder);
    return;
  }

  // The element's own lines (traced only under tools.setDebug).
  static const cModuleEventTexts kTexts{
      "Call function '%s(atom)' for '%s' in '%s'", "The module '%s' must return a table of available objects tables.",
      "Field '%s' absent in returned interface table '%s'\n",
      "Lua object in file '%s': type '%s' : %s(...) function not found\n"};
  double scripted = 0, geometry = 0, stateOnly = 0, withLoad = 0;
  for (auto _ : state) {
    // The two sides by turns, the quickest of each: a busy spell of the machine then falls on
    // one round of both rather than on all the rounds of one side.
    scripted = geometry = 1e30;
    for (int round = 0; round < 5; ++round) {
      scripted = std::min(scripted, Best(1, [&] {
                            for (auto &e : frames)
                              e->CallOnTransfo();
                          }));
      geometry = std::min(geometry, Best(1, [&] {
                            for (auto &mesh : direct)
                              BuildDirect(mesh);
                          }));
    }
    stateOnly = Best(3, [&] {
      for (int k = 0; k < kFrames; ++k) {
        cScriptBudget budget(kObj3DEventInstructions);
        cLua lua;
        budget.Open(lua);
      }
    });
    withLoad = Best(3, [&] {
      for (int k = 0; k < kFrames; ++k) {
        cScriptBudget budget(kObj3DEventInstructions);
        cLua lua;
        budget.Open(lua);
        PushModuleEvent(lua, "bench/frame", "frame", "OnTransfo", kTexts);
      }
    });
  }
  // Every rebuild must have built its frame: a failed event is quick and kept the last mesh.
  const std::string failure = LuaLastError();
  if (!failure.empty()) {
    state.SkipWithError(("a rebuild failed: " + failure).c_str());
    std::filesystem::remove_all(folder);
    return;
  }
  const double load = std::max(0.0, withLoad - stateOnly);
  const double luaShare = std::max(0.0, scripted - stateOnly - load - geometry);
  const double ratio = geometry / scripted;
  state.counters["ratio"] = ratio;
  auto share = [&](double t) { return 100 * t / scripted; };
  std::printf("%d window frames (%zu vertices, %zu faces each):\n"
              "  rebuilt by the module %.4f s, built directly %.4f s, ratio direct/scripted %.2f (goal >= 0.5)\n"
              "  shares of the scripted time: state %.1f %%, module load %.1f %%, Lua and method calls %.1f %%, "
              "geometry %.1f %%\n",
              kFrames, frames[0]->vertices.size(), frames[0]->faces.size(), scripted, geometry, ratio,
              share(stateOnly), share(load), share(luaShare), share(geometry));
  frames.clear();
  std::filesystem::remove_all(folder);
}
BENCHMARK(ScriptedAgainstDirect)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
