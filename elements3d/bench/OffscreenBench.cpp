// Benchmark: the off-screen picture of 10,000 boxes at 800 x 600 (RenderViewToDIB: one hidden-line pass, read into a
// DIB) against the same triangles drawn directly into an off-screen buffer in the same two passes (depth, then the
// edges) and read back, in one run (ratio picture time / direct time, goal at most 1.5).
//   elements3d_offscreen_bench [rounds]       elements3d_offscreen_bench picture   (one picture, for profilers)
#include "DrawModes.h"
#include "Elements3D.h"
#include "HeadlessGl.h"
#include "OffscreenRender.h"
#include "ProgramSettings.h"
#include "cAtomList.h"
#include "cDIBDC.h"
#include "cGlTrapCall.h"
#include "cMatrix3D.h"
#include "cPBuffer.h"
#include "cVIEW_PARAM3D.h"
#include "CapturedTriangle.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBoxes = 10000, kWidth = 800, kHeight = 600;

double Seconds(const std::function<void()> &f)
{
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
  cAtomList group;
  std::mt19937 random(41);
  std::uniform_real_distribution<double> place(-400, 400), size(0.5, 12);
  for (int i = 0; i < kBoxes; ++i) {
    auto *box = new cAtomBox;
    Matrix3DScale(box->m_matrix, size(random), size(random), size(random));
    Matrix3DTranslate(box->m_matrix, place(random), place(random), place(random) * 0.1);
    box->UpdateFromMatrix();
    group.Append(box);
  }
  cDIBDC dib;
  if (!dib.Create(kWidth, kHeight))
    return 1;
  auto picture = [&] { return RenderViewToDIB(true, &group, dib, nullptr); };
  if (argc >= 2 && std::strcmp(argv[1], "picture") == 0)
    return picture() ? 0 : 1;
  const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;

  // The triangles the boxes draw, in world space.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  SetDrawMode(11);
  CurrentTrap->PushMatrix();
  CurrentTrap->LoadIdentity();
  group.Draw(0);
  CurrentTrap->PopMatrix();
  std::vector<float> triangles;
  for (CapturedTriangle *t = CurrentTrap->TakeTriangles(); t; t = t->next)
    for (int v = 0; v < 3; ++v)
      triangles.insert(triangles.end(), t->p[v], t->p[v] + 3);
  SetDrawMode(0);
  const GLsizei vertices = GLsizei(triangles.size() / 3);

  // The same picture drawn directly: the fitted camera, depth with the polygon offset, the edges in black.
  cBoundBox3D extent;
  group.ExtentAll(nullptr, extent);
  cPBuffer direct;
  std::vector<uint8_t> rows(size_t(dib.Stride()) * kHeight);
  auto drawDirect = [&] {
    if (!direct.IsOpen())
      direct.Open(kWidth, kHeight);
    direct.MakeCurrent();
    glViewport(0, 0, kWidth, kHeight);
    cVIEW_PARAM3D camera;
    FitCamera3D(camera, &extent);
    camera.ApplyAspect(nullptr);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, triangles.data());
    glPolygonOffset(ProgramSettings().polygonOffset, 1.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDrawArrays(GL_TRIANGLES, 0, vertices);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glColor3f(0, 0, 0);
    glDrawArrays(GL_TRIANGLES, 0, vertices);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisableClientState(GL_VERTEX_ARRAY);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_BGR, GL_UNSIGNED_BYTE, rows.data());
    gl->MakeCurrent();
  };
  // Alternating rounds, the fastest of each kept. Both buffers are made before the rounds (the
  // picture's first, which makes the kept buffer, is printed apart).
  drawDirect();
  const double first = Seconds([&] { picture(); });
  double drawn = 1e30, directly = 1e30;
  for (int r = 0; r < rounds; ++r) {
    drawn = std::min(drawn, Seconds([&] { picture(); }));
    directly = std::min(directly, Seconds(drawDirect));
  }
  cPBuffer given; // a buffer handed by the caller, opened by the first picture
  RenderViewToDIB(true, &group, dib, &given);
  const double intoGiven = Seconds([&] { RenderViewToDIB(true, &group, dib, &given); });
  std::printf("off-screen picture of %d boxes (%d triangles), %d x %d: RenderViewToDIB %.1f ms, drawn directly %.1f ms, "
              "ratio %.2f (goal <= 1.5)\n",
              kBoxes, int(vertices / 3), kWidth, kHeight, drawn * 1e3, directly * 1e3, drawn / directly);
  std::printf("the first picture of the run (makes its buffer): %.1f ms; into a buffer the caller keeps: %.1f ms\n",
              first * 1e3, intoGiven * 1e3);
  return 0;
}
