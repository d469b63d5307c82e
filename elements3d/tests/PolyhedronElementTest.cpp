// The polyhedron POLYH3D: built face by face with its closure report, shared points, packed
// normals, what its faces send per mode, and the face order through records and copies.
#include "PointElementTestSupport.h"

#include "TraceCapture.h"
#include "cAtomMat3D.h"

#include <algorithm>

using namespace pointtest;

namespace {

const cVertex3D kCube[8] = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0),
                            V(0, 0, 1), V(1, 0, 1), V(1, 1, 1), V(0, 1, 1)};
// The six faces, each wound outward.
const int kCubeFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

// Builds the construction points of one cube face, in the winding of kCubeFaces. The caller owns
// the set, and Edit empties the set it is given, so each face needs a fresh one.
std::unique_ptr<cConstruct3D> FacePoints(int face)
{
  auto set = std::make_unique<cConstruct3D>();
  for (int k = 0; k < 4; ++k)
    set->points[set->count++] = kCube[kCubeFaces[face][k]];
  return set;
}

// Makes a cube of the first `faces` faces. Face 0 comes from CreateFromPoints and the others are
// added by Edit, the path a user's construction points take. With fewer than six faces the volume
// stays open.
std::unique_ptr<cAtomPolyh3D> Cube(int faces)
{
  std::unique_ptr<cAtomPolyh3D> cube(cAtomPolyh3D::CreateFromPoints(*FacePoints(0)));
  for (int f = 1; f < faces; ++f) {
    auto set = FacePoints(f);
    cube->Edit(nullptr, set.get());
  }
  return cube;
}

// Copies out the index lists in stored order, so that two polyhedra can be compared by the order
// of their faces.
std::vector<std::vector<uint16_t>> FaceIndices(const cAtomPolyh3D &p)
{
  std::vector<std::vector<uint16_t>> out;
  for (const cPolyFace &f : p.faces)
    out.push_back(f.indices);
  return out;
}

} // namespace

TEST(PolyhedronBuild, CubeFaceByFaceReportsClosedOnlyAfterTheSixthFace)
{
  EnsureRegistered();
  mdlt::testing::cTraceCapture trace;
  std::unique_ptr<cAtomPolyh3D> cube(cAtomPolyh3D::CreateFromPoints(*FacePoints(0)));
  ASSERT_TRUE(cube);
  std::vector<bool> closed;
  for (int f = 1; f < 6; ++f) {
    auto set = FacePoints(f);
    EXPECT_TRUE(cube->CanModify(0, set->Count()));
    EXPECT_EQ(cube->Edit(nullptr, set.get()), 1);
    EXPECT_EQ(set->Count(), 0) << "the construction points are used up";
    closed.push_back(cube->IsClosed());
  }
  // One entry for each of the five Edit calls, f = 1 to 5. The trace was already running during
  // creation, yet the two counts below add up to five, so the first face on its own gives neither
  // message.
  EXPECT_EQ(closed, (std::vector<bool>{false, false, false, false, true}));
  EXPECT_EQ(trace.Count("Volume is NOT closed"), 4) << trace.Text();
  EXPECT_EQ(trace.Count("Volume is closed"), 1) << trace.Text();
  const auto lines = trace.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Volume is closed");
  EXPECT_EQ(lines[lines.size() - 2], "8 points") << "corners shared between faces are stored once";
  EXPECT_EQ(lines[lines.size() - 1], "6 faces");
}

TEST(PolyhedronBuild, AFaceUsedTwiceOrMissingLeavesTheVolumeOpen)
{
  auto open = Cube(5);
  EXPECT_FALSE(open->IsClosed());
  auto doubled = Cube(6);
  auto again = FacePoints(3);
  doubled->AddFaceFromPoints(*again);
  EXPECT_FALSE(doubled->IsClosed()) << "an edge met twice";
  // Two points make no face: the call returns 0 and leaves the points in the set, whereas an
  // accepted Edit uses them up.
  auto few = Points({V(0, 0, 0), V(1, 0, 0)});
  EXPECT_EQ(doubled->AddFaceFromPoints(*few), 0);
  EXPECT_EQ(few->Count(), 2);
}

TEST(PolyhedronBuild, PointsWithinATenThousandthOfAStoredPointShareItsIndex)
{
  cAtomPolyh3D p;
  EXPECT_EQ(p.FindOrAddPoint({1, 2, 3}), 0);
  // Being 0.000009 off in x and y still finds point 0, while 0.00002 off in x alone becomes a new
  // point with index 1.
  EXPECT_EQ(p.FindOrAddPoint({1.000009f, 2 - 0.000009f, 3}), 0);
  EXPECT_EQ(p.FindOrAddPoint({1.00002f, 2, 3}), 1);
  EXPECT_EQ(p.capacity, 8);
  const uint16_t bad[3] = {0, 1, 2};
  EXPECT_EQ(p.AddFace(bad, 3), nullptr) << "index 2 is not a point";
  EXPECT_TRUE(p.faces.empty());
}

TEST(PolyhedronBuild, PackedNormalsFollowTheOuterContour)
{
  auto cube = Cube(6);
  for (const cPolyFace &f : cube->faces) {
    const cVector3D n = cAtomPolyh3D::UnpackNormal(f.normal);
    EXPECT_NEAR(n.Length(), 1, 1e-9);
    // Outward: the normal points away from the cube's centre.
    cVector3D c{0, 0, 0};
    for (uint16_t i : f.indices)
      c = c + cube->points[i] * 0.25f;
    // A face centre lies 0.5 from the cube's centre, so an exact outward normal gives 0.5 and an
    // inward one -0.5. The bound of 0.4 leaves room for the rounding of packing.
    EXPECT_GT(Dot(n, c - cVector3D{0.5f, 0.5f, 0.5f}), 0.4f);
  }
  // Three points on one line give no normal. The face is accepted all the same and gets a fixed
  // packed value.
  cAtomPolyh3D flat;
  for (float x : {0.0f, 1.0f, 2.0f})
    flat.FindOrAddPoint({x, x, 0});
  const uint16_t line[3] = {0, 1, 2};
  ASSERT_TRUE(flat.AddFace(line, 3));
  EXPECT_EQ(flat.faces.front().normal, 510 << 20);
}

TEST(PolyhedronDrawing, TrianglesHolesAndContoursPerMode)
{
  cAtomPolyh3D p;
  // No two corners coincide, so each point gets its kCube position as its index.
  for (const cVertex3D &v : kCube)
    p.FindOrAddPoint({v.x, v.y, v.z});
  const uint16_t triangle[3] = {0, 1, 2};
  p.AddFace(triangle, 3);
  cSequenceTrap trap;
  {
    cModeScope scope(kModeLit, trap);
    p.Draw(0);
  }
  EXPECT_EQ(trap.Sequence(), "Element TwoSided+ N Material Triangles V3 End TwoSided-");
  trap.Clear();
  {
    cModeScope scope(0, trap);
    p.Draw(0);
  }
  EXPECT_EQ(trap.Sequence(), "Element Material Contour V3 End");

  cAtomPolyh3D holed;
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {3, 1}, {3, 3}, {1, 3}})
    holed.FindOrAddPoint({x, y, 0});
  // The 0x8000 bit marks the start of a contour and the remaining bits are still the index, here
  // 4. The outer square is 0 to 3 and the hole 4 to 7.
  const uint16_t hole4[8] = {0, 1, 2, 3, 4 | 0x8000, 5, 6, 7};
  // Here the bit sits on the third entry, which would leave an outline of two points. The lit
  // drawing ignores it and sends all eight as one contour.
  const uint16_t hole2[8] = {0, 1, 2 | 0x8000, 3, 4, 5, 6, 7};
  for (const uint16_t *face : {hole4, hole2}) {
    holed.faces.clear();
    holed.AddFace(face, 8);
    trap.Clear();
    {
      cModeScope scope(kModeLit, trap);
      holed.Draw(0);
    }
    const std::string lit = trap.Sequence();
    trap.Clear();
    {
      cModeScope scope(4, trap);
      holed.Draw(0);
    }
    if (face == hole4) {
      EXPECT_EQ(lit, "Element TwoSided+ N Material Contour V4 Contour V4 End TwoSided-");
      EXPECT_EQ(trap.Sequence(), "Element Contour V4 VE V3 End") << "picking passes the hole flag, no material";
    } else {
      EXPECT_EQ(lit, "Element TwoSided+ N Material Contour V8 End TwoSided-") << "too early for a hole";
    }
  }
}

TEST(PolyhedronRecord, LoadingAndCopyingReverseTheFaceOrder)
{
  EnsureRegistered();
  auto cube = Cube(3);
  cube->materials.resize(2);
  cube->materials[0].r = 7;
  // Material numbers on faces count from one: number 1 finds materials[0], whose r of 7 is checked
  // after loading.
  cube->faces.front().material = 1;
  cube->faces.front().word = 1234;
  const auto order = FaceIndices(*cube);
  auto once = LoadRecord(SaveRecord(*cube));
  ASSERT_TRUE(once);
  auto *loaded = dynamic_cast<cAtomPolyh3D *>(once.get());
  auto reversed = order;
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(FaceIndices(*loaded), reversed);
  // The face marked with 1234 was first when saved, so it is last after one load.
  EXPECT_EQ(loaded->faces.back().word, 1234);
  EXPECT_EQ(loaded->FaceMaterial(loaded->faces.back()).r, 7);
  EXPECT_EQ(loaded->points, cube->points);
  EXPECT_EQ(loaded->capacity, 16);
  // A second round trip reverses the faces again and so restores the first order. Clone reverses
  // them once, like a single load.
  auto twice = LoadRecord(SaveRecord(*loaded));
  ASSERT_TRUE(twice);
  EXPECT_EQ(FaceIndices(*dynamic_cast<cAtomPolyh3D *>(twice.get())), order);
  std::unique_ptr<cAtom> copy(cube->Clone());
  EXPECT_EQ(FaceIndices(*dynamic_cast<cAtomPolyh3D *>(copy.get())), reversed);
}
