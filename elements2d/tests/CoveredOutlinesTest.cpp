// Covered outline parts: measured against shapely over a table of drawings and a random one, and
// the contours' form, the clipping range and the element source.
#include "ChildProcess.h"
#include "CoveredOutlines.h"
#include "ClipperContours.h"
#include "OutlineTestElements.h"
#include "TraceCapture.h"
#include "cAtomLine2D.h"
#include "cAtomPolyg2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace {

using mdlt::testing::cOutlineSourceScope;
using mdlt::testing::cTestOutline;
using mdlt::testing::Box;

// One drawing's result, both for the tested code and for the oracle, which prints the two numbers
// in this order. The zero defaults make an empty output measure as nothing covered.
struct Measured {
  double area = 0, length = 0;
};

// Closed contours (ending on their first point) add their signed area, open ones their length.
Measured Measure(const std::vector<cVertex2D> &out)
{
  Measured m;
  for (size_t start = 0; start < out.size();) {
    // The search begins one past the start, so the loop moves on even when the first vertex
    // carries the start flag.
    size_t end = start + 1;
    while (end < out.size() && !(out[end].flags & kVertexContourStart))
      ++end;
    // Four points are the least for a closed contour: a triangle plus its repeated first point. A
    // three-point path that goes out and back therefore counts as length. The comparison is exact,
    // so the last point must be a true copy of the first.
    const bool closed = end - start >= 4 && out[start].x == out[end - 1].x && out[start].y == out[end - 1].y;
    for (size_t k = start; k + 1 < end; ++k) {
      if (closed)
        m.area += 0.5 * (double(out[k].x) * out[k + 1].y - double(out[k + 1].x) * out[k].y);
      else
        m.length += std::hypot(double(out[k + 1].x) - out[k].x, double(out[k + 1].y) - out[k].y);
    }
    start = end;
  }
  return m;
}

// The drawing as the oracle reads it (groups flattened).
void Describe(const cAtomList &list, std::ostringstream &text)
{
  std::vector<const cAtom *> elements;
  CollectPolygonElements2D(list, elements);
  for (const cAtom *e : elements) {
    // The cast is unchecked, so only lists made up of cTestOutline elements may be passed in.
    const auto &outline = static_cast<const cTestOutline &>(*e);
    text << (outline.TypeId() == ATOM_POLYG2D ? "P" : "L");
    for (size_t i = 0; i < outline.vertices.size(); ++i) {
      // A flag on the first vertex gives no separator, so outlines with and without it read the
      // same. A square with a hole becomes "P 0,0 10,0 10,10 0,10 | 3,3 3,7 7,7 7,3".
      if (i > 0 && (outline.vertices[i].flags & (kVertexContourStart | kVertexPenUp)))
        text << " |";
      text << ' ' << outline.vertices[i].x << ',' << outline.vertices[i].y;
    }
    text << '\n';
  }
  // Closes one drawing, so that a single run of the oracle can take the whole table.
  text << "=\n";
}

std::vector<Measured> Oracle(const std::string &input)
{
  mdlt::ChildProcessOptions options;
  // The Debian interpreter, where tools/deps.sh installs shapely.
  options.arguments = {"/usr/bin/python3", std::string(MDLT_FOLDER_SOURCE_DIR) + "/tests/covered_outlines_oracle.py"};
  options.input = mdlt::ChildStream::Pipe;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  std::string why, output, errors;
  // The function returns a value, so it can't use ASSERT. A failed run leaves the result short,
  // and the caller's check of the count stops there.
  EXPECT_TRUE(child.Start(options, &why)) << why;
  EXPECT_TRUE(child.Communicate(input, &output, &errors, 60000));
  EXPECT_EQ(child.ExitCode(), 0) << "shapely oracle (tools/deps.sh installs python3-shapely): " << errors;
  std::vector<Measured> result;
  std::istringstream lines(output);
  Measured m;
  // Reads pairs until the output ends or something that is not a number turns up.
  while (lines >> m.area >> m.length)
    result.push_back(m);
  return result;
}

// A named drawing. The order in which build appends matters, because an element can be covered
// only by polygons that come after it.
struct Drawing {
  const char *what;
  std::function<void(cAtomList &)> build;
};

TEST(CoveredOutlines, AgreeWithShapelyOverDrawings)
{
  cOutlineSourceScope source;
  // The expected numbers come from the oracle, but the simple drawings can be checked by hand. In
  // the first, the square 5..10 by 5..10 is covered, an area of 25.
  std::vector<Drawing> drawings = {
      {"a polygon partly under a later one",
       [](cAtomList &l) { l.Append(Box(0, 0, 10, 10)), l.Append(Box(5, 5, 15, 15)); }},
      {"the last element hides nothing and is hidden by nothing", [](cAtomList &l) { l.Append(Box(0, 0, 10, 10)); }},
      {"boxes that only touch are not compared",
       [](cAtomList &l) { l.Append(Box(0, 0, 10, 10)), l.Append(Box(10, 0, 20, 10)); }},
      {"a polyline under a later polygon",
       [](cAtomList &l) {
         // Only the stretch from x 0 to 10 at y 5 lies in the box, a length of 10. The bend at
         // (15, 5) is outside.
         l.Append(cTestOutline::Line({{-5, 5}, {15, 5}, {15, 20}}));
         l.Append(Box(0, 0, 10, 10));
       }},
      {"a polyline never hides anything",
       [](cAtomList &l) {
         l.Append(Box(0, 0, 10, 10));
         l.Append(cTestOutline::Line({{-5, 5}, {15, 5}}));
       }},
      {"two later polygons overlapping each other count once",
       [](cAtomList &l) {
         // Of this first box the later two cover 36 each and share the 16 of 4..8 by 4..8, so 36 +
         // 36 - 16 = 56 of it is covered.
         l.Append(Box(0, 0, 10, 10));
         l.Append(Box(2, 2, 8, 8));
         l.Append(Box(4, 4, 12, 12));
       }},
      {"members of groups take part in list order",
       [](cAtomList &l) {
         auto *group = new cAtomList;
         group->Append(Box(0, 0, 10, 10));
         group->Append(cTestOutline::Line({{0, 2}, {20, 2}}));
         l.Append(group);
         l.Append(Box(5, 0, 15, 10));
       }},
      {"a later polygon's hole leaves what lies in it uncovered",
       [](cAtomList &l) {
         // The box lies wholly in the hole of the last polygon, so only the second box covers part
         // of it: 2..8 by 2..3, an area of 6. The second box in turn sticks out of the hole by
         // 10..12 by 1..3, which adds 4.
         l.Append(Box(2, 2, 8, 8));
         l.Append(Box(1, 1, 12, 3));
         l.Append(cTestOutline::Polygon({{-10, -10, kVertexContourStart}, {20, -10}, {20, 20}, {-10, 20},
                                         {0, 0, kVertexContourStart}, {0, 10}, {10, 10}, {10, 0}}));
       }},
      {"a polygon with a hole under a later polygon",
       [](cAtomList &l) {
         // The later box covers 0..5 by 0..10, an area of 50. The part of the hole inside that,
         // 3..5 by 3..7, takes away 8 and leaves 42.
         l.Append(cTestOutline::Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 3, kVertexContourStart}, {3, 7}, {7, 7},
                                         {7, 3}}));
         l.Append(Box(-1, -1, 5, 11));
       }},
      {"a polyline broken by a pen-up",
       [](cAtomList &l) {
         // The pen-up vertex starts a new piece, so the way from (5, 1) to (-5, 3) must not count.
         // The two pieces are covered from x 0 to 5, a length of 10 together.
         l.Append(cTestOutline::Line({{-5, 1}, {5, 1}, {-5, 3, kVertexPenUp}, {5, 3}}));
         l.Append(Box(0, 0, 10, 10));
       }},
      {"scattered polygons and polylines", [](cAtomList &l) {
         // The seed is fixed, so the drawing repeats from run to run. The distribution's output
         // may differ between standard libraries, which does no harm because the oracle is given
         // the same shapes.
         std::mt19937 random(24);
         std::uniform_real_distribution<float> at(0, 100), size(2, 25);
         for (int i = 0; i < 40; ++i) {
           const float x = at(random), y = at(random), w = size(random), h = size(random);
           if (i % 4 == 3)
             l.Append(cTestOutline::Line({{x, y}, {x + w, y + h}, {x + w, y}}));
           else if (i % 4 == 2)
             l.Append(cTestOutline::Polygon({{x, y}, {x + w, y + h / 2}, {x, y + h}}));
           else
             l.Append(Box(x, y, x + w, y + h));
         }
       }}};
  std::ostringstream input;
  std::vector<Measured> ours;
  for (const Drawing &d : drawings) {
    cAtomList list;
    d.build(list);
    std::vector<cVertex2D> out;
    // The result is measured and the drawing described from the same list in one pass, so entry i
    // of ours belongs to block i of the oracle's input.
    UnionFilledPolygons2D(list, out);
    ours.push_back(Measure(out));
    Describe(list, input);
  }
  const std::vector<Measured> expected = Oracle(input.str());
  // Must stop on a mismatch, since the loop below indexes both vectors by the same number.
  ASSERT_EQ(expected.size(), drawings.size());
  for (size_t i = 0; i < drawings.size(); ++i) {
    SCOPED_TRACE(drawings[i].what);
    // The margin is absolute near zero and relative for large values: 0.001 when nothing is
    // covered, 0.026 for an area of 25. It leaves room for the six digits that the text stream
    // writes by default.
    EXPECT_NEAR(ours[i].area, expected[i].area, 1e-3 * (1 + expected[i].area));
    EXPECT_NEAR(ours[i].length, expected[i].length, 1e-3 * (1 + expected[i].length));
  }
}

TEST(CoveredOutlines, ContoursStartWithTheirFlagAndClosedOnesComeBackToTheStart)
{
  cOutlineSourceScope source;
  cAtomList list;
  list.Append(Box(0, 0, 10, 10));
  list.Append(cTestOutline::Line({{-5, 5}, {15, 5}}));
  // Crosses both earlier elements, so the output holds a closed contour and an open one at the
  // same time.
  list.Append(Box(5, -5, 8, 15));
  std::vector<cVertex2D> out;
  UnionFilledPolygons2D(list, out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].flags, kVertexContourStart);
  size_t starts = 0;
  for (const cVertex2D &v : out) {
    starts += v.flags == kVertexContourStart;
    EXPECT_TRUE(v.flags == 0 || v.flags == kVertexContourStart);
    EXPECT_EQ(v.id, 0);
  }
  EXPECT_EQ(starts, 2u); // the square's covered strip and the polyline's covered piece
  // The strip: x 5..8, y 0..10, closed.
  const Measured m = Measure(out);
  EXPECT_NEAR(m.area, 30, 1e-4);
  // The line at y 5 is covered from x 5 to 8.
  EXPECT_NEAR(m.length, 3, 1e-4);
}

TEST(CoveredOutlines, FarCoordinatesLeaveTheElementOutWithoutThrowing)
{
  cOutlineSourceScope source;
  mdlt::testing::cTraceCapture trace;
  // The product is 1e20, while a signed 64-bit integer ends near 9.2e18.
  const float far = 1e12f; // × 1e8 lies beyond the clipper's range
  struct Case {
    const char *what;
    std::function<void(cAtomList &)> build;
    double area;
  };
  // The areas show that only the bad element drops out. In the second and third case the 2 by 10
  // box still covers 20 of the first square; had the far polygon counted, it would have added 5 *
  // 10 = 50.
  const Case cases[] = {
      {"a far covered element", [&](cAtomList &l) { l.Append(Box(0, 0, far, 10)), l.Append(Box(5, 0, 15, 10)); }, 0},
      {"a far covering polygon beside a near one",
       [&](cAtomList &l) {
         l.Append(Box(0, 0, 10, 10));
         l.Append(Box(5, 0, far, 10));
         l.Append(Box(0, 0, 2, 10));
       },
       20},
      {"not a number",
       [&](cAtomList &l) {
         l.Append(Box(0, 0, 10, 10));
         l.Append(cTestOutline::Polygon({{0, 0}, {std::nanf(""), 0}, {5, 5}}));
         l.Append(Box(0, 0, 2, 10));
       },
       20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cAtomList list;
    c.build(list);
    std::vector<cVertex2D> out;
    EXPECT_NO_THROW(UnionFilledPolygons2D(list, out));
    EXPECT_NEAR(Measure(out).area, c.area, 1e-4);
  }
  // The log is checked once for all the cases together, so it shows that the omission was reported
  // but not for which case.
  EXPECT_NE(trace.Text().find("left out"), std::string::npos);
}

TEST(CoveredOutlines, OrientationOfAddedContoursAndClipperUnits)
{
  // A clockwise first contour is turned counter-clockwise, a counter-clockwise second one clockwise.
  const cVertex2D square[] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {1, 0, 0, 0},
                              {0.25f, 0.25f, kVertexContourStart, 0}, {0.75f, 0.25f, 0, 0}, {0.75f, 0.75f, 0, 0},
                              {0.25f, 0.75f, 0, 0}, {5, 5, kVertexContourStart, 0}, {6, 6, 0, 0}};
  ClipperLib::Clipper clipper;
  ASSERT_TRUE(AddContoursToClipper(clipper, std::size(square), square, ClipperLib::ptSubject, true));
  ClipperLib::Paths result;
  // Under the non-zero rule a hole needs the opposite direction. Turned the same way as the
  // square, it would have winding number 2 and be filled, giving an area of 1.
  ASSERT_TRUE(clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero));
  double area = 0;
  for (const auto &p : result)
    area += ClipperLib::Area(p);
  // Coordinates are scaled by 1e8, so areas are scaled by 1e16. The unit square less a hole of 0.5
  // by 0.5 leaves 1 - 0.25 = 0.75.
  EXPECT_NEAR(area * 1e-16, 0.75, 1e-6); // the hole is cut out; the two-point path is dropped
  ClipperLib::cInt v;
  ASSERT_TRUE(ToClipper(1.5f, v));
  EXPECT_EQ(v, 150000000);
  // Values that can't be represented are refused through the return value, so a caller has to
  // check it before using v.
  EXPECT_FALSE(ToClipper(1e12f, v));
  EXPECT_FALSE(ToClipper(std::nanf(""), v));
}

TEST(CoveredOutlines, PolygonAndPolylineKindsGiveTheirOwnVertices)
{
  // No stand-ins: the kinds' vertices. A square and a line, then an unfilled polygon over both.
  const cVertex2D square[] = {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}};
  const cVertex2D over[] = {{5, -5, 0, 0}, {20, -5, 0, 0}, {20, 20, 0, 0}, {5, 20, 0, 0}};
  cAtomList list;
  list.Append(NewPolyg2D(4, square));
  auto *line = new cAtomLine2D;
  line->vertices = {{0, 5, 0, 0}, {15, 5, 0, 0}};
  list.Append(line);
  cAtomPolyg2D *top = NewPolyg2D(4, over);
  top->SetFillStyle(7); // no fill still hides
  list.Append(top);
  std::vector<cVertex2D> out;
  UnionFilledPolygons2D(list, out);
  const Measured m = Measure(out);
  // The top polygon begins at x 5, so it covers 5 * 10 = 50 of the square and the line from x 5 to
  // 15.
  EXPECT_NEAR(m.area, 50, 1e-4);
  EXPECT_NEAR(m.length, 10, 1e-4);
}

TEST(CoveredOutlines, WithoutAnOutlineSourceNothingIsCovered)
{
  // The source is a setting shared with the other tests, so the previous one is kept and put back
  // at the end.
  const OutlineVertexSource previous = SetOutlineVertexSource({});
  cAtomList list;
  list.Append(Box(0, 0, 10, 10));
  // These boxes overlap in a 5 by 5 square, so an empty result can only be due to the missing
  // source.
  list.Append(Box(5, 5, 15, 15));
  std::vector<cVertex2D> out;
  UnionFilledPolygons2D(list, out);
  EXPECT_TRUE(out.empty());
  SetOutlineVertexSource(previous);
}

} // namespace
