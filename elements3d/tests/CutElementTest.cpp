// The cut element CUT3D over a double of the solid kernel: shapes from construction points,
// inflation of tools, lending solids between frames, cutting the selection, rebuilding, the
// highlighted tool, the script methods and the record.
#include "CsgKernel.h"
#include "CutTestSupport.h"
#include "Elements3D.h"
#include "ElementTestSupport.h"
#include "DrawModes.h"
#include "GlTestFixture.h"
#include "ScriptHost.h"
#include "cAtomCsg3D.h"
#include "cAtomList.h"
#include "cGlMatrix.h"
#include "cMemArc.h"
#include "cVertex.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <set>
#include <tuple>
#include <variant>

namespace {

using elemtest::cKernelDouble;

// Exercises the cut element over a kernel double that records the outlines, distances and tool
// counts it receives, so shape building and cutting are checked without real solid geometry. The
// fixture installs the double before each test and puts the former kernel back afterwards. Make
// goes through Create, which already rebuilds once, so tests that count subtractions take their
// baseline after it. Solids and tools are compared in the element's own frame, and the mesh is
// what the latest rebuild left. Script methods run against a call double that holds the arguments
// and catches the results, and a second fixture draws on OpenGL for the colour state the trap
// cannot show.
class CutElement : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The comma expression makes registration part of the static's initialiser, so it runs once
    // however many tests pass through this SetUp.
    static const bool registered = (RegisterElements3D(), true);
    ASSERT_TRUE(registered);
    old = SetCsgKernel(&kernel);
    // Kept because a test switches this global off, and the setting would otherwise leak into the
    // tests after it.
    oldSmooth = SmoothCutSurfaces;
  }
  void TearDown() override
  {
    // The kernel double is a member and dies with the fixture, so the former kernel has to be back
    // before that.
    SetCsgKernel(old);
    SmoothCutSurfaces = oldSmooth;
  }
  cKernelDouble kernel;
  cCsgKernel *old = nullptr;
  bool oldSmooth = true;
};

cVertex3D V(float x, float y, float z, uint16_t flags = 0)
{
  return {x, y, z, flags, 0};
}

// Create returns null for points it can build no shape from, and the null passes through here, so
// tests assert the result before using it.
std::unique_ptr<cAtomCsg3D> Make(std::vector<cVertex3D> points, const cMatrix3D *placement = nullptr, int options = 0)
{
  return std::unique_ptr<cAtomCsg3D>(cAtomCsg3D::Create(options, int32_t(points.size()), points.data(), placement));
}

void ExpectVertex(const cCsgVertex &v, double x, double y, double z, double tolerance = 1e-9)
{
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// Reads the box stored in the mesh, not its vertices, so a change of frame or an inflation that
// left the stored box behind would fail here.
void ExpectBox(const cCsgMesh &m, cCsgVertex lo, cCsgVertex hi, double tolerance = 1e-9)
{
  ExpectVertex(m.boxMin, lo.x, lo.y, lo.z, tolerance);
  ExpectVertex(m.boxMax, hi.x, hi.y, hi.z, tolerance);
}

// ---- shapes -----------------------------------------------------------------------------------------------

TEST_F(CutElement, TwoPointsMakeABoxFromTheFirstCornerToTheSecond)
{
  auto cut = Make({V(0, 0, 0), V(10, 20, 30)});
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->solids.size(), 1u);
  EXPECT_TRUE(cut->tools.empty());
  ExpectBox(cut->solids[0], {0, 0, 0}, {10, 20, 30});
  ASSERT_EQ(kernel.outlines.size(), 1u);
  const auto &o = kernel.outlines[0];
  ASSERT_EQ(o.size(), 4u);
  // The base lies at the first corner's height and runs counter-clockwise seen from above; the
  // distance is the z difference of the two corners, 30 - 0.
  ExpectVertex(o[0], 0, 0, 0);
  ExpectVertex(o[1], 10, 0, 0);
  ExpectVertex(o[2], 10, 20, 0);
  ExpectVertex(o[3], 0, 20, 0);
  EXPECT_DOUBLE_EQ(kernel.distances[0], 30);
  EXPECT_FALSE(kernel.extended);
  // Created elements are rebuilt: the box's six faces are in the mesh.
  EXPECT_EQ(kernel.subtractions, 1);
  // Six faces of four vertices: the eight corners are not shared between faces.
  EXPECT_EQ(cut->vertices.size(), 24u);
}

// The point is taken by value because the transformation works in place; the caller's point stays
// as it was.
cVector3D Turned(const cMatrix3D &M, cVector3D p)
{
  Matrix3DTransformPoint(M, p);
  return p;
}

TEST_F(CutElement, BoxFollowsThePlacementsAxes)
{
  // A placement turned 45 degrees about z: the box's edges follow its axes, from the first
  // corner to the second given in the world.
  cMatrix3D placement;
  Matrix3DRotateZ(placement, M_PI / 4);
  // The far corner is (2, 1, 4) along the placement's axes, so the outline must have sides 2 and 1
  // and the distance must be 4, whatever the world coordinates are. The tolerance is wider than
  // usual because the corner passes through float coordinates.
  const cVector3D far = Turned(placement, {2, 1, 4});
  auto cut = Make({V(0, 0, 0), V(far.x, far.y, far.z)}, &placement);
  ASSERT_TRUE(cut);
  const auto &o = kernel.outlines.at(0);
  ASSERT_EQ(o.size(), 4u);
  const cVector3D expected[4] = {
      {0, 0, 0}, Turned(placement, {2, 0, 0}), Turned(placement, {2, 1, 0}), Turned(placement, {0, 1, 0})};
  for (int i = 0; i < 4; ++i)
    ExpectVertex(o[size_t(i)], expected[i].x, expected[i].y, expected[i].z, 1e-5);
  EXPECT_NEAR(kernel.distances[0], 4, 1e-5);
}

TEST_F(CutElement, ThreePointsMakeACylinderOf36Sides)
{
  // Axis from (1, 2, 3) up by 5; the third point lies 2 across the axis (and 1 along it).
  auto cut = Make({V(1, 2, 3), V(1, 2, 8), V(3, 2, 9)});
  ASSERT_TRUE(cut);
  const auto &o = kernel.outlines.at(0);
  ASSERT_EQ(o.size(), 36u);
  for (size_t k = 0; k < o.size(); ++k) {
    EXPECT_NEAR(std::hypot(o[k].x - 1, o[k].y - 2), 2, 1e-6) << "point " << k;
    EXPECT_NEAR(o[k].z, 3, 1e-9) << "point " << k;
    // 10 degrees apart.
    const cCsgVertex &n = o[(k + 1) % o.size()];
    // The chord between neighbours is 2 r sin(5 degrees), here 4 x 0.0872 = 0.349. The modulo
    // brings in the closing side from point 35 to point 0 as well.
    EXPECT_NEAR(std::hypot(n.x - o[k].x, n.y - o[k].y), 2 * 2 * std::sin(M_PI / 36), 1e-6);
  }
  EXPECT_NEAR(kernel.distances[0], 5, 1e-6);
  // The box is the centre (1, 2) plus and minus the radius 2, and z runs from 3 to 8. The third
  // point's height of 9 has no effect; it gives only the distance from the axis.
  ExpectBox(cut->solids[0], {-1, 0, 3}, {3, 4, 8}, 1e-6);
}

TEST_F(CutElement, ExtrusionOfAnOutlineToTheLastPoint)
{
  // Outline in the plane z = 1 (counter-clockwise from above), last point 3 below it.
  auto cut = Make({V(0, 0, 1), V(4, 0, 1), V(4, 2, 1), V(0, 2, 1), V(9, 9, -2)});
  ASSERT_TRUE(cut);
  ASSERT_EQ(kernel.outlines.at(0).size(), 4u);
  // Only the part of the last point across the outline's plane counts: -2 - 1 = -3. Its x and y of
  // 9 neither slant nor widen the solid.
  EXPECT_NEAR(kernel.distances[0], -3, 1e-9);
  ExpectBox(cut->solids[0], {0, 0, -2}, {4, 2, 1});
}

TEST_F(CutElement, LongPointListsAreExpandedAndOnlyTheFirstContourIsUsed)
{
  // A square at z = 0 whose corner 1 is curved, then the extrusion point, then a second contour
  // that is left out.
  const std::vector<cVertex3D> points = {V(0, 0, 0), V(4, 0, 0, kVertexCurved),       V(4, 4, 0), V(0, 4, 0),
                                         V(0, 0, 2), V(9, 9, 9, kVertexContourStart), V(8, 9, 9), V(9, 8, 9),
                                         V(7, 7, 7)};
  auto cut = Make(points);
  ASSERT_TRUE(cut);
  ASSERT_EQ(kernel.outlines.size(), 1u);
  // The curved corner became a span of several points; the extrusion point stays last.
  EXPECT_GT(kernel.outlines[0].size(), 4u);
  // The distance of 2 comes from (0, 0, 2), the last point of the first contour. Had the second
  // contour been used, (7, 7, 7) would have been the last point.
  EXPECT_NEAR(kernel.distances[0], 2, 1e-6);
  for (const cCsgVertex &v : kernel.outlines[0])
    EXPECT_NEAR(v.z, 0, 1e-9);
}

TEST_F(CutElement, ShapesThatCannotBeBuiltGiveNoElement)
{
  struct Case {
    const char *name;
    std::vector<cVertex3D> points;
  } cases[] = {
      {"one point", {V(1, 1, 1)}},
      {"no point", {}},
      {"three points on a line", {V(0, 0, 0), V(0, 0, 5), V(0, 0, 9)}},
      {"cylinder of no axis", {V(1, 1, 1), V(1, 1, 1), V(3, 1, 1)}},
      {"cylinder of no radius point", {V(0, 0, 0), V(0, 0, 5), V(0, 0, 5)}},
      {"flat extrusion", {V(0, 0, 0), V(4, 0, 0), V(4, 2, 0), V(0, 2, 0), V(7, 7, 0)}},
      {"degenerate outline", {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), V(0, 0, 4)}},
      {"infinite point", {V(0, 0, 0), V(std::numeric_limits<float>::infinity(), 1, 1)}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Make(c.points), nullptr) << c.name;
  }
  // Flat boxes reach the kernel with no height and are refused before it.
  EXPECT_EQ(Make({V(0, 0, 0), V(10, 20, 0)}), nullptr);
  // This covers the table above too: the double recorded no distance for any of the refused
  // shapes.
  EXPECT_TRUE(kernel.distances.empty());
}

TEST_F(CutElement, WithoutAKernelNoShapeIsAddedAndTheMeshIsKept)
{
  auto cut = Make({V(0, 0, 0), V(1, 1, 1)});
  ASSERT_TRUE(cut);
  const size_t faces = cut->faces.size();
  // Null means that no kernel is installed. TearDown puts the former one back in any case.
  SetCsgKernel(nullptr);
  const std::vector<cVertex3D> box = {V(0, 0, 0), V(1, 1, 1)};
  EXPECT_FALSE(cut->AddShape(2, box.data(), true, nullptr));
  EXPECT_FALSE(cut->Rebuild());
  EXPECT_EQ(cut->faces.size(), faces);
  // Without this check the comparison above would also pass for a mesh that had been empty from
  // the start.
  EXPECT_GT(faces, 0u);
}

// ---- tools ------------------------------------------------------------------------------------------------

TEST_F(CutElement, AFirstToolBecomesASolidAndLaterToolsAreInflated)
{
  auto cut = std::make_unique<cAtomCsg3D>();
  const std::vector<cVertex3D> box = {V(0, 0, 0), V(2, 4, 6)};
  // The third argument asks for a tool, but an element without solids takes the shape as its first
  // solid, and at its exact size.
  ASSERT_TRUE(cut->AddShape(2, box.data(), true, nullptr));
  ASSERT_EQ(cut->solids.size(), 1u);
  EXPECT_TRUE(cut->tools.empty());
  ExpectBox(cut->solids[0], {0, 0, 0}, {2, 4, 6});

  ASSERT_TRUE(cut->AddShape(2, box.data(), true, nullptr));
  ASSERT_EQ(cut->tools.size(), 1u);
  // 1.0001 times its size about the centroid (1, 2, 3).
  const double f = cAtomCsg3D::kPointToolInflation;
  // Each half size grows by the factor while the centre stays: x runs from -0.0001 to 2.0001 and z
  // from -0.0003 to 6.0003. A tool flush with a solid's face thus ends slightly outside it.
  ExpectBox(cut->tools[0], {1 - f, 2 - 2 * f, 3 - 3 * f}, {1 + f, 2 + 2 * f, 3 + 3 * f}, 1e-12);
  EXPECT_DOUBLE_EQ(f, 1.0001);
}

TEST_F(CutElement, ShapesAreTakenIntoTheElementsFrame)
{
  auto cut = std::make_unique<cAtomCsg3D>();
  // Scale first, then translation, puts a local x at 2x + 10 in the world. The corner (14, 2, 6)
  // therefore comes back as (2, 1, 3).
  Matrix3DScale(cut->m_matrix, 2, 2, 2);
  Matrix3DTranslate(cut->m_matrix, 10, 0, 0);
  const std::vector<cVertex3D> box = {V(10, 0, 0), V(14, 2, 6)};
  ASSERT_TRUE(cut->AddShape(2, box.data(), false, nullptr));
  ExpectBox(cut->solids[0], {0, 0, 0}, {2, 1, 3});
}

TEST_F(CutElement, LentSolidsAreTakenIntoThisFrameAndInflated)
{
  auto source = Make({V(0, 0, 0), V(2, 2, 2)});
  auto target = Make({V(0, 0, 0), V(10, 10, 10)});
  ASSERT_TRUE(source && target);
  // The source moved by (5, 0, 0); the target scaled by 2: the lent solid spans world x 5..7,
  // which is 2.5..3.5 in the target's frame.
  Matrix3DTranslate(source->m_matrix, 5, 0, 0);
  Matrix3DScale(target->m_matrix, 2, 2, 2);
  ASSERT_TRUE(target->AddSolidsOf(*source, true));
  ASSERT_EQ(target->tools.size(), 1u);
  const double f = cAtomCsg3D::kLentToolInflation;
  // The lent box has its centre at (3, 0.5, 0.5) and half size 0.5 in the target's frame. After
  // inflation x runs from 2.499745 to 3.500255.
  ExpectBox(target->tools[0], {3 - 0.5 * f, 0.5 - 0.5 * f, 0.5 - 0.5 * f}, {3 + 0.5 * f, 0.5 + 0.5 * f, 0.5 + 0.5 * f},
            1e-12);
  EXPECT_DOUBLE_EQ(f, 1.00051);

  // The same source lent as a solid takes the same way between the frames but keeps its exact
  // size.
  ASSERT_TRUE(target->AddSolidsOf(*source, false));
  ASSERT_EQ(target->solids.size(), 2u);
  ExpectBox(target->solids[1], {2.5, 0, 0}, {3.5, 1, 1}, 1e-12);

  cAtomCsg3D empty;
  // Lending from an element without solids answers false and leaves the target's lists as they
  // were.
  EXPECT_FALSE(target->AddSolidsOf(empty, true));
  EXPECT_EQ(target->tools.size(), 1u);

  // An element lending its own solids copies them before its list grows.
  ASSERT_TRUE(target->AddSolidsOf(*target, false));
  // Two solids become four, and the copies compare equal, so lending within one frame does not
  // disturb the coordinates.
  ASSERT_EQ(target->solids.size(), 4u);
  EXPECT_EQ(target->solids[2], target->solids[0]);
  EXPECT_EQ(target->solids[3], target->solids[1]);
}

// Links elements into a list and selects them in the given order.
struct Scene {
  cAtomList list;
  template <typename T> T *Add(std::unique_ptr<T> element)
  {
    // After release the unique_ptr no longer deletes the element. The list holds it from here on,
    // and the raw pointer serves the test while the scene lives.
    T *raw = element.release();
    list.Append(raw);
    return raw;
  }
};

TEST_F(CutElement, CutSelectedLendsTheFirstSelectedToTheOther)
{
  // The list order stays a, b in both rounds and only the order of selection changes, which shows
  // that the roles follow the selection and not the position in the list.
  for (bool firstIsSource : {true, false}) {
    Scene scene;
    cAtomCsg3D *a = scene.Add(Make({V(0, 0, 0), V(1, 1, 1)}));
    cAtomCsg3D *b = scene.Add(Make({V(0, 0, 0), V(3, 3, 3)}));
    scene.Add(Make({V(5, 5, 5), V(6, 6, 6)})); // not selected
    cAtomCsg3D *source = firstIsSource ? a : b, *target = firstIsSource ? b : a;
    source->Select(true);
    target->Select(true);
    // Each Make above has already rebuilt once, so the count is taken here; the cut may add only
    // the target's single rebuild.
    const int before = kernel.subtractions;
    ASSERT_TRUE(cAtomCsg3D::CutSelected(scene.list));
    EXPECT_EQ(target->tools.size(), 1u);
    EXPECT_TRUE(source->tools.empty());
    EXPECT_EQ(kernel.subtractions, before + 1);
    EXPECT_EQ(kernel.lastTools, 1u);
  }
}

TEST_F(CutElement, CutSelectedWalksGroupsAndRefusesOtherSelections)
{
  {
    // A source group of two cuts and a target group of a cut and a box-less other element: the
    // target cut takes both solids and is rebuilt.
    Scene scene;
    auto sourceGroup = std::make_unique<cAtomList>();
    sourceGroup->Append(Make({V(0, 0, 0), V(1, 1, 1)}).release());
    sourceGroup->Append(Make({V(2, 0, 0), V(3, 1, 1)}).release());
    auto targetGroup = std::make_unique<cAtomList>();
    cAtomCsg3D *targetCut = Make({V(0, 0, 0), V(4, 4, 4)}).release();
    targetGroup->Append(targetCut);
    // A cut without solids of its own. What is lent to it stays a tool, as the count of two below
    // shows, unlike the first shape given to AddShape, which becomes a solid.
    cAtomCsg3D *emptyCut = new cAtomCsg3D;
    targetGroup->Append(emptyCut);
    cAtomList *s = scene.Add(std::move(sourceGroup));
    cAtomList *t = scene.Add(std::move(targetGroup));
    s->Select(true);
    t->Select(true);
    ASSERT_TRUE(cAtomCsg3D::CutSelected(scene.list));
    EXPECT_EQ(targetCut->tools.size(), 2u);
    // Every target cut is rebuilt, whether or not it took a tool.
    EXPECT_EQ(emptyCut->tools.size(), 2u);
  }
  {
    Scene scene;
    cAtomCsg3D *only = scene.Add(Make({V(0, 0, 0), V(1, 1, 1)}));
    only->Select(true);
    EXPECT_FALSE(cAtomCsg3D::CutSelected(scene.list)) << "one selected";
    cAtomCsg3D *second = scene.Add(Make({V(0, 0, 0), V(1, 1, 1)}));
    cAtomCsg3D *third = scene.Add(Make({V(0, 0, 0), V(1, 1, 1)}));
    // The first element is still selected from the check before, so these two bring the selection
    // to three.
    second->Select(true);
    third->Select(true);
    EXPECT_FALSE(cAtomCsg3D::CutSelected(scene.list)) << "three selected";
    EXPECT_TRUE(third->tools.empty());
  }
  {
    Scene scene;
    cAtomCsg3D *cut = scene.Add(Make({V(0, 0, 0), V(1, 1, 1)}));
    cAtom *index = scene.Add(std::make_unique<cAtomIndex3D>());
    cut->Select(true);
    index->Select(true);
    EXPECT_FALSE(cAtomCsg3D::CutSelected(scene.list)) << "an indexed mesh is not a cut";
  }
  {
    // Lending from a source without solids lends nothing.
    Scene scene;
    // Selected first, so the empty cut is the source. Nothing can be lent, and the call answers
    // false although both elements are cuts.
    cAtomCsg3D *empty = scene.Add(std::make_unique<cAtomCsg3D>());
    cAtomCsg3D *cut = scene.Add(Make({V(0, 0, 0), V(1, 1, 1)}));
    empty->Select(true);
    cut->Select(true);
    EXPECT_FALSE(cAtomCsg3D::CutSelected(scene.list));
  }
}

// ---- rebuild and drawing ----------------------------------------------------------------------------------

TEST_F(CutElement, RebuildPoursTheDifferenceIntoTheMesh)
{
  // Has to come before Make, because creation already builds the mesh whose normals are counted
  // below.
  SmoothCutSurfaces = false;
  auto cut = Make({V(0, 0, 0), V(1, 2, 3)});
  ASSERT_TRUE(cut);
  // Six quads of 4 vertices each, merged into faces of kind quads.
  EXPECT_EQ(cut->vertices.size(), 24u);
  // Polygons may be merged into fewer faces, so the indices are summed over the faces: six quads
  // of four make 24.
  size_t indices = 0;
  for (const cIndexFace3D &face : cut->faces) {
    EXPECT_EQ(face.kind, kFaceQuads);
    indices += face.indices.size();
  }
  EXPECT_EQ(indices, 24u);
  // With smoothing off the box's corners keep one normal per face: three directions at each.
  std::set<std::tuple<float, float, float>> normals;
  // The set folds equal normals together: 24 vertices leave six directions, one for each side of
  // the box. Averaged corner normals would give others.
  for (const cIndexVertex3D &v : cut->vertices)
    normals.insert({v.nx, v.ny, v.nz});
  EXPECT_EQ(normals.size(), 6u);

  // An empty difference leaves an empty mesh, and the stock and attractors go too.
  cut->attractors.push_back({1, 1, 1});
  cut->solids.clear();
  // An empty result counts as success, unlike a rebuild without a kernel, which answers false and
  // keeps the old mesh.
  ASSERT_TRUE(cut->Rebuild());
  EXPECT_TRUE(cut->vertices.empty());
  EXPECT_TRUE(cut->faces.empty());
  EXPECT_TRUE(cut->attractors.empty());
}

TEST_F(CutElement, TextureExchangeOptionSetsTheFlag)
{
  auto plain = Make({V(0, 0, 0), V(1, 2, 3)});
  auto exchanged = Make({V(0, 0, 0), V(1, 2, 3)}, nullptr, 1);
  ASSERT_TRUE(plain && exchanged);
  EXPECT_EQ(plain->flags & cAtomIndex3D::kFlagTextureExchange, 0);
  EXPECT_EQ(exchanged->flags & cAtomIndex3D::kFlagTextureExchange, cAtomIndex3D::kFlagTextureExchange);
  // The box projection's axes are exchanged: some vertex's (u, v) differ.
  bool differ = false;
  // One index serves both elements, since the same box gives the same vertices in the same order
  // and only the texture coordinates may differ.
  for (size_t i = 0; i < plain->vertices.size(); ++i)
    differ |= plain->vertices[i].u != exchanged->vertices[i].u;
  EXPECT_TRUE(differ);
}

// Records the highlight's colours and line loops; the mesh's own calls are swallowed.
class cHighlightTrap : public cGlMatrix {
public:
  bool BeginElement(cAtom *) override { return true; }
  void BeginMode() override { ResetMatrix(false); }
  void EndMode() override {}
  void SetMaterial(const cColor3D *, bool) override {}
  void SetTwoSided(bool) override {}
  void SetFrontFaceCW(bool) override {}
  void SetVertexArray(const cInterleavedArray &) override {}
  // Writes one mark per call, so the expected logs also require that the box is drawn with a
  // single call.
  void DrawElements(int32_t, int32_t, const uint32_t *) override { log += "mesh;"; }
  void Color(double r, double g, double b) override
  {
    log += "colour " + Text(r) + " " + Text(g) + " " + Text(b) + ";";
  }
  void BeginLineLoop() override { log += "loop"; }
  void Vertex3d(double x, double y, double z, bool) override
  {
    log += " (" + Text(x) + " " + Text(y) + " " + Text(z) + ")";
  }
  void End() override { log += ";"; }
  void PopMatrix() override
  {
    // Logged so that the tests can see the outline come before the element's matrix is taken off;
    // the base call keeps the matrix stack balanced.
    log += "pop;";
    cGlMatrix::PopMatrix();
  }
  std::string log;

private:
  static std::string Text(double v)
  {
    char buffer[32];
    // Six significant digits, so a colour that went through a float on its way still prints as
    // 0.2.
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
  }
};

// A box cut of 4 with one tool, a triangle, for the highlight's tests.
std::unique_ptr<cAtomCsg3D> BoxWithTriangleTool()
{
  auto cut = Make({V(0, 0, 0), V(4, 4, 4)});
  if (cut) {
    // The triangle goes straight into the tool list, past inflation, so the outline is logged with
    // whole coordinates. The mesh stays that of the uncut box.
    cCsgMesh triangle;
    triangle.vertices = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    triangle.polygons = {{0, 1, 2}};
    cut->tools.push_back(triangle);
  }
  return cut;
}

TEST_F(CutElement, SelectionModeOutlinesTheHighlightedToolInsideTheMatrix)
{
  auto cut = BoxWithTriangleTool();
  ASSERT_TRUE(cut);
  struct Case {
    int mode;
    // Counts from 1: 0 highlights nothing, and 2 lies past the single tool, so neither draws an
    // outline. In mode 6 even a valid number draws none.
    int highlighted;
    const char *log;
  } cases[] = {
      {4, 1, "mesh;colour 0.2 0.3 0.8;loop (0 0 0) (1 0 0) (0 1 0);colour 0.8 0.3 0.2;pop;"},
      {4, 0, "mesh;pop;"},
      {4, 2, "mesh;pop;"},
      {6, 1, "mesh;pop;"},
  };
  for (const Case &c : cases) {
    cHighlightTrap trap;
    elemtest::cModeScope scope(c.mode, trap);
    cut->highlightedTool = c.highlighted;
    cut->Draw(0);
    EXPECT_EQ(trap.log, c.log) << "mode " << c.mode << " tool " << c.highlighted;
  }
}

// In the studio's selection drawing the highlighted tool's outline comes in the cut dialog's blue
// and the selection red comes back after it: on OpenGL itself, which the selection trap's Color
// never reaches (the outline showed in the selection red).
class CutHighlightPicture : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    // The base fixture is set up first and torn down last, so the work on draw modes and the
    // drawing itself fall within its lifetime.
    GlTestFixture::SetUp();
    RegisterOglDrawModes();
    static const bool registered = (RegisterElements3D(), true);
    ASSERT_TRUE(registered);
    old = SetCsgKernel(&kernel);
  }
  void TearDown() override
  {
    SetDrawMode(0);
    SetCsgKernel(old);
    GlTestFixture::TearDown();
  }
  cKernelDouble kernel;
  cCsgKernel *old = nullptr;
};

TEST_F(CutHighlightPicture, TheHighlightedToolShowsInBlueInTheSelectionDrawing)
{
  auto cut = BoxWithTriangleTool();
  ASSERT_TRUE(cut);
  cut->highlightedTool = 1;
  // Starts from white, so that the red read at the end must have been set by the drawing.
  glColor3f(1, 1, 1);
  ASSERT_TRUE(SetDrawMode(4));
  cut->Draw(0);
  float colour[4];
  // The current colour is OpenGL state that outlasts Draw, so this reads the last colour set, the
  // one that follows the outline.
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_NEAR(colour[0], 0.8f, 1e-6f) << "the selection red after the outline";
  EXPECT_NEAR(colour[1], 0.3f, 1e-6f);
  EXPECT_NEAR(colour[2], 0.2f, 1e-6f);
}

// ---- record -----------------------------------------------------------------------------------------------

TEST_F(CutElement, ReloadsWhatItSavedWithoutRebuilding)
{
  auto cut = Make({V(0, 0, 0), V(2, 3, 4)});
  const std::vector<cVertex3D> tool = {V(1, 1, 1), V(3, 3, 3)};
  ASSERT_TRUE(cut->AddShape(2, tool.data(), true, nullptr));
  // Set to a value other than 0, so that the zeros found in the loaded copy and the clone show
  // that the highlight is not carried over.
  cut->highlightedTool = 1;
  const std::vector<uint8_t> bytes = elemtest::SaveRecord(*cut);
  const int subtractions = kernel.subtractions;
  std::unique_ptr<cAtom> loaded = elemtest::LoadRecord(bytes);
  ASSERT_TRUE(loaded);
  auto *copy = dynamic_cast<cAtomCsg3D *>(loaded.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->solids, cut->solids);
  EXPECT_EQ(copy->tools, cut->tools);
  EXPECT_EQ(copy->highlightedTool, 0);
  EXPECT_EQ(copy->faces, cut->faces);
  EXPECT_EQ(copy->vertices.size(), cut->vertices.size());
  // An unchanged count shows that loading took the mesh from the record and did not ask the kernel
  // for it.
  EXPECT_EQ(kernel.subtractions, subtractions);
  // The bytes agree although the highlight is 1 in the original and 0 in the copy, so the record
  // holds no trace of it.
  EXPECT_EQ(elemtest::SaveRecord(*copy), bytes);

  std::unique_ptr<cAtom> clone(cut->Clone());
  auto *cloned = dynamic_cast<cAtomCsg3D *>(clone.get());
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->solids, cut->solids);
  EXPECT_EQ(cloned->tools, cut->tools);
  EXPECT_EQ(cloned->highlightedTool, 0);
  EXPECT_EQ(cloned->faces, cut->faces);
}

TEST_F(CutElement, DamagedRecordsAreRefused)
{
  auto cut = Make({V(0, 0, 0), V(2, 3, 4)});
  const std::vector<uint8_t> good = elemtest::SaveRecord(*cut);
  // The cut's own part: version, solid count, one 8-vertex 6-quad mesh (420 bytes), tool count.
  const size_t meshBytes = 4 + 4 + 8 * 32 + 4 + 6 * 20 + 64;
  // The cut's own part ends the record, so its start is found by counting back from the end, past
  // the tool count, the one solid, the solid count and the version.
  const size_t ownAt = good.size() - (4 + 4 + meshBytes + 4);
  // Guards the offset: if the layout changes, the test stops here instead of damaging bytes that
  // mean something else.
  ASSERT_EQ(good[ownAt], 100);
  // Copied with memcpy because the offset need not be aligned for an int32_t.
  auto put = [](std::vector<uint8_t> &b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
  struct Case {
    const char *name;
    std::function<void(std::vector<uint8_t> &)> damage;
  } cases[] = {
      {"version 99", [&](auto &b) { put(b, ownAt, 99); }},
      {"negative solid count", [&](auto &b) { put(b, ownAt + 4, -1); }},
      {"solid count beyond the bytes", [&](auto &b) { put(b, ownAt + 4, 1 << 30); }},
      {"mesh version", [&](auto &b) { put(b, ownAt + 8, 101); }},
      {"mesh index past its vertices", [&](auto &b) { put(b, ownAt + 8 + 8 + 8 * 32 + 4 + 4, 8); }},
      {"negative tool count", [&](auto &b) { put(b, b.size() - 4, -2); }},
      {"tool count without meshes", [&](auto &b) { put(b, b.size() - 4, 1); }},
      {"no tool count", [](auto &b) { b.resize(b.size() - 4); }},
  };
  // Each case damages a fresh copy, so a refusal can come only from its own change. The index case
  // writes 8 over the first polygon's first index, where eight vertices allow 0 to 7.
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_EQ(elemtest::LoadRecord(bytes), nullptr) << c.name;
  }
}

// ---- script methods ---------------------------------------------------------------------------------------

// A script call holding its arguments (from position 2) as values.
struct cNil {};
using Arg = std::variant<cNil, bool, cAtom *, std::vector<cAtom *>, double>;

// Position 1 belongs to the element itself, so args[0] answers at position 2 and is called
// argument #1 in the error texts. What the method hands back stays in pushed and created for the
// test to read.
class cCallDouble : public elemtest::cScriptCallStub, public cCutScriptValues {
public:
  cCallDouble(cAtom *self, std::vector<Arg> args) : self(self), args(std::move(args)) {}
  int Top() override { return int(args.size()) + 1; }
  // Returns null for a position without an argument. The lower bound is tested first, since the
  // subtraction would wrap around as a size_t for positions below 2.
  const Arg *At(int position) const
  {
    return position >= 2 && size_t(position - 2) < args.size() ? &args[size_t(position - 2)] : nullptr;
  }
  // A null element and a value of another kind fail with different texts. In both cases the error
  // is recorded before nullopt goes back, so the caller only has to stop.
  std::optional<cAtom *> ArgAtom(int position) override
  {
    const Arg *a = At(position);
    if (a && std::holds_alternative<cAtom *>(*a)) {
      if (cAtom *element = std::get<cAtom *>(*a))
        return element;
      Fail("Invalid reference to NULL Atom");
      return std::nullopt;
    }
    Fail("bad argument #" + std::to_string(position - 1) + " (Atom expected)");
    return std::nullopt;
  }
  Kind ArgKind(int position) override
  {
    const Arg *a = At(position);
    if (!a)
      return Kind::kNone;
    // The numbers follow the order of the alternatives in Arg; reordering the variant means
    // changing this switch. A double ends in the default branch.
    switch (a->index()) {
    case 0:
      return Kind::kNil;
    case 1:
      return Kind::kBoolean;
    case 2:
      return Kind::kElement;
    case 3:
      return Kind::kTable;
    default:
      return Kind::kOther;
    }
  }
  // The position must hold a table, as ArgKind tells: a missing argument would be a null
  // dereference here, and another kind would make std::get throw. One null entry fails the whole
  // table.
  std::optional<std::vector<cAtom *>> ArgElementTable(int position) override
  {
    const std::vector<cAtom *> &table = std::get<std::vector<cAtom *>>(*At(position));
    for (cAtom *a : table)
      if (!a) {
        Fail("Invalid reference to NULL Atom");
        return std::nullopt;
      }
    return table;
  }
  std::optional<bool> ArgBoolean(int position) override
  {
    const Arg *a = At(position);
    if (a && std::holds_alternative<bool>(*a))
      return std::get<bool>(*a);
    Fail("bad argument #" + std::to_string(position - 1) + " (boolean expected)");
    return std::nullopt;
  }
  void PushBoolean(bool value) override { pushed = value; }
  // Takes ownership, so an element that a method creates is freed along with the call.
  void PushNewElement(cAtom *element) override { created.reset(element); }

  cAtom *self;
  std::vector<Arg> args;
  // Optional, so that an answer of false can be told from no answer at all, which is what a script
  // error must leave.
  std::optional<bool> pushed;
  std::unique_ptr<cAtom> created;
};

int RunCut(cAtomCsg3D &element, cCallDouble &call)
{
  // The last argument selects the method: 0 is the cut, and the test of the plain mesh copy passes
  // 1.
  return cAtomCsg3D::CutCall(element, call, 0);
}

TEST_F(CutElement, ScriptCutLendsClearsAndAnswersWhetherSomethingChanged)
{
  auto lenderA = Make({V(0, 0, 0), V(1, 1, 1)});
  auto lenderB = Make({V(2, 0, 0), V(3, 1, 1)});
  cAtomIndex3D notACut;
  struct Case {
    const char *name;
    std::function<std::vector<Arg>()> args;
    int result;   // count of results, or -1 for a script error
    bool changed; // the boolean answered
    // The target starts with one solid and no tool, so 1 and 0 mean that it was left alone. A
    // lender passed with false joins the solids instead, giving 2 and 0.
    size_t solids, tools;
    const char *error;
  } cases[] = {
      {"table as tools",
       [&] {
         return std::vector<Arg>{std::vector<cAtom *>{lenderA.get(), lenderB.get()}};
       },
       1, true, 1, 2, ""},
      {"single element", [&] { return std::vector<Arg>{lenderA.get()}; }, 1, true, 1, 1, ""},
      {"single element as solid",
       [&] {
         return std::vector<Arg>{lenderA.get(), false};
       },
       1, true, 2, 0, ""},
      {"other kinds ignored", [&] { return std::vector<Arg>{std::vector<cAtom *>{&notACut}}; }, 1, false, 1, 0, ""},
      {"cut(nil) without tools", [&] { return std::vector<Arg>{cNil{}}; }, 1, false, 1, 0, ""},
      {"cut(nil, false) empties the solids",
       [&] {
         return std::vector<Arg>{cNil{}, false};
       },
       1, true, 0, 0, ""},
      {"null reference",
       [&] {
         return std::vector<Arg>{std::vector<cAtom *>{lenderA.get(), nullptr}};
       },
       -1, false, 1, 0, "Invalid reference to NULL Atom"},
      {"missing argument", [&] { return std::vector<Arg>{}; }, -1, false, 1, 0, "bad argument #1 (Atom expected)"},
      {"number", [&] { return std::vector<Arg>{2.0}; }, -1, false, 1, 0, "bad argument #1 (Atom expected)"},
      {"last argument not a boolean",
       [&] {
         return std::vector<Arg>{lenderA.get(), 1.0};
       },
       -1, false, 1, 0, "bad argument #2 (boolean expected)"},
  };
  for (const Case &c : cases) {
    auto target = Make({V(0, 0, 0), V(4, 4, 4)});
    cCallDouble call(target.get(), c.args());
    // Taken after Make, whose own rebuild would otherwise be counted as the script's.
    const int subtractions = kernel.subtractions;
    EXPECT_EQ(RunCut(*target, call), c.result) << c.name;
    EXPECT_EQ(call.error, c.error) << c.name;
    if (c.result == 1) {
      EXPECT_EQ(call.pushed, c.changed) << c.name;
    } else {
      EXPECT_FALSE(call.pushed.has_value()) << c.name;
    }
    // Checked after errors too: the table with a valid lender followed by a null must leave the
    // target without that lender's solid.
    EXPECT_EQ(target->solids.size(), c.solids) << c.name;
    EXPECT_EQ(target->tools.size(), c.tools) << c.name;
    // Only a change rebuilds.
    EXPECT_EQ(kernel.subtractions, subtractions + (c.changed ? 1 : 0)) << c.name;
  }
}

TEST_F(CutElement, ScriptCutNilClearsTheToolsAndTheHighlight)
{
  auto target = Make({V(0, 0, 0), V(4, 4, 4)});
  auto lender = Make({V(0, 0, 0), V(1, 1, 1)});
  ASSERT_TRUE(target->AddSolidsOf(*lender, true));
  target->highlightedTool = 1;
  cCallDouble call(target.get(), {cNil{}});
  EXPECT_EQ(RunCut(*target, call), 1);
  // True because there was a tool to clear; the same call on a cut without tools answers false.
  EXPECT_EQ(call.pushed, true);
  EXPECT_TRUE(target->tools.empty());
  EXPECT_EQ(target->highlightedTool, 0);

  // cut(nil, false) empties the solids: the mesh is empty and draws as the unit cube.
  cCallDouble clearSolids(target.get(), {cNil{}, false});
  EXPECT_EQ(RunCut(*target, clearSolids), 1);
  // With no solids left the rebuild empties the mesh too, so the old box does not linger.
  EXPECT_TRUE(target->solids.empty());
  EXPECT_TRUE(target->vertices.empty());
  EXPECT_TRUE(target->faces.empty());
}

TEST_F(CutElement, FixResultHandsBackAPlainIndexedMeshCopy)
{
  auto cut = Make({V(0, 0, 0), V(1, 2, 3)});
  Matrix3DTranslate(cut->m_matrix, 4, 5, 6);
  cut->attractors.push_back({1, 2, 3});
  cCallDouble call(cut.get(), {});
  ASSERT_EQ(cAtomCsg3D::CutCall(*cut, call, 1), 1);
  ASSERT_TRUE(call.created);
  EXPECT_EQ(call.created->TypeId(), ATOM_INDEXED3D);
  auto *mesh = dynamic_cast<cAtomIndex3D *>(call.created.get());
  ASSERT_NE(mesh, nullptr);
  // The copy is a cAtomIndex3D and not a cut behind a base pointer, so it has no solids or tools
  // to rebuild from.
  EXPECT_EQ(dynamic_cast<cAtomCsg3D *>(mesh), nullptr);
  EXPECT_EQ(mesh->faces, cut->faces);
  EXPECT_EQ(mesh->vertices.size(), cut->vertices.size());
  // The translation and the attractor were set after creation, so the copy must take the element's
  // present state.
  EXPECT_EQ(mesh->m_matrix, cut->m_matrix);
  EXPECT_EQ(mesh->attractors.size(), 1u);
  // The copy is not linked into a list.
  EXPECT_EQ(mesh->next, nullptr);
}

} // namespace
