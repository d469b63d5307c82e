// The metafile 2D drawing device: the records it writes for each primitive, fill, text, picture and
// matrix, and its guards against broken input.
#include "JpegCodec.h"
#include "MetafileTestSupport.h"
#include "QtTestFixture.h"
#include "cAtomList.h"
#include "cAtomPolyg2D.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <limits>
#include <random>

namespace {

using mdlt::EmfType;
using mdlt::testing::cEmfReader;
using mdlt::testing::cOpenMetafile;

// Draws on a fresh metafile, closes it with Bytes and reads the finished records back through
// cEmfReader, by type and by byte offset within the record. Fill, pen, font and matrix are set on
// the device before the primitive they apply to. Bytes hands the metafile over, so all drawing
// comes before it, and each table case opens a device of its own. The last two tests go through
// DrawAtomsToMetafile instead and read the metafile it returns.
class MetafileDCTest : public mdlt::testing::QtTestFixture {};

// Each point is x, y and the vertex flags; the flags travel as a float, which holds values such as
// 0x4000 exactly. The whole primitive is sent here, so fill and pen have to be set before the
// call.
void Polygon(cDC &dc, std::initializer_list<std::array<float, 3>> points, int32_t kind = 9)
{
  dc.Begin(kind);
  for (const auto &p : points)
    dc.Vertex(p[0], p[1], int32_t(p[2]));
  dc.End();
}

TEST_F(MetafileDCTest, LinesArePairsAndAnOddLastVertexIsIgnored)
{
  cOpenMetafile m;
  // Kind 1 joins the vertices two by two: (0, 0) to (10, 0) and (20, 5) to (30, 5). The fifth,
  // (40, 40), has no partner and must leave neither a move nor a line.
  Polygon(m.device, {{0, 0, 0}, {10, 0, 0}, {20, 5, 0}, {30, 5, 0}, {40, 40, 0}}, 1);
  cEmfReader emf(m.Bytes());
  const auto moves = emf.OfType(EmfType::MoveToEx);
  const auto lines = emf.OfType(EmfType::LineTo);
  ASSERT_EQ(moves.size(), 2u);
  ASSERT_EQ(lines.size(), 2u);
  // A record starts with its type and size, four bytes each, so x is at byte 8 and y at byte 12.
  EXPECT_EQ(emf.Field(moves[1], 8), 20);
  EXPECT_EQ(emf.Field(lines[1], 8), 30);
  EXPECT_EQ(emf.Field(lines[1], 12), 5);
}

TEST_F(MetafileDCTest, PathFiguresOfLoopsStripsAndTriangles)
{
  struct Case {
    const char *what;
    int32_t kind;
    int vertices;
    size_t moves, closes;
    EmfType draw;
  };
  // The 23 vertices of the last case are 7 × 3 + 2, so two are left over and must not open an
  // eighth figure.
  const Case cases[] = {
      {"a loop of two is not closed", 2, 2, 1, 0, EmfType::StrokePath},
      {"a loop of three comes back to its start", 2, 3, 1, 0, EmfType::StrokePath},
      {"a strip stays open", 3, 4, 1, 0, EmfType::StrokePath},
      {"seven triangles and two more: each its own filled figure", 4, 23, 7, 7, EmfType::StrokeAndFillPath},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cOpenMetafile m;
    m.device.SetFillStyle(7); // triangles fill even without fill
    m.device.SetFillColor(0x123456);
    m.device.Begin(c.kind);
    for (int i = 0; i < c.vertices; ++i)
      m.device.Vertex(float(i * 10), float((i % 3) * 10), 0);
    m.device.End();
    cEmfReader emf(m.Bytes());
    EXPECT_EQ(emf.Count(EmfType::MoveToEx), c.moves);
    EXPECT_EQ(emf.Count(EmfType::CloseFigure), c.closes);
    EXPECT_EQ(emf.Count(c.draw), 1u);
    size_t points = 0;
    for (const auto &r : emf.OfType(EmfType::PolylineTo))
      points += size_t(emf.Field(r, 24));
    // Triangles draw 21 of their 23 vertices, a loop of three adds the return to its start and so
    // counts 4, and the others draw each vertex once.
    const size_t drawn = c.kind == 4 ? 21 : c.kind == 2 && c.vertices > 2 ? c.vertices + 1 : c.vertices;
    // The first point of a figure is in its move, not in the polyline, so the moves are added: a
    // strip of four is 1 + 3, the triangles are 7 + 14.
    EXPECT_EQ(points + c.moves, drawn);
    if (c.kind == 4) {
      const auto brushes = emf.OfType(EmfType::CreateBrushIndirect);
      ASSERT_EQ(brushes.size(), 1u);
      EXPECT_EQ(emf.Field(brushes[0], 12), int32_t(mdlt::win::BS_SOLID));
      EXPECT_EQ(emf.Field(brushes[0], 16), 0x123456);
    }
  }
}

TEST_F(MetafileDCTest, FillStylesChooseBrushBackgroundAndPathDrawing)
{
  struct Case {
    int32_t style;
    int32_t brushStyle; // -1: no brush made
    int32_t hatch;
    bool transparent;
    EmfType draw;
  };
  // Hatches need a transparent background so that the gaps between their lines stay unpainted.
  // Style 7 makes no brush, and its path is stroked without being filled.
  const Case cases[] = {
      {0, int32_t(mdlt::win::BS_SOLID), 0, false, EmfType::StrokeAndFillPath},
      {1, int32_t(mdlt::win::BS_HATCHED), mdlt::win::HS_BDIAGONAL, true, EmfType::StrokeAndFillPath},
      {4, int32_t(mdlt::win::BS_HATCHED), mdlt::win::HS_HORIZONTAL, true, EmfType::StrokeAndFillPath},
      {6, int32_t(mdlt::win::BS_HATCHED), mdlt::win::HS_CROSS, true, EmfType::StrokeAndFillPath},
      {7, -1, 0, false, EmfType::StrokePath},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    cOpenMetafile m;
    m.device.SetFillStyle(c.style);
    m.device.SetFillColor(0x00FF00);
    Polygon(m.device, {{0, 0, 0x4000}, {100, 0, 0}, {100, 100, 0}});
    EXPECT_EQ(m.device.PolygonMode(), c.style < 7 ? 3 : 2); // the mode stays set
    cEmfReader emf(m.Bytes());
    const auto brushes = emf.OfType(EmfType::CreateBrushIndirect);
    // Asserted rather than expected, because the fields below are read from brushes[0].
    ASSERT_EQ(brushes.size(), c.brushStyle < 0 ? 0u : 1u);
    if (c.brushStyle >= 0) {
      EXPECT_EQ(emf.Field(brushes[0], 12), c.brushStyle);
      EXPECT_EQ(emf.Field(brushes[0], 16), 0x00FF00);
      EXPECT_EQ(emf.Field(brushes[0], 20), c.hatch);
    }
    // The search ends at the drawing record, since a background mode set after it could no longer
    // affect that fill.
    bool transparentBeforeFill = false;
    for (const auto &r : emf.records) {
      if (r.type == uint32_t(EmfType::SetBkMode) && emf.Field(r, 8) == mdlt::win::TRANSPARENT)
        transparentBeforeFill = true;
      if (r.type == uint32_t(c.draw))
        break;
    }
    EXPECT_EQ(transparentBeforeFill, c.transparent);
    EXPECT_EQ(emf.Count(c.draw), 1u);
    EXPECT_EQ(emf.Count(EmfType::CloseFigure), 1u);
  }
}

TEST_F(MetafileDCTest, PensFollowStyleAndWidth)
{
  struct Case {
    int32_t style, width;
    uint32_t penWidth;
    std::vector<int32_t> dashes;
  };
  // At scale 1 these widths follow 40 + 20 × width: 0 gives 40, 2 gives 80 and 5 gives 140. The
  // unknown style -9 is drawn with the dashes of style 3.
  const Case cases[] = {{0, 0, 40, {}}, {1, 2, 80, {150, 150}}, {2, 5, 140, {1000, 150, 150, 150}},
                        {3, 0, 40, {1000, 1000}}, {-9, 0, 40, {1000, 1000}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    cOpenMetafile m;
    m.device.SetLineStyle(c.style);
    m.device.SetLineWidth(c.width);
    m.device.SetLineColor(0x0000FF);
    Polygon(m.device, {{0, 0, 0}, {10, 10, 0}}, 3);
    cEmfReader emf(m.Bytes());
    const auto pens = emf.OfType(EmfType::ExtCreatePen);
    ASSERT_EQ(pens.size(), 1u);
    const uint32_t style = uint32_t(emf.Field(pens[0], 28));
    EXPECT_EQ(style & mdlt::win::PS_TYPE_MASK, mdlt::win::PS_GEOMETRIC);
    // The style bits of a solid pen are 0; a pen that brings its own dash lengths has to say
    // PS_USERSTYLE.
    EXPECT_EQ(style & mdlt::win::PS_STYLE_MASK, c.dashes.empty() ? 0u : mdlt::win::PS_USERSTYLE);
    EXPECT_EQ(uint32_t(emf.Field(pens[0], 32)), c.penWidth);
    EXPECT_EQ(emf.Field(pens[0], 40), 0x0000FF);
    // The dash lengths follow this count from byte 52 on, four bytes each, so a wrong count ends
    // the test before the loop reads them.
    ASSERT_EQ(emf.Field(pens[0], 48), int32_t(c.dashes.size()));
    for (size_t i = 0; i < c.dashes.size(); ++i)
      EXPECT_EQ(emf.Field(pens[0], 52 + 4 * i), c.dashes[i]);
    // The pen is deleted after its primitive.
    EXPECT_EQ(emf.Count(EmfType::DeleteObject), 1u);
  }
}

TEST_F(MetafileDCTest, BezierSpansBecomeCurvesOnlyWhenWhole)
{
  struct Case {
    const char *what;
    std::vector<std::array<float, 3>> points;
    int32_t kind;
    size_t curvePoints, linePoints, moves;
  };
  // The flag 0x2000 starts a curve span at its vertex. A whole span adds three curve points, as
  // the pen already stands on its start: seven vertices with a shared end make one move and six
  // curve points. A broken span falls back to lines: a contour start on the third of six vertices
  // gives two moves and 1 + 3 line points. In each case moves, curve points and line points add up
  // to the number of vertices.
  const Case cases[] = {
      {"a flagged vertex, two controls and an end", {{0, 0, 0x2000}, {10, 20, 0}, {30, 20, 0}, {40, 0, 0}}, 3, 3, 0, 1},
      {"two spans sharing an end vertex",
       {{0, 0, 0x2000}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0x2000}, {5, 2, 0}, {7, 2, 0}, {8, 0, 0}},
       3, 6, 0, 1},
      {"a span short of its end stays lines", {{0, 0, 0}, {5, 5, 0x2000}, {10, 20, 0}, {30, 20, 0}}, 3, 0, 3, 1},
      {"a span cut by a contour start stays lines",
       {{0, 0, 0x2000}, {10, 20, 0}, {30, 20, 0x4000}, {40, 0, 0}, {50, 10, 0}, {60, 0, 0}},
       9, 0, 4, 2},
      {"a span cut by a pen-up stays lines", {{0, 0, 0x2000}, {10, 20, 0x8000}, {30, 20, 0}, {40, 0, 0}}, 3, 0, 2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cOpenMetafile m;
    // Without a fill the kind 9 case is only stroked as well, so one check for StrokePath serves
    // all the cases.
    m.device.SetFillStyle(7);
    m.device.Begin(c.kind);
    for (const auto &p : c.points)
      m.device.Vertex(p[0], p[1], int32_t(p[2]));
    m.device.End();
    cEmfReader emf(m.Bytes());
    size_t curves = 0, lines = 0;
    for (const auto &r : emf.OfType(EmfType::PolyBezierTo))
      curves += size_t(emf.Field(r, 24));
    for (const auto &r : emf.OfType(EmfType::PolylineTo))
      lines += size_t(emf.Field(r, 24));
    EXPECT_EQ(curves, c.curvePoints);
    EXPECT_EQ(lines, c.linePoints);
    EXPECT_EQ(emf.Count(EmfType::MoveToEx), c.moves);
    // The path was accepted and drawn.
    EXPECT_EQ(emf.Count(EmfType::StrokePath), 1u);
  }
}

TEST_F(MetafileDCTest, AnyMixOfVertexFlagsGivesPointTypesThatAreAccepted)
{
  // Random flags (curve starts, contour starts, pen-ups) in open and closed figures: every path is
  // accepted and drawn, none traced as refused.
  std::mt19937 random(11);
  // Zero is listed twice to make plain vertices more frequent, and 0x2000 | 0x4000 puts a curve
  // start and a contour start on the same vertex.
  const int32_t flags[] = {0, 0, 0x2000, 0x4000, 0x8000, 0x2000 | 0x4000, 0x1000};
  const int32_t kinds[] = {2, 3, 9};
  // Opened before the loop, so the check at the end covers the traces of all 300 rounds.
  mdlt::testing::cTraceCapture trace;
  for (int round = 0; round < 300; ++round) {
    cOpenMetafile m;
    const int32_t kind = kinds[round % 3];
    m.device.Begin(kind);
    // One to twelve vertices, so figures too short for a line or for a curve span come up too.
    const int n = 1 + int(random() % 12);
    for (int i = 0; i < n; ++i)
      m.device.Vertex(float(random() % 100), float(random() % 100), flags[random() % std::size(flags)]);
    m.device.End();
    cEmfReader emf(m.Bytes());
    // Kind and fill decide which of the two records ends the path, so their sum is checked:
    // exactly one path drawn in each round.
    const size_t drawn = emf.Count(EmfType::StrokePath) + emf.Count(EmfType::StrokeAndFillPath);
    ASSERT_EQ(drawn, 1u) << "round " << round;
  }
  EXPECT_EQ(trace.Count("refused"), 0) << trace.Text();
}

// The angle comes from the up vector (c, d), not from the reading direction (a, b): the third case
// keeps its x axis and flips only y, yet expects 1800. Escapements are in tenths of a degree.
TEST_F(MetafileDCTest, TextEscapementFollowsTheUpVector)
{
  struct Case {
    cMatrix2Df m;
    int32_t escapement;
  };
  // A text turned a quarter counter-clockwise reads upwards: escapement 900 (the angle
  // counter-clockwise as the page shows it, as other programs read metafiles).
  const Case cases[] = {{{1, 0, 0, 1, 0, 0}, 0},
                        {{0, 1, -1, 0, 0, 0}, 900},
                        {{1, 0, 0, -1, 0, 0}, 1800},
                        {{0, -1, 1, 0, 0, 0}, 2700},
                        {{0.7071f, 0.7071f, -0.7071f, 0.7071f, 0, 0}, 450},
                        {{0.5f, -0.866f, 0.866f, 0.5f, 0, 0}, 3000}};
  LOGFONTA font;
  font.lfHeight = 12;
  std::strcpy(font.lfFaceName, "DejaVu Sans");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.escapement);
    cOpenMetafile m(100);
    m.device.SetFont(&font);
    m.device.MultMatrix2D(&c.m);
    const float extent[3] = {20, 5, 0};
    m.device.Text("Ab", 0, extent);
    cEmfReader emf(m.Bytes());
    const auto fonts = emf.OfType(EmfType::ExtCreateFontIndirectW);
    ASSERT_EQ(fonts.size(), 1u);
    // The matrices are given to three or four decimals, so the angle may be off by one unit.
    EXPECT_NEAR(emf.Field(fonts[0], 20), c.escapement, 1);
    EXPECT_NEAR(emf.Field(fonts[0], 12), 500, 1); // 5 model units at scale 100
    EXPECT_EQ(m.device.Font().lfHeight, 12); // the stored font keeps its own height
    EXPECT_EQ(m.device.Font().lfEscapement, 0);
    const auto texts = emf.OfType(EmfType::ExtTextOutW);
    ASSERT_EQ(texts.size(), 1u);
    // The baseline lies 0.707 text heights below the origin, against the up vector.
    const double ux = c.m.c, uy = c.m.d, length = std::hypot(ux, uy);
    // An upright text has the up vector (0, 1) and its reference point at (0, -353.5); a quarter
    // turn makes it (-1, 0) and moves the point to (353.5, 0). Dividing by the length keeps the
    // rounded matrices from scaling the offset.
    EXPECT_NEAR(emf.Field(texts[0], 36), -0.707 * 500 * ux / length, 1);
    EXPECT_NEAR(emf.Field(texts[0], 40), -0.707 * 500 * uy / length, 1);
  }
}

TEST_F(MetafileDCTest, TextsAreWrittenAsTheyAreAndOnlyWithAFont)
{
  LOGFONTA font;
  font.lfHeight = 10;
  const float extent[3] = {10, 2, 0};
  {
    cOpenMetafile m;
    m.device.SetFont(&font);
    // A null font takes back the one set just before, so the text that follows must leave no
    // record.
    m.device.SetFont(nullptr);
    m.device.Text("none", 0, extent);
    cEmfReader emf(m.Bytes());
    EXPECT_EQ(emf.Count(EmfType::ExtTextOutW), 0u);
  }
  cOpenMetafile m(10);
  m.device.SetFont(&font);
  // Used as a format, the text would make %s and %n look for arguments that don't exist; it has to
  // come out character for character, nine bytes as nine UTF-16 units.
  const char text[] = "%s%n%x \xE9\x80"; // conversion marks, e-acute and the euro sign in Windows-1252
  m.device.Text(text, 0, extent);
  cEmfReader emf(m.Bytes());
  const auto texts = emf.OfType(EmfType::ExtTextOutW);
  ASSERT_EQ(texts.size(), 1u);
  const std::u16string expected = u"%s%n%x \u00E9\u20AC";
  ASSERT_EQ(emf.Field(texts[0], 44), int32_t(expected.size()));
  // The string's offset in the record counts from the record's start, so the record's own offset
  // is added to reach it in the file.
  const size_t at = texts[0].offset + size_t(emf.Field(texts[0], 48));
  // Each unit is stored low byte first: the euro sign 0x20AC is the bytes AC and 20.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(emf.bytes[at + 2 * i] | emf.bytes[at + 2 * i + 1] << 8, int(expected[i])) << i;
}

TEST_F(MetafileDCTest, MatrixStackGrowsAndAnEmptyPopKeepsTheMatrix)
{
  cMetafileDC device;
  for (int i = 1; i <= 8; ++i) {
    // The moves add up, so the pushes save e = 1, 3, 6 and so on up to 36, and eight pops lead
    // back to 1.
    const cMatrix2Df move{1, 0, 0, 1, float(i), 0};
    device.MultMatrix2D(&move);
    device.PushMatrix();
  }
  EXPECT_EQ(device.SavedMatrices(), 8u);
  for (int i = 0; i < 8; ++i)
    device.PopMatrix();
  EXPECT_FLOAT_EQ(device.Matrix().e, 1); // the matrix of the first push
  // Started after the eight matched pops, so what it holds comes from the extra one.
  mdlt::testing::cTraceCapture trace;
  device.PopMatrix();
  EXPECT_FLOAT_EQ(device.Matrix().e, 1);
  EXPECT_NE(trace.Text().find("pop"), std::string::npos);
  // Composition: the matrix given applies to points first.
  device.LoadIdentity();
  const cMatrix2Df move{1, 0, 0, 1, 10, 0}, turn{0, 1, -1, 0, 0, 0};
  device.MultMatrix2D(&move);
  device.MultMatrix2D(&turn);
  cOpenMetafile m;
  m.device.MultMatrix2D(&move);
  m.device.MultMatrix2D(&turn);
  // The point (2, 0) is turned to (0, 2) first and then moved to (10, 2). In the other order it
  // would be moved to (12, 0) and turned to (0, 12).
  Polygon(m.device, {{2, 0, 0}, {2, 1, 0}}, 1);
  cEmfReader emf(m.Bytes());
  const auto moves = emf.OfType(EmfType::MoveToEx);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(emf.Field(moves[0], 8), 10);
  EXPECT_EQ(emf.Field(moves[0], 12), 2);
}

TEST_F(MetafileDCTest, FarCoordinatesAreClampedNotConvertedOutOfRange)
{
  cOpenMetafile m(100);
  mdlt::testing::cTraceCapture trace;
  const float far = 1e30f, nan = std::numeric_limits<float>::quiet_NaN();
  // One vertex lies beyond the integer range in both directions, one has no number for x, and the
  // last is ordinary, to show that the points after bad ones still come out right.
  Polygon(m.device, {{far, -far, 0}, {nan, 5, 0}, {1, 2, 0}}, 3);
  cEmfReader emf(m.Bytes());
  const auto moves = emf.OfType(EmfType::MoveToEx);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(emf.Field(moves[0], 8), INT32_MAX);
  // The lower limit is -INT32_MAX, the mirror of the upper one, not INT32_MIN.
  EXPECT_EQ(emf.Field(moves[0], 12), -INT32_MAX);
  const auto lines = emf.OfType(EmfType::PolylineTo);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(emf.Field(lines[0], 28), 0); // not a number: 0
  // The points start at byte 28, eight bytes each, so this is x of the last vertex, 1 × 100.
  EXPECT_EQ(emf.Field(lines[0], 36), 100);
  EXPECT_NE(trace.Text().find("clamped"), std::string::npos);
  // The header's frame, in 0.01 mm, is clamped too (its conversion once overflowed).
  const auto &header = emf.records.front();
  // The smallest x is the 0 that replaced the missing number, and half the pen width takes the
  // frame below it.
  EXPECT_LT(emf.Field(header, 24), 0);
  EXPECT_EQ(emf.Field(header, 32), INT32_MAX);
}

TEST_F(MetafileDCTest, PicturesFillTheUnitSquareAndBadOnesDrawNothing)
{
  // Two rows of 3 pixels, bottom-up, blue-green-red, rows padded to 12 bytes.
  const uint8_t rows[24] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 9, 9, 9, 8, 8, 8, 7, 7, 7, 0, 0, 0};
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(mdlt::EncodeJpeg({rows, 3, 2, 12, 3, true}, 90, jpeg));
  const std::vector<uint8_t> garbage(100, 0x5A);
  struct Case {
    const char *what;
    std::function<void(cDC &)> draw;
    size_t pictures;
  };
  // The oversized cases claim far more pixels than the 24 bytes of rows hold, so they have to be
  // refused before a pixel is read. 65536 × 65536 is 2^32, which becomes 0 when multiplied in 32
  // bits.
  const Case cases[] = {
      {"pixel rows", [&](cDC &dc) { dc.DrawPixels(rows, 3, 2); }, 1},
      {"a JPEG", [&](cDC &dc) { dc.DrawJpeg(jpeg.data(), uint32_t(jpeg.size())); }, 1},
      {"bytes of no picture", [&](cDC &dc) { dc.DrawJpeg(garbage.data(), uint32_t(garbage.size())); }, 0},
      {"no bytes", [&](cDC &dc) { dc.DrawJpeg(jpeg.data(), 0); }, 0},
      {"no width", [&](cDC &dc) { dc.DrawPixels(rows, 0, 2); }, 0},
      {"no height", [&](cDC &dc) { dc.DrawPixels(rows, 3, 0); }, 0},
      {"a side too long", [&](cDC &dc) { dc.DrawPixels(rows, 70000, 1); }, 0},
      {"too many pixels", [&](cDC &dc) { dc.DrawPixels(rows, 65536, 65536); }, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cOpenMetafile m(100);
    // Takes the unit square to x 10 to 12 and y 20 to 23, which at scale 100 is a left edge of
    // 1000, a top of 2300 and a width of 200. As y grows upwards, the picture hangs from its top
    // edge with a height of -300.
    const cMatrix2Df place{2, 0, 0, 3, 10, 20};
    m.device.MultMatrix2D(&place);
    c.draw(m.device);
    cEmfReader emf(m.Bytes());
    const auto pictures = emf.OfType(EmfType::StretchDIBits);
    ASSERT_EQ(pictures.size(), c.pictures);
    // Refused pictures leave no record whose fields could be read.
    if (!c.pictures)
      continue;
    EXPECT_EQ(emf.Field(pictures[0], 24), 1000); // x = scale e
    EXPECT_EQ(emf.Field(pictures[0], 28), 2300); // y = scale (b + d + f): the top
    EXPECT_EQ(emf.Field(pictures[0], 72), 200);  // width = scale (a + c)
    EXPECT_EQ(emf.Field(pictures[0], 76), -300); // height downwards
  }
}

TEST_F(MetafileDCTest, HeaderBoundsComeFromTheDrawingAndCopyHandsTheMetafileOver)
{
  cOpenMetafile m(100);
  EXPECT_EQ(m.device.Command("rect", nullptr), 1);
  EXPECT_EQ(m.device.Command("unknown", nullptr), 0);
  Polygon(m.device, {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {0, 50, 0}}); // 100 x 50 mm
  cEmfReader emf(m.Bytes());
  ASSERT_GE(emf.records.size(), 3u);
  EXPECT_EQ(emf.records.front().type, uint32_t(EmfType::Header));
  EXPECT_EQ(emf.records.back().type, uint32_t(EmfType::Eof));
  // The header repeats the file's size in bytes and its number of records, header and end
  // included; both have to match what was really written.
  EXPECT_EQ(mdlt::EmfU32(emf.bytes, 48), emf.bytes.size());
  EXPECT_EQ(mdlt::EmfU32(emf.bytes, 52), emf.records.size());
  // Frame in 0.01 mm: 10000 x 5000 and half the 0.4 mm pen around it, y downwards on the device.
  const int32_t left = emf.Field(emf.records[0], 24), top = emf.Field(emf.records[0], 28);
  const int32_t right = emf.Field(emf.records[0], 32), bottom = emf.Field(emf.records[0], 36);
  // The 0.4 mm pen adds 0.2 mm, or 20 units, on each side: 10000 + 40 across and 5000 + 40 down.
  // With y downwards the top edge is at -(5000 + 20).
  EXPECT_NEAR(right - left, 10040, 60);
  EXPECT_NEAR(bottom - top, 5040, 60);
  EXPECT_NEAR(top, -5020, 60);
  EXPECT_EQ(m.device.Command("copy", nullptr), 0); // already handed over
}

TEST_F(MetafileDCTest, NothingSelectedGivesAnEmptyMetafile)
{
  cAtomList list;
  auto metafile = DrawAtomsToMetafile(nullptr, list);
  ASSERT_NE(metafile, nullptr);
  cEmfReader emf(mdlt::win::EnhMetaFileBytes(metafile));
  mdlt::win::DeleteEnhMetaFile(metafile);
  // Only the mapping: 0.01 mm per unit, y upwards, as extents of the reference device.
  const std::vector<uint32_t> mapping = {uint32_t(EmfType::SetMapMode), uint32_t(EmfType::SetWindowExtEx),
                                         uint32_t(EmfType::SetViewportExtEx)};
  EXPECT_EQ(emf.Types(), mapping);
  const auto window = emf.OfType(EmfType::SetWindowExtEx);
  // In units of 0.01 mm this is 508 mm by 286 mm; the negative height makes y grow upwards.
  EXPECT_EQ(emf.Field(window[0], 8), 50800);
  EXPECT_EQ(emf.Field(window[0], 12), -28600);
  // Right is smaller than left, which marks bounds that nothing has widened.
  EXPECT_LT(emf.Field(emf.records[0], 16), emf.Field(emf.records[0], 8)); // empty bounds
}

TEST_F(MetafileDCTest, SelectedElementsDrawInListOrderAtHundredthsOfAMillimetre)
{
  const cVertex2D first[] = {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
  const cVertex2D second[] = {{20, 0, 0, 0}, {30, 0, 0, 0}, {30, 10, 0, 0}};
  const cVertex2D third[] = {{40, 0, 0, 0}, {50, 0, 0, 0}, {50, 10, 0, 0}};
  cAtomList list;
  cAtom *a = NewPolyg2D(3, first), *b = NewPolyg2D(3, second), *c = NewPolyg2D(3, third);
  list.Append(a);
  list.Append(b);
  list.Append(c);
  // The selection numbers run against the list, c before a, so drawing by number would give 4000
  // first. b is given no number and must not appear.
  c->selectionNumber = 1;
  a->selectionNumber = 2;
  auto metafile = DrawAtomsToMetafile(nullptr, list);
  ASSERT_NE(metafile, nullptr);
  cEmfReader emf(mdlt::win::EnhMetaFileBytes(metafile));
  mdlt::win::DeleteEnhMetaFile(metafile);
  std::vector<int32_t> starts;
  for (const auto &r : emf.OfType(EmfType::MoveToEx))
    starts.push_back(emf.Field(r, 8));
  // The third polygon starts at x = 40, and 40 × 100 is 4000.
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 4000})); // list order, the unselected one left out
}

} // namespace
