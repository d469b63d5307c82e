// The contact move: the pair search against a brute-force double reference (vertex-face both ways
// and edge-edge) on small closed meshes, the time limit with a fake clock, and whole runs over
// boxes of a page list: a wall ahead, moving away, huge coordinates and a capture that lost triangles.
#include "ContactMove.h"

#include "DrawModes.h"
#include "MessageBox.h"
#include "Page3DDemoScene.h"
#include "ProgramSettings.h"
#include "SceneTestSupport.h"
#include "cAtomList.h"
#include "cGlTrapTriangle.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Point = std::array<double, 3>;
using Triangle = std::array<Point, 3>;

// The 12 triangles of the box [lo, hi], turning counter-clockwise seen from outside (as the
// studio's solids draw them: a face's normal points out).
std::vector<Triangle> BoxMesh(Point lo, Point hi)
{
  std::vector<Point> c;
  for (int i = 0; i < 8; ++i)
    c.push_back({(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<Triangle> out;
  for (const auto &f : faces) {
    out.push_back({c[f[0]], c[f[1]], c[f[2]]});
    out.push_back({c[f[0]], c[f[2]], c[f[3]]});
  }
  return out;
}

// The 4 triangles of a tetrahedron.
std::vector<Triangle> Tetrahedron(const std::array<Point, 4> &p)
{
  return {{p[0], p[1], p[2]}, {p[0], p[1], p[3]}, {p[0], p[2], p[3]}, {p[1], p[2], p[3]}};
}

std::vector<cContactTriangle> ForSearch(const std::vector<Triangle> &mesh, double scale)
{
  std::vector<cContactTriangle> out;
  for (const Triangle &t : mesh) {
    float v[3][3];
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        v[i][k] = float(t[i][k]);
    cContactTriangle c;
    if (MakeContactTriangle(v[0], v[1], v[2], scale, c))
      out.push_back(c);
  }
  return out;
}

// Where the ray from p along `sign` x meets the triangle: its parameter, or infinity.
double RayX(const Point &p, double sign, const Triangle &t)
{
  // Barycentric coordinates of (p.y, p.z) in the projected triangle.
  const double y0 = t[0][1], z0 = t[0][2];
  const double a = t[1][1] - y0, b = t[2][1] - y0, c = t[1][2] - z0, d = t[2][2] - z0;
  const double det = a * d - b * c;
  if (std::fabs(det) < 1e-12)
    return INFINITY;
  const double py = p[1] - y0, pz = p[2] - z0;
  const double u = (py * d - b * pz) / det, v = (a * pz - py * c) / det;
  if (u < -1e-12 || v < -1e-12 || u + v > 1 + 1e-12)
    return INFINITY;
  const double x = t[0][0] + u * (t[1][0] - t[0][0]) + v * (t[2][0] - t[0][0]);
  return (x - p[0]) * sign;
}

// The least positive distance the moving mesh travels along +x before it touches the obstacle.
double Reference(const std::vector<Triangle> &moving, const std::vector<Triangle> &obstacle)
{
  double best = INFINITY;
  const auto keep = [&](double t) {
    if (t > 1e-7 && t < best)
      best = t;
  };
  for (const Triangle &c : moving)
    for (const Triangle &w : obstacle) {
      for (const Point &p : c)
        keep(RayX(p, 1, w));
      for (const Point &p : w)
        keep(RayX(p, -1, c));
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          const Point &p1 = c[i], &p2 = c[(i + 1) % 3], &q1 = w[j], &q2 = w[(j + 1) % 3];
          // p1 + s (p2 - p1) and q1 + r (q2 - q1) across the move (y, z).
          const double a = p2[1] - p1[1], b = -(q2[1] - q1[1]), e = q1[1] - p1[1];
          const double cc = p2[2] - p1[2], d = -(q2[2] - q1[2]), f = q1[2] - p1[2];
          const double det = a * d - b * cc;
          if (std::fabs(det) < 1e-12)
            continue;
          const double s = (e * d - b * f) / det, r = (a * f - e * cc) / det;
          if (s < 0 || s > 1 || r < 0 || r > 1)
            continue;
          keep((q1[0] + r * (q2[0] - q1[0])) - (p1[0] + s * (p2[0] - p1[0])));
        }
    }
  return best;
}

int64_t Never() { return 0; }

TEST(ContactSearch, MatchesTheBruteForceReference)
{
  const double scale = 1e5;
  struct Case {
    const char *name;
    std::vector<Triangle> moving, obstacle;
    double touching = -1; // the answer when faces touch (the reference sees positive gaps only)
  };
  std::vector<Case> cases = {
      {"wall 10 ahead", BoxMesh({0, 0, 0}, {2, 2, 2}), BoxMesh({12, -5, -5}, {13, 5, 5})},
      {"wall behind", BoxMesh({0, 0, 0}, {2, 2, 2}), BoxMesh({-3, -5, -5}, {-1, 5, 5})},
      // Against a face ahead: a contact at 0, where the move went on into the obstacle to its far
      // face; against one behind: no contact.
      {"touching faces", BoxMesh({0, 0, 0}, {2, 2, 2}), BoxMesh({2, 0, 0}, {3, 2, 2}), 0},
      {"touching behind", BoxMesh({0, 0, 0}, {2, 2, 2}), BoxMesh({-1, 0, 0}, {0, 2, 2}), INFINITY},
      {"tilted face ahead", BoxMesh({0, 0, 0}, {1, 1, 1}),
       Tetrahedron({Point{5, -2, -2}, Point{9, 3, -2}, Point{6, -2, 4}, Point{12, 3, 4}})},
      {"apex into a face", Tetrahedron({Point{0, 0, 0}, Point{-1, 1, 0}, Point{-1, 0, 1}, Point{3, 0.4, 0.3}}),
       BoxMesh({7, -1, -1}, {8, 2, 2})},
  };
  // Random tetrahedra, some ahead, some aside, some overlapping in x.
  std::mt19937 random(47);
  std::uniform_real_distribution<double> u(-3, 3);
  const auto tetra = [&](double dx) {
    std::array<Point, 4> p;
    for (Point &q : p)
      q = {u(random) + dx, u(random), u(random)};
    return Tetrahedron(p);
  };
  for (int i = 0; i < 20; ++i)
    cases.push_back({"random", tetra(0), tetra(4 + i % 5)});
  // A field of 300 small tetrahedra ahead of a box: the obstacles spread over many cells of the
  // search's grid across the move.
  std::uniform_real_distribution<double> field(-8, 8), depth(3, 30), small(-0.8, 0.8);
  std::vector<Triangle> scattered;
  for (int i = 0; i < 300; ++i) {
    const Point at{depth(random), field(random), field(random)};
    std::array<Point, 4> p;
    for (Point &q : p)
      q = {at[0] + small(random), at[1] + small(random), at[2] + small(random)};
    for (const Triangle &t : Tetrahedron(p))
      scattered.push_back(t);
  }
  for (const Point &lo : {Point{-2, -1, -1}, Point{-2, 3, -5}, Point{-2, -7, 6}})
    cases.push_back({"field", BoxMesh(lo, {lo[0] + 2, lo[1] + 1.5, lo[2] + 1.5}), scattered});
  int found = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    const double expected = c.touching >= 0 ? c.touching : Reference(c.moving, c.obstacle);
    const cContactSearch search = SearchContact(ForSearch(c.moving, scale), ForSearch(c.obstacle, scale), scale, Never);
    EXPECT_FALSE(search.aborted);
    if (std::isinf(expected)) {
      EXPECT_GE(search.best, 1e30f) << c.name << " " << i;
    } else {
      ++found;
      EXPECT_NEAR(search.best, expected, 1e-3 * std::max(1.0, expected)) << c.name << " " << i;
    }
  }
  EXPECT_GT(found, 10) << "the random cases must mostly meet";
}

// Touching projections are no contact, a gap of exactly 0 is one; the integer grid follows the scale.
TEST(ContactSearch, EdgesAndScale)
{
  const float a[3][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // x = 0, across the move
  const float b[3][3] = {{5, 0, 0}, {5, 1, 0}, {5, 0, -1}}; // shares only the edge z = 0
  cContactTriangle c, w;
  ASSERT_TRUE(MakeContactTriangle(a[0], a[1], a[2], 1e5, c));
  ASSERT_TRUE(MakeContactTriangle(b[0], b[1], b[2], 1e5, w));
  EXPECT_EQ(TriangleContactGap(c, w, 1e32f, 1e5), 1e32f);
  // Overlapping by 5e-5 in z: seen at 1e5 per unit, not at 1e4.
  const float o[3][3] = {{5, 0, 0.00005f}, {5, 1, 0.00005f}, {5, 0, -1}};
  ASSERT_TRUE(MakeContactTriangle(o[0], o[1], o[2], 1e5, w));
  EXPECT_NEAR(TriangleContactGap(c, w, 1e32f, 1e5), 5, 1e-4);
  EXPECT_EQ(TriangleContactGap(c, w, 1e32f, 1e4), 1e32f);
  const float touching[3][3] = {{0, 0, 0.5f}, {0, 1, 0.5f}, {0, 0, -1}};
  ASSERT_TRUE(MakeContactTriangle(touching[0], touching[1], touching[2], 1e5, w));
  EXPECT_EQ(TriangleContactGap(c, w, 1e32f, 1e5), 0);
  // Faces along the move, degenerate faces, and coordinates the integer grid cannot hold take no part.
  const float along[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_FALSE(MakeContactTriangle(along[0], along[1], along[2], 1e5, w));
  const float huge[3][3] = {{0, 0, 0}, {0, 3e15f, 0}, {0, 0, 1}};
  EXPECT_FALSE(MakeContactTriangle(huge[0], huge[1], huge[2], 1e5, w));
  const float bad[3][3] = {{0, 0, 0}, {0, NAN, 0}, {0, 0, 1}};
  EXPECT_FALSE(MakeContactTriangle(bad[0], bad[1], bad[2], 1e5, w));
}

// The clock is read after every 1000 moving triangles, then every 2000 while checks come sooner
// than 200 ms; past 4000 ms the search stops with what it found.
TEST(ContactSearch, TimeLimitWithAFakeClock)
{
  std::vector<cContactTriangle> moving;
  const float a[3] = {0, 0, 0}, b[3] = {0, 0.5f, 0}, c[3] = {0, 0, 0.5f};
  cContactTriangle t;
  ASSERT_TRUE(MakeContactTriangle(a, b, c, 1e5, t));
  moving.assign(3001, t);
  // A leaning wall (x = 7 + y), whose nearest corner lies nearer than the contact at 7: no moving
  // triangle can be left out once the contact is known, and every one is looked at.
  const float w0[3] = {6, -1, -1}, w1[3] = {9, 2, -1}, w2[3] = {6, -1, 2};
  cContactTriangle wall;
  ASSERT_TRUE(MakeContactTriangle(w0, w1, w2, 1e5, wall));

  struct Run {
    std::vector<int64_t> times;
    int reads;
    bool aborted;
  };
  for (const Run &r : {Run{{0, 100, 100, 100}, 2, false},  // quick: the interval doubles, one more read
                       Run{{0, 300, 600, 900}, 3, false},  // slow: it stays at 1000
                       Run{{0, 4001, 9999}, 2, true}}) {   // past the limit: stopped, the best kept
    int reads = 0;
    const cContactClock clock = [&] { return r.times[std::min<size_t>(reads++, r.times.size() - 1)]; };
    const cContactSearch search = SearchContact(moving, {wall}, 1e5, clock);
    EXPECT_EQ(reads, r.reads);
    EXPECT_EQ(search.aborted, r.aborted);
    EXPECT_NEAR(search.best, 7, 1e-4);
  }
}

// ---- whole runs over a page list ------------------------------------------------------------------

class ContactMoveRun : public ::testing::Test {
protected:
  void SetUp() override
  {
    scenetest::RegisterKinds();
    RegisterOglDrawModes();
    settings = ProgramSettings();
    mdlt::ClearMessageBoxLog();
  }
  void TearDown() override
  {
    ProgramSettings() = settings;
    TriangleTrap().Pool().maxPages = SIZE_MAX;
  }
  cAtomBox *AddBox(double sx, double sy, double sz, double tx, double ty, double tz, bool selected)
  {
    auto *box = new cAtomBox;
    box->m_matrix = scenetest::Placement(sx, sy, sz, tx, ty, tz);
    list.Append(box);
    box->Select(selected);
    return box;
  }
  cProgramSettings settings;
  cAtomList list;
};

TEST_F(ContactMoveRun, BoxMovesUpToTheWallAndNotAway)
{
  AddBox(2, 2, 2, 0, 0, 0, true);
  AddBox(1, 10, 10, 12, -4, -4, false); // the wall, 10 ahead in x
  AddBox(1, 1, 1, 5, 50, 0, false);     // aside: not a candidate
  const int32_t mode = CurrentDrawMode;
  for (int units : {1, 2}) {
    ProgramSettings().units = units;
    cVector3D result;
    ASSERT_TRUE(ContactMoveSelection(list, cVector3D{1, 0, 0}, result)) << units;
    EXPECT_NEAR(result.x, 10, 1e-3);
    EXPECT_NEAR(result.y, 0, 1e-6);
    EXPECT_EQ(CurrentDrawMode, mode) << "the drawing mode comes back";
    // Moving along a slant: the distance is the length along the slant to the contact.
    ASSERT_TRUE(ContactMoveSelection(list, cVector3D{3, 0, 1}, result));
    EXPECT_NEAR(result.x, 10, 1e-3);
    EXPECT_NEAR(result.z, 10.0f / 3, 1e-3);
  }
  cVector3D result{9, 9, 9};
  EXPECT_FALSE(ContactMoveSelection(list, cVector3D{-1, 0, 0}, result)) << "nothing behind";
  EXPECT_EQ(result.x, 0);
  // Once against the wall, the next move toward it stays there (it went through to the wall's
  // far face, into the wall).
  list.First()->Transform3D(scenetest::Placement(1, 1, 1, 10, 0, 0));
  result = {9, 9, 9};
  ASSERT_TRUE(ContactMoveSelection(list, cVector3D{1, 0, 0}, result));
  EXPECT_EQ(result.x, 0);
  EXPECT_EQ(result.y, 0);
  EXPECT_EQ(result.z, 0);
}

TEST_F(ContactMoveRun, HugeCoordinatesAndLostTrianglesMoveNothing)
{
  AddBox(2, 2, 2, 0, 0, 0, true);
  AddBox(1, 1e30, 1e30, 12, -5e29, -5e29, false); // beyond the integer grid: skipped, no exception
  cVector3D result;
  EXPECT_NO_THROW(EXPECT_FALSE(ContactMoveSelection(list, cVector3D{1, 0, 0}, result)));

  AddBox(1, 10, 10, 20, -4, -4, false);
  ASSERT_TRUE(ContactMoveSelection(list, cVector3D{1, 0, 0}, result));
  EXPECT_NEAR(result.x, 18, 1e-3);

  // A capture that lost triangles could let the selection pass through: nothing moves, the user is told.
  TriangleTrap().Pool().maxPages = 0;
  cCollide1 collide(list, cVector3D{1, 0, 0});
  EXPECT_FALSE(collide.Run());
  EXPECT_TRUE(collide.incomplete);
  EXPECT_EQ(collide.move.x, 0);
  const auto log = mdlt::MessageBoxLog();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().request.text.find("nothing was moved"), std::string::npos);
}

} // namespace
