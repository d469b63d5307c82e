// cKdTree: a kd-tree over captured triangles for nearest-hit ray queries, the ray/triangle test,
// and the edge-intersection snap that finds where triangle edges pierce other triangles.
#pragma once

#include "CapturedTriangle.h"
#include "CellPool.h"

#include <cstdint>

// Writes bits 2-13 of the triangle's flag word (which vertex holds the smallest and the largest
// x, y, z; ties go to the later vertex), leaving the other bits alone.
void ComputeTriangleExtremaIndices(CapturedTriangle &triangle);

struct KdRay {
  float origin[3];
  float direction[3];
  float inverse[3]; // filled by the box clip
};

// The Moller-Trumbore test. The triangle's vertices 1 and 2 must hold its edges from vertex 0.
// With a ray number other than 0 the triangle's mailbox skips a triangle already missed by that
// ray; a hit clears the mailbox. On a hit below `distance` (and above 2^-23) the distance becomes
// the hit's and u, v its barycentric coordinates.
bool IntersectRayTriangle(CapturedTriangle &triangle, const KdRay &ray, int32_t rayNumber, float &distance, float &u,
                          float &v);

// A kd-tree node: one 24-byte cell of the node pool.
struct KdListCell;
struct KdNode {
  uint32_t flags; // bits 0-1 split axis (x, y, z); bit 2 leaf
  float bound;    // upper bound along the parent's split axis (the root: its own axis)
  union {
    KdListCell *list; // leaf: its triangles
    KdNode *lower;    // inner node
  };
  union {
    intptr_t count; // leaf: its triangle count
    KdNode *upper;  // inner node
  };
};
static_assert(sizeof(KdNode) == 24, "kd-tree nodes are 24-byte cells");

struct KdListCell {
  KdListCell *next;
  CapturedTriangle *triangle;
};
static_assert(sizeof(KdListCell) == 16, "kd-tree list cells are 16-byte cells");

// The tree over one triangle list. The triangles belong to the caller and are changed in place:
// the too-small bit, the extrema bits and the mailbox by Build; vertices 1 and 2 become edges by
// PrepareEdges, which the queries need.
class cKdTree {
public:
  cKdTree() = default;
  ~cKdTree() { Clear(); }
  cKdTree(const cKdTree &) = delete;
  cKdTree &operator=(const cKdTree &) = delete;

  // Builds the tree (splits at box middles, more than 3 triangles per leaf, depth below 24). False
  // when the list holds no usable triangle or a cell could not be had (reported; the tree is then
  // empty and every query misses).
  bool Build(CapturedTriangle *triangles);
  // Replaces vertices 1 and 2 of every triangle by its edges from vertex 0, and clears mailboxes.
  void PrepareEdges();
  // Frees every node and list cell.
  void Clear();

  // The nearest triangle hit by the ray closer than `distance`; the distance, u and v of its hit.
  bool TraceRay(KdRay &ray, CapturedTriangle *&hit, float &distance, float &u, float &v);
  // A ray from `from` toward `to`: true with the hit point when a triangle lies between them, more
  // than 0.01 past `from` and 0.02 short of `to` (measured from the start moved 0.01 along).
  bool FindHitBetweenPoints(const float from[3], const float to[3], float out[3], CapturedTriangle **hit = nullptr);

  bool Empty() const { return root == nullptr; }
  // Test seams: the pools (page limits), and the shape of the tree.
  CellPool &NodePool() { return nodePool; }
  CellPool &ListPool() { return listPool; }
  int LeafCount() const;
  int MaxDepth() const;

private:
  bool BuildNode(KdNode *node, int depth, const float boxMin[3], const float boxMax[3]);
  void FreeNode(KdNode *node);
  void FreeList(KdListCell *list);

  KdNode *root = nullptr;
  float sceneMin[3] = {0, 0, 0}, sceneMax[3] = {0, 0, 0};
  CapturedTriangle *triangles = nullptr;
  CellPool nodePool, listPool;
  int32_t rayNumber = 1;
  bool releasing = false;
};

// The edge-intersection snap over captured triangles (the caller captures the selected elements
// first): builds a tree, walks every edge of every usable triangle as rays and counts the points
// where an edge pierces another triangle; `point` moves to the crossing nearest to it (unchanged
// when there is none). Answers the count; 0 when no tree could be built.
int SnapToEdgeCrossings(CapturedTriangle *triangles, float point[3]);
