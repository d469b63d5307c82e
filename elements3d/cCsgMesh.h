// Convex solids and planar polygons of the CSG kernel as the cut element stores and hands them:
// the double-precision mesh with its stored form and box, the polygon the kernel answers, and the
// Newell plane of a polygon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class cVirtualArc;
struct CsgPolygon;
struct cCsgPlane;

// A vertex of four doubles. In meshes the fourth value is 0 in everything the program builds and
// is stored and copied as it is; in polygons it is a flag word (1: the vertex starts a further
// contour, a hole).
struct cCsgVertex {
  double x = 0, y = 0, z = 0, w = 0;
  friend bool operator==(const cCsgVertex &, const cCsgVertex &) = default;
};

// One closed convex polyhedron: faces counter-clockwise seen from outside (for the meshes the
// kernel builds). Convexity and closure are relied on by the difference and not checked.
class cCsgMesh {
public:
  static constexpr int32_t kRecordVersion = 100;

  // Version 100, the vertex count and vertices (x, y, z, w as doubles), the polygon count and each
  // polygon as its index count and 0-based int32 indices, then the box min and max (four doubles
  // each); little-endian. False as soon as a write fails.
  bool Save(cVirtualArc &arc) const;
  // Refuses another version, a negative count, a count larger than the bytes left, an index
  // outside the vertex array and a non-finite coordinate; false, with what was read so far kept.
  bool Load(cVirtualArc &arc);
  // The box of the vertices; both corners start as vertex 0 (fourth value included). An empty
  // mesh gets the box (0, 0, 0, 0) - (0, 0, 0, 0).
  void ComputeBounds(cCsgVertex &min, cCsgVertex &max) const;
  void ComputeBounds() { ComputeBounds(boxMin, boxMax); }
  // Moves every vertex p to c + factor (p - c), c the mean of the vertices' x, y, z (fourth values
  // kept); an empty mesh is left alone. The box is not updated.
  void ScaleAboutCentroid(double factor);

  // Appends the points where the edges of the polygons cross the plane: for each edge from its
  // previous vertex a to its vertex b (the first from the last vertex), t = n·(b - a), skipped when
  // |t| < 1e-6, s = -(n·a + d) / t, the point a + s (b - a) when 1e-6 <= s <= 1.000001. So an
  // edge's end vertex counts and its start vertex never does. Indices outside the vertices are
  // passed over. True when `points` then holds at least three points.
  bool PlaneCrossings(const cCsgPlane &plane, std::vector<cCsgVertex> &points) const;
  // The same for polygon `index` alone (nothing for an index outside the polygons).
  void PolygonPlaneCrossings(size_t index, const cCsgPlane &plane, std::vector<cCsgVertex> &points) const;
  // The polygon's box overlaps the mesh's box strictly on x, y and z.
  bool OverlapsPolygonBox(const CsgPolygon &polygon) const;
  // The boxes of the two meshes meet (closed intervals: touching counts).
  bool BoxMeets(const cCsgMesh &other) const;

  std::string ToString() const;
  friend bool operator==(const cCsgMesh &, const cCsgMesh &) = default;

  std::vector<cCsgVertex> vertices;
  std::vector<std::vector<int32_t>> polygons; // 0-based vertex indices around each face
  cCsgVertex boxMin, boxMax;
};

// A planar polygon handed back by the kernel: contours split at vertices whose fourth value is 1.
struct CsgPolygon {
  std::vector<cCsgVertex> vertices;
  double normal[3] = {0, 0, 0}; // unit
  double offset = 0;            // points p of the plane: normal·p + offset = 0
  int32_t complex = 0;          // 1: holes or a concave outline; 0: one convex contour
};

struct cCsgPlane {
  double normal[3] = {0, 0, 0};
  double offset = 0;
};

// Newell normal of the vertices (x, y, z), normalised when its length exceeds 1e-6, with the
// offset -(n · vertex 0); otherwise normal and offset are all 0 (also for no vertex).
cCsgPlane CsgPolygonPlane(const std::vector<cCsgVertex> &vertices);
inline cCsgPlane CsgPolygonPlane(const CsgPolygon &polygon)
{
  return CsgPolygonPlane(polygon.vertices);
}
