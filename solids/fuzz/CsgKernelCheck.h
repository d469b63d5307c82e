// The body of the solid kernel's fuzz target, shared with its replay test: outlines and meshes
// decoded from bytes go through the partitions, the prism builders and the difference. Anything
// but finite result coordinates and parts made of the outline's own points stops the run.
#pragma once

#include "ConvexPartition.h"
#include "CsgSolids.h"
#include "cMatrix3D.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace solidstest {

class cCsgBytes {
public:
  cCsgBytes(const uint8_t *data, size_t size) : data(data), size(size) {}
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  // A coordinate in quarters between -32 and 31.75.
  double Coordinate() { return double(int8_t(Byte())) / 4; }
  bool Empty() const { return at >= size; }

private:
  const uint8_t *data;
  size_t size;
  size_t at = 0;
};

inline void CheckFinite(const std::vector<CsgPolygon> &polygons)
{
  for (const CsgPolygon &p : polygons)
    for (const cCsgVertex &v : p.vertices)
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        __builtin_trap();
}

// `outline` holds point `id` at position id.
inline void CheckParts(const cPartitionPolygon &outline, const std::vector<cPartitionPolygon> &parts)
{
  for (const cPartitionPolygon &part : parts)
    for (const cPartitionPoint &p : part)
      if (p.id < 0 || size_t(p.id) >= outline.size() || outline[size_t(p.id)].x != p.x ||
          outline[size_t(p.id)].y != p.y)
        __builtin_trap();
}

// An outline of 3 to 12 points; flat (z = 0) unless `tilted`.
inline std::vector<cCsgVertex> Outline(cCsgBytes &bytes, bool tilted)
{
  const size_t n = 3 + bytes.Byte() % 10;
  std::vector<cCsgVertex> outline;
  for (size_t i = 0; i < n; ++i) {
    const double x = bytes.Coordinate(), y = bytes.Coordinate();
    outline.push_back({x, y, tilted ? bytes.Coordinate() : 0.0, 0});
  }
  return outline;
}

// A mesh of up to 10 vertices and 8 faces whose indices may miss the vertices.
inline cCsgMesh RawMesh(cCsgBytes &bytes)
{
  cCsgMesh mesh;
  const size_t vertices = 1 + bytes.Byte() % 10, faces = bytes.Byte() % 9;
  for (size_t i = 0; i < vertices; ++i)
    mesh.vertices.push_back({bytes.Coordinate(), bytes.Coordinate(), bytes.Coordinate(), 0});
  for (size_t f = 0; f < faces; ++f) {
    std::vector<int32_t> &face = mesh.polygons.emplace_back();
    const size_t k = bytes.Byte() % 7;
    for (size_t i = 0; i < k; ++i)
      face.push_back(int32_t(bytes.Byte() % (vertices + 2)) - 1);
  }
  mesh.ComputeBounds();
  return mesh;
}

inline void CheckCsgKernel(const uint8_t *data, size_t size)
{
  cCsgBytes bytes(data, size);
  const uint8_t flags = bytes.Byte();
  std::vector<cCsgMesh> bases, tools;
  if (flags & 4) {
    bases.push_back(RawMesh(bytes));
    tools.push_back(RawMesh(bytes));
  } else {
    const std::vector<cCsgVertex> base = Outline(bytes, flags & 8);
    const double baseHeight = bytes.Coordinate();
    const std::vector<cCsgVertex> tool = Outline(bytes, flags & 16);
    const double toolHeight = bytes.Coordinate();
    CsgExtrudePolygon(base, baseHeight, bases, flags & 1);
    CsgExtrudePolygon(tool, toolHeight, tools, flags & 2);
    for (cCsgMesh &mesh : tools)
      if (flags & 32) {
        mesh.ScaleAboutCentroid(1.0001);
        mesh.ComputeBounds();
      }

    cPartitionPolygon byId;
    for (size_t i = 0; i < base.size(); ++i)
      byId.push_back({base[i].x, base[i].y, int(i)});
    cPartitionPolygon outline = byId;
    MakeCounterClockwise(outline);
    std::vector<cPartitionPolygon> parts;
    if (OptimalConvexPartition(outline, parts))
      CheckParts(byId, parts);
    parts.clear();
    if (HertelMehlhornPartition(outline, parts))
      CheckParts(byId, parts);

    cMatrix3D placement;
    Matrix3DRotateZ(placement, bytes.Coordinate());
    std::vector<cCsgMesh> prisms;
    CsgConvexPartsFromPolygon(tool, placement, prisms, 1 + bytes.Coordinate() / 64);
  }
  std::vector<CsgPolygon> result;
  CsgSubtract(bases, tools, result);
  CheckFinite(result);
  result.clear();
  for (const cCsgMesh &mesh : bases)
    CsgClipMeshFaces('&', mesh, tools, result);
  CheckFinite(result);
}

} // namespace solidstest
