// The faces of the walls element measured from the triangles it hands to the tessellating
// capture: every face's area against its closed form less the openings, the top against the
// outline polygons, the plan drawing's hatch and marks, gaps, ends, dressings, and the inner line
// against shapely's mitred parallel.
#include "PointElementTestSupport.h"

#include "PickContext.h"
#include "PythonOracle.h"
#include "cAtomWalls3D.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

using namespace pointtest;

namespace {

constexpr double kH = 250, kT = 25, kSkirt = 0.005; // faces reach 0.005 below the base

std::unique_ptr<cAtomWalls3D> Room(std::initializer_list<std::pair<float, float>> xz, int32_t flags)
{
  EnsureRegistered();
  auto walls = std::make_unique<cAtomWalls3D>();
  for (const auto &[x, z] : xz)
    walls->outline.push_back(cVertex2D{x, z, 0, 0});
  walls->flags = flags;
  walls->height = float(kH);
  walls->thickness = float(kT);
  return walls;
}

WallOpening Opening(int32_t segment, float position, float sill, float width, float height)
{
  WallOpening o;
  o.segment = segment;
  o.position = position;
  o.sill = sill;
  o.width = width;
  o.height = height;
  return o;
}

double Area(const Triangle &t)
{
  const double u[3] = {t.p[1][0] - t.p[0][0], t.p[1][1] - t.p[0][1], t.p[1][2] - t.p[0][2]};
  const double v[3] = {t.p[2][0] - t.p[0][0], t.p[2][1] - t.p[0][1], t.p[2][2] - t.p[0][2]};
  const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / 2;
}

// Areas summed by the plane each triangle lies on: "x=…", "y=…" or "z=…" for the planes normal to
// an axis, "other" for the rest.
struct cFaces {
  std::map<std::string, double> area;
  bool tessError = false;
  double operator[](const std::string &plane) const
  {
    auto it = area.find(plane);
    return it == area.end() ? 0 : it->second;
  }
};

std::string PlaneOf(const Triangle &t)
{
  static const char *axes[] = {"x=", "y=", "z="};
  for (int a = 0; a < 3; ++a)
    if (std::fabs(t.p[0][a] - t.p[1][a]) < 1e-6 && std::fabs(t.p[0][a] - t.p[2][a]) < 1e-6) {
      std::ostringstream name;
      name << axes[a] << std::round(t.p[0][a] * 1000) / 1000;
      return name.str();
    }
  return "other";
}

cFaces Draw(cAtomWalls3D &walls, uint32_t flags = 0, int32_t mode = kModeTriangleCapture)
{
  cTriangleTrap trap;
  {
    cModeScope scope(mode, trap);
    walls.Draw(flags);
  }
  cFaces faces;
  faces.tessError = trap.tessError;
  for (const Triangle &t : trap.triangles)
    faces.area[PlaneOf(t)] += Area(t);
  return faces;
}

double Total(const cFaces &faces)
{
  double sum = 0;
  for (const auto &[plane, a] : faces.area)
    sum += a;
  return sum;
}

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
// The points the element enumerates, in world space.
int CollectPoints(cAtom &element, std::vector<cVector3D> &points)
{
  Collected().clear();
  {
    cPickScope scope(0, 0, &Collect);
    element.EnumPoints();
  }
  points = Collected();
  return int(points.size());
}

// A 400 x 300 room (counter-clockwise in x and z, so the walls lie outside the outline).
std::unique_ptr<cAtomWalls3D> ClosedRoom() { return Room({{0, 0}, {400, 0}, {400, 300}, {0, 300}}, 3); }

} // namespace

TEST(WallsGeometry, FacesAreTheirClosedFormsLessTheOpenings)
{
  auto walls = ClosedRoom();
  walls->openings.push_back(Opening(0, 50, 0, 90, 210));   // a door
  walls->openings.push_back(Opening(1, 100, 90, 120, 100)); // a window
  const cFaces f = Draw(*walls);
  ASSERT_FALSE(f.tessError);
  const double tall = kH + kSkirt;
  struct Row {
    const char *plane;
    double area;
  } rows[] = {
      // The door goes through to the faces' bottom, below the floor by the skirt.
      {"z=0", 400 * tall - 90 * (210 + kSkirt)}, {"z=-25", 450 * tall - 90 * (210 + kSkirt)}, // segment 0
      {"x=400", 300 * tall - 120 * 100},  {"x=425", 350 * tall - 120 * 100}, // segment 1
      {"z=300", 400 * tall},              {"z=325", 450 * tall},             // segment 2
      {"x=0", 300 * tall},                {"x=-25", 350 * tall},             // segment 3
      {"y=250", 450 * 350 - 400 * 300},                                       // top
      {"x=50", kT * (210 + kSkirt)},      {"x=140", kT * (210 + kSkirt)},    // door jambs
      {"y=210", kT * 90},                                                     // door head, no sill face
      {"z=100", kT * 100},                {"z=220", kT * 100},               // window jambs
      {"y=90", kT * 120},                 {"y=190", kT * 120},               // window sill and head
  };
  double expected = 0;
  for (const Row &r : rows) {
    EXPECT_NEAR(f[r.plane], r.area, 1e-3) << r.plane;
    expected += r.area;
  }
  EXPECT_NEAR(Total(f), expected, 1e-2) << "no other face";
  EXPECT_EQ(f["y=0"], 0) << "a door at floor level has no sill face";
}

TEST(WallsGeometry, OpeningsPastTheirFaceStayOnIt)
{
  auto walls = ClosedRoom();
  walls->openings.push_back(Opening(0, -50, 0, 100, 100));   // starts before the segment
  walls->openings.push_back(Opening(0, 380, 200, 100, 200)); // past the end and above the top
  walls->openings.push_back(Opening(0, 900, 0, 10, 10));     // wholly beyond: cuts nothing
  const cFaces f = Draw(*walls);
  ASSERT_FALSE(f.tessError);
  EXPECT_NEAR(f["z=0"], 400 * (kH + kSkirt) - 50 * (100 + kSkirt) - 20 * 50, 1e-3);
  // The neighbouring faces keep no hole; the only other faces on their planes are the jambs
  // where the openings were cut off, at the segment's ends (from the sill up to the wall's top).
  EXPECT_NEAR(f["x=0"], 300 * (kH + kSkirt) + kT * (100 + kSkirt), 1e-3);
  EXPECT_NEAR(f["x=400"], 300 * (kH + kSkirt) + kT * (kH - 200), 1e-3);
  EXPECT_NEAR(f["y=250"], 450 * 350 - 400 * 300 + kT * 20, 1e-2) << "the top, and the head cut off at the top";
}

TEST(WallsGeometry, PlanDrawingHasQuadsHatchedTopAndOpeningMarks)
{
  auto walls = ClosedRoom();
  walls->openings.push_back(Opening(0, 50, 0, 90, 210));
  walls->openings.push_back(Opening(1, 100, 90, 120, 100));
  const cFaces f = Draw(*walls, cAtomWalls3D::kDrawPlan);
  ASSERT_FALSE(f.tessError);
  // Segments 0, 1, 2 as trapezoids (never the closing one), the whole top, one mark per opening.
  EXPECT_NEAR(f["y=0.1"], (400 + 450) / 2.0 * kT + (300 + 350) / 2.0 * kT + (400 + 450) / 2.0 * kT, 1e-2);
  EXPECT_NEAR(f["y=0.2"], 450 * 350 - 400 * 300, 1e-2);
  EXPECT_NEAR(f["y=0.3"], kT * 90 + kT * 120, 1e-3);
  EXPECT_NEAR(Total(f), f["y=0.1"] + f["y=0.2"] + f["y=0.3"], 1e-6) << "no face stands up in the plan";
}

TEST(WallsGeometry, GapsSplitTheTopAndOpenFreeEnds)
{
  // Free ends reach down to the sides' bottom, the skirt below the floor.
  const double endFace = kT * std::sqrt(2.0) * (kH + kSkirt);
  auto walls = ClosedRoom();
  walls->outline[1].flags = kWallGap;
  cFaces f = Draw(*walls);
  ASSERT_FALSE(f.tessError);
  EXPECT_NEAR(f["y=250"], 450 * 350 - 400 * 300 - (300 + 350) / 2.0 * kT, 1e-2) << "segments 2, 3, 0 only";
  EXPECT_NEAR(f["other"], 2 * endFace, 1e-2) << "end faces at vertex 1 and vertex 2";
  EXPECT_EQ(f["x=400"], 0) << "no faces on the gap";

  auto open = Room({{0, 0}, {400, 0}, {400, 300}}, 2);
  f = Draw(*open);
  EXPECT_NEAR(f["x=0"], kT * (kH + kSkirt), 1e-3) << "square end at vertex 0";
  EXPECT_NEAR(f["z=300"], kT * (kH + kSkirt), 1e-3) << "square end at vertex 2";
  open->flags = 3;
  f = Draw(*open);
  EXPECT_EQ(f["x=0"], 0) << "closing removes both ends";
  EXPECT_EQ(f["z=300"], 0);

  // In the picking mode every segment draws, the gap too, and there is no top.
  cTriangleTrap trap;
  {
    cModeScope scope(4, trap);
    walls->Draw(0);
  }
  double top = 0, gap = 0;
  for (const Triangle &t : trap.triangles) {
    const std::string plane = PlaneOf(t);
    top += plane == "y=250" ? Area(t) : 0;
    gap += plane == "x=400" ? Area(t) : 0;
  }
  EXPECT_EQ(top, 0);
  EXPECT_NEAR(gap, 300 * (kH + kSkirt), 1e-3);
}

// Whichever segment of a closed room is the gap, both walls beside it end in a face and the top
// leaves out that segment's trapezoid only (the closing segment meets the first one at vertex 0).
TEST(WallsGeometry, EveryGapOfAClosedRoomHasAnEndFaceOnBothSides)
{
  const double endFace = kT * std::sqrt(2.0) * (kH + kSkirt);
  const double fullTop = 450 * 350 - 400 * 300;
  const double trapezoid[4] = {(400 + 450) / 2.0 * kT, (300 + 350) / 2.0 * kT, (400 + 450) / 2.0 * kT,
                               (300 + 350) / 2.0 * kT};
  for (int gap = 0; gap < 4; ++gap) {
    SCOPED_TRACE(gap);
    auto walls = ClosedRoom();
    walls->outline[size_t(gap)].flags = kWallGap;
    const cFaces f = Draw(*walls);
    ASSERT_FALSE(f.tessError);
    EXPECT_NEAR(f["other"], 2 * endFace, 1e-2) << "the mitred ends at both vertices of the gap";
    EXPECT_NEAR(f["y=250"], fullTop - trapezoid[gap], 1e-2);
  }
}

// The colour each x of the element's frame was last drawn in (picking highlight).
class cColourTrap : public cSequenceTrap {
public:
  void Color(double r, double, double) override { red = r; }
  void Vertex3d(double x, double y, double z, bool newContour) override
  {
    cSequenceTrap::Vertex3d(x, y, z, newContour);
    lastRed[std::lround(x)] = red;
  }
  double red = -1;
  std::map<long, double> lastRed;
};

// The highlighted opening is counted among all the openings of its segment, as the walls dialog
// counts them, even when one of them lies wholly past the face and cuts nothing.
TEST(WallsGeometry, HighlightedOpeningCountsOpeningsThatCutNothing)
{
  auto walls = ClosedRoom();
  walls->openings.push_back(Opening(0, 900, 0, 10, 10)); // opening 0, beyond the segment
  walls->openings.push_back(Opening(0, 50, 0, 90, 210)); // opening 1, its jambs at x = 50 and 140
  walls->openings.push_back(Opening(0, 200, 90, 60, 100)); // opening 2, at x = 200 and 260
  walls->highlightedSegment = 0;
  constexpr double kSegmentBlue = 0.2, kOtherRed = 0.8;
  for (int highlighted : {1, 2}) {
    SCOPED_TRACE(highlighted);
    walls->highlightedOpening = highlighted;
    cColourTrap trap;
    {
      cModeScope scope(4, trap);
      walls->Draw(0);
    }
    // The reveals come after both faces: the last colour at a jamb is its opening's.
    EXPECT_EQ(trap.lastRed[50], highlighted == 1 ? kSegmentBlue : kOtherRed);
    EXPECT_EQ(trap.lastRed[140], highlighted == 1 ? kSegmentBlue : kOtherRed);
    EXPECT_EQ(trap.lastRed[200], highlighted == 2 ? kSegmentBlue : kOtherRed);
    EXPECT_EQ(trap.lastRed[260], highlighted == 2 ? kSegmentBlue : kOtherRed);
  }
}

TEST(WallsGeometry, ThicknessSignAndExtensionsMoveTheInnerFace)
{
  auto wall = Room({{0, 0}, {400, 0}}, 2);
  cFaces f = Draw(*wall);
  EXPECT_NEAR(f["z=-25"], 400 * (kH + kSkirt), 1e-3);
  // The start moves along the segment by the extension: back (longer) for -10, as the pieces of an
  // exploded room reach their mitred corners; forward (shorter) for +10.
  wall->startExtension = -10;
  f = Draw(*wall);
  EXPECT_NEAR(f["z=-25"], 410 * (kH + kSkirt), 1e-3);
  wall->startExtension = 10;
  f = Draw(*wall);
  EXPECT_NEAR(f["z=-25"], 390 * (kH + kSkirt), 1e-3);
  wall->startExtension = 0;
  wall->thickness = -25;
  f = Draw(*wall);
  EXPECT_NEAR(f["z=25"], 400 * (kH + kSkirt), 1e-3) << "a negative thickness lies on the other side";
  EXPECT_EQ(f["z=-25"], 0);

  auto single = Room({{0, 0}}, 2);
  EXPECT_TRUE(Draw(*single).area.empty());
}

TEST(WallsGeometry, DressingIsScaledIntoItsOpening)
{
  auto walls = Room({{0, 0}, {0, -400}}, 2); // along -z: the dressing is turned to follow
  // A vertical 10 x 20 panel with its lower corner at (3, 4): fitted from its own extent.
  const cVertex3D panel[] = {V(3, 4, 0), V(13, 4, 0), V(13, 24, 0), V(3, 24, 0)};
  WallOpening door = Opening(0, 50, 10, 90, 200);
  door.dressing.reset(cAtomPolyg3D::Create(4, panel));
  ASSERT_TRUE(door.dressing);
  walls->openings.push_back(std::move(door));
  cTriangleTrap trap;
  {
    cModeScope scope(kModeTriangleCapture, trap);
    walls->Draw(0);
  }
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  double area = 0;
  for (const Triangle &t : trap.triangles)
    if (PlaneOf(t) == "x=0" && t.p[0][1] > 0) { // the outer face is holed there: only the panel
      bool inside = true;
      for (const auto &p : t.p)
        inside = inside && p[2] <= -50 + 1e-3 && p[2] >= -140 - 1e-3 && p[1] >= 10 - 1e-3 && p[1] <= 210 + 1e-3;
      if (!inside)
        continue;
      area += Area(t);
      for (const auto &p : t.p)
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], p[a]);
          hi[a] = std::max(hi[a], p[a]);
        }
    }
  EXPECT_NEAR(area, 90 * 200, 1e-2) << "the panel fills the opening";
  EXPECT_NEAR(lo[1], 10, 1e-3);
  EXPECT_NEAR(hi[1], 210, 1e-3);
  EXPECT_NEAR(hi[2], -50, 1e-3);
  EXPECT_NEAR(lo[2], -140, 1e-3);
}

TEST(WallsGeometry, PointsAndExtent)
{
  auto walls = ClosedRoom();
  walls->openings.push_back(Opening(0, 50, 0, 90, 210));
  walls->openings.push_back(Opening(1, 100, 90, 120, 100));
  Matrix3DTranslate(walls->placement, 1000, 0, 0);
  std::vector<cVector3D> points;
  EXPECT_EQ(CollectPoints(*walls, points), 4 * 4 + 2 * 8) << "outer and inner at two heights, 8 per opening";
  bool shifted = true;
  for (const cVector3D &p : points)
    shifted = shifted && p.x >= 1000 - 25 - 1e-3;
  EXPECT_TRUE(shifted) << "points in world space";
  // The inner line is taken open for the extent (no mitre at vertex 0).
  ExpectBox(ExtentOf(*walls), {1000, 0, -25}, {1425, 250, 325});
  std::vector<cVector3D> none;
  EXPECT_EQ(CollectPoints(*Room({{0, 0}}, 2), none), 0);
}

TEST(WallsGeometry, InnerLineMatchesShapelysMitredParallel)
{
  struct Case {
    bool closed;
    float thickness;
    std::vector<std::pair<float, float>> xz;
  } cases[] = {
      {false, 25, {{0, 0}, {100, 0}, {100, 80}}},
      {false, 10, {{0, 0}, {200, 50}, {260, 300}, {-40, 320}}},
      {true, 25, {{0, 0}, {400, 0}, {400, 300}, {0, 300}}},
      {true, 10, {{0, 0}, {0, 300}, {400, 300}, {400, 0}}},
      {true, 15, {{0, 0}, {300, 0}, {300, 200}, {150, 100}, {0, 200}}}, // concave
  };
  std::ostringstream input;
  input.precision(9);
  for (const Case &c : cases) {
    input << (c.closed ? "closed " : "open ") << c.thickness;
    for (const auto &[x, z] : c.xz)
      input << ' ' << x << ' ' << z;
    input << '\n';
  }
  std::string why;
  const auto output = mdlt::testing::RunPythonOracle(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "walls_offset_oracle.py", input.str(), why);
  ASSERT_TRUE(output) << "python3-shapely is needed (tools/deps.sh installs it): " << why;
  std::istringstream lines(*output);
  for (const Case &c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream values(line);
    std::vector<std::pair<double, double>> expected;
    for (double x, z; values >> x >> z;)
      expected.emplace_back(x, z);
    auto walls = Room({}, c.closed ? 3 : 2);
    for (const auto &[x, z] : c.xz)
      walls->outline.push_back(cVertex2D{x, z, 0, 0});
    walls->thickness = c.thickness;
    std::vector<cVertex2D> inner;
    ASSERT_TRUE(walls->InnerLine(inner, c.closed, true));
    ASSERT_EQ(inner.size(), expected.size()) << line;
    for (const cVertex2D &v : inner) {
      double best = 1e9;
      for (const auto &[x, z] : expected)
        best = std::min(best, std::hypot(v.x - x, v.y - z));
      EXPECT_LT(best, 1e-3) << "inner vertex (" << v.x << ", " << v.y << ") against " << line;
    }
  }
}

// A room typed round to its start ("Schéma Murs": 100, 100, 100, 100 at 0, *90, *90, *90): the
// last point repeats the first and closes the outline. Kept, it left a corner of no length and the
// room came out with a broken corner (its volume 1,562,531 against 1,875,037.5 by hand).
TEST(WallsGeometry, ARoomTypedBackToItsStartIsClosed)
{
  EnsureRegistered();
  const cVertex3D points[] = {{0, 0, 0, 0, 0}, {100, 0, 0, 0, 0}, {100, 0, -100, 0, 0}, {0, 0, -100, 0, 0},
                              {0, 0, 0, 0, 0}};
  std::unique_ptr<cAtomWalls3D> walls(cAtomWalls3D::CreateFromPoints(5, points));
  ASSERT_TRUE(walls);
  EXPECT_EQ(walls->outline.size(), 4u);
  EXPECT_EQ(walls->flags & 1, 1) << "closed";
  // Four walls 25 thick inside the 100 square: the top is the ring between the squares.
  const cFaces f = Draw(*walls);
  ASSERT_FALSE(f.tessError);
  EXPECT_NEAR(f["y=250"], 100.0 * 100 - 50.0 * 50, 1e-2);
  // Three points back on the first are no room: the repeated point is refused as before.
  const cVertex3D there[] = {{0, 0, 0, 0, 0}, {100, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
  std::unique_ptr<cAtomWalls3D> line(cAtomWalls3D::CreateFromPoints(3, there));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->outline.size(), 3u);
  EXPECT_EQ(line->flags & 1, 0);
}
