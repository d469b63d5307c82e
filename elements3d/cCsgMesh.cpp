// Convex solids of the CSG kernel: stored form, box, scaling, and the Newell plane of a polygon.
#include "cCsgMesh.h"

#include "cVirtualArc.h"

#include <cmath>
#include <sstream>

namespace {

bool WriteVertex(cVirtualArc &arc, const cCsgVertex &v)
{
  return arc.WriteValue(v.x) && arc.WriteValue(v.y) && arc.WriteValue(v.z) && arc.WriteValue(v.w);
}

bool ReadVertex(cVirtualArc &arc, cCsgVertex &v)
{
  return arc.ReadValue(v.x) && arc.ReadValue(v.y) && arc.ReadValue(v.z) && arc.ReadValue(v.w) && std::isfinite(v.x) &&
         std::isfinite(v.y) && std::isfinite(v.z);
}

constexpr uint32_t kVertexBytes = 32;

} // namespace

bool cCsgMesh::Save(cVirtualArc &arc) const
{
  if (!arc.WriteValue(kRecordVersion) || !arc.WriteValue(int32_t(vertices.size())))
    return false;
  for (const cCsgVertex &v : vertices)
    if (!WriteVertex(arc, v))
      return false;
  if (!arc.WriteValue(int32_t(polygons.size())))
    return false;
  for (const std::vector<int32_t> &polygon : polygons) {
    if (!arc.WriteValue(int32_t(polygon.size())))
      return false;
    for (int32_t index : polygon)
      if (!arc.WriteValue(index))
        return false;
  }
  return WriteVertex(arc, boxMin) && WriteVertex(arc, boxMax);
}

bool cCsgMesh::Load(cVirtualArc &arc)
{
  vertices.clear();
  polygons.clear();
  int32_t version = 0, vertexCount = 0, polygonCount = 0;
  if (!arc.ReadValue(version) || version != kRecordVersion || !arc.ReadValue(vertexCount) || vertexCount < 0 ||
      !arc.HasBytes(uint64_t(vertexCount) * kVertexBytes))
    return false;
  vertices.resize(size_t(vertexCount));
  for (cCsgVertex &v : vertices)
    if (!ReadVertex(arc, v))
      return false;
  if (!arc.ReadValue(polygonCount) || polygonCount < 0 || !arc.HasBytes(uint64_t(polygonCount) * 4))
    return false;
  polygons.resize(size_t(polygonCount));
  for (std::vector<int32_t> &polygon : polygons) {
    int32_t count = 0;
    if (!arc.ReadValue(count) || count < 0 || !arc.HasBytes(uint64_t(count) * 4))
      return false;
    polygon.resize(size_t(count));
    for (int32_t &index : polygon)
      if (!arc.ReadValue(index) || index < 0 || index >= vertexCount)
        return false;
  }
  return ReadVertex(arc, boxMin) && ReadVertex(arc, boxMax);
}

void cCsgMesh::ComputeBounds(cCsgVertex &min, cCsgVertex &max) const
{
  if (vertices.empty()) {
    min = max = cCsgVertex{};
    return;
  }
  min = max = vertices[0];
  for (size_t i = 1; i < vertices.size(); ++i) {
    const cCsgVertex &v = vertices[i];
    for (auto field : {&cCsgVertex::x, &cCsgVertex::y, &cCsgVertex::z}) {
      if (v.*field < min.*field)
        min.*field = v.*field;
      else if (v.*field > max.*field)
        max.*field = v.*field;
    }
  }
}

void cCsgMesh::ScaleAboutCentroid(double factor)
{
  if (vertices.empty())
    return;
  double cx = 0, cy = 0, cz = 0;
  for (const cCsgVertex &v : vertices)
    cx += v.x, cy += v.y, cz += v.z;
  const double n = double(vertices.size());
  cx /= n, cy /= n, cz /= n;
  for (cCsgVertex &v : vertices) {
    v.x = cx + factor * (v.x - cx);
    v.y = cy + factor * (v.y - cy);
    v.z = cz + factor * (v.z - cz);
  }
}

std::string cCsgMesh::ToString() const
{
  std::ostringstream out;
  out << vertices.size() << " vertices, " << polygons.size() << " polygons, box (" << boxMin.x << ", " << boxMin.y
      << ", " << boxMin.z << ") - (" << boxMax.x << ", " << boxMax.y << ", " << boxMax.z << ")";
  return out.str();
}

cCsgPlane CsgPolygonPlane(const std::vector<cCsgVertex> &v)
{
  cCsgPlane plane;
  const size_t n = v.size();
  if (n == 0)
    return plane;
  double nx = 0, ny = 0, nz = 0;
  for (size_t i = 0; i < n; ++i) {
    const cCsgVertex &a = v[i], &b = v[(i + 1) % n];
    nx += (a.y - b.y) * (a.z + b.z);
    ny += (a.z - b.z) * (a.x + b.x);
    nz += (a.x - b.x) * (a.y + b.y);
  }
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(length > 1e-6))
    return plane;
  plane.normal[0] = nx / length;
  plane.normal[1] = ny / length;
  plane.normal[2] = nz / length;
  plane.offset = -(plane.normal[0] * v[0].x + plane.normal[1] * v[0].y + plane.normal[2] * v[0].z);
  return plane;
}
