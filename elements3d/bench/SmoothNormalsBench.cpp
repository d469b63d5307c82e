// Benchmark of normal smoothing: time per vertex of a faceted surface of 1,000 to 100,000 vertices, and the ratio of
// the largest to the smallest.
#include "cAtomIndex3D.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A wavy height field built the way the mesh builder leaves it: every quad its own four vertices
// with the quad's normal, so each inner grid point is shared by four vertices of close normals.
void FillWavyQuads(cAtomIndex3D &mesh, int quadsPerSide)
{
  mesh.vertices.clear();
  auto height = [](float x, float y) { return 0.3f * std::sin(x * 0.7f) * std::cos(y * 0.5f); };
  for (int j = 0; j < quadsPerSide; ++j)
    for (int i = 0; i < quadsPerSide; ++i) {
      const float corners[4][2] = {
          {float(i), float(j)}, {float(i + 1), float(j)}, {float(i + 1), float(j + 1)}, {float(i), float(j + 1)}};
      const float dx = height(float(i) + 1, float(j)) - height(float(i), float(j));
      const float dy = height(float(i), float(j) + 1) - height(float(i), float(j));
      const float length = std::sqrt(dx * dx + dy * dy + 1);
      for (const auto &c : corners) {
        cIndexVertex3D v;
        v.x = c[0];
        v.y = c[1];
        v.z = height(c[0], c[1]);
        v.nx = -dx / length;
        v.ny = -dy / length;
        v.nz = 1 / length;
        mesh.vertices.push_back(v);
      }
    }
}

// Nanoseconds per vertex, the best of several runs of at least 50 ms each.
double NanosecondsPerVertex(int quadsPerSide)
{
  cAtomIndex3D mesh;
  double best = 1e300;
  for (int run = 0; run < 5; ++run) {
    int repeats = 0;
    std::chrono::duration<double> spent{0};
    while (spent.count() < 0.05) {
      FillWavyQuads(mesh, quadsPerSide);
      const auto start = std::chrono::steady_clock::now();
      mesh.SmoothNormals();
      spent += std::chrono::steady_clock::now() - start;
      ++repeats;
    }
    best = std::min(best, spent.count() * 1e9 / (double(repeats) * double(mesh.vertices.size())));
  }
  return best;
}

} // namespace

int main()
{
  // 4 x side^2 vertices: about 1,000, 10,000 and 100,000.
  const int sides[] = {16, 50, 158};
  double smallest = 1e300, largest = 0;
  for (int side : sides) {
    const double ns = NanosecondsPerVertex(side);
    std::printf("SmoothNormals %7d vertices: %8.1f ns per vertex\n", 4 * side * side, ns);
    smallest = std::min(smallest, ns);
    largest = std::max(largest, ns);
  }
  std::printf("ratio largest / smallest time per vertex: %.2f (goal: within 3)\n", largest / smallest);
  return 0;
}
