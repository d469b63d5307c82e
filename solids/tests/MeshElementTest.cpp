// The mesh element: packed normals, transforms, point moves, the coplanar merge, drawing and its
// record versions.
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"
#include "cAtomBool3D.h"
#include "cConstruct.h"
#include "cMatrix3D.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <cstring>
#include <memory>

using meshtest::IsClosed;
using meshtest::TotalArea;

namespace {

// A unit square in the plane z = 0 as two triangles, or as the given faces.
std::unique_ptr<cAtomMesh3D> Square(std::vector<std::vector<uint32_t>> faces = {{0, 1, 2}, {0, 2, 3}})
{
  auto mesh = std::make_unique<cAtomMesh3D>();
  mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (auto &indices : faces)
    mesh->faces.push_back({indices, 0});
  mesh->RecomputeFaceNormals();
  return mesh;
}

} // namespace

// ---- packed normals -----------------------------------------------------------------------------

struct PackCase {
  cVector3D normal;
  int32_t fields[3];
  uint32_t axisCode;
};

class PackedNormalTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackedNormalTest, PacksTruncatedTwosComplementFieldsAndTheAxisCode)
{
  const PackCase &c = GetParam();
  cAtomMesh3D mesh;
  // A triangle whose Newell normal is the case's normal: two edges perpendicular to it.
  cVector3D u = std::fabs(c.normal.x) < 0.9f ? cVector3D{1, 0, 0} : cVector3D{0, 1, 0};
  u = Cross(c.normal, u);
  const cVector3D w = Cross(c.normal, u);
  mesh.vertices = {{0, 0, 0}, u, u + w};
  cMeshFace3D face{{0, 1, 2}, 0};
  mesh.ComputeFaceNormal(face);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(PackedNormalField(face.word, k), c.fields[k]) << "component " << k;
  EXPECT_EQ(FaceAxisCode(face.word), c.axisCode);
  // Negative components are stored as 10-bit two's complement.
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ((face.word >> (10 * k)) & 0x3FF, uint32_t(c.fields[k]) & 0x3FF);
}

const float kHalf = std::sqrt(0.5f);
INSTANTIATE_TEST_SUITE_P(Cases, PackedNormalTest,
                         ::testing::Values(PackCase{{1, 0, 0}, {510, 0, 0}, 0}, PackCase{{0, -1, 0}, {0, -510, 0}, 1},
                                           PackCase{{0, 0, -1}, {0, 0, -510}, 2},
                                           // -0.28 x 510 = -142.8 and 0.96 x 510 = 489.6 truncate toward zero
                                           PackCase{{0, -0.28f, 0.96f}, {0, -142, 489}, 2},
                                           // equal alignment with x and y goes to the later axis
                                           PackCase{{-kHalf, kHalf, 0}, {-360, 360, 0}, 1},
                                           PackCase{{kHalf, 0, kHalf}, {360, 0, 360}, 2}));

TEST(MeshElement, ReverseFacesNegatesTheNormalFieldsAndKeepsTheAxisCode)
{
  auto mesh = Square({{0, 1, 2, 3}});
  const uint32_t before = mesh->faces[0].word;
  mesh->ReverseFaces();
  EXPECT_EQ(mesh->faces[0].indices, (std::vector<uint32_t>{3, 2, 1, 0}));
  EXPECT_EQ(PackedNormalField(mesh->faces[0].word, 2), -PackedNormalField(before, 2));
  EXPECT_EQ(FaceAxisCode(mesh->faces[0].word), FaceAxisCode(before));
  auto fresh = Square({{3, 2, 1, 0}});
  EXPECT_EQ(PackedNormalField(fresh->faces[0].word, 2), PackedNormalField(mesh->faces[0].word, 2));
}

// ---- new element and transforms ---------------------------------------------------------------

TEST(MeshElement, NewMeshIsEmptyGreyWithIdentityAxesAndDrawsNothing)
{
  const int32_t serial = AtomSerialCounter;
  cAtomMesh3D mesh;
  EXPECT_EQ(mesh.serialNumber, serial);
  EXPECT_TRUE(mesh.vertices.empty() && mesh.faces.empty());
  EXPECT_EQ(mesh.material.r, 128);
  EXPECT_EQ(mesh.material.a, 255);
  EXPECT_EQ(mesh.axis[2], (cVector3D{0, 0, 1}));
  scenetest::cRecordingTrap trap;
  scenetest::cModeScope scope(6, trap);
  mesh.Draw(0);
  EXPECT_TRUE(trap.primitives.empty());
}

TEST(MeshElement, TranslationMovesVerticesAndKeepsWordsAndAxes)
{
  std::unique_ptr<cAtomBool3D> box(cAtomBool3D::CreatePrimitive(1, 0));
  box->axis[0] = {0, 0, 1}; // a word computed against these axes must survive
  box->axis[1] = {1, 0, 0};
  box->axis[2] = {0, 1, 0};
  const std::vector<cMeshFace3D> faces = box->faces;
  cMatrix3D M;
  Matrix3DIdentity(M);
  Matrix3DTranslate(M, 2, -3, 4);
  box->Transform3D(M);
  EXPECT_EQ(box->vertices[7], (cVector3D{3, -2, 5}));
  EXPECT_EQ(box->faces, faces);
  EXPECT_EQ(box->axis[0], (cVector3D{0, 0, 1}));
}

TEST(MeshElement, RotationRecomputesWordsAndTurnsTheAxes)
{
  std::unique_ptr<cAtomBool3D> box(cAtomBool3D::CreatePrimitive(1, 0));
  cMatrix3D M;
  Matrix3DIdentity(M);
  Matrix3DRotateZ(M, std::numbers::pi / 2);
  box->Transform3D(M);
  cAtomMesh3D fresh;
  fresh.vertices = box->vertices;
  fresh.faces = box->faces;
  fresh.RecomputeFaceNormals(); // the words are computed against the axes before they turn
  EXPECT_EQ(fresh.faces, box->faces);
  // The +x axis now points along +y or -y; axis 2 stays their cross product.
  EXPECT_NEAR(std::fabs(box->axis[0].y), 1.0f, 1e-6f);
  EXPECT_NEAR(box->axis[0].x, 0.0f, 1e-6f);
  const cVector3D c = Cross(box->axis[0], box->axis[1]);
  EXPECT_EQ(box->axis[2], c);
  EXPECT_NEAR(box->SignedVolume(), 1.0, 1e-6);
}

TEST(MeshElement, MirrorReversesFacesSoTheSolidStaysOutward)
{
  std::unique_ptr<cAtomBool3D> box(cAtomBool3D::CreatePrimitive(1, 0));
  const std::vector<uint32_t> first = box->faces[0].indices;
  cMatrix3D M;
  Matrix3DIdentity(M);
  Matrix3DScale(M, -1, 1, 1);
  box->Transform3D(M);
  EXPECT_EQ(box->faces[0].indices, (std::vector<uint32_t>(first.rbegin(), first.rend())));
  EXPECT_NEAR(box->SignedVolume(), 1.0, 1e-6);
  EXPECT_TRUE(IsClosed(*box));
  // Every packed normal still agrees with the face's own winding.
  cAtomMesh3D fresh;
  fresh.vertices = box->vertices;
  fresh.faces = box->faces;
  fresh.RecomputeFaceNormals();
  for (size_t f = 0; f < box->faces.size(); ++f)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(PackedNormalField(box->faces[f].word, k), PackedNormalField(fresh.faces[f].word, k)) << f;
}

TEST(MeshElement, MovePointsMovesVerticesWithinToleranceAndBoolRefuses)
{
  auto mesh = Square();
  cConstruct3D points;
  cVector3D near{1.0004f, 0.9996f, 0.0f}, far{0.0f, 0.0f, 0.001f}; // far: 1e-3 away on z
  points.AddPoint(0, near, false, false);
  points.AddPoint(0, far, false, false);
  EXPECT_TRUE(mesh->MovePoints(&points, {0, 0, 2}));
  EXPECT_EQ(mesh->vertices[2], (cVector3D{1, 1, 2}));
  EXPECT_EQ(mesh->vertices[0], (cVector3D{0, 0, 0}));

  std::unique_ptr<cAtomBool3D> box(cAtomBool3D::CreatePrimitive(1, 0));
  points.Clear();
  cVector3D origin{0, 0, 0};
  points.AddPoint(0, origin, false, false);
  EXPECT_FALSE(box->MovePoints(&points, {1, 1, 1}));
  EXPECT_EQ(box->vertices[0], (cVector3D{0, 0, 0}));
}

// ---- coplanar merge -------------------------------------------------------------------------------

struct MergeCase {
  const char *name;
  std::vector<cVector3D> vertices;
  std::vector<std::vector<uint32_t>> faces;
  int32_t merged;
  std::vector<std::vector<uint32_t>> after; // empty: not checked beyond the count
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, MergesSharedEdgesOfCoplanarFacesAndKeepsTheArea)
{
  const MergeCase &c = GetParam();
  cAtomMesh3D mesh;
  mesh.vertices = c.vertices;
  for (const auto &indices : c.faces)
    mesh.faces.push_back({indices, 0});
  mesh.RecomputeFaceNormals();
  const double area = TotalArea(mesh);
  EXPECT_EQ(mesh.MergeCoplanarFaces(), c.merged);
  EXPECT_EQ(mesh.faces.size(), c.faces.size() - size_t(c.merged));
  EXPECT_NEAR(TotalArea(mesh), area, 1e-6);
  for (size_t f = 0; f < c.after.size(); ++f)
    EXPECT_EQ(mesh.faces[f].indices, c.after[f]) << "face " << f;
}

const std::vector<cVector3D> kStrip = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTest,
    ::testing::Values(
        // the first shared edge met is F's closing edge 2-0: G's corner goes in before index 0
        MergeCase{"diagonal", kStrip, {{0, 1, 2}, {0, 2, 3}}, 1, {{3, 0, 1, 2}}},
        // F = (0, 1, 2, 3) and G = (1, 4, 5, 2) share 1-2 in opposite directions
        MergeCase{"spliced",
                  {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, -1, 0}, {1, -1, 0}},
                  {{0, 1, 2, 3}, {1, 4, 5, 2}},
                  1,
                  {{0, 1, 4, 5, 2, 3}}},
        // opposite normals, the shared edge in the same direction: G's run goes in reversed
        MergeCase{"opposite normals", kStrip, {{0, 1, 2, 3}, {1, 2, 5, 4}}, 1, {{0, 1, 4, 5, 2, 3}}},
        // F grows: the third square joins through an edge of the second
        MergeCase{"chain",
                  {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}},
                  {{0, 1, 2, 3}, {1, 4, 5, 2}, {4, 6, 7, 5}},
                  2,
                  {{0, 1, 4, 6, 7, 5, 2, 3}}},
        MergeCase{"vertex only",
                  {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}},
                  {{0, 1, 2}, {2, 3, 4, 5}},
                  0,
                  {}},
        // Both faces lean a little (packed normals (0, 0, 509) alike) and share the edge 1-2; G's
        // first vertex lies 0.029 from F's plane, then 0.008.
        MergeCase{
            "planes apart", {{0, 0, 0.001f}, {1, 0, 0}, {1, 1, 0}, {20, 0.5f, 0.03f}}, {{0, 1, 2}, {3, 2, 1}}, 0, {}},
        MergeCase{"planes close",
                  {{0, 0, 0.001f}, {1, 0, 0}, {1, 1, 0}, {20, 0.5f, 0.009f}},
                  {{0, 1, 2}, {3, 2, 1}},
                  1,
                  {{0, 1, 3, 2}}},
        MergeCase{"perpendicular",
                  {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}},
                  {{0, 1, 2, 3}, {0, 4, 5, 1}},
                  0,
                  {}}),
    [](const auto &info) {
      std::string name = info.param.name;
      for (char &ch : name)
        if (ch == ' ')
          ch = '_';
      return name;
    });

TEST(MeshElement, EditAsksBeforeMergingAndAnswersWhetherFacesMerged)
{
  auto mesh = Square();
  auto previous = SetMeshMergeQuestion([] { return false; });
  EXPECT_EQ(mesh->Edit(nullptr, nullptr), 0);
  EXPECT_EQ(mesh->faces.size(), 2u);
  SetMeshMergeQuestion([] { return true; });
  EXPECT_EQ(mesh->Edit(nullptr, nullptr), 1);
  EXPECT_EQ(mesh->faces.size(), 1u);
  EXPECT_EQ(mesh->Edit(nullptr, nullptr), 0); // nothing left to merge
  SetMeshMergeQuestion(previous);
}

// ---- drawing ------------------------------------------------------------------------------------

class cTexGenTrap : public scenetest::cRecordingTrap {
public:
  void SetTexGenPlanes(const float *s, const float *t) override
  {
    planes.push_back({s ? s[0] : 9, s ? s[1] : 9, s ? s[2] : 9, t ? t[0] : 9, t ? t[1] : 9, t ? t[2] : 9});
  }
  void Normal(const float n[3]) override { normals.push_back({n[0], n[1], n[2]}); }
  std::vector<std::array<float, 6>> planes;
  std::vector<cVector3D> normals;
};

TEST(MeshElement, DrawsOneContourPerFaceWithPlanesOnAxisChangesAndTwoSidedOnlyForMesh)
{
  std::unique_ptr<cAtomBool3D> box(cAtomBool3D::CreatePrimitive(1, 0));
  cAtomMesh3D mesh;
  mesh.vertices = box->vertices;
  mesh.faces = box->faces;
  for (cAtomMesh3D *element : {static_cast<cAtomMesh3D *>(box.get()), &mesh}) {
    cTexGenTrap trap;
    scenetest::cModeScope scope(6, trap);
    element->Draw(0);
    ASSERT_EQ(trap.Count("Contour"), 6u);
    for (const auto &p : trap.primitives)
      EXPECT_EQ(p.vertices.size(), 4u);
    // Box faces in order: z, z, x, x, y, y: the planes change three times.
    ASSERT_EQ(trap.planes.size(), 3u);
    EXPECT_EQ(trap.planes[0], (std::array<float, 6>{1, 0, 0, 0, 1, 0})); // code 2: axes 0 and 1
    EXPECT_EQ(trap.planes[1], (std::array<float, 6>{0, 0, 1, 0, 1, 0})); // code 0: axes 2 and 1
    EXPECT_EQ(trap.planes[2], (std::array<float, 6>{1, 0, 0, 0, 0, 1})); // code 1: axes 0 and 2
    EXPECT_EQ(trap.normals[0], (cVector3D{0, 0, -1}));
    const bool twoSided = std::find(trap.log.begin(), trap.log.end(), "TwoSided on") != trap.log.end();
    EXPECT_EQ(twoSided, element->TypeId() == ATOM_MESH3D);
  }
}

// ---- record ----------------------------------------------------------------------------------------

namespace {

// The bytes of a mesh record of `version` after the header and material of `like`.
std::vector<uint8_t> MeshRecord(cAtomMesh3D &like, int32_t version, const std::vector<cVector3D> &vertices,
                                const std::vector<std::vector<int32_t>> &faces, bool boolTail = false)
{
  cAtomMesh3D header; // header and material only: the record starts like an empty mesh's
  header.material.Assign(like.material);
  std::vector<uint8_t> bytes = scenetest::SaveRecord(header);
  // Drop the empty mesh part (version, flags, two axes, two zero counts) written by Save.
  bytes.resize(bytes.size() - (4 + 4 + 24 + 4 + 4));
  auto put = [&](const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    bytes.insert(bytes.end(), b, b + n);
  };
  auto put32 = [&](int32_t v) { put(&v, 4); };
  put32(version);
  if (version >= 2) {
    put32(7); // flags
    const float axes[6] = {0, 1, 0, 0, 0, 1};
    put(axes, sizeof axes);
  }
  put32(int32_t(vertices.size()));
  put(vertices.data(), vertices.size() * 12);
  put32(int32_t(faces.size()));
  for (const auto &f : faces) {
    put32(int32_t(f.size()));
    put(f.data(), f.size() * 4);
  }
  if (boolTail)
    put32(1);
  return bytes;
}

} // namespace

TEST(MeshElement, RecordRoundTripKeepsGeometryAxesAndFlags)
{
  std::unique_ptr<cAtomBool3D> cone(cAtomBool3D::CreateCone(12));
  cone->axis[0] = {0, 1, 0};
  cone->axis[1] = {0, 0, 1};
  cone->axis[2] = Cross(cone->axis[0], cone->axis[1]);
  cone->flags = 5;
  cone->RecomputeFaceNormals(); // the words follow the axes, as a load computes them
  cone->SetName("TIP", true);
  for (cAtomMesh3D *element : {static_cast<cAtomMesh3D *>(cone.get()), static_cast<cAtomMesh3D *>(nullptr)}) {
    std::unique_ptr<cAtomMesh3D> mesh;
    if (!element) { // the same geometry as a MESH3D
      mesh = std::make_unique<cAtomMesh3D>();
      mesh->vertices = cone->vertices;
      mesh->faces = cone->faces;
      mesh->RecomputeFaceNormals(); // against its own, default axes
      element = mesh.get();
    }
    std::unique_ptr<cAtom> back = scenetest::LoadRecord(scenetest::SaveRecord(*element));
    ASSERT_TRUE(back);
    auto *loaded = dynamic_cast<cAtomMesh3D *>(back.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->TypeId(), element->TypeId());
    EXPECT_EQ(loaded->vertices, element->vertices);
    EXPECT_EQ(loaded->faces, element->faces);
    EXPECT_EQ(loaded->flags, element->flags);
    EXPECT_EQ(loaded->axis[2], Cross(element->axis[0], element->axis[1]));
  }
}

TEST(MeshElement, LoadsVersionOneWithDefaultAxesAndRefusesVersionThree)
{
  cAtomMesh3D like;
  const std::vector<cVector3D> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  std::unique_ptr<cAtom> one = scenetest::LoadRecord(MeshRecord(like, 1, v, {{0, 1, 2}}));
  ASSERT_TRUE(one);
  auto *mesh = static_cast<cAtomMesh3D *>(one.get());
  EXPECT_EQ(mesh->axis[0], (cVector3D{1, 0, 0}));
  EXPECT_EQ(mesh->flags, 0);
  EXPECT_EQ(PackedNormalField(mesh->faces[0].word, 2), 510);

  std::unique_ptr<cAtom> two = scenetest::LoadRecord(MeshRecord(like, 2, v, {{0, 1, 2}}));
  ASSERT_TRUE(two);
  mesh = static_cast<cAtomMesh3D *>(two.get());
  EXPECT_EQ(mesh->flags, 7);
  EXPECT_EQ(mesh->axis[2], (cVector3D{1, 0, 0}));   // (0, 1, 0) x (0, 0, 1)
  EXPECT_EQ(FaceAxisCode(mesh->faces[0].word), 1u); // the z normal is along axis 1 now

  EXPECT_FALSE(scenetest::LoadRecord(MeshRecord(like, 3, v, {{0, 1, 2}})));
}

TEST(MeshElement, LoaderRefusesHostileRecords)
{
  cAtomMesh3D like;
  const std::vector<cVector3D> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const float nan = std::nanf("");
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"index at the vertex count", MeshRecord(like, 2, v, {{0, 1, 3}})},
      {"negative index", MeshRecord(like, 2, v, {{0, 1, -1}})},
      {"not finite", MeshRecord(like, 2, {{0, 0, 0}, {nan, 0, 0}, {0, 1, 0}}, {{0, 1, 2}})},
      {"no BOOL3D tail", MeshRecord(like, 2, v, {{0, 1, 2}})},
  };
  // A vertex count far beyond the bytes present.
  std::vector<uint8_t> huge = MeshRecord(like, 2, v, {{0, 1, 2}});
  const size_t countAt = huge.size() - (4 + 36 + 4 + 4 + 12);
  const int32_t big = 0x7FFFFFF0;
  std::memcpy(&huge[countAt], &big, 4);
  cases.push_back({"vertex count beyond the bytes", huge});
  std::vector<uint8_t> faceCount = MeshRecord(like, 2, v, {{0, 1, 2}});
  std::memcpy(&faceCount[faceCount.size() - 16], &big, 4);
  cases.push_back({"index count beyond the bytes", faceCount});
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<uint8_t> bytes = cases[i].bytes;
    if (std::string(cases[i].what) == "no BOOL3D tail") {
      bytes[0] = ATOM_BOOL3D; // the type id leads the record
      EXPECT_FALSE(scenetest::LoadRecord(bytes)) << cases[i].what;
      bytes.insert(bytes.end(), {1, 0, 0, 0});
      EXPECT_TRUE(scenetest::LoadRecord(bytes)) << "with the tail";
      continue;
    }
    EXPECT_FALSE(scenetest::LoadRecord(bytes)) << cases[i].what;
  }
}

TEST(MeshElement, CloneCopiesGeometryWithDefaultAxesAndItsOwnKind)
{
  std::unique_ptr<cAtomBool3D> box(cAtomBool3D::CreatePrimitive(1, 0));
  box->flags = 3;
  box->axis[0] = {0, 1, 0};
  box->SetName("BRICK", true);
  std::unique_ptr<cAtom> copy(box->Clone());
  auto *clone = dynamic_cast<cAtomBool3D *>(copy.get());
  ASSERT_TRUE(clone);
  EXPECT_NE(clone->serialNumber, box->serialNumber);
  EXPECT_STREQ(clone->Name(), "BRICK");
  EXPECT_EQ(clone->faces, box->faces);
  EXPECT_EQ(clone->flags, 0);
  EXPECT_EQ(clone->axis[0], (cVector3D{1, 0, 0}));
}
