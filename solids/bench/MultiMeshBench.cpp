// Benchmark: a multi-face mesh of about a million triangles drawn through the lit drawing mode
// against the same interleaved arrays drawn with OpenGL directly, and the vertex index of the
// importers against the backward walk; each reports a ratio of two timings made in the same run.
#include "BenchTriangleCapture.h"
#include "DrawModes.h"
#include "HeadlessGl.h"
#include "cAtomMulti3D.h"
#include "cGlTrapCall.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

using benchcapture::Best;

void FillGrid(cAtomMulti3D &mesh, int side)
{
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      cMultiVertex3D v;
      v.nz = 1;
      v.x = float(x) / float(side - 1) * 2 - 1;
      v.y = float(y) / float(side - 1) * 2 - 1;
      mesh.vertices.push_back(v);
    }
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      const int32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
      cMultiFace3D face;
      face.kind = kFaceTriangles;
      face.indices = {a, b, d, a, d, c};
      mesh.AddFace(face);
    }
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
  cAtomMulti3D mesh;
  FillGrid(mesh, 708); // 707 x 707 x 2 = 999,698 triangles
  std::size_t triangles = 0;
  for (const auto &f : mesh.faces)
    triangles += f.indices.size() / 3;
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_DEPTH_TEST);
  SetDrawMode(6);
  const double trap = Best(5, [&] {
    mesh.Draw(0);
    glFinish();
  });
  // The same arrays with the lit mode's state left as it is (polygons filled, lighting on).
  glInterleavedArrays(GL_T2F_N3F_V3F, 0, mesh.vertices.data());
  const double direct = Best(5, [&] {
    for (const auto &f : mesh.faces)
      glDrawElements(GL_TRIANGLES, GLsizei(f.indices.size()), GL_UNSIGNED_INT, f.indices.data());
    glFinish();
  });
  SetDrawMode(0);
  std::printf("MULTI3D of %zu triangles in %zu faces: lit mode %.2f ms, direct %.2f ms, ratio direct/trap %.2f "
              "(goal >= 0.8)\n",
              triangles, mesh.faces.size(), trap * 1e3, direct * 1e3, direct / trap);

  // Vertex welding of an import: 20,000 vertices, half of them repeats.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(0, 9999);
  std::vector<cMultiVertex3D> input;
  for (int i = 0; i < 20000; ++i) {
    cMultiVertex3D v;
    v.x = float(coordinate(random) % 10000) * 0.01f;
    v.y = float(i % 10000) * 0.01f;
    input.push_back(v);
  }
  const double walk = Best(1, [&] {
    cAtomMulti3D m;
    for (const auto &v : input)
      m.AddVertexUnique(v);
  });
  const double indexed = Best(1, [&] {
    cAtomMulti3D m;
    cMultiVertexIndex index;
    for (const auto &v : input)
      index.AddUnique(m, v);
  });
  std::printf("20,000 vertices welded: backward walk %.1f ms, index %.1f ms, ratio %.0fx\n", walk * 1e3, indexed * 1e3,
              walk / indexed);
  return 0;
}
