// Differences of convex solids: the kernel's cases, closed and outward results, and volumes of box
// and sphere differences against exact polyhedral volumes and against OpenSCAD, through the
// polygons, the indexed mesh and the cut element.
#include "CsgKernel.h"
#include "CsgSolids.h"
#include "CsgTestSupport.h"
#include "Elements3D.h"
#include "IndexedMeshTestSupport.h"
#include "SolidsServices.h"
#include "TestEnvironment.h"
#include "TraceCapture.h"
#include "cAtomCsg3D.h"
#include "cAtomIndex3D.h"
#include "cMatrix3D.h"
#include "cVertex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using csgtest::BoxMesh;
using csgtest::SphereMesh;

// Every polygon of `polygons` with its normal along (nx, ny, nz).
size_t CountWithNormal(const std::vector<CsgPolygon> &polygons, double nx, double ny, double nz)
{
  size_t n = 0;
  for (const CsgPolygon &p : polygons)
    if (std::fabs(p.normal[0] - nx) < 1e-9 && std::fabs(p.normal[1] - ny) < 1e-9 && std::fabs(p.normal[2] - nz) < 1e-9)
      ++n;
  return n;
}

// Each polygon's area vector points along its stated normal (contours counter-clockwise seen from
// the normal's side).
void ExpectTurnedWithNormals(const std::vector<CsgPolygon> &polygons)
{
  for (const CsgPolygon &p : polygons) {
    const auto a = csgtest::AreaVector(p);
    EXPECT_GT(a[0] * p.normal[0] + a[1] * p.normal[1] + a[2] * p.normal[2], 0);
  }
}

TEST(CsgSubtract, AToolAwayFromTheBaseLeavesTheBaseWhole)
{
  const cCsgMesh base = BoxMesh(0, 0, 0, 10, 10, 10);
  // Boxes apart, and boxes touching along an edge line only.
  for (const cCsgMesh &tool : {BoxMesh(20, 0, 0, 30, 10, 10), BoxMesh(10, 10, 0, 12, 12, 10)}) {
    std::vector<CsgPolygon> out;
    ASSERT_TRUE(CsgSubtract({base}, {tool}, out));
    ASSERT_EQ(out.size(), 6u);
    for (const CsgPolygon &p : out) {
      EXPECT_NEAR(csgtest::Area(p), 100, 1e-9);
      EXPECT_EQ(p.vertices.size(), 4u);
      EXPECT_EQ(p.complex, 0);
    }
    EXPECT_NEAR(csgtest::Volume(out), 1000, 1e-9);
    ExpectTurnedWithNormals(out);
    EXPECT_EQ(csgtest::OpenEdges(out), "");
  }
}

TEST(CsgSubtract, AToolStickingOutOfAFaceCutsAHoleAndLinesIt)
{
  const cCsgMesh base = BoxMesh(0, 0, 0, 10, 10, 10);
  const cCsgMesh tool = BoxMesh(3, 3, 5, 7, 7, 15);
  std::vector<CsgPolygon> out;
  ASSERT_TRUE(CsgSubtract({base}, {tool}, out));
  // The base's six faces, then the tool's four sides and its bottom (its top lies outside).
  ASSERT_EQ(out.size(), 11u);
  const CsgPolygon *top = nullptr;
  for (size_t i = 0; i < 6; ++i)
    if (out[i].normal[2] > 0.5)
      top = &out[i];
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->complex, 1);
  // The outline and the hole, which may hold the points where the tool's walls were split.
  const auto contours = csgtest::Contours(*top);
  ASSERT_EQ(contours.size(), 2u);
  EXPECT_EQ(contours[0].size(), 4u);
  EXPECT_GE(contours[1].size(), 4u);
  EXPECT_EQ(contours[1][0].w, 1);
  EXPECT_NEAR(csgtest::Area(*top), 100 - 16, 1e-9);
  // Cavity walls face out of the material, into the hole: the tool's bottom looks up, the tool's
  // side x = 3 looks along +x.
  const std::vector<CsgPolygon> walls(out.begin() + 6, out.end());
  EXPECT_EQ(CountWithNormal(walls, 0, 0, 1), 1u);
  EXPECT_EQ(CountWithNormal(walls, 1, 0, 0), 1u);
  EXPECT_EQ(CountWithNormal(walls, -1, 0, 0), 1u);
  for (const CsgPolygon &wall : walls)
    EXPECT_NEAR(csgtest::Area(wall), wall.normal[2] > 0.5 ? 16 : 20, 1e-9);
  ExpectTurnedWithNormals(out);
  EXPECT_NEAR(csgtest::Volume(out), 1000 - 80, 1e-7);
  EXPECT_EQ(csgtest::OpenEdges(out), "");
}

TEST(CsgSubtract, ToolsTouchingAlongAFaceAndInflatedTools)
{
  const cCsgMesh base = BoxMesh(0, 0, 0, 10, 10, 10);
  cCsgMesh tool = BoxMesh(10, 2, 2, 12, 4, 4);
  std::vector<CsgPolygon> out;
  ASSERT_TRUE(CsgSubtract({base}, {tool}, out));
  EXPECT_NEAR(csgtest::Volume(out), 1000, 1e-7);
  EXPECT_EQ(csgtest::OpenEdges(out), "");

  tool.ScaleAboutCentroid(1.0001);
  tool.ComputeBounds();
  out.clear();
  ASSERT_TRUE(CsgSubtract({base}, {tool}, out));
  const double depth = 10 - tool.boxMin.x, side = tool.boxMax.y - tool.boxMin.y;
  EXPECT_NEAR(csgtest::Volume(out), 1000 - depth * side * side, 1e-7);
  EXPECT_EQ(csgtest::OpenEdges(out), "");
  ExpectTurnedWithNormals(out);
}

TEST(CsgSubtract, OverlappingToolsAndSeveralBases)
{
  // Two tools crossing each other inside the base: a plus-shaped tunnel.
  const cCsgMesh base = BoxMesh(0, 0, 0, 10, 10, 10);
  const cCsgMesh along = BoxMesh(-1, 4, 4, 11, 6, 6), across = BoxMesh(4, -1, 3.5, 6, 11, 6.5);
  std::vector<CsgPolygon> out;
  ASSERT_TRUE(CsgSubtract({base}, {along, across}, out));
  EXPECT_NEAR(csgtest::Volume(out), 1000 - (40 + 60 - 8), 1e-7);
  EXPECT_EQ(csgtest::OpenEdges(out), "");
  ExpectTurnedWithNormals(out);

  // Two bases apart, one tool through both.
  out.clear();
  ASSERT_TRUE(CsgSubtract({base, BoxMesh(20, 0, 0, 30, 10, 10)}, {BoxMesh(5, 4, 4, 25, 6, 6)}, out));
  EXPECT_NEAR(csgtest::Volume(out), 2000 - 2 * 20, 1e-7);
  EXPECT_EQ(csgtest::OpenEdges(out), "");
}

TEST(CsgSubtract, BrokenSolidsFallBackToFaceClippingAndAreTraced)
{
  const struct {
    std::string name;
    cCsgMesh base;
    size_t faces; // polygons of the result
    bool exact;
    size_t clippingPasses; // passes of the face clipping that left faces out
  } cases[] = {
      {"a face of collinear vertices",
       [] {
         cCsgMesh m = BoxMesh(0, 0, 0, 10, 10, 10);
         m.vertices.push_back({0, 0, 0, 0});
         m.vertices.push_back({5, 0, 0, 0});
         m.vertices.push_back({10, 0, 0, 0});
         m.polygons.push_back({8, 9, 10});
         return m;
       }(),
       6, false, 1},
      {"an index outside the vertices",
       [] {
         cCsgMesh m = BoxMesh(0, 0, 0, 10, 10, 10);
         m.polygons[0][1] = 1000;
         return m;
       }(),
       5, false, 1},
      // Beyond the range of the face-by-face clipping: the exact difference has none.
      {"a solid beyond Clipper's range", BoxMesh(0, 0, 0, 1e11, 1e11, 1e11), 12, true, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    mdlt::testing::cTraceCapture trace;
    std::vector<CsgPolygon> out;
    EXPECT_TRUE(CsgSubtract({c.base}, {BoxMesh(20, 20, 20, 30, 30, 30)}, out));
    EXPECT_EQ(out.size(), c.faces);
    // One line for the refused exact difference, one per clipping pass that left faces out (not
    // one per face).
    const std::vector<std::string> lines = trace.Lines();
    ASSERT_EQ(lines.size(), (c.exact ? 0 : 1) + c.clippingPasses) << trace.Text();
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_NE(lines[i].find(i == 0 && !c.exact ? "base 0 is no closed surface" : "contribute nothing"),
                std::string::npos)
          << lines[i];
  }
}

// Solids the exact difference refuses (a base with a face of no area) are clipped face by face; where
// faces of two solids lie in one plane the result still closes up and matches the hand volume.
TEST(CsgSubtract, FaceClippingClosesUpWhereFacesOfTwoSolidsShareAPlane)
{
  cCsgMesh broken = BoxMesh(0, 0, 0, 10, 10, 10);
  broken.vertices.push_back({0, 0, 0, 0});
  broken.vertices.push_back({5, 0, 0, 0});
  broken.vertices.push_back({10, 0, 0, 0});
  broken.polygons.push_back({8, 9, 10});
  const double octant = csgtest::Volume(SphereMesh(0, 0, 0, 4)) / 8; // its planes of symmetry hold no vertex
  const struct {
    std::string name;
    std::vector<cCsgMesh> bases, tools;
    double volume;
  } cases[] = {
      {"a hole through", {broken}, {BoxMesh(3, 3, -1, 6, 6, 11)}, 1000 - 90},
      {"a sphere at a corner", {broken}, {SphereMesh(10, 10, 10, 4)}, 1000 - octant},
      {"overlapping pockets", {broken}, {BoxMesh(3, 3, 5, 6, 6, 11), BoxMesh(4, 4, 2, 8, 8, 11)}, 1000 - 45 - 128 + 20},
      // Faces of a tool in a face's plane of the base.
      {"a pocket flush with the top", {broken}, {BoxMesh(3, 3, 5, 6, 6, 10)}, 1000 - 45},
      {"a notch flush with a side", {broken}, {BoxMesh(0, 3, 5, 6, 6, 11)}, 1000 - 90},
      {"a tool touching the bottom from below", {broken}, {BoxMesh(3, 3, -5, 6, 6, 0)}, 1000},
      // Faces of two tools in one plane.
      {"two pockets of one floor", {broken}, {BoxMesh(3, 3, 5, 6, 6, 11), BoxMesh(4, 4, 5, 8, 8, 11)}, 1000 - 45 - 80 + 20},
      {"one tool twice", {broken}, {BoxMesh(3, 3, 5, 6, 6, 11), BoxMesh(3, 3, 5, 6, 6, 11)}, 1000 - 45},
      {"pockets side by side", {broken}, {BoxMesh(3, 3, 5, 6, 6, 11), BoxMesh(6, 3, 5, 9, 6, 11)}, 1000 - 90},
      // Overlapping bases count once.
      {"overlapping bases", {broken, BoxMesh(5, 0, 0, 15, 10, 10)}, {BoxMesh(8, 3, 5, 12, 6, 11)}, 1500 - 60},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    mdlt::testing::cTraceCapture trace;
    std::vector<CsgPolygon> out;
    EXPECT_TRUE(CsgSubtract(c.bases, c.tools, out));
    EXPECT_NE(trace.Text().find("no exact difference"), std::string::npos) << trace.Text();
    EXPECT_EQ(csgtest::OpenEdges(out), "");
    EXPECT_NEAR(csgtest::Volume(out), c.volume, 1e-6);
    ExpectTurnedWithNormals(out);
  }
}

// A difference whose result is two solids meeting along an edge, with faces in one plane: the
// prisms' floors lie in one plane, the tool's vertical edge lies in the base's side face and cuts
// it in two. CGAL's own boolean builder walked a vertex of this for ever. Run in a child process
// with an alarm, so that a hang fails the test instead of stopping the run.
TEST(CsgSubtract, ASolidMeetingItselfAlongAnEdgeWithFacesInOnePlaneEndsInFaceClipping)
{
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(channel[0]);
    alarm(60);
    std::vector<cCsgMesh> bases, tools;
    CsgExtrudePolygon({{0, 0, 0, 0}, {-0.25, -0.25, 0, 0}, {4, 0, 0, 0}}, 0.25, bases, false);
    CsgExtrudePolygon({{-0.25, -0.25, 0, 0}, {10.75, -0.25, 0, 0}, {0.25, 0, 0, 0}}, 4, tools, false);
    mdlt::testing::cTraceCapture trace;
    std::vector<CsgPolygon> out;
    const bool done = CsgSubtract(bases, tools, out);
    std::ostringstream report;
    report << done << " " << csgtest::Volume(out) << " " << csgtest::OpenEdges(out).empty() << "\n" << trace.Text();
    const std::string text = report.str();
    const bool written = write(channel[1], text.data(), text.size()) == ssize_t(text.size());
    _exit(written ? 0 : 1);
  }
  close(channel[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, size_t(n));
  close(channel[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the difference did not end (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::istringstream report(text);
  bool done = false, closed = false;
  double volume = 0;
  report >> done >> volume >> closed;
  EXPECT_TRUE(done);
  EXPECT_TRUE(closed) << "a tool face lies loose on the floor";
  // Two prisms 0.25 high: the triangle left of the tool (area 1/32) and the sliver beyond its far
  // edge (area 3.75² / 118).
  EXPECT_NEAR(volume, 0.25 * (1.0 / 32 + 3.75 * 3.75 / 118), 1e-6);
  EXPECT_NE(text.find("no exact difference (the result up to tool 0 is no closed manifold surface)"), std::string::npos)
      << text;
}

// ---- volumes ----------------------------------------------------------------------------------

struct VolumeCase {
  std::string name;
  std::vector<cCsgMesh> bases, tools;
  double exact;
};

double PrismCrossSection(const cCsgMesh &prism)
{
  double area = 0;
  const std::vector<int32_t> &face = prism.polygons[0];
  for (size_t i = 0; i < face.size(); ++i) {
    const cCsgVertex &a = prism.vertices[size_t(face[i])], &b = prism.vertices[size_t(face[(i + 1) % face.size()])];
    area += 0.5 * (a.x * b.y - a.y * b.x);
  }
  return std::fabs(area);
}

std::vector<VolumeCase> VolumeCases()
{
  std::vector<cCsgMesh> cylinder;
  std::vector<cCsgVertex> circle;
  for (int k = 0; k < 36; ++k) {
    const double a = k * std::acos(-1.0) / 18;
    circle.push_back({5 + 3 * std::cos(a), 5 + 3 * std::sin(a), -1, 0});
  }
  EXPECT_TRUE(CsgExtrudePolygon(circle, 12, cylinder, false));
  const cCsgMesh sphere = SphereMesh(0, 0, 0, 4);
  const double sphereVolume = csgtest::Volume(sphere);
  return {
      {"box - box", {BoxMesh(0, 0, 0, 10, 10, 10)}, {BoxMesh(5, 2, -2, 15, 8, 4)}, 1000 - 5 * 6 * 4},
      {"box - cylinder", {BoxMesh(0, 0, 0, 10, 10, 10)}, cylinder, 1000 - 10 * PrismCrossSection(cylinder.at(0))},
      {"box - sphere at a corner", {BoxMesh(0, 0, 0, 10, 10, 10)}, {SphereMesh(10, 10, 10, 4)},
       1000 - sphereVolume / 8},
      {"sphere - box over an octant", {sphere}, {BoxMesh(0, 0, 0, 10, 10, 10)}, sphereVolume * 7 / 8},
  };
}

class CsgVolumes : public ::testing::Test {
protected:
  void SetUp() override
  {
    static const bool registered = (RegisterElements3D(), true);
    ASSERT_TRUE(registered);
    old = SetCsgKernel(nullptr);
    InstallCsgKernel();
  }
  void TearDown() override { SetCsgKernel(old); }
  cCsgKernel *old = nullptr;
};

TEST_F(CsgVolumes, DifferencesMatchExactVolumesAndOpenScadAndAreClosed)
{
  const auto folder = mdlt::testing::MakeTempDir("csg_volumes");
  int index = 0;
  for (const VolumeCase &c : VolumeCases()) {
    SCOPED_TRACE(c.name);
    // The polygons: closed, turned outward, the exact volume to the grid of the frames.
    std::vector<CsgPolygon> polygons;
    ASSERT_TRUE(CsgSubtract(c.bases, c.tools, polygons));
    EXPECT_EQ(csgtest::OpenEdges(polygons), "");
    ExpectTurnedWithNormals(polygons);
    EXPECT_NEAR(csgtest::Volume(polygons), c.exact, 1e-8 * c.exact);

    // The indexed mesh through the mesh builder (float vertices).
    std::unique_ptr<cAtomIndex3D> mesh(CsgSubtractToIndexedMesh(c.bases, c.tools));
    ASSERT_NE(mesh, nullptr);
    EXPECT_NEAR(meshtest::SignedVolume(meshtest::ShadedTriangles(*mesh)), c.exact, 1e-5 * c.exact);

    // The cut element's rebuild through the installed kernel.
    cAtomCsg3D cut;
    cut.solids = c.bases;
    cut.tools = c.tools;
    ASSERT_TRUE(cut.Rebuild());
    EXPECT_NEAR(meshtest::SignedVolume(meshtest::ShadedTriangles(cut)), c.exact, 1e-5 * c.exact);

    // OpenSCAD on the same meshes.
    const auto caseFolder = folder / std::to_string(index++);
    std::filesystem::create_directories(caseFolder);
    EXPECT_NEAR(csgtest::OpenScadDifferenceVolume(caseFolder, c.bases, c.tools), c.exact, 1e-4 * c.exact);
  }
}

// Solids and tools sharing face planes (equal-depth grooves, flush tools, a solid minus itself) and
// solids turned inside out (drawn downward, or stored so by earlier versions): the volume, the
// area and a closed surface, against OpenSCAD on the same meshes.
TEST_F(CsgVolumes, FacesInOnePlaneAndInsideOutSolidsMatchOpenScad)
{
  std::vector<cCsgVertex> circle;
  for (int k = 0; k < 36; ++k) {
    const double a = k * std::acos(-1.0) / 18;
    circle.push_back({2 + std::cos(a), 2 + std::sin(a), 0, 0});
  }
  std::vector<cCsgMesh> flushCylinder, downward, downwardCylinder;
  ASSERT_TRUE(CsgExtrudePolygon(circle, 1, flushCylinder, false));
  const double disc = PrismCrossSection(flushCylinder.at(0));
  const std::vector<cCsgVertex> square{{0, 0, 10, 0}, {10, 0, 10, 0}, {10, 10, 10, 0}, {0, 10, 10, 0}};
  ASSERT_TRUE(CsgExtrudePolygon(square, -10, downward, false));
  for (cCsgVertex &p : circle)
    p.x += 3, p.y += 3, p.z = 11;
  ASSERT_TRUE(CsgExtrudePolygon(circle, -12, downwardCylinder, false));
  cCsgMesh insideOut = BoxMesh(0, 0, 0, 10, 10, 10);
  for (auto &face : insideOut.polygons)
    std::reverse(face.begin(), face.end());
  const cCsgMesh box = BoxMesh(0, 0, 0, 10, 10, 10);
  const struct {
    std::string name;
    std::vector<cCsgMesh> bases, tools;
    double volume;
    std::vector<cCsgMesh> openScadBases; // when OpenSCAD gets the solids turned outward
  } cases[] = {
      {"crossing grooves of equal depth",
       {BoxMesh(0, 0, 0, 40, 40, 20)},
       {BoxMesh(-1, 15, 15, 41, 25, 21), BoxMesh(15, -1, 15, 25, 41, 21)},
       40 * 40 * 20 - 2 * 40 * 10 * 5 + 10 * 10 * 5, {}},
      {"a box sharing four faces with the base", {BoxMesh(0, 0, 0, 1, 1, 1)}, {BoxMesh(0.5, 0, 0, 1.5, 1, 1)}, 0.5, {}},
      {"a slot flush with three faces", {BoxMesh(0, 0, 0, 4, 2, 1)}, {BoxMesh(1, 0, 0, 3, 2, 0.5)}, 6, {}},
      {"a cylinder flush with top and bottom", {BoxMesh(0, 0, 0, 4, 4, 1)}, flushCylinder, 16 - disc, {}},
      {"a box minus itself", {box}, {box}, 0, {}},
      {"a box and a through cylinder drawn downward", downward, downwardCylinder, 1000 - 10 * disc, {}},
      {"a box stored inside out", {insideOut}, {BoxMesh(5, 2, -2, 15, 8, 4)}, 1000 - 5 * 6 * 4, {box}},
  };
  const auto folder = mdlt::testing::MakeTempDir("csg_coplanar");
  int index = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CsgPolygon> polygons;
    ASSERT_TRUE(CsgSubtract(c.bases, c.tools, polygons));
    EXPECT_NEAR(csgtest::Volume(polygons), c.volume, 1e-9 * (1 + c.volume));
    EXPECT_EQ(csgtest::OpenEdges(polygons), "");
    ExpectTurnedWithNormals(polygons);
    double area = 0;
    for (const CsgPolygon &p : polygons)
      area += csgtest::Area(p);
    if (c.volume == 0) {
      EXPECT_TRUE(polygons.empty());
      continue;
    }
    const auto caseFolder = folder / std::to_string(index++);
    std::filesystem::create_directories(caseFolder);
    const std::vector<cCsgMesh> &bases = c.openScadBases.empty() ? c.bases : c.openScadBases;
    EXPECT_NEAR(csgtest::OpenScadDifferenceVolume(caseFolder, bases, c.tools), c.volume, 1e-6 * c.volume);
    EXPECT_NEAR(csgtest::StlArea(caseFolder / "result.stl"), area, 1e-6 * area);
  }
}

cVertex3D V(float x, float y, float z)
{
  return {x, y, z, 0, 0};
}

TEST_F(CsgVolumes, CutElementsDrawnDownwardAreTheSolidsDrawnUpward)
{
  // A box whose second corner lies below the first, then a box tool drawn both ways.
  const cVertex3D down[] = {V(0, 0, 10), V(10, 10, 0)};
  std::unique_ptr<cAtomCsg3D> cut(cAtomCsg3D::Create(0, 2, down, nullptr));
  ASSERT_NE(cut, nullptr);
  EXPECT_NEAR(meshtest::SignedVolume(meshtest::ShadedTriangles(*cut)), 1000, 1e-3);
  std::unique_ptr<cAtomCsg3D> other(static_cast<cAtomCsg3D *>(cut->Clone()));
  const cVertex3D toolDown[] = {V(5, 2, 4), V(15, 8, -2)}, toolUp[] = {V(5, 2, -2), V(15, 8, 4)};
  ASSERT_TRUE(cut->AddShape(2, toolDown, true, nullptr));
  ASSERT_TRUE(other->AddShape(2, toolUp, true, nullptr));
  ASSERT_TRUE(cut->Rebuild());
  ASSERT_TRUE(other->Rebuild());
  const double up = meshtest::SignedVolume(meshtest::ShadedTriangles(*other));
  EXPECT_NEAR(up, 1000 - 5 * 6 * 4, 0.1);
  EXPECT_NEAR(meshtest::SignedVolume(meshtest::ShadedTriangles(*cut)), up, 1e-3);
}

TEST_F(CsgVolumes, CutElementsFromPointsSubtract)
{
  // A box of two points minus a box and a cylinder of points (tools inflated by the element).
  const cVertex3D base[] = {V(0, 0, 0), V(10, 10, 10)};
  std::unique_ptr<cAtomCsg3D> cut(cAtomCsg3D::Create(0, 2, base, nullptr));
  ASSERT_NE(cut, nullptr);
  ASSERT_EQ(cut->solids.size(), 1u);
  EXPECT_NEAR(meshtest::SignedVolume(meshtest::ShadedTriangles(*cut)), 1000, 1e-3);

  const cVertex3D box[] = {V(5, 2, -2), V(15, 8, 4)};
  const cVertex3D cylinder[] = {V(2.5f, 5, -1), V(2.5f, 5, 11), V(4.5f, 5, 11)};
  ASSERT_TRUE(cut->AddShape(2, box, true, nullptr));
  ASSERT_TRUE(cut->AddShape(3, cylinder, true, nullptr));
  ASSERT_EQ(cut->tools.size(), 2u);
  ASSERT_TRUE(cut->Rebuild());
  const cCsgMesh &b = cut->tools[0];
  const double boxPart = (10 - b.boxMin.x) * (b.boxMax.y - b.boxMin.y) * b.boxMax.z;
  const double cylinderPart = 10 * PrismCrossSection(cut->tools[1]);
  EXPECT_NEAR(meshtest::SignedVolume(meshtest::ShadedTriangles(*cut)), 1000 - boxPart - cylinderPart, 1e-3);

  std::vector<CsgPolygon> polygons;
  ASSERT_TRUE(CsgSubtract(cut->solids, cut->tools, polygons));
  EXPECT_EQ(csgtest::OpenEdges(polygons), "");
  const auto folder = mdlt::testing::MakeTempDir("csg_cut_points");
  EXPECT_NEAR(csgtest::OpenScadDifferenceVolume(folder, cut->solids, cut->tools), 1000 - boxPart - cylinderPart, 0.1);
}

// ---- prisms -----------------------------------------------------------------------------------

cCsgVertex P(double x, double y, double z = 0)
{
  return {x, y, z, 0};
}

bool HasVertex(const cCsgMesh &mesh, double x, double y, double z)
{
  for (const cCsgVertex &v : mesh.vertices)
    if (std::fabs(v.x - x) < 1e-12 && std::fabs(v.y - y) < 1e-12 && std::fabs(v.z - z) < 1e-12)
      return true;
  return false;
}

TEST(CsgPrisms, AnLOutlineGivesTwoPrismsWhoseReflexCornersOverlapWhenExtended)
{
  const std::vector<cCsgVertex> L{P(0, 0), P(2, 0), P(2, 1), P(1, 1), P(1, 2), P(0, 2)};
  std::vector<cCsgMesh> plain, extended;
  ASSERT_TRUE(CsgExtrudePolygon(L, 1, plain, false));
  ASSERT_EQ(plain.size(), 2u);
  double total = 0;
  for (const cCsgMesh &m : plain) {
    EXPECT_EQ(csgtest::OpenEdges(csgtest::FacesOf(m)), "");
    total += csgtest::Volume(m);
  }
  EXPECT_NEAR(total, 3, 1e-12);

  ASSERT_TRUE(CsgExtrudePolygon(L, 1, extended, true));
  ASSERT_EQ(extended.size(), 2u);
  // The part holding the edge into the corner moves the corner along that edge (-x); the other
  // part moves it back from its next point (-y).
  const double e = kReflexCornerExtension;
  const bool firstAlongX = HasVertex(extended[0], 1 - e, 1, 0);
  const cCsgMesh &alongX = extended[firstAlongX ? 0 : 1], &alongY = extended[firstAlongX ? 1 : 0];
  EXPECT_TRUE(HasVertex(alongX, 1 - e, 1, 0));
  EXPECT_TRUE(HasVertex(alongX, 1 - e, 1, 1));
  EXPECT_TRUE(HasVertex(alongY, 1, 1 - e, 0));
  EXPECT_FALSE(HasVertex(alongX, 1, 1, 0));
  EXPECT_FALSE(HasVertex(alongY, 1, 1, 0));
  EXPECT_GT(csgtest::Volume(extended[0]) + csgtest::Volume(extended[1]), 3);
}

TEST(CsgPrisms, ExtrusionDistanceSidesAndRefusals)
{
  const std::vector<cCsgVertex> square{P(0, 0, 5), P(2, 0, 5), P(2, 2, 5), P(0, 2, 5)};
  const struct {
    double distance;
    double volume; // signed: positive, the faces turned outward either way
    double zLow, zHigh;
  } cases[] = {{3, 12, 5, 8}, {-3, 12, 2, 5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.distance);
    std::vector<cCsgMesh> out;
    ASSERT_TRUE(CsgExtrudePolygon(square, c.distance, out, false));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(csgtest::Volume(out[0]), c.volume, 1e-12);
    EXPECT_DOUBLE_EQ(out[0].boxMin.z, c.zLow);
    EXPECT_DOUBLE_EQ(out[0].boxMax.z, c.zHigh);
    EXPECT_EQ(out[0].polygons.size(), 6u);
  }
  // A long convex outline goes to the fallback partition and stays one prism.
  std::vector<cCsgVertex> circle;
  for (int k = 0; k < 300; ++k)
    circle.push_back(P(std::cos(k * std::acos(-1.0) / 150), std::sin(k * std::acos(-1.0) / 150)));
  std::vector<cCsgMesh> out;
  ASSERT_TRUE(CsgExtrudePolygon(circle, 1, out, true));
  EXPECT_EQ(out.size(), 1u);

  const struct {
    std::string name;
    std::vector<cCsgVertex> outline;
    double distance;
  } refused[] = {
      {"two points", {P(0, 0), P(1, 0)}, 1},
      {"collinear", {P(0, 0), P(1, 0), P(2, 0)}, 1},
      {"first two coincide", {P(0, 0), P(0, 0), P(1, 0), P(0, 1)}, 1},
      {"distance not a number", square, std::nan("")},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.name);
    std::vector<cCsgMesh> none;
    EXPECT_FALSE(CsgExtrudePolygon(c.outline, c.distance, none, false));
    EXPECT_TRUE(none.empty());
  }
}

TEST(CsgPrisms, ConvexPartsOfAScriptOutline)
{
  cMatrix3D identity;
  std::vector<cCsgMesh> out;
  ASSERT_TRUE(CsgConvexPartsFromPolygon({P(0, 0), P(1, 0), P(1, 1), P(0, 1)}, identity, out, 1));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].vertices.size(), 8u);
  EXPECT_EQ(out[0].polygons.size(), 6u);
  EXPECT_EQ(out[0].boxMin, (cCsgVertex{0, 0, 0, 0}));
  EXPECT_EQ(out[0].boxMax, (cCsgVertex{1, 1, 1, 0}));
  EXPECT_NEAR(csgtest::Volume(out[0]), 1, 1e-12);

  // Inflated about each part's centroid, then placed; a clockwise outline is turned first.
  cMatrix3D placement;
  Matrix3DTranslate(placement, 10, 0, 0);
  out.clear();
  ASSERT_TRUE(CsgConvexPartsFromPolygon({P(0, 0), P(0, 2), P(1, 2), P(1, 1), P(2, 1), P(2, 0)}, placement, out, 1.5));
  ASSERT_EQ(out.size(), 2u);
  double volume = 0;
  for (const cCsgMesh &m : out) {
    EXPECT_EQ(csgtest::OpenEdges(csgtest::FacesOf(m)), "");
    volume += csgtest::Volume(m);
    EXPECT_LT(m.boxMin.x, 10);
  }
  EXPECT_NEAR(volume, 1.5 * 1.5 * 3, 1e-9);
  EXPECT_FALSE(CsgConvexPartsFromPolygon({P(0, 0), P(1, 0)}, identity, out, 1));
}

} // namespace

