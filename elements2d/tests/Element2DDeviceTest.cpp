// 2D kinds drawn into a recording device: call sequences of polygons, polylines and texts, with
// rounded corners, Bezier spans, pen-up breaks, arrowheads, round ends and the draw passes.
#include "Element2DTestSupport.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

using namespace elem2dtest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

class Element2DDevice : public Element2DTest {};

float Cross(cRecordingDC::Point a, cRecordingDC::Point b, cRecordingDC::Point c)
{
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}
float Distance(cRecordingDC::Point a, cRecordingDC::Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

} // namespace

TEST_F(Element2DDevice, PolygonSetsItsStyleThenSendsOnePolygonWithRoundedCornersAsBezierSpans)
{
  cAtomPolyg2D p;
  p.lineColor.Rgba() = {0x11, 0x22, 0x33, 0x44};
  p.lineStyle = 1;
  p.lineWidth = 5;
  p.fillColor.Rgba() = {0xAA, 0xBB, 0xCC, 0x01};
  p.fillStyle = 3;
  p.vertices = {V(0, 0), V(10, 0, kVertexCurved), V(10, 10), V(0, 10, kVertexContourStart | kVertexPenUp)};
  cRecordingDC dc;
  p.DrawToDC(&dc, 0);
  ASSERT_EQ(dc.calls.size(), 5u + 1 + 6 + 1);
  EXPECT_THAT(std::vector<std::string>(dc.calls.begin(), dc.calls.begin() + 6),
              ElementsAre("LineColor 332211", "LineStyle 1", "LineWidth 5", "FillColor CCBBAA", "FillStyle 3",
                          "Begin 9"));
  EXPECT_EQ(dc.calls[6], "Vertex 0.00 0.00 0x0");
  EXPECT_EQ(dc.calls[7], "Vertex 10.00 0.00 0x2000");
  EXPECT_EQ(dc.calls[10], "Vertex 10.00 10.00 0x0");
  EXPECT_EQ(dc.calls[11], "Vertex 0.00 10.00 0xC000"); // other flags reach the device as they are
  EXPECT_EQ(dc.calls.back(), "End");
  // The controls continue the incoming edge and meet the next vertex symmetrically.
  const auto &v = dc.vertices;
  EXPECT_NEAR(Cross(v[0], v[1], v[2]), 0, 1e-4);
  EXPECT_GT(v[2].x, v[1].x);
  EXPECT_NEAR(Distance(v[1], v[2]), Distance(v[3], v[4]), 1e-4);
}

TEST_F(Element2DDevice, PolygonCornersWrapAroundAndDegenerateCornersStayPlain)
{
  struct Case {
    const char *name;
    std::vector<cVertex2D> vertices;
    size_t sent;        // vertices the device receives
    uint32_t firstFlags; // of the first vertex sent
  };
  const Case cases[] = {
      // The first vertex takes the last one as its predecessor: the tangent runs from (0, 10) down.
      {"first vertex curved", {V(0, 0, kVertexCurved), V(10, 0), V(10, 10), V(0, 10)}, 6, kVertexBezier},
      // Three collinear points build no curve: the vertex goes as it is.
      {"collinear corner", {V(0, 0), V(5, 0, kVertexCurved), V(10, 0), V(5, 5)}, 4, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cAtomPolyg2D p;
    p.vertices = c.vertices;
    cRecordingDC dc;
    p.DrawToDC(&dc, 0);
    ASSERT_EQ(dc.vertices.size(), c.sent);
    EXPECT_NE(dc.calls[6].find(c.firstFlags ? "0x2000" : "0x0"), std::string::npos) << dc.calls[6];
  }
  cAtomPolyg2D p;
  p.vertices = cases[0].vertices;
  cRecordingDC dc;
  p.DrawToDC(&dc, 0);
  EXPECT_NEAR(dc.vertices[1].x, 0, 1e-5);
  EXPECT_LT(dc.vertices[1].y, 0);
}

TEST_F(Element2DDevice, NothingIsSentInTheSecondPassOrBelowThreeVertices)
{
  cAtomPolyg2D polygon;
  polygon.vertices = {V(0, 0), V(1, 0), V(1, 1)};
  cAtomPolyg2D twoPoints;
  twoPoints.vertices = {V(0, 0), V(1, 0)};
  cAtomLine2D line;
  line.vertices = {V(0, 0), V(1, 0)};
  cAtomText2D text;
  text.text = "t";
  struct Case {
    const char *name;
    cAtom &element;
    uint32_t flags;
  };
  const Case cases[] = {{"polygon, second pass", polygon, kDraw2DSecondPass},
                        {"polygon of two vertices", twoPoints, 0},
                        {"polyline, second pass", line, kDraw2DSecondPass},
                        {"text, first pass", text, kDraw2DFirstPass}};
  for (const Case &c : cases) {
    cRecordingDC dc;
    c.element.DrawToDC(&dc, c.flags);
    EXPECT_TRUE(dc.calls.empty()) << c.name;
  }
  cRecordingDC dc;
  polygon.DrawToDC(&dc, kDraw2DFirstPass); // the first pass sends fills and outlines
  EXPECT_FALSE(dc.calls.empty());
}

TEST_F(Element2DDevice, PolylineMarkersComeBeforeTheStripAndTheStripStopsInsideTheArrowheads)
{
  struct Case {
    const char *name;
    int32_t markers;
    float scale;
    uint8_t width;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"arrow at the end, unit 1",
       cAtomLine2D::kArrowAtEnd,
       1,
       0,
       {"LineColor 030201", "LineStyle 2", "LineWidth 0", "FillColor 030201", "FillStyle 0", "Begin 4",
        "Vertex 10.00 0.00 0x0", "Vertex 7.10 0.60 0x0", "Vertex 7.10 -0.60 0x0", "End", "Begin 3",
        "Vertex 0.00 0.00 0x0", "Vertex 5.00 0.00 0x0", "Vertex 8.00 0.00 0x0", "End"}},
      // Unit (1 + 10 × 0.1) / 4 = 0.5; the end marker first, then the start marker.
      {"arrows at both ends, width 10 at scale 4",
       cAtomLine2D::kArrowAtStart | cAtomLine2D::kArrowAtEnd,
       4,
       10,
       {"LineColor 030201", "LineStyle 2", "LineWidth 10", "FillColor 030201", "FillStyle 0", "Begin 4",
        "Vertex 10.00 0.00 0x0", "Vertex 8.55 0.30 0x0", "Vertex 8.55 -0.30 0x0", "End", "Begin 4",
        "Vertex 0.00 0.00 0x0", "Vertex 1.45 -0.30 0x0", "Vertex 1.45 0.30 0x0", "End", "Begin 3",
        "Vertex 1.00 0.00 0x0", "Vertex 5.00 0.00 0x0", "Vertex 9.00 0.00 0x0", "End"}},
      {"no markers",
       0,
       1,
       0,
       {"LineColor 030201", "LineStyle 2", "LineWidth 0", "Begin 3", "Vertex 0.00 0.00 0x0",
        "Vertex 5.00 0.00 0x0", "Vertex 10.00 0.00 0x0", "End"}},
      // Round ends alone draw nothing at the ends: they only replace arrowheads.
      {"round ends without arrows",
       cAtomLine2D::kRoundEnds,
       1,
       0,
       {"LineColor 030201", "LineStyle 2", "LineWidth 0", "Begin 3", "Vertex 0.00 0.00 0x0",
        "Vertex 5.00 0.00 0x0", "Vertex 10.00 0.00 0x0", "End"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Current2DScale = c.scale;
    cAtomLine2D line;
    line.lineColor.Rgba() = {1, 2, 3, 255};
    line.lineStyle = 2;
    line.lineWidth = c.width;
    line.markerFlags = c.markers;
    line.vertices = {V(0, 0), V(5, 0), V(10, 0)};
    cRecordingDC dc;
    line.DrawToDC(&dc, 0);
    EXPECT_THAT(dc.calls, ElementsAreArray(c.calls));
  }
}

TEST_F(Element2DDevice, RoundEndsAreClosedDiscsOfRadiusPointSixUnits)
{
  cAtomLine2D line;
  line.markerFlags = cAtomLine2D::kRoundEnds | cAtomLine2D::kArrowAtEnd;
  line.vertices = {V(0, 0), V(0, 4)};
  cRecordingDC dc;
  line.DrawToDC(&dc, 0);
  ASSERT_GE(dc.calls.size(), 6u);
  EXPECT_EQ(dc.calls[5], "Begin 6");
  ASSERT_GE(dc.vertices.size(), 22u);
  EXPECT_EQ(dc.calls[5 + 1 + 22], "End");
  const cRecordingDC::Point centre = dc.vertices[0];
  EXPECT_FLOAT_EQ(centre.x, 0);
  EXPECT_FLOAT_EQ(centre.y, 4);
  EXPECT_NEAR(dc.vertices[1].x, 0, 1e-6); // first rim point along the direction (0, 1)
  EXPECT_NEAR(dc.vertices[1].y, 4.6, 1e-6);
  for (int i = 1; i <= 21; ++i)
    EXPECT_NEAR(Distance(centre, dc.vertices[size_t(i)]), 0.6, 1e-5) << i;
  EXPECT_NEAR(Distance(dc.vertices[1], dc.vertices[21]), 0, 1e-5); // the last closes the circle
  // The line itself still stops 2 units short of the marked end.
  EXPECT_EQ(dc.calls[dc.calls.size() - 2], "Vertex 0.00 2.00 0x0");
}

TEST_F(Element2DDevice, PolylineSendsPenUpBreaksAndInnerCornersButNotOuterOnes)
{
  cAtomLine2D line;
  line.vertices = {V(0, 0, kVertexCurved), V(10, 0), V(10, 10, kVertexCurved), V(20, 10, kVertexBezier),
                   V(30, 0, kVertexPenUp), V(40, 0, kVertexCurved)};
  cRecordingDC dc;
  line.DrawToDC(&dc, 0);
  std::vector<std::string> strip(dc.calls.begin() + 3, dc.calls.end());
  ASSERT_EQ(strip.size(), 1u + 8 + 1);
  EXPECT_EQ(strip[1], "Vertex 0.00 0.00 0x1000"); // the first vertex has no predecessor
  EXPECT_EQ(strip[2], "Vertex 10.00 0.00 0x0");
  EXPECT_EQ(strip[3], "Vertex 10.00 10.00 0x2000");
  EXPECT_EQ(strip[6], "Vertex 20.00 10.00 0x2000"); // a Bezier start goes as it is
  EXPECT_EQ(strip[7], "Vertex 30.00 0.00 0x8000");
  EXPECT_EQ(strip[8], "Vertex 40.00 0.00 0x1000"); // nor the last a successor
}

TEST_F(Element2DDevice, TextSendsColourFontMatrixAndItsWindowsTextWithinPushAndPop)
{
  cAtomText2D text;
  text.text = "Caf\xC3\xA9\rB";
  text.flags = 0x102;
  text.color.Rgba() = {0x10, 0x20, 0x30, 0x40};
  text.matrix = {2, 1, -1, 2, 30, 40};
  cLogFont *font = new cLogFont;
  std::strcpy(font->lfFaceName, "Face");
  cFontTable::Add(font);
  text.font = font;
  cRecordingDC dc;
  text.DrawToDC(&dc, kDraw2DSecondPass);
  ASSERT_EQ(dc.calls.size(), 6u);
  EXPECT_EQ(dc.calls[0], "FillColor 302010");
  EXPECT_EQ(dc.calls[1], "SetFont Face");
  EXPECT_EQ(dc.calls[2], "PushMatrix");
  EXPECT_EQ(dc.calls[3], "MultMatrix2D 2.000 1.000 -1.000 2.000 30.000 40.000");
  // Spaced lines get half-height empty lines for drawing (0x800); two lines at pitch 1.2. The
  // width is the font's (none without an OpenGL context to build it).
  EXPECT_EQ(dc.calls[4].substr(0, 20), "Text [Caf\xE9\rB] 0x902 ");
  EXPECT_NE(dc.calls[4].find(" 2.200 0.000"), std::string::npos) << dc.calls[4];
  EXPECT_EQ(dc.calls[5], "PopMatrix");

  text.text.clear();
  cRecordingDC none;
  text.DrawToDC(&none, 0);
  EXPECT_TRUE(none.calls.empty());
}
