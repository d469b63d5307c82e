// The kitchen tools: the gray masks, every cross-section against its formula, the outline offset
// against shapely's mitred offsets, the grid of a sweep (closed flag, row ids), the fillers, the
// names and library mark, and the tool INI written after OK only.
#include "KitchenTools.h"
#include "View3DKitchen.h"

#include "CIni.h"
#include "MenuBitmap.h"
#include "MessageBox.h"
#include "cAtomCorpus3D.h"
#include "cView3D.h"
#include "FormsDouble.h"
#include "IniLocation.h"
#include "ProgramFolder.h"
#include "TestEnvironment.h"
#include "cAtomGrid3D.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"
#include "cIniAtom.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr float kDeg = 3.14159265f / 180.0f;

TEST(KitchenMenu, GrayMasksByPointCountAndSelection)
{
  struct Case {
    int points;
    bool one;
    uint32_t mask;
  };
  const Case cases[] = {
      {0, true, 0xFFFF},   {1, true, 0xFFFF},   {2, true, 0x5E00},  {5, true, 0x2000},
      {3, true, 0x6000},   {4, true, 0x6000},   {6, true, 0x6000},  {2, false, 0x15E00},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LinearGrayMask(c.points, c.one), c.mask) << c.points;
  // With two points: worktops (bits 9-12) and the angle filler (14) greyed, the straight filler
  // (13) enabled; with five only the straight filler greyed.
  EXPECT_EQ(LinearGrayMask(2, true) & (1u << 13), 0u);
  EXPECT_NE(LinearGrayMask(2, true) & (1u << 14), 0u);
  EXPECT_EQ(LinearGrayMask(5, true), 1u << 13);
}

void ExpectProfile(int code, const std::vector<ProfilePoint> &got, const std::vector<ProfilePoint> &want)
{
  ASSERT_EQ(got.size(), want.size()) << code;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].u, want[i].u, 1e-4) << code << " point " << i;
    EXPECT_NEAR(got[i].v, want[i].v, 1e-4) << code << " point " << i;
  }
}

TEST(KitchenProfile, EveryCodeFollowsItsFormula)
{
  const float E = 4, P = 2.5f, F = 0.5f, d = 90;
  for (float c : {1.0f, 10.0f}) {
    ExpectProfile(1, LinearProfile(1, E, P, F, d, c), {{-5 * c, 0}, {-5 * c, -d}, {-5 * c - P, -d}});
    ExpectProfile(1, LinearProfile(1, E, 0.01f, F, d, c), {{-5 * c, 0}, {-5 * c, -d}});
    ExpectProfile(8, LinearProfile(8, E, 0, F, d, c), {{-5 * c, 0}, {-5 * c, -d}}); // no profile of its own
    ExpectProfile(2, LinearProfile(2, E, P, F, d, c), {{P, 0}, {P, E}});
    std::vector<ProfilePoint> half;
    for (int k = 0; k <= 12; ++k) {
      const float a = float(-90 + 15 * k) * kDeg;
      half.push_back({P - E / 2 + E / 2 * std::cos(a), E / 2 * (1 + std::sin(a))});
    }
    ExpectProfile(102, LinearProfile(102, E, P, F, d, c), half);
    ExpectProfile(202, LinearProfile(202, E, P, F, d, c), {{P, 0}, {P, E - F}, {P - F, E}});
    ExpectProfile(202, LinearProfile(202, E, P, 0.01f, d, c), {{P, 0}, {P, E}});
    ExpectProfile(202, LinearProfile(202, E, P, E - 0.005f, d, c), {{P, 0}, {P - (E - 0.005f), E}});
    std::vector<ProfilePoint> quarter;
    for (int k = 0; k <= 8; ++k) { // the point at 90 degrees is the next one
      const float a = float(10 * k) * kDeg;
      quarter.push_back({P - E / 2 + E / 2 * std::cos(a), 0.95f * E * std::sin(a)});
    }
    quarter.push_back({P - E / 2, 0.95f * E});
    quarter.push_back({P - E / 2, E});
    ExpectProfile(302, LinearProfile(302, E, P, F, d, c), quarter);
    std::vector<ProfilePoint> tube;
    for (int k = 0; k < 32; ++k)
      tube.push_back({3 * c - 0.8f * c * std::cos(k * 11.25f * kDeg), 0.8f * c * std::sin(k * 11.25f * kDeg)});
    ExpectProfile(3, LinearProfile(3, E, P, F, d, c), tube);
    ExpectProfile(4, LinearProfile(4, E, P, F, d, c), {{1.5f * c, 0}, {0, 1.5f * c}});
    ExpectProfile(5, LinearProfile(5, E, 1.2f, F, d, c), {{-2.5f * c, 0}, {-2.5f * c, -5 * c}, {-2.5f * c - 1.2f, -5 * c}});
    ExpectProfile(5, LinearProfile(5, E, 0, F, d, c), {{-2.5f * c, 0}, {-2.5f * c, -5 * c}});
    ExpectProfile(6, LinearProfile(6, E, P, F, d, c), {{0, 0}, {1.9f * c, 0}, {2 * c, 0.1f * c}, {2 * c, 4 * c}});
    ExpectProfile(506, LinearProfile(506, E, P, F, d, c), {{0, 0}, {1.9f * c, 0}, {2 * c, 0.1f * c}, {2 * c, 4 * c}});
    ExpectProfile(106, LinearProfile(106, E, P, F, d, c), {{0, 0}, {2 * c, 0}, {4 * c, 6 * c}, {4 * c, 8 * c}});
    ExpectProfile(206, LinearProfile(206, E, P, F, d, c), {{0, 0}, {2 * c, 0}, {4 * c, 4 * c}, {4 * c, 6 * c}});
    const std::vector<ProfilePoint> p306 = LinearProfile(306, E, P, F, d, c);
    ASSERT_EQ(p306.size(), 41u);
    EXPECT_NEAR(p306[13].u, 2.36f * c, 1e-4);
    EXPECT_NEAR(p306[13].v, 14 * c, 1e-4);
    EXPECT_NEAR(p306[32].u, 7.15f * c, 1e-4);
    EXPECT_NEAR(p306[32].v, 18.4f * c, 1e-4);
    EXPECT_EQ(p306.front(), p306.back());
    const std::vector<ProfilePoint> p406 = LinearProfile(406, E, P, F, d, c);
    ASSERT_EQ(p406.size(), 28u);
    EXPECT_NEAR(p406[21].u, 6.97f * c, 1e-4);
    EXPECT_NEAR(p406[21].v, 4.9f * c, 1e-4);
    EXPECT_NEAR(p406[26].u, 0.03f * c, 1e-4);
    // Ceiling joint: E the ceiling height, P the retreat, F the thickness.
    ExpectProfile(11, LinearProfile(11, 250, 2.5f, 1.8f, d, c),
                  {{0, 0}, {-2.5f * c, 0}, {-2.5f * c, 250 - d}, {-(2.5f + 1.8f) * c, 250 - d}});
    ExpectProfile(11, LinearProfile(11, 250, 2.5f, -0.05f, d, c), {{0, 0}, {-2.5f * c, 0}, {-2.5f * c, 250 - d}});
  }
}

// ---- the offset against shapely ----------------------------------------------------------------------

std::string RunOracle(const std::string &input)
{
  const std::filesystem::path dir = mdlt::testing::MakeTempDir("kitchen-oracle");
  const std::filesystem::path in = dir / "input";
  std::ofstream(in) << input;
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command =
      python + " '" + MDLT_FOLDER_SOURCE_DIR + "/tests/oracles/mitre_offset.py' < '" + in.string() + "' 2>&1";
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << "python3-shapely comes with tools/deps.sh:\n" << out;
  std::filesystem::remove_all(dir);
  return out;
}

TEST(KitchenOffset, MatchesShapelysMitredOffsets)
{
  struct Case {
    bool open;
    std::vector<std::pair<float, float>> points;
  };
  const Case cases[] = {
      {true, {{0, 0}, {300, 0}, {300, 200}}},                  // an L of walls
      {true, {{0, 0}, {100, 0}}},                              // one straight run
      {true, {{0, 0}, {100, 20}, {160, 120}, {80, 200}}},      // turns both ways
      {false, {{0, 0}, {200, 0}, {200, 150}, {0, 150}}},        // a counter-clockwise island
      {false, {{0, 0}, {0, 100}, {150, 140}, {220, 40}, {90, -30}}}, // clockwise, uneven
  };
  const float offsets[] = {2.5f, -5, 12};
  std::ostringstream input;
  std::vector<std::vector<cVertex3D>> ours;
  for (const Case &c : cases)
    for (float u : offsets) {
      std::vector<OutlineVertex> outline;
      input << (c.open ? "open " : "closed ") << u << " " << c.points.size();
      for (const auto &[x, z] : c.points) {
        outline.push_back({x, z, 0, 0});
        input << " " << x << " " << z;
      }
      input << "\n";
      std::vector<cVertex3D> rows;
      ASSERT_EQ(OffsetOutlineRows(outline, {{u, 7}}, c.open, 90, rows), int(c.points.size()));
      ours.push_back(rows);
    }
  std::istringstream answers(RunOracle(input.str()));
  std::string line;
  size_t index = 0;
  while (std::getline(answers, line) && index < ours.size()) {
    std::istringstream words(line);
    std::vector<std::pair<double, double>> theirs;
    for (double x, z; words >> x >> z;)
      theirs.push_back({x, z});
    const std::vector<cVertex3D> &mine = ours[index];
    ASSERT_EQ(mine.size(), theirs.size()) << "case " << index << ": " << line;
    const bool open = cases[index / 3].open;
    for (size_t i = 0; i < mine.size(); ++i) {
      EXPECT_FLOAT_EQ(mine[i].y, 97) << index;
      if (open) { // in walking order
        EXPECT_NEAR(mine[i].x, theirs[i].first, 1e-3) << "case " << index << " point " << i;
        EXPECT_NEAR(mine[i].z, theirs[i].second, 1e-3) << "case " << index << " point " << i;
      } else { // a ring: every point of ours is one of theirs
        double best = 1e9;
        for (const auto &[x, z] : theirs)
          best = std::min(best, std::hypot(mine[i].x - x, mine[i].z - z));
        EXPECT_LT(best, 1e-3) << "case " << index << " point " << i;
      }
    }
    ++index;
  }
  EXPECT_EQ(index, ours.size());
}

TEST(KitchenOffset, CtrlPointKeepsItsEdgeOnTheOutline)
{
  // Point 1 flagged 0x4000: the edge 1 -> 2 stays on the outline.
  const std::vector<OutlineVertex> outline = {{0, 0, 0, 0}, {100, 0, 0x4000, 0}, {100, 100, 0, 0}};
  std::vector<cVertex3D> rows;
  OffsetOutlineRows(outline, {{10, 0}}, true, 0, rows);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NEAR(rows[0].x, 0, 1e-4);
  EXPECT_NEAR(rows[0].z, 10, 1e-4);
  EXPECT_NEAR(rows[1].x, 100, 1e-4); // the joint lies on the unmoved second edge
  EXPECT_NEAR(rows[1].z, 10, 1e-4);
  EXPECT_NEAR(rows[2].x, 100, 1e-4); // the last point keeps its place
  EXPECT_NEAR(rows[2].z, 100, 1e-4);
}

// ---- sweeps -----------------------------------------------------------------------------------------

TEST(KitchenSweep, GridRowsIdsAndClosedOutlines)
{
  // An open L with a Ctrl point: a cornice grid of 4 columns (profile) by 3 rows (outline).
  std::vector<OutlineVertex> outline = {{0, 0, 0, 0}, {300, 0, 0x4000, 0}, {300, 200, 0, 0}};
  std::unique_ptr<cAtom> element(BuildLinearFromOutline(6, outline, 210, 4, 2.5f, 0.5f, 1, "corniche à l'ancienne"));
  auto *grid = dynamic_cast<cAtomGrid3D *>(element.get());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->columns, 4);
  EXPECT_EQ(grid->rows, 3);
  EXPECT_EQ(grid->flags & cAtomGrid3D::kClosedPath, 0);
  EXPECT_EQ(grid->classWord & 0xFF, 6u);
  const uint16_t ids[] = {1, 3, 1};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(grid->At(r, 0).id, ids[r]) << r;
    EXPECT_EQ(grid->At(r, 0).flags, r == 0 ? 0 : 0x4000) << r;
    for (int k = 1; k < 4; ++k)
      EXPECT_EQ(grid->At(r, k).id, 0);
  }
  EXPECT_NEAR(grid->At(0, 3).y, 214, 1e-4); // altitude + 4c
  EXPECT_STREQ(element->Name(), "CORNICHE À L'ANCIENNE");
  cIniAtom ini(element.get());
  ini.SetSection("0");
  EXPECT_EQ(ini.GetProfileString("Library", ""), "*user*");

  // The last point repeating the first closes the sweep without a repeated row.
  outline = {{0, 0, 0, 0}, {200, 0, 0, 0}, {200, 100, 0, 0}, {0, 0, 0, 0}};
  std::unique_ptr<cAtom> closed(BuildLinearFromOutline(1, outline, 10, 4, 0, 0.5f, 1, ""));
  auto *plinth = dynamic_cast<cAtomGrid3D *>(closed.get());
  ASSERT_NE(plinth, nullptr);
  EXPECT_EQ(plinth->rows, 3);
  EXPECT_NE(plinth->flags & cAtomGrid3D::kClosedPath, 0);
  EXPECT_EQ(closed->Name(), nullptr);
  // The plinth runs from the floor up to the points, its profile walked up so its faces turn out.
  EXPECT_NEAR(plinth->At(0, 0).y, 0, 1e-4);
  EXPECT_NEAR(plinth->At(0, 1).y, 10, 1e-4);

  // A worktop is always closed and carries its top polygon in front of the grid.
  outline = {{0, 0, 0, 0}, {300, 0, 0, 0}, {300, 200, 0, 0}};
  std::unique_ptr<cAtom> top(BuildLinearFromOutline(302, outline, 90, 4, 2.5f, 0.5f, 1, "302"));
  auto *group = dynamic_cast<cAtomList *>(top.get());
  ASSERT_NE(group, nullptr);
  ASSERT_NE(group->First(), nullptr);
  EXPECT_EQ(group->First()->TypeId(), ATOM_POLYG3D);
  ASSERT_NE(group->First()->next, nullptr);
  auto *worktop = dynamic_cast<cAtomGrid3D *>(group->First()->next);
  ASSERT_NE(worktop, nullptr);
  EXPECT_NE(worktop->flags & cAtomGrid3D::kClosedPath, 0);
  EXPECT_EQ(worktop->columns, 11); // the quarter round of 9 points, then 2
  EXPECT_EQ(group->classWord & 0xFF, 2u);
}

// The side of the profile comes from the room, never from the order of the clicks: a closed
// outline grows outward (the worktop's overhang), an open one faces away from the walls; without
// walls the user is asked.
TEST(KitchenSide, RoomSideWhateverTheOrderOfTheClicks)
{
  auto reversed = [](std::vector<OutlineVertex> o) {
    std::reverse(o.begin(), o.end());
    return o;
  };
  auto extent = [](const cAtom &element) {
    cBoundBox3D box;
    const_cast<cAtom &>(element).ExtentPoints(nullptr, box);
    return std::pair<float, float>{box.maxX - box.minX, box.maxZ - box.minZ};
  };
  const auto never = [](const std::string &, const std::string &) {
    ADD_FAILURE() << "asked";
    return 0;
  };
  // A worktop over a 100 x 60 rectangle: 105 x 65 from either order (95 x 55 from one of them).
  const std::vector<OutlineVertex> rectangle = {{0, 0, 0, 0}, {100, 0, 0, 0}, {100, 60, 0, 0}, {0, 60, 0, 0}};
  for (const auto &clicks : {rectangle, reversed(rectangle)}) {
    std::vector<OutlineVertex> outline = clicks;
    ASSERT_TRUE(OrientLinearOutline(2, outline, {}, never));
    std::unique_ptr<cAtom> worktop(BuildLinearFromOutline(2, outline, 90, 4, 2.5f, 0.5f, 1, ""));
    ASSERT_TRUE(worktop);
    const auto [w, d] = extent(*worktop);
    EXPECT_NEAR(w, 105, 1e-3);
    EXPECT_NEAR(d, 65, 1e-3);
  }
  // A plinth along the fronts of an L of cabinets (fronts 56 from the walls' faces, walls 25
  // thick behind them): 5 behind the fronts, towards the walls, from either order.
  const std::vector<cPlanSegment> walls = {{0, -12.5, 412.5, -12.5}, {412.5, -12.5, 412.5, 300}};
  const std::vector<OutlineVertex> fronts = {{0, 56, 0, 0}, {344, 56, 0, 0}, {344, 176, 0, 0}};
  EXPECT_EQ(RoomSideFromWalls(fronts, walls), 1);
  EXPECT_EQ(RoomSideFromWalls(reversed(fronts), walls), -1);
  EXPECT_EQ(RoomSideFromWalls(fronts, {}), 0);
  for (const auto &clicks : {fronts, reversed(fronts)}) {
    std::vector<OutlineVertex> outline = clicks;
    ASSERT_TRUE(OrientLinearOutline(1, outline, walls, never));
    std::unique_ptr<cAtom> plinth(BuildLinearFromOutline(1, outline, 10, 4, 0, 0.5f, 1, ""));
    ASSERT_TRUE(plinth);
    cBoundBox3D box;
    plinth->ExtentPoints(nullptr, box);
    EXPECT_NEAR(box.minZ, 51, 1e-3) << "the run along x, 5 behind its front";
    EXPECT_NEAR(box.maxX, 349, 1e-3) << "the run along z, 5 behind its front (x = 344)";
  }
  // Without walls the side is asked, with the directions of the first segment's two sides.
  std::vector<OutlineVertex> outline = fronts;
  std::string offered;
  EXPECT_TRUE(OrientLinearOutline(1, outline, {}, [&](const std::string &a, const std::string &b) {
    offered = a + " " + b;
    return 2;
  }));
  EXPECT_EQ(offered, "+Z -Z");
  EXPECT_EQ(outline[0].x, 344) << "the second side: walked the other way";
  EXPECT_EQ(outline[0].z, 176);
  outline = fronts;
  EXPECT_FALSE(OrientLinearOutline(1, outline, {}, [](const std::string &, const std::string &) { return 0; }));
  // Reversed walks keep each edge's Ctrl mark (on the edge's first point).
  std::vector<OutlineVertex> marked = {{0, 0, 0, 0}, {10, 0, 0x4000, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}};
  ReverseLinearOutline(marked, false);
  EXPECT_EQ(marked[1].flags, 0x4000) << "the edge (10, 10) -> (10, 0) is the marked one";
  EXPECT_EQ(marked[2].flags | marked[0].flags | marked[3].flags, 0);
}

TEST(KitchenSweep, OutlineExpandsBezierSpans)
{
  std::vector<cVertex3D> points = {{0, 5, 0, 0x2000, 0}, {100, 5, 0, 0, 0}, {100, 5, 100, 0, 0}, {200, 5, 100, 0, 0}};
  const std::vector<OutlineVertex> outline = OutlineOfPoints(points);
  ASSERT_EQ(outline.size(), 1u + 31u + 1u);
  EXPECT_EQ(outline[5].flags, 0x2000);
  EXPECT_FLOAT_EQ(outline.back().x, 200);
  EXPECT_TRUE(CheckSameAltitude(points, 0));
  points[2].y = 5.02f;
  EXPECT_FALSE(CheckSameAltitude(points, 0));
  EXPECT_TRUE(CheckSameAltitude(points, 2));
  EXPECT_FLOAT_EQ(DominantAltitude({{0, 3, 0}, {0, 7, 0}, {0, 7.0005f, 0}, {0, 3, 0}}), 3);
  EXPECT_FLOAT_EQ(DominantAltitude({{0, 3, 0}, {0, 7, 0}, {0, 7.0005f, 0}}), 7);
}

TEST(KitchenFiller, TwoAndFivePoints)
{
  std::vector<cVertex3D> two = {{0, 0, 0, 0x8000, 0}, {60, 90, 10, 0, 0}};
  std::unique_ptr<cAtom> rectangle(BuildFillerFromPoints(two));
  ASSERT_NE(dynamic_cast<cAtomPolyg3D *>(rectangle.get()), nullptr);
  ASSERT_EQ(two.size(), 4u);
  const float want[4][3] = {{60, 0, 10}, {60, 90, 10}, {0, 90, 0}, {0, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(two[i].x, want[i][0]);
    EXPECT_FLOAT_EQ(two[i].y, want[i][1]);
    EXPECT_FLOAT_EQ(two[i].z, want[i][2]);
    EXPECT_EQ(two[i].flags, i == 1 ? 0 : 0x8000);
  }
  std::vector<cVertex3D> same = {{1, 2, 3, 0, 0}, {1, 2, 3, 0, 0}};
  EXPECT_EQ(BuildFillerFromPoints(same), nullptr);

  // Angle filler: the line p0 -> p1 meets the vertical plane through p2, p3, p4 at X.
  std::vector<cVertex3D> five = {
      {0, 0, 0, 0, 0}, {50, 0, 0, 0, 0}, {100, 0, 40, 0, 0}, {100, 0, -40, 0, 0}, {100, 90, 0, 0, 0}};
  std::unique_ptr<cAtom> angle(BuildFillerFromPoints(five));
  auto *grid = dynamic_cast<cAtomGrid3D *>(angle.get());
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(five.size(), 5u);
  EXPECT_FLOAT_EQ(five[1].x, 100); // X
  EXPECT_FLOAT_EQ(five[1].z, 0);
  EXPECT_EQ(five[3].flags, 0x4000);
  EXPECT_FLOAT_EQ(five[4].y, 90);
  EXPECT_FLOAT_EQ(five[4].x, 50);
  // A line parallel to the plane builds nothing.
  std::vector<cVertex3D> parallel = {
      {0, 0, 0, 0, 0}, {0, 0, 50, 0, 0}, {100, 0, 40, 0, 0}, {100, 0, -40, 0, 0}, {100, 90, 0, 0, 0}};
  EXPECT_EQ(BuildFillerFromPoints(parallel), nullptr);
  std::vector<cVertex3D> three(3);
  EXPECT_EQ(BuildFillerFromPoints(three), nullptr);
}

TEST(KitchenNames, CutToThirtyWholeCharactersWithAccentsUpperCased)
{
  cAtomPolyg3D element;
  std::string reference;
  for (int i = 0; i < 40; ++i)
    reference += "\xc3\xa9"; // é
  NameKitchenElement(element, reference);
  std::string want;
  for (int i = 0; i < 30; ++i)
    want += "\xc3\x89"; // É
  EXPECT_EQ(std::string(element.Name()), want);
  NameKitchenElement(element, "plan de travail chêne");
  EXPECT_STREQ(element.Name(), "PLAN DE TRAVAIL CHÊNE");
  NameKitchenElement(element, "");
  EXPECT_EQ(element.Name(), nullptr);
}

// ---- the tool INI ---------------------------------------------------------------------------------

class KitchenIni : public ::testing::Test {
protected:
  void SetUp() override
  {
    oldFolder = ProgramFolder();
    SetProgramFolder(mdlt::testing::MakeTempDir("kitchen-program").string());
    userCopy = mdlt::ini::ResolveIniPaths(KitchenIniFile(), mdlt::ini::CurrentIniFolders()).write;
    std::filesystem::remove(userCopy);
  }
  void TearDown() override
  {
    std::filesystem::remove(userCopy);
    SetProgramFolder(oldFolder);
  }
  std::string Value(const char *key)
  {
    CIni ini;
    ini.Open(KitchenIniFile().c_str());
    ini.SetSection("KITCKEN");
    return ini.GetProfileString(key, "");
  }
  std::string oldFolder, userCopy;
};

TEST_F(KitchenIni, KeysWrittenAfterOkNothingAfterCancel)
{
  cFormsDouble forms;
  // Cancel: nothing written.
  std::string reference;
  float p = 0, q = 0, r = 0;
  EXPECT_FALSE(KitchenParams(202, reference, p, q, r, 0, 1));
  EXPECT_FALSE(std::filesystem::exists(userCopy));
  ASSERT_EQ(forms.asked.size(), 1u);
  EXPECT_EQ(forms.asked[0].title, "Plan de Travail.");
  EXPECT_EQ(forms.asked[0].format, "&Réference %24S;&Epaisseur %5f;&Débord %5f;&Chanfrein %5f;");
  // The defaults shown: 4c, 2.5c, 0.5c.
  EXPECT_FLOAT_EQ(p, 4);
  EXPECT_FLOAT_EQ(q, 2.5f);
  EXPECT_FLOAT_EQ(r, 0.5f);

  forms.form = [](const std::string &, const std::string &, const std::vector<DialogTarget> &targets) {
    *std::get<std::string *>(targets[0]) = "PT-60";
    *std::get<float *>(targets[1]) = 3.8f;
    *std::get<float *>(targets[2]) = 2;
    *std::get<float *>(targets[3]) = 0.75f;
    return true;
  };
  EXPECT_TRUE(KitchenParams(202, reference, p, q, r, 0, 1));
  EXPECT_EQ(Value("Ref-PTV"), "PT-60");
  EXPECT_EQ(Value("H-PTV"), "3.8");
  EXPECT_EQ(Value("R-PTV"), "2");
  EXPECT_EQ(Value("CHAMF-PTV"), "0.75");

  // The next worktop starts from them; variant 0 neither shows nor writes the chamfer.
  forms.form = [](const std::string &, const std::string &format, const std::vector<DialogTarget> &targets) {
    EXPECT_EQ(format, "&Réference %24S;&Epaisseur %5f;&Débord %5f;");
    EXPECT_EQ(*std::get<std::string *>(targets[0]), "PT-60");
    EXPECT_FLOAT_EQ(*std::get<float *>(targets[1]), 3.8f);
    *std::get<std::string *>(targets[0]) = ""; // an empty reference deletes its key
    return true;
  };
  reference.clear();
  EXPECT_TRUE(KitchenParams(2, reference, p, q, r, 0, 10));
  EXPECT_EQ(Value("Ref-PTV"), "");
  EXPECT_EQ(Value("CHAMF-PTV"), "0.75");

  // The ceiling joint: p is the ceiling height, the thickness and retreat are kept.
  forms.form = [](const std::string &title, const std::string &, const std::vector<DialogTarget> &targets) {
    EXPECT_EQ(title, "Raccord plafond.");
    *std::get<float *>(targets[1]) = 1.5f;
    return true;
  };
  reference.clear();
  EXPECT_TRUE(KitchenParams(11, reference, p, q, r, 265, 1));
  EXPECT_FLOAT_EQ(p, 265);
  EXPECT_FLOAT_EQ(r, 1.5f);
  EXPECT_EQ(Value("E-RacPlaf"), "1.5");
  EXPECT_EQ(Value("R-RacPlaf"), "2.5");

  // A cancelled plinth form writes nothing more.
  forms.form = nullptr;
  EXPECT_FALSE(KitchenParams(1, reference, p, q, r, 0, 1));
  EXPECT_EQ(Value("E-Socle"), "");
  // Families without parameters ask nothing.
  const size_t asked = forms.asked.size();
  EXPECT_FALSE(KitchenParams(13, reference, p, q, r, 0, 1));
  EXPECT_EQ(forms.asked.size(), asked);
}

} // namespace

// ---- on a view ----------------------------------------------------------------------------------

namespace {

class KitchenView : public KitchenIni {
protected:
  void SetPoints(std::initializer_list<cVertex3D> points)
  {
    view.points.count = 0;
    for (const cVertex3D &p : points)
      view.points.points[view.points.count++] = p;
  }
  std::vector<std::string> Boxes()
  {
    std::vector<std::string> texts;
    for (const auto &record : mdlt::MessageBoxLog())
      texts.push_back(record.request.text);
    mdlt::ClearMessageBoxLog();
    return texts;
  }
  cView3D view;
  cFormsDouble forms;
};

TEST_F(KitchenView, LinearEntriesCheckTheirPointsAndBuildAfterOk)
{
  mdlt::ClearMessageBoxLog();
  SetPoints({{0, 90, 0, 0, 0}});
  RunLinearEntry(view, 302);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Pas assez de points de constructions"});
  SetPoints({{0, 90, 0, 0, 0}, {100, 90.02f, 0, 0, 0}, {100, 90, 50, 0, 0}});
  RunLinearEntry(view, 2);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Les points de construction ne sont pas tous à la même altitude"});
  SetPoints({{0, 0.005f, 0, 0, 0}, {100, 0.005f, 0, 0, 0}});
  RunLinearEntry(view, 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Hauteur socle insuffisante"});
  EXPECT_TRUE(forms.asked.empty());

  // A cancelled form builds nothing and leaves the points.
  SetPoints({{0, 90, 0, 0, 0}, {100, 90, 0, 0, 0}, {100, 90, 50, 0, 0}});
  RunLinearEntry(view, 6);
  EXPECT_EQ(view.points.count, 3);
  EXPECT_EQ(view.MainList().First(), nullptr);
  ASSERT_EQ(forms.asked.size(), 1u);
  EXPECT_EQ(forms.asked[0].title, "Corniche.");

  // OK: the cornice at the head of the list, selected, named; the points gone. Without walls the
  // side of the profile is asked first, named by the directions of the first segment's sides.
  forms.asked.clear();
  forms.form = [](const std::string &title, const std::string &, const std::vector<DialogTarget> &targets) {
    if (title == "Côté de pose.")
      return true; // the first side, as offered
    *std::get<std::string *>(targets[0]) = "c-1";
    return true;
  };
  RunLinearEntry(view, 106);
  ASSERT_GE(forms.asked.size(), 2u);
  EXPECT_EQ(forms.asked[1].title, "Côté de pose.");
  EXPECT_NE(forms.asked[1].format.find("&+Z"), std::string::npos) << forms.asked[1].format;
  EXPECT_NE(forms.asked[1].format.find("&-Z"), std::string::npos) << forms.asked[1].format;
  cAtom *made = view.MainList().First();
  ASSERT_NE(dynamic_cast<cAtomGrid3D *>(made), nullptr);
  EXPECT_STREQ(made->Name(), "C-1");
  EXPECT_NE(made->selectionNumber, 0);
  EXPECT_EQ(view.points.count, 0);
  EXPECT_TRUE(Boxes().empty());

  // Fillers want 2 or 5 points.
  SetPoints({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}});
  RunLinearEntry(view, 107);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Please check points count (2 or 5)"});
  SetPoints({{0, 0, 0, 0, 0}, {60, 90, 0, 0, 0}});
  RunLinearEntry(view, 7);
  ASSERT_NE(dynamic_cast<cAtomPolyg3D *>(view.MainList().First()), nullptr);
  EXPECT_EQ(view.MainList().First()->classWord & 0xFF, 7u);
}

TEST_F(KitchenView, CabinetBodyFromOneOrTwoPoints)
{
  // Two points: the body spans them, a second point below giving a negative height.
  SetPoints({{10, 50, 0, 0, 0}, {70, -22, 56, 0, 0}});
  NewCabinetBody(view);
  auto *body = dynamic_cast<cAtomCorpus3D *>(view.MainList().First());
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->box.x, 60, 1e-4);
  EXPECT_NEAR(body->box.y, 72, 1e-4);
  EXPECT_NEAR(body->m_matrix.m[5], -72, 1e-4);
  EXPECT_NEAR(body->m_matrix.m[12], 10, 1e-4);
  EXPECT_FLOAT_EQ(LastCorpusHeight, -72);

  // One point: the size form offers the last size; 0, 0, 0 or cancel makes nothing.
  const size_t count = size_t(view.MainList().Count());
  std::vector<float> offered;
  forms.form = [&offered](const std::string &title, const std::string &, const std::vector<DialogTarget> &targets) {
    EXPECT_EQ(title, "Corpus");
    for (int i = 0; i < 3; ++i) {
      offered.push_back(*std::get<float *>(targets[size_t(i)]));
      *std::get<float *>(targets[size_t(i)]) = 0;
    }
    return true;
  };
  SetPoints({{0, 0, 0, 0, 0}});
  NewCabinetBody(view);
  EXPECT_EQ(offered, (std::vector<float>{60, -72, 56}));
  EXPECT_EQ(size_t(view.MainList().Count()), count);
  forms.form = [](const std::string &, const std::string &, const std::vector<DialogTarget> &targets) {
    *std::get<float *>(targets[0]) = 45;
    return true;
  };
  NewCabinetBody(view);
  ASSERT_EQ(size_t(view.MainList().Count()), count + 1);
  body = dynamic_cast<cAtomCorpus3D *>(view.MainList().First());
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->box.x, 45, 1e-4);
  // No point, or three: nothing.
  SetPoints({{0, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 2, 2, 0, 0}});
  NewCabinetBody(view);
  EXPECT_EQ(size_t(view.MainList().Count()), count + 1);

  // Without an active 3D view the tool says so.
  mdlt::ClearMessageBoxLog();
  KitchenToolCommand(2);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Une vue 3D est nécessaire"});

  // The view's own command (Ctrl+K) builds in that view, active or not.
  const View3DKitchenToolFn previous = SetView3DKitchenTool({});
  const auto previousEditor = SetCorpusEditor({});
  InstallKitchenTools();
  SetPoints({{0, 0, 0, 0, 0}});
  EXPECT_TRUE(RunView3DKitchenTool(view, 2));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(size_t(view.MainList().Count()), count + 2);
  SetView3DKitchenTool(previous);
  SetCorpusEditor(previousEditor);
}

// With a working plane turned about the vertical, two points give the size in the plane's frame,
// and the body stands along the plane's axes from the first point.
TEST_F(KitchenView, CabinetBodyFromTwoPointsFollowsTheWorkingPlane)
{
  const double turn = 0.5;
  Matrix3DIdentity(view.points.axes);
  Matrix3DRotateY(view.points.axes, turn);
  Matrix3DIdentity(view.points.placement);
  Matrix3DRotateY(view.points.placement, -turn);
  view.points.frameSet = true;
  const cVector3D p0{10, 5, -20};
  cVector3D span{60, 72, 56}; // in the plane's frame
  Matrix3DTransformPoint(view.points.axes, span);
  SetPoints({{p0.x, p0.y, p0.z, 0, 0}, {p0.x + span.x, p0.y + span.y, p0.z + span.z, 0, 0}});
  NewCabinetBody(view);
  view.points.frameSet = false;
  auto *body = dynamic_cast<cAtomCorpus3D *>(view.MainList().First());
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->box.x, 60, 1e-3);
  EXPECT_NEAR(body->box.y, 72, 1e-3);
  EXPECT_NEAR(body->box.z, 56, 1e-3);
  // The body's unit corners land on the first point and on the second one; its width runs along
  // the plane's x axis.
  struct Corner {
    cVector3D unit, world;
  };
  cVector3D alongX{60, 0, 0};
  Matrix3DTransformPoint(view.points.axes, alongX);
  const Corner corners[] = {{{0, 0, 0}, p0},
                            {{1, 1, 1}, {p0.x + span.x, p0.y + span.y, p0.z + span.z}},
                            {{1, 0, 0}, {p0.x + alongX.x, p0.y + alongX.y, p0.z + alongX.z}}};
  for (const Corner &c : corners) {
    cVector3D q = c.unit;
    Matrix3DTransformPoint(body->m_matrix, q);
    EXPECT_NEAR(q.x, c.world.x, 1e-3) << c.unit.x << c.unit.y << c.unit.z;
    EXPECT_NEAR(q.y, c.world.y, 1e-3) << c.unit.x << c.unit.y << c.unit.z;
    EXPECT_NEAR(q.z, c.world.z, 1e-3) << c.unit.x << c.unit.y << c.unit.z;
  }
  EXPECT_FLOAT_EQ(LastCorpusWidth, 60);
}

} // namespace

namespace {

TEST_F(KitchenView, ExportableMarksTheSelectedElement)
{
  auto *box = new cAtomPolyg3D;
  box->SetName("caisson", true);
  box->classWord = 0x20000005;
  view.MainList().Append(box);
  box->Select(true);
  std::string offered;
  forms.form = [&offered](const std::string &title, const std::string &, const std::vector<DialogTarget> &targets) {
    EXPECT_EQ(title, "Objet exportable devis.");
    offered = *std::get<std::string *>(targets[0]);
    *std::get<std::string *>(targets[0]) = "meuble évier";
    return true;
  };
  RunLinearEntry(view, 12);
  EXPECT_EQ(offered, "CAISSON");
  EXPECT_STREQ(box->Name(), "MEUBLE ÉVIER");
  EXPECT_EQ(box->classWord, 0x5u);
  cIniAtom ini(box);
  ini.SetSection("0");
  EXPECT_EQ(ini.GetProfileString("Library", ""), "*user*");
  EXPECT_EQ(Value("Ref-Exportable"), "meuble évier");
}

TEST(KitchenMenu, IconsRegisteredForEveryEntry)
{
  MenuIconTable.clear();
  MenuIconTable[302] = "old";
  RegisterLinearMenuIcons();
  EXPECT_EQ(MenuIconTable.size(), 18u);
  EXPECT_EQ(MenuIconTable[302], std::string("f\x00\x05\x0b\x05\x0b\x05\x0c\x07\x0c\x0a\x0b\x0c\x00\x0c", 15));
  EXPECT_EQ(MenuIconTable[12], std::string("g\x24\xe7"));
  EXPECT_EQ(MenuIconTable[13], std::string("g\x97\xe8"));
  MenuIconTable.clear();
}

} // namespace
