// The grid GRID3D: rows of points, the swept profile with its mitres, caps and column faces,
// texture planes, the face polygons, the lines of the outline modes and hostile records.
#include "PointElementTestSupport.h"

#include "cAtomGrid3D.h"
#include "cMemArc.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace pointtest;

namespace {

using Pts = std::vector<cVertex3D>;

// Takes ownership of the raw pointer that CreateFromRows returns. Input the builder refuses
// arrives here as a null pointer, which the tests check before they use the grid.
std::unique_ptr<cAtomGrid3D> Rows(const Pts &v)
{
  return std::unique_ptr<cAtomGrid3D>(cAtomGrid3D::CreateFromRows(int32_t(v.size()), v.data()));
}
// CreateSweep takes profile and path as one array, and the contour-start flag on the first path
// point tells where the profile ends. The path is passed by value so that setting the flag leaves
// the caller's points alone. It must hold at least one point, because path[0] is written without a
// check.
std::unique_ptr<cAtomGrid3D> Sweep(const Pts &profile, Pts path, int32_t flags = 0)
{
  Pts all = profile;
  path[0].flags |= kVertexContourStart;
  all.insert(all.end(), path.begin(), path.end());
  return std::unique_ptr<cAtomGrid3D>(cAtomGrid3D::CreateSweep(int32_t(all.size()), all.data(), flags));
}
// With `closed` the first corner is repeated as a fifth point. The builder reads that as a closed
// profile of four columns, not as five columns.
Pts Square(float a, bool closed) // in the plane z = 0, centred on the origin
{
  const float h = a / 2;
  Pts p = {V(-h, -h, 0), V(h, -h, 0), V(h, h, 0), V(-h, h, 0)};
  if (closed)
    p.push_back(p[0]);
  return p;
}

// Area of every polygon (quads, caps, faces) drawn, by Newell's sum.
double Area(const LoggedPrimitive &p)
{
  // Each edge adds to a vector whose length is twice the polygon's area. For the square of side 2
  // around the origin the edges add 4, 0, 4 and 0 to nz, so the result is 0.5 * 8 = 4.
  double nx = 0, ny = 0, nz = 0;
  const size_t n = p.vertices.size();
  for (size_t i = 0; i < n; ++i) {
    const LoggedVertex &a = p.vertices[i], &b = p.vertices[(i + 1) % n];
    nx += (a.y - b.y) * (a.z + b.z);
    ny += (a.z - b.z) * (a.x + b.x);
    nz += (a.x - b.x) * (a.y + b.y);
  }
  return 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
}
// Newell's sum treats a primitive as a single outline, so the total is right for quads because
// each quad is logged as a primitive of its own.
double AreaOf(const cSequenceTrap &trap, const std::string &kind)
{
  double sum = 0;
  for (const auto &p : trap.primitives)
    if (p.kind == kind)
      sum += Area(p);
  return sum;
}

void Draw(cAtom &element, int mode, cSequenceTrap &trap)
{
  // The log is emptied first, so one trap can serve several draws and each check sees the last
  // draw alone. The trap is the current mode just until this function returns.
  trap.Clear();
  cModeScope scope(mode, trap);
  element.Draw(0);
}

} // namespace

TEST(GridBuilder, RowsStartAtTheFirstFlaggedPoint)
{
  // The position of the first flagged point gives the number of columns, and the points must fill
  // whole rows: 8 points with the flag on 2 make 4 rows of 2. Refused are a single column (flag on
  // 1), 7 points in rows of 3, no flag at all (-1, or 3 of 3 points, which no index reaches) and a
  // flag on point 0, which would give zero columns.
  struct Case {
    int count, flagged, rows, columns; // rows 0: no grid
  } cases[] = {
      {6, 3, 2, 3}, {6, 1, 0, 0}, {7, 3, 0, 0}, {6, -1, 0, 0}, {3, 3 - 0, 0, 0}, {8, 2, 4, 2}, {6, 0, 0, 0},
  };
  for (const Case &c : cases) {
    Pts v;
    // The ids run from 1, so a point's id is its index plus one and a moved or lost point shows up
    // below.
    for (int i = 0; i < c.count; ++i)
      v.push_back(V(float(i), 0, 0, i == c.flagged ? kVertexContourStart : 0, uint16_t(i + 1)));
    auto grid = Rows(v);
    if (!c.rows) {
      EXPECT_FALSE(grid) << c.count << " points, flag on " << c.flagged;
      continue;
    }
    ASSERT_TRUE(grid) << c.count << " points, flag on " << c.flagged;
    EXPECT_EQ(grid->rows, c.rows);
    EXPECT_EQ(grid->columns, c.columns);
    EXPECT_EQ(grid->flags, 0);
    ASSERT_EQ(grid->VertexCount(), c.count);
    cVertex3D out;
    EXPECT_EQ(grid->GetVertex(c.flagged, &out), c.flagged + 1) << "ids kept";
    EXPECT_EQ(out.flags, kVertexContourStart) << "flags kept";
    // GetVertex returns the point's id. An index just past the last point gives 0, which differs
    // from the ids used here.
    EXPECT_EQ(grid->GetVertex(c.count, &out), 0);
  }
}

TEST(GridBuilder, SplitKeepsTwoExpandedPolylines)
{
  Pts out;
  int32_t first = 0;
  // The ids 7 and 9 go in so that the loop below can show that they come out as 0, while the
  // contour-start flag survives at index 2.
  const Pts ok = {V(0, 0, 0, 0, 7), V(1, 0, 0), V(2, 0, 0, kVertexContourStart, 9), V(3, 0, 0)};
  ASSERT_TRUE(SplitTwoContours(4, ok.data(), out, first));
  EXPECT_EQ(first, 2);
  ASSERT_EQ(out.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(out[i].flags, i == 2 ? kVertexContourStart : 0) << i;
    EXPECT_EQ(out[i].id, 0) << i;
  }
  // A flag on point 1 leaves a first polyline of one point, and a flag on point 3 leaves a second
  // one of one point. Both parts need at least two.
  const Pts oneFirst = {V(0, 0, 0), V(2, 0, 0, kVertexContourStart), V(3, 0, 0), V(4, 0, 0)};
  const Pts oneLast = {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), V(3, 0, 0, kVertexContourStart)};
  EXPECT_FALSE(SplitTwoContours(4, oneFirst.data(), out, first));
  EXPECT_FALSE(SplitTwoContours(4, oneLast.data(), out, first));
  // Cutting the good input to three points leaves its second polyline with the flagged point
  // alone.
  EXPECT_FALSE(SplitTwoContours(3, ok.data(), out, first));
  const Pts none = {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), V(3, 0, 0)};
  EXPECT_FALSE(SplitTwoContours(4, none.data(), out, first)) << "all points are the first contour";
}

TEST(GridBuilder, ClosedSquareSweptStraightHasTwoCapsAndSideArea4aL)
{
  const float a = 2, L = 7;
  auto grid = Sweep(Square(a, true), {V(0, 0, 0), V(0, 0, L)});
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->rows, 2);
  // The five points of the closed square give four columns, since the repeated corner is dropped
  // and the closed-profile flag stands for it.
  EXPECT_EQ(grid->columns, 4);
  EXPECT_EQ(grid->flags, cAtomGrid3D::kClosedProfile);
  cSequenceTrap trap;
  Draw(*grid, 7, trap);
  EXPECT_EQ(trap.Primitives("Quads"), 4);
  EXPECT_EQ(trap.Primitives("Contour"), 2) << "two caps";
  // With a = 2 and L = 7 the four sides make 4 * 2 * 7 = 56, and the two caps checked next make 2
  // * 4 = 8.
  EXPECT_NEAR(AreaOf(trap, "Quads"), 4 * a * L, 1e-4);
  EXPECT_NEAR(AreaOf(trap, "Contour"), 2 * a * a, 1e-4);
  // An open profile gives three sides and no caps; the closed path joins the last row to the first.
  auto open = Sweep(Square(a, false), {V(0, 0, 0), V(0, 0, L)});
  ASSERT_TRUE(open);
  EXPECT_EQ(open->flags, 0);
  Draw(*open, 7, trap);
  EXPECT_EQ(trap.Primitives("Quads"), 3);
  EXPECT_EQ(trap.Primitives("Contour"), 0);
  EXPECT_NEAR(AreaOf(trap, "Quads"), 3 * a * L, 1e-4);
}

TEST(GridBuilder, MitredRowsLieInTheCornerBisectorPlanes)
{
  const Pts path = {V(0, 0, 0), V(0, 0, 10), V(10, 0, 10)};
  auto grid = Sweep(Square(2, false), path);
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->rows, 3);
  // The bisector at (0, 0, 10) of +z then +x: normal (1, 0, 1).
  for (int32_t k = 0; k < grid->columns; ++k) {
    const cVertex3D &p = grid->At(1, k), &q = grid->At(0, k), &last = grid->At(2, k);
    // A point on the bisector plane satisfies x + (z - 10) = 0. The profile's corners at x = -1
    // therefore meet it at z = 11 and those at x = 1 at z = 9.
    EXPECT_NEAR((p.x - 0) + (p.z - 10), 0, 1e-5) << k;
    EXPECT_NEAR(p.x, q.x + (p.z - q.z) * 0, 1e-5) << "carried along +z from row 0: " << k;
    EXPECT_NEAR(p.y, q.y, 1e-6);
    EXPECT_NEAR(last.x, 10, 1e-5) << "the last row ends square on the last segment";
    // The second segment runs along x, so a point keeps the height it got at the mitre: the corner
    // that met it at z = 11 ends at (10, y, 11).
    EXPECT_NEAR(last.z, p.z, 1e-5);
  }
  // Row 0 lies on the plane through Q0 perpendicular to the first segment.
  for (int32_t k = 0; k < grid->columns; ++k)
    EXPECT_NEAR(grid->At(0, k).z, 0, 1e-6);
}

TEST(GridBuilder, SweepsThatCannotBeBuiltGiveNothing)
{
  // A closed path turning straight back at its first point: the first row's direction lies in
  // its plane.
  EXPECT_FALSE(Sweep(Square(2, false), {V(0, 0, 0), V(0, 0, 5), V(1, 0, 5), V(0, 0, 2), V(0, 0, 0)}));
  EXPECT_FALSE(Sweep(Square(2, false), {V(0, 0, 0), V(0, 0, 0)})) << "a path without length";
  EXPECT_FALSE(Sweep({V(0, 0, 0)}, {V(0, 0, 0), V(0, 0, 5)})) << "a profile of one point";
  // Two profile points and a path of one point. The flag is already in the array, so the builder
  // is called without the Sweep helper.
  const Pts three = {V(0, 0, 0), V(1, 0, 0), V(0, 0, 1, kVertexContourStart)};
  EXPECT_FALSE(cAtomGrid3D::CreateSweep(3, three.data(), 0));
  // A closed path is recognised and closes the rows.
  auto ring = Sweep(Square(1, true), {V(0, 0, 0), V(10, 0, 0), V(10, 0, 10), V(0, 0, 10), V(0, 0, 0)});
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->flags, cAtomGrid3D::kClosedPath | cAtomGrid3D::kClosedProfile);
  // The path has five points, but the last repeats the first and adds no row. With rows and
  // columns both closing on themselves, 4 x 4 points give the 16 quads counted below.
  EXPECT_EQ(ring->rows, 4);
  cSequenceTrap trap;
  Draw(*ring, 7, trap);
  EXPECT_EQ(trap.Primitives("Quads"), 16);
}

TEST(GridFaces, EdgeToPolygonNeedsThreeRows)
{
  Pts v;
  // The height r * r * (c + 1) bends each column, so its three points do not lie on one line. The
  // last column has the heights 0, 3 and 12.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      v.push_back(V(float(c), float(r), float(r * r * (c + 1)), c == 0 && r > 0 ? kVertexContourStart : 0, 5));
  auto three = Rows(v);
  ASSERT_TRUE(three);
  three->material.SetTextureId(77);
  three->classWord = 0x1234;
  // The caller owns the returned polygon. It takes one vertex per row from the chosen column,
  // drops the point ids (5 here) and carries over the grid's material and class word.
  std::unique_ptr<cAtomPolyg3D> last(three->EdgeToPolygon(cAtomGrid3D::kLastColumnFace));
  ASSERT_TRUE(last);
  ASSERT_EQ(last->vertices.size(), 3u);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(last->vertices[size_t(r)].x, 2);
    EXPECT_EQ(last->vertices[size_t(r)].y, float(r));
    EXPECT_EQ(last->vertices[size_t(r)].id, 0);
  }
  EXPECT_EQ(last->material.GetTextureId(), 77);
  EXPECT_EQ(last->classWord, 0x1234u);
  std::unique_ptr<cAtomPolyg3D> first(three->EdgeToPolygon(cAtomGrid3D::kFirstColumnFace | cAtomGrid3D::kLastColumnFace));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->vertices[0].x, 0) << "0x80 wins";
  EXPECT_FALSE(three->EdgeToPolygon(0));
  // Dropping the third row leaves each column with two points, which span an edge and no face.
  v.resize(6);
  auto two = Rows(v);
  ASSERT_TRUE(two);
  EXPECT_FALSE(two->EdgeToPolygon(cAtomGrid3D::kLastColumnFace));
}

TEST(GridDrawing, OutlineModesDrawOnlyLines)
{
  auto grid = Sweep(Square(2, true), {V(0, 0, 0), V(0, 0, 5)}, cAtomGrid3D::kFirstColumnFace);
  ASSERT_TRUE(grid);
  cSequenceTrap trap;
  for (int mode : {0, 1, 2, 3, 4, 5}) {
    Draw(*grid, mode, trap);
    EXPECT_EQ(trap.Primitives("Quads") + trap.Primitives("Contour") + trap.Primitives("Polygon"), 0) << mode;
    // Four columns as strips, both rows as loops (closed profile), the first column again as a loop.
    EXPECT_EQ(trap.Primitives("LineStrip"), 4) << mode;
    EXPECT_EQ(trap.Primitives("LineLoop"), 3) << mode;
  }
  for (int mode : {6, 7, 9, 12}) {
    Draw(*grid, mode, trap);
    EXPECT_EQ(trap.Primitives("LineStrip") + trap.Primitives("LineLoop"), 0) << mode;
    EXPECT_EQ(trap.Primitives("Quads"), 4) << mode;
    // The first column of two rows is an edge: it gives no face.
    EXPECT_EQ(trap.Primitives("Contour"), 2) << "the two caps: " << mode;
    // Two-sided lighting is switched on right after the element is accepted and off as the last
    // step, so it does not leak into what is drawn next.
    EXPECT_EQ(trap.tokens.front(), "Element");
    EXPECT_EQ(trap.tokens[1], "TwoSided+");
    EXPECT_EQ(trap.tokens.back(), "TwoSided-");
  }
  // An element the mode refuses must send nothing after the Element call, not even the two-sided
  // switch.
  trap.accept = false;
  Draw(*grid, 7, trap);
  EXPECT_EQ(trap.Sequence(), "Element");
}

TEST(GridDrawing, TexturePlanesRunThroughTheFirstVertex)
{
  auto grid = Sweep(Square(2, false), {V(3, 4, 5), V(3, 4, 9)});
  ASSERT_TRUE(grid);
  grid->material.SetTextureId(5);
  cSequenceTrap trap;
  Draw(*grid, 7, trap);
  // The open square has three sides, so three quads each send their planes. The trap's sPlane and
  // tPlane hold the last pair sent.
  EXPECT_EQ(trap.Count("Planes"), 3);
  // The last quad's planes: 0 at vertex (0, 0), the s direction along its first edge b - a.
  const cVertex3D &o = grid->At(0, 0);
  // A texture coordinate is the plane's dot product with the point plus its fourth value. It must
  // be 0 at vertex (0, 0) even for the last quad, so that the texture runs on from quad to quad
  // without a jump.
  EXPECT_NEAR(trap.sPlane[0] * o.x + trap.sPlane[1] * o.y + trap.sPlane[2] * o.z + trap.sPlane[3], 0, 1e-4);
  EXPECT_NEAR(trap.tPlane[0] * o.x + trap.tPlane[1] * o.y + trap.tPlane[2] * o.z + trap.tPlane[3], 0, 1e-4);
  EXPECT_NEAR(trap.sPlane[2], 1, 1e-6) << "along the path";
  // A degenerate quad sends neither planes nor a normal.
  Pts flat = {V(0, 0, 0), V(1, 0, 0), V(0, 0, 0, kVertexContourStart), V(1, 0, 0)};
  // Both rows hold the same two points, so the single quad has no area and no direction to derive
  // a normal from. It is still sent as a quad.
  auto collapsed = Rows(flat);
  ASSERT_TRUE(collapsed);
  collapsed->material.SetTextureId(5);
  Draw(*collapsed, 7, trap);
  EXPECT_EQ(trap.Count("Planes") + trap.Count("N"), 0);
  EXPECT_EQ(trap.Primitives("Quads"), 1);
}

TEST(GridDrawing, ThinGridsDrawNoCapsOrColumnFaces)
{
  // One row or one column with every flag: the caps and faces would read a second row.
  for (auto [rows, columns] : {std::pair{1, 3}, std::pair{3, 1}, std::pair{1, 1}}) {
    // The members are filled by hand because the row builder refuses a single row or column, as
    // the cases of RowsStartAtTheFirstFlaggedPoint show.
    cAtomGrid3D grid;
    grid.rows = rows;
    grid.columns = columns;
    grid.flags = 0xF0;
    for (int i = 0; i < rows * columns; ++i)
      grid.points.push_back(V(float(i), float(i * i), 0));
    cSequenceTrap trap;
    Draw(grid, 7, trap);
    EXPECT_EQ(trap.Primitives("Contour"), 0) << rows << " x " << columns;
    Draw(grid, 0, trap);
    EXPECT_GT(trap.Primitives("LineLoop") + trap.Primitives("LineStrip"), 0);
  }
}

TEST(GridRecord, SavedAndReadBackEqualAndCopies)
{
  auto grid = Sweep(Square(2, true), {V(0, 0, 0), V(0, 3, 0), V(4, 3, 0)}, cAtomGrid3D::kLastColumnFace);
  ASSERT_TRUE(grid);
  RegisterElements3D();
  // Values that differ from the defaults, so that a field lost in the record or in the clone
  // changes the comparison.
  grid->classWord = 9;
  grid->SetVertexId(2, 0x4567);
  const std::vector<uint8_t> bytes = elemtest::SaveRecord(*grid);
  auto back = elemtest::LoadRecord(bytes);
  ASSERT_TRUE(back);
  auto *loaded = dynamic_cast<cAtomGrid3D *>(back.get());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->rows, grid->rows);
  EXPECT_EQ(loaded->columns, grid->columns);
  EXPECT_EQ(loaded->flags, grid->flags);
  // Saving the loaded grid again and comparing bytes covers the whole stored state without naming
  // each field. The clone is checked in the same way.
  EXPECT_EQ(elemtest::SaveRecord(*loaded), bytes);
  std::unique_ptr<cAtom> copy(grid->Clone());
  EXPECT_EQ(elemtest::SaveRecord(*copy), bytes);
  cVertex3D v;
  EXPECT_EQ(loaded->GetVertex(2, &v), 0x4567);
}

TEST(GridRecord, HostileCountsAreRefusedBeforeAnyAllocation)
{
  // The counts are tested apart from their product. The pair -2 and -3 multiplies to 6 and matches
  // its six records, so a check of the product alone would let it through. A grid with one count
  // of 0 loads and ends with both counts at 0.
  struct Case {
    int32_t columns, rows;
    int records; // records actually present
    bool loads;
    int32_t columnsAfter, rowsAfter;
  } cases[] = {
      {3, 2, 6, true, 3, 2},
      {65536, 65536, 1, false, 0, 0},          // 2^32 wraps to 0 in 32 bits
      {65537, 65535, 1, false, 0, 0},          // wraps to a small positive product
      {std::numeric_limits<int32_t>::max(), 2, 2, false, 0, 0},
      {-2, -3, 6, false, 0, 0},
      {-1, 3, 0, false, 0, 0},
      {5, 0, 0, true, 0, 0},                   // an empty grid
      {0, 7, 0, true, 0, 0},
      {3, 2, 5, false, 0, 0},                  // one record short
  };
  cAtomGrid3D source;
  for (const Case &c : cases) {
    cMemArc arc;
    // The record is written by hand, columns before rows, so that the counts can disagree with the
    // points that follow.
    ASSERT_TRUE(source.SaveHeader(arc) && source.material.Save(arc));
    arc.WriteValue<uint8_t>(1);
    arc.WriteValue<int32_t>(0x30);
    arc.WriteValue(c.columns);
    arc.WriteValue(c.rows);
    for (int i = 0; i < c.records; ++i) {
      const cVertex3D v = V(float(i), 1, 2);
      arc.Write(&v, sizeof v);
    }
    arc.Seek(4, 0); // after the type id, as the element stream reads it
    cAtomGrid3D grid;
    EXPECT_EQ(grid.Load(arc), c.loads) << c.columns << " x " << c.rows;
    // A refused load must leave both counts at 0. Drawing trusts the counts when it indexes the
    // points, so counts without points would read outside the vector.
    EXPECT_EQ(grid.columns, c.columnsAfter) << c.columns << " x " << c.rows;
    EXPECT_EQ(grid.rows, c.rowsAfter);
    EXPECT_EQ(grid.points.size(), size_t(c.columnsAfter) * size_t(c.rowsAfter));
    // These draws have no expectations of their own: they run a filled and an outline mode over
    // whatever the load left behind, where a bad count would end in an invalid read.
    cSequenceTrap trap;
    Draw(grid, 7, trap);
    Draw(grid, 0, trap);
  }
  // Apart from the version byte this is an empty grid, which loads under version 1 in the table
  // above, so the refusal can come from the version alone.
  cMemArc other;
  source.SaveHeader(other);
  source.material.Save(other);
  other.WriteValue<uint8_t>(2);
  other.WriteValue<int32_t>(0);
  other.WriteValue<int32_t>(0);
  other.WriteValue<int32_t>(0);
  other.Seek(4, 0);
  cAtomGrid3D grid;
  EXPECT_FALSE(grid.Load(other)) << "another version byte";
}

TEST(GridPoints, TransformMoveAndExtent)
{
  auto grid = Sweep(Square(2, false), {V(0, 0, 0), V(0, 0, 4)});
  ASSERT_TRUE(grid);
  cMatrix3D M;
  Matrix3DScale(M, 2, 2, 2);
  grid->Transform3D(M);
  cBoundBox3D box;
  grid->ExtentPoints(nullptr, box);
  EXPECT_FLOAT_EQ(box.minX, -2);
  EXPECT_FLOAT_EQ(box.maxX, 2);
  EXPECT_FLOAT_EQ(box.maxZ, 8);
  // The given point lies 4e-4 from the corner (-2, -2, 0), close enough to move it. Below, 6e-4
  // from its new place is too far and the call reports that nothing moved.
  EXPECT_TRUE(grid->MovePoints(Points({V(-2 + 4e-4f, -2, 0)}).get(), cVector3D{0, 0, -1}));
  EXPECT_FLOAT_EQ(grid->At(0, 0).z, -1);
  EXPECT_FLOAT_EQ(grid->At(1, 0).z, 8);
  EXPECT_FALSE(grid->MovePoints(Points({V(-2 + 6e-4f, -2, -1)}).get(), cVector3D{0, 0, 1}));
}

// The lengths line of a selected grid: only a named grid with a class word measures, over the
// points whose id is not 0; an id with bit 1 starts a span that is not visible.
TEST(GridMeasures, LengthInfoWalksThePointsWithAnId)
{
  cAtomGrid3D grid;
  // Each point is x, y, z, flags and id. The far point (9, 9, 9) has id 0 and must not count. The
  // rest give 3 + 4 = 7 in all, but id 2 hides the span of 4 that starts there, which leaves 3
  // visible. The triangle's area is 3 * 4 / 2 = 6.
  grid.points = {{0, 0, 0, 0, 1}, {9, 9, 9, 0, 0}, {3, 0, 0, 0, 2}, {3, 4, 0, 0, 5}};
  std::string out = "x";
  EXPECT_EQ(grid.LengthInfo(out), 0) << "no name";
  grid.SetName("fence", true);
  EXPECT_EQ(grid.LengthInfo(out), 0) << "no class word";
  EXPECT_EQ(out, "x");
  grid.classWord = 1;
  out.clear();
  EXPECT_EQ(grid.LengthInfo(out), 3);
  EXPECT_EQ(out, "(Lo = 7.00, Lp = 3.00, Sc = 6.00)"); // the right triangle 3, 4, 5
  // Without the third point there is no triangle left, so the area drops out of the text.
  grid.points[3].id = 0;
  out.clear();
  EXPECT_EQ(grid.LengthInfo(out), 2);
  EXPECT_EQ(out, "(Lo = 3.00, Lp = 3.00)");
  grid.points[0].id = 0;
  out.clear();
  EXPECT_EQ(grid.LengthInfo(out), 0) << "one point with an id";
  EXPECT_EQ(out, "");
}
