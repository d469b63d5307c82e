// What the drawing benchmarks share: the best of several timed rounds, and a drawing mode that
// takes what an element draws as triangles in world coordinates, to be drawn again from a vertex
// array in the same run.
#pragma once

#include "cGlTrapCall.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <vector>

namespace benchcapture {

using Clock = std::chrono::steady_clock;

inline double Best(int rounds, const std::function<void()> &run)
{
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

// Takes what an element draws (strips, contours and convex polygons) as triangles in world
// coordinates (normal and position, six floats a corner), through its own matrix stack.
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
  void BeginPolygon() override { Open(false); }
  void End() override { Flush(); }
  void SetMaterial(const cColor3D *, bool) override {}
  void SetTwoSided(bool) override {}
  void SetTexGenPlanes(const float *, const float *) override {}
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

} // namespace benchcapture
