// Benchmarks: the multi-pass pictures of a 3D view at 800 x 600 over 10,000 triangles (hidden-line,
// shaded in one pass and jittered, photo with 1 and 3 lights and 0 and 10 mirrors, artistic), and
// the artistic renderer's pixel loops on one thread against all.
#include "ArtRender.h"
#include "AtomTypes.h"
#include "DrawModes.h"
#include "GlBackend.h"
#include "PhotoRender.h"
#include "ProgramSettings.h"
#include "SceneLighting.h"
#include "cAtom3D.h"
#include "cAtomList.h"
#include "cColor3D.h"
#include "cVIEW_PARAM3D.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600;

// A grid of 10,000 triangles over a wavy floor, drawn through the current drawing mode.
class cMeshElement : public cAtom3D {
public:
  // The type decides the element's role: with ATOM_POLYG3D the bench lighting reports it as a
  // mirror, while the geometry drawn stays the same.
  explicit cMeshElement(int32_t type = 1000) : type(type)
  {
    material.r = 180, material.g = 150, material.b = 120, material.a = 255;
    material.SetShininess(0.5f);
  }
  int32_t TypeId() const override { return type; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  cColor3D *GetColor() override { return &material; }
  void Draw(uint32_t) override
  {
    cGlTrapCall *trap = CurrentTrap;
    if (!trap->BeginElement(this))
      return;
    trap->SetMaterial(&material, false);
    const float n[3] = {0, 1, 0};
    trap->Normal(n);
    for (int row = 0; row < 50; ++row) { // 50 strips of 100 quads: 10,000 triangles
      // One strip has 101 columns of 2 points, 202 vertices, and so 200 triangles; 50 strips make
      // the 10,000.
      trap->BeginTriangleStrip();
      for (int col = 0; col <= 100; ++col)
        for (int k = 0; k < 2; ++k) {
          // k picks the strip's near or far edge. The far edge of one row and the near edge of the
          // next use the same row + k, so neighbouring strips meet without a gap; x and z both run
          // from -5 to 5.
          const float x = -5 + col * 0.1f, z = -5 + (row + k) * 0.2f;
          // The height swings between 0.7 and 1.3, while the single upward normal set above serves
          // every vertex.
          const float p[3] = {x, 1.0f + 0.3f * float(std::sin(x * 2) * std::cos(z * 2)), z};
          trap->Vertex3fv(p);
        }
      trap->End();
    }
  }
  int32_t type;
  cColor3D material;
};

// Only a position to be read by cBenchLighting, which recognises the element by its type id.
class cLight : public cAtom3D {
public:
  explicit cLight(cVector3D p) : position(p) {}
  int32_t TypeId() const override { return ATOM_SPOT3D; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  cVector3D position;
};

class cBenchLighting : public cSceneLighting {
public:
  bool IsLight(const cAtom &e) const override { return e.TypeId() == ATOM_SPOT3D; }
  // Answers false for an element that is no cLight and leaves the OpenGL state alone; otherwise
  // light n is set and switched on, n = 2 being GL_LIGHT2.
  bool SetupLight(cAtom &e, int32_t n) override
  {
    auto *light = dynamic_cast<cLight *>(&e);
    if (!light)
      return false;
    // The fourth value 1 makes it a light at a point, not a direction. OpenGL transforms the
    // position by the modelview matrix current at this call, so the camera must be loaded before
    // it.
    const float position[4] = {light->position.x, light->position.y, light->position.z, 1};
    glLightfv(GLenum(GL_LIGHT0 + n), GL_POSITION, position);
    glEnable(GLenum(GL_LIGHT0 + n));
    return true;
  }
  // No default lights, sky or scenery: the scene is lit just by the cLight elements that Bench
  // appends, which keeps the number of lights equal to the benchmark's argument.
  int32_t SetupDefaultLights(const cMatrix3D &) override { return 0; }
  bool DrawSky(cAtom &, const cVIEW_PARAM3D &) override { return false; }
  bool PlaceScenery(cAtom &, float, float, float) override { return false; }
  std::vector<cAtom *> DefaultLightElements(const cMatrix3D &) override { return {}; }
  bool LightPosition(const cAtom &e, float out[3]) const override
  {
    auto *light = dynamic_cast<const cLight *>(&e);
    if (!light)
      return false;
    out[0] = light->position.x, out[1] = light->position.y, out[2] = light->position.z;
    return true;
  }
  bool LightShadowSource(const cAtom &e, int32_t &flags, float &radius) const override
  {
    flags = 0;
    radius = 0.3f;
    return e.TypeId() == ATOM_SPOT3D;
  }
  // Reports a fixed four-cornered face through (0, 0, -6) looking along +z, whatever the mesh
  // draws; all mirrors therefore lie in one plane. A mesh of another type is refused.
  bool MirrorFace(const cAtom &e, int32_t &count, float normal[3], float first[3]) const override
  {
    auto *mesh = dynamic_cast<const cMeshElement *>(&e);
    if (!mesh || mesh->type != ATOM_POLYG3D)
      return false;
    count = 4;
    normal[0] = 0, normal[1] = 0, normal[2] = 1;
    first[0] = 0, first[1] = 0, first[2] = -6;
    return true;
  }
};

// Members are destroyed in reverse order, so the lists and their contents go before the context,
// which is declared first for that reason to hold.
struct cBench {
  std::unique_ptr<mdlt::cGlRenderContext> context;
  cBenchLighting lighting;
  cAtomList main, aux;
  cVIEW_PARAM3D camera;
};

// Never asks for a stop, so a timed picture is not cut short from here.
class cNoKeys : public cRenderProgress {
public:
  bool StopRequested() override { return false; }
  void WaitCursor(bool) override {}
};

// Builds a fresh context and scene and answers null when there is no context. The pointer holds
// only until the next call, which deletes the bench behind it.
cBench *Bench(int lights, int mirrors)
{
  // Kept to the end of the process and never destroyed there: the OpenGL back end's own statics
  // may already be gone then.
  static cBench *bench = nullptr;
  static cNoKeys noKeys;
  delete bench;
  bench = new cBench;
  mdlt::GlContextRequest request;
  request.width = kWidth;
  request.height = kHeight;
  request.stencil = true;
  request.accumBits = 64;
  std::string error;
  bench->context = mdlt::GlBackend().CreateContext(request, &error);
  if (!bench->context || !bench->context->MakeCurrent()) {
    std::fprintf(stderr, "no OpenGL context: %s\n", error.c_str());
    return nullptr;
  }
  RegisterOglDrawModes();
  glViewport(0, 0, kWidth, kHeight);
  // The lighting object belongs to the bench just built, so it has to be registered anew on each
  // call.
  SetSceneLighting(&bench->lighting);
  SetRenderProgress(&noKeys);
  bench->main.Append(new cMeshElement);
  // Lights stand at x = -3, 0 and 3 in turn, 8 units up; a single light is the one at -3.
  for (int i = 0; i < lights; ++i)
    bench->main.Append(new cLight({-3.0f + 3 * i, 8, 2}));
  // Each mirror is a whole mesh of its own: with 10 mirrors the list holds 11 meshes, or 110,000
  // triangles.
  for (int i = 0; i < mirrors; ++i) {
    auto *mirror = new cMeshElement(ATOM_POLYG3D);
    mirror->material.SetReflect(0.8f);
    bench->main.Append(mirror);
  }
  cVIEW_PARAM3D &c = bench->camera;
  c.kind = kViewPerspective;
  c.target[0] = c.target[1] = c.target[2] = 0;
  c.distance = 14;
  c.zoom = 0.05f;
  Matrix3DRotateX(c.rotation, 0.5);
  // Written in both cases because the setting outlives the bench: a run without mirrors must clear
  // the 0x10 of an earlier one.
  ProgramSettings().renderingQualityMask = mirrors ? 0x10 : 0;
  return bench;
}

void HiddenLine(benchmark::State &state)
{
  cBench *b = Bench(1, 0);
  if (!b)
    return state.SkipWithError("no context");
  for (auto _ : state) {
    DrawHiddenLineScene(&b->main, &b->aux, b->camera, 0, nullptr);
    // Makes each iteration pay for its own picture instead of leaving queued commands to the next.
    glFinish();
  }
}
BENCHMARK(HiddenLine)->Unit(benchmark::kMillisecond)->Iterations(3);

// Argument: 0 one pass, else the jittered series (4 passes).
void Shaded(benchmark::State &state)
{
  cBench *b = Bench(1, 0);
  if (!b)
    return state.SkipWithError("no context");
  // Set for both arguments, though the single pass is chosen by the zero mask handed over below.
  ProgramSettings().animationAAPasses = 4;
  for (auto _ : state) {
    RenderJitteredPasses(&b->main, &b->aux, nullptr, b->camera, int32_t(state.range(0)) ? 0x1FF : 0, nullptr);
    glFinish();
  }
}
BENCHMARK(Shaded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Arguments: lights, mirrors.
void Photo(benchmark::State &state)
{
  // The scene is built before the loop, so its cost stays out of the time.
  cBench *b = Bench(int(state.range(0)), int(state.range(1)));
  if (!b)
    return state.SkipWithError("no context");
  for (auto _ : state) {
    RenderMultiPass(&b->main, &b->aux, nullptr, b->camera, 0, nullptr);
    glFinish();
  }
}
BENCHMARK(Photo)->Args({1, 0})->Args({3, 0})->Args({1, 10})->Args({3, 10})->Unit(benchmark::kMillisecond)->Iterations(2);

void Artistic(benchmark::State &state)
{
  cBench *b = Bench(1, 0);
  if (!b)
    return state.SkipWithError("no context");
  for (auto _ : state) {
    RenderArtView(ProgramResources(), &b->main, &b->aux, b->camera, nullptr);
    glFinish();
  }
}
BENCHMARK(Artistic)->Unit(benchmark::kMillisecond)->Iterations(2);

// The two pixel loops over an 800 x 600 area; argument: threads (0 = all).
void DepthLoops(benchmark::State &state)
{
  // Wider than the 800 pixels of a row, so 224 values lie between the end of one row and the start
  // of the next; the buffers are sized by the stride.
  const int stride = 1024;
  std::vector<float> source(size_t(stride) * kHeight);
  // Smoothly varying depths between 0.1 and 0.9, clear of both ends of the 0 to 1 range.
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = 0.5f + 0.4f * float(std::sin(double(i) * 0.001));
  std::vector<float> depth;
  std::vector<uint8_t> bgra(source.size() * 4);
  cMatrix3D inverse;
  inverse.m[11] = -4.95;
  inverse.m[14] = -1;
  inverse.m[15] = 5.05;
  // Read before the change, since omp_set_num_threads alters what omp_get_max_threads answers; the
  // saved count is put back at the end for the benchmarks that follow.
  const int threads = omp_get_max_threads();
  omp_set_num_threads(state.range(0) ? int(state.range(0)) : threads);
  for (auto _ : state) {
    // EyeDepths works on this buffer in place, so each iteration starts from a fresh copy; the
    // copying is timed for both thread counts. DepthMarks then reads the converted depths, which
    // fixes the order of the two calls.
    depth = source;
    EyeDepths(depth.data(), kWidth, kHeight, stride, inverse);
    DepthMarks(depth.data(), bgra.data(), kWidth, kHeight, stride);
    benchmark::DoNotOptimize(bgra.data());
  }
  omp_set_num_threads(threads);
}
BENCHMARK(DepthLoops)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
