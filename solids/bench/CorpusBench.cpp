// Benchmark: a kitchen of 200 cabinet bodies (detailed, shelves in the count form "2 3": fourteen
// panels each) redrawn through the lit drawing mode at 1280 x 800 in a headless context, against
// the same triangles, captured once, drawn from a vertex array in the same run. Reports both times
// and their ratio.
#include "BenchTriangleCapture.h"
#include "DrawModes.h"
#include "HeadlessGl.h"
#include "cAtomCorpus3D.h"
#include "cAtomMat3D.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <memory>
#include <vector>

using benchcapture::Best;
using benchcapture::cTriangleCapture;

namespace {

// The pixels of the picture that are not black.
int Covered(int w, int h)
{
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int n = 0;
  for (size_t i = 0; i < rgba.size(); i += 4)
    n += rgba[i] || rgba[i + 1] || rgba[i + 2];
  return n;
}

} // namespace

int main()
{
  constexpr int kWidth = 1280, kHeight = 800, kBodies = 200, kRounds = 20;
  std::string error;
  auto gl = mdlt::cHeadlessGl::Create(mdlt::HeadlessGlOptions{kWidth, kHeight, 0}, &error);
  if (!gl || !gl->MakeCurrent()) {
    std::fprintf(stderr, "no headless OpenGL context: %s\n", error.c_str());
    return 1;
  }
  RegisterOglDrawModes();
  // Twenty bodies along each of ten walls, 60 x 72 x 56 each.
  std::vector<std::unique_ptr<cAtomCorpus3D>> kitchen;
  for (int i = 0; i < kBodies; ++i) {
    std::unique_ptr<cAtomCorpus3D> body(cAtomCorpus3D::Create("2 3", 60, 72, 56));
    body->flags |= cAtomCorpus3D::kDetailed;
    body->m_matrix.m[12] = float(i % 20) * 62;
    body->m_matrix.m[14] = float(i / 20) * 80;
    body->BuildPanels(false);
    kitchen.push_back(std::move(body));
  }
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-720, 720, -450, 450, -3000, 3000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotated(30, 1, 0, 0);
  glRotated(-20, 0, 1, 0);
  glTranslated(-620, -36, -400);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_DEPTH_TEST);

  cTriangleCapture capture;
  cGlTrapCall *previous = CurrentTrap;
  CurrentTrap = &capture;
  for (const auto &body : kitchen)
    body->Draw(0);
  CurrentTrap = previous;

  SetDrawMode(kModeLit);
  const double drawn = Best(kRounds, [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const auto &body : kitchen)
      body->Draw(0);
    glFinish();
  });
  const int drawnCovered = Covered(kWidth, kHeight);
  SetDrawMode(0);
  glEnable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  glInterleavedArrays(GL_N3F_V3F, 0, capture.corners.data());
  const GLsizei corners = GLsizei(capture.corners.size() / 6);
  const double array = Best(kRounds, [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, corners);
    glFinish();
  });
  const int arrayCovered = Covered(kWidth, kHeight);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  // Both pictures show the kitchen (the share of pixels that are not black).
  std::printf("pixels drawn: lit %.0f%%, vertex array %.0f%%\n", 100.0 * drawnCovered / (kWidth * kHeight),
              100.0 * arrayCovered / (kWidth * kHeight));
  std::printf("kitchen of %d cabinet bodies (%d triangles) at %d x %d: drawn lit %.3f ms, vertex array %.3f ms, "
              "ratio drawn/array %.2f (goal <= 1.5)\n",
              kBodies, int(corners / 3), kWidth, kHeight, drawn * 1e3, array * 1e3, drawn / array);
  return 0;
}
