// Differences of solids by CGAL's corefinement on exact coordinates.
#include "CsgExact.h"
#include "ExactBoolean.h"

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/bbox.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/manifoldness.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Polygon_mesh_processing/shape_predicates.h>
#include <CGAL/Polygon_mesh_processing/triangulate_faces.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

using Kernel = exactboolean::Kernel;
using Point = exactboolean::Point;
using Mesh = exactboolean::Mesh;
using Vertex = Mesh::Vertex_index;
using Face = Mesh::Face_index;
using Halfedge = Mesh::Halfedge_index;
using SourceMap = Mesh::Property_map<Face, int32_t>;
namespace PMP = CGAL::Polygon_mesh_processing;
namespace NP = CGAL::parameters;

// Every face of the meshes carries the number of the operand face it lies in; the visitors hand it
// on to the faces that splitting makes.
constexpr const char *kSourceName = "f:source";

SourceMap Sources(const Mesh &mesh)
{
  return mesh.property_map<Face, int32_t>(kSourceName).first;
}

struct cPending {
  int32_t source = -1;
};

class cTriangulationSources : public PMP::Triangulate_faces::Default_visitor<Mesh> {
public:
  cTriangulationSources(Mesh &mesh, std::shared_ptr<cPending> pending) : mesh(&mesh), pending(std::move(pending)) {}
  void before_subface_creations(Face f) { pending->source = Sources(*mesh)[f]; }
  void after_subface_created(Face f) { Sources(*mesh)[f] = pending->source; }

private:
  Mesh *mesh;
  std::shared_ptr<cPending> pending;
};

} // namespace

// triangulate_faces fills a face by hole filling (a search for the best triangles within a 3D
// Delaunay triangulation of its corners) only when told not to use the 2D constrained
// triangulation, which these calls never do: that branch is never taken, and left out it saves a
// large share of this file's compile time. Should it ever be reached, the face counts as one that
// could not be triangulated. The boolean tool (solids/tool/mdlt_cut.cpp) does the same for its own
// types. A build told to do without the constrained triangulation needs the filler for every face:
// there it is kept.
#ifndef CGAL_TRIANGULATE_FACES_DO_NOT_USE_CDT2
template <>
bool CGAL::Polygon_mesh_processing::internal::Triangulate_modifier<
    Mesh, Mesh::Property_map<Vertex, Point>, Kernel,
    cTriangulationSources>::triangulate_face_with_hole_filling(Face, Mesh &, cTriangulationSources)
{
  return false;
}
#endif

namespace {

class cCorefinementSources : public PMP::Corefinement::Default_visitor<Mesh> {
public:
  cCorefinementSources() : pending(std::make_shared<cPending>()) {}
  void before_subface_creations(Face f, Mesh &mesh) { pending->source = Sources(mesh)[f]; }
  void after_subface_created(Face f, Mesh &mesh) { Sources(mesh)[f] = pending->source; }

private:
  std::shared_ptr<cPending> pending;
};

// The operand face behind a source number: its unit normal, turned round for tool faces.
struct cSourceFace {
  double normal[3];
};

struct cCoordinateHash {
  size_t operator()(const std::array<double, 3> &p) const
  {
    uint64_t bits[3];
    std::memcpy(bits, p.data(), sizeof bits);
    uint64_t h = bits[0] * 0x9E3779B97F4A7C15ull;
    h ^= bits[1] + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= bits[2] + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return size_t(h);
  }
};

// The operand as a closed triangle mesh (equal points made one vertex), its faces numbered from
// `firstSource` on; the face planes go to `faces`, turned round when `tool`. False when it is not a
// closed surface of proper faces that does not cross itself.
bool ToMesh(const cCsgMesh &operand, int32_t firstSource, bool tool, Mesh &mesh, std::vector<cSourceFace> &faces)
{
  SourceMap sources = mesh.add_property_map<Face, int32_t>(kSourceName, -1).first;
  std::unordered_map<std::array<double, 3>, Vertex, cCoordinateHash> welded;
  std::vector<Vertex> vertexOf(operand.vertices.size());
  for (size_t i = 0; i < operand.vertices.size(); ++i) {
    const cCsgVertex &v = operand.vertices[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
      return false;
    const auto [at, added] = welded.try_emplace({v.x + 0.0, v.y + 0.0, v.z + 0.0});
    if (added)
      at->second = mesh.add_vertex(Point(v.x, v.y, v.z));
    vertexOf[i] = at->second;
  }
  std::vector<Vertex> corners;
  std::vector<cCsgVertex> points;
  for (size_t f = 0; f < operand.polygons.size(); ++f) {
    corners.clear();
    points.clear();
    for (int32_t index : operand.polygons[f]) {
      if (index < 0 || size_t(index) >= operand.vertices.size())
        return false;
      const Vertex v = vertexOf[size_t(index)];
      if (corners.empty() || corners.back() != v) {
        corners.push_back(v);
        points.push_back(operand.vertices[size_t(index)]);
      }
    }
    while (corners.size() > 1 && corners.front() == corners.back())
      corners.pop_back(), points.pop_back();
    if (corners.size() < 3)
      return false;
    const Face face = mesh.add_face(corners);
    if (face == Mesh::null_face())
      return false;
    sources[face] = firstSource + int32_t(f);
    const cCsgPlane plane = CsgPolygonPlane(points);
    cSourceFace &source = faces.emplace_back();
    for (int k = 0; k < 3; ++k)
      source.normal[k] = tool ? -plane.normal[k] : plane.normal[k];
  }
  if (mesh.is_empty() || !CGAL::is_closed(mesh))
    return false;
  if (!PMP::triangulate_faces(mesh, NP::visitor(cTriangulationSources(mesh, std::make_shared<cPending>()))))
    return false;
  for (Face f : mesh.faces())
    if (PMP::is_degenerate_triangle_face(f, mesh))
      return false;
  return !PMP::does_self_intersect(mesh);
}

bool BoxesOverlap(const CGAL::Bbox_3 &a, const CGAL::Bbox_3 &b)
{
  for (int k = 0; k < 3; ++k)
    if (!(a.min(k) < b.max(k) && b.min(k) < a.max(k)))
      return false;
  return true;
}

// One traced boundary loop of a group of faces, with the area vector of its points.
struct cLoop {
  std::vector<cCsgVertex> points;
  double area[3] = {0, 0, 0};
};

double Along(const double a[3], const double n[3])
{
  return a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
}

// The point lies inside the loop, both projected along the normal's largest axis.
bool Inside(const cCsgVertex &p, const cLoop &loop, const double n[3])
{
  int drop = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(n[k]) > std::fabs(n[drop]))
      drop = k;
  auto uv = [drop](const cCsgVertex &q) {
    const double c[3] = {q.x, q.y, q.z};
    return std::pair<double, double>{c[(drop + 1) % 3], c[(drop + 2) % 3]};
  };
  const auto [px, py] = uv(p);
  bool inside = false;
  const size_t count = loop.points.size();
  for (size_t i = 0, j = count - 1; i < count; j = i++) {
    const auto [xi, yi] = uv(loop.points[i]);
    const auto [xj, yj] = uv(loop.points[j]);
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
      inside = !inside;
  }
  return inside;
}

// 1 when a single contour turns both ways (straight corners aside), else 0.
int32_t Concave(const std::vector<cCsgVertex> &points, const double n[3])
{
  const size_t count = points.size();
  if (count < 4)
    return 0;
  int sign = 0;
  for (size_t i = 0; i < count; ++i) {
    const cCsgVertex &a = points[(i + count - 1) % count], &b = points[i], &c = points[(i + 1) % count];
    const double e[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, f[3] = {c.x - b.x, c.y - b.y, c.z - b.z};
    const double cross[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    const double turn = Along(cross, n);
    const double scale = std::sqrt(Along(e, e) * Along(f, f));
    if (std::fabs(turn) <= 1e-9 * scale)
      continue;
    const int s = turn > 0 ? 1 : -1;
    if (sign == 0)
      sign = s;
    else if (s != sign)
      return 1;
  }
  return 0;
}

// The faces of the result grouped by source face, each group's boundary traced into loops and the
// loops gathered into polygons: every outer loop (turning with the normal) with the holes inside
// it.
void ToPolygons(const Mesh &mesh, const std::vector<cSourceFace> &faces, std::vector<CsgPolygon> &out)
{
  const SourceMap sources = Sources(mesh);
  std::vector<cCsgVertex> at(mesh.number_of_vertices() + mesh.number_of_removed_vertices());
  for (Vertex v : mesh.vertices()) {
    const Point &p = mesh.point(v);
    at[size_t(v)] = {CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z()), 0};
  }
  auto sourceOf = [&](Halfedge h) { return mesh.is_border(h) ? -1 : sources[mesh.face(h)]; };
  std::map<int32_t, std::vector<Halfedge>> borders; // each group's boundary halfedges
  for (Halfedge h : mesh.halfedges())
    if (!mesh.is_border(h) && sourceOf(mesh.opposite(h)) != sourceOf(h))
      borders[sourceOf(h)].push_back(h);
  // The edges between groups at each vertex. A vertex of two such edges in one line is no corner
  // of either group: the corefinement split a straight edge there (where a triangle's diagonal met
  // the other operand). Both groups leave it out, so their borders still match point for point,
  // and their polygons get no straight corner that a tessellation would fill with a sliver.
  std::vector<uint8_t> edgesAt(at.size(), 0);
  for (const auto &[source, halfedges] : borders)
    for (Halfedge h : halfedges)
      if (edgesAt[size_t(mesh.source(h))] < 3)
        ++edgesAt[size_t(mesh.source(h))];
  std::vector<bool> used(mesh.number_of_halfedges() + mesh.number_of_removed_halfedges(), false);
  std::vector<Vertex> corners;
  for (const auto &[source, halfedges] : borders) {
    if (source < 0 || size_t(source) >= faces.size())
      continue;
    const double *n = faces[size_t(source)].normal;
    std::vector<cLoop> loops;
    for (Halfedge start : halfedges) {
      if (used[size_t(start)])
        continue;
      cLoop &loop = loops.emplace_back();
      corners.clear();
      Halfedge h = start;
      do {
        used[size_t(h)] = true;
        corners.push_back(mesh.source(h));
        Halfedge next = mesh.next(h);
        while (sourceOf(mesh.opposite(next)) == source)
          next = mesh.next(mesh.opposite(next));
        h = next;
      } while (h != start && !used[size_t(h)]);
      const size_t count = corners.size();
      for (size_t i = 0; i < count; ++i) {
        const Vertex v = corners[i];
        if (count > 3 && edgesAt[size_t(v)] == 2 &&
            CGAL::collinear(mesh.point(corners[(i + count - 1) % count]), mesh.point(v), mesh.point(corners[(i + 1) % count])))
          continue;
        loop.points.push_back(at[size_t(v)]);
      }
      for (size_t i = 0; i < loop.points.size(); ++i) {
        const cCsgVertex &p = loop.points[i], &q = loop.points[(i + 1) % loop.points.size()];
        loop.area[0] += 0.5 * (p.y * q.z - p.z * q.y);
        loop.area[1] += 0.5 * (p.z * q.x - p.x * q.z);
        loop.area[2] += 0.5 * (p.x * q.y - p.y * q.x);
      }
    }
    std::vector<size_t> outers, holes;
    for (size_t i = 0; i < loops.size(); ++i)
      (Along(loops[i].area, n) > 0 ? outers : holes).push_back(i);
    // Each hole goes to the smallest outer loop around one of its points that is no corner of it.
    std::vector<std::vector<size_t>> holesOf(outers.size());
    for (size_t hole : holes) {
      size_t best = outers.size();
      double bestArea = 0;
      for (size_t k = 0; k < outers.size(); ++k) {
        const cLoop &outer = loops[outers[k]];
        const auto probe = std::find_if(loops[hole].points.begin(), loops[hole].points.end(), [&](const cCsgVertex &p) {
          return std::find(outer.points.begin(), outer.points.end(), p) == outer.points.end();
        });
        if (probe == loops[hole].points.end() || !Inside(*probe, outer, n))
          continue;
        const double area = Along(outer.area, n);
        if (best == outers.size() || area < bestArea)
          best = k, bestArea = area;
      }
      if (best < outers.size())
        holesOf[best].push_back(hole);
    }
    for (size_t k = 0; k < outers.size(); ++k) {
      CsgPolygon &polygon = out.emplace_back();
      polygon.vertices = loops[outers[k]].points;
      for (size_t hole : holesOf[k]) {
        const size_t first = polygon.vertices.size();
        polygon.vertices.insert(polygon.vertices.end(), loops[hole].points.begin(), loops[hole].points.end());
        polygon.vertices[first].w = 1;
      }
      std::copy(n, n + 3, polygon.normal);
      const cCsgVertex &p = polygon.vertices[0];
      polygon.offset = -(n[0] * p.x + n[1] * p.y + n[2] * p.z);
      polygon.complex = holesOf[k].empty() ? Concave(polygon.vertices, n) : 1;
    }
  }
}

// `a` becomes the union of `a` and `b`, or `a` minus `b`, by the shared exact boolean; the faces
// keep the operand faces they lie in. False, with `a` in any state, when the result is no closed
// manifold surface.
bool Combine(Mesh &a, Mesh &b, bool difference)
{
  return exactboolean::Combine(a, b, difference ? exactboolean::cOperation::Difference : exactboolean::cOperation::Union,
                               cCorefinementSources(), [](const Mesh &from, Face f, Mesh &result, Face copy) {
                                 result.add_property_map<Face, int32_t>(kSourceName, -1).first[copy] = Sources(from)[f];
                               });
}

bool Subtract(const std::vector<cCsgMesh> &bases, const std::vector<cCsgMesh> &tools, std::vector<CsgPolygon> &out,
              std::string &refusal)
{
  std::vector<cSourceFace> faces;
  Mesh result;
  bool any = false;
  int32_t next = 0;
  for (size_t i = 0; i < bases.size(); ++i) {
    Mesh mesh;
    if (!ToMesh(bases[i], next, false, mesh, faces)) {
      refusal = "base " + std::to_string(i) + " is no closed surface of proper faces that does not cross itself";
      return false;
    }
    next += int32_t(bases[i].polygons.size());
    if (!any) {
      result = std::move(mesh);
      any = true;
    } else if (!Combine(result, mesh, false)) {
      refusal = "the union of the bases up to base " + std::to_string(i) + " is no closed manifold surface";
      return false;
    }
  }
  if (!any)
    return true;
  for (size_t i = 0; i < tools.size(); ++i) {
    Mesh mesh;
    if (!ToMesh(tools[i], next, true, mesh, faces)) {
      refusal = "tool " + std::to_string(i) + " is no closed surface of proper faces that does not cross itself";
      return false;
    }
    next += int32_t(tools[i].polygons.size());
    if (result.is_empty() || !BoxesOverlap(PMP::bbox(result), PMP::bbox(mesh)))
      continue;
    if (!Combine(result, mesh, true)) {
      refusal = "the result up to tool " + std::to_string(i) + " is no closed manifold surface";
      return false;
    }
  }
  ToPolygons(result, faces, out);
  return true;
}

} // namespace

bool CsgSubtractExact(const std::vector<cCsgMesh> &bases, const std::vector<cCsgMesh> &tools,
                      std::vector<CsgPolygon> &out, std::string &refusal)
{
  try {
    std::vector<CsgPolygon> polygons;
    if (!Subtract(bases, tools, polygons, refusal))
      return false;
    out.insert(out.end(), std::make_move_iterator(polygons.begin()), std::make_move_iterator(polygons.end()));
    return true;
  } catch (const std::exception &error) {
    // CGAL's refusals (a self-intersecting operand, a failed precondition) and memory running out.
    refusal = error.what();
    return false;
  }
}
