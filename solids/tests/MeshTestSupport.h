// Checks shared by the mesh tests: closedness by directed edges, total face area.
#pragma once

#include "cAtomMesh3D.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>

// Faces print as their indices and word in failure messages.
inline void PrintTo(const cMeshFace3D &face, std::ostream *out)
{
  *out << "(";
  for (size_t i = 0; i < face.indices.size(); ++i)
    *out << (i ? " " : "") << face.indices[i];
  *out << " | word 0x" << std::hex << face.word << std::dec << ")";
}

namespace meshtest {

// Closed: every edge is used as often in one direction as in the other (faces that meet at a
// vertex lying on another face's edge are not split here, so the builders' meshes must share
// their vertices exactly). A message names the first edge that breaks it.
inline ::testing::AssertionResult IsClosed(const cAtomMesh3D &mesh)
{
  std::map<std::pair<uint32_t, uint32_t>, int> uses;
  for (const cMeshFace3D &face : mesh.faces)
    for (size_t i = 0; i < face.indices.size(); ++i) {
      const uint32_t a = face.indices[i], b = face.indices[(i + 1) % face.indices.size()];
      if (a < b)
        ++uses[{a, b}];
      else
        --uses[{b, a}];
    }
  for (const auto &[edge, balance] : uses)
    if (balance != 0)
      return ::testing::AssertionFailure()
             << "edge " << edge.first << "-" << edge.second << " unbalanced by " << balance;
  return ::testing::AssertionSuccess();
}

// The area of every face (Newell vector length / 2), summed in double.
inline double TotalArea(const cAtomMesh3D &mesh)
{
  double total = 0;
  for (const cMeshFace3D &face : mesh.faces) {
    double nx = 0, ny = 0, nz = 0;
    for (size_t i = 0; i < face.indices.size(); ++i) {
      const cVector3D &p = mesh.vertices[face.indices[i]];
      const cVector3D &q = mesh.vertices[face.indices[(i + 1) % face.indices.size()]];
      nx += (double(p.y) - q.y) * (double(p.z) + q.z);
      ny += (double(p.z) - q.z) * (double(p.x) + q.x);
      nz += (double(p.x) - q.x) * (double(p.y) + q.y);
    }
    total += std::sqrt(nx * nx + ny * ny + nz * nz) / 2;
  }
  return total;
}

} // namespace meshtest
