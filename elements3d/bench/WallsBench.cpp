// Benchmark: a walls element of 1,000 segments with 500 openings, each dressed with a box, drawn lit
// in a 1280 x 800 headless context. (a) the redraw and (b) the redraw after one segment was moved,
// each against the same captured triangles drawn from a vertex array in the same run.
#include "CapturedTriangle.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "HeadlessGl.h"
#include "cAtomBox.h"
#include "cAtomWalls3D.h"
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

constexpr int kSegments = 1000, kOpenings = 500, kRounds = 10;
constexpr double kScale = 1.0 / 100000; // the ring (radius about 480 m) inside the unit view

template <class F> double Seconds(F &&f)
{
  const auto start = std::chrono::steady_clock::now();
  f();
  glFinish();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A closed ring of segments 300 long; every other segment holds a door 100 wide, 200 high, dressed.
std::unique_ptr<cAtomWalls3D> Ring()
{
  std::vector<cVertex3D> points(kSegments);
  const double radius = 300.0 * kSegments / (2 * 3.14159265358979);
  for (int i = 0; i < kSegments; ++i) {
    const double a = 2 * 3.14159265358979 * i / kSegments;
    points[size_t(i)].x = float(radius * std::cos(a));
    points[size_t(i)].z = float(radius * std::sin(a));
  }
  std::unique_ptr<cAtomWalls3D> walls(cAtomWalls3D::CreateFromPoints(kSegments, points.data()));
  if (!walls)
    return nullptr;
  walls->flags |= cAtomWalls3D::kClosed;
  for (int k = 0; k < kOpenings; ++k) {
    WallOpening o;
    o.segment = 2 * k;
    o.position = 100;
    o.width = 100;
    o.height = 200;
    o.dressing = std::make_unique<cAtomBox>();
    walls->PrependOpening(std::move(o));
  }
  return walls;
}

struct Captured {
  std::vector<float> positions, normals;
};

Captured Capture(cAtomWalls3D &walls)
{
  Captured c;
  SetDrawMode(11);
  CurrentTrap->PushMatrix();
  CurrentTrap->LoadIdentity();
  walls.Draw(0);
  CurrentTrap->PopMatrix();
  for (CapturedTriangle *t = CurrentTrap->TakeTriangles(); t; t = t->next)
    for (int v = 0; v < 3; ++v) {
      c.positions.insert(c.positions.end(), t->p[v], t->p[v] + 3);
      for (int shift : {0, 10, 20}) {
        const int32_t field = int32_t(t->normals[v] << (22 - shift)) >> 22; // signed 10 bits
        c.normals.push_back(float(field) / 510.0f);
      }
    }
  CurrentTrap->Release();
  SetDrawMode(7);
  return c;
}

void DrawArray(const Captured &c)
{
  glEnable(GL_LIGHTING);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, c.positions.data());
  glNormalPointer(GL_FLOAT, 0, c.normals.data());
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(c.positions.size() / 3));
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace

int main()
{
  std::string error;
  auto gl = mdlt::cHeadlessGl::Create({1280, 800, 0}, &error);
  if (!gl) {
    std::printf("no headless OpenGL context: %s\n", error.c_str());
    return 1;
  }
  gl->MakeCurrent();
  glViewport(0, 0, 1280, 800);
  RegisterOglDrawModes();
  RegisterElements3D();
  cVIEW_PARAM3D camera;
  camera.Apply();
  auto walls = Ring();
  if (!walls) {
    std::printf("the walls were not made\n");
    return 1;
  }
  glMatrixMode(GL_MODELVIEW);
  glScaled(kScale, kScale, kScale);

  // (a) The redraw.
  const Captured still = Capture(*walls);
  auto drawWalls = [&] { walls->Draw(0); };
  drawWalls();
  DrawArray(still);
  double redraw = 1e30, stillArray = 1e30;
  for (int r = 0; r < kRounds; ++r) {
    redraw = std::min(redraw, Seconds(drawWalls));
    stillArray = std::min(stillArray, Seconds([&] { DrawArray(still); }));
  }

  // (b) One segment moved (vertex 10 pushed out by 50), then drawn: the rebuild is the first
  // draw after each move.
  double rebuild = 1e30, movedArray = 1e30;
  Captured moved;
  for (int r = 0; r < kRounds; ++r) {
    cVertex2D &v = walls->outline[10];
    const float step = r % 2 == 0 ? 50.0f : -50.0f;
    v.x += step;
    rebuild = std::min(rebuild, Seconds(drawWalls));
    if (r == 0)
      moved = Capture(*walls);
    v.x -= step;
  }
  walls->outline[10].x += 50;
  for (int r = 0; r < kRounds; ++r)
    movedArray = std::min(movedArray, Seconds([&] { DrawArray(moved); }));
  SetDrawMode(0);

  std::printf("walls of %d segments, %d dressed openings: %zu triangles\n", kSegments, kOpenings,
              still.positions.size() / 9);
  std::printf("redraw %.2f ms, vertex array %.2f ms\n", redraw * 1e3, stillArray * 1e3);
  std::printf("rebuild after moving one segment %.2f ms, vertex array %.2f ms\n", rebuild * 1e3, movedArray * 1e3);
  std::printf("WALLS3D redraw against its triangles from a vertex array: ratio %.2f (goal <= 1.5)\n",
              redraw / stillArray);
  std::printf("WALLS3D rebuild after moving one segment against a vertex array: ratio %.2f (goal <= 3)\n",
              rebuild / movedArray);
  return 0;
}
