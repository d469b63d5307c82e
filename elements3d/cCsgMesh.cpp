// Convex solids of the CSG kernel: stored form, box, scaling, and the Newell plane of a polygon.
#include "cCsgMesh.h"

#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

bool WriteVertex(cVirtualArc &arc, const cCsgVertex &v)
{
  return arc.WriteValue(v.x) && arc.WriteValue(v.y) && arc.WriteValue(v.z) && arc.WriteValue(v.w);
}

bool ReadVertex(cVirtualArc &arc, cCsgVertex &v)
{
  // The fourth value gets no finiteness test and is kept as stored. A NaN coordinate would slip
  // through later < and > comparisons, which are false for it.
  return arc.ReadValue(v.x) && arc.ReadValue(v.y) && arc.ReadValue(v.z) && arc.ReadValue(v.w) && std::isfinite(v.x) &&
         std::isfinite(v.y) && std::isfinite(v.z);
}

// Four doubles of 8 bytes each; Load sizes its byte check with this, so it must follow what
// WriteVertex writes.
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
  // The byte check precedes the resize, so a damaged count fails here instead of forcing a huge
  // allocation. The product is taken in 64 bits because 2147483647 vertices times 32 would
  // overflow 32 bits.
  if (!arc.ReadValue(version) || version != kRecordVersion || !arc.ReadValue(vertexCount) || vertexCount < 0 ||
      !arc.HasBytes(uint64_t(vertexCount) * kVertexBytes))
    return false;
  vertices.resize(size_t(vertexCount));
  for (cCsgVertex &v : vertices)
    if (!ReadVertex(arc, v))
      return false;
  // Each polygon takes at least its own 4-byte index count, so this is the least the stated number
  // needs.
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
  // The mean is complete before any vertex moves. With x values 0 and 4 and factor 0.5, cx is 2
  // and they become 1 and 3.
  for (cCsgVertex &v : vertices) {
    v.x = cx + factor * (v.x - cx);
    v.y = cy + factor * (v.y - cy);
    v.z = cz + factor * (v.z - cz);
  }
}

void cCsgMesh::PolygonPlaneCrossings(size_t index, const cCsgPlane &plane, std::vector<cCsgVertex> &points) const
{
  if (index >= polygons.size())
    return;
  const std::vector<int32_t> &polygon = polygons[index];
  const double *n = plane.normal;
  const int64_t count = int64_t(vertices.size());
  const size_t k = polygon.size();
  for (size_t e = 0; e < k; ++e) {
    // Adding k before subtracting 1 keeps the unsigned index from wrapping: for e = 0 and k = 4 it
    // gives 3, the closing edge.
    const int32_t ia = polygon[(e + k - 1) % k], ib = polygon[e];
    if (ia < 0 || ib < 0 || ia >= count || ib >= count)
      continue;
    const cCsgVertex &a = vertices[size_t(ia)], &b = vertices[size_t(ib)];
    const double t = n[0] * (b.x - a.x) + n[1] * (b.y - a.y) + n[2] * (b.z - a.z);
    if (std::fabs(t) < 1e-6)
      continue;
    const double s = -(n[0] * a.x + n[1] * a.y + n[2] * a.z + plane.offset) / t;
    // Leaving out the start keeps a vertex on the plane from counting twice in one polygon, as the
    // end of one edge and the start of the next. For an edge from z = 0 to 4 with normal (0, 0, 1)
    // and offset -1, t is 4, s is 0.25 and the point has z = 1.
    if (s >= 1e-6 && s <= 1.000001)
      points.push_back({a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z), 0});
  }
}

bool cCsgMesh::PlaneCrossings(const cCsgPlane &plane, std::vector<cCsgVertex> &points) const
{
  for (size_t p = 0; p < polygons.size(); ++p)
    PolygonPlaneCrossings(p, plane, points);
  // Points already in the vector count too, and an edge shared by two faces can add its crossing
  // twice, so the three need not be distinct.
  return points.size() >= 3;
}

bool cCsgMesh::OverlapsPolygonBox(const CsgPolygon &polygon) const
{
  if (polygon.vertices.empty())
    return false;
  cCsgVertex lo = polygon.vertices[0], hi = lo;
  for (const cCsgVertex &v : polygon.vertices) {
    lo.x = std::min(lo.x, v.x), lo.y = std::min(lo.y, v.y), lo.z = std::min(lo.z, v.z);
    hi.x = std::max(hi.x, v.x), hi.y = std::max(hi.y, v.y), hi.z = std::max(hi.z, v.z);
  }
  // A polygon flat in z = 1 can overlap a box from z = 0 to 2 but not one from 1 to 2. The stored
  // box is used, so it must be current.
  return hi.x > boxMin.x && lo.x < boxMax.x && hi.y > boxMin.y && lo.y < boxMax.y && hi.z > boxMin.z &&
         lo.z < boxMax.z;
}

bool cCsgMesh::BoxMeets(const cCsgMesh &other) const
{
  return boxMin.x <= other.boxMax.x && other.boxMin.x <= boxMax.x && boxMin.y <= other.boxMax.y &&
         other.boxMin.y <= boxMax.y && boxMin.z <= other.boxMax.z && other.boxMin.z <= boxMax.z;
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
    // For the square (0,0,0), (1,0,0), (1,1,0), (0,1,0) only the third edge contributes: nz is 2,
    // twice the area, and the normal becomes (0, 0, 1).
    nx += (a.y - b.y) * (a.z + b.z);
    ny += (a.z - b.z) * (a.x + b.x);
    nz += (a.x - b.x) * (a.y + b.y);
  }
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Written as a negation so that a NaN length also yields the zero plane.
  if (!(length > 1e-6))
    return plane;
  plane.normal[0] = nx / length;
  plane.normal[1] = ny / length;
  plane.normal[2] = nz / length;
  plane.offset = -(plane.normal[0] * v[0].x + plane.normal[1] * v[0].y + plane.normal[2] * v[0].z);
  return plane;
}
