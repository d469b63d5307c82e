// The point filters of the 3D view's commands: points near a polyline (hidden spans, zero-length
// segments, the clamped projection, one entry per segment in reach) and points above a plane.
#include "PointFilters.h"

#include <gtest/gtest.h>

namespace {

cVertex3D V(float x, float y, float z, uint16_t flags = 0)
{
  cVertex3D v;
  v.x = x, v.y = y, v.z = z, v.flags = flags;
  return v;
}

// How many times `p` is appended by the polyline filter.
size_t Hits(const std::vector<cVertex3D> &polyline, double tolerance, cVector3D p)
{
  std::vector<cVector3D> out;
  SetPolylineFilter(polyline.data(), int32_t(polyline.size()), tolerance, &out);
  EXPECT_TRUE(PickNearPolyline(p.x, p.y, p.z, 0));
  ClearPointFilters();
  for (const cVector3D &q : out)
    EXPECT_TRUE(q.x == p.x && q.y == p.y && q.z == p.z);
  return out.size();
}

} // namespace

TEST(PointFilters, PointsNearAPolylineOncePerSegmentInReach)
{
  const std::vector<cVertex3D> corner = {V(0, 0, 0), V(10, 0, 0), V(10, 10, 0)};
  struct Case {
    const char *what;
    cVector3D p;
    double tolerance;
    size_t hits;
  } cases[] = {
      {"on the shared corner: both segments", {10, 0, 0}, 0.01, 2},
      {"on the first segment", {5, 0, 0}, 0.01, 1},
      {"exactly at the tolerance", {5, 0.5f, 0}, 0.5, 1},
      {"just beyond it", {5, 0.5f, 0}, 0.49, 0},
      {"beyond the end: measured to the end point", {-3, 4, 0}, 5.0, 1},
      {"beyond the end, out of reach", {-3, 4, 0}, 4.9, 0},
      {"above the plane of the polyline", {5, 0, 2}, 1.0, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Hits(corner, c.tolerance, c.p), c.hits) << c.what;

  // A span starting at a vertex flagged 0x4000 is hidden.
  const std::vector<cVertex3D> hidden = {V(0, 0, 0, 0x4000), V(10, 0, 0), V(10, 10, 0)};
  EXPECT_EQ(Hits(hidden, 0.01, {5, 0, 0}), 0u);
  EXPECT_EQ(Hits(hidden, 0.01, {10, 5, 0}), 1u);
  // A segment of zero length measures to its start; one vertex is no polyline.
  const std::vector<cVertex3D> dot = {V(1, 1, 1), V(1, 1, 1)};
  EXPECT_EQ(Hits(dot, 1.0, {1, 1, 2}), 1u);
  EXPECT_EQ(Hits(dot, 0.9, {1, 1, 2}), 0u);
  EXPECT_EQ(Hits({V(0, 0, 0)}, 100, {0, 0, 0}), 0u);
  // Without a context nothing is collected and the enumeration goes on.
  EXPECT_TRUE(PickNearPolylinePoint({0, 0, 0}));
}

TEST(PointFilters, PointsStrictlyAboveAPlane)
{
  std::vector<cVector3D> out;
  SetPlaneFilter({0, 0, 1, -2}, &out); // z > 2
  for (float z : {3.0f, 2.0f, 1.0f, 2.001f})
    EXPECT_TRUE(CollectPointsAbovePlane(1, 1, z, 0));
  ClearPointFilters();
  EXPECT_TRUE(CollectPointsAbovePlane(1, 1, 9, 0));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].z, 3.0f);
  EXPECT_EQ(out[1].z, 2.001f);
}
