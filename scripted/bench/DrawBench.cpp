// 10,000 drawn elements (LUA3D: a box, a 24-sided cylinder and a capped 8-point prism each) against
// 30,000 plain box, cylinder and prism elements of that geometry: drawn shaded (mode 6) into a
// headless 800 x 600 frame, and into a trap that only counts what it receives. The ratios are the
// plain elements' time over the LUA3D elements' time (goal >= 0.7: the replay costs little more
// than the primitives it emits).
#include "DrawModes.h"
#include "Elements3D.h"
#include "HeadlessGl.h"
#include "LuaAtom.h"
#include "ProgramFolder.h"
#include "ScriptedElements.h"
#include "cAtomList.h"
#include "cAtomLua3D.h"
#include "cGlTrapCall.h"
#include "cLua.h"
#include "cVIEW_PARAM3D.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// kCount / kRow gives 100 rows of 100 places, a square grid that the projection below is sized
// for.
constexpr int kCount = 10000, kRow = 100, kWidth = 800, kHeight = 600;

// The push and pop keep the cylinder's scale and shift away from the prism, which gets its own
// lift from transZ. The 16 numbers of arrayXY are the x, y pairs of the 8 outline points.
const char *kDefinition = R"(
Trio = { OnDraw = function(o, s)
  o:drawPara('z')
  o:push() o:scale(1, 0.5, 0.5) o:trans(0, 0.5, 1.5) o:drawCylinder('c') o:pop()
  local a = o:arrayXY({0, 0, 0.5, -0.2, 1, 0, 1.2, 0.5, 1, 1, 0.5, 1.2, 0, 1, -0.2, 0.5})
  o:transZ(2.5) o:drawPrism(a, 'lc', 1)
end }
)";

// The plain elements of one place, made by the scripts' constructors.
const char *kPlain = R"(
local x, y = ...
return Atom('BOX3D', {x, y, 0}, {1, 1, 1}),
  Atom('CYLINDER3D', {x, y + 0.5, 1.5}, {x + 1, y + 0.5, 1.5}, 0.5),
  Atom('PRISM3D', {{x, y, 2.5}, {x + 0.5, y - 0.2, 2.5}, {x + 1, y, 2.5}, {x + 1.2, y + 0.5, 2.5}, {x + 1, y + 1, 2.5},
    {x + 0.5, y + 1.2, 2.5}, {x, y + 1, 2.5}, {x - 0.2, y + 0.5, 2.5}, {x - 0.2, y + 0.5, 3.5}})
)";

// Counts the vertices it receives and draws nothing.
class cCountingTrap : public cGlTrapCall {
public:
  // Reset by the caller before each pass. Indexed draws add their index count, so a vertex shared
  // by several triangles counts once per use.
  int64_t vertices = 0;
  bool BeginElement(cAtom *) override { return true; }
  void LoadIdentity() override {}
  void LoadMatrix(const double *) override {}
  void MultMatrix(const double *) override {}
  void Translate(double, double, double) override {}
  void Scale(double, double, double) override {}
  void PushMatrix() override {}
  void PopMatrix() override {}
  void SetVertexArray(const cInterleavedArray &) override {}
  void DrawElements(int32_t, int32_t count, const uint32_t *) override { vertices += count; }
  void DrawArrays(int32_t, int32_t, int32_t count) override { vertices += count; }
  void BeginLineLoop() override {}
  void BeginPoints() override {}
  void BeginLines() override {}
  void BeginLineStrip() override {}
  void BeginTriangles() override {}
  void BeginTriangleFan() override {}
  void BeginContour() override {}
  void BeginTriangleStrip() override {}
  void BeginQuadStrip() override {}
  void BeginQuads() override {}
  void BeginPolygon() override {}
  void End() override {}
  void VertexEdge(const float *, bool) override { ++vertices; }
  void Vertex3fv(const float *) override { ++vertices; }
  void Vertex3d(double, double, double, bool) override { ++vertices; }
  void Normal(const float *) override {}
  void TexCoord(double, double) override {}
  void SetTexGenPlanes(const float *, const float *) override {}
  void SetMaterial(const cColor3D *, bool) override {}
  void EnableTexture(bool) override {}
  void SetTwoSided(bool) override {}
  void SetFrontFaceCW(bool) override {}
  void Color(double, double, double) override {}
};

// Returns the shortest wall-clock time of the runs in seconds, so that a run slowed by other work
// on the machine does not set the result. With runs at 0 it would return the 1e30 start value.
double Best(int runs, const std::function<void()> &f)
{
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Builds the same grid twice, as clones of one compiled LUA3D element and as plain elements from a
// Lua chunk, then times both lists shaded and through the counting trap. The GL context comes
// first because the drawing below needs it current, and the registrations precede the first
// element made.
void DrawnAgainstPlain(benchmark::State &state)
{
  std::string error;
  auto gl = mdlt::cHeadlessGl::Create({kWidth, kHeight, 0}, &error);
  if (!gl) {
    state.SkipWithError(("no headless OpenGL context: " + error).c_str());
    return;
  }
  gl->MakeCurrent();
  RegisterOglDrawModes();
  RegisterElements3D();
  InstallElementScriptHost();
  InstallScriptedElements();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "scripted-draw-bench";
  std::filesystem::create_directories(folder / "bench");
  // The temporary stream is closed at the end of this statement, so the definition is fully on
  // disk before Compile looks for it.
  std::ofstream(folder / "bench" / "trio.LUA") << kDefinition;
  SetProgramFolder(folder.string());

  // The cylinders tessellate by their size on screen: a view in which a plain one takes 24 sides.
  Matrix3DIdentity(CurrentViewMatrices.clip);
  Matrix3DScale(CurrentViewMatrices.clip, 0.06, 0.06, 0.06);

  cAtomList drawn, plain;
  cAtomLua3D first;
  first.definitionFile = "bench/trio";
  first.typeName = "Trio";
  // Compiled once before the loop, so the definition is not compiled again for each of the 10,000
  // clones.
  first.Compile();
  cLua lua;
  lua.Open(0xFFFF);
  lua_State *L = lua.State();
  for (int k = 0; k < kCount; ++k) {
    // Integer division gives the row: k = 250 lands at x = 100, y = 4. The shapes reach from -0.2
    // to 1.2 around their place, so a spacing of 2 keeps neighbours apart.
    const double x = 2.0 * (k % kRow), y = 2.0 * (k / kRow);
    auto *e = static_cast<cAtomLua3D *>(first.Clone());
    // A clone is placed through its matrix, whereas the plain elements get x and y built into
    // their coordinates.
    Matrix3DTranslate(e->m_matrix, x, y, 0);
    drawn.Append(e);
    luaL_loadstring(L, kPlain);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    // The stack was empty before the chunk was loaded, and the call removes the chunk and its two
    // arguments, so the three elements lie at indices 1 to 3.
    if (lua_pcall(L, 2, 3, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      return;
    }
    for (int i = 1; i <= 3; ++i)
      if (cAtom *a = LuaToAtom(L, i))
        plain.Append(a);
    // Empties the stack for the next place, since the loop above reads its results at fixed
    // indices.
    lua_settop(L, 0);
  }

  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The last place is at 198, 198 and its shapes end at 199.2, so a range of -2 to 202 shows the
  // whole grid with a margin.
  glOrtho(-2, 2 * kRow + 2, -2, 2 * kRow + 2, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  double shadedDrawn = 0, shadedPlain = 0, countedDrawn = 0, countedPlain = 0;
  int64_t verticesDrawn = 0, verticesPlain = 0;
  for (auto _ : state) {
    auto shaded = [](cAtomList &list) {
      return Best(5, [&] {
        SetDrawMode(6);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        list.Draw(0);
        // Waits for the rendering to finish inside the timed run; otherwise the clock could stop
        // while commands were still queued.
        glFinish();
      });
    };
    shadedDrawn = shaded(drawn);
    shadedPlain = shaded(plain);
    SetDrawMode(0);
    cCountingTrap counter;
    // The counter lives in this loop body, so the previous trap is put back below before the
    // counter goes out of scope.
    cGlTrapCall *previous = CurrentTrap;
    CurrentTrap = &counter;
    auto counted = [&](cAtomList &list, int64_t &vertices) {
      const double t = Best(5, [&] {
        // Cleared in each run, so the figure kept afterwards is the count of one pass and not the
        // sum of five.
        counter.vertices = 0;
        list.Draw(0);
      });
      vertices = counter.vertices;
      return t;
    };
    countedDrawn = counted(drawn, verticesDrawn);
    countedPlain = counted(plain, verticesPlain);
    CurrentTrap = previous;
  }
  // Plain time over LUA3D time, so higher is better for LUA3D: 0.07 s against 0.10 s gives 0.7,
  // the goal.
  state.counters["shaded_ratio"] = shadedPlain / shadedDrawn;
  state.counters["counted_ratio"] = countedPlain / countedDrawn;
  std::printf("%d LUA3D elements (%zu words each) against %d plain elements:\n"
              "  shaded 800 x 600: LUA3D %.4f s, plain %.4f s, ratio plain/LUA3D %.2f (goal >= 0.7)\n"
              "  counting trap: LUA3D %.4f s (%lld vertices), plain %.4f s (%lld vertices), ratio %.2f (goal >= 0.7)\n",
              kCount, first.program.size(), int(plain.Count()), shadedDrawn, shadedPlain, shadedPlain / shadedDrawn,
              countedDrawn, static_cast<long long>(verticesDrawn), countedPlain, static_cast<long long>(verticesPlain),
              countedPlain / countedDrawn);
  // Both lists are emptied while the GL context and the Lua state, locals of this function, still
  // exist.
  drawn.DeleteAll();
  plain.DeleteAll();
  std::filesystem::remove_all(folder);
}
// One iteration is enough because the body repeats each measurement five times itself; left to
// choose, the library could run the whole set again and again.
BENCHMARK(DrawnAgainstPlain)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
