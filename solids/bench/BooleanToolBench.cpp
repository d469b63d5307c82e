// Benchmark: two overlapping spheres of about 100,000 triangles each subtracted through the boolean
// mesh's round trip (PLY out, mdlt_cut, PLY back) against OpenSCAD on the same meshes (its CGAL
// back end), OpenSCAD's start-up time taken off. Prints both timings and their ratio.
// Usage: solids_boolean_bench [triangles per sphere] (default 100000); needs `openscad` on PATH.
#include "BooleanTool.h"
#include "ChildProcess.h"
#include "cAtomBool3D.h"
#include "cMatrix3D.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
  return std::chrono::duration<double>(Clock::now() - since).count();
}

void WriteStl(const cAtomMesh3D &mesh, const fs::path &file)
{
  std::ofstream out(file);
  out.precision(9);
  out << "solid s\n";
  for (const cMeshFace3D &face : mesh.faces)
    for (size_t i = 1; i + 1 < face.indices.size(); ++i) {
      out << "facet normal 0 0 0\nouter loop\n";
      for (uint32_t k : {face.indices[0], face.indices[i], face.indices[i + 1]}) {
        const cVector3D &p = mesh.vertices[k];
        out << "vertex " << p.x << ' ' << p.y << ' ' << p.z << '\n';
      }
      out << "endloop\nendfacet\n";
    }
  out << "endsolid s\n";
}

// Seconds OpenSCAD takes to render `scad` into an STL; negative when it fails.
double RunOpenScad(const fs::path &scad, const fs::path &stl)
{
  mdlt::ChildProcessOptions options;
  options.arguments = {"openscad", "-o", stl.string(), scad.string()};
  options.output = mdlt::ChildStream::Null;
  options.error = mdlt::ChildStream::Null;
  mdlt::cChildProcess peer;
  const auto t0 = Clock::now();
  if (!peer.Start(options) || !peer.Wait() || peer.ExitCode() != 0)
    return -1;
  return Seconds(t0);
}

} // namespace

int main(int argc, char **argv)
{
  const long triangles = argc > 1 ? std::atol(argv[1]) : 100000;
  // 2 n (n - 2) triangles for n rings and n segments.
  const int n = int(std::lround(1 + std::sqrt(1 + triangles / 2.0)));
  std::unique_ptr<cAtomBool3D> a(cAtomBool3D::CreateSphere(n, n, 1)), b(cAtomBool3D::CreateSphere(n, n, 1));
  cMatrix3D M;
  Matrix3DIdentity(M);
  Matrix3DTranslate(M, 0.5, 0.3, 0.2);
  b->Transform3D(M);

  const fs::path folder = fs::temp_directory_path() / ("boolean-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  cBooleanToolSettings settings;
  settings.waitMs = 3600 * 1000;
  SetBooleanToolSettings(settings);

  auto t0 = Clock::now();
  std::unique_ptr<cAtomBool3D> ours(cAtomBool3D::BooleanWith(*a, *b, '-'));
  const double oursSeconds = Seconds(t0);
  if (!ours) {
    std::fprintf(stderr, "the boolean round trip gave no result (is mdlt_cut beside this program?)\n");
    return 1;
  }

  WriteStl(*a, folder / "a.stl");
  WriteStl(*b, folder / "b.stl");
  std::ofstream(folder / "difference.scad") << "difference() { import(\"a.stl\"); import(\"b.stl\"); }\n";
  std::ofstream(folder / "start.scad") << "cube(1);\n";
  const double startSeconds = RunOpenScad(folder / "start.scad", folder / "start.stl");
  const double peerSeconds = RunOpenScad(folder / "difference.scad", folder / "difference.stl");
  fs::remove_all(folder);
  if (startSeconds < 0 || peerSeconds < 0) {
    std::fprintf(stderr, "openscad failed\n");
    return 1;
  }
  const double peerWork = std::max(peerSeconds - startSeconds, 1e-6);
  std::printf("spheres of %zu triangles (%d rings), result %zu faces\n", a->faces.size(), n, ours->faces.size());
  std::printf("BOOL3D round trip through mdlt_cut: %.3f s\n", oursSeconds);
  std::printf("OpenSCAD: %.3f s less %.3f s start-up = %.3f s\n", peerSeconds, startSeconds, peerWork);
  std::printf("ratio OpenSCAD / ours: %.2f\n", peerWork / oursSeconds);
  return 0;
}
