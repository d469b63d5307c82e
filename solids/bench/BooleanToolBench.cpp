// Benchmark: two overlapping UV spheres subtracted through the boolean mesh's round trip (binary PLY out,
// mdlt_cut, PLY back), at about 5,000, 20,000 and 100,000 triangles per sphere (or the sizes
// given), against Manifold (tools/manifold_peer.mjs under node: npm manifold-3d, WebAssembly, one
// thread) on the same float meshes, from arrays to arrays (solids_csg_bench measures OpenSCAD).
// Prints where the round trip's time goes (operands written, the tool, the result read), the
// volumes, and the ratios with their goals.
// Usage: solids_boolean_bench [triangles per sphere ...]; a missing peer is said and left out.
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
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#ifndef MODELITH_SOURCE_FOLDER
#define MODELITH_SOURCE_FOLDER "."
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double Volume(const cAtomMesh3D &mesh)
{
  double volume = 0;
  for (const cMeshFace3D &face : mesh.faces)
    for (size_t i = 1; i + 1 < face.indices.size(); ++i) {
      const cVector3D &a = mesh.vertices[face.indices[0]], &b = mesh.vertices[face.indices[i]],
                      &c = mesh.vertices[face.indices[i + 1]];
      volume += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                 double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
                6;
    }
  return volume;
}

// The triangles of both meshes in the peer's binary layout (see tools/manifold_peer.mjs).
void WriteTriangles(const cAtomMesh3D &a, const cAtomMesh3D &b, const fs::path &file)
{
  std::ofstream out(file, std::ios::binary);
  auto put = [&out](auto value) { out.write(reinterpret_cast<const char *>(&value), sizeof value); };
  for (const cAtomMesh3D *mesh : {&a, &b}) {
    uint32_t triangles = 0;
    for (const cMeshFace3D &face : mesh->faces)
      triangles += uint32_t(face.indices.size() - 2);
    put(uint32_t(mesh->vertices.size()));
    put(triangles);
    for (const cVector3D &p : mesh->vertices) {
      put(p.x);
      put(p.y);
      put(p.z);
    }
    for (const cMeshFace3D &face : mesh->faces)
      for (size_t i = 1; i + 1 < face.indices.size(); ++i) {
        put(face.indices[0]);
        put(face.indices[i]);
        put(face.indices[i + 1]);
      }
  }
}

// Manifold's milliseconds and volume for a minus b, or a negative time when node or the module
// is missing; `operationMs` the time of the operation once both solids are built.
double RunManifold(const fs::path &meshes, double &volume, double &operationMs)
{
  mdlt::ChildProcessOptions options;
  options.arguments = {"node", std::string(MODELITH_SOURCE_FOLDER) + "/tools/manifold_peer.mjs", meshes.string(), "-", "5"};
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Null;
  mdlt::cChildProcess peer;
  std::string output, errors;
  if (!peer.Start(options) || !peer.Communicate("", &output, &errors) || peer.ExitCode() != 0)
    return -1;
  const size_t ms = output.find("\"ms\":"), v = output.find("\"volume\":");
  if (ms == std::string::npos || v == std::string::npos)
    return -1;
  volume = std::atof(output.c_str() + v + 9);
  const size_t op = output.find("\"operationMs\":");
  operationMs = op == std::string::npos ? -1 : std::atof(output.c_str() + op + 14);
  return std::atof(output.c_str() + ms + 5);
}

struct cSpheres {
  std::unique_ptr<cAtomBool3D> a, b;
  int rings = 0;
};

cSpheres MakeSpheres(long triangles)
{
  // 2 n (n - 2) triangles for n rings and n segments.
  cSpheres s;
  s.rings = int(std::lround(1 + std::sqrt(1 + triangles / 2.0)));
  s.a.reset(cAtomBool3D::CreateSphere(s.rings, s.rings, 1));
  s.b.reset(cAtomBool3D::CreateSphere(s.rings, s.rings, 1));
  cMatrix3D M;
  Matrix3DIdentity(M);
  Matrix3DTranslate(M, 0.5, 0.3, 0.2);
  s.b->Transform3D(M);
  return s;
}

// One size: the round trip's phases and whole, then the peers. False when the round trip failed.
bool MeasureSize(long triangles, const fs::path &folder)
{
  const cSpheres s = MakeSpheres(triangles);
  // The phases as cAtomBool3D::BooleanWith runs them.
  const fs::path pathA = folder / "_A_.ply", pathB = folder / "_B_.ply";
  auto t0 = Clock::now();
  if (!s.a->WriteBinaryPly(pathA.string()) || !s.b->WriteBinaryPly(pathB.string()))
    return false;
  const double writeSeconds = Seconds(t0);
  t0 = Clock::now();
  const std::optional<std::string> output = RunBooleanTool(pathA, '-', pathB);
  const double toolSeconds = Seconds(t0);
  if (!output)
    return false;
  t0 = Clock::now();
  cAtomBool3D read;
  if (!read.ReadPly(*output))
    return false;
  const double readSeconds = Seconds(t0);

  // The whole operation: the median of five runs, as the peer's figure is its median.
  std::vector<double> runs;
  std::unique_ptr<cAtomBool3D> ours;
  for (int run = 0; run < 5; ++run) {
    t0 = Clock::now();
    ours.reset(cAtomBool3D::BooleanWith(*s.a, *s.b, '-'));
    runs.push_back(Seconds(t0));
    if (!ours)
      return false;
  }
  std::sort(runs.begin(), runs.end());
  const double oursSeconds = runs[runs.size() / 2];
  std::printf("spheres of %zu triangles (%d rings): result %zu faces, volume %.6f; BOOL3D round trip %.1f ms "
              "(operands written %.1f ms, mdlt_cut %.1f ms, result read %.1f ms)\n",
              s.a->faces.size(), s.rings, ours->faces.size(), Volume(*ours), oursSeconds * 1e3, writeSeconds * 1e3,
              toolSeconds * 1e3, readSeconds * 1e3);

  WriteTriangles(*s.a, *s.b, folder / "spheres.bin");
  double peerVolume = 0, peerOperationMs = 0;
  const double peerMs = RunManifold(folder / "spheres.bin", peerVolume, peerOperationMs);
  if (peerMs < 0)
    std::printf("Manifold: not run (node or manifold-3d missing; tools/bench_peers.sh installs them)\n");
  else
    std::printf("difference of %zu-triangle spheres: round trip %.1f ms, Manifold %.1f ms (%.1f ms once its solids "
                "are built), volumes %.6f and %.6f; ratio round trip / Manifold: %.2f (goal <= %s)\n",
                s.a->faces.size(), oursSeconds * 1e3, peerMs, peerOperationMs, Volume(*ours), peerVolume,
                oursSeconds * 1e3 / peerMs, triangles >= 50000 ? "1" : "1.5");
  if (peerMs >= 0 && peerOperationMs > 0)
    std::printf("%zu triangles, against Manifold's difference alone (solids already built): ratio %.2f "
                "(goal: none, for information)\n",
                s.a->faces.size(), oursSeconds * 1e3 / peerOperationMs);
  return true;
}

} // namespace

int main(int argc, char **argv)
{
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i)
    sizes.push_back(std::atol(argv[i]));
  if (sizes.empty())
    sizes = {5000, 20000, 100000};
  const fs::path folder = fs::temp_directory_path() / ("boolean-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  cBooleanToolSettings settings;
  settings.waitMs = 3600 * 1000;
  SetBooleanToolSettings(settings);
  bool ok = true;
  for (long triangles : sizes)
    if (!MeasureSize(triangles, folder)) {
      std::fprintf(stderr, "the boolean round trip gave no result (is mdlt_cut beside this program?)\n");
      ok = false;
      break;
    }
  fs::remove_all(folder);
  return ok ? 0 : 1;
}
