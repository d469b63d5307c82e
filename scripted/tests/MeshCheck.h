// A small checker of the meshes elements export, read from the text of a Wavefront OBJ file: the
// vertices welded within a tolerance, each face's winding against its corners' normals, the
// directed edges (closed 2-manifold, boundary, edges run twice the same way), zero-area faces,
// T-junctions on the boundary, the signed volume and the boundary's length. It shares no code
// with the exporter: only the OBJ text is read.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace meshcheck {

using P3 = std::array<double, 3>;

struct cObjMesh {
  struct Face {
    std::vector<int> v, vn; // 0-based; vn -1 when the corner has none
  };
  std::vector<P3> v, vn;
  std::vector<Face> faces;
};

// The faces of every object in the text (groups are not told apart).
inline cObjMesh ReadObj(const std::string &text)
{
  cObjMesh mesh;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string key;
    l >> key;
    if (key == "v" || key == "vn") {
      P3 p{};
      l >> p[0] >> p[1] >> p[2];
      (key == "v" ? mesh.v : mesh.vn).push_back(p);
    } else if (key == "f") {
      cObjMesh::Face face;
      std::string corner;
      while (l >> corner) {
        const size_t s1 = corner.find('/');
        const int vi = std::stoi(corner.substr(0, s1));
        int ni = 0;
        if (s1 != std::string::npos) {
          const size_t s2 = corner.find('/', s1 + 1);
          if (s2 != std::string::npos && s2 + 1 < corner.size())
            ni = std::stoi(corner.substr(s2 + 1));
        }
        face.v.push_back(vi < 0 ? int(mesh.v.size()) + vi : vi - 1);
        face.vn.push_back(ni == 0 ? -1 : ni < 0 ? int(mesh.vn.size()) + ni : ni - 1);
      }
      mesh.faces.push_back(face);
    }
  }
  return mesh;
}

inline P3 Sub(const P3 &a, const P3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double Dot(const P3 &a, const P3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline P3 Cross(const P3 &a, const P3 &b)
{
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

struct cMeshReport {
  size_t faces = 0;
  size_t againstNormal = 0;   // faces whose winding disagrees with their corners' normals
  size_t zeroArea = 0;        // faces of (nearly) no area once welded
  size_t boundaryEdges = 0;   // directed edges no face runs the other way
  size_t sameWayEdges = 0;    // edges two faces run the same way (inconsistent winding)
  size_t nonManifoldEdges = 0; // edges of more than two faces
  size_t tJunctions = 0;      // vertices lying inside a boundary edge
  size_t facingAway = 0;      // faces wound to turn away from the side they are to face (if given)
  double volume = 0;          // signed, positive when wound outward
  double boundaryLength = 0;
  double area = 0;
  double lowest = 0, boundaryHighest = 0; // heights (y) of the lowest vertex and of the boundary's highest

  bool Closed() const { return boundaryEdges == 0 && sameWayEdges == 0 && nonManifoldEdges == 0; }
  std::string Text() const
  {
    std::ostringstream o;
    o << faces << " faces, " << againstNormal << " against their normals, " << zeroArea << " of zero area, "
      << boundaryEdges << " boundary edges (length " << boundaryLength << "), " << sameWayEdges
      << " edges run twice the same way, " << nonManifoldEdges << " non-manifold edges, " << tJunctions
      << " T-junctions, " << facingAway << " facing away, volume " << volume << ", area " << area << ", boundary up to y " << boundaryHighest
      << " above the lowest point at " << lowest;
    return o.str();
  }
};

// Checks the mesh with its vertices welded within `weld`; with `facing` not zero, every face is to
// turn towards that side (a positive dot product with it).
inline cMeshReport CheckMesh(const cObjMesh &mesh, double weld = 1e-3, const P3 &facing = {0, 0, 0})
{
  // Weld: each vertex takes the first earlier vertex within `weld` (cells of that size, the 27
  // around searched).
  std::vector<int> welded(mesh.v.size());
  std::map<std::array<long long, 3>, std::vector<int>> cells;
  auto cellOf = [&](const P3 &p) {
    return std::array<long long, 3>{(long long)std::floor(p[0] / weld), (long long)std::floor(p[1] / weld),
                                    (long long)std::floor(p[2] / weld)};
  };
  for (size_t i = 0; i < mesh.v.size(); ++i) {
    const P3 &p = mesh.v[i];
    const auto c = cellOf(p);
    int found = -1;
    for (long long dx = -1; dx <= 1 && found < 0; ++dx)
      for (long long dy = -1; dy <= 1 && found < 0; ++dy)
        for (long long dz = -1; dz <= 1 && found < 0; ++dz) {
          auto it = cells.find({c[0] + dx, c[1] + dy, c[2] + dz});
          if (it == cells.end())
            continue;
          for (int j : it->second) {
            const P3 d = Sub(mesh.v[size_t(j)], p);
            if (Dot(d, d) <= weld * weld) {
              found = j;
              break;
            }
          }
        }
    welded[i] = found >= 0 ? found : int(i);
    if (found < 0)
      cells[c].push_back(int(i));
  }

  cMeshReport r;
  r.faces = mesh.faces.size();
  std::map<std::pair<int, int>, int> directed;
  double extent = 0;
  for (const P3 &p : mesh.v)
    extent = std::max({extent, std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
  const double areaFloor = 1e-9 * std::max(1.0, extent * extent);
  for (const cObjMesh::Face &f : mesh.faces) {
    std::vector<int> loop;
    for (int i : f.v) {
      const int w = welded[size_t(i)];
      if (loop.empty() || loop.back() != w)
        loop.push_back(w);
    }
    while (loop.size() > 1 && loop.front() == loop.back())
      loop.pop_back();
    // Newell's normal of the face as wound.
    P3 n{0, 0, 0};
    for (size_t i = 0; i < f.v.size(); ++i) {
      const P3 &a = mesh.v[size_t(f.v[i])], &b = mesh.v[size_t(f.v[(i + 1) % f.v.size()])];
      n[0] += (a[1] - b[1]) * (a[2] + b[2]);
      n[1] += (a[2] - b[2]) * (a[0] + b[0]);
      n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const double area = std::sqrt(Dot(n, n)) / 2;
    r.area += area;
    if (loop.size() < 3 || area < areaFloor) {
      ++r.zeroArea;
      continue;
    }
    P3 given{0, 0, 0};
    for (int k : f.vn)
      if (k >= 0)
        for (int a = 0; a < 3; ++a)
          given[a] += mesh.vn[size_t(k)][a];
    if (Dot(given, given) > 0 && Dot(n, given) <= 0)
      ++r.againstNormal;
    if (Dot(facing, facing) > 0 && Dot(n, facing) <= 0)
      ++r.facingAway;
    for (size_t i = 0; i < loop.size(); ++i)
      ++directed[{loop[i], loop[(i + 1) % loop.size()]}];
    const P3 &o = mesh.v[size_t(loop[0])];
    for (size_t i = 1; i + 1 < loop.size(); ++i)
      r.volume += Dot(o, Cross(mesh.v[size_t(loop[i])], mesh.v[size_t(loop[i + 1])])) / 6;
  }
  std::vector<std::pair<int, int>> boundary;
  r.lowest = mesh.v.empty() ? 0 : mesh.v[0][1];
  for (const P3 &p : mesh.v)
    r.lowest = std::min(r.lowest, p[1]);
  r.boundaryHighest = r.lowest;
  for (const auto &[edge, count] : directed) {
    const auto back = directed.find({edge.second, edge.first});
    const int other = back == directed.end() ? 0 : back->second;
    if (count > 1)
      ++r.sameWayEdges;
    if (edge.first < edge.second && count + other > 2)
      ++r.nonManifoldEdges;
    if (other == 0) {
      r.boundaryEdges += size_t(count);
      boundary.push_back(edge);
      r.boundaryHighest = std::max({r.boundaryHighest, mesh.v[size_t(edge.first)][1], mesh.v[size_t(edge.second)][1]});
      const P3 d = Sub(mesh.v[size_t(edge.second)], mesh.v[size_t(edge.first)]);
      r.boundaryLength += std::sqrt(Dot(d, d));
    }
  }
  // A T-junction: a welded vertex of the mesh strictly inside a boundary edge.
  std::vector<int> used;
  for (size_t i = 0; i < welded.size(); ++i)
    if (welded[i] == int(i))
      used.push_back(int(i));
  for (const auto &[a, b] : boundary) {
    const P3 &pa = mesh.v[size_t(a)], &pb = mesh.v[size_t(b)];
    const P3 d = Sub(pb, pa);
    const double len2 = Dot(d, d);
    if (len2 <= weld * weld)
      continue;
    for (int k : used) {
      if (k == a || k == b)
        continue;
      const P3 q = Sub(mesh.v[size_t(k)], pa);
      const double t = Dot(q, d) / len2;
      if (t <= 0 || t >= 1)
        continue;
      const P3 off = Sub(q, {d[0] * t, d[1] * t, d[2] * t});
      if (Dot(off, off) <= weld * weld) {
        ++r.tJunctions;
        break;
      }
    }
  }
  return r;
}

// The mesh split into its parts: the faces that meet at a vertex (welded within `weld`) belong to
// one part. Each part holds only the vertices and normals its faces use.
inline std::vector<cObjMesh> SplitParts(const cObjMesh &mesh, double weld = 1e-3)
{
  std::map<std::array<long long, 3>, int> cellOwner; // a cell of `weld`: the first vertex in it
  std::vector<int> root(mesh.v.size());
  for (size_t i = 0; i < root.size(); ++i)
    root[i] = int(i);
  auto find = [&root](int i) {
    while (root[size_t(i)] != i)
      i = root[size_t(i)] = root[size_t(root[size_t(i)])];
    return i;
  };
  auto join = [&](int a, int b) { root[size_t(find(a))] = find(b); };
  for (size_t i = 0; i < mesh.v.size(); ++i) {
    const P3 &p = mesh.v[i];
    const std::array<long long, 3> c{(long long)std::floor(p[0] / weld), (long long)std::floor(p[1] / weld),
                                     (long long)std::floor(p[2] / weld)};
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy)
        for (long long dz = -1; dz <= 1; ++dz) {
          const auto it = cellOwner.find({c[0] + dx, c[1] + dy, c[2] + dz});
          if (it != cellOwner.end()) {
            const P3 d = Sub(mesh.v[size_t(it->second)], p);
            if (Dot(d, d) <= weld * weld)
              join(int(i), it->second);
          }
        }
    cellOwner.emplace(c, int(i));
  }
  for (const cObjMesh::Face &f : mesh.faces)
    for (size_t k = 1; k < f.v.size(); ++k)
      join(f.v[0], f.v[k]);
  std::map<int, size_t> partOf;
  std::vector<cObjMesh> parts;
  std::vector<std::map<int, int>> vertexIn, normalIn;
  for (const cObjMesh::Face &f : mesh.faces) {
    if (f.v.empty())
      continue;
    const auto [at, added] = partOf.emplace(find(f.v[0]), parts.size());
    if (added) {
      parts.emplace_back();
      vertexIn.emplace_back();
      normalIn.emplace_back();
    }
    cObjMesh &part = parts[at->second];
    cObjMesh::Face copy;
    for (size_t k = 0; k < f.v.size(); ++k) {
      const auto [v, newVertex] = vertexIn[at->second].emplace(f.v[k], int(part.v.size()));
      if (newVertex)
        part.v.push_back(mesh.v[size_t(f.v[k])]);
      copy.v.push_back(v->second);
      int n = -1;
      if (f.vn[k] >= 0) {
        const auto [w, newNormal] = normalIn[at->second].emplace(f.vn[k], int(part.vn.size()));
        if (newNormal)
          part.vn.push_back(mesh.vn[size_t(f.vn[k])]);
        n = w->second;
      }
      copy.vn.push_back(n);
    }
    part.faces.push_back(std::move(copy));
  }
  return parts;
}

} // namespace meshcheck
