// Test helpers of the solid kernel: convex meshes made by hand, volumes and closedness of results,
// and the outside oracles (OpenSCAD's differences on STL files the tests write).
#pragma once

#include "CsgSolids.h"
#include "cCsgMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace csgtest {

inline cCsgMesh BoxMesh(double x0, double y0, double z0, double x1, double y1, double z1)
{
  std::vector<cCsgMesh> out;
  EXPECT_TRUE(CsgExtrudePolygon({{x0, y0, z0, 0}, {x1, y0, z0, 0}, {x1, y1, z0, 0}, {x0, y1, z0, 0}}, z1 - z0, out,
                                false));
  EXPECT_EQ(out.size(), 1u);
  return out.empty() ? cCsgMesh{} : out[0];
}

// A convex polyhedron on the sphere of radius r about c: 24 meridians at 7.5 + 15k degrees, six
// rings at latitudes +-15, +-45, +-75 degrees, flat caps. Its planes x = c.x, y = c.y, z = c.z are
// planes of symmetry that hold no vertex. Faces counter-clockwise seen from outside.
inline cCsgMesh SphereMesh(double cx, double cy, double cz, double r)
{
  constexpr int kMeridians = 24;
  const double latitudes[] = {-75, -45, -15, 15, 45, 75};
  constexpr int kRings = 6;
  const double pi = std::acos(-1.0);
  cCsgMesh mesh;
  for (double latitude : latitudes)
    for (int k = 0; k < kMeridians; ++k) {
      const double phi = latitude * pi / 180, theta = (7.5 + 15.0 * k) * pi / 180;
      mesh.vertices.push_back(
          {cx + r * std::cos(phi) * std::cos(theta), cy + r * std::cos(phi) * std::sin(theta), cz + r * std::sin(phi), 0});
    }
  std::vector<int32_t> bottom, top;
  for (int k = kMeridians - 1; k >= 0; --k)
    bottom.push_back(k);
  for (int k = 0; k < kMeridians; ++k)
    top.push_back((kRings - 1) * kMeridians + k);
  mesh.polygons.push_back(bottom);
  mesh.polygons.push_back(top);
  for (int ring = 0; ring + 1 < kRings; ++ring)
    for (int k = 0; k < kMeridians; ++k) {
      const int a = ring * kMeridians, b = (ring + 1) * kMeridians, k1 = (k + 1) % kMeridians;
      mesh.polygons.push_back({a + k, a + k1, b + k1, b + k});
    }
  mesh.ComputeBounds();
  return mesh;
}

// Contours of a kernel polygon (split at flagged vertices).
inline std::vector<std::vector<cCsgVertex>> Contours(const CsgPolygon &polygon)
{
  std::vector<std::vector<cCsgVertex>> contours;
  for (size_t i = 0; i < polygon.vertices.size(); ++i) {
    if (i == 0 || polygon.vertices[i].w != 0)
      contours.emplace_back();
    contours.back().push_back(polygon.vertices[i]);
  }
  return contours;
}

// Area vector of a polygon with holes (contours in their own turning sense).
inline std::array<double, 3> AreaVector(const CsgPolygon &polygon)
{
  std::array<double, 3> a{0, 0, 0};
  for (const auto &contour : Contours(polygon))
    for (size_t i = 0; i < contour.size(); ++i) {
      const cCsgVertex &p = contour[i], &q = contour[(i + 1) % contour.size()];
      a[0] += 0.5 * (p.y * q.z - p.z * q.y);
      a[1] += 0.5 * (p.z * q.x - p.x * q.z);
      a[2] += 0.5 * (p.x * q.y - p.y * q.x);
    }
  return a;
}

inline double Area(const CsgPolygon &polygon)
{
  const auto a = AreaVector(polygon);
  return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// Signed volume enclosed by the polygons (positive when they run counter-clockwise from outside).
inline double Volume(const std::vector<CsgPolygon> &polygons)
{
  double volume = 0;
  for (const CsgPolygon &polygon : polygons) {
    if (polygon.vertices.empty())
      continue;
    const cCsgVertex &q = polygon.vertices[0];
    const auto a = AreaVector(polygon);
    volume += (a[0] * q.x + a[1] * q.y + a[2] * q.z) / 3;
  }
  return volume;
}

inline std::vector<CsgPolygon> FacesOf(const cCsgMesh &mesh)
{
  std::vector<CsgPolygon> faces;
  for (const auto &face : mesh.polygons) {
    CsgPolygon &p = faces.emplace_back();
    for (int32_t index : face)
      p.vertices.push_back(mesh.vertices[size_t(index)]);
  }
  return faces;
}

inline double Volume(const cCsgMesh &mesh)
{
  return Volume(FacesOf(mesh));
}

// Empty when the polygons close up: every vertex within `tolerance` of another is one vertex,
// every edge is split at the vertices lying on it, and each edge then runs as often one way as the
// other. Otherwise a description of the first open edges.
inline std::string OpenEdges(const std::vector<CsgPolygon> &polygons, double tolerance = 1e-6)
{
  std::vector<cCsgVertex> points;
  auto pointIndex = [&](const cCsgVertex &p) {
    for (size_t i = 0; i < points.size(); ++i)
      if (std::fabs(points[i].x - p.x) <= tolerance && std::fabs(points[i].y - p.y) <= tolerance &&
          std::fabs(points[i].z - p.z) <= tolerance)
        return i;
    points.push_back(p);
    return points.size() - 1;
  };
  std::vector<std::pair<size_t, size_t>> edges;
  for (const CsgPolygon &polygon : polygons)
    for (const auto &contour : Contours(polygon))
      for (size_t i = 0; i < contour.size(); ++i) {
        const size_t a = pointIndex(contour[i]), b = pointIndex(contour[(i + 1) % contour.size()]);
        if (a != b)
          edges.push_back({a, b});
      }
  std::map<std::pair<size_t, size_t>, int> balance;
  for (const auto &[a, b] : edges) {
    const cCsgVertex &p = points[a], &q = points[b];
    const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z, length2 = dx * dx + dy * dy + dz * dz;
    std::vector<std::pair<double, size_t>> along{{0.0, a}, {1.0, b}};
    for (size_t k = 0; k < points.size(); ++k) {
      if (k == a || k == b)
        continue;
      const cCsgVertex &r = points[k];
      const double t = ((r.x - p.x) * dx + (r.y - p.y) * dy + (r.z - p.z) * dz) / length2;
      if (t <= 0 || t >= 1)
        continue;
      const double ex = p.x + t * dx - r.x, ey = p.y + t * dy - r.y, ez = p.z + t * dz - r.z;
      if (ex * ex + ey * ey + ez * ez <= tolerance * tolerance)
        along.push_back({t, k});
    }
    std::sort(along.begin(), along.end());
    for (size_t i = 0; i + 1 < along.size(); ++i) {
      const size_t u = along[i].second, w = along[i + 1].second;
      if (u < w)
        ++balance[{u, w}];
      else
        --balance[{w, u}];
    }
  }
  std::ostringstream out;
  int shown = 0;
  for (const auto &[edge, count] : balance)
    if (count != 0 && shown++ < 5) {
      const cCsgVertex &p = points[edge.first], &q = points[edge.second];
      out << "(" << p.x << "," << p.y << "," << p.z << ")-(" << q.x << "," << q.y << "," << q.z << ") x" << count << "; ";
    }
  return out.str();
}

// ---- OpenSCAD --------------------------------------------------------------------------------

inline void WriteStl(const std::filesystem::path &path, const std::vector<cCsgMesh> &meshes)
{
  std::ofstream out(path);
  out.precision(17);
  out << "solid s\n";
  for (const cCsgMesh &mesh : meshes)
    for (const auto &face : mesh.polygons)
      for (size_t i = 1; i + 1 < face.size(); ++i) {
        out << "facet normal 0 0 0\nouter loop\n";
        for (size_t k : {size_t(0), i, i + 1}) {
          const cCsgVertex &v = mesh.vertices[size_t(face[k])];
          out << "vertex " << v.x << " " << v.y << " " << v.z << "\n";
        }
        out << "endloop\nendfacet\n";
      }
  out << "endsolid s\n";
}

// Volume of an ASCII STL file; NaN when it cannot be read.
inline double StlVolume(const std::filesystem::path &path)
{
  std::ifstream in(path);
  if (!in)
    return std::nan("");
  std::string word;
  std::vector<std::array<double, 3>> corners;
  double volume = 0;
  while (in >> word)
    if (word == "vertex") {
      std::array<double, 3> v{};
      in >> v[0] >> v[1] >> v[2];
      corners.push_back(v);
      if (corners.size() == 3) {
        const auto &a = corners[0], &b = corners[1], &c = corners[2];
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) /
                  6;
        corners.clear();
      }
    }
  return volume;
}

// Surface area of an ASCII STL file; NaN when it cannot be read.
inline double StlArea(const std::filesystem::path &path)
{
  std::ifstream in(path);
  if (!in)
    return std::nan("");
  std::string word;
  std::vector<std::array<double, 3>> corners;
  double area = 0;
  while (in >> word)
    if (word == "vertex") {
      std::array<double, 3> v{};
      in >> v[0] >> v[1] >> v[2];
      corners.push_back(v);
      if (corners.size() == 3) {
        const auto &a = corners[0], &b = corners[1], &c = corners[2];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
        corners.clear();
      }
    }
  return area;
}

// OpenSCAD's volume of the bases (their union) `op` the tools (their union), on STL files written
// into `folder`, one a mesh (overlapping meshes in one file would be one self-intersecting
// surface): op '-' difference, '+' union, '*' intersection, '^' the union less the intersection.
// The result stays there as "result.stl".
inline double OpenScadVolume(const std::filesystem::path &folder, const std::vector<cCsgMesh> &bases,
                             const std::vector<cCsgMesh> &tools, char op = '-')
{
  auto imports = [&folder](const std::vector<cCsgMesh> &meshes, const std::string &name) {
    std::string text = "union() {";
    for (size_t i = 0; i < meshes.size(); ++i) {
      const std::string file = name + std::to_string(i) + ".stl";
      WriteStl(folder / file, {meshes[i]});
      text += " import(\"" + file + "\");";
    }
    return text + " }";
  };
  const std::string both = imports(bases, "base") + " " + imports(tools, "tool");
  {
    std::ofstream scad(folder / "operation.scad");
    switch (op) {
    case '+':
      scad << "union() { " << both << " }\n";
      break;
    case '*':
      scad << "intersection() { " << both << " }\n";
      break;
    case '^':
      scad << "difference() { union() { " << both << " } intersection() { " << both << " } }\n";
      break;
    default:
      scad << "difference() { " << both << " }\n";
    }
  }
  const std::string command = "cd '" + folder.string() +
                              "' && openscad -o result.stl operation.scad > openscad.log 2>&1";
  if (std::system(command.c_str()) != 0)
    return std::nan("");
  return StlVolume(folder / "result.stl");
}

inline double OpenScadDifferenceVolume(const std::filesystem::path &folder, const std::vector<cCsgMesh> &bases,
                                       const std::vector<cCsgMesh> &tools)
{
  return OpenScadVolume(folder, bases, tools, '-');
}

} // namespace csgtest
