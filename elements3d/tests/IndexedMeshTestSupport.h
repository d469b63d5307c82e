// Test helpers of the mesh builder and the indexed mesh: a drawing mode that records indexed draws
// and materials, the triangles of a recorded mesh, and a builder scope that starts from a reset.
#pragma once

#include "ElementTestSupport.h"
#include "cAtomIndex3D.h"
#include "cColor3D.h"
#include "cGlMatrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace meshtest {

// One indexed draw as the element sent it.
struct cDrawCall {
  int32_t kind = 0;
  std::vector<uint32_t> indices;
  const cColor3D *material = nullptr; // the material set last before the draw
};

// A drawing-mode double on the software matrix stack that keeps the interleaved array, every
// indexed draw, every material and the face-state switches, and counts the primitives of direct
// drawing (the unit-cube wireframe).
class cMeshRecordingTrap : public cGlMatrix {
public:
  void BeginMode() override { ResetMatrix(false); }
  void EndMode() override {}
  bool BeginElement(cAtom *) override { return drawElements; }
  void SetVertexArray(const cInterleavedArray &array) override
  {
    cGlMatrix::SetVertexArray(array);
    arrays.push_back(array);
  }
  void DrawElements(int32_t kind, int32_t count, const uint32_t *indices) override
  {
    draws.push_back({kind, std::vector<uint32_t>(indices, indices + count), lastMaterial});
  }
  void SetMaterial(const cColor3D *m, bool) override
  {
    lastMaterial = m;
    materials.push_back(m);
  }
  void SetTwoSided(bool on) override { log += on ? "TwoSided+ " : "TwoSided- "; }
  void SetFrontFaceCW(bool cw) override { log += cw ? "CW+ " : "CW- "; }
  void BeginLineLoop() override { ++directPrimitives; }
  void BeginLines() override { ++directPrimitives; }
  void Vertex3d(double, double, double, bool) override {}
  void End() override {}
  void Normal(const float *) override {}
  void TexCoord(double, double) override {}
  void SetTexGenPlanes(const float *, const float *) override {}
  void Color(double, double, double) override {}
  void LineWidth(float) override {}

  bool drawElements = true;
  std::vector<cInterleavedArray> arrays;
  std::vector<cDrawCall> draws;
  std::vector<const cColor3D *> materials;
  const cColor3D *lastMaterial = nullptr;
  std::string log;
  int directPrimitives = 0;
};

// Starts each use of the process-wide builder from a reset with an empty index list.
struct cBuilderReset {
  cBuilderReset()
  {
    MeshBuilder().indexList.clear();
    cAtomIndex3D::ResetBuilder();
  }
  ~cBuilderReset()
  {
    MeshBuilder().indexList.clear();
    cAtomIndex3D::ResetBuilder();
  }
};

using Triangle = std::array<cVector3D, 3>;
using TriangleIndices = std::array<uint32_t, 3>;

inline cVector3D Position(const cIndexVertex3D &v)
{
  return {v.x, v.y, v.z};
}

// The triangles of one draw of primitive `kind` (triangles, strips, fans, quads, polygons), in the
// orientation OpenGL gives them.
inline void AppendTriangleIndices(int32_t kind, const std::vector<uint32_t> &I, std::vector<TriangleIndices> &out)
{
  const size_t m = I.size();
  switch (kind) {
  case 4:
    for (size_t j = 0; j + 2 < m; j += 3)
      out.push_back({I[j], I[j + 1], I[j + 2]});
    break;
  case 5:
    for (size_t j = 2; j < m; ++j)
      out.push_back(j % 2 == 0 ? TriangleIndices{I[j - 2], I[j - 1], I[j]} : TriangleIndices{I[j - 1], I[j - 2], I[j]});
    break;
  case 6:
  case 9:
    for (size_t j = 2; j < m; ++j)
      out.push_back({I[0], I[j - 1], I[j]});
    break;
  case 7:
    for (size_t j = 0; j + 3 < m; j += 4) {
      out.push_back({I[j], I[j + 1], I[j + 2]});
      out.push_back({I[j], I[j + 2], I[j + 3]});
    }
    break;
  default:
    break;
  }
}

inline void AppendTriangles(const std::vector<cIndexVertex3D> &vertices, int32_t kind,
                            const std::vector<uint32_t> &indices, std::vector<Triangle> &out)
{
  std::vector<TriangleIndices> triangles;
  AppendTriangleIndices(kind, indices, triangles);
  for (const TriangleIndices &t : triangles)
    out.push_back({Position(vertices.at(t[0])), Position(vertices.at(t[1])), Position(vertices.at(t[2]))});
}

// The triangles the element shades in the lit mode, as its draws reach the drawing interface.
inline std::vector<TriangleIndices> ShadedTriangleIndices(cAtomIndex3D &mesh)
{
  cMeshRecordingTrap trap;
  {
    elemtest::cModeScope scope(6, trap);
    mesh.DrawMesh();
  }
  std::vector<TriangleIndices> triangles;
  for (const cDrawCall &call : trap.draws)
    AppendTriangleIndices(call.kind, call.indices, triangles);
  return triangles;
}

inline std::vector<Triangle> ShadedTriangles(cAtomIndex3D &mesh)
{
  std::vector<Triangle> triangles;
  for (const TriangleIndices &t : ShadedTriangleIndices(mesh))
    triangles.push_back(
        {Position(mesh.vertices.at(t[0])), Position(mesh.vertices.at(t[1])), Position(mesh.vertices.at(t[2]))});
  return triangles;
}

inline double SignedVolume(const std::vector<Triangle> &triangles)
{
  double volume = 0;
  for (const Triangle &t : triangles) {
    const double ax = t[0].x, ay = t[0].y, az = t[0].z, bx = t[1].x, by = t[1].y, bz = t[1].z;
    const double cx = t[2].x, cy = t[2].y, cz = t[2].z;
    volume += ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
  }
  return volume / 6;
}

// Area of the triangles projected on z = 0 (counter-clockwise positive).
inline double SignedAreaXY(const std::vector<Triangle> &triangles)
{
  double area = 0;
  for (const Triangle &t : triangles)
    area += 0.5 * ((double(t[1].x) - t[0].x) * (double(t[2].y) - t[0].y) -
                   (double(t[2].x) - t[0].x) * (double(t[1].y) - t[0].y));
  return area;
}

} // namespace meshtest
