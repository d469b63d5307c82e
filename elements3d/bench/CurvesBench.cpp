// Benchmark: the Bezier surface (evaluated at every drawing) and the spline surface (drawn from its
// cached tessellation) through the lit mode, from about 1,000 to 1,000,000 vertices, against the
// same triangles captured once and drawn from a vertex array in the same run. Prints, per element
// and size, the time per vertex and the ratio to the vertex array (goals: spline surface <= 2,
// Bezier surface <= 3), and how flat the time per vertex stays from the smallest size to the
// largest (goal <= 1.5).
// The spline surface of a million vertices takes minutes to tessellate (once); a second argument
// leaves out the sizes above it.
//   elements3d_curves_bench [rounds [most vertices]]
#include "CapturedTriangle.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "HeadlessGl.h"
#include "cAtomList.h"
#include "cAtomSplineLine3D.h"
#include "cAtomSurfBezier3D.h"
#include "cAtomSurfSpline3D.h"
#include "cGlTrapCall.h"
#include "cSplineSurf.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kLitMode = 6, kCaptureMode = 11;

double Seconds(const std::function<void()> &f)
{
  const auto start = std::chrono::steady_clock::now();
  f();
  glFinish();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A 4 x 4 control net whose steps give about `vertices` strip vertices.
std::unique_ptr<cAtom> BezierSurface(int vertices)
{
  std::vector<cVertex3D> net;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      net.push_back(
          {float(c), float(r), float((r * 3 + c * 5) % 4) * 0.3f, uint16_t(r == 1 && c == 0 ? 0x4000 : 0), 0});
  auto *s = cAtomSurfBezier3D::CreateFromRows(16, net.data());
  const int steps = std::max(1, int(std::sqrt(vertices / 2.0)));
  s->uSteps = s->vSteps = steps;
  return std::unique_ptr<cAtom>(s);
}

// `rows` spline lines of `points` control points lofted: (5 points) x (5 rows) cells.
std::unique_ptr<cAtom> SplineSurface(int rows, int points)
{
  cAtomList list;
  for (int r = 0; r < rows; ++r) {
    std::vector<cVertex3D> p;
    for (int k = 0; k < points; ++k)
      p.push_back({float(k), float(r), float((k * 7 + r * 3) % 5) * 0.2f, 0, 0});
    auto *line = cAtomSplineLine3D::Create(false, 4, points, p.data());
    line->selectionNumber = r + 1;
    list.Append(line);
  }
  return std::unique_ptr<cAtom>(cAtomSurfSpline3D::CreateFromSelection(list));
}

struct Result {
  int vertices = 0;
  double element = 0, array = 0; // seconds per drawing, the fastest round
};

Result Measure(cAtom &element, int rounds)
{
  Result r;
  // The triangles the element draws, captured once.
  SetDrawMode(kCaptureMode);
  CurrentTrap->PushMatrix();
  CurrentTrap->LoadIdentity();
  element.Draw(0);
  CurrentTrap->PopMatrix();
  std::vector<float> points, normals;
  for (CapturedTriangle *t = CurrentTrap->TakeTriangles(); t; t = t->next)
    for (int v = 0; v < 3; ++v) {
      points.insert(points.end(), t->p[v], t->p[v] + 3);
      float n[3];
      UnpackNormal(int32_t(t->normals[v]), n);
      normals.insert(normals.end(), n, n + 3);
    }
  SetDrawMode(kLitMode);
  element.Draw(0); // builds what the element caches
  r.vertices = int(points.size() / 3);
  r.element = r.array = 1e30;
  for (int i = 0; i < rounds; ++i) {
    r.element = std::min(r.element, Seconds([&] { element.Draw(0); }));
    r.array = std::min(r.array, Seconds([&] {
                         glEnableClientState(GL_VERTEX_ARRAY);
                         glEnableClientState(GL_NORMAL_ARRAY);
                         glVertexPointer(3, GL_FLOAT, 0, points.data());
                         glNormalPointer(GL_FLOAT, 0, normals.data());
                         glDrawArrays(GL_TRIANGLES, 0, GLsizei(r.vertices));
                         glDisableClientState(GL_NORMAL_ARRAY);
                         glDisableClientState(GL_VERTEX_ARRAY);
                       }));
  }
  SetDrawMode(0);
  std::fprintf(stderr, "measured %d vertices\n", r.vertices);
  return r;
}

void Report(const char *name, const std::vector<Result> &results, const char *goal)
{
  for (const Result &r : results)
    std::printf(
        "%s, %d triangle vertices: %.1f ns per vertex drawn, %.1f ns from a vertex array, ratio %.2f (goal %s)\n", name,
        r.vertices, 1e9 * r.element / r.vertices, 1e9 * r.array / r.vertices, r.element / r.array, goal);
  const Result &small = results.front(), &large = results.back();
  std::printf("%s, time per vertex at %d over %d vertices: ratio %.2f (goal <= 1.5)\n", name, large.vertices,
              small.vertices, (large.element / large.vertices) / (small.element / small.vertices));
}

} // namespace

int main(int argc, char **argv)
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
  const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 3;
  const long most = argc >= 3 ? std::atol(argv[2]) : 1000000;
  std::vector<Result> bezier, spline;
  for (int n : {1000, 10000, 100000, 1000000})
    if (n <= most)
      bezier.push_back(Measure(*BezierSurface(n / 3), rounds)); // a strip pair makes 2 triangles of 3 vertices
  for (auto [rows, points] : {std::pair{4, 4}, {10, 20}, {33, 60}, {99, 200}})
    if (long(rows) * points * 50 <= most)
      spline.push_back(Measure(*SplineSurface(rows, points), rounds));
  Report("SBEZIER3D", bezier, "<= 3");
  Report("SSPLINE3D", spline, "<= 2");
  return 0;
}
