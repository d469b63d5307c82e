// Benchmark: tubes of 100, 1,000 and 10,000 segments per join kind (angle, cut, round) generated
// and drawn through the lit drawing mode, against the same triangles, captured once, drawn from a
// vertex array in the same run. Reports the time per segment, its growth from 100 to 10,000
// segments and the ratio of the generated drawing to the array.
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

using Clock = std::chrono::steady_clock;

double Best(int rounds, const std::function<void()> &run)
{
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

// Takes what the generator draws as triangles in world coordinates (normal and position, six
// floats a corner), through its own matrix stack.
class cTriangleCapture : public cGlTrapCall {
public:
  std::vector<float> corners;
  bool BeginElement(cAtom *) override { return true; }
  void PushMatrix() override { stack.push_back(stack.back()); }
  void PopMatrix() override { stack.pop_back(); }
  void MultMatrix(const double m[16]) override
  {
    const std::array<double, 16> c = stack.back();
    std::array<double, 16> r{};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
          r[4 * i + j] += m[4 * i + k] * c[4 * k + j];
    stack.back() = r;
  }
  void BeginTriangleStrip() override { Open(true); }
  void BeginContour() override { Open(false); }
  void End() override { Flush(); }
  void SetMaterial(const cColor3D *, bool) override {}
  void SetTwoSided(bool) override {}
  void TexCoord(double, double) override {}
  void Normal(const float n[3]) override
  {
    const std::array<double, 16> &c = stack.back();
    for (int j = 0; j < 3; ++j)
      normal[j] = float(n[0] * c[j] + n[1] * c[4 + j] + n[2] * c[8 + j]);
  }
  void Vertex3d(double x, double y, double z, bool) override
  {
    const std::array<double, 16> &c = stack.back();
    std::array<float, 6> v{normal[0], normal[1], normal[2], 0, 0, 0};
    for (int j = 0; j < 3; ++j)
      v[3 + j] = float(x * c[j] + y * c[4 + j] + z * c[8 + j] + c[12 + j]);
    open.push_back(v);
  }

private:
  void Open(bool isStrip)
  {
    Flush();
    strip = isStrip;
  }
  void Flush()
  {
    for (size_t i = 0; i + 2 < open.size(); ++i) {
      const size_t a = strip ? i : 0, b = i + 1, c = i + 2;
      for (size_t k : {a, b, c})
        corners.insert(corners.end(), open[k].begin(), open[k].end());
    }
    open.clear();
  }
  std::vector<std::array<double, 16>> stack{std::array<double, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  std::vector<std::array<float, 6>> open;
  float normal[3] = {0, 0, 1};
  bool strip = true;
};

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
