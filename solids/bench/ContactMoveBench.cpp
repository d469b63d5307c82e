// Benchmark: the contact move of one sphere of about 100,000 triangles towards another of the same
// size, against the triangle capture of the same two spheres alone (what the move needs before
// any pair is measured); five runs of each in turn, the median of their ratios the figure (goal
// <= 2), and no time-out.
#include "CapturedTriangle.h"
#include "ContactMove.h"
#include "DrawModes.h"
#include "HeadlessGl.h"
#include "cAtomList.h"
#include "cAtomMulti3D.h"
#include "cGlTrapCall.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A UV sphere of radius r about (cx, cy, cz): side x side vertices, 2 (side - 1)^2 triangles.
cAtomMulti3D *Sphere(int side, float r, float cx, float cy, float cz)
{
  auto *mesh = new cAtomMulti3D;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      const double theta = std::numbers::pi * i / (side - 1), phi = 2 * std::numbers::pi * j / (side - 1);
      cMultiVertex3D v;
      v.nx = float(std::sin(theta) * std::cos(phi));
      v.ny = float(std::cos(theta));
      v.nz = float(std::sin(theta) * std::sin(phi));
      v.x = cx + r * v.nx, v.y = cy + r * v.ny, v.z = cz + r * v.nz;
      mesh->vertices.push_back(v);
    }
  for (int i = 0; i + 1 < side; ++i)
    for (int j = 0; j + 1 < side; ++j) {
      const int32_t a = i * side + j, b = a + 1, c = a + side, d = c + 1;
      cMultiFace3D face;
      face.kind = kFaceTriangles;
      face.indices = {a, b, d, a, d, c};
      mesh->AddFace(face);
    }
  return mesh;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

} // namespace

int main()
{
  std::string error;
  auto gl = mdlt::cHeadlessGl::Create(mdlt::HeadlessGlOptions{}, &error);
  if (!gl || !gl->MakeCurrent()) {
    std::fprintf(stderr, "no headless OpenGL context: %s\n", error.c_str());
    return 1;
  }
  RegisterOglDrawModes();
  cAtomList list;
  cAtomMulti3D *moving = Sphere(225, 50, 0, 0, 0), *obstacle = Sphere(225, 50, 200, 30, 0);
  list.Append(moving);
  list.Append(obstacle);
  moving->Select(true);

  constexpr int kRuns = 5;
  std::vector<double> ratios;
  for (int run = 0; run < kRuns; ++run) {
    auto t0 = Clock::now();
    const cDrawModeState saved = SaveDrawModeState();
    SetDrawMode(11);
    CurrentTrap->PushMatrix();
    CurrentTrap->LoadIdentity();
    moving->Draw(0);
    obstacle->Draw(0);
    size_t triangles = 0;
    for (CapturedTriangle *t = CurrentTrap->TakeTriangles(); t; t = t->next)
      ++triangles;
    CurrentTrap->PopMatrix();
    RestoreDrawModeState(saved);
    const double capture = Seconds(t0);

    t0 = Clock::now();
    cCollide1 collide(list, cVector3D{1, 0, 0});
    const bool found = collide.Run();
    const double move = Seconds(t0);
    ratios.push_back(move / capture);
    // The spheres' centres lie 200 apart, 30 across: they touch after 200 - sqrt(100^2 - 30^2).
    std::printf("run %d: contact move of %zu triangles: %.3f s (found %d, distance %.4f, expected about %.4f, "
                "aborted %d); capture alone %.3f s\n",
                run + 1, triangles, move, int(found), double(collide.move.Length()),
                200 - std::sqrt(100.0 * 100 - 30 * 30), int(collide.aborted), capture);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("contact move against the capture alone, %d runs: median ratio move/capture %.2f (goal <= 2); lowest "
              "%.2f, highest %.2f\n",
              kRuns, ratios[kRuns / 2], ratios.front(), ratios.back());
  return 0;
}
