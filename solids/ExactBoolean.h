// Booleans of closed triangle meshes on exact coordinates, built from CGAL's corefinement alone.
// Header only and needing nothing but CGAL, so that the outside boolean tool, a program of its own,
// can take it up as well as the solid kernel.
#pragma once

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/manifoldness.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace exactboolean {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Point = Kernel::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;

// The property that marks, on each corefined mesh, the edges where the surfaces meet.
inline constexpr const char *kMeetName = "e:exactboolean_meet";

enum class cOperation { Union, Difference, Intersection };

// Where a face of one corefined mesh lies against the other mesh's solid: in its material, out of
// it, or on its surface facing the same way as the other's face there or the opposite way.
enum class cWhere { Outside, Inside, SameFacing, OppositeFacing };

// Each face of `mesh` against the closed surface `other`, told by one face's centroid for each
// patch of faces joined across edges that are not `constrained` (after corefinement no face crosses
// the other surface and the patches end where the surfaces meet, so one interior point tells the
// whole patch).
inline std::vector<cWhere> Classify(const Mesh &mesh, const Mesh &other,
                                    const Mesh::Property_map<Mesh::Edge_index, bool> &constrained)
{
  using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, CGAL::AABB_face_graph_triangle_primitive<Mesh>>>;
  using Side = CGAL::Side_of_triangle_mesh<Mesh, Kernel, CGAL::Default, Tree>;
  std::vector<cWhere> where(mesh.number_of_faces() + mesh.number_of_removed_faces(), cWhere::Outside);
  if (other.is_empty())
    return where;
  Tree tree(faces(other).first, faces(other).second, other);
  const Side side(tree);
  std::vector<bool> done(where.size(), false);
  std::vector<Mesh::Face_index> patch;
  for (Mesh::Face_index f : mesh.faces()) {
    if (done[size_t(f)])
      continue;
    const Mesh::Halfedge_index h = mesh.halfedge(f);
    const Point &p = mesh.point(mesh.source(h)), &q = mesh.point(mesh.target(h)),
                &r = mesh.point(mesh.target(mesh.next(h)));
    const Point c = CGAL::centroid(p, q, r);
    const CGAL::Bounded_side at = side(c);
    cWhere w = cWhere::Outside;
    if (at == CGAL::ON_BOUNDED_SIDE) {
      w = cWhere::Inside;
    } else if (at == CGAL::ON_BOUNDARY) {
      // The face lies in a face of the other surface: compare their turning.
      const Mesh::Face_index g = tree.closest_point_and_primitive(c).second;
      const Mesh::Halfedge_index k = other.halfedge(g);
      const Kernel::Vector_3 mine = CGAL::normal(p, q, r),
                             theirs = CGAL::normal(other.point(other.source(k)), other.point(other.target(k)),
                                                   other.point(other.target(other.next(k))));
      w = CGAL::scalar_product(mine, theirs) > 0 ? cWhere::SameFacing : cWhere::OppositeFacing;
    }
    done[size_t(f)] = true;
    patch.assign(1, f);
    while (!patch.empty()) {
      const Mesh::Face_index e = patch.back();
      patch.pop_back();
      where[size_t(e)] = w;
      for (Mesh::Halfedge_index k : CGAL::halfedges_around_face(mesh.halfedge(e), mesh)) {
        const Mesh::Face_index n = mesh.face(mesh.opposite(k));
        if (n != Mesh::null_face() && !done[size_t(n)] && !constrained[mesh.edge(k)]) {
          done[size_t(n)] = true;
          patch.push_back(n);
        }
      }
    }
  }
  return where;
}

// `a` becomes `a` combined with `b` by `operation`: both corefined (split along where they meet,
// `visitor` told of the splitting), then the faces of each kept by where they lie against the
// other and sewn by their exact points; `copied(from, face, result, copy)` hears of every face
// taken over. The result is built here rather than by CGAL's boolean operations, whose in-place
// builder can walk a vertex for ever when faces lie in one plane and the result would meet itself
// along an edge; the work here is bounded by the faces. False, with `a` and `b` in any state, when
// the result is no closed manifold surface (parts meeting along an edge or at a point only).
// Throws CGAL's exceptions (an operand crossing itself).
template <class Visitor, class Copied>
bool Combine(Mesh &a, Mesh &b, cOperation operation, const Visitor &visitor, Copied copied)
{
  namespace PMP = CGAL::Polygon_mesh_processing;
  // Where the surfaces meet, marked on each by the corefinement; the marks go with the call.
  struct cMarks {
    Mesh &mesh;
    Mesh::Property_map<Mesh::Edge_index, bool> map;
    explicit cMarks(Mesh &mesh) : mesh(mesh)
    {
      if (auto old = mesh.template property_map<Mesh::Edge_index, bool>(kMeetName); old.second)
        mesh.remove_property_map(old.first);
      map = mesh.template add_property_map<Mesh::Edge_index, bool>(kMeetName, false).first;
    }
    ~cMarks()
    {
      if (auto own = mesh.template property_map<Mesh::Edge_index, bool>(kMeetName); own.second)
        mesh.remove_property_map(own.first);
    }
  };
  cMarks meetA(a), meetB(b);
  PMP::corefine(a, b,
                CGAL::parameters::visitor(visitor).throw_on_self_intersection(true).edge_is_constrained_map(meetA.map),
                CGAL::parameters::edge_is_constrained_map(meetB.map));
  const std::vector<cWhere> ofA = Classify(a, b, meetA.map), ofB = Classify(b, a, meetB.map);
  // Faces of `a` kept, and those of `b` (turned round for a difference), by where they lie.
  auto keepA = [operation](cWhere w) {
    switch (operation) {
    case cOperation::Union:
      return w == cWhere::Outside || w == cWhere::SameFacing;
    case cOperation::Difference:
      return w == cWhere::Outside || w == cWhere::OppositeFacing;
    default:
      return w == cWhere::Inside || w == cWhere::SameFacing;
    }
  };
  auto keepB = [operation](cWhere w) {
    return w == (operation == cOperation::Union ? cWhere::Outside : cWhere::Inside);
  };
  Mesh result;
  std::map<Point, Mesh::Vertex_index> vertexAt;
  std::vector<Mesh::Vertex_index> corners;
  auto add = [&](const Mesh &from, Mesh::Face_index f, bool reversed) {
    corners.clear();
    for (Mesh::Vertex_index v : CGAL::vertices_around_face(from.halfedge(f), from)) {
      const auto [at, added] = vertexAt.try_emplace(from.point(v));
      if (added)
        at->second = result.add_vertex(from.point(v));
      corners.push_back(at->second);
    }
    if (reversed)
      std::reverse(corners.begin(), corners.end());
    const Mesh::Face_index face = result.add_face(corners);
    if (face == Mesh::null_face())
      return false;
    copied(from, f, result, face);
    return true;
  };
  for (Mesh::Face_index f : a.faces())
    if (keepA(ofA[size_t(f)]) && !add(a, f, false))
      return false;
  for (Mesh::Face_index f : b.faces())
    if (keepB(ofB[size_t(f)]) && !add(b, f, operation == cOperation::Difference))
      return false;
  if (!CGAL::is_closed(result))
    return false;
  for (Mesh::Vertex_index v : result.vertices())
    if (PMP::is_non_manifold_vertex(v, result))
      return false;
  a = std::move(result);
  return true;
}

} // namespace exactboolean
