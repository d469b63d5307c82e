// Benchmark: grids of 1,000 to 1,000,000 vertices drawn through the lit mode, against the same
// captured triangles drawn from a vertex array in the same run. Prints the time per vertex at each
// size, how much it grows from the smallest grid to the largest, and the grid's time against the
// vertex array's.
#include "CapturedTriangle.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "HeadlessGl.h"
#include "cGlTrapCall.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

template <class F> double Seconds(F &&f)
{
  const auto start = std::chrono::steady_clock::now();
  f();
  glFinish();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::unique_ptr<cAtomGrid3D> WavyGrid(int side)
{
  std::vector<cVertex3D> points;
  points.reserve(size_t(side) * side);
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      cVertex3D v;
      v.x = float(c) / float(side) - 0.5f;
      v.z = float(r) / float(side) - 0.5f;
      v.y = 0.05f * std::sin(float(c) * 0.3f) * std::cos(float(r) * 0.2f);
      v.flags = c == 0 && r == 1 ? 0x4000 : 0;
      points.push_back(v);
    }
  return std::unique_ptr<cAtomGrid3D>(cAtomGrid3D::CreateFromRows(int32_t(points.size()), points.data()));
}

struct Result {
  int vertices;
  double grid, array; // seconds per draw
};

Result Measure(int side, int rounds)
{
  auto grid = WavyGrid(side);
  // The triangles the grid draws (positions and unpacked normals), captured once.
  SetDrawMode(11);
  CurrentTrap->PushMatrix();
  CurrentTrap->LoadIdentity();
  grid->Draw(0);
  CurrentTrap->PopMatrix();
  std::vector<float> positions, normals;
  for (CapturedTriangle *t = CurrentTrap->TakeTriangles(); t; t = t->next)
    for (int v = 0; v < 3; ++v) {
      positions.insert(positions.end(), t->p[v], t->p[v] + 3);
      for (int shift : {0, 10, 20}) {
        const int32_t field = int32_t(t->normals[v] << (22 - shift)) >> 22; // signed 10 bits
        normals.push_back(float(field) / 510.0f);
      }
    }
  CurrentTrap->Release();
  const GLsizei count = GLsizei(positions.size() / 3);
  auto drawArray = [&] {
    glEnable(GL_LIGHTING);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions.data());
    glNormalPointer(GL_FLOAT, 0, normals.data());
    glDrawArrays(GL_TRIANGLES, 0, count);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  };
  SetDrawMode(7);
  auto drawGrid = [&] { grid->Draw(0); };
  drawGrid();
  drawArray();
  Result result{side * side, 1e30, 1e30};
  for (int r = 0; r < rounds; ++r) {
    result.grid = std::min(result.grid, Seconds(drawGrid));
    result.array = std::min(result.array, Seconds(drawArray));
  }
  SetDrawMode(0);
  return result;
}

} // namespace

int main()
{
  std::string error;
  auto gl = mdlt::cHeadlessGl::Create({64, 64, 0}, &error);
  if (!gl) {
    std::printf("no headless OpenGL context: %s\n", error.c_str());
    return 1;
  }
  gl->MakeCurrent();
  RegisterOglDrawModes();
  RegisterElements3D();
  cVIEW_PARAM3D camera;
  camera.Apply();
  std::vector<Result> results;
  for (auto [side, rounds] : {std::pair{32, 40}, std::pair{100, 20}, std::pair{316, 5}, std::pair{1000, 3}})
    results.push_back(Measure(side, rounds));
  double lo = 1e30, hi = 0, arrayLo = 1e30, arrayHi = 0;
  for (const Result &r : results) {
    const double perVertex = r.grid / r.vertices;
    lo = std::min(lo, perVertex);
    hi = std::max(hi, perVertex);
    arrayLo = std::min(arrayLo, r.array / r.vertices);
    arrayHi = std::max(arrayHi, r.array / r.vertices);
    std::printf("grid of %d vertices: %.1f ns per vertex drawn, %.1f ns from the vertex array\n", r.vertices,
                perVertex * 1e9, r.array / r.vertices * 1e9);
  }
  // The same spread of the vertex array shows what the machine itself adds.
  std::printf("vertex array time per vertex, largest to smallest: %.2f\n", arrayHi / arrayLo);
  const Result &largest = results.back();
  std::printf("GRID3D time per vertex, largest to smallest: ratio %.2f (goal <= 1.5)\n", hi / lo);
  std::printf("GRID3D of %d vertices against its triangles from a vertex array: ratio %.2f (goal <= 2)\n",
              largest.vertices, largest.grid / largest.array);
  return 0;
}
