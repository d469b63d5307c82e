// The bounding-volume tree of the sections of large solids.
#include "CsgSectionIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Boxes each polygon once, sorts the boxes into a binary tree, and lets each query drop whole
// subtrees whose box the plane cannot cross. The surviving polygons go to the mesh's own
// per-polygon routine, so the tree only narrows the search and never computes a crossing itself.
// Below the size threshold no tree is built and the query goes straight to the mesh. Queries share
// one scratch list, so an index serves one query at a time.
cCsgSectionIndex::cCsgSectionIndex(const cCsgMesh &mesh) : mesh(mesh)
{
  if (mesh.polygons.size() < kMinPolygons)
    return;
  const int64_t vertexCount = int64_t(mesh.vertices.size());
  boxes.assign(mesh.polygons.size() * 6, 0);
  for (size_t p = 0; p < mesh.polygons.size(); ++p) {
    double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    double hi[3] = {-lo[0], -lo[1], -lo[2]};
    bool any = false;
    for (int32_t index : mesh.polygons[p]) {
      if (index < 0 || index >= vertexCount)
        continue;
      const cCsgVertex &v = mesh.vertices[size_t(index)];
      const double c[3] = {v.x, v.y, v.z};
      for (int axis = 0; axis < 3; ++axis) {
        lo[axis] = std::min(lo[axis], c[axis]);
        hi[axis] = std::max(hi[axis], c[axis]);
      }
      any = true;
    }
    if (!any)
      continue; // no vertex, no crossing
    // Stored by polygon number, not by position in `order`, so Build can rearrange `order` without
    // moving boxes.
    std::copy(lo, lo + 3, &boxes[6 * p]);
    std::copy(hi, hi + 3, &boxes[6 * p + 3]);
    order.push_back(uint32_t(p));
  }
  if (!order.empty())
    Build(0, uint32_t(order.size()));
}

int32_t cCsgSectionIndex::Build(uint32_t first, uint32_t count)
{
  // The slot is taken before the children are built, which puts the root at index 0, where the
  // query starts.
  const int32_t at = int32_t(nodes.size());
  nodes.emplace_back();
  Node node;
  node.first = first;
  node.count = count;
  for (int axis = 0; axis < 3; ++axis) {
    node.lo[axis] = std::numeric_limits<double>::infinity();
    node.hi[axis] = -std::numeric_limits<double>::infinity();
  }
  for (uint32_t i = first; i < first + count; ++i) {
    const double *box = &boxes[6 * size_t(order[i])];
    for (int axis = 0; axis < 3; ++axis) {
      node.lo[axis] = std::min(node.lo[axis], box[axis]);
      node.hi[axis] = std::max(node.hi[axis], box[3 + axis]);
    }
  }
  // Up to eight polygons stay a leaf, marked by `left` remaining -1. 64 polygons split into 32,
  // 16, then leaves of 8.
  if (count > 8) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (node.hi[a] - node.lo[a] > node.hi[axis] - node.lo[axis])
        axis = a;
    const uint32_t half = count / 2;
    auto centre = [&](uint32_t p) { return boxes[6 * size_t(p) + size_t(axis)] + boxes[6 * size_t(p) + 3 + size_t(axis)]; };
    // Splitting by count rather than position halves the range even when all centres coincide, so
    // the depth stays logarithmic.
    std::nth_element(order.begin() + first, order.begin() + first + half, order.begin() + first + count,
                     [&](uint32_t a, uint32_t b) { return centre(a) < centre(b); });
    node.left = Build(first, half);
    node.right = Build(first + half, count - half);
  }
  // Written by index after the recursion, because the children grow `nodes` and may move its
  // storage.
  nodes[size_t(at)] = node;
  return at;
}

// With normal (0, 0, 1) and offset -5, a box with z from 2 to 4 gives -3 to -1 and is dropped; z
// from 2 to 5 reaches 0 and is kept.
bool cCsgSectionIndex::MayCross(const double lo[3], const double hi[3], const cCsgPlane &plane) const
{
  // The range of n·p + d over the box, widened by the rounding of the per-edge computation. An
  // edge a -> b crosses only when d_a > 0 and d_b <= 1e-6 d_a, or d_a < 0 and d_b >= 1e-6 d_a.
  double dmin = plane.offset, dmax = plane.offset, magnitude = std::fabs(plane.offset);
  for (int axis = 0; axis < 3; ++axis) {
    const double a = plane.normal[axis] * lo[axis], b = plane.normal[axis] * hi[axis];
    dmin += std::min(a, b);
    dmax += std::max(a, b);
    magnitude += std::max(std::fabs(a), std::fabs(b));
  }
  const double slack = 1e-12 * magnitude + 1e-300;
  return (dmax > -slack && dmin <= 1e-6 * std::max(dmax, 0.0) + slack) ||
         (dmin < slack && dmax >= 1e-6 * std::min(dmin, 0.0) - slack);
}

bool cCsgSectionIndex::PlaneCrossings(const cCsgPlane &plane, std::vector<cCsgVertex> &points) const
{
  if (mesh.polygons.size() < kMinPolygons)
    return mesh.PlaneCrossings(plane, points);
  found.clear();
  if (!nodes.empty()) {
    // Each level leaves at most one sibling waiting, and halving a 32-bit count ends well before
    // 64 levels.
    int32_t stack[64];
    int depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
      const Node &node = nodes[size_t(stack[--depth])];
      if (!MayCross(node.lo, node.hi, plane))
        continue;
      if (node.left < 0) {
        for (uint32_t i = node.first; i < node.first + node.count; ++i) {
          const double *box = &boxes[6 * size_t(order[i])];
          if (MayCross(box, box + 3, plane))
            found.push_back(order[i]);
        }
      } else {
        stack[depth++] = node.left;
        stack[depth++] = node.right;
      }
    }
  }
  // The tree yields polygons in spatial order; sorting restores the order of the full walk.
  std::sort(found.begin(), found.end());
  for (uint32_t p : found)
    mesh.PolygonPlaneCrossings(p, plane, points);
  return points.size() >= 3;
}
