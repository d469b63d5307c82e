// The kd-tree of captured triangles: build, ray traversal, ray/triangle test and the edge snap.
#include "cKdTree.h"

#include "TraceOutput.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kEpsilon = 1.0f / 8388608.0f; // 2^-23
constexpr float kTooSmall = 1.1920929e-6f;    // squared cross product below: a degenerate triangle
// Bounds the recursion of BuildNode and, with it, the stack that TraceRay needs.
constexpr int kMaxDepth = 24;
constexpr int kLeafSize = 3;

void Cross(const float a[3], const float b[3], float out[3])
{
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Ties go to the later axis: extents 2, 2, 1 give axis 1, and a cube gives axis 2.
int LongestAxis(const float mn[3], const float mx[3])
{
  const float dx = mx[0] - mn[0], dy = mx[1] - mn[1], dz = mx[2] - mn[2];
  if (dx > dy)
    return dx > dz ? 0 : 2;
  return dy > dz ? 1 : 2;
}

// The separating-axis test of a triangle and a box (centre, half size) without the three box axes
// (the caller compared extents): the nine edge-cross-axis tests, then the triangle's plane.
bool TriangleBoxOverlap(const float centre[3], const float half[3], const float *const vertex[3])
{
  // The triangle is moved so that the box centre is the origin; the box then projects onto any
  // axis as the interval from -r to r.
  float v[3][3];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      v[i][k] = vertex[i][k] - centre[k];
  float e[3][3];
  for (int k = 0; k < 3; ++k) {
    e[0][k] = v[1][k] - v[0][k];
    e[1][k] = v[2][k] - v[1][k];
    e[2][k] = v[0][k] - v[2][k];
  }
  for (int i = 0; i < 3; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      // The axis edge_i x unit(axis).
      float a[3] = {0, 0, 0};
      const float unit[3] = {axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f};
      // An edge parallel to the unit axis gives a zero vector; all projections and r are then 0,
      // so that axis separates nothing.
      Cross(e[i], unit, a);
      const float p0 = Dot(a, v[0]), p1 = Dot(a, v[1]), p2 = Dot(a, v[2]);
      const float mn = std::min({p0, p1, p2}), mx = std::max({p0, p1, p2});
      const float r = half[0] * std::fabs(a[0]) + half[1] * std::fabs(a[1]) + half[2] * std::fabs(a[2]);
      // Strict comparisons let a triangle that merely touches the box count as overlapping.
      if (mn > r || mx < -r)
        return false;
    }
  }
  float normal[3];
  Cross(e[0], e[1], normal);
  float vmin[3], vmax[3];
  for (int k = 0; k < 3; ++k) {
    // Picks the box corners lying furthest against and furthest along the normal, both relative to
    // the triangle's first corner. The plane cuts the box exactly when the first is not in front
    // of it and the second not behind it.
    if (normal[k] > 0) {
      vmin[k] = -half[k] - v[0][k];
      vmax[k] = half[k] - v[0][k];
    } else {
      vmin[k] = half[k] - v[0][k];
      vmax[k] = -half[k] - v[0][k];
    }
  }
  return Dot(normal, vmin) <= 0 && Dot(normal, vmax) >= 0;
}

float Coord(const CapturedTriangle &t, int vertex, int axis) { return t.p[vertex][axis]; }

} // namespace

// Stores for each axis which corner is smallest and which is largest, two bits each: the smallest
// in bits 2 to 7, the largest in bits 8 to 13, x first. For x values 5, 1, 3 the smallest is
// corner 1, adding 1 << 2 = 4, and the largest is corner 0, adding nothing. Other flag bits are
// kept.
void ComputeTriangleExtremaIndices(CapturedTriangle &t)
{
  uint32_t bits = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const float a = t.p[0][axis], b = t.p[1][axis], c = t.p[2][axis];
    const uint32_t smallest = a >= b ? (b < c ? 1 : 2) : (a < c ? 0 : 2);
    const uint32_t largest = a > b ? (a > c ? 0 : 2) : (b > c ? 1 : 2);
    bits |= smallest << (2 + 2 * axis);
    bits |= largest << (8 + 2 * axis);
  }
  t.flags = (t.flags & ~kTriangleExtremaMask) | bits;
}

bool IntersectRayTriangle(CapturedTriangle &t, const KdRay &ray, int32_t rayNumber, float &distance, float &u, float &v)
{
  // The mailbox holds the number of the last ray that tested this triangle, so a triangle listed
  // in several leaves is tested once per ray. Ray number 0 switches this off.
  if ((t.flags & kTriangleTooSmall) || (rayNumber != 0 && t.mailbox == rayNumber))
    return false;
  if (rayNumber != 0)
    t.mailbox = rayNumber;
  // p[1] and p[2] are read as edge vectors from p[0], not as corners, so PrepareEdges must have
  // run.
  const float *e1 = t.p[1], *e2 = t.p[2];
  float p[3];
  Cross(ray.direction, e2, p);
  const float det = Dot(e1, p);
  // A determinant near zero means the ray runs parallel to the triangle's plane. Its sign is not
  // looked at, so both faces can be hit.
  if (std::fabs(det) < kEpsilon)
    return false;
  const float s[3] = {ray.origin[0] - t.p[0][0], ray.origin[1] - t.p[0][1], ray.origin[2] - t.p[0][2]};
  const float uu = Dot(s, p) / det;
  // Written as a negated condition so that a NaN is rejected; the tests for vv and tt do the same.
  if (!(uu >= 0.0f && uu <= 1.0f))
    return false;
  float q[3];
  Cross(s, e1, q);
  const float vv = Dot(ray.direction, q) / det;
  if (!(vv >= 0.0f && uu + vv <= 1.0f))
    return false;
  const float tt = Dot(e2, q) / det;
  if (!(tt > kEpsilon && tt < distance))
    return false;
  // `distance` is both limit and result: each hit shortens it, so the triangles tested afterwards
  // count only if they are nearer.
  distance = tt, u = uu, v = vv;
  t.mailbox = 0; // a hit triangle may be tested again from a later leaf
  return true;
}

// ---- building ----------------------------------------------------------------------------------

bool cKdTree::Build(CapturedTriangle *list)
{
  Clear();
  triangles = list;
  // The box starts inside out, so the first usable triangle sets all its bounds.
  for (int k = 0; k < 3; ++k)
    sceneMin[k] = 3.4028235e38f, sceneMax[k] = -3.4028235e38f;
  int usable = 0;
  for (CapturedTriangle *t = list; t; t = t->next) {
    const float a[3] = {t->p[1][0] - t->p[0][0], t->p[1][1] - t->p[0][1], t->p[1][2] - t->p[0][2]};
    const float b[3] = {t->p[2][0] - t->p[0][0], t->p[2][1] - t->p[0][1], t->p[2][2] - t->p[0][2]};
    float n[3];
    Cross(a, b, n);
    const float area2 = Dot(n, n);
    if (!(area2 >= kTooSmall)) { // NaN coordinates count as degenerate too
      t->flags |= kTriangleTooSmall;
      continue;
    }
    t->flags &= ~kTriangleTooSmall;
    // BuildNode finds each triangle's extent through these indices, so they must be ready before
    // any splitting, while the points are still absolute corners.
    ComputeTriangleExtremaIndices(*t);
    for (int k = 0; k < 3; ++k) {
      sceneMin[k] = std::min(sceneMin[k], Coord(*t, TriangleMinVertex(*t, k), k));
      sceneMax[k] = std::max(sceneMax[k], Coord(*t, TriangleMaxVertex(*t, k), k));
    }
    ++usable;
  }
  if (usable == 0)
    return false;
  // The margin gives a flat scene some thickness and keeps triangles off the faces of the box.
  for (int k = 0; k < 3; ++k)
    sceneMin[k] -= 0.001f, sceneMax[k] += 0.001f;

  root = static_cast<KdNode *>(PoolAllocCell(sizeof(KdNode), nodePool));
  if (!root) {
    TracePrintf("kd-tree: no cell for the root node\n");
    Clear();
    return false;
  }
  const int axis = LongestAxis(sceneMin, sceneMax);
  // The low two bits hold the split axis and bit 2 marks a leaf: a leaf with axis 2 has the value
  // 6.
  root->flags = uint32_t(axis) | 4u;
  root->bound = sceneMax[axis];
  root->list = nullptr;
  root->count = 0;
  for (CapturedTriangle *t = list; t; t = t->next) {
    if (t->flags & kTriangleTooSmall)
      continue;
    auto *cell = static_cast<KdListCell *>(PoolAllocCell(sizeof(KdListCell), listPool));
    if (!cell) {
      TracePrintf("kd-tree: no list cell for a triangle\n");
      Clear();
      return false;
    }
    cell->next = root->list, cell->triangle = t;
    root->list = cell;
    ++root->count;
  }
  // Clear left this set; BuildNode must be able to return single cells to the pools.
  releasing = false;
  if (!BuildNode(root, 0, sceneMin, sceneMax)) {
    TracePrintf("kd-tree: out of cells while building; the search is given up\n");
    Clear();
    return false;
  }
  return true;
}

bool cKdTree::BuildNode(KdNode *node, int depth, const float boxMin[3], const float boxMax[3])
{
  // A node stays a leaf with at most 3 triangles or at depth 24, whatever it holds by then.
  if (node->count <= kLeafSize || depth >= kMaxDepth)
    return true;
  const int axis = int(node->flags & 3);
  // List and count are kept in locals because the node turns into an inner node below, while both
  // children are still filled from the old list.
  KdListCell *detached = node->list;
  const intptr_t countBefore = node->count;
  node->flags &= ~4u;
  node->lower = node->upper = nullptr;
  const float middle = 0.5f * (boxMin[axis] + boxMax[axis]);
  bool ok = true;
  for (int side = 0; side < 2 && ok; ++side) {
    // The box is halved at its middle: 0 to 8 becomes 0 to 4 for the lower child and 4 to 8 for
    // the upper one.
    float childMin[3] = {boxMin[0], boxMin[1], boxMin[2]}, childMax[3] = {boxMax[0], boxMax[1], boxMax[2]};
    (side == 0 ? childMax : childMin)[axis] = middle;
    auto *child = static_cast<KdNode *>(PoolAllocCell(sizeof(KdNode), nodePool));
    if (!child) {
      ok = false;
      break;
    }
    const int childAxis = LongestAxis(childMin, childMax);
    child->flags = uint32_t(childAxis) | 4u;
    // The bound is taken on the parent's axis, not the child's own. For the lower child it is
    // therefore the splitting plane, which TraceRay reads back from there.
    child->bound = childMax[axis];
    child->list = nullptr;
    child->count = 0;
    (side == 0 ? node->lower : node->upper) = child;
    const float centre[3] = {0.5f * (childMin[0] + childMax[0]), 0.5f * (childMin[1] + childMax[1]),
                             0.5f * (childMin[2] + childMax[2])};
    const float half[3] = {0.5f * (childMax[0] - childMin[0]), 0.5f * (childMax[1] - childMin[1]),
                           0.5f * (childMax[2] - childMin[2])};
    for (KdListCell *cell = detached; cell && ok; cell = cell->next) {
      CapturedTriangle &t = *cell->triangle;
      bool outside = false;
      // Comparing extents is cheap and covers the three box axes that TriangleBoxOverlap leaves
      // out. A triangle crossing the middle passes for both children and gets a list cell in each.
      for (int k = 0; k < 3 && !outside; ++k)
        outside = childMin[k] > Coord(t, TriangleMaxVertex(t, k), k) || childMax[k] < Coord(t, TriangleMinVertex(t, k), k);
      const float *vertices[3] = {t.p[0], t.p[1], t.p[2]};
      if (outside || !TriangleBoxOverlap(centre, half, vertices))
        continue;
      auto *added = static_cast<KdListCell *>(PoolAllocCell(sizeof(KdListCell), listPool));
      if (!added) {
        ok = false;
        break;
      }
      added->next = child->list, added->triangle = &t;
      child->list = added;
      ++child->count;
    }
    ok = ok && BuildNode(child, depth + 1, childMin, childMax);
  }
  // Only now have both children been filled from the old list.
  FreeList(detached);
  if (!ok)
    return false; // the caller clears the whole tree
  KdNode *lower = node->lower, *upper = node->upper;
  // The children are finished by now, so a merge can climb: triangles that all meet in one point
  // stay together down to the depth limit, and each level folds back into one leaf until a split
  // that did separate something.
  if ((lower->flags & 4) && (upper->flags & 4) && lower->count == countBefore && upper->count == countBefore) {
    // Splitting separated nothing: one leaf again.
    node->list = lower->list;
    node->count = lower->count;
    node->flags |= 4u;
    // The node has taken over these cells; FreeNode would otherwise dispose of them.
    lower->list = nullptr;
    FreeNode(lower);
    FreeNode(upper);
  }
  return true;
}

void cKdTree::FreeList(KdListCell *list)
{
  // While this is set the cells are released with their whole pools, so none may be disposed of
  // singly.
  if (releasing)
    return;
  while (list) {
    KdListCell *next = list->next;
    Dispose(list, listPool);
    list = next;
  }
}

void cKdTree::FreeNode(KdNode *node)
{
  if (!node)
    return;
  // The leaf bit decides whether the node has a list or children to release.
  if (node->flags & 4) {
    FreeList(node->list);
  } else {
    FreeNode(node->lower);
    FreeNode(node->upper);
  }
  Dispose(node, nodePool);
}

void cKdTree::Clear()
{
  // Stays set until Build has filled the root's list. The triangles themselves are not released
  // here; the tree only points at them.
  releasing = true;
  PoolFreeAll(listPool);
  PoolFreeAll(nodePool);
  root = nullptr;
  triangles = nullptr;
}

// Turns the second and third corner of each triangle into edge vectors, in place: with p[0] at x =
// 1, a p[1] at x = 4 becomes 3. Call it once after each Build and before any ray: Build needs
// corners, and a second call would subtract p[0] again. The triangles stay in this form
// afterwards.
void cKdTree::PrepareEdges()
{
  rayNumber = 1;
  for (CapturedTriangle *t = triangles; t; t = t->next) {
    t->mailbox = 0;
    for (int k = 0; k < 3; ++k) {
      t->p[1][k] -= t->p[0][k];
      t->p[2][k] -= t->p[0][k];
    }
  }
}

int cKdTree::LeafCount() const
{
  int leaves = 0;
  std::vector<const KdNode *> stack;
  if (root)
    stack.push_back(root);
  while (!stack.empty()) {
    const KdNode *n = stack.back();
    stack.pop_back();
    if (n->flags & 4)
      ++leaves;
    else
      stack.push_back(n->lower), stack.push_back(n->upper);
  }
  return leaves;
}

int cKdTree::MaxDepth() const
{
  // An empty tree answers -1, a tree of a single leaf 0.
  int deepest = -1;
  std::vector<std::pair<const KdNode *, int>> stack;
  if (root)
    stack.push_back({root, 0});
  while (!stack.empty()) {
    auto [n, d] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, d);
    if (!(n->flags & 4))
      stack.push_back({n->lower, d + 1}), stack.push_back({n->upper, d + 1});
  }
  return deepest;
}

// ---- queries -----------------------------------------------------------------------------------

bool cKdTree::TraceRay(KdRay &ray, CapturedTriangle *&hit, float &distance, float &u, float &v)
{
  if (!root)
    return false;
  float tmin = -1e10f, tmax = 1e10f;
  for (int k = 0; k < 3; ++k) {
    // A large number stands in for infinity, which would give NaN when multiplied by 0. With
    // direction 0, an origin at 1 and a box from 0 to 2, the range on this axis becomes -1e10 to
    // 1e10 and restricts nothing.
    ray.inverse[k] = ray.direction[k] == 0.0f ? 1e10f : 1.0f / ray.direction[k];
    float entry = (sceneMin[k] - ray.origin[k]) * ray.inverse[k];
    float exit = (sceneMax[k] - ray.origin[k]) * ray.inverse[k];
    // A ray running towards smaller values meets the maximum face first.
    if (ray.inverse[k] <= 0)
      std::swap(entry, exit);
    tmin = std::max(tmin, entry);
    tmax = std::min(tmax, exit);
    if (tmin > tmax)
      return false;
  }
  // A fresh number makes the mailboxes of earlier rays stale without visiting the triangles.
  ++rayNumber;
  if (rayNumber == 0)
    rayNumber = 1; // 0 means "no mailbox"
  struct Entry {
    const KdNode *node;
    float tmin, tmax;
  };
  // Each level on the way down pushes at most one far child, so at most kMaxDepth entries are in
  // use.
  Entry stack[2 * kMaxDepth + 4];
  int top = 0;
  const KdNode *node = root;
  CapturedTriangle *found = nullptr;
  // The caller's `distance` is the furthest a hit may lie; it is left unchanged when nothing is
  // found.
  float limit = distance, hu = 0, hv = 0;
  for (;;) {
    while (!(node->flags & 4)) {
      const int axis = int(node->flags & 3);
      const float split = node->lower->bound;
      const float diff = split - ray.origin[axis];
      const float t = diff * ray.inverse[axis];
      // The near child is the one on the origin's side of the splitting plane.
      const KdNode *nearChild = diff >= 0 ? node->lower : node->upper;
      const KdNode *farChild = diff >= 0 ? node->upper : node->lower;
      // A plane behind the origin or beyond the range leaves only the near child to visit; one
      // crossed before the range starts leaves only the far child.
      if (t > tmax || t < 0) {
        node = nearChild;
      } else if (t < tmin) {
        node = farChild;
      } else {
        // With the plane at 4, an origin at 1, direction +1 and a range of 0 to 10, t is 3: the
        // near child is searched over 0 to 3 and the far one waits with 3 to 10.
        stack[top++] = {farChild, t, tmax};
        tmax = t;
        node = nearChild;
      }
    }
    for (const KdListCell *cell = node->list; cell; cell = cell->next)
      if (IntersectRayTriangle(*cell->triangle, ray, rayNumber, limit, hu, hv))
        found = cell->triangle;
    // A triangle reaching into several leaves may be hit beyond this leaf's range, where a later
    // leaf can still hold a nearer one. Such a hit is kept in `found` and `limit`, and the search
    // goes on.
    if (found && tmin < limit && limit <= tmax) {
      distance = limit, u = hu, v = hv;
      hit = found;
      return true;
    }
    if (top == 0)
      break;
    --top;
    node = stack[top].node, tmin = stack[top].tmin, tmax = stack[top].tmax;
  }
  if (found) { // a hit beyond the last leaf's range (rounding at the scene box): still the nearest
    distance = limit, u = hu, v = hv;
    hit = found;
    return true;
  }
  return false;
}

bool cKdTree::FindHitBetweenPoints(const float from[3], const float to[3], float out[3], CapturedTriangle **hitOut)
{
  float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const float length = std::sqrt(Dot(d, d));
  // Together with the start moved on by 0.01 below, this keeps hits away from both ends. For a
  // length of 1, t must lie between 0.01 and 0.98, which is 0.02 to 0.99 from `from`. Segments of
  // 0.03 or less give no hit.
  const float limit = length - 0.02f;
  KdRay ray{};
  for (int k = 0; k < 3; ++k)
    ray.origin[k] = from[k];
  // Points that coincide have no direction to normalise; the limit is then negative and no hit can
  // pass.
  if (length >= kEpsilon) {
    for (int k = 0; k < 3; ++k) {
      d[k] /= length;
      ray.origin[k] = from[k] + 0.01f * d[k];
    }
  }
  for (int k = 0; k < 3; ++k)
    ray.direction[k] = d[k];
  CapturedTriangle *hit = nullptr;
  float t = limit, u = 0, v = 0;
  if (!TraceRay(ray, hit, t, u, v) || !(t > 0.01f && t < limit))
    return false;
  for (int k = 0; k < 3; ++k)
    out[k] = ray.origin[k] + t * ray.direction[k];
  if (hitOut)
    *hitOut = hit;
  return true;
}

// Walks the edges of every usable triangle, looks for places where they pierce a triangle, and
// moves `point` to the nearest such place. The answer is the number of crossings met; 0 leaves the
// point where it was. The list's triangles are left in the edge form that PrepareEdges gives them.
int SnapToEdgeCrossings(CapturedTriangle *triangles, float point[3])
{
  cKdTree tree;
  if (!tree.Build(triangles))
    return 0;
  tree.PrepareEdges();
  float best = 1e32f;
  float bestPoint[3] = {point[0], point[1], point[2]};
  int count = 0;
  for (CapturedTriangle *t = triangles; t; t = t->next) {
    if (t->flags & kTriangleTooSmall)
      continue;
    const float v0[3] = {t->p[0][0], t->p[0][1], t->p[0][2]};
    // The corners are rebuilt by adding p[0] back, since PrepareEdges has replaced them with
    // edges.
    const float v1[3] = {v0[0] + t->p[1][0], v0[1] + t->p[1][1], v0[2] + t->p[1][2]};
    const float v2[3] = {v0[0] + t->p[2][0], v0[1] + t->p[2][1], v0[2] + t->p[2][2]};
    const float *edges[3][2] = {{v0, v1}, {v1, v2}, {v2, v0}};
    for (const auto &edge : edges) {
      float start[3] = {edge[0][0], edge[0][1], edge[0][2]};
      float hit[3];
      // Every hit moves the start on by more than 0.01: the walk ends; the cap guards NaN input.
      for (int step = 0; step < 1000000 && tree.FindHitBetweenPoints(start, edge[1], hit); ++step) {
        // An edge shared by two triangles is walked for each of them, so its crossings count
        // twice.
        ++count;
        const float dx = hit[0] - point[0], dy = hit[1] - point[1], dz = hit[2] - point[2];
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (dist < best) {
          best = dist;
          bestPoint[0] = hit[0], bestPoint[1] = hit[1], bestPoint[2] = hit[2];
        }
        // The next search starts from the crossing just found, so one edge can yield several.
        start[0] = hit[0], start[1] = hit[1], start[2] = hit[2];
      }
    }
  }
  // Written only at the end, because every distance above is measured from the original point.
  point[0] = bestPoint[0], point[1] = bestPoint[1], point[2] = bestPoint[2];
  return count;
}
