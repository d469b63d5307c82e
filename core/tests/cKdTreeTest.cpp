// The kd-tree: extrema bits, nearest hits against brute force on random soups, the edge snap.
#include "cKdTree.h"

#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

CapturedTriangle Triangle(std::initializer_list<float> v)
{
  CapturedTriangle t{};
  auto it = v.begin();
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      t.p[i][k] = *it++;
  return t;
}

// Links the triangles newest first, as the capture does.
CapturedTriangle *Link(std::vector<CapturedTriangle> &triangles)
{
  CapturedTriangle *head = nullptr;
  for (CapturedTriangle &t : triangles)
    t.next = head, head = &t;
  return head;
}

TEST(TriangleExtrema, SmallestAndLargestVertexPerAxisWithTiesToTheLaterVertex)
{
  struct Case {
    float a, b, c;
    int smallest, largest;
  };
  const std::vector<Case> cases = {{0, 1, 2, 0, 2}, {2, 1, 0, 2, 0}, {1, 0, 2, 1, 2}, {1, 1, 1, 2, 2},
                                   {0, 0, 1, 1, 2}, {1, 0, 0, 2, 0}, {0, 1, 1, 0, 2}};
  for (const Case &c : cases) {
    CapturedTriangle t = Triangle({c.a, 0, 0, c.b, 0, 0, c.c, 0, 0});
    t.flags = 0xFFFF0003u;
    ComputeTriangleExtremaIndices(t);
    EXPECT_EQ(TriangleMinVertex(t, 0), c.smallest) << c.a << c.b << c.c;
    EXPECT_EQ(TriangleMaxVertex(t, 0), c.largest) << c.a << c.b << c.c;
    EXPECT_EQ(t.flags & ~kTriangleExtremaMask, 0xFFFF0003u & ~kTriangleExtremaMask);
  }
}

// Random triangles in a cube, random rays: the tree's nearest hit is the brute-force one.
TEST(KdTree, NearestHitsMatchBruteForceOnRandomSoups)
{
  for (int soup = 0; soup < 4; ++soup) {
    std::mt19937 random(777 + soup);
    std::uniform_real_distribution<float> where(-10, 10), size(-1.5f, 1.5f);
    const int count = soup == 3 ? 3000 : 400;
    std::vector<CapturedTriangle> triangles;
    for (int i = 0; i < count; ++i) {
      const float cx = where(random), cy = where(random), cz = soup == 2 ? 0.0f : where(random);
      triangles.push_back(Triangle({cx + size(random), cy + size(random), cz + size(random), cx + size(random),
                                    cy + size(random), cz + size(random), cx + size(random), cy + size(random),
                                    cz + size(random)}));
    }
    CapturedTriangle *list = Link(triangles);
    cKdTree tree;
    ASSERT_TRUE(tree.Build(list));
    EXPECT_GT(tree.LeafCount(), 1);
    EXPECT_LE(tree.MaxDepth(), 24);
    tree.PrepareEdges();
    std::uniform_real_distribution<float> unit(-1, 1);
    int hits = 0;
    for (int r = 0; r < 2000; ++r) {
      KdRay ray{};
      float len = 0;
      for (int k = 0; k < 3; ++k) {
        ray.origin[k] = 15 * unit(random);
        ray.direction[k] = unit(random);
        len += ray.direction[k] * ray.direction[k];
      }
      for (float &d : ray.direction)
        d /= std::sqrt(len);
      if (r % 7 == 0)
        ray.direction[r % 3] = 0; // axis-parallel components
      float bruteT = 1e30f, u, v;
      CapturedTriangle *bruteHit = nullptr;
      for (CapturedTriangle &t : triangles)
        if (IntersectRayTriangle(t, ray, 0, bruteT, u, v))
          bruteHit = &t;
      CapturedTriangle *hit = nullptr;
      float t = 1e30f;
      const bool found = tree.TraceRay(ray, hit, t, u, v);
      ASSERT_EQ(found, bruteHit != nullptr) << "soup " << soup << " ray " << r;
      if (found) {
        ++hits;
        EXPECT_NEAR(t, bruteT, 1e-4f * std::max(1.0f, bruteT)) << "soup " << soup << " ray " << r;
        if (hit != bruteHit) {
          EXPECT_NEAR(t, bruteT, 1e-5f) << "different triangles at different distances";
        }
      }
    }
    EXPECT_GT(hits, 100) << soup;
  }
}

TEST(KdTree, DegenerateTrianglesStayOutAndAnEmptyListBuildsNothing)
{
  std::vector<CapturedTriangle> triangles = {Triangle({0, 0, 0, 1, 1, 1, 2, 2, 2}),
                                             Triangle({0, 0, 0, 0, 0, 0, 1, 0, 0})};
  cKdTree tree;
  EXPECT_FALSE(tree.Build(Link(triangles)));
  EXPECT_TRUE(tree.Empty());
  EXPECT_TRUE(triangles[0].flags & kTriangleTooSmall);
  EXPECT_TRUE(triangles[1].flags & kTriangleTooSmall);
  EXPECT_FALSE(tree.Build(nullptr));
}

// More than three triangles that the split cannot separate: the node folds back into one leaf.
TEST(KdTree, InseparableTrianglesCollapseIntoOneLeaf)
{
  std::vector<CapturedTriangle> triangles;
  for (int i = 0; i < 6; ++i)
    triangles.push_back(Triangle({-1, -1, 0.1f * i, 1, -1, 0.1f * i, 0, 1, 0.1f * i}));
  // Wide in x and y, stacked in z: the x split sees all six on both sides.
  cKdTree tree;
  ASSERT_TRUE(tree.Build(Link(triangles)));
  EXPECT_GE(tree.LeafCount(), 1);
  tree.PrepareEdges();
  KdRay ray{{0, 0, -5}, {0, 0, 1}, {}};
  CapturedTriangle *hit = nullptr;
  float t = 1e30f, u, v;
  ASSERT_TRUE(tree.TraceRay(ray, hit, t, u, v));
  EXPECT_NEAR(t, 5.0f, 1e-5f);
  EXPECT_EQ(hit, &triangles[0]);
}

TEST(KdTree, FailedCellAllocationGivesUpTheSearch)
{
  std::vector<CapturedTriangle> triangles;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> where(-10, 10);
  for (int i = 0; i < 2000; ++i) {
    const float x = where(random), y = where(random), z = where(random);
    triangles.push_back(Triangle({x, y, z, x + 1, y, z, x, y + 1, z + 0.5f}));
  }
  cKdTree tree;
  tree.NodePool().maxPages = 1; // 315 nodes: not enough for this soup
  mdlt::testing::cTraceCapture trace;
  EXPECT_FALSE(tree.Build(Link(triangles)));
  EXPECT_TRUE(tree.Empty());
  EXPECT_EQ(trace.Count("failed to allocate"), 1);
  KdRay ray{{0, 0, -50}, {0, 0, 1}, {}};
  CapturedTriangle *hit = nullptr;
  float t = 1e30f, u, v;
  EXPECT_FALSE(tree.TraceRay(ray, hit, t, u, v));
  EXPECT_TRUE(tree.NodePool().pages.empty());
  EXPECT_TRUE(tree.ListPool().pages.empty());
}

// Two triangles crossing each other: each pierces the other once.
TEST(EdgeSnap, CrossingTrianglesGiveTheirPiercePointsAndTheNearestWins)
{
  std::vector<CapturedTriangle> triangles = {
      Triangle({-2, -2, 0, 2, -2, 0, 0, 2, 0}),   // flat, z = 0
      Triangle({0, -1, -1, 0, -1, 1, 0, 1.5f, 0.5f}), // in the plane x = 0, through z = 0
  };
  float point[3] = {0, -5, 0};
  const int count = SnapToEdgeCrossings(Link(triangles), point);
  // Two edges of the vertical triangle cross z = 0 inside the flat one, at (0, -1, 0) and
  // (0, 2/3, 0); the flat triangle's edges meet x = 0 only outside the vertical one (y = -2, y = 2).
  EXPECT_EQ(count, 2);
  EXPECT_NEAR(point[0], 0.0f, 1e-5f);
  EXPECT_NEAR(point[1], -1.0f, 1e-5f);
  EXPECT_NEAR(point[2], 0.0f, 1e-5f);

  // An edge that only ends on the other surface is no crossing.
  std::vector<CapturedTriangle> touching = {Triangle({-2, -2, 0, 2, -2, 0, 0, 2, 0}),
                                            Triangle({0, 0, 0, 0, 0, 1, 0, 1, 1})};
  float unchanged[3] = {7, 7, 7};
  EXPECT_EQ(SnapToEdgeCrossings(Link(touching), unchanged), 0);
  EXPECT_EQ(unchanged[0], 7.0f);
}

} // namespace
