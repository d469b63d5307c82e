// The polygon-partition kit: parts convex, covering the outline exactly, ids kept, and as few parts
// as CGAL's optimal convex partition finds on the same outline.
#include "ConvexPartition.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>

namespace {

using Polygon = cPartitionPolygon;

// A point's id is its place in the list. ExpectPartition relies on this when it uses the id of a
// part's point as an index into the outline.
Polygon FromXY(const std::vector<std::pair<double, double>> &xy)
{
  Polygon p;
  for (size_t i = 0; i < xy.size(); ++i)
    p.push_back({xy[i].first, xy[i].second, int(i)});
  return p;
}

// A star-shaped outline: increasing angles, radii between 1 and 10.
Polygon RandomStar(unsigned seed, int n)
{
  // The seed and n alone decide the outline, so a failing "star 7" can be built again from its
  // name.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> radius(1, 10), jitter(0.1, 0.9);
  const double step = 2 * std::acos(-1.0) / n;
  Polygon p;
  for (int i = 0; i < n; ++i) {
    // Each point stays inside its own sector, 0.1 to 0.9 of a step from its start, so the angles
    // strictly increase and neighbours lie 0.2 to 1.8 steps apart. With the smallest n used here,
    // 6, that is at most 108 degrees. Being below 180, it keeps the origin inside and the outline
    // free of crossings.
    const double angle = (i + jitter(random)) * step, r = radius(random);
    p.push_back({std::round(r * std::cos(angle) * 1000) / 1000, std::round(r * std::sin(angle) * 1000) / 1000, i});
  }
  return p;
}

// A comb: a base bar with `teeth` teeth standing up from it.
Polygon Comb(int teeth)
{
  // With 4 teeth the bar is 7 wide, and the teeth stand on 0-1, 2-3, 4-5 and 6-7. The loop goes
  // from right to left, and a comb has 4 * teeth points.
  std::vector<std::pair<double, double>> xy{{0, 0}, {2.0 * teeth - 1, 0}};
  for (int t = teeth - 1; t >= 0; --t) {
    xy.push_back({2.0 * t + 1, 3});
    xy.push_back({2.0 * t, 3});
    // The leftmost tooth has no gap after it: from (0, 3) the closing edge drops straight to (0,
    // 0).
    if (t > 0) {
      xy.push_back({2.0 * t, 1});
      xy.push_back({2.0 * t - 1, 1});
    }
  }
  // The comb above runs clockwise through the teeth: rebuild counter-clockwise.
  Polygon p = FromXY(xy);
  MakeCounterClockwise(p);
  return p;
}

// Counts the edges crossed by a ray from the point toward +x; an odd count means inside. Comparing
// both ends with the same strict test counts a corner at the ray's height once and skips
// horizontal edges, which would divide by zero.
bool PointInside(const Polygon &p, double x, double y)
{
  bool inside = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
      inside = !inside;
  return inside;
}

// Convex, counter-clockwise parts made of outline points, whose areas add up to the outline's and
// whose edges run inside it; every outline point in some part.
void ExpectPartition(const Polygon &outline, const std::vector<Polygon> &parts)
{
  const double area = PartitionSignedArea2(outline);
  double sum = 0;
  std::set<int> seen;
  for (const Polygon &part : parts) {
    ASSERT_GE(part.size(), 3u);
    sum += PartitionSignedArea2(part);
    for (size_t i = 0; i < part.size(); ++i) {
      // The turn is the cross product of the edges ab and bc. A straight point gives 0, as (0, 0),
      // (1, 0), (2, 0) does, so the small negative tolerance accepts it along with rounding.
      const cPartitionPoint &a = part[i], &b = part[(i + 1) % part.size()], &c = part[(i + 2) % part.size()];
      const double turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
      EXPECT_GE(turn, -1e-9) << "a part turns right at id " << b.id;
      // The range is asserted first because the id indexes the outline just below.
      ASSERT_GE(a.id, 0);
      ASSERT_LT(size_t(a.id), outline.size());
      EXPECT_EQ(outline[size_t(a.id)].x, a.x);
      EXPECT_EQ(outline[size_t(a.id)].y, a.y);
      seen.insert(a.id);
      // A point just inside the part next to the middle of each edge lies inside the outline.
      const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2, ex = b.x - a.x, ey = b.y - a.y;
      const double length = std::hypot(ex, ey);
      // The inside of a counter-clockwise part is on the left of its edges, so the step goes along
      // (-ey, ex). For the edge (0, 0) to (1, 0) the tested point is (0.5, 1e-7).
      EXPECT_TRUE(PointInside(outline, mx - 1e-7 * ey / length, my + 1e-7 * ex / length));
    }
  }
  // An overlap between parts would raise the sum and a gap would lower it.
  EXPECT_NEAR(sum, area, 1e-9 * std::fabs(area));
  EXPECT_EQ(seen.size(), outline.size());
}

// The number of parts of CGAL's optimal convex partition (the test-only oracle program).
int CgalPartCount(const Polygon &outline)
{
  const auto folder = mdlt::testing::MakeTempDir("cgal_partition");
  const auto input = folder / "outline.txt";
  {
    // The block ends the stream's life, which flushes and closes the file before the program reads
    // it.
    std::ofstream out(input);
    // 17 significant digits bring a double back exactly, so both sides partition the same outline.
    out.precision(17);
    out << outline.size() << "\n";
    for (const cPartitionPoint &p : outline)
      out << p.x << " " << p.y << "\n";
  }
  const std::string command = std::string("'") + MDLT_CGAL_PARTITION + "' < '" + input.string() + "'";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return -1;
  char line[64] = {};
  // Only the first line of output is read, as the count. Without a pipe or any output the result
  // is -1, which no part count equals, so the comparison fails.
  const bool read = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  return read ? std::atoi(line) : -1;
}

struct NamedOutline {
  std::string name;
  Polygon outline;
};

std::vector<NamedOutline> Outlines()
{
  std::vector<NamedOutline> cases{
      {"triangle", FromXY({{0, 0}, {4, 0}, {1, 3}})},
      {"square", FromXY({{0, 0}, {1, 0}, {1, 1}, {0, 1}})},
      {"L", FromXY({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})},
      {"U", FromXY({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}})},
      {"arrow", FromXY({{0, 0}, {4, 2}, {0, 4}, {1, 2}})},
      {"five-point star",
       FromXY({{0, 3}, {-0.7, 1}, {-2.9, 0.9}, {-1.1, -0.4}, {-1.8, -2.4}, {0, -1.2}, {1.8, -2.4}, {1.1, -0.4},
               {2.9, 0.9}, {0.7, 1}})},
      {"comb of 4", Comb(4)},
      {"comb of 7", Comb(7)},
      // Straight points on the edges: kept in the part that holds their edge.
      {"square with edge points", FromXY({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}})},
      {"L with edge points", FromXY({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 1}})},
  };
  // The sizes run from 6 points (seed 20) to 25 (seed 19).
  for (unsigned seed = 1; seed <= 24; ++seed)
    cases.push_back({"star " + std::to_string(seed), RandomStar(seed, 6 + int(seed % 20))});
  return cases;
}

TEST(ConvexPartitionTest, OptimalPartsAreConvexCoverTheOutlineAndMatchCgalsCount)
{
  for (const NamedOutline &c : Outlines()) {
    SCOPED_TRACE(c.name);
    std::vector<Polygon> parts;
    ASSERT_TRUE(OptimalConvexPartition(c.outline, parts));
    ExpectPartition(c.outline, parts);
    // Only the counts are compared, since an outline can have several different partitions with
    // the fewest parts.
    EXPECT_EQ(int(parts.size()), CgalPartCount(c.outline));
  }
}

TEST(ConvexPartitionTest, HertelMehlhornPartsAreConvexAndAtMostFourTimesTheFewest)
{
  for (const NamedOutline &c : Outlines()) {
    SCOPED_TRACE(c.name);
    std::vector<Polygon> optimal, parts;
    ASSERT_TRUE(OptimalConvexPartition(c.outline, optimal));
    ASSERT_TRUE(HertelMehlhornPartition(c.outline, parts));
    ExpectPartition(c.outline, parts);
    // The optimal count serves as the lower bound here, so this test needs no outside program.
    EXPECT_GE(parts.size(), optimal.size());
    EXPECT_LE(parts.size(), 4 * optimal.size());
  }
}

// Counts that can be checked by hand: the L has one inward corner, (1, 1), and needs one cut; the
// U has two, (2, 1) and (1, 1), and needs two cuts.
TEST(ConvexPartitionTest, KnownCounts)
{
  const struct {
    Polygon outline;
    size_t parts;
  } cases[] = {
      {FromXY({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 1},
      {FromXY({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), 2},
      {FromXY({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}), 3},
  };
  for (const auto &c : cases) {
    std::vector<Polygon> parts;
    ASSERT_TRUE(OptimalConvexPartition(c.outline, parts));
    EXPECT_EQ(parts.size(), c.parts);
  }
}

TEST(ConvexPartitionTest, RefusedOutlines)
{
  const double nan = std::nan("");
  const struct {
    std::string name;
    Polygon outline;
  } cases[] = {
      {"two points", FromXY({{0, 0}, {1, 0}})},
      {"all on one line", FromXY({{0, 0}, {1, 0}, {2, 0}, {3, 0}})},
      {"one point repeated", FromXY({{1, 1}, {1, 1}, {1, 1}})},
      {"clockwise", FromXY({{0, 0}, {0, 1}, {1, 1}, {1, 0}})},
      {"not a number", FromXY({{0, 0}, {1, 0}, {nan, 1}})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Polygon> parts;
    EXPECT_FALSE(OptimalConvexPartition(c.outline, parts));
    EXPECT_FALSE(HertelMehlhornPartition(c.outline, parts));
    // A refusal leaves the output empty for both methods. Clockwise outlines are refused too, not
    // turned, so a caller has to run MakeCounterClockwise first.
    EXPECT_TRUE(parts.empty());
  }
  // Too long for the optimal partition, fine for the other.
  Polygon long_;
  // One point more than the limit, spread evenly on the unit circle. The outline is convex, so the
  // other method must return it as a single part.
  for (int i = 0; i < int(kOptimalPartitionMaxPoints) + 1; ++i) {
    const double a = 2 * std::acos(-1.0) * i / (kOptimalPartitionMaxPoints + 1);
    long_.push_back({std::cos(a), std::sin(a), i});
  }
  std::vector<Polygon> parts;
  EXPECT_FALSE(OptimalConvexPartition(long_, parts));
  EXPECT_TRUE(HertelMehlhornPartition(long_, parts));
  EXPECT_EQ(parts.size(), 1u);
}

TEST(ConvexPartitionTest, MakeCounterClockwiseReversesOnlyClockwiseOutlines)
{
  Polygon clockwise = FromXY({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  MakeCounterClockwise(clockwise);
  EXPECT_GT(PartitionSignedArea2(clockwise), 0);
  // The ids travel with their points: the reversed list starts with the former last point, id 3.
  EXPECT_EQ(clockwise.front().id, 3);
  Polygon counter = FromXY({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  MakeCounterClockwise(counter);
  EXPECT_EQ(counter.front().id, 0);
}

} // namespace
