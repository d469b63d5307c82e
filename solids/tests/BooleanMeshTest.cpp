// The boolean mesh element: primitive builders, the PLY writer and reader, and the boolean
// operation through the real tool and through fake tools.
#include "BooleanTool.h"
#include "CsgTestSupport.h"
#include "MeshTestSupport.h"
#include "TestEnvironment.h"
#include "TraceCapture.h"
#include "cAtomBool3D.h"
#include "cMatrix3D.h"
#include "cVertex.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>

namespace fs = std::filesystem;
using meshtest::IsClosed;

namespace {

// A scratch folder whose name holds blanks and quotes, removed at the end of the test.
class cScratch {
public:
  cScratch()
  {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    path =
        fs::temp_directory_path() / (std::string("mesh tool 'q\" ") + info->name() + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~cScratch() { fs::remove_all(path); }
  fs::path path;
};

// Installs tool settings for one scope.
class cToolScope {
public:
  explicit cToolScope(cBooleanToolSettings settings) : previous(SetBooleanToolSettings(settings)) {}
  ~cToolScope() { SetBooleanToolSettings(previous); }

private:
  cBooleanToolSettings previous;
};

fs::path WriteScript(const fs::path &folder, const std::string &name, const std::string &body)
{
  const fs::path file = folder / name;
  std::ofstream(file) << "#!/bin/sh\n" << body;
  fs::permissions(file, fs::perms::owner_all);
  return file;
}

std::string ReadFile(const fs::path &file)
{
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::unique_ptr<cAtomBool3D> Box(float x0, float y0, float z0, float sx, float sy, float sz)
{
  std::unique_ptr<cAtomBool3D> box(cAtomBool3D::CreatePrimitive(1, 0));
  cMatrix3D M;
  Matrix3DIdentity(M);
  Matrix3DScale(M, sx, sy, sz);
  Matrix3DTranslate(M, x0, y0, z0);
  box->Transform3D(M);
  return box;
}

double PrismVolume(int n, double r) // a regular n-gon of circumradius r, height 1
{
  return n / 2.0 * r * r * std::sin(2 * std::numbers::pi / n);
}

const char *kTetrahedron = "ply\nformat ascii 1.0\nelement vertex 4\nproperty double x\nproperty double y\n"
                           "property double z\nelement face 4\nproperty list uchar uint vertex_indices\nend_header\n"
                           "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

} // namespace

// ---- primitives ---------------------------------------------------------------------------------

struct PrimitiveCase {
  const char *name;
  std::function<cAtomBool3D *()> make;
  size_t vertices, faces;
  double volume; // exact polyhedral volume, or the smooth solid's with the tolerance below
  double tolerance;
};

class PrimitiveTest : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(PrimitiveTest, IsClosedOutwardWithItsCountsAndVolume)
{
  const PrimitiveCase &c = GetParam();
  std::unique_ptr<cAtomBool3D> solid(c.make());
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->TypeId(), ATOM_BOOL3D);
  EXPECT_EQ(solid->vertices.size(), c.vertices);
  EXPECT_EQ(solid->faces.size(), c.faces);
  EXPECT_TRUE(IsClosed(*solid));
  EXPECT_NEAR(solid->SignedVolume(), c.volume, c.tolerance);
  // Every packed normal points away from the solid's centre of vertices on convex primitives:
  // checked through the face word, not the winding alone.
  for (const cMeshFace3D &face : solid->faces) {
    cAtomMesh3D probe;
    probe.vertices = solid->vertices;
    cMeshFace3D copy = face;
    probe.ComputeFaceNormal(copy);
    EXPECT_EQ(copy.word & 0x3FFFFFFF, face.word & 0x3FFFFFFF);
  }
}

const double kPi = std::numbers::pi;
INSTANTIATE_TEST_SUITE_P(
    Builders, PrimitiveTest,
    ::testing::Values(
        PrimitiveCase{"box", [] { return cAtomBool3D::CreatePrimitive(1, 1); }, 8, 6, 1.0, 1e-6},
        PrimitiveCase{"cylinder", [] { return cAtomBool3D::CreatePrimitive(2, 0); }, 64, 34, PrismVolume(32, 1), 1e-5},
        PrimitiveCase{"cylinder_high", [] { return cAtomBool3D::CreatePrimitive(2, 1); }, 96, 50, PrismVolume(48, 1),
                      1e-5},
        PrimitiveCase{"cone", [] { return cAtomBool3D::CreatePrimitive(3, 0); }, 34, 64, PrismVolume(32, 1) / 3, 1e-5},
        PrimitiveCase{"sphere", [] { return cAtomBool3D::CreateSphere(31, 31, 2); }, 2 + 29 * 31, 2 * 31 * 29,
                      4.0 / 3 * kPi * 8, 0.02 * 4.0 / 3 * kPi * 8},
        PrimitiveCase{"torus", [] { return cAtomBool3D::CreateTorus(32, 32, 2, 0.5f); }, 1024, 1024,
                      2 * kPi *kPi * 2 * 0.25, 0.02 * 2 * kPi *kPi * 2 * 0.25}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BoolPrimitives, RefusesUnknownKindsAndDegenerateInput)
{
  EXPECT_FALSE(cAtomBool3D::CreatePrimitive(0, 0));
  EXPECT_FALSE(cAtomBool3D::CreatePrimitive(4, 0));
  EXPECT_FALSE(cAtomBool3D::CreateSphere(2, 8, 1));
  EXPECT_FALSE(cAtomBool3D::CreateTorus(8, 1000000, 1, 0.2f));
  EXPECT_FALSE(cAtomBool3D::CreateSphere(16000, 16000, 1));
  EXPECT_FALSE(cAtomBool3D::CreateCone(2));
  const cVertex3D line[4] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, 0, 1, 0, 0}};
  EXPECT_FALSE(cAtomMesh3D::CreatePrismMesh(4, line));
  const cVertex3D flat[4] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0.3f, 0.3f, 0.005f, 0, 0}};
  EXPECT_FALSE(cAtomMesh3D::CreatePyramidMesh(4, flat));
  EXPECT_FALSE(cAtomMesh3D::CreatePrismMesh(3, flat));
}

TEST(BoolPrimitives, PrismAndPyramidFaceOutwardWhicheverWayTheOutlineRuns)
{
  // Unit square outlines in both orders; extrusion point above and below.
  const cVertex3D ccw[4] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 1, 0, 0, 0}};
  for (bool reversed : {false, true})
    for (float height : {2.0f, -2.0f}) {
      cVertex3D points[5];
      for (int k = 0; k < 4; ++k)
        points[k] = ccw[reversed ? 3 - k : k];
      points[4] = {points[3].x, points[3].y, height, 0, 0}; // straight over the last outline point
      std::unique_ptr<cAtomMesh3D> prism(cAtomMesh3D::CreatePrismMesh(5, points));
      ASSERT_TRUE(prism);
      EXPECT_EQ(prism->TypeId(), ATOM_BOOL3D);
      EXPECT_TRUE(IsClosed(*prism));
      EXPECT_NEAR(prism->SignedVolume(), 2.0, 1e-6) << reversed << " " << height;
      points[4] = {0.5f, 0.5f, height, 0, 0};
      std::unique_ptr<cAtomMesh3D> pyramid(cAtomMesh3D::CreatePyramidMesh(5, points));
      ASSERT_TRUE(pyramid);
      EXPECT_TRUE(IsClosed(*pyramid));
      EXPECT_NEAR(pyramid->SignedVolume(), 2.0 / 3, 1e-6) << reversed << " " << height;
    }
}

// ---- PLY -----------------------------------------------------------------------------------------

TEST(MeshPly, WritesLfLinesNineDigitsAndReadsBackExactly)
{
  cScratch scratch;
  std::unique_ptr<cAtomBool3D> sphere(cAtomBool3D::CreateSphere(9, 7, 1.2345678f));
  sphere->vertices[3].x = 1.23456789e-7f;
  sphere->vertices[4].y = -98765.4321f;
  sphere->RecomputeFaceNormals();
  const fs::path file = scratch.path / "s.ply";
  ASSERT_TRUE(sphere->WritePly(file.string()));
  const std::string text = ReadFile(file);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.rfind("ply\nformat ascii 1.0\nelement vertex 51\n", 0), 0u); // 2 + 7 x 7
  EXPECT_NE(text.find("property list uchar uint vertex_indices\nend_header\n"), std::string::npos);
  EXPECT_NE(text.find("-98765.4297"), std::string::npos); // the float's nine digits
  cAtomMesh3D back;
  {
    mdlt::testing::cTraceCapture trace;
    ASSERT_TRUE(back.ReadPly(text));
    const std::vector<std::string> lines = trace.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "nV=51, nF=" + std::to_string(sphere->faces.size())), 1)
        << trace.Text(); // the counts read, traced once
  }
  EXPECT_EQ(back.vertices, sphere->vertices);
  EXPECT_EQ(back.faces, sphere->faces);

  EXPECT_FALSE(sphere->WritePly((scratch.path / "no such folder" / "s.ply").string()));
}

TEST(MeshPly, DeclaresACountTypeThatHoldsWideFacesAndAssimpReadsTheSameCounts)
{
  cScratch scratch;
  for (int segments : {32, 300}) {
    std::unique_ptr<cAtomBool3D> cylinder(cAtomBool3D::CreatePrimitive(2, 0));
    if (segments == 300) { // a prism whose caps have 300 corners
      std::vector<cVertex3D> points;
      for (int k = 0; k < 300; ++k)
        points.push_back({float(std::cos(2 * kPi * k / 300)), float(std::sin(2 * kPi * k / 300)), 0, 0, 0});
      points.push_back({points.back().x, points.back().y, 1, 0, 0});
      cylinder.reset(static_cast<cAtomBool3D *>(cAtomMesh3D::CreatePrismMesh(301, points.data())));
      ASSERT_TRUE(cylinder);
    }
    const fs::path file = scratch.path / ("c" + std::to_string(segments) + ".ply");
    ASSERT_TRUE(cylinder->WritePly(file.string()));
    EXPECT_NE(ReadFile(file).find(segments > 255 ? "property list uint uint" : "property list uchar uint"),
              std::string::npos);
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(file.string(), 0);
    ASSERT_TRUE(scene && scene->mNumMeshes == 1) << importer.GetErrorString();
    const aiMesh *mesh = scene->mMeshes[0];
    EXPECT_EQ(mesh->mNumFaces, cylinder->faces.size());
    size_t corners = 0, ours = 0;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
      corners += mesh->mFaces[f].mNumIndices;
    for (const cMeshFace3D &face : cylinder->faces)
      ours += face.indices.size();
    EXPECT_EQ(corners, ours);
    EXPECT_EQ(mesh->mNumVertices, cylinder->vertices.size());
  }
}

// The tool's operands go as binary PLY: Assimp reads back every float exactly and every face with
// its corners, the count type holding faces of more than 255 corners.
TEST(MeshPly, BinaryOperandsHoldTheFloatsAsTheyAreAndAssimpReadsThem)
{
  cScratch scratch;
  std::unique_ptr<cAtomBool3D> sphere(cAtomBool3D::CreateSphere(9, 7, 1.2345678f));
  sphere->vertices[3].x = 1.23456789e-7f;
  sphere->vertices[4].y = -98765.4321f;
  std::vector<cVertex3D> points;
  for (int k = 0; k < 300; ++k)
    points.push_back({float(std::cos(2 * kPi * k / 300)), float(std::sin(2 * kPi * k / 300)), 0, 0, 0});
  points.push_back({points.back().x, points.back().y, 1, 0, 0});
  std::unique_ptr<cAtomMesh3D> prism(cAtomMesh3D::CreatePrismMesh(301, points.data())); // caps of 300 corners
  ASSERT_TRUE(prism);
  for (const cAtomMesh3D *mesh : {static_cast<const cAtomMesh3D *>(sphere.get()), static_cast<const cAtomMesh3D *>(prism.get())}) {
    const fs::path file = scratch.path / "binary.ply";
    ASSERT_TRUE(mesh->WriteBinaryPly(file.string()));
    const std::string data = ReadFile(file);
    EXPECT_EQ(data.rfind("ply\nformat binary_little_endian 1.0\n", 0), 0u);
    EXPECT_NE(data.find(mesh == prism.get() ? "property list uint uint" : "property list uchar uint"), std::string::npos);
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(file.string(), 0);
    ASSERT_TRUE(scene && scene->mNumMeshes == 1) << importer.GetErrorString();
    const aiMesh *read = scene->mMeshes[0];
    ASSERT_EQ(read->mNumVertices, mesh->vertices.size());
    for (unsigned i = 0; i < read->mNumVertices; ++i) {
      const aiVector3D &p = read->mVertices[i];
      EXPECT_TRUE(p.x == mesh->vertices[i].x && p.y == mesh->vertices[i].y && p.z == mesh->vertices[i].z) << i;
    }
    ASSERT_EQ(read->mNumFaces, mesh->faces.size());
    for (unsigned f = 0; f < read->mNumFaces; ++f)
      EXPECT_TRUE(std::equal(read->mFaces[f].mIndices, read->mFaces[f].mIndices + read->mFaces[f].mNumIndices,
                             mesh->faces[f].indices.begin(), mesh->faces[f].indices.end()))
          << "face " << f;
  }
  EXPECT_FALSE(sphere->WriteBinaryPly((scratch.path / "no such folder" / "s.ply").string()));
}

struct ReadCase {
  const char *name;
  std::string text;
  bool ok;
  size_t faces; // when ok
};

class PlyReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PlyReadTest, ReadsOrRefusesLeavingTheMeshUnchanged)
{
  const ReadCase &c = GetParam();
  std::unique_ptr<cAtomBool3D> mesh(cAtomBool3D::CreatePrimitive(1, 0));
  const std::vector<cMeshFace3D> before = mesh->faces;
  EXPECT_EQ(mesh->ReadPly(c.text), c.ok);
  if (c.ok) {
    EXPECT_EQ(mesh->faces.size(), c.faces);
    EXPECT_TRUE(IsClosed(*mesh));
  } else {
    EXPECT_EQ(mesh->faces, before);
    EXPECT_EQ(mesh->vertices.size(), 8u);
  }
}

std::string Replace(std::string text, const std::string &from, const std::string &to)
{
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

const std::string kTetra = kTetrahedron;
INSTANTIATE_TEST_SUITE_P(
    Cases, PlyReadTest,
    ::testing::Values(
        ReadCase{"tetrahedron", kTetra, true, 4},
        ReadCase{"banner", "mdlt_cut 1.0 working\nsome words\n" + kTetra, true, 4},
        ReadCase{"trailing_text", kTetra + "done in 3 ms\n", true, 4},
        ReadCase{"crlf", Replace(kTetra, "\n", "\r\n"), true, 4},
        ReadCase{"cr_cr_lf", Replace(kTetra, "\n", "\r\r\n"), true, 4},
        ReadCase{"blank_lines_and_blanks", Replace(Replace(kTetra, "\n3 ", "\n\n3   "), " 0\n", "  0 \n"), true, 4},
        ReadCase{"three_faces", Replace(kTetra, "face 4", "face 3"), false, 0},
        ReadCase{"three_vertices", Replace(kTetra, "vertex 4", "vertex 3"), false, 0},
        ReadCase{"short_face_line", Replace(kTetra, "3 1 2 3\n", "3 1 2\n"), false, 0},
        // A cut-off output: the last face line is missing.
        ReadCase{"last_face_missing", Replace(kTetra, "3 1 2 3\n", ""), false, 0},
        ReadCase{"no_end_header", Replace(kTetra, "end_header", "end"), false, 0},
        ReadCase{"index_out_of_range", Replace(kTetra, "3 1 2 3\n", "3 1 2 4\n"), false, 0},
        ReadCase{"negative_index", Replace(kTetra, "3 1 2 3\n", "3 1 2 -1\n"), false, 0},
        ReadCase{"overflowing_index", Replace(kTetra, "3 1 2 3\n", "3 1 2 18446744073709551619\n"), false, 0},
        ReadCase{"two_corners", Replace(kTetra, "3 1 2 3\n", "2 1 2 3\n"), false, 0},
        ReadCase{"not_finite", Replace(kTetra, "\n0 0 1\n", "\n0 nan 1\n"), false, 0},
        ReadCase{"beyond_float", Replace(kTetra, "\n0 0 1\n", "\n0 1e39 1\n"), false, 0},
        ReadCase{"not_a_number", Replace(kTetra, "\n0 0 1\n", "\n0 zero 1\n"), false, 0},
        ReadCase{"short_vertex_line", Replace(kTetra, "\n0 0 1\n", "\n0 0\n"), false, 0},
        ReadCase{"huge_counts", Replace(kTetra, "vertex 4", "vertex 4000000000000"), false, 0},
        ReadCase{"overflowing_count", Replace(kTetra, "vertex 4", "vertex 99999999999999999999999"), false, 0},
        ReadCase{"empty", "", false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the boolean operation through the tool ---------------------------------------------------------

struct BooleanCase {
  char op;
  double volume;
};

class RealToolTest : public ::testing::TestWithParam<BooleanCase> {};

// Boxes [0, 1]^3 and [0.5, 1.5]^3 overlap in a cube of 0.125.
TEST_P(RealToolTest, BoxesGiveTheExactVolumeClosedAndOutward)
{
  cScratch scratch;
  cToolScope tool({MDLT_CUT_PROGRAM, 10000, 500, scratch.path});
  auto a = Box(0, 0, 0, 1, 1, 1), b = Box(0.5f, 0.5f, 0.5f, 1, 1, 1);
  a->SetName("LEFT", true);
  a->material.r = 200;
  std::unique_ptr<cAtomBool3D> result(cAtomBool3D::BooleanWith(*a, *b, GetParam().op));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->TypeId(), ATOM_BOOL3D);
  EXPECT_STREQ(result->Name(), "LEFT");
  EXPECT_EQ(result->material.r, 200);
  EXPECT_NEAR(result->SignedVolume(), GetParam().volume, 1e-6);
  EXPECT_TRUE(IsClosed(*result));
  // OpenSCAD gives the same volume for the same operands.
  auto asCsg = [](const cAtomMesh3D &mesh) {
    cCsgMesh csg;
    for (const cVector3D &v : mesh.vertices)
      csg.vertices.push_back({v.x, v.y, v.z, 0});
    for (const cMeshFace3D &face : mesh.faces)
      csg.polygons.emplace_back(face.indices.begin(), face.indices.end());
    return csg;
  };
  const fs::path folder = mdlt::testing::MakeTempDir("bool-openscad");
  EXPECT_NEAR(csgtest::OpenScadVolume(folder, {asCsg(*a)}, {asCsg(*b)}, GetParam().op), GetParam().volume, 1e-6);
  // The run's private folder is gone.
  EXPECT_TRUE(fs::is_empty(scratch.path));
}

INSTANTIATE_TEST_SUITE_P(Operations, RealToolTest,
                         ::testing::Values(BooleanCase{'-', 0.875}, BooleanCase{'+', 1.875}, BooleanCase{'*', 0.125},
                                           BooleanCase{'^', 1.75}),
                         [](const auto &info) {
                           switch (info.param.op) {
                           case '-':
                             return std::string("difference");
                           case '+':
                             return std::string("union");
                           case '*':
                             return std::string("intersection");
                           default:
                             return std::string("exclusive");
                           }
                         });

TEST(BooleanTool, CurvedPrimitivesGiveTheirPolyhedralVolumes)
{
  cScratch scratch;
  cToolScope tool({MDLT_CUT_PROGRAM, 10000, 500, scratch.path});
  // A cylinder of radius 0.3 through the unit box along z.
  std::unique_ptr<cAtomBool3D> cylinder(cAtomBool3D::CreatePrimitive(2, 0));
  cMatrix3D M;
  Matrix3DIdentity(M);
  Matrix3DScale(M, 0.3, 0.3, 2);
  Matrix3DTranslate(M, 0.5, 0.5, -0.5);
  cylinder->Transform3D(M);
  auto box = Box(0, 0, 0, 1, 1, 1);
  std::unique_ptr<cAtomBool3D> drilled(cAtomBool3D::BooleanWith(*box, *cylinder, '-'));
  ASSERT_TRUE(drilled);
  EXPECT_NEAR(drilled->SignedVolume(), 1 - PrismVolume(32, 0.3), 1e-5);
  EXPECT_TRUE(IsClosed(*drilled));
  // Every point of the result is one vertex.
  for (size_t i = 0; i < drilled->vertices.size(); ++i)
    for (size_t k = i + 1; k < drilled->vertices.size(); ++k) {
      const cVector3D &p = drilled->vertices[i], &q = drilled->vertices[k];
      EXPECT_FALSE(p.x == q.x && p.y == q.y && p.z == q.z) << i << " and " << k;
    }

  // A sphere inside a box: the intersection is the sphere, the difference the box less it.
  std::unique_ptr<cAtomBool3D> sphere(cAtomBool3D::CreateSphere(17, 16, 0.4f));
  Matrix3DIdentity(M);
  Matrix3DTranslate(M, 0.5, 0.5, 0.5);
  sphere->Transform3D(M);
  const double ball = sphere->SignedVolume();
  std::unique_ptr<cAtomBool3D> inside(cAtomBool3D::BooleanWith(*box, *sphere, '*'));
  ASSERT_TRUE(inside);
  EXPECT_NEAR(inside->SignedVolume(), ball, 1e-5);
  std::unique_ptr<cAtomBool3D> hollow(cAtomBool3D::BooleanWith(*box, *sphere, '-'));
  ASSERT_TRUE(hollow);
  EXPECT_NEAR(hollow->SignedVolume(), 1 - ball, 1e-5);
  EXPECT_TRUE(IsClosed(*hollow));
  // Disjoint solids intersect in nothing: no element.
  auto far = Box(5, 5, 5, 1, 1, 1);
  EXPECT_FALSE(cAtomBool3D::BooleanWith(*box, *far, '*'));
  EXPECT_FALSE(cAtomBool3D::BooleanWith(*box, *far, '/'));
}

TEST(BooleanTool, SolidsMeetingAlongAnEdgeOnlyGiveTheirUnion)
{
  cScratch scratch;
  cToolScope tool({MDLT_CUT_PROGRAM, 10000, 500, scratch.path});
  auto a = Box(0, 0, 0, 1, 1, 1), b = Box(1, 1, 0, 1, 1, 1);
  std::unique_ptr<cAtomBool3D> both(cAtomBool3D::BooleanWith(*a, *b, '+'));
  ASSERT_TRUE(both);
  EXPECT_NEAR(both->SignedVolume(), 2, 1e-9);
  EXPECT_TRUE(IsClosed(*both));
  // The shared edge's ends are one vertex each.
  EXPECT_EQ(both->vertices.size(), 14u);
}

// An operand crossing itself bounds no solid: the tool refuses it, whether the crossing lies where
// the other operand cuts it or far from it, and for the two differences of '^' alike.
TEST(BooleanTool, AnOperandCrossingItselfGivesNoResult)
{
  cScratch scratch;
  cToolScope tool({MDLT_CUT_PROGRAM, 10000, 500, scratch.path});
  // Two overlapping boxes in one mesh.
  auto crossing = Box(0, 0, 0, 1, 1, 1);
  const auto second = Box(0.5f, 0.5f, 0.5f, 1, 1, 1);
  const uint32_t offset = uint32_t(crossing->vertices.size());
  crossing->vertices.insert(crossing->vertices.end(), second->vertices.begin(), second->vertices.end());
  for (cMeshFace3D face : second->faces) {
    for (uint32_t &index : face.indices)
      index += offset;
    crossing->faces.push_back(face);
  }
  const auto near = Box(0.25f, 0.25f, -1, 1, 1, 3), far = Box(5, 5, 5, 1, 1, 1);
  for (char op : {'-', '+', '^'}) {
    mdlt::testing::cTraceCapture trace;
    EXPECT_FALSE(cAtomBool3D::BooleanWith(*crossing, *near, op)) << op;
    EXPECT_FALSE(cAtomBool3D::BooleanWith(*near, *crossing, op)) << op;
    EXPECT_FALSE(cAtomBool3D::BooleanWith(*crossing, *far, op)) << op;
    EXPECT_NE(trace.Text().find("failed (exit code 1)"), std::string::npos) << trace.Text();
  }
  // The same boxes apart from each other are a valid operand.
  std::unique_ptr<cAtomBool3D> apart(cAtomBool3D::BooleanWith(*Box(0, 0, 0, 1, 1, 1), *far, '+'));
  ASSERT_TRUE(apart);
  EXPECT_NEAR(apart->SignedVolume(), 2, 1e-9);
}

// A difference whose result is two solids meeting along an edge, with faces in one plane: the
// prisms' floors lie in one plane and the tool's vertical edge lies in the base's side face. The
// solid kernel's exact difference once walked a vertex of this for ever inside CGAL's boolean
// builder; the tool must answer it (the tool's wait bounds the test: a stopped tool leaves no
// element).
TEST(BooleanTool, ASolidMeetingItselfAlongAnEdgeWithFacesInOnePlaneEnds)
{
  // A prism over the outline (x, y pairs), from z = 0 to `height`.
  auto prism = [](std::vector<std::pair<float, float>> outline, float height) {
    auto mesh = std::make_unique<cAtomMesh3D>();
    const int32_t n = int32_t(outline.size());
    for (float z : {0.0f, height})
      for (const auto &[x, y] : outline)
        mesh->vertices.push_back({x, y, z});
    AddMeshFace(mesh->faces, 2, 1, 0, -1);
    AddMeshFace(mesh->faces, n, n + 1, n + 2, -1);
    for (int32_t i = 0; i < n; ++i)
      AddMeshFace(mesh->faces, i, (i + 1) % n, (i + 1) % n + n, i + n);
    return mesh;
  };
  cScratch scratch;
  cToolScope tool({MDLT_CUT_PROGRAM, 20000, 500, scratch.path});
  const auto base = prism({{0, 0}, {-0.25f, -0.25f}, {4, 0}}, 0.25f);
  const auto cutter = prism({{-0.25f, -0.25f}, {10.75f, -0.25f}, {0.25f, 0}}, 4);
  mdlt::testing::cTraceCapture trace;
  std::unique_ptr<cAtomBool3D> rest(cAtomBool3D::BooleanWith(*base, *cutter, '-'));
  ASSERT_TRUE(rest) << trace.Text();
  // Two prisms 0.25 high: the triangle left of the tool (area 1/32) and the sliver beyond its far
  // edge (area 3.75² / 118).
  EXPECT_NEAR(rest->SignedVolume(), 0.25 * (1.0 / 32 + 3.75 * 3.75 / 118), 1e-6);
  EXPECT_TRUE(IsClosed(*rest));
}

// A binary operand the tool cannot take whole (cut short, an index or a count out of range, a layout
// it does not read) gives no result, never part of one; the same operand whole gives the
// difference.
TEST(BooleanTool, ABinaryOperandThatIsCutShortOrOutOfRangeGivesNoResult)
{
  cScratch scratch;
  cToolScope tool({MDLT_CUT_PROGRAM, 10000, 500, scratch.path});
  const fs::path pathA = scratch.path / "a.ply", pathB = scratch.path / "b.ply";
  ASSERT_TRUE(Box(0, 0, 0, 1, 1, 1)->WriteBinaryPly(pathA.string()));
  ASSERT_TRUE(Box(0.5f, 0.5f, 0.5f, 1, 1, 1)->WriteBinaryPly(pathB.string()));
  const std::string whole = ReadFile(pathB);
  const size_t body = whole.find("end_header\n") + 11;
  const size_t lastIndex = whole.size() - 4; // the last face's last corner, little-endian
  auto withIndex = [&](uint32_t index) {
    std::string data = whole;
    for (int k = 0; k < 4; ++k)
      data[lastIndex + size_t(k)] = char((index >> (8 * k)) & 0xFF);
    return data;
  };
  std::string twoCorners = whole;
  twoCorners[whole.size() - 17] = 2; // the last face's count (four corners of four bytes before the end)
  ASSERT_EQ(whole[whole.size() - 17], 4);
  struct Case {
    const char *name;
    std::string data;
    bool ok;
  } cases[] = {
      {"whole", whole, true},
      {"last byte missing", whole.substr(0, whole.size() - 1), false},
      {"vertices cut short", whole.substr(0, body + 50), false},
      {"no body", whole.substr(0, body), false},
      {"index of the ninth vertex", withIndex(8), false},
      {"index beyond 2^31", withIndex(0x80000001u), false},
      {"a face of two corners", twoCorners, false},
      {"more vertices than the file holds", Replace(whole, "element vertex 8", "element vertex 80000000"), false},
      {"big-endian", Replace(whole, "binary_little_endian", "binary_big_endian"), false},
      {"float indices", Replace(whole, "list uchar uint", "list uchar float"), false},
      {"x not first", Replace(whole, "property float x\nproperty float y", "property float y\nproperty float x"), false},
  };
  for (const Case &c : cases) {
    std::ofstream(pathB, std::ios::binary | std::ios::trunc) << c.data;
    mdlt::testing::cTraceCapture trace;
    const std::optional<std::string> output = RunBooleanTool(pathA, '-', pathB);
    EXPECT_EQ(output.has_value(), c.ok) << c.name << ": " << trace.Text();
    if (!c.ok) {
      EXPECT_NE(trace.Text().find("failed (exit code 1)"), std::string::npos) << c.name << ": " << trace.Text();
    }
  }
  // The whole operand's difference through the element: the box less the overlap of 0.125.
  std::unique_ptr<cAtomBool3D> rest(cAtomBool3D::BooleanWith(*Box(0, 0, 0, 1, 1, 1), *Box(0.5f, 0.5f, 0.5f, 1, 1, 1), '-'));
  ASSERT_TRUE(rest);
  EXPECT_NEAR(rest->SignedVolume(), 0.875, 1e-9);
}

// ---- fake tools -------------------------------------------------------------------------------------

TEST(BooleanTool, FakeToolsForOutputFailureMissingProgramAndHang)
{
  cScratch scratch;
  const fs::path runs = scratch.path / "runs";
  fs::create_directories(runs);
  const fs::path result = scratch.path / "result.ply", log = scratch.path / "args.txt";
  std::ofstream(result) << "working...\n" << kTetrahedron;
  auto a = Box(0, 0, 0, 1, 1, 1), b = Box(0.5f, 0.5f, 0.5f, 1, 1, 1);

  // Arguments go through a file the script names by a variable, so quotes in paths never meet the shell.
  const std::string env = "LOG=\"$(dirname \"$0\")/args.txt\"; RESULT=\"$(dirname \"$0\")/result.ply\"\n";
  const fs::path good = WriteScript(scratch.path, "good tool",
                                    env + "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$LOG\"; done\n"
                                          "stat -c %a \"$(dirname \"$3\")\" >> \"$LOG\"\n"
                                          "test -s \"$3\" && test -s \"$5\" || exit 3\ncat \"$RESULT\"\n");
  {
    cToolScope tool({good, 10000, 500, runs});
    std::unique_ptr<cAtomBool3D> tetra(cAtomBool3D::BooleanWith(*a, *b, '*'));
    ASSERT_TRUE(tetra);
    EXPECT_EQ(tetra->faces.size(), 4u);
    std::istringstream lines(ReadFile(log));
    std::vector<std::string> args;
    for (std::string line; std::getline(lines, line);)
      args.push_back(line);
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "MDLT");
    EXPECT_EQ(args[1], "-i");
    EXPECT_EQ(fs::path(args[2]).filename(), "_A_.ply");
    EXPECT_EQ(args[3], "*");
    EXPECT_EQ(fs::path(args[4]).filename(), "_B_.ply");
    EXPECT_EQ(fs::path(args[2]).parent_path().parent_path(), runs);
    EXPECT_EQ(args[5], "700");
    EXPECT_TRUE(fs::is_empty(runs));
  }

  struct Case {
    const char *name;
    std::string body;
    const char *trace; // a trace text expected, or null
  };
  const std::vector<Case> cases = {
      {"silent", "exit 0\n", nullptr},
      {"error", "echo 'mdlt_cut: the mesh is not closed' >&2; exit 1\n", nullptr},
      // The result is printed, then the tool hangs: stopped, and the printed part never read.
      {"hangs", env + "cat \"$RESULT\"\nexec sleep 30\n", "did not end within 300 ms"},
      {"cut_off", env + "head -n 15 \"$RESULT\"\n", nullptr},
      // The whole result is printed, then the tool fails or crashes: its output is not its answer.
      {"fails", env + "cat \"$RESULT\"\nexit 2\n", "failed (exit code 2)"},
      {"crashes", env + "cat \"$RESULT\"\nkill -SEGV $$\n", "crashed (signal 11)"},
      {"fails_after_closing", env + "cat \"$RESULT\"\nexec >&- 2>&-\nsleep 0.1\nexit 4\n", "failed (exit code 4)"},
  };
  for (const Case &c : cases) {
    const fs::path script = WriteScript(scratch.path, std::string("tool ") + c.name, c.body);
    cToolScope tool({script, 300, 200, runs});
    mdlt::testing::cTraceCapture trace;
    EXPECT_FALSE(cAtomBool3D::BooleanWith(*a, *b, '-')) << c.name;
    if (c.trace) {
      EXPECT_NE(trace.Text().find(c.trace), std::string::npos) << c.name << ": " << trace.Text();
    }
    EXPECT_TRUE(fs::is_empty(runs)) << c.name;
  }

  // A missing tool: no element, and a trace line naming the program.
  const fs::path missing = scratch.path / "no tool here";
  cToolScope tool({missing, 300, 200, runs});
  mdlt::testing::cTraceCapture trace;
  EXPECT_FALSE(cAtomBool3D::BooleanWith(*a, *b, '+'));
  EXPECT_NE(trace.Text().find(missing.string()), std::string::npos) << trace.Text();
  EXPECT_TRUE(fs::is_empty(runs));
}

TEST(BooleanTool, AHangingToolIsKilledEvenWhenItIgnoresSigterm)
{
  cScratch scratch;
  const fs::path pidFile = scratch.path / "pid";
  const fs::path script = WriteScript(scratch.path, "stubborn",
                                      "trap '' TERM\necho $$ > \"$(dirname \"$0\")/pid\"\n"
                                      "while :; do sleep 0.05; done\n");
  cToolScope tool({script, 300, 100, scratch.path});
  auto a = Box(0, 0, 0, 1, 1, 1);
  EXPECT_FALSE(cAtomBool3D::BooleanWith(*a, *a, '+'));
  const int pid = std::stoi(ReadFile(pidFile));
  EXPECT_NE(::kill(pid, 0), 0) << "the tool still runs";
}
