// Planes through points and Newell normals, including the first-contour rule.
#include "Planes.h"
#include "cVertex.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Corners run counter-clockwise seen from +z, so the normal points up.
std::vector<cVertex3D> Square(float z, float size, uint16_t firstFlags = 0)
{
  return {{0, 0, z, firstFlags, 0}, {size, 0, z, 0, 0}, {size, size, z, 0, 0}, {0, size, z, 0, 0}};
}

TEST(Planes, PlaneFromThreePoints)
{
  cPlane3D P;
  ASSERT_TRUE(PlaneFrom3Points(P, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}));
  // The plane is ax + by + cz + d = 0 with a unit normal, so z = 2 gives c = 1 and d = -2.
  EXPECT_FLOAT_EQ(P.c, 1);
  EXPECT_FLOAT_EQ(P.d, -2);
  // Collinear points fail and also clear the plane, so the values of the call before do not
  // survive.
  EXPECT_FALSE(PlaneFrom3Points(P, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}));
  EXPECT_EQ(P.a, 0);
  EXPECT_EQ(P.d, 0);
}

TEST(Planes, NewellNormalOfACounterClockwiseSquarePointsUp)
{
  const auto square = Square(0, 2);
  cVector3D n;
  ASSERT_TRUE(PolygonNormal3D(n, 4, square.data(), false));
  // Without normalising, the length is twice the area: 2 · (2 · 2) = 8.
  EXPECT_FLOAT_EQ(n.z, 8); // twice the area
  ASSERT_TRUE(PolygonNormal3D(n, 4, square.data(), true));
  EXPECT_EQ(n, (cVector3D{0, 0, 1}));
  const cVertex3D line[3] = {{0, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 2, 2, 0, 0}};
  // A marker value: unlike the plane above, a failed normal leaves its output untouched.
  n = {5, 5, 5};
  EXPECT_FALSE(PolygonNormal3D(n, 3, line, true));
  EXPECT_EQ(n, (cVector3D{5, 5, 5}));
}

TEST(Planes, PolygonPlaneUsesTheFirstContourOnly)
{
  // Outer square at z = 1 followed by a tilted inner contour: only records 0 to 3 count.
  auto polygon = Square(1, 4);
  const cVertex3D inner[4] = {{1, 1, 1, kVertexContourStart, 0}, {1, 2, 3, 0, 0}, {2, 2, 5, 0, 0}, {2, 1, 1, 0, 0}};
  polygon.insert(polygon.end(), inner, inner + 4);
  cPlane3D P;
  // Gets the count of both contours, 8; the inner one is tilted and would turn the normal if it
  // were included.
  ASSERT_TRUE(PolygonPlane3D(P, int(polygon.size()), polygon.data()));
  EXPECT_FLOAT_EQ(P.a, 0);
  EXPECT_FLOAT_EQ(P.b, 0);
  EXPECT_FLOAT_EQ(P.c, 1);
  EXPECT_FLOAT_EQ(P.d, -1);

  // A triangle followed by a flagged triangle is not cut: all six records make the normal.
  std::vector<cVertex3D> triangles = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0},
                                      {0, 1, 0, 0, 0}, {0, 0, 0, kVertexContourStart, 0},
                                      {0, 0, 1, 0, 0}, {0, 1, 1, 0, 0}};
  cVector3D all;
  ASSERT_TRUE(PolygonNormal3D(all, 6, triangles.data(), true));
  ASSERT_TRUE(PolygonPlane3D(P, 6, triangles.data()));
  // The six records sum to (-1, 0, 1), so a is about -0.707. The first triangle alone would give
  // 0.
  EXPECT_FLOAT_EQ(P.a, all.x);
  EXPECT_FLOAT_EQ(P.c, all.z);
}

TEST(Planes, IndexedAndBuilderNormals)
{
  const cVector3D points[5] = {{9, 9, 9}, {0, 0, 0}, {0, 3, 0}, {0, 3, 3}, {0, 0, 3}};
  // Leaves out point 0, which lies off the square and would spoil the normal if the indices were
  // ignored.
  const uint32_t indices[4] = {1, 2, 3, 4};
  cVector3D n;
  ASSERT_TRUE(PolygonNormalIndexed(n, 4, indices, points));
  EXPECT_EQ(n, (cVector3D{1, 0, 0}));

  cMeshBuilderVertex vertices[3];
  vertices[1].x = 1;
  vertices[2].z = 1;
  cVector3D current{0, 0, 1};
  ASSERT_TRUE(PolygonNormalToCurrent(3, vertices, current));
  // The edges run along +x and +z from the origin, and x × z is -y.
  EXPECT_EQ(current, (cVector3D{0, -1, 0}));
  // Two equal corners leave no area, so the call fails and the current normal stays.
  vertices[2] = vertices[1];
  EXPECT_FALSE(PolygonNormalToCurrent(3, vertices, current));
  EXPECT_EQ(current, (cVector3D{0, -1, 0}));
}

} // namespace
