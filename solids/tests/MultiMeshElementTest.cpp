// The multi-face mesh element: building operations, drawing through a recording mode, transforms,
// the record with its damaged forms, and the three edit actions.
#include "SceneTestSupport.h"
#include "TraceCapture.h"
#include "cAtomMulti3D.h"
#include "PickContext.h"
#include "cConstruct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using scenetest::cModeScope;
using scenetest::cRecordingTrap;

namespace {

cMultiVertex3D Vertex(float x, float y, float z, float nx = 0, float ny = 0, float nz = 1, float s = 0, float t = 0)
{
  cMultiVertex3D v;
  v.u = s;
  v.v = t;
  v.nx = nx;
  v.ny = ny;
  v.nz = nz;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

// Nothing is checked here, so a test can build a face that is too short or that names vertices the
// mesh lacks. Tests also pass the kind as a plain number: 4 is the triangle kind, as the drawing
// test confirms for faces made with kFaceTriangles.
cMultiFace3D Face(int16_t kind, int16_t colour, std::vector<int32_t> indices)
{
  cMultiFace3D f;
  f.kind = kind;
  f.colour = colour;
  f.indices = std::move(indices);
  return f;
}

// Two unit squares side by side (sharing the edge x = 1) and a separate triangle far away, all
// triangles of colour 0.
void FillTwoPieces(cAtomMulti3D &mesh)
{
  // The outer loop walks x, so each column gives two neighbouring indices: (1, 0) is 2, (1, 1) is
  // 3 and (2, 0) is 4.
  for (float x : {0.f, 1.f, 2.f})
    for (float y : {0.f, 1.f})
      mesh.vertices.push_back(Vertex(x, y, 0)); // index 2 * column + row
  mesh.vertices.push_back(Vertex(10, 0, 0));
  mesh.vertices.push_back(Vertex(11, 0, 0));
  mesh.vertices.push_back(Vertex(10, 1, 0)); // 6, 7, 8
  // The far triangle stands between the two squares in the face list, so joining the squares means
  // stepping over a face. They share the edge 2-3, found in triangle 0-2-3 of the first and 2-5-3
  // of the last. The three faces hold 6 + 3 + 6 = 15 indices, a sum the record test relies on.
  mesh.faces.push_back(Face(kFaceTriangles, 0, {0, 2, 3, 0, 3, 1}));
  mesh.faces.push_back(Face(kFaceTriangles, 0, {6, 7, 8}));
  mesh.faces.push_back(Face(kFaceTriangles, 0, {2, 4, 5, 2, 5, 3}));
}

// ---- building ----------------------------------------------------------------------------------------

struct AddFaceCase {
  // Becomes the end of the generated test's name, so it must be unique in its table and hold only
  // letters and digits, as GoogleTest requires.
  const char *name;
  cMultiFace3D first, second;
  size_t faces;       // after adding both
  size_t lastIndices; // indices of the last face
};

class MultiAddFaceTest : public ::testing::TestWithParam<AddFaceCase> {};

TEST_P(MultiAddFaceTest, MergesRunsOfTheSameKindAndColour)
{
  const AddFaceCase &c = GetParam();
  cAtomMulti3D mesh;
  mesh.AddFace(c.first);
  mesh.AddFace(c.second);
  EXPECT_EQ(mesh.faces.size(), c.faces);
  // Calling back() on an empty vector is undefined, so the test has to stop here if both faces
  // were dropped.
  ASSERT_FALSE(mesh.faces.empty());
  EXPECT_EQ(mesh.faces.back().indices.size(), c.lastIndices);
}

// Gives a run of the wanted length by repeating 0, 1, 2. The users of this helper look at sizes,
// so the vertices need not exist and the length need not be a multiple of three: 4052 ends two
// indices into a triangle.
std::vector<int32_t> Indices(size_t n)
{
  std::vector<int32_t> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = int32_t(i % 3);
  return out;
}

// The two long runs fix the limit from both sides. A face of 4062 indices still takes three more
// and ends at 4065, while one that already has 4065 is left alone and the new triangle starts a
// second face. In the two dropped cases the last face is still the first one added, hence its own
// index count is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiAddFaceTest,
    ::testing::Values(AddFaceCase{"TwoTrianglesSameColour", Face(4, 0, {0, 1, 2}), Face(4, 0, {2, 1, 3}), 1, 6},
                      AddFaceCase{"TwoTrianglesOtherColour", Face(4, 0, {0, 1, 2}), Face(4, 1, {2, 1, 3}), 2, 3},
                      AddFaceCase{"PolygonsNeverMerge", Face(9, 0, {0, 1, 2, 3}), Face(9, 0, {0, 1, 2}), 2, 3},
                      AddFaceCase{"LinesMerge", Face(1, -1, {0, 1}), Face(1, -1, {1, 2}), 1, 4},
                      AddFaceCase{"TriangleOfTwoIndicesDropped", Face(4, 0, {0, 1, 2}), Face(4, 0, {0, 1}), 1, 3},
                      AddFaceCase{"EmptyFaceDropped", Face(1, 0, {0, 1}), Face(1, 0, {}), 1, 2},
                      AddFaceCase{"FullRunStartsAnother", Face(4, 0, Indices(4065)), Face(4, 0, {0, 1, 2}), 2, 3},
                      AddFaceCase{"RunJustBelowTheLimitGrows", Face(4, 0, Indices(4062)), Face(4, 0, {0, 1, 2}), 1,
                                  4065}),
    [](const auto &info) { return std::string(info.param.name); });

struct VertexCase {
  const char *name;
  cMultiVertex3D probe;
  int32_t expected; // index answered; 2 means appended
};

class MultiAddVertexTest : public ::testing::TestWithParam<VertexCase> {};

TEST_P(MultiAddVertexTest, ReusesTheLastVertexWithinTheTolerances)
{
  cAtomMulti3D mesh;
  mesh.vertices = {Vertex(0, 0, 0), Vertex(0, 0, 0)}; // equal: the later one is found first
  EXPECT_EQ(mesh.AddVertexUnique(GetParam().probe), GetParam().expected);
  // Index 2 is the slot just after the two existing vertices, so that answer must come with a
  // third vertex. An answer of 1 must leave the array as it was.
  EXPECT_EQ(mesh.vertices.size(), GetParam().expected == 2 ? 3u : 2u);
}

// The probes bracket each tolerance: between 0.0009 and 0.0011 for position and texture, between
// 0.0049 and 0.0051 for normals. PositionWithin shifts x and y by 0.0009 each, a distance of about
// 0.00127, yet still matches, so coordinates are compared one by one and not by distance.
INSTANTIATE_TEST_SUITE_P(Tolerances, MultiAddVertexTest,
                         ::testing::Values(VertexCase{"Same", Vertex(0, 0, 0), 1},
                                           VertexCase{"PositionWithin", Vertex(0.0009f, -0.0009f, 0), 1},
                                           VertexCase{"PositionBeyond", Vertex(0.0011f, 0, 0), 2},
                                           VertexCase{"NormalWithin", Vertex(0, 0, 0, 0.0049f, 0, 1), 1},
                                           VertexCase{"NormalBeyond", Vertex(0, 0, 0, 0, 0.0051f, 1), 2},
                                           VertexCase{"TextureWithin", Vertex(0, 0, 0, 0, 0, 1, 0.0009f), 1},
                                           VertexCase{"TextureBeyond", Vertex(0, 0, 0, 0, 0, 1, 0, 0.0011f), 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// The spatial index answers as the backward walk does, on vertices crowded within and around the
// tolerances (positions on a 0.0007 grid, near-equal normals and texture coordinates), about the
// origin, across negative cells and where float spacing is coarse.
TEST(MultiMesh, VertexIndexAnswersAsTheBackwardWalk)
{
  for (const float origin : {0.0f, -0.0041f, 1000.0013f, -70000.0f}) {
    // The fixed seed makes a failure repeatable, and the origin and step printed with it tell
    // where to look.
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> cell(0, 6), small(0, 3);
    cAtomMulti3D walked, indexed;
    cMultiVertexIndex index;
    for (int n = 0; n < 4000; ++n) {
      // The order in which the random draws of one call are made is unspecified in C++, but both
      // meshes receive the same finished v. Every 50th vertex, beginning with the first, has a NaN
      // z, which compares equal to nothing, itself included; the two methods must agree on those
      // as well.
      const cMultiVertex3D v = Vertex(origin + 0.0007f * float(cell(random)), origin - 0.0007f * float(cell(random)),
                                      n % 50 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.5f,
                                      0.003f * float(small(random)), 0, 1, 0.0006f * float(small(random)));
      const int32_t expected = walked.AddVertexUnique(v);
      // Stops at the first difference, because once one mesh has a vertex the other lacks, all
      // later indices would differ too.
      ASSERT_EQ(index.AddUnique(indexed, v), expected) << origin << " " << n;
    }
    ASSERT_EQ(indexed.vertices.size(), walked.vertices.size());
    // A vertex is eight floats, 32 bytes without padding. Comparing bytes also lets the NaN
    // vertices match, which comparing floats would not.
    EXPECT_EQ(std::memcmp(indexed.vertices.data(), walked.vertices.data(), walked.vertices.size() * 32), 0);
  }
  cAtomMulti3D indexed;
  cMultiVertexIndex index;
  EXPECT_EQ(index.AddUnique(indexed, Vertex(1, 1, 1)), 0);
  // Vertices appended behind its back are taken in before the next answer.
  indexed.vertices.push_back(Vertex(9, 9, 9));
  EXPECT_EQ(index.AddUnique(indexed, Vertex(9, 9, 9.0005f)), int32_t(indexed.vertices.size() - 1));
}

TEST(MultiMesh, FindVertexSearchesFromTheEndThroughTheMatrixWhenAsked)
{
  cAtomMulti3D mesh;
  mesh.vertices = {Vertex(1, 2, 3), Vertex(5, 5, 5), Vertex(1, 2, 3)};
  // Element 12 of the matrix is the x translation, so vertex 1 at (5, 5, 5) stands at (105, 5, 5)
  // in the world.
  mesh.m_matrix.m[12] = 100;
  int32_t index = -1;
  EXPECT_TRUE(mesh.FindVertex({1.0004f, 2, 3}, index, false));
  // Vertices 0 and 2 are equal, so the answer 2 shows the search direction. With the matrix
  // applied they stand at x = 101, which is why the same point is not found in the next call.
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(mesh.FindVertex({1, 2, 3}, index, true));
  EXPECT_TRUE(mesh.FindVertex({105, 5, 5.0004f}, index, true));
  EXPECT_EQ(index, 1);
  // An offset of 0.0004 matched and 0.0006 does not, so this search is stricter than
  // AddVertexUnique, which accepts 0.0009.
  EXPECT_FALSE(mesh.FindVertex({1.0006f, 2, 3}, index, false));
}

TEST(MultiMesh, StockColoursByIndex)
{
  cAtomMulti3D mesh;
  mesh.material.r = 7;
  mesh.colourStock.resize(2);
  mesh.colourStock[1].r = 99;
  EXPECT_EQ(mesh.GetStockColor(1).r, 99);
  // Comparing addresses shows that the element's own material is returned and not a colour that
  // happens to be equal. It stands for -1 and for indices outside both ranges, here 2 past the
  // stock and -8 below the built-in colours.
  EXPECT_EQ(&mesh.GetStockColor(-1), &mesh.material);
  EXPECT_EQ(&mesh.GetStockColor(2), &mesh.material); // beyond the stock
  EXPECT_EQ(&mesh.GetStockColor(-8), &mesh.material);
  const cColor3D &brass = mesh.GetStockColor(-7);
  EXPECT_EQ(brass.r, 237);
  EXPECT_EQ(brass.g, 193);
  EXPECT_EQ(brass.b, 165);
  EXPECT_EQ(brass.a, 255);
  EXPECT_EQ(mesh.GetStockColor(-3).r, 0);
  EXPECT_EQ(mesh.GetStockColor(-2).g, 255);
}

TEST(MultiMesh, MergeTriangleRunsJoinsLaterFacesBelowTheLimits)
{
  cAtomMulti3D mesh;
  mesh.faces.push_back(Face(4, 0, Indices(3)));
  mesh.faces.push_back(Face(1, 0, {0, 1}));
  mesh.faces.push_back(Face(4, 1, Indices(6)));
  mesh.faces.push_back(Face(4, 0, Indices(9)));
  mesh.faces.push_back(Face(4, 0, Indices(4052))); // 12 + 4052 reaches 4064: stays apart
  // The answer is the number of faces left. The fourth face joins the first, 3 + 9 = 12 indices,
  // although a line face and a face of another colour lie between them, and those two keep their
  // order.
  EXPECT_EQ(mesh.MergeTriangleRuns(), 4);
  EXPECT_EQ(mesh.faces[0].indices.size(), 12u);
  EXPECT_EQ(mesh.faces[1].kind, 1);
  EXPECT_EQ(mesh.faces[2].colour, 1);
  EXPECT_EQ(mesh.faces[3].indices.size(), 4052u);

  // A face at 4032 indices or more does not grow.
  cAtomMulti3D full;
  full.faces.push_back(Face(4, 0, Indices(4032)));
  full.faces.push_back(Face(4, 0, Indices(3)));
  // The sum, 4032 + 3 = 4035, is below the 4064 of the case above, so it is the size of the
  // growing face alone that prevents this merge.
  EXPECT_EQ(full.MergeTriangleRuns(), 2);
  // Repeated passes: three small faces become one.
  cAtomMulti3D three;
  for (int i = 0; i < 3; ++i)
    three.faces.push_back(Face(4, 2, Indices(3)));
  EXPECT_EQ(three.MergeTriangleRuns(), 1);
  EXPECT_EQ(three.faces[0].indices.size(), 9u);
}

// ---- drawing -----------------------------------------------------------------------------------------

struct DrawCase {
  const char *name;
  int32_t mode;
  // Handed to the mode scope. In the function mode, 0 gives the two-sided and front-face calls and
  // 1 leaves them out.
  uint64_t modeFlags;
  bool mirrored;
  // The complete expected sequence of recorded calls, in order; an extra or missing call fails the
  // case.
  std::vector<std::string> log;
};

class MultiDrawTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(MultiDrawTest, DrawsTheFacesUnderTheMatrix)
{
  const DrawCase &c = GetParam();
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  // Colour -7 names a built-in colour that differs from the element's material. If drawing
  // followed the face colours, the trap would record more than one material.
  mesh.faces.push_back(Face(9, -7, {0, 2, 3, 1}));
  if (c.mirrored)
    mesh.flags |= cAtomMulti3D::kFlagMirrored;
  cRecordingTrap trap;
  {
    // The trap is declared outside this block, so its log outlives the mode scope and can be
    // checked after the mode has ended.
    cModeScope scope(c.mode, trap, c.modeFlags);
    mesh.Draw(0);
  }
  EXPECT_EQ(trap.log, c.log);
  ASSERT_EQ(trap.drawn.size(), 4u);
  EXPECT_EQ(trap.drawn[0].kind, 4);
  EXPECT_EQ(trap.drawn[0].count, 6);
  EXPECT_EQ(trap.drawn[3].kind, 9);
  EXPECT_EQ(trap.lastIndices, (std::vector<uint32_t>{0, 2, 3, 1}));
  // The element's own material, whatever the faces' colour indices.
  ASSERT_EQ(trap.materials.size(), 1u);
  EXPECT_EQ(trap.materials[0].r, mesh.material.r);
  // Every matrix pushed while drawing must have been popped again, or elements drawn later would
  // inherit this one's matrix.
  EXPECT_EQ(trap.StackDepth(), 0);
}

// One entry for each face of the mesh drawn above: three from FillTwoPieces and the added polygon.
const std::vector<std::string> kFourFaces = {"DrawElements", "DrawElements", "DrawElements", "DrawElements"};

// Puts the expected log together as state changes, one material, the four faces, then the state
// put back. The first argument is a copy and is extended to become the result.
std::vector<std::string> Log(std::vector<std::string> before, std::vector<std::string> after)
{
  before.push_back("Material");
  before.insert(before.end(), kFourFaces.begin(), kFourFaces.end());
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

// A mirroring matrix reverses the winding of the faces, so the lit mirrored case declares
// clockwise as the front and returns to counter-clockwise afterwards. The selection and one-sided
// cases are mirrored too, yet log no front-face call, since they do not set up two-sided drawing.
INSTANTIATE_TEST_SUITE_P(
    Modes, MultiDrawTest,
    ::testing::Values(DrawCase{"Plain", 0, 0, false, Log({}, {})}, DrawCase{"Selection", 4, 0, true, Log({}, {})},
                      DrawCase{"Lit", kModeLit, 0, false,
                               Log({"TwoSided on", "FrontFace CCW"}, {"FrontFace CCW", "TwoSided off"})},
                      DrawCase{"LitMirrored", kModeLit, 0, true,
                               Log({"TwoSided on", "FrontFace CW"}, {"FrontFace CCW", "TwoSided off"})},
                      DrawCase{"FunctionTwoSided", kModeFunction, 0, false,
                               Log({"TwoSided on", "FrontFace CCW"}, {"FrontFace CCW", "TwoSided off"})},
                      DrawCase{"FunctionOneSided", kModeFunction, 1, true, Log({}, {})}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MultiMesh, WithoutVerticesOrFacesDrawsTheUnitCubeWireframe)
{
  for (bool withVertices : {false, true}) {
    cAtomMulti3D mesh;
    // Vertices without faces still give the cube; it is the extent alone that follows them.
    if (withVertices)
      mesh.vertices = {Vertex(5, 5, 5), Vertex(7, 8, 9)};
    mesh.m_matrix.m[12] = 10;
    cRecordingTrap trap;
    {
      cModeScope scope(kModeLit, trap);
      mesh.Draw(0);
    }
    EXPECT_TRUE(trap.drawn.empty());
    ASSERT_EQ(trap.Count("LineLoop"), 2u) << withVertices;
    // The matrix applies to the wireframe as well: the cube's corner at x = 1 lands at 1 + 10 =
    // 11. The extent below moves likewise, its smallest x being 0 + 10 without vertices and 5 + 10
    // with them.
    EXPECT_DOUBLE_EQ(trap.primitives[1].vertices[0].wx, 11);
    // The extent: the unit cube without vertices, the vertices otherwise.
    cBoundBox3D box;
    mesh.ExtentPoints(nullptr, box);
    EXPECT_FLOAT_EQ(box.minX, withVertices ? 15 : 10);
    EXPECT_FLOAT_EQ(box.maxZ, withVertices ? 9 : 1);
  }
}

TEST(MultiMesh, RefusedElementDrawsNothing)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  cRecordingTrap trap;
  // Lit drawing otherwise logs two-sided and front-face calls, so the empty log shows that the
  // refusal comes before any state is changed.
  trap.accept = false;
  {
    cModeScope scope(kModeLit, trap);
    mesh.Draw(0);
  }
  EXPECT_TRUE(trap.log.empty());
}

TEST(MultiMesh, MirroringTransformSetsTheFlagAndTheNextClearsIt)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  mesh.flags = 0x10; // other bits are kept
  cMatrix3D mirror;
  mirror.m[0] = -1;
  mesh.Transform3D(mirror);
  // The mirror flag is bit 0: 0x10 gains 0x01 and the other bit is kept.
  EXPECT_EQ(mesh.flags, 0x11);
  EXPECT_EQ(mesh.m_matrix.m[0], -1);
  EXPECT_EQ(mesh.vertices[2].x, 1.0f); // vertices stay in element coordinates
  cMatrix3D move;
  move.m[12] = 3;
  mesh.Transform3D(move);
  // A translation does not reverse orientation, so the flag stays. The next mirror reverses it a
  // second time and clears the bit.
  EXPECT_EQ(mesh.flags, 0x11);
  mesh.Transform3D(mirror);
  EXPECT_EQ(mesh.flags, 0x10);
  // A new transform acts after those already in the matrix: the move put the element at x = 3 and
  // the second mirror takes it to -3. The opposite order would leave 3.
  EXPECT_EQ(mesh.m_matrix.m[12], -3);
}

// The pick scope takes a plain function, which cannot carry a vector of its own, so the points
// gather in this shared one. It keeps its contents between runs and has to be cleared before each.
std::vector<cVector3D> &Collected()
{
  static std::vector<cVector3D> points;
  return points;
}

bool Collect(float x, float y, float z, uint32_t)
{
  Collected().push_back({x, y, z});
  return true;
}

// The first point tells which list was walked. Attractors {8, 0} begin with vertex 8 at (10, 1,
// 0), moved up to y = 2; without attractors vertex 0 comes first, at y = 1, and all nine follow.
TEST(MultiMesh, PointsOfferedToSnappingAreTheAttractorsOrEveryVertex)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  mesh.m_matrix.m[13] = 1;
  for (bool withAttractors : {false, true}) {
    mesh.attractors.clear();
    if (withAttractors)
      mesh.attractors = {8, 0};
    Collected().clear();
    {
      cPickScope scope(0, 0, &Collect);
      ASSERT_TRUE(scope.Open());
      mesh.EnumPoints();
    }
    ASSERT_EQ(Collected().size(), withAttractors ? 2u : 9u);
    // Through the matrix: every y moved up by 1.
    const cVector3D &first = Collected().front();
    EXPECT_FLOAT_EQ(first.x, withAttractors ? 10 : 0);
    EXPECT_FLOAT_EQ(first.y, withAttractors ? 2 : 1);
  }
}

TEST(MultiMesh, CopyFromAndCloneCopyEverythingButTheCurrentColour)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  mesh.colourStock.resize(1);
  mesh.colourStock[0].g = 42;
  mesh.attractors = {3};
  mesh.flags = 5;
  mesh.currentColour = 4;
  mesh.m_matrix.m[14] = 2;
  mesh.SetName("mesh", true);
  // The test owns the clone, and the unique_ptr frees it even when an assertion leaves the test
  // early.
  std::unique_ptr<cAtom> copy(mesh.Clone());
  auto *clone = dynamic_cast<cAtomMulti3D *>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->vertices.size(), mesh.vertices.size());
  EXPECT_EQ(clone->faces, mesh.faces);
  EXPECT_EQ(clone->colourStock[0].g, 42);
  EXPECT_EQ(clone->attractors, mesh.attractors);
  EXPECT_EQ(clone->flags, 5);
  EXPECT_EQ(clone->currentColour, -1);
  EXPECT_EQ(clone->m_matrix, mesh.m_matrix);
  // The name went in as "mesh" and is read back in capitals.
  EXPECT_STREQ(clone->Name(), "MESH");
}

// ---- record -------------------------------------------------------------------------------------------

void FillRecordMesh(cAtomMulti3D &mesh)
{
  // The record offsets further down count on this mesh: nine vertices, two stock colours, two
  // attractors and three faces. Adding to any of these shifts the fields behind it, and the
  // constants must change along with it.
  FillTwoPieces(mesh);
  mesh.vertices[1] = Vertex(0, 1, 0, 0.5f, 0.5f, 0.5f, 0.25f, 0.75f);
  mesh.colourStock.resize(2);
  mesh.colourStock[1].b = 200;
  mesh.attractors = {0, 8};
  mesh.flags = 0x21;
  mesh.m_matrix.m[12] = 4;
}

TEST(MultiMeshRecord, RoundTripsEveryField)
{
  cAtomMulti3D mesh;
  FillRecordMesh(mesh);
  const std::vector<uint8_t> bytes = scenetest::SaveRecord(mesh);
  std::unique_ptr<cAtom> back = scenetest::LoadRecord(bytes);
  ASSERT_TRUE(back);
  auto *loaded = dynamic_cast<cAtomMulti3D *>(back.get());
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->vertices.size(), mesh.vertices.size());
  EXPECT_EQ(std::memcmp(loaded->vertices.data(), mesh.vertices.data(), mesh.vertices.size() * 32), 0);
  EXPECT_EQ(loaded->faces, mesh.faces);
  EXPECT_EQ(loaded->attractors, mesh.attractors);
  EXPECT_EQ(loaded->flags, 0x21);
  ASSERT_EQ(loaded->colourStock.size(), 2u);
  EXPECT_EQ(loaded->colourStock[1].b, 200);
  EXPECT_EQ(loaded->m_matrix, mesh.m_matrix);
  // Cuts the 627-byte record at 4, 7, 10 and so on up to 625 bytes. Each shortened copy must be
  // refused, wherever in a field the cut falls.
  for (size_t n = 4; n < bytes.size(); n += 3)
    EXPECT_FALSE(scenetest::LoadRecord(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)))) << n;
}

// Where the fields of FillRecordMesh's record start: header 19, colour 25, matrix 129.
constexpr size_t kVersionAt = 19 + 25 + 129;
// The offsets build on one another: with the version at 173, this count is at 181, the vertices at
// 185, the stock count at 473, the attractor count at 527, the face count at 539 and the first
// face at 543.
constexpr size_t kVertexCountAt = kVersionAt + 8;
constexpr size_t kVerticesAt = kVertexCountAt + 4;
constexpr size_t kStockCountAt = kVerticesAt + 9 * 32;
// Skips the four bytes of the count and two colours of 25 bytes each.
constexpr size_t kAttractorCountAt = kStockCountAt + 4 + 2 * 25;
constexpr size_t kFaceCountAt = kAttractorCountAt + 4 + 2 * 4;
constexpr size_t kFirstFaceAt = kFaceCountAt + 4; // int16 kind, int16 colour, int32 n, indices

struct DamagedMulti {
  const char *name;
  size_t offset;
  // Written over the record as they stand, with the low byte of a number first: ff ff ff 7f is
  // 2147483647.
  std::vector<uint8_t> bytes;
};

class DamagedMultiTest : public ::testing::TestWithParam<DamagedMulti> {};

// The damage replaces bytes and leaves the length alone, so a refusal comes from the altered value
// and not from a record that ends early.
TEST_P(DamagedMultiTest, IsRefused)
{
  cAtomMulti3D mesh;
  FillRecordMesh(mesh);
  std::vector<uint8_t> bytes = scenetest::SaveRecord(mesh);
  const DamagedMulti &c = GetParam();
  // std::copy does not enlarge its target, so an offset too near the end would write outside the
  // vector.
  ASSERT_LE(c.offset + c.bytes.size(), bytes.size());
  std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(c.offset));
  EXPECT_FALSE(scenetest::LoadRecord(bytes));
}

// Some cases sit exactly on a boundary: with nine vertices the largest valid index is 8, so 9 must
// be refused both as an attractor and in a face. A vertex stores texture, normal, then position,
// so byte 20 is its x and byte 8 its normal's x; they receive a NaN and minus infinity. The
// attractor count 0x40000000 times four bytes is 2 to the 32nd, which a 32-bit size would wrap to
// 0.
INSTANTIATE_TEST_SUITE_P(
    Records, DamagedMultiTest,
    ::testing::Values(DamagedMulti{"Version100", kVersionAt, {100, 0, 0, 0}},
                      DamagedMulti{"Version102", kVersionAt, {102, 0, 0, 0}},
                      DamagedMulti{"NegativeVertexCount", kVertexCountAt, {0xff, 0xff, 0xff, 0xff}},
                      DamagedMulti{"HugeVertexCount", kVertexCountAt, {0xff, 0xff, 0xff, 0x7f}},
                      DamagedMulti{"NaNPosition", kVerticesAt + 20, {0, 0, 0xc0, 0x7f}},
                      DamagedMulti{"InfiniteNormal", kVerticesAt + 8, {0, 0, 0x80, 0xff}},
                      DamagedMulti{"HugeStockCount", kStockCountAt, {0xff, 0xff, 0xff, 0x7f}},
                      DamagedMulti{"NegativeStockCount", kStockCountAt, {0xfe, 0xff, 0xff, 0xff}},
                      DamagedMulti{"HugeAttractorCount", kAttractorCountAt, {0, 0, 0, 0x40}},
                      DamagedMulti{"AttractorBeyondVertices", kAttractorCountAt + 8, {9, 0, 0, 0}},
                      DamagedMulti{"NegativeAttractor", kAttractorCountAt + 4, {0xff, 0xff, 0xff, 0xff}},
                      DamagedMulti{"HugeFaceCount", kFaceCountAt, {0, 0, 0, 0x10}},
                      DamagedMulti{"NegativeIndexCount", kFirstFaceAt + 4, {0xff, 0xff, 0xff, 0xff}},
                      DamagedMulti{"HugeIndexCount", kFirstFaceAt + 4, {0, 0, 0, 0x01}},
                      DamagedMulti{"IndexAtVertexCount", kFirstFaceAt + 8, {9, 0, 0, 0}},
                      DamagedMulti{"NegativeIndex", kFirstFaceAt + 12, {0xff, 0xff, 0xff, 0xff}}),
    [](const auto &info) { return std::string(info.param.name); });

// The offsets above describe the record: putting its own bytes back loads.
TEST(MultiMeshRecord, OffsetsOfTheDamagedTableMatchTheRecord)
{
  cAtomMulti3D mesh;
  FillRecordMesh(mesh);
  std::vector<uint8_t> bytes = scenetest::SaveRecord(mesh);
  int32_t value = 0;
  // The version starts at the odd offset 173, so the value is copied out rather than read through
  // an int32_t pointer, which would be misaligned.
  std::memcpy(&value, bytes.data() + kVersionAt, 4);
  EXPECT_EQ(value, 101);
  std::memcpy(&value, bytes.data() + kVertexCountAt, 4);
  EXPECT_EQ(value, 9);
  std::memcpy(&value, bytes.data() + kFaceCountAt, 4);
  EXPECT_EQ(value, 3);
  std::memcpy(&value, bytes.data() + kFirstFaceAt + 4, 4);
  EXPECT_EQ(value, 6);
  // After the first 543 bytes come three face headers of 8 bytes and 15 indices of 4, making 627.
  // The equality also shows that nothing follows the last face.
  EXPECT_EQ(bytes.size(), kFirstFaceAt + 3 * 8 + 15 * 4);
}

// ---- edit actions ---------------------------------------------------------------------------------------

TEST(MultiMeshEdit, NormaliseMatrixKeepsTheWorldGeometry)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  for (auto &v : mesh.vertices) {
    v.nx = 0;
    v.ny = 0;
    v.nz = 2; // not a unit normal: its length is kept
  }
  // Shear, scale and move: x' = 2x + y, y' = 3y, z' = z / 2.
  cMatrix3D M;
  M.m[0] = 2;
  M.m[4] = 1;
  M.m[5] = 3;
  M.m[10] = 0.5;
  M.m[12] = 7;
  M.m[13] = -1;
  mesh.m_matrix = M;
  // The expected positions are worked out first, since NormaliseMatrix rewrites both the vertices
  // and the matrix. Vertex 3 at (1, 1, 0), for example, goes to x = 2 + 1 + 7 = 10 and y = 3 - 1 =
  // 2.
  std::vector<cVector3D> world;
  for (const auto &v : mesh.vertices) {
    cVector3D p{v.x, v.y, v.z};
    Matrix3DTransformPoint(M, p);
    world.push_back(p);
  }
  mesh.NormaliseMatrix();
  EXPECT_EQ(mesh.m_matrix, cMatrix3D{});
  for (size_t i = 0; i < world.size(); ++i) {
    EXPECT_FLOAT_EQ(mesh.vertices[i].x, world[i].x) << i;
    EXPECT_FLOAT_EQ(mesh.vertices[i].y, world[i].y) << i;
    EXPECT_FLOAT_EQ(mesh.vertices[i].z, world[i].z) << i;
  }
  // The faces lie in z = 0 before and after: the normal stays along z with its length 2.
  EXPECT_NEAR(mesh.vertices[0].nx, 0, 1e-6);
  EXPECT_NEAR(mesh.vertices[0].ny, 0, 1e-6);
  EXPECT_NEAR(mesh.vertices[0].nz, 2, 1e-6);
}

TEST(MultiMeshEdit, NormaliseMatrixTurnsNormalsByTheInverseTranspose)
{
  cAtomMulti3D mesh;
  // A face in the plane x + y = 1 with its normal (1, 1, 0) / sqrt 2.
  mesh.vertices = {Vertex(1, 0, 0, 0.70710678f, 0.70710678f, 0), Vertex(0, 1, 0, 0.70710678f, 0.70710678f, 0),
                   Vertex(1, 0, 1, 0.70710678f, 0.70710678f, 0)};
  mesh.faces.push_back(Face(4, 0, {0, 1, 2}));
  cMatrix3D M;
  // Under the inverse transpose the normal's x is divided by 4, so (1, 1, 0) turns into the
  // direction (1, 4, 0). Multiplying by the matrix itself would give (4, 1, 0), which no longer
  // stands upright on the stretched face.
  M.m[0] = 4; // x stretched by 4
  mesh.m_matrix = M;
  mesh.NormaliseMatrix();
  // The face now spans (4, 0, 0), (0, 1, 0), (4, 0, 1): its normal is (1, 4, 0) / sqrt 17.
  const cVector3D a{mesh.vertices[0].x, mesh.vertices[0].y, mesh.vertices[0].z};
  const cVector3D b{mesh.vertices[1].x, mesh.vertices[1].y, mesh.vertices[1].z};
  const cVector3D c{mesh.vertices[2].x, mesh.vertices[2].y, mesh.vertices[2].z};
  cVector3D geometric = Cross({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
  Vec3Normalize(geometric);
  const cVector3D n{mesh.vertices[0].nx, mesh.vertices[0].ny, mesh.vertices[0].nz};
  // The sign of the cross product depends on the order of the corners, so only the line is
  // compared here; the next check settles the side the normal points to.
  EXPECT_NEAR(std::fabs(Dot(geometric, n)), 1, 1e-6);
  EXPECT_NEAR(n.x, 1 / std::sqrt(17.0), 1e-6);
}

TEST(MultiMeshEdit, InsertTriangleTakesTheColourOfAFaceUsingItsVertices)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  mesh.faces[0].colour = 3;
  mesh.m_matrix.m[12] = 100;
  // The points are in world coordinates. Less the 100 of the matrix they are vertices 2, 6 and 7.
  // The far face holds two of them, yet the colour comes from the first face, which holds vertex
  // 2.
  ASSERT_TRUE(mesh.InsertTriangle({{101, 0, 0}, {110, 0, 0}, {111, 0, 0}}));
  // Merged back into the first triangle face of colour 3.
  ASSERT_EQ(mesh.faces[0].colour, 3);
  EXPECT_EQ(mesh.faces[0].indices.size(), 9u);
  EXPECT_EQ(std::vector<int32_t>(mesh.faces[0].indices.end() - 3, mesh.faces[0].indices.end()),
            (std::vector<int32_t>{2, 6, 7}));
}

struct InsertCase {
  const char *name;
  std::vector<cVector3D> points;
};

class MultiInsertRefusedTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(MultiInsertRefusedTest, ChangesNothing)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  mesh.vertices.push_back(Vertex(50, 50, 50)); // 9: used by no face
  mesh.faces.push_back(Face(1, 0, {9, 0}));
  // This is a copy, not a reference, so it still holds the faces as they were before the call.
  const auto faces = mesh.faces;
  EXPECT_FALSE(mesh.InsertTriangle(GetParam().points));
  EXPECT_EQ(mesh.faces, faces);
}

// The four points all lie on vertices, so their number alone rules them out. (0.5, 0.5, 0) lies
// inside the left square but on no vertex, and is not moved to the nearest one.
INSTANTIATE_TEST_SUITE_P(Cases, MultiInsertRefusedTest,
                         ::testing::Values(InsertCase{"TwoPoints", {{0, 0, 0}, {1, 0, 0}}},
                                           InsertCase{"FourPoints", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
                                           InsertCase{"PointOnNoVertex", {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.5f, 0}}},
                                           InsertCase{"SameVertexTwice", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}},
                                           InsertCase{"NoTriangleFaceUsesThem",
                                                      {{50, 50, 50}, {50, 50, 50.0f}, {1, 1, 0}}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MultiMeshEdit, IsolateSurfaceSplitsOffTheConnectedTriangles)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  mesh.faces.push_back(Face(7, 0, {0, 2, 3, 1})); // quads go into neither part
  mesh.colourStock.resize(1);
  mesh.attractors = {0};
  mesh.m_matrix.m[12] = 1000;
  mesh.material.r = 77;
  // The picked point is in world coordinates: less the 1000 of the matrix it is (10, 1, 0), vertex
  // 8 of the far triangle.
  std::unique_ptr<cAtomMulti3D> part(mesh.IsolateSurface({{1010, 1, 0}}));
  ASSERT_TRUE(part);
  // The far triangle is the picked part; the two squares stay.
  EXPECT_EQ(part->vertices.size(), 3u);
  ASSERT_EQ(part->faces.size(), 1u);
  // Vertices 6, 7 and 8 were copied to a new array and renumbered from 0.
  EXPECT_EQ(part->faces[0].indices, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(part->faces[0].colour, -1);
  EXPECT_EQ(part->m_matrix, mesh.m_matrix);
  EXPECT_EQ(part->material.r, 77);
  EXPECT_EQ(mesh.vertices.size(), 6u);
  ASSERT_EQ(mesh.faces.size(), 1u);
  // The runs of both squares end up in one face of 6 + 6 indices. With the 3 split off, that
  // accounts for all 15 triangle indices.
  EXPECT_EQ(mesh.faces[0].indices.size(), 12u);
  EXPECT_EQ(mesh.faces[0].colour, -1);
  EXPECT_TRUE(mesh.colourStock.empty());
  // Attractors are vertex indices, and the split renumbers the vertices, so old entries would
  // point at the wrong ones.
  EXPECT_TRUE(mesh.attractors.empty());
  // Every face index stays within its element's vertices.
  for (const cAtomMulti3D *m : {&mesh, part.get()})
    for (const auto &f : m->faces)
      for (int32_t i : f.indices)
        EXPECT_LT(size_t(i), m->vertices.size());
}

TEST(MultiMeshEdit, IsolateSurfaceFloodsAcrossSharedEdgesOnly)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  // Seed on the left square: the right square shares the edge (2, 3) and joins it.
  std::unique_ptr<cAtomMulti3D> part(mesh.IsolateSurface({{0, 0, 0}}));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->faces[0].indices.size(), 12u);
  EXPECT_EQ(mesh.faces[0].indices.size(), 3u);
  // Two triangles touching at one vertex only are not connected.
  cAtomMulti3D corner;
  corner.vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(-1, 0, 0), Vertex(0, -1, 0)};
  corner.faces.push_back(Face(4, 0, {0, 1, 2, 0, 3, 4}));
  // The picked point is vertex 1, which belongs to the first triangle alone. The second shares
  // just vertex 0 with it and therefore stays behind.
  std::unique_ptr<cAtomMulti3D> half(corner.IsolateSurface({{1, 0, 0}}));
  ASSERT_TRUE(half);
  EXPECT_EQ(half->faces[0].indices.size(), 3u);
  EXPECT_EQ(corner.faces[0].indices.size(), 3u);
}

// Large parts report their progress by thousands of triangles; the dump says whether every face
// is a surface.
TEST(MultiMeshEdit, IsolationOfLargePartsIsTracedAndTheDumpJudgesTheFaces)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  // A strip of 2,500 triangles sharing edges, apart from the rest.
  const int32_t first = int32_t(mesh.vertices.size());
  for (int i = 0; i < 1252; ++i) {
    mesh.vertices.push_back(Vertex(100 + float(i), 0, 0));
    mesh.vertices.push_back(Vertex(100 + float(i), 1, 0));
  }
  cMultiFace3D strip = Face(kFaceTriangles, 0, {});
  for (int32_t i = 0; i < 1250; ++i) {
    const int32_t a = first + 2 * i;
    // The two triangles of a step share the edge a+1, a+2, and the next step shares a+2, a+3, so a
    // flood from the first vertex reaches the whole strip.
    strip.indices.insert(strip.indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
  }
  mesh.faces.push_back(strip);
  mdlt::testing::cTraceCapture trace;
  std::unique_ptr<cAtomMulti3D> part(mesh.IsolateSurface({{100, 0, 0}}));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->vertices.size(), 2502u); // the last pair is used by no triangle: not copied
  // 2,500 triangles pass two full thousands, so a second report is due and a third must not
  // appear.
  EXPECT_NE(trace.Text().find("Added 2 kfaces"), std::string::npos) << trace.Text();
  EXPECT_EQ(trace.Text().find("Added 3 kfaces"), std::string::npos);
  mesh.Dump();
  EXPECT_NE(trace.Text().find("OK = Yes"), std::string::npos);
  // After the split the mesh held triangles only; a single line face is enough to turn the
  // verdict.
  mesh.faces.push_back(Face(kFaceLines, 0, {0, 1}));
  mesh.Dump();
  EXPECT_NE(trace.Text().find("OK = No"), std::string::npos);
}

TEST(MultiMeshEdit, IsolateSurfaceGivesNoneWhenNothingSplits)
{
  struct Case {
    const char *name;
    std::vector<cVector3D> points;
    // Adds a face of two indices. The picked triangle could be split off, but this face makes the
    // whole operation give up.
    bool shortFace;
  };
  const Case cases[] = {
      {"OneConnectedPiece", {{0, 0, 0}, {10, 0, 0}}, false}, // both pieces picked: no rest
      {"NoSeed", {{5, 5, 5}}, false},
      {"FaceOfTwoIndices", {{10, 0, 0}}, true},
  };
  for (const Case &c : cases) {
    cAtomMulti3D mesh;
    FillTwoPieces(mesh);
    if (c.shortFace)
      mesh.faces.push_back(Face(1, 0, {0, 1}));
    const auto faces = mesh.faces;
    EXPECT_EQ(mesh.IsolateSurface(c.points), nullptr) << c.name;
    // The faces and vertices must be untouched, so whatever rules out a split has to be found
    // before the mesh is changed.
    EXPECT_EQ(mesh.faces, faces) << c.name;
    EXPECT_EQ(mesh.vertices.size(), 9u) << c.name;
  }
}

// The "Modify" form double: answers the choices it was built with, or cancels.
struct FormScope {
  FormScope(bool ok, bool normalise, bool isolate, bool insert)
  {
    // The form keeps a pointer to this object and writes through it, so the scope must stay in
    // place while installed. The previous form is returned and kept for the destructor.
    old = SetMultiEditForm([=, this](void *, bool &n, bool &s, bool &i) {
      // Notes the choice the edit offers in advance, before it is overwritten.
      startedWithNormalise = n;
      n = normalise;
      s = isolate;
      i = insert;
      return ok;
    });
  }
  // Scopes may be nested, as long as they end in reverse order; local variables do so by
  // themselves.
  ~FormScope() { SetMultiEditForm(old); }
  MultiEditFormFn old;
  bool startedWithNormalise = false;
};

cConstruct3D Points(std::vector<cVector3D> points)
{
  cConstruct3D construct;
  for (cVector3D &p : points)
    EXPECT_TRUE(construct.AddPoint(0, p, false, false));
  return construct;
}

TEST(MultiMeshEdit, CancelledFormChangesNothing)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  mesh.m_matrix.m[12] = 5;
  cConstruct3D points = Points({{5, 0, 0}});
  // All three choices are ticked although the form is cancelled, so acting on any of them would
  // show.
  FormScope form(false, true, true, true);
  EXPECT_EQ(mesh.Edit(nullptr, &points), 0);
  EXPECT_EQ(mesh.m_matrix.m[12], 5);
  EXPECT_EQ(points.Count(), 1);
  EXPECT_EQ(mesh.Edit(nullptr, nullptr), 0);
}

TEST(MultiMeshEdit, FailedInsertionKeepsThePointsAndReportsNoChange)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  cConstruct3D points = Points({{0, 0, 0}, {1, 0, 0}});
  FormScope form(true, false, false, true);
  EXPECT_EQ(mesh.Edit(nullptr, &points), 0);
  EXPECT_EQ(points.Count(), 2);
  // These points are vertices 0, 4 and 1. A successful insertion reports a change and uses the
  // points up, whereas the refused pair above was kept for another try.
  cConstruct3D three = Points({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}});
  EXPECT_EQ(mesh.Edit(nullptr, &three), 1);
  EXPECT_EQ(three.Count(), 0);
  // The form opens with normalising already chosen.
  EXPECT_TRUE(form.startedWithNormalise);
}

TEST(MultiMeshEdit, IsolationLinksTheNewElementAfterThisOne)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  cAtomMulti3D following;
  mesh.next = &following;
  cConstruct3D points = Points({{10, 1, 0}});
  FormScope form(true, false, true, false);
  EXPECT_EQ(mesh.Edit(nullptr, &points), 1);
  // The unique_ptr below deletes whatever follows the mesh. Were that still the local element, it
  // would free an object on the stack, so the test must stop here.
  ASSERT_NE(mesh.next, &following);
  std::unique_ptr<cAtom> part(mesh.next);
  EXPECT_EQ(part->next, &following);
  EXPECT_GT(part->selectionNumber, 0);
  EXPECT_EQ(points.Count(), 0);
  // The part now belongs to the unique_ptr, so the mesh is unlinked from it before being edited
  // again.
  mesh.next = nullptr;
  // Nothing to split: no change, the points stay.
  cConstruct3D none = Points({{50, 50, 50}});
  EXPECT_EQ(mesh.Edit(nullptr, &none), 0);
  EXPECT_EQ(none.Count(), 1);
}

TEST(MultiMeshEdit, NormaliseChoiceResetsMatrixAndRotation)
{
  cAtomMulti3D mesh;
  FillTwoPieces(mesh);
  mesh.m_matrix.m[12] = 5;
  mesh.roty = 1;
  cConstruct3D points = Points({{1, 1, 1}});
  FormScope form(true, true, false, false);
  EXPECT_EQ(mesh.Edit(nullptr, &points), 1);
  EXPECT_EQ(mesh.m_matrix, cMatrix3D{});
  EXPECT_EQ(mesh.roty, 0);
  // The translation of 5 has moved into the vertices: x = 1 becomes 6.
  EXPECT_EQ(mesh.vertices[2].x, 6.0f);
  // The point (1, 1, 1) lies on no vertex and normalising does not need it, yet a successful edit
  // still clears it.
  EXPECT_EQ(points.Count(), 0);
  // Replaces the form installed above for the rest of the test. An accepted form with nothing
  // chosen counts as no change.
  FormScope nothing(true, false, false, false);
  EXPECT_EQ(mesh.Edit(nullptr, &points), 0);
}

} // namespace
