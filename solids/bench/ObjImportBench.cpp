// Benchmark of the Wavefront OBJ import (not run by ctest): a rolling surface of N triangles
// (default 500,000) written as a triangle soup, three "v" lines of its own per face as exported
// meshes often are, read by the import and by Assimp with its vertex weld, from the same file.
// Prints both times, their ratio, and the import's time per face at N against N / 4 (linear: 1).
//   solids_obj_import_bench [triangles]
#include "ObjImport.h"
#include "cAtom.h"
#include "cAtomList.h"
#include "cAtomMulti3D.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// A grid of cells two triangles each over about `triangles` triangles, heights rolling gently so
// that neighbouring faces differ in normal: the weld joins corners of faces alike only.
void WriteSoup(const fs::path &path, long triangles)
{
  const int n = std::max(2, int(std::lround(std::sqrt(triangles / 2.0))));
  FILE *out = std::fopen(path.c_str(), "w");
  if (!out)
    return;
  auto height = [](int i, int j) { return 0.4 * std::sin(i * 0.05) * std::cos(j * 0.07); };
  long written = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double x0 = i * 0.1, x1 = (i + 1) * 0.1, y0 = j * 0.1, y1 = (j + 1) * 0.1;
      const double h00 = height(i, j), h10 = height(i + 1, j), h11 = height(i + 1, j + 1), h01 = height(i, j + 1);
      std::fprintf(out, "v %.6f %.6f %.6f\nv %.6f %.6f %.6f\nv %.6f %.6f %.6f\n", x0, y0, h00, x1, y0, h10, x1, y1, h11);
      std::fprintf(out, "f %ld %ld %ld\n", written + 1, written + 2, written + 3);
      std::fprintf(out, "v %.6f %.6f %.6f\nv %.6f %.6f %.6f\nv %.6f %.6f %.6f\n", x0, y0, h00, x1, y1, h11, x0, y1, h01);
      std::fprintf(out, "f %ld %ld %ld\n", written + 4, written + 5, written + 6);
      written += 6;
    }
  std::fclose(out);
}

// Seconds the import takes, and the vertices it kept.
double Import(const fs::path &path, size_t &vertices)
{
  const auto t0 = Clock::now();
  std::unique_ptr<cAtom> model(ImportWavefrontObj(path, 0));
  const double seconds = Seconds(t0);
  vertices = 0;
  if (auto *mesh = dynamic_cast<cAtomMulti3D *>(model.get()))
    vertices = mesh->vertices.size();
  return model ? seconds : -1;
}

} // namespace

int main(int argc, char **argv)
{
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const long triangles = argc > 1 ? std::atol(argv[1]) : 500000;
  const fs::path folder = fs::temp_directory_path() / ("obj-import-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path big = folder / "soup.obj", small = folder / "quarter.obj";
  WriteSoup(big, triangles);
  WriteSoup(small, triangles / 4);

  size_t kept = 0, keptSmall = 0;
  const double smallSeconds = Import(small, keptSmall);
  const double ours = Import(big, kept);

  Assimp::Importer importer;
  const auto t0 = Clock::now();
  const aiScene *scene = importer.ReadFile(big.string(), aiProcess_JoinIdenticalVertices);
  const double peer = Seconds(t0);
  size_t peerVertices = 0;
  for (unsigned m = 0; scene && m < scene->mNumMeshes; ++m)
    peerVertices += scene->mMeshes[m]->mNumVertices;
  fs::remove_all(folder);
  if (ours < 0 || smallSeconds < 0 || !scene) {
    std::fprintf(stderr, "the import or Assimp read nothing\n");
    return 1;
  }
  std::printf("soup of %ld triangles (%ld vertex lines): import %.3f s, %zu vertices kept; Assimp %.3f s, %zu vertices\n",
              triangles, 3 * triangles, ours, kept, peer, peerVertices);
  std::printf("ratio OBJ import / Assimp: %.2f (goal <= 1)\n", ours / peer);
  std::printf("import's time per face at %ld against %ld triangles: ratio %.2f (goal <= 1.3)\n", triangles,
              triangles / 4, (ours / triangles) / (smallSeconds / (triangles / 4)));
  return 0;
}
