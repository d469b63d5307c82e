// Convex solid meshes: the stored form and its refusals, the box, scaling about the centroid and
// the Newell plane of a polygon.
#include "cCsgMesh.h"

#include "cMemArc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// A unit cube with its six faces counter-clockwise from outside; the fourth values are not all 0
// so that a reader dropping them shows.
cCsgMesh UnitCube()
{
  cCsgMesh m;
  // The bits of i are the x, y and z of the corner: i = 5 gives (1, 0, 1) with fourth value 1.25.
  // The index lists below depend on this numbering.
  for (int i = 0; i < 8; ++i)
    m.vertices.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1), double(i) * 0.25});
  m.polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // Filling the vertex list by hand does not touch the box, so it is computed here, before the
  // mesh is saved or compared.
  m.ComputeBounds();
  return m;
}

std::vector<uint8_t> Bytes(const cCsgMesh &mesh)
{
  cMemArc arc;
  EXPECT_TRUE(mesh.Save(arc));
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

bool LoadBytes(const std::vector<uint8_t> &bytes, cCsgMesh &out)
{
  cMemArc arc(bytes.data(), uint32_t(bytes.size()));
  return out.Load(arc);
}

template <typename T> void Put(std::vector<uint8_t> &bytes, size_t offset, T value)
{
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

TEST(CsgMesh, ReloadsWhatItSavedFourthValuesAndBoxIncluded)
{
  const cCsgMesh cube = UnitCube();
  const std::vector<uint8_t> bytes = Bytes(cube);
  // Version, counts, 8 x 32 vertex bytes, 6 polygons of 4 indices, two box corners.
  EXPECT_EQ(bytes.size(), 4 + 4 + 8 * 32 + 4 + 6 * (4 + 16) + 64u);
  cCsgMesh loaded;
  ASSERT_TRUE(LoadBytes(bytes, loaded));
  EXPECT_EQ(loaded, cube) << loaded.ToString();

  // The target starts out as a full cube, so the load has to drop its old vertices, polygons and
  // box; a load that only appended would fail the comparison.
  cCsgMesh empty;
  cCsgMesh emptyLoaded = cube;
  ASSERT_TRUE(LoadBytes(Bytes(empty), emptyLoaded));
  EXPECT_EQ(emptyLoaded, empty);
}

TEST(CsgMesh, DamagedRecordsAreRefused)
{
  const std::vector<uint8_t> good = Bytes(UnitCube());
  // The polygon count sits at 8 + 256 = 264, behind the version, the vertex count and eight
  // vertices of 32 bytes. The first polygon's index count is at 268 and its first index at 272.
  const size_t polygonCountAt = 8 + 8 * 32;
  const size_t firstIndexAt = polygonCountAt + 4 + 4;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each case breaks one field of a good record. Index 8 is the first one past vertices 0 to 7,
  // and 1 << 29 indices of 4 bytes make 2^31 bytes, which no longer fits a signed 32-bit size. The
  // NaN coordinate lands on the y of vertex 3, the infinite one on the z of vertex 0, and size -
  // 32 is the start of the second box corner.
  struct Case {
    const char *name;
    std::function<void(std::vector<uint8_t> &)> damage;
  } cases[] = {
      {"version 99", [](auto &b) { Put<int32_t>(b, 0, 99); }},
      {"version 101", [](auto &b) { Put<int32_t>(b, 0, 101); }},
      {"negative vertex count", [](auto &b) { Put<int32_t>(b, 4, -1); }},
      {"vertex count beyond the bytes", [](auto &b) { Put<int32_t>(b, 4, 0x7fffffff); }},
      {"negative polygon count", [&](auto &b) { Put<int32_t>(b, polygonCountAt, -3); }},
      {"polygon count beyond the bytes", [&](auto &b) { Put<int32_t>(b, polygonCountAt, 1 << 28); }},
      {"negative index count", [&](auto &b) { Put<int32_t>(b, polygonCountAt + 4, -4); }},
      {"index count beyond the bytes", [&](auto &b) { Put<int32_t>(b, polygonCountAt + 4, 1 << 29); }},
      {"index past the vertices", [&](auto &b) { Put<int32_t>(b, firstIndexAt, 8); }},
      {"negative index", [&](auto &b) { Put<int32_t>(b, firstIndexAt, -1); }},
      {"NaN coordinate", [&](auto &b) { Put<double>(b, 8 + 32 * 3 + 8, nan); }},
      {"infinite coordinate", [&](auto &b) { Put<double>(b, 8 + 16, inf); }},
      {"NaN box", [&](auto &b) { Put<double>(b, b.size() - 32, nan); }},
      {"truncated box", [](auto &b) { b.resize(b.size() - 1); }},
      {"truncated vertices", [](auto &b) { b.resize(8 + 100); }},
  };
  // Every case damages a fresh copy, so a refusal can only come from its own change.
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    cCsgMesh loaded;
    EXPECT_FALSE(LoadBytes(bytes, loaded)) << c.name;
  }
}

TEST(CsgMesh, BoundsAndScalingAboutTheCentroid)
{
  cCsgMesh m;
  m.vertices = {{1, 5, -2, 7}, {3, 1, 4, 0}, {-1, 2, 0, 0}, {2, 3, 1, 0}};
  cCsgVertex lo, hi;
  m.ComputeBounds(lo, hi);
  // The fourth value is not a minimum or maximum. The vertices hold 7, 0, 0, 0 and both corners
  // expect 7, the first vertex's value, where a minimum would give 0.
  EXPECT_EQ(lo, (cCsgVertex{-1, 1, -2, 7}));
  EXPECT_EQ(hi, (cCsgVertex{3, 5, 4, 7}));

  // Centroid (1.25, 2.75, 0.75); factor 2 doubles every offset from it and keeps fourth values.
  m.ScaleAboutCentroid(2);
  EXPECT_DOUBLE_EQ(m.vertices[0].x, 1.25 + 2 * (1 - 1.25));
  EXPECT_DOUBLE_EQ(m.vertices[1].y, 2.75 + 2 * (1 - 2.75));
  EXPECT_DOUBLE_EQ(m.vertices[2].z, 0.75 + 2 * (0 - 0.75));
  EXPECT_EQ(m.vertices[0].w, 7);
  // The box is left for the caller.
  EXPECT_EQ(m.boxMin, cCsgVertex{});

  // With no vertices there is no count to divide by for a centroid, so scaling has to leave the
  // mesh alone. lo and hi still hold the corners from above, which shows that ComputeBounds writes
  // zeros for an empty mesh instead of leaving its outputs untouched.
  cCsgMesh empty;
  empty.ScaleAboutCentroid(3);
  empty.ComputeBounds(lo, hi);
  EXPECT_TRUE(empty.vertices.empty());
  EXPECT_EQ(lo, cCsgVertex{});
  EXPECT_EQ(hi, cCsgVertex{});
}

TEST(CsgPolygonPlane, NewellNormalAndOffsetOrZeroWhenDegenerate)
{
  // The plane x + y = 1 has the unit normal (s, s, 0).
  const double s = std::sqrt(0.5);
  struct Case {
    const char *name;
    std::vector<cCsgVertex> vertices;
    double n[3], d;
  } cases[] = {
      {"square at z = 2, counter-clockwise", {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}}, {0, 0, 1}, -2},
      {"clockwise turns the normal", {{0, 0, 2}, {0, 1, 2}, {1, 1, 2}, {1, 0, 2}}, {0, 0, -1}, 2},
      {"plane x + y = 1", {{1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 0, 1}}, {s, s, 0}, -s},
      {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 0}, 0},
      {"tiny", {{0, 0, 0}, {1e-4, 0, 0}, {0, 1e-4, 0}}, {0, 0, 0}, 0},
      {"no vertex", {}, {0, 0, 0}, 0},
  };
  // The offset is minus the normal times a point of the polygon: z = 2 with normal (0, 0, 1) gives
  // -2, and the reversed winding gives 2. The tiny triangle has a cross product of only 1e-8 and
  // counts as degenerate, so its normal stays zero.
  for (const Case &c : cases) {
    const cCsgPlane plane = CsgPolygonPlane(c.vertices);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(plane.normal[k], c.n[k], 1e-12) << c.name;
    EXPECT_NEAR(plane.offset, c.d, 1e-12) << c.name;
  }
}

} // namespace
