// Benchmark: 10,000 boxes and 1,000 spheres drawn through the lit mode, against the same primitives sent to OpenGL directly.
#include "DrawModes.h"
#include "Elements3D.h"
#include "HeadlessGl.h"
#include "cGlMatrix.h"
#include "cGlTrapCall.h"
#include "cVIEW_PARAM3D.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kBoxes = 10000, kSpheres = 1000;

// One primitive of an element's drawing as the lit mode received it (local coordinates).
struct Primitive {
  GLenum kind;
  std::vector<float> normals;   // three per vertex
  std::vector<double> vertices; // three per vertex
};

// Records the primitives of one drawing, to replay them directly.
class cCaptureTrap : public cGlMatrix {
public:
  void BeginMode() override {}
  void BeginTriangleStrip() override { Open(GL_TRIANGLE_STRIP); }
  void BeginPolygon() override { Open(GL_POLYGON); }
  void BeginQuadStrip() override { Open(GL_QUAD_STRIP); }
  void End() override {}
  void Vertex3d(double x, double y, double z, bool) override
  {
    Primitive &p = primitives.back();
    p.normals.insert(p.normals.end(), normal, normal + 3);
    p.vertices.insert(p.vertices.end(), {x, y, z});
  }
  void Normal(const float n[3]) override { std::copy(n, n + 3, normal); }
  void TexCoord(double, double) override {}
  void SetMaterial(const cColor3D *, bool) override {}
  void SetFrontFaceCW(bool) override {}
  std::vector<Primitive> primitives;

private:
  void Open(GLenum kind) { primitives.push_back({kind, {}, {}}); }
};

struct Scene {
  std::unique_ptr<mdlt::cHeadlessGl> gl;
  std::vector<std::unique_ptr<cAtomMat3D>> elements;
  std::vector<Primitive> boxPrimitives, spherePrimitives;
};

Scene *MakeScene()
{
  static Scene scene;
  if (scene.gl)
    return &scene;
  std::string error;
  scene.gl = mdlt::cHeadlessGl::Create({64, 64, 0}, &error);
  if (!scene.gl) {
    std::fprintf(stderr, "no headless OpenGL context: %s\n", error.c_str());
    return nullptr;
  }
  scene.gl->MakeCurrent();
  RegisterOglDrawModes();
  // Tiny elements: the cost measured is the call path, not filling. The clip matrix the elements
  // measure themselves with makes a sphere 0.2 of the view (30 bands).
  Matrix3DScale(CurrentViewMatrices.clip, 100, 100, 1);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(-0.9, 0.9);
  for (int i = 0; i < kBoxes + kSpheres; ++i) {
    std::unique_ptr<cAtomMat3D> e;
    if (i < kBoxes)
      e = std::make_unique<cAtomBox>();
    else
      e = std::make_unique<cAtomSphere>();
    Matrix3DScale(e->m_matrix, 0.001, 0.001, 0.001);
    Matrix3DTranslate(e->m_matrix, u(random), u(random), u(random));
    if (auto *box = dynamic_cast<cAtomBox *>(e.get()))
      box->UpdateFromMatrix();
    scene.elements.push_back(std::move(e));
  }
  // What one box and one sphere send in the lit mode.
  for (int k = 0; k < 2; ++k) {
    cCaptureTrap capture;
    cGlTrapCall *old = CurrentTrap;
    const int32_t oldMode = CurrentDrawMode;
    CurrentTrap = &capture;
    CurrentDrawMode = 6;
    scene.elements[k == 0 ? 0 : kBoxes]->Draw(0);
    CurrentTrap = old;
    CurrentDrawMode = oldMode;
    (k == 0 ? scene.boxPrimitives : scene.spherePrimitives) = std::move(capture.primitives);
  }
  return &scene;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
  return std::chrono::duration<double>(b - a).count();
}

void DrawThroughLitMode(Scene &scene, size_t first, size_t end)
{
  for (size_t i = first; i < end; ++i)
    scene.elements[i]->Draw(0);
  glFinish();
}

void DrawDirect(Scene &scene, size_t first, size_t end)
{
  for (size_t i = first; i < end; ++i) {
    const auto &primitives = i < size_t(kBoxes) ? scene.boxPrimitives : scene.spherePrimitives;
    glColor3ub(128, 128, 128);
    glPushMatrix();
    glMultMatrixd(scene.elements[i]->m_matrix.m);
    for (const Primitive &p : primitives) {
      glBegin(p.kind);
      for (size_t v = 0; v < p.vertices.size(); v += 3) {
        glNormal3fv(&p.normals[v]);
        glVertex3dv(&p.vertices[v]);
      }
      glEnd();
    }
    glPopMatrix();
  }
  glFinish();
}

// Both ways in one run, alternating per iteration; the iteration time is the lit mode's.
void BoxesAndSpheresLitVersusDirect(benchmark::State &state)
{
  Scene *scene = MakeScene();
  if (!scene) {
    state.SkipWithError("no context");
    return;
  }
  SetDrawMode(6);
  // Seconds per part: [boxes, spheres] x [lit mode, direct].
  double seconds[2][2] = {{0, 0}, {0, 0}};
  const size_t ranges[2][2] = {{0, kBoxes}, {kBoxes, kBoxes + kSpheres}};
  for (auto _ : state) {
    double iteration = 0;
    for (int part = 0; part < 2; ++part) {
      const auto t0 = std::chrono::steady_clock::now();
      DrawThroughLitMode(*scene, ranges[part][0], ranges[part][1]);
      const auto t1 = std::chrono::steady_clock::now();
      DrawDirect(*scene, ranges[part][0], ranges[part][1]);
      const auto t2 = std::chrono::steady_clock::now();
      seconds[part][0] += Seconds(t0, t1);
      seconds[part][1] += Seconds(t1, t2);
      iteration += Seconds(t0, t1);
    }
    state.SetIterationTime(iteration);
  }
  SetDrawMode(0);
  const double n = double(state.iterations());
  const double lit = seconds[0][0] + seconds[1][0], direct = seconds[0][1] + seconds[1][1];
  state.counters["lit_ms"] = 1e3 * lit / n;
  state.counters["direct_ms"] = 1e3 * direct / n;
  state.counters["ratio"] = direct / lit; // direct time / lit-mode time; 1 = no overhead
  state.counters["box_ratio"] = seconds[0][1] / seconds[0][0];
  state.counters["sphere_ratio"] = seconds[1][1] / seconds[1][0];
  state.counters["sphere_vertices"] = double(scene->spherePrimitives.size() * scene->spherePrimitives[0].vertices.size() / 3);
}
BENCHMARK(BoxesAndSpheresLitVersusDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
