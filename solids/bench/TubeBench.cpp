// Benchmark: tubes of 100, 1,000 and 10,000 segments per join kind (angle, cut, round) generated
// and drawn through the lit drawing mode, against the same triangles, captured once, drawn from a
// vertex array in the same run. Reports the time per segment, its growth from 100 to 10,000
// segments and the ratio of the generated drawing to the array.
#include "BenchTriangleCapture.h"
#include "DrawModes.h"
#include "HeadlessGl.h"
#include "cAtomTube3D.h"
#include "cGlTrapCall.h"
#include "cTubeContext.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using benchcapture::Best;
using benchcapture::cTriangleCapture;

// A wandering path of `segments` segments whose corners turn 20° to 120°.
std::vector<cVertex3D> Path(int segments)
{
  std::mt19937 random(46);
  std::uniform_real_distribution<double> turn(20, 120), tilt(-0.5, 0.5);
  std::vector<cVertex3D> points;
  double x = 0, y = 0, z = 0, heading = 0;
  for (int i = 0; i <= segments; ++i) {
    points.push_back(cVertex3D{float(x), float(y), float(z), 0, 0});
    heading += (i % 2 ? 1 : -1) * turn(random) * 3.14159265358979 / 180;
    x += std::cos(heading);
    z += std::sin(heading);
    y += tilt(random);
  }
  return points;
}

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
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_DEPTH_TEST);
  struct Join {
    const char *name;
    int32_t flags;
    double goal;
  } joins[] = {{"angle", 0x212, 2}, {"cut", 0x213, 3}, {"round", 0x214, 3}};
  for (const Join &join : joins) {
    double perSegment[3] = {}, ratio[3] = {};
    const int counts[3] = {100, 1000, 10000};
    for (int k = 0; k < 3; ++k) {
      const std::vector<cVertex3D> path = Path(counts[k]);
      std::unique_ptr<cAtomTube3D> tube(cAtomTube3D::Create(int32_t(path.size()), path.data(), 0.1f, join.flags));
      cTriangleCapture capture;
      cGlTrapCall *previous = CurrentTrap;
      CurrentTrap = &capture;
      tube->Draw(0);
      CurrentTrap = previous;
      const int rounds = counts[k] >= 10000 ? 3 : 10;
      SetDrawMode(6);
      const double generated = Best(rounds, [&] {
        tube->Draw(0);
        glFinish();
      });
      SetDrawMode(0);
      glEnable(GL_LIGHTING);
      glInterleavedArrays(GL_N3F_V3F, 0, capture.corners.data());
      const GLsizei corners = GLsizei(capture.corners.size() / 6);
      const double array = Best(rounds, [&] {
        glDrawArrays(GL_TRIANGLES, 0, corners);
        glFinish();
      });
      glDisableClientState(GL_VERTEX_ARRAY);
      glDisableClientState(GL_NORMAL_ARRAY);
      perSegment[k] = generated / counts[k];
      ratio[k] = generated / array;
      std::printf("%s joins, %d segments (%d triangles): generated %.3f ms, vertex array %.3f ms, "
                  "%.2f us a segment, ratio generated/array %.2f (goal <= %.0f)\n",
                  join.name, counts[k], int(corners / 3), generated * 1e3, array * 1e3, perSegment[k] * 1e6, ratio[k],
                  join.goal);
    }
    std::printf("%s joins: time per segment from 100 to 10,000 segments, ratio %.2f (goal <= 1.3)\n", join.name,
                perSegment[2] / perSegment[0]);
  }
  return 0;
}
