// Benchmark: tubes of 100, 1,000 and 10,000 segments per join kind (angle, cut, round) generated
// and drawn through the lit drawing mode, against the same triangles, captured once, drawn from a
// vertex array in the same run. Reports the time per segment, its growth from 100 to 10,000
// segments and the ratio of the generated drawing to the array, in elapsed and in processor time.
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
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <ctime>
#include <string>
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

// Processor time of every thread of the process (the driver's included), which other programs
// on the machine do not lengthen.
double ProcessSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

} // namespace

// A first argument keeps only the join kind it names (angle, cut or round; "all" for every one),
// a second sets the rounds at 10,000 segments (5).
int main(int argc, char **argv)
{
  const std::string only = argc > 1 && std::string(argv[1]) != "all" ? argv[1] : "";
  const int longRounds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 100) : 5;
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
    if (!only.empty() && only != join.name)
      continue;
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
      // The two sides take turns, round after round, so that a load that comes and goes on a
      // shared machine weighs on both alike.
      const int rounds = counts[k] >= 10000 ? longRounds : 10;
      const GLsizei corners = GLsizei(capture.corners.size() / 6);
      double generated = 1e30, array = 1e30, generatedCpu = 1e30, arrayCpu = 1e30;
      for (int round = 0; round < rounds; ++round) {
        SetDrawMode(6);
        double cpu = ProcessSeconds();
        generated = std::min(generated, Best(1, [&] {
                               tube->Draw(0);
                               glFinish();
                             }));
        generatedCpu = std::min(generatedCpu, ProcessSeconds() - cpu);
        SetDrawMode(0);
        glEnable(GL_LIGHTING);
        glInterleavedArrays(GL_N3F_V3F, 0, capture.corners.data());
        cpu = ProcessSeconds();
        array = std::min(array, Best(1, [&] {
                           glDrawArrays(GL_TRIANGLES, 0, corners);
                           glFinish();
                         }));
        arrayCpu = std::min(arrayCpu, ProcessSeconds() - cpu);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
      }
      perSegment[k] = generated / counts[k];
      ratio[k] = generated / array;
      std::printf("%s joins, %d segments (%d triangles): generated %.3f ms, vertex array %.3f ms, "
                  "%.2f us a segment, ratio generated/array %.2f (goal <= %.0f); in processor time %.2f\n",
                  join.name, counts[k], int(corners / 3), generated * 1e3, array * 1e3, perSegment[k] * 1e6, ratio[k],
                  join.goal, generatedCpu / arrayCpu);
    }
    std::printf("%s joins: time per segment from 100 to 10,000 segments, ratio %.2f (goal <= 1.3)\n", join.name,
                perSegment[2] / perSegment[0]);
  }
  return 0;
}
