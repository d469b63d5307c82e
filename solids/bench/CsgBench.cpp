// Benchmark of the solid kernel (not run by ctest): one sphere of about N triangles (default
// 100,000) minus another overlapping it, by the kernel and by OpenSCAD on the same meshes written
// as STL (its start-up, measured on an empty model, taken off). Prints both times, the ratio and
// both volumes.
//   solids_csg_bench [triangles]
#include "CsgSolids.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A UV sphere of triangles: rings of m meridians, fans at the poles; counter-clockwise outside.
cCsgMesh TriangleSphere(double cx, double cy, double cz, double r, int m, int rings)
{
  const double pi = std::acos(-1.0);
  cCsgMesh mesh;
  // Vertex 0 is the bottom pole, then come the rings from the bottom up with m vertices each, and
  // the top pole is last; the indices below rely on this order.
  mesh.vertices.push_back({cx, cy, cz - r, 0});
  for (int i = 1; i < rings; ++i) {
    const double phi = -pi / 2 + pi * i / rings;
    for (int k = 0; k < m; ++k) {
      const double theta = 2 * pi * k / m;
      mesh.vertices.push_back(
          {cx + r * std::cos(phi) * std::cos(theta), cy + r * std::cos(phi) * std::sin(theta), cz + r * std::sin(phi), 0});
    }
  }
  mesh.vertices.push_back({cx, cy, cz + r, 0});
  const int32_t top = int32_t(mesh.vertices.size() - 1);
  // Ring numbers start at 1. The modulo closes the seam: with m = 8, at(2, 8) is 1 + 8 + 0 = 9,
  // the same vertex as at(2, 0), so no vertex is duplicated there.
  auto at = [m](int ring, int k) { return int32_t(1 + (ring - 1) * m + (k % m)); };
  for (int k = 0; k < m; ++k)
    mesh.polygons.push_back({0, at(1, k + 1), at(1, k)});
  for (int i = 1; i + 1 < rings; ++i)
    for (int k = 0; k < m; ++k) {
      mesh.polygons.push_back({at(i, k), at(i, k + 1), at(i + 1, k + 1)});
      mesh.polygons.push_back({at(i, k), at(i + 1, k + 1), at(i + 1, k)});
    }
  for (int k = 0; k < m; ++k)
    mesh.polygons.push_back({at(rings - 1, k), at(rings - 1, k + 1), top});
  mesh.ComputeBounds();
  return mesh;
}

void WriteStl(const std::filesystem::path &path, const cCsgMesh &mesh)
{
  std::ofstream out(path);
  out.precision(17);
  out << "solid s\n";
  for (const auto &face : mesh.polygons) {
    out << "facet normal 0 0 0\nouter loop\n";
    for (int32_t index : face) {
      const cCsgVertex &v = mesh.vertices[size_t(index)];
      out << "vertex " << v.x << " " << v.y << " " << v.z << "\n";
    }
    out << "endloop\nendfacet\n";
  }
  out << "endsolid s\n";
}

double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double RunOpenScad(const std::filesystem::path &folder, const std::string &scad)
{
  {
    // The temporary stream is closed at the end of this statement, so the model is written out
    // before the command reads it.
    std::ofstream(folder / "model.scad") << scad;
  }
  const std::string command = "cd '" + folder.string() + "' && openscad -o result.stl model.scad > openscad.log 2>&1";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0)
    return std::nan("");
  return Seconds(start);
}

// Sums, by the divergence theorem, each polygon's area vector dotted with a point of its plane,
// over 3. For a unit cube with a corner at the origin, the three faces through the origin add 0
// and the others 1/3 each, giving 1. Needs planar polygons wound counter-clockwise outside.
double PolygonsVolume(const std::vector<CsgPolygon> &polygons)
{
  double volume = 0;
  for (const CsgPolygon &p : polygons) {
    if (p.vertices.empty())
      continue;
    const cCsgVertex &q = p.vertices[0];
    double a[3] = {0, 0, 0};
    size_t start = 0;
    for (size_t i = 0; i < p.vertices.size(); ++i) {
      // A nonzero w marks the first vertex of a further contour. With two contours of four
      // vertices, i = 3 closes back to 0 and start becomes 4, then i = 7 closes back to 4. A hole
      // wound the other way subtracts its area.
      const bool last = i + 1 == p.vertices.size() || p.vertices[i + 1].w != 0;
      const cCsgVertex &u = p.vertices[i], &w = p.vertices[last ? start : i + 1];
      a[0] += 0.5 * (u.y * w.z - u.z * w.y);
      a[1] += 0.5 * (u.z * w.x - u.x * w.z);
      a[2] += 0.5 * (u.x * w.y - u.y * w.x);
      if (last)
        start = i + 1;
    }
    volume += (a[0] * q.x + a[1] * q.y + a[2] * q.z) / 3;
  }
  return volume;
}

// Adds the signed volumes of the tetrahedra from the origin to each triangle; a file that cannot
// be opened gives 0.
double StlVolume(const std::filesystem::path &path)
{
  std::ifstream in(path);
  std::string word;
  std::vector<double> c;
  double volume = 0;
  while (in >> word)
    if (word == "vertex") {
      double x, y, z;
      in >> x >> y >> z;
      c.insert(c.end(), {x, y, z});
      if (c.size() == 9) {
        volume += (c[0] * (c[4] * c[8] - c[5] * c[7]) - c[1] * (c[3] * c[8] - c[5] * c[6]) +
                   c[2] * (c[3] * c[7] - c[4] * c[6])) /
                  6;
        c.clear();
      }
    }
  return volume;
}

} // namespace

int main(int argc, char **argv)
{
  std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure shows as soon as it is measured
  const long triangles = argc > 1 ? std::atol(argv[1]) : 100000;
  // A sphere has 2 * m * (rings - 1) triangles: 100,000 gives m = 224 and 99,904 triangles. The
  // floor of 8 also covers an argument that is not a number, which atol reads as 0.
  const int m = std::max(8, int(std::lround(std::sqrt(triangles / 2.0))));
  // The centres are 7 apart with radii 10 and 9, so the surfaces cross and neither sphere contains
  // the other.
  const cCsgMesh base = TriangleSphere(0, 0, 0, 10, m, m), tool = TriangleSphere(6, 3, 2, 9, m + 1, m - 1);
  std::printf("spheres of %zu and %zu triangles\n", base.polygons.size(), tool.polygons.size());

  const auto start = std::chrono::steady_clock::now();
  std::vector<CsgPolygon> result;
  CsgSubtract({base}, {tool}, result);
  const double kernelSeconds = Seconds(start);
  std::printf("kernel: %.3f s, %zu polygons, volume %.6f\n", kernelSeconds, result.size(), PolygonsVolume(result));

  const auto folder = std::filesystem::temp_directory_path() / ("mdlt_csg_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  WriteStl(folder / "base.stl", base);
  WriteStl(folder / "tool.stl", tool);
  const double startup = RunOpenScad(folder, "cube(1);\n");
  // Both runs write result.stl, so the difference has to come second: the volume below is read
  // from that file.
  const double total = RunOpenScad(folder, "difference() { import(\"base.stl\"); import(\"tool.stl\"); }\n");
  const double peer = total - startup;
  std::printf("OpenSCAD: %.3f s (%.3f s start-up taken off), volume %.6f\n", peer, startup,
              StlVolume(folder / "result.stl"));
  std::printf("ratio OpenSCAD / kernel: %.1f\n", peer / kernelSeconds);
  std::filesystem::remove_all(folder);
  return 0;
}
