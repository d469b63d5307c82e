// A bounding-volume tree over the polygons of a convex solid that finds the polygons a plane may
// cross, so that the section of a large solid in a face's plane visits only those.
#pragma once

#include "cCsgMesh.h"

#include <cstdint>
#include <vector>

class cCsgSectionIndex {
public:
  // Solids with fewer polygons are walked whole: the tree would not pay.
  static constexpr size_t kMinPolygons = 64;

  // The mesh must outlive the index and stay unchanged.
  explicit cCsgSectionIndex(const cCsgMesh &mesh);

  // Exactly the points of cCsgMesh::PlaneCrossings, in the same order: the polygons whose boxes
  // may meet the plane (with the crossing test's tolerances) are walked in index order.
  bool PlaneCrossings(const cCsgPlane &plane, std::vector<cCsgVertex> &points) const;

private:
  struct Node {
    double lo[3], hi[3];
    uint32_t first, count; // a leaf's range in `order`
    int32_t left = -1, right = -1;
  };
  int32_t Build(uint32_t first, uint32_t count);
  bool MayCross(const double lo[3], const double hi[3], const cCsgPlane &plane) const;

  const cCsgMesh &mesh;
  std::vector<Node> nodes;
  std::vector<uint32_t> order;          // polygon indices, grouped by leaf
  std::vector<double> boxes;            // six values per polygon: lo x, y, z, hi x, y, z
  mutable std::vector<uint32_t> found;  // scratch of one query
};
