// 2D kinds drawn with OpenGL, headless: fills, outlines, the two passes with dashes, the highlight
// pass, arrowheads and text placement; text block widths against the font file's own advances.
#include "PictureFixture2D.h"

#include "ChildProcess.h"
#include "DrawModes.h"
#include "cGlTrapCall.h"
#include "FontFaces.h"
#include "GlTestFixture.h"
#include "Lines2D.h"
#include "Text1252.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace elem2dtest;
using mdlt::testing::RgbNear;

namespace {

class Element2DPicture : public c2DPictureTest {
protected:
  // A square from 10.25 to 40.25 units: its edges run along pixel centres (rows and columns 20, 80).
  static void Square(cAtomPolyg2D &p)
  {
    p.vertices = {V(10.25f, 10.25f), V(40.25f, 10.25f), V(40.25f, 40.25f), V(10.25f, 40.25f)};
    p.fillColor.Rgba() = {255, 0, 0, 255};
    p.lineColor.Rgba() = {0, 0, 255, 255};
  }
  // Blue pixels and others along row 20 between columns 30 and 70.
  std::pair<int, int> BottomEdge()
  {
    int blue = 0, other = 0;
    for (int x = 30; x < 70; ++x)
      (RgbNear(Pixel(x, 20), 0, 0, 255, 60) ? blue : other) += 1;
    return {blue, other};
  }

};

} // namespace

TEST_F(Element2DPicture, PolygonFillsAndOutlinesByFillStyleAndPass)
{
  struct Case {
    const char *name;
    uint8_t fillStyle, lineStyle;
    std::vector<uint32_t> passes;
    bool filled;
    bool outlined; // every pixel of the bottom edge
    bool dashed;   // some pixels of the bottom edge, not all
  };
  const Case cases[] = {
      {"solid fill, single pass", 0, 0, {0}, true, true, false},
      {"no fill", 7, 0, {0}, false, true, false},
      {"dashed outline, first pass only", 0, 3, {kDraw2DFirstPass}, true, false, false},
      {"dashed outline, both passes", 0, 3, {kDraw2DFirstPass, kDraw2DSecondPass}, true, false, true},
      {"solid outline, first pass only", 0, 0, {kDraw2DFirstPass}, true, true, false},
      {"second pass alone draws no fill", 0, 0, {kDraw2DSecondPass}, false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    cAtomPolyg2D p;
    Square(p);
    p.fillStyle = c.fillStyle;
    p.lineStyle = c.lineStyle;
    for (uint32_t pass : c.passes)
      p.Draw(pass);
    Capture();
    EXPECT_TRUE(RgbNear(Pixel(50, 50), c.filled ? 255 : 0, 0, 0));
    const auto [blue, other] = BottomEdge();
    if (c.outlined)
      EXPECT_EQ(other, 0);
    else if (c.dashed)
      EXPECT_TRUE(blue > 10 && other > 4) << blue << " blue, " << other << " other";
    else
      EXPECT_EQ(blue, 0);
  }
}

TEST_F(Element2DPicture, HighlightPassDrawsOnlyTheOutlineInTheViewsColour)
{
  cAtomPolyg2D p;
  Square(p);
  // The view switches dashes and thick lines off and sets its colour first.
  SetDashPattern(0, nullptr, 0);
  HighlightPass = true;
  glColor3ub(0, 255, 0);
  p.Draw(0);
  HighlightPass = false;
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(50, 50), 0, 0, 0));
  for (int x = 30; x < 70; ++x)
    EXPECT_TRUE(RgbNear(Pixel(x, 20), 0, 255, 0, 60)) << x;
}

TEST_F(Element2DPicture, ArrowheadsAreFilledTrianglesAtTheMarkedEnds)
{
  // Unit (0 × 0.1 + 1) / 0.25 = 4: an arrowhead 11.6 units long and 4.8 wide at its base. Ten
  // units back from the tip it is 4.1 units wide: pixel row 50 + 3 lies inside it.
  // Round ends put a disc of radius 2.4 units (4.8 pixels) on the end instead.
  Current2DScale = 0.25f;
  struct Case {
    int32_t markers;
    bool arrow, disc;
  };
  const Case cases[] = {{0, false, false},
                        {cAtomLine2D::kArrowAtEnd, true, false},
                        {cAtomLine2D::kArrowAtStart, false, false},
                        {cAtomLine2D::kArrowAtEnd | cAtomLine2D::kRoundEnds, false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.markers);
    glClear(GL_COLOR_BUFFER_BIT);
    cAtomLine2D line;
    line.lineColor.Rgba() = {255, 255, 255, 255};
    line.markerFlags = c.markers;
    line.vertices = {V(5.25f, 25.25f), V(45.25f, 25.25f)};
    line.Draw(0);
    Capture();
    const int arrow = c.arrow ? 255 : 0, disc = c.disc ? 255 : 0;
    EXPECT_TRUE(RgbNear(Pixel(70, 53), arrow, arrow, arrow, 40));
    EXPECT_TRUE(RgbNear(Pixel(90, 53), disc, disc, disc, 40));
    EXPECT_TRUE(RgbNear(Pixel(50, 50), 255, 255, 255, 40)); // the line itself
  }
}

TEST_F(Element2DPicture, TextInkLiesInItsBlockBelowAndRightOfTheMatrixOrigin)
{
  cAtomText2D text;
  text.text = "HH";
  text.color.Rgba() = {255, 0, 0, 255};
  text.matrix = {10, 0, 0, 10, 10, 30}; // em 10 units; block from (10, 30) down to y = 20
  const float w = text.BlockWidth();
  ASSERT_GT(w, 0.5f);
  text.Draw(0);
  Capture();
  int minX = kSize, maxX = -1, minY = kSize, maxY = -1;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (Pixel(x, y)[0] > 128) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0) << "no ink";
  // In pixels: x from 20 to 20 + 20 w, y from 40 to 60.
  EXPECT_GE(minX, 19);
  EXPECT_LE(minX, 20 + 4);
  EXPECT_LE(maxX, int(20 + 20 * w) + 1);
  EXPECT_GE(maxX, int(20 + 20 * w) - 6);
  EXPECT_LE(maxY, 61);
  EXPECT_GE(minY, 39);
  EXPECT_GT(maxY - minY, 10); // capitals fill most of the em

  // The first pass and the highlight pass draw nothing.
  glClear(GL_COLOR_BUFFER_BIT);
  text.Draw(kDraw2DFirstPass);
  HighlightPass = true;
  text.Draw(0);
  HighlightPass = false;
  Capture();
  EXPECT_TRUE(RgbNear(Pixel((minX + maxX) / 2, (minY + maxY) / 2), 0, 0, 0));
}

TEST_F(Element2DPicture, TextBlockWidthsAreTheFontFilesAdvances)
{
  const char *texts[] = {"Hello", "Ab\rA much wider line", "x\r\n\r\nyy", "\xC3\xA7\xC3\xA9\xE2\x82\xAC!"};
  cLogFont *font = cFontTable::CurrentFont();
  const auto match = mdlt::MatchFontFace(mdlt::Utf8FromCp1252(font->lfFaceName), font->lfItalic != 0, font->lfWeight);
  ASSERT_TRUE(match);
  mdlt::ChildProcessOptions options;
  // Debian's interpreter, which sees the fonttools that tools/deps.sh installs.
  const std::filesystem::path script = std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "text_widths.py";
  options.arguments = {"/usr/bin/python3", script.string(), match->file, std::to_string(match->index)};
  for (const char *t : texts) {
    std::string hex;
    for (unsigned char ch : std::string(t)) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", ch);
      hex += two;
    }
    options.arguments.push_back(hex);
  }
  options.input = mdlt::ChildStream::Null;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  std::string why, output, errors;
  ASSERT_TRUE(child.Start(options, &why)) << why;
  ASSERT_TRUE(child.Communicate("", &output, &errors, 60000));
  ASSERT_EQ(child.ExitCode(), 0) << "python3 with fonttools (tools/deps.sh installs it): " << errors;
  std::istringstream lines(output);
  for (const char *t : texts) {
    double expected = 0;
    ASSERT_TRUE(lines >> expected);
    cAtomText2D text;
    text.text = t;
    text.font = font;
    EXPECT_NEAR(text.BlockWidth(), expected, 1e-4) << t;
  }
}

TEST_F(Element2DPicture, ATextWithoutTextStandsAsAQuestionMarkOneUnitHigh)
{
  cAtomText2D question;
  question.text = "?";
  const float w = question.BlockWidth();
  ASSERT_GT(w, 0.1f);
  cAtomText2D empty;
  empty.matrix = {2, 0, 0, 2, 10, 30};
  EXPECT_FLOAT_EQ(empty.BlockWidth(), w);
  cExtentBox2D box;
  empty.ExtentPoints2D(nullptr, box);
  EXPECT_FLOAT_EQ(box.minX, 10);
  EXPECT_FLOAT_EQ(box.maxX, 10 + 2 * w);
  EXPECT_FLOAT_EQ(box.minY, 28);
  EXPECT_FLOAT_EQ(box.maxY, 30);
  // On screen it draws the "?"; into a device nothing.
  empty.color.Rgba() = {255, 255, 255, 255};
  empty.matrix = {20, 0, 0, 20, 10, 40};
  empty.Draw(0);
  Capture();
  int ink = 0;
  for (int y = 40; y < 80; ++y)
    for (int x = 20; x < 20 + int(40 * w); ++x)
      ink += Pixel(x, y)[0] > 128;
  EXPECT_GT(ink, 20);
  cRecordingDC dc;
  empty.DrawToDC(&dc, 0);
  EXPECT_TRUE(dc.calls.empty());
}

TEST_F(Element2DPicture, AnArrowOnCoincidentEndsStopsTheFirstPass)
{
  struct Case {
    uint32_t flags;
    bool drawn;
  };
  for (const Case &c : {Case{kDraw2DFirstPass, false}, Case{0, true}}) {
    SCOPED_TRACE(c.flags);
    glClear(GL_COLOR_BUFFER_BIT);
    cAtomLine2D line;
    line.lineColor.Rgba() = {255, 255, 255, 255};
    line.markerFlags = cAtomLine2D::kArrowAtEnd;
    line.vertices = {V(5.25f, 25.25f), V(45.25f, 25.25f), V(45.25f, 25.25f)};
    line.Draw(c.flags);
    Capture();
    EXPECT_TRUE(RgbNear(Pixel(40, 50), c.drawn ? 255 : 0, c.drawn ? 255 : 0, c.drawn ? 255 : 0, 40));
  }
}

TEST_F(Element2DPicture, ATwoVertexContourIsACircleThatCutsAHoleAndIsOutlined)
{
  cAtomPolyg2D p;
  Square(p);
  p.vertices.push_back(V(25.25f, 25.25f, kVertexContourStart)); // centre
  p.vertices.push_back(V(30.25f, 25.25f));                      // on the circle: radius 5 units
  p.Draw(0);
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(50, 50), 0, 0, 0));   // inside the circle: a hole
  EXPECT_TRUE(RgbNear(Pixel(30, 30), 255, 0, 0)); // between circle and square: filled
  EXPECT_TRUE(RgbNear(Pixel(60, 50), 0, 0, 255, 60)); // the circle's outline
  EXPECT_TRUE(RgbNear(Pixel(50, 20), 0, 0, 255, 60)); // the square's
}

TEST_F(Element2DPicture, HighlightedPolylinesDrawNoMarkersAndKeepTheViewsColour)
{
  Current2DScale = 0.25f;
  cAtomLine2D line;
  line.lineColor.Rgba() = {255, 255, 255, 255};
  line.markerFlags = cAtomLine2D::kArrowAtEnd;
  line.vertices = {V(5.25f, 25.25f), V(45.25f, 25.25f)};
  SetDashPattern(0, nullptr, 0);
  HighlightPass = true;
  glColor3ub(0, 255, 0);
  line.Draw(0);
  HighlightPass = false;
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(70, 53), 0, 0, 0));          // no arrowhead
  EXPECT_TRUE(RgbNear(Pixel(50, 50), 0, 255, 0, 40));    // the line in the view's colour
  EXPECT_TRUE(RgbNear(Pixel(88, 50), 0, 255, 0, 40));    // to its very end
}

TEST_F(Element2DPicture, HatchedFillsLeaveTheBackgroundBetweenTheirLines)
{
  struct Case {
    uint8_t fillStyle;
    bool hatched;
  };
  // Hatches come from texture coordinates that the 2D views' drawing mode generates.
  Current2DScale = 0.1f; // hatch lines 2 pixels wide, 36 pixels apart
  ASSERT_TRUE(SetDrawMode(8));
  for (const Case &c : {Case{0, false}, Case{4, true}, Case{3, true}}) {
    SCOPED_TRACE(int(c.fillStyle));
    glClear(GL_COLOR_BUFFER_BIT);
    cAtomPolyg2D p;
    Square(p);
    p.fillStyle = c.fillStyle;
    p.Draw(0);
    Capture();
    int red = 0, dark = 0;
    for (int y = 25; y < 75; ++y)
      for (int x = 25; x < 75; ++x)
        (Pixel(x, y)[0] > 128 ? red : dark) += 1;
    if (c.hatched)
      EXPECT_TRUE(red > 20 && dark > 20) << red << " red, " << dark << " dark";
    else
      EXPECT_EQ(dark, 0);
  }
  SetDrawMode(0);
}
