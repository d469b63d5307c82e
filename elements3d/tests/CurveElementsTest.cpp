// The Bezier and spline elements LBEZIER3D, SBEZIER3D, LSPLINE3D and SSPLINE3D: what each sends
// per mode, their builders, their records (hostile ones included) and the spline surface's cache.
#include "PointElementTestSupport.h"

#include "CurveElementServices.h"
#include "cAtomList.h"
#include "cAtomPolygBezier3D.h"
#include "cAtomSplineLine3D.h"
#include "cAtomSurfBezier3D.h"
#include "cAtomSurfSpline3D.h"
#include "cMemArc.h"

#include <climits>
#include <cstring>

using namespace pointtest;
using elemtest::cModeScope;
using elemtest::LoadRecord;
using elemtest::SaveRecord;

namespace {

// Builds curve and surface elements from small point lists, draws them into a trap that logs the
// drawing calls, and compares the log, the element's fields or its saved bytes. Drawn does one
// draw in a chosen mode and returns the logged sequence. The record tests save an element, patch
// bytes at offsets worked out from the record's layout and load it again, for which the element
// kinds must be registered first. The dialog hooks are shared by the whole program, so a test that
// installs one puts the old one back.
constexpr int kShaded = 7, kOutline = 0, kSelection = 4;

void Register()
{
  // The static initialiser runs the registration once, however many tests call this and in
  // whatever order they run.
  static const bool registered = (RegisterElements3D(), true);
  (void)registered;
}

std::string Drawn(cAtom &element, int mode, cSequenceTrap &trap, uint32_t flags = 0)
{
  // Tests reuse one trap for many draws; without the clear the returned sequence and the counts
  // would include earlier ones.
  trap.Clear();
  cModeScope scope(mode, trap);
  element.Draw(flags);
  return trap.Sequence();
}

// A grid of rows x columns points, the first point of the second row flagged as the row break.
std::vector<cVertex3D> Grid(int rows, int columns, int breakAt = -1)
{
  std::vector<cVertex3D> points;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      points.push_back(V(float(c), float(r), float((c * r) % 3)));
  // By default the break goes on index `columns`, the first point of the second row. An index at
  // or past the end sets no flag, which is also what a single row gets.
  const int at = breakAt < 0 ? columns : breakAt;
  if (at < int(points.size()))
    points[size_t(at)].flags = kVertexContourStart;
  return points;
}

std::unique_ptr<cAtomSurfBezier3D> Surface(int rows, int columns)
{
  // The builder takes the row length from the break that Grid sets. The result is null unless both
  // sides are 2 to 9, and several callers use it unchecked, so keep within that range.
  const std::vector<cVertex3D> g = Grid(rows, columns);
  return std::unique_ptr<cAtomSurfBezier3D>(cAtomSurfBezier3D::CreateFromRows(int32_t(g.size()), g.data()));
}

std::unique_ptr<cAtomSplineLine3D> Spline(std::vector<cVertex3D> points, int32_t flags = 0, bool periodic = false)
{
  // The order is the point count capped at 4, so three points give order 3. The mode flags are set
  // afterwards because Create does not take them, and a refused list is passed on as null.
  std::unique_ptr<cAtomSplineLine3D> line(cAtomSplineLine3D::Create(
      periodic, std::min<int32_t>(int32_t(points.size()), 4), int32_t(points.size()), points.data()));
  if (line)
    line->flags = flags;
  return line;
}

// Construction points at the given places.
void Add(cConstruct3D &set, float x, float y, float z)
{
  cVector3D p{x, y, z};
  set.AddPoint(0, p, false, false);
}

// Returns how many bytes lie between the version byte and the end of the record, not a position
// from the start. A 2 x 3 grid gives 6 * 12 + 1 + 20 = 93.
size_t SurfaceHeaderEnd(cAtomSurfBezier3D &surface)
{
  // The points close the record: 12 bytes each after version, 5 int32 fields.
  return surface.points.size() * 12 + 1 + 5 * 4;
}

} // namespace

// ---- LBEZIER3D -------------------------------------------------------------------------------------

TEST(BezierPolygon, SendsTenStepsPerDegreeAndTheEndPointOnlyWhenOpen)
{
  // Three points are degree 2, so 20 steps plus the end point make V21. When the last control
  // point repeats the first, the end point would only double the start, and V20 is left.
  struct Case {
    std::vector<cVertex3D> points;
    const char *sequence;
  } cases[] = {
      {{V(0, 0, 0), V(1, 2, 0), V(2, 0, 0)}, "Element TwoSided+ N Material Polygon V21 End TwoSided-"},
      {{V(0, 0, 0), V(1, 2, 0), V(0, 0, 0)}, "Element TwoSided+ N Material Polygon V20 End TwoSided-"},
      // Four points of a non-convex list: a general polygon of 30 steps and the end point.
      {{V(0, 0, 0), V(2, 2, 0), V(2, 0, 0), V(0, 2, 0)}, "Element TwoSided+ N Material Contour V31 End TwoSided-"},
  };
  cSequenceTrap trap;
  for (const Case &c : cases) {
    std::unique_ptr<cAtomPolygBezier3D> bezier(cAtomPolygBezier3D::Create(int32_t(c.points.size()), c.points.data()));
    ASSERT_TRUE(bezier);
    EXPECT_EQ(Drawn(*bezier, kShaded, trap), c.sequence);
    // The curve starts on the first control point.
    EXPECT_NEAR(trap.primitives.back().vertices.front().x, c.points[0].x, 1e-6);
  }
}

TEST(BezierPolygon, SelectionDrawsTheControlPolygonAndTheBuilderKeepsARepeatedPoint)
{
  // The last two points are equal on purpose: a builder that removed repeats would leave three.
  // Steps stay 0 after building, and the curves of the test above were drawn from that same value
  // with ten steps per degree.
  const std::vector<cVertex3D> points = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(1, 1, 0)};
  std::unique_ptr<cAtomPolygBezier3D> bezier(cAtomPolygBezier3D::Create(4, points.data()));
  ASSERT_TRUE(bezier);
  EXPECT_EQ(bezier->vertices.size(), 4u);
  EXPECT_EQ(bezier->steps, 0);
  cSequenceTrap trap;
  Drawn(*bezier, kSelection, trap);
  EXPECT_EQ(trap.VertexTotal(), 4u);
  EXPECT_FALSE(cAtomPolygBezier3D::Create(2, points.data()));
}

// A curve over hundreds of control points costs minutes to sample (a point of degree n is n^2 / 2
// steps, 10 n points): past the limit every mode draws the control polygon, as the selection does.
TEST(BezierPolygon, TooManyControlPointsDrawTheControlPolygon)
{
  std::vector<cVertex3D> points;
  // One point past the limit is the smallest list that must fall back. The vertex total tells the
  // two drawings apart: the control polygon has n vertices, while a sampled open curve would have
  // 10 * (n - 1) + 1.
  const int n = cAtomPolygBezier3D::kMaxCurvePoints + 1;
  for (int i = 0; i < n; ++i)
    points.push_back(V(float(i), float(i % 2), 0));
  std::unique_ptr<cAtomPolygBezier3D> bezier(cAtomPolygBezier3D::Create(n, points.data()));
  ASSERT_TRUE(bezier);
  cSequenceTrap trap;
  for (int mode : {kShaded, kOutline}) {
    Drawn(*bezier, mode, trap);
    EXPECT_EQ(trap.VertexTotal(), size_t(n)) << "mode " << mode;
    ASSERT_FALSE(trap.primitives.empty());
    EXPECT_FLOAT_EQ(trap.primitives.back().vertices.back().x, float(n - 1));
  }
}

TEST(BezierPolygon, RecordReadsBackAndRefusesABadMarker)
{
  Register();
  const std::vector<cVertex3D> points = {V(0, 0, 0), V(1, 2, 0), V(2, 0, 1)};
  std::unique_ptr<cAtomPolygBezier3D> bezier(cAtomPolygBezier3D::Create(3, points.data()));
  bezier->steps = 12;
  const std::vector<uint8_t> record = SaveRecord(*bezier);
  std::unique_ptr<cAtom> back = LoadRecord(record);
  ASSERT_TRUE(back);
  EXPECT_EQ(SaveRecord(*back), record);
  EXPECT_EQ(static_cast<cAtomPolygBezier3D &>(*back).steps, 12);
  // Comparing saved bytes checks every stored field of the copy at once, the changed step count
  // included.
  std::unique_ptr<cAtom> copy(bezier->Clone());
  ASSERT_TRUE(copy);
  EXPECT_EQ(SaveRecord(*copy), record);
  // Behind the points come a marker byte and four more bytes, so size - 5 is the marker. A value
  // of 2 there must make the load fail.
  std::vector<uint8_t> badMarker = record;
  badMarker[badMarker.size() - 5] = 2;
  EXPECT_FALSE(LoadRecord(badMarker));
  std::vector<uint8_t> hugeCount = record;
  const int32_t huge = INT32_MAX;
  // The point count is the int32 just before the points: for three points of 16 bytes it starts 57
  // bytes before the end.
  std::memcpy(hugeCount.data() + hugeCount.size() - 5 - 3 * 16 - 4, &huge, 4);
  EXPECT_FALSE(LoadRecord(hugeCount));
  // A record of two control points (no builder makes one) reads, and its copy is whole.
  std::vector<uint8_t> two = record;
  const size_t countAt = two.size() - 5 - 3 * 16 - 4;
  const int32_t count = 2;
  std::memcpy(two.data() + countAt, &count, 4);
  // The third point's 16 bytes must go along with the lower count; otherwise the reader would look
  // for the marker inside that point.
  two.erase(two.begin() + std::ptrdiff_t(countAt + 4 + 2 * 16), two.begin() + std::ptrdiff_t(countAt + 4 + 3 * 16));
  std::unique_ptr<cAtom> shortOne = LoadRecord(two);
  ASSERT_TRUE(shortOne);
  std::unique_ptr<cAtom> shortCopy(shortOne->Clone());
  ASSERT_TRUE(shortCopy) << "the copy of a two-point curve was refused";
  EXPECT_EQ(SaveRecord(*shortCopy), SaveRecord(*shortOne));
}

TEST(BezierElevation, RaisesALineToFourPointsOnTheSameCurve)
{
  // The first raise puts (1.5, 3, 4.5) between the ends. The second blends neighbours by thirds:
  // 2/3 of 1.5 gives x = 1, and 1/3 of 3 plus 2/3 of 1.5 gives x = 2. The ends never move, and an
  // empty list stays empty.
  const std::vector<cVector3D> line = {{0, 0, 0}, {3, 6, 9}};
  const std::vector<cVector3D> cubic = BezierElevateDegree(BezierElevateDegree(line));
  ASSERT_EQ(cubic.size(), 4u);
  const cVector3D expected[4] = {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {3, 6, 9}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(cubic[size_t(i)].x, expected[i].x, 1e-5);
    EXPECT_NEAR(cubic[size_t(i)].y, expected[i].y, 1e-5);
    EXPECT_NEAR(cubic[size_t(i)].z, expected[i].z, 1e-5);
  }
  EXPECT_TRUE(BezierElevateDegree({}).empty());
}

// ---- SBEZIER3D builders ----------------------------------------------------------------------------

TEST(BezierSurfaceRows, RowLengthComesFromTheFirstRowBreak)
{
  // The index of the first break is the column count, and the total divided by it is the row
  // count. 12 points with a break at 4 give 4 x 3; a break at 5 does not divide 12 and is refused.
  // Both sides must lie in 2 to 9, so 20 points fail with a break at 10 (10 columns) as well as at
  // 2 (10 rows).
  struct Case {
    int count, breakAt;
    int columns, rows; // 0, 0: no surface
  } cases[] = {
      {12, 3, 3, 4},
      {12, 4, 4, 3},
      {12, 1, 0, 0},
      {12, 5, 0, 0},
      {12, 12, 0, 0} /* no break */,
      {20, 10, 0, 0} /* 10 columns */,
      {20, 2, 0, 0} /* 10 rows */,
      {18, 2, 2, 9},
      {81, 9, 9, 9},
  };
  for (const Case &c : cases) {
    std::vector<cVertex3D> points(size_t(c.count));
    for (int i = 0; i < c.count; ++i)
      points[size_t(i)] = V(float(i), 0, 0);
    // A break equal to the count stands for no break, and writing it would go past the vector.
    if (c.breakAt < c.count)
      points[size_t(c.breakAt)].flags = kVertexContourStart;
    std::unique_ptr<cAtomSurfBezier3D> s(cAtomSurfBezier3D::CreateFromRows(c.count, points.data()));
    if (c.columns == 0) {
      EXPECT_FALSE(s) << c.count << " points, break at " << c.breakAt;
      continue;
    }
    ASSERT_TRUE(s) << c.count << " points, break at " << c.breakAt;
    EXPECT_EQ(s->columns, c.columns);
    EXPECT_EQ(s->rows, c.rows);
    EXPECT_EQ(s->uSteps, 16);
    EXPECT_EQ(s->vSteps, 16);
    EXPECT_EQ(s->points.size(), size_t(c.count));
  }
}

TEST(BezierSurfaceRows, PolylinesOfDifferentLengthsAreRaisedToTheLongest)
{
  // The two-point line is raised to four points on the same segment, x = 0, 1, 2, 3, so that all
  // rows have equal length. The four-point row is taken as it is.
  std::vector<cVertex3D> two = {V(0, 0, 0), V(3, 0, 0)};
  std::vector<cVertex3D> four = {V(0, 1, 0), V(1, 1, 1), V(2, 1, 1), V(3, 1, 0)};
  std::unique_ptr<cAtomLine3D> line(cAtomLine3D::Create(2, two.data()));
  std::unique_ptr<cAtomLine3D> polyline(cAtomLine3D::Create(4, four.data()));
  std::unique_ptr<cAtomSurfBezier3D> s(cAtomSurfBezier3D::CreateFromPolylines({line.get(), polyline.get()}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->columns, 4);
  EXPECT_EQ(s->rows, 2);
  EXPECT_NEAR(s->Point(0, 1).x, 1.0f, 1e-6);
  EXPECT_NEAR(s->Point(0, 2).x, 2.0f, 1e-6);
  EXPECT_NEAR(s->Point(1, 1).z, 1.0f, 1e-6);

  std::unique_ptr<cAtomBox> box(new cAtomBox);
  // One line is too few for a surface, and an element of another kind spoils the whole list.
  EXPECT_FALSE(cAtomSurfBezier3D::CreateFromPolylines({line.get()}));
  EXPECT_FALSE(cAtomSurfBezier3D::CreateFromPolylines({line.get(), box.get()}));
  // The same valid line ten times: only the number of rows, one over nine, can cause the refusal.
  // The builder just borrows the pointers, so repeating one is harmless here.
  std::vector<cAtom *> ten(10, line.get());
  EXPECT_FALSE(cAtomSurfBezier3D::CreateFromPolylines(ten));
  std::vector<cVertex3D> eleven(11);
  for (int i = 0; i < 11; ++i)
    eleven[size_t(i)] = V(float(i), 0, 0);
  std::unique_ptr<cAtomLine3D> longLine(cAtomLine3D::Create(11, eleven.data()));
  EXPECT_FALSE(cAtomSurfBezier3D::CreateFromPolylines({line.get(), longLine.get()}));
}

// ---- SBEZIER3D drawing -----------------------------------------------------------------------------

TEST(BezierSurfaceDrawing, StripsFollowTheStepCountsClampedWhenDrawn)
{
  // The clamped uSteps is the number of strips, and each strip has vSteps + 1 pairs of vertices: 4
  // x 2 steps give 4 strips of 3 pairs, 6 vertices each.
  struct Case {
    int32_t uSteps, vSteps;
    int strips, pairs;
  } cases[] = {
      {16, 16, 16, 17},
      {4, 2, 4, 3},
      {1, 1, 1, 2},
      // Hostile counts from a record or a script: a negative step count used to loop for ever,
      // a huge one without bound. Drawing clamps them to 1 ... 1024.
      {-1, -1, 1, 2},
      {0, 0, 1, 2},
      {INT32_MAX, 3, 1024, 4},
      {2, INT32_MIN, 2, 2},
  };
  Register();
  std::unique_ptr<cAtomSurfBezier3D> s = Surface(3, 3);
  ASSERT_TRUE(s);
  cSequenceTrap trap;
  for (const Case &c : cases) {
    s->uSteps = c.uSteps;
    s->vSteps = c.vSteps;
    // Both modes must sample the same grid and differ in the primitive. Quad strips keep the
    // diagonals of triangles out of an outline drawing.
    for (int mode : {kShaded, kOutline}) {
      Drawn(*s, mode, trap);
      const char *kind = mode == kShaded ? "TriangleStrip" : "QuadStrip";
      EXPECT_EQ(trap.Primitives(kind), c.strips) << c.uSteps << " x " << c.vSteps;
      for (const LoggedPrimitive &p : trap.primitives)
        EXPECT_EQ(p.vertices.size(), size_t(2 * c.pairs));
    }
    // Stored as given.
    std::unique_ptr<cAtom> back = LoadRecord(SaveRecord(*s));
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<cAtomSurfBezier3D &>(*back).uSteps, c.uSteps);
  }
}

TEST(BezierSurfaceDrawing, CapsAndTheControlNet)
{
  // Bits 1 and 2 ask for caps on row borders and need at least 3 columns; bits 4 and 8 ask for
  // caps on column borders and need at least 3 rows. So 3 x 3 with flags 15 gives 4 caps, while 2
  // x 3 with flags 12 gives none.
  struct Case {
    int rows, columns;
    int32_t flags;
    int caps;
  } cases[] = {
      {3, 3, 1, 1},  {3, 3, 3, 2},
      {3, 3, 15, 4}, {2, 3, 4, 0} /* no column caps on 2 rows */,
      {2, 3, 12, 0}, {3, 2, 1, 0} /* a row of 2 points bounds nothing */,
  };
  Register();
  cSequenceTrap trap;
  for (const Case &c : cases) {
    std::unique_ptr<cAtomSurfBezier3D> s = Surface(c.rows, c.columns);
    ASSERT_TRUE(s);
    // Bend every row up so that every border curve spans an area.
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < c.columns; ++col)
        s->points[size_t(r * c.columns + col)].z = float(col % 2 + r % 2);
    s->flags = c.flags;
    Drawn(*s, kShaded, trap);
    // A cap may go out as a convex polygon or as a general contour depending on its shape, so both
    // kinds are added up.
    EXPECT_EQ(trap.Primitives("Polygon") + trap.Primitives("Contour"), c.caps) << c.rows << "x" << c.columns;
    Drawn(*s, kSelection, trap);
    // The control net is one line strip for each row and one for each column.
    EXPECT_EQ(trap.Primitives("LineStrip"), c.rows + c.columns);
  }
}

// Only a record holds a grid past the builders' 9 x 9; past kMaxDrawnGrid rows or columns the
// weights and samples would cost minutes, so every mode draws the control net.
TEST(BezierSurfaceDrawing, OversizedGridsDrawTheirControlNet)
{
  // Only one side at a time is past the limit, so each side has to be checked by itself.
  for (const auto &[rows, columns] : {std::pair{2, cAtomSurfBezier3D::kMaxDrawnGrid + 1},
                                      std::pair{cAtomSurfBezier3D::kMaxDrawnGrid + 1, 3}}) {
    cAtomSurfBezier3D s;
    s.rows = rows;
    s.columns = columns;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c)
        s.points.push_back({float(c), float(r), float((c + r) % 2)});
    // These flags would ask for all four caps, which must be left out too once the grid is
    // oversized.
    s.flags = 15;
    cSequenceTrap trap;
    for (int mode : {kShaded, kOutline}) {
      Drawn(s, mode, trap);
      EXPECT_EQ(trap.Primitives("LineStrip"), rows + columns) << rows << "x" << columns << " mode " << mode;
      EXPECT_EQ(trap.Primitives("TriangleStrip") + trap.Primitives("QuadStrip"), 0);
      EXPECT_EQ(trap.Primitives("Polygon") + trap.Primitives("Contour"), 0);
      // Each control point is sent twice, once in its row's strip and once in its column's.
      EXPECT_EQ(trap.VertexTotal(), size_t(2 * rows * columns));
    }
  }
}

TEST(BezierSurfaceDrawing, ShadedNormalsAreUnitAndTexturedSamplesCarryCoordinates)
{
  std::unique_ptr<cAtomSurfBezier3D> s = Surface(3, 3);
  s->uSteps = s->vSteps = 2;
  cSequenceTrap trap;
  Drawn(*s, kShaded, trap);
  ASSERT_FALSE(trap.normals.empty());
  for (const auto &n : trap.normals)
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-5);
  EXPECT_TRUE(trap.texCoords.empty());
  s->material.SetTextureId(3);
  Drawn(*s, kShaded, trap);
  // Two strips of three pairs make 12 samples. The second sample is the other half of the first
  // pair, one u step of 1/2 further on; the expected 50 shows that coordinates are the parameters
  // times 100, with v first and u second.
  ASSERT_EQ(trap.texCoords.size(), 2u * 2u * 3u);
  EXPECT_DOUBLE_EQ(trap.texCoords[1].first, 0);   // v
  EXPECT_DOUBLE_EQ(trap.texCoords[1].second, 50); // u + h
}

// ---- SBEZIER3D record ------------------------------------------------------------------------------

TEST(BezierSurfaceRecord, ReadsOldVersionsAndRefusesCountsTheRecordCannotHold)
{
  Register();
  std::unique_ptr<cAtomSurfBezier3D> s = Surface(2, 3);
  s->uSteps = 5;
  s->vSteps = 7;
  s->flags = 3;
  const std::vector<uint8_t> record = SaveRecord(*s);
  std::unique_ptr<cAtom> back = LoadRecord(record);
  ASSERT_TRUE(back);
  EXPECT_EQ(SaveRecord(*back), record);
  std::unique_ptr<cAtom> copy(s->Clone());
  EXPECT_EQ(SaveRecord(*copy), record);

  const size_t fields = SurfaceHeaderEnd(*s); // from the version byte to the end
  // Offset of the version byte. Columns follow at `at` + 1 and rows at `at` + 5, then the three
  // words for steps and flags, then the points.
  const size_t at = record.size() - fields;
  // Version 1: counts only (the record loses the step and flag words).
  {
    // Assembles the version 1 form: everything before the version byte, a 1, the 8 bytes of counts
    // and the points. The 12 bytes in between are dropped, so the reader has to fill in 16, 16 and
    // 0.
    std::vector<uint8_t> v1(record.begin(), record.begin() + long(at));
    v1.push_back(1);
    v1.insert(v1.end(), record.begin() + long(at) + 1, record.begin() + long(at) + 9);
    v1.insert(v1.end(), record.end() - long(s->points.size() * 12), record.end());
    std::unique_ptr<cAtom> old = LoadRecord(v1);
    ASSERT_TRUE(old);
    auto &o = static_cast<cAtomSurfBezier3D &>(*old);
    EXPECT_EQ(o.uSteps, 16);
    EXPECT_EQ(o.vSteps, 16);
    EXPECT_EQ(o.flags, 0);
    EXPECT_EQ(o.points.size(), 6u);
  }
  // The record holds 6 points. -2 times -3 is also 6, so checking only the product would let it
  // through. 65536 times 65536 is 2^32, which wraps to 0 in 32 bits and would look like the empty
  // grid that is accepted below.
  struct Hostile {
    int32_t columns, rows;
    const char *why;
  } hostile[] = {
      {-1, 6, "negative columns"},
      {6, -1, "negative rows"},
      {-2, -3, "both negative: a positive product"},
      {65536, 65536, "a product beyond 32 bits"},
      {3, 3, "more points than the record holds"},
  };
  for (const Hostile &h : hostile) {
    std::vector<uint8_t> bad = record;
    std::memcpy(bad.data() + at + 1, &h.columns, 4);
    std::memcpy(bad.data() + at + 5, &h.rows, 4);
    EXPECT_FALSE(LoadRecord(bad)) << h.why;
  }
  // A zero count reads no points.
  std::vector<uint8_t> empty(record.begin(), record.end() - long(s->points.size() * 12));
  // Only the column count becomes 0 and the rows stay 2, so an element with rows but no points
  // must load and then draw nothing.
  const int32_t zero = 0;
  std::memcpy(empty.data() + at + 1, &zero, 4);
  std::unique_ptr<cAtom> none = LoadRecord(empty);
  ASSERT_TRUE(none);
  EXPECT_TRUE(static_cast<cAtomSurfBezier3D &>(*none).points.empty());
  cSequenceTrap trap;
  Drawn(*none, kShaded, trap);
  EXPECT_EQ(trap.VertexTotal(), 0u);
}

TEST(BezierSurfaceEdit, MovesNearPointsAndReachesItsDialogThroughTheSeam)
{
  // Point (0, 1) of the grid lies at x = 1. A construction point 0.0003 away still selects it, one
  // 0.001 away does not, and the result tells whether anything moved. Its neighbour (0, 0) must
  // stay where it is.
  std::unique_ptr<cAtomSurfBezier3D> s = Surface(2, 2);
  cConstruct3D near;
  Add(near, 1.0003f, 0, 0);
  EXPECT_TRUE(s->MovePoints(&near, {0, 0, 2}));
  EXPECT_FLOAT_EQ(s->Point(0, 1).z, 2);
  EXPECT_EQ(s->Point(0, 0).z, 0);
  cConstruct3D far;
  Add(far, 1.001f, 0, 0);
  EXPECT_FALSE(s->MovePoints(&far, {0, 0, 2}));

  EXPECT_EQ(s->Edit(nullptr, nullptr), 0) << "no dialog installed";
  cAtomSurfBezier3D *edited = nullptr;
  // The value the dialog returns becomes the result of Edit, and the dialog gets the element
  // itself, not a copy.
  BezierSurfaceDialogFn old = SetBezierSurfaceDialog([&](cAtomSurfBezier3D &e, void *) {
    edited = &e;
    return 1;
  });
  EXPECT_EQ(s->Edit(nullptr, nullptr), 1);
  EXPECT_EQ(edited, s.get());
  // The installed lambda refers to the local `edited`, so it must be replaced before this test
  // returns.
  SetBezierSurfaceDialog(std::move(old));
}

// ---- LSPLINE3D -------------------------------------------------------------------------------------

TEST(SplineLine, TheModeBitsDecideTheDrawingAndThePeriodicFlag)
{
  // The flags win over the value given to the builder. Built periodic with flags 0 or 3, the line
  // reads back as open; built open with flags 2, it reads back as periodic. Flags 0 gives a line
  // strip and the other values a filled contour. Periodic() is read after the draw, so keep that
  // order.
  const std::vector<cVertex3D> points = {V(0, 0, 0), V(1, 2, 0), V(3, 2, 0), V(4, 0, 0, kVertexContourStart)};
  struct Case {
    int32_t flags;
    bool builtPeriodic;
    const char *sequence;
    bool periodicAfter;
  } cases[] = {
      {0, false, "Element TwoSided+ Material LineStrip V20 VE End TwoSided-", false},
      {0, true, "Element TwoSided+ Material LineStrip V20 VE End TwoSided-", false},
      {1, false, "Element TwoSided+ Material N Material Contour V20 VE End TwoSided-", false},
      {2, false, "Element TwoSided+ Material N Material Contour V24 End TwoSided-", true},
      {3, true, "Element TwoSided+ Material N Material Contour V20 VE End TwoSided-", false},
  };
  cSequenceTrap trap;
  for (const Case &c : cases) {
    std::unique_ptr<cAtomSplineLine3D> line = Spline(points, c.flags, c.builtPeriodic);
    ASSERT_TRUE(line);
    EXPECT_EQ(Drawn(*line, kShaded, trap), c.sequence) << c.flags;
    EXPECT_EQ(line->Periodic(), c.periodicAfter) << c.flags;
    const LoggedPrimitive &p = trap.primitives.back();
    if (!c.periodicAfter) {
      // Open cubic: from P0 to P3 exactly.
      EXPECT_EQ(p.vertices.front().x, 0);
      EXPECT_EQ(p.vertices.back().x, 4);
    }
  }
  // Outline modes draw no normal; selection the control polygon (a loop once periodic).
  std::unique_ptr<cAtomSplineLine3D> line = Spline(points, 2);
  EXPECT_EQ(Drawn(*line, kOutline, trap), "Element TwoSided+ Material Contour V24 End TwoSided-");
  EXPECT_EQ(Drawn(*line, kSelection, trap), "Element LineLoop V4 End");
}

TEST(SplineLine, RecordCloneAndModeDialog)
{
  Register();
  std::unique_ptr<cAtomSplineLine3D> line = Spline({V(0, 0, 0), V(1, 2, 0), V(3, 2, 1)}, 1);
  const std::vector<uint8_t> record = SaveRecord(*line);
  std::unique_ptr<cAtom> back = LoadRecord(record);
  ASSERT_TRUE(back);
  EXPECT_EQ(SaveRecord(*back), record);
  std::unique_ptr<cAtom> copy(line->Clone());
  ASSERT_TRUE(copy);
  EXPECT_EQ(SaveRecord(*copy), record);
  // A zero point count, or more points than the record holds, is refused.
  for (int32_t count : {0, -1, 1000}) {
    std::vector<uint8_t> bad = record;
    // For this three-point line the count lies 60 bytes before the end of the record; each further
    // point would move it back by 16.
    std::memcpy(bad.data() + bad.size() - 3 * 16 - 9 - 4 + 1, &count, 4);
    EXPECT_FALSE(LoadRecord(bad)) << count;
  }
  EXPECT_EQ(line->Edit(nullptr, nullptr), 0);
  // The dialog is given the current mode. A returned value is stored in the flags and Edit gives
  // 1; nullopt means cancelled, so Edit gives 0 and the flags stay at 2.
  SplineModeDialogFn old = SetSplineModeDialog([](int mode, void *) -> std::optional<int> {
    EXPECT_EQ(mode, 1);
    return 2;
  });
  EXPECT_EQ(line->Edit(nullptr, nullptr), 1);
  EXPECT_EQ(line->flags, 2);
  SetSplineModeDialog([](int, void *) -> std::optional<int> { return std::nullopt; });
  EXPECT_EQ(line->Edit(nullptr, nullptr), 0);
  EXPECT_EQ(line->flags, 2);
  SetSplineModeDialog(std::move(old));
}

// ---- SSPLINE3D -------------------------------------------------------------------------------------

namespace {

// A list of spline lines, each selected in the order given by `selectionOrder` (0: not selected).
struct SplineList {
  cAtomList list;
  std::vector<cAtomSplineLine3D *> lines;
  explicit SplineList(int count, int pointsPerLine = 4)
  {
    for (int i = 0; i < count; ++i) {
      std::vector<cVertex3D> points;
      for (int k = 0; k < pointsPerLine; ++k)
        points.push_back(V(float(k), float(i), float((k + i) % 2)));
      // The list gets the released pointer. `lines` keeps a second plain pointer for setting
      // selection numbers and must not be used after the list is gone.
      cAtomSplineLine3D *line = Spline(points).release();
      list.Append(line);
      lines.push_back(line);
    }
  }
  void SelectAll()
  {
    // Numbers start at 1 because 0 means not selected.
    int32_t n = 1;
    for (cAtomSplineLine3D *line : lines)
      line->selectionNumber = n++;
  }
};

} // namespace

TEST(SplineSurface, LoftsTheSelectedLinesInSelectionOrder)
{
  // The order across the lines is their count capped at 4. There are 5 steps per line, 3 giving 15
  // and 99 giving 495, except that two lines have only straight pieces between them and need a
  // single step. 99 lines are the most the builder takes. The 20 steps along a line are 5 for each
  // of its 4 points.
  struct Case {
    int lines;
    bool made;
    int32_t order, vSteps;
  } cases[] = {{1, false, 0, 0}, {2, true, 2, 1},    {3, true, 3, 15},
               {5, true, 4, 25}, {99, true, 4, 495}, {100, false, 0, 0}};
  for (const Case &c : cases) {
    SplineList lines(c.lines);
    lines.SelectAll();
    std::unique_ptr<cAtomSurfSpline3D> s(cAtomSurfSpline3D::CreateFromSelection(lines.list));
    ASSERT_EQ(bool(s), c.made) << c.lines;
    if (!s)
      continue;
    EXPECT_EQ(s->surface.Order(), c.order);
    EXPECT_FALSE(s->surface.Periodic());
    EXPECT_EQ(s->TessellationVSteps(), c.vSteps);
    EXPECT_EQ(s->TessellationUSteps(), 20);
  }
  // Rows follow the selection numbers, not the list order.
  SplineList lines(3);
  lines.lines[0]->selectionNumber = 7;
  lines.lines[1]->selectionNumber = 0;
  lines.lines[2]->selectionNumber = 3;
  std::unique_ptr<cAtomSurfSpline3D> s(cAtomSurfSpline3D::CreateFromSelection(lines.list));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->surface.RowCount(), 2u);
  EXPECT_EQ(s->surface.Row(0).Points()[0].y, 2);
  EXPECT_EQ(s->surface.Row(1).Points()[0].y, 0);
  // Another kind in the selection: nothing.
  auto *box = new cAtomBox;
  // The two lines still selected would be enough for a surface, so this shows that a foreign
  // element refuses the whole selection and is not just skipped.
  box->selectionNumber = 9;
  lines.list.Append(box);
  EXPECT_FALSE(cAtomSurfSpline3D::CreateFromSelection(lines.list));
}

TEST(SplineSurface, TheTessellationIsKeptUntilTheControlPointsChange)
{
  SplineList lines(3);
  lines.SelectAll();
  std::unique_ptr<cAtomSurfSpline3D> s(cAtomSurfSpline3D::CreateFromSelection(lines.list));
  ASSERT_TRUE(s);
  cSequenceTrap trap;
  Drawn(*s, kShaded, trap);
  EXPECT_TRUE(s->HasTessellation());
  // Three lines give 15 steps across, one strip each. A strip runs along 20 steps, so it has 21
  // pairs of vertices.
  EXPECT_EQ(trap.Primitives("QuadStrip"), 15);
  EXPECT_EQ(trap.primitives.front().vertices.size(), 2u * 21u);
  // The open surface starts exactly on its first control point. Moving that point by 5 must
  // therefore move this vertex by the full 5, not by a weighted part of it.
  const double before = trap.primitives.front().vertices.front().z;

  cConstruct3D start;
  Add(start, 0, 0, 0);
  EXPECT_TRUE(s->MovePoints(&start, {0, 0, 5}));
  // Every change to the control points has to drop the kept mesh; otherwise the next draw would
  // show the surface in its old place.
  EXPECT_FALSE(s->HasTessellation());
  Drawn(*s, kShaded, trap);
  EXPECT_NEAR(trap.primitives.front().vertices.front().z, before + 5, 1e-5);
  cMatrix3D up;
  // Element 14 is the z translation. Together with the move by 5 above, the first vertex ends 6
  // above its first height.
  up.m[14] = 1;
  s->Transform3D(up);
  EXPECT_FALSE(s->HasTessellation());
  Drawn(*s, kShaded, trap);
  EXPECT_NEAR(trap.primitives.front().vertices.front().z, before + 6, 1e-5);
  // Outline modes send no normals.
  Drawn(*s, kOutline, trap);
  EXPECT_EQ(trap.Count("N"), 0);
  Drawn(*s, kSelection, trap);
  EXPECT_EQ(trap.Primitives("LineStrip"), 3);
}

TEST(SplineSurface, RecordRefusesRowCountsOutsideTwoToOneHundred)
{
  Register();
  SplineList lines(2, 3);
  lines.SelectAll();
  std::unique_ptr<cAtomSurfSpline3D> s(cAtomSurfSpline3D::CreateFromSelection(lines.list));
  ASSERT_TRUE(s);
  s->flags = 6;
  const std::vector<uint8_t> record = SaveRecord(*s);
  std::unique_ptr<cAtom> back = LoadRecord(record);
  ASSERT_TRUE(back);
  EXPECT_EQ(SaveRecord(*back), record);
  std::unique_ptr<cAtom> copy(s->Clone());
  ASSERT_TRUE(copy);
  EXPECT_EQ(SaveRecord(*copy), record);
  // Row count sits after flags and the tag byte: 2 rows of (10 + 3 x 16) bytes close the record.
  const size_t rowCountAt = record.size() - 2 * (10 + 3 * 16) - 9;
  // 3 is a permitted row count, but the record only holds two rows, so it fails on the missing
  // bytes. The others fail on the range itself.
  for (int32_t rows : {1, 101, -1, 0, 3}) {
    std::vector<uint8_t> bad = record;
    std::memcpy(bad.data() + rowCountAt, &rows, 4);
    EXPECT_FALSE(LoadRecord(bad)) << rows;
  }
}

// A record with rows of 5,000 points asks for 25,001 columns: the first draw tessellates them
// without summing over every point of a row for each of the mesh's points (that took minutes).
TEST(SplineSurface, AHostileRecordWithLongRowsTessellatesInBoundedWork)
{
  Register();
  SplineList lines(2, 5000);
  lines.SelectAll();
  std::unique_ptr<cAtomSurfSpline3D> made(cAtomSurfSpline3D::CreateFromSelection(lines.list));
  ASSERT_TRUE(made);
  std::unique_ptr<cAtom> back = LoadRecord(SaveRecord(*made));
  ASSERT_TRUE(back);
  auto &s = dynamic_cast<cAtomSurfSpline3D &>(*back);
  // 5 steps for each of 5,000 points make 25,000 steps, and two rows need a single step across.
  // The mesh is thus 25,001 x 2 points.
  ASSERT_EQ(s.TessellationUSteps(), 25000);
  ASSERT_EQ(s.TessellationVSteps(), 1);

  cSequenceTrap trap;
  // The counter is shared and keeps running over all splines, so only the difference around this
  // draw means anything.
  const uint64_t before = cSplineLine::BasisEvaluations();
  Drawn(s, kOutline, trap);
  const uint64_t spent = cSplineLine::BasisEvaluations() - before;
  EXPECT_TRUE(s.HasTessellation());
  EXPECT_EQ(trap.Primitives("QuadStrip"), 1);
  // Each mesh point takes 3 surface points (the point and its two steps); each of those weighs
  // at most 2 + 2 rows across, and each row at most 4 + 2 of its points.
  const uint64_t meshPoints = 25001u * 2u;
  // The bound is 50,002 * 3 * 28 = 4,200,168 evaluations. Weighing all 5,000 points of both rows
  // for each surface point would take about 1.5 billion, so a return to full sums fails here
  // without depending on the clock.
  EXPECT_LE(spent, meshPoints * 3u * (4u + 4u * 6u));
  // The rows' points run from x = 0 to 4999: the mesh spans them (u is summed in float steps).
  EXPECT_NEAR(trap.primitives.front().vertices.front().x, 0, 1e-5);
  EXPECT_NEAR(trap.primitives.front().vertices.back().x, 4999, 10);
}
