// Labels and tables drawn with OpenGL, headless: discs and boxes behind label texts, the frame,
// header fills, highlighted cells and right-aligned columns.
#include "PictureFixture2D.h"

#include "DrawModes.h"
#include "GlTestFixture.h"
#include "Lines2D.h"
#include "cAtomLabel2D.h"
#include "cAtomTable2D.h"

#include <epoxy/gl.h>

#include <cmath>

using namespace elem2dtest;
using mdlt::testing::RgbNear;

namespace {

class LabelTablePicture : public c2DPictureTest {
protected:
  static void Clear()
  {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The pixel of a point in units.
  std::array<uint8_t, 4> At(float x, float y) { return Pixel(int(x * 2), int(y * 2)); }
  // Pixels of the colour within a rectangle of units.
  int Count(float x0, float y0, float x1, float y1, int r, int g, int b)
  {
    int n = 0;
    for (int y = int(y0 * 2); y < int(y1 * 2); ++y)
      for (int x = int(x0 * 2); x < int(x1 * 2); ++x)
        n += bool(RgbNear(Pixel(x, y), r, g, b, 60));
    return n;
  }

  // Pixels within a rectangle of units where one channel (0 red, 1 green, 2 blue) is lit and
  // the others are not: the ink of text in that colour, antialiased edges included.
  int Ink(float x0, float y0, float x1, float y1, int channel)
  {
    int n = 0;
    for (int y = int(y0 * 2); y < int(y1 * 2); ++y)
      for (int x = int(x0 * 2); x < int(x1 * 2); ++x) {
        const auto p = Pixel(x, y);
        bool lit = p[size_t(channel)] > 60;
        for (int k = 0; k < 3; ++k)
          lit = lit && (k == channel || p[size_t(k)] < 40);
        n += lit;
      }
    return n;
  }
};

} // namespace

TEST_F(LabelTablePicture, ShortNumbersSitInDiscsOtherTextsInBoxes)
{
  Current2DScale = 0.25f; // 8 points: boxes 12.8 units high
  struct Case {
    const char *text;
    bool round;
  };
  for (const Case &c : {Case{"12", true}, Case{"A1", false}, Case{"", true}}) {
    SCOPED_TRACE(c.text);
    Clear();
    const cVertex2D anchor = V(25, 25);
    std::unique_ptr<cAtomLabel2D> label(NewLabel2D(1, &anchor, c.text, 0));
    label->size = 8;
    label->textColor.Rgba() = {255, 0, 0, 255};
    label->Draw(0);
    Capture();
    const cAtomLabel2D::Box b = label->TextBox();
    // Above the box but inside the disc: white only for a disc.
    const float between = 25 + 0.5f * (b.h / 2 + 0.5f * std::hypot(b.w, b.h));
    EXPECT_NEAR(
        b.w, (cFontTable::CurrentFont()->TextWidth(label->ShownText()) + cFontTable::CurrentFont()->descentRatio) * b.h,
        1e-3);
    EXPECT_GT(b.w, (cFontTable::CurrentFont()->descentRatio + 0.3f) * b.h); // the glyphs' advances count
    if (c.round)
      EXPECT_TRUE(RgbNear(At(25, between), 255, 255, 255, 10));
    else
      EXPECT_TRUE(RgbNear(At(25, between), 0, 0, 0, 10));
    // Inside the box near its left edge, below the text: white; the text's ink is red.
    EXPECT_TRUE(RgbNear(At(b.left + 1, b.bottom + 0.6f), 255, 255, 255, 10));
    EXPECT_GT(Count(b.left, b.bottom, b.right, b.top, 255, 0, 0), 10);
  }
}

TEST_F(LabelTablePicture, FrameAndLeaderUseTheLineColourAndTheFirstPassDrawsNothing)
{
  Current2DScale = 0.25f;
  const cVertex2D points[] = {V(20, 30), V(45, 5)};
  std::unique_ptr<cAtomLabel2D> label(NewLabel2D(2, points, "Pump", 0x10));
  label->size = 8;
  label->lineColor.Rgba() = {0, 0, 255, 255};
  label->Draw(kDraw2DFirstPass);
  Capture();
  EXPECT_EQ(Count(0, 0, 50, 50, 0, 0, 0), kSize * kSize);
  label->Draw(0);
  Capture();
  const cAtomLabel2D::Box b = label->TextBox();
  // The frame's bottom edge, the leader's middle.
  EXPECT_GT(Count(b.left + 1, b.bottom - 1, b.right - 1, b.bottom + 0.5f, 0, 0, 255), 10);
  EXPECT_GT(Count(35.5f, 12.5f, 37.5f, 14.5f, 0, 0, 255), 0);
}

TEST_F(LabelTablePicture, HeaderRowAndColumnFillsFollowTheFlagsAndTheRowCount)
{
  struct Case {
    const char *text;
    int32_t flags;
    bool rowOneColumnTwo, rowTwoColumnOne; // filled with the header colour
  };
  const Case cases[] = {
      {"4|4|\r\n1|3|\r\n2|4|", 2, true, false}, // header row
      {"4|4|\r\n1|3|\r\n2|4|", 0, false, false},
      {"4|4|\r\n1|3|\r\n2|4|", 1, false, true}, // header column
      {"4|4|\r\n1|3|\r\n2|4|", 3, true, true},
      {"4|4|\r\n1|3|", 2, false, false},   // a single data row makes no header row
      {"4|\r\n1|\r\n2|", 1, false, false}, // nor a single column a header column
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " flags " << c.flags);
    Clear();
    cAtomTable2D table;
    table.text = c.text;
    table.flags = c.flags;
    table.color.Rgba() = {0, 0, 255, 255};
    table.headerColor.Rgba() = {0, 255, 0, 255};
    table.matrix = {5, 0, 0, 5, 5, 45};
    table.ParseCells();
    table.Draw(0);
    Capture();
    // Right of each cell's text, above the rule below it: local (7.7, -1.1) and (3.7, -2.3).
    const auto check = [&](float x, float y, bool header) {
      if (header)
        EXPECT_TRUE(RgbNear(At(5 + 5 * x, 45 + 5 * y), 0, 255, 0, 10)) << x << ", " << y;
      else
        EXPECT_TRUE(RgbNear(At(5 + 5 * x, 45 + 5 * y), 0, 0, 255, 10)) << x << ", " << y;
    };
    if (table.columns > 1)
      check(7.7f, -1.1f, c.rowOneColumnTwo);
    if (table.dataRows > 1)
      check(3.7f, -2.3f, c.rowTwoColumnOne);
    // The corner cell belongs to neither header nor body when both headers are drawn: it keeps
    // the page's background.
    if (c.rowOneColumnTwo && c.rowTwoColumnOne)
      EXPECT_TRUE(RgbNear(At(5 + 5 * 3.7f, 45 - 5 * 1.1f), 0, 0, 0, 10));
    else
      check(3.7f, -1.1f, c.rowOneColumnTwo || ((c.flags & 1) && table.columns > 1));
  }
}

TEST_F(LabelTablePicture, HighlightedCellsAndRightAlignedColumns)
{
  cAtomTable2D table;
  table.text = "3|-3|\r\n!7|3|\r\n2|!|\r\n";
  table.color.Rgba() = {0, 0, 0, 255};
  table.lineColor.Rgba() = {0, 255, 0, 255};
  table.highlightColor.Rgba() = {255, 0, 0, 255};
  table.matrix = {8, 0, 0, 8, 1, 49};
  table.ParseCells();
  table.Draw(0);
  Capture();
  // Units of the cells: row 1 from y 49 down to 39.4, row 2 to 29.8; columns 1..25 and 25..49.
  EXPECT_GT(Ink(1.5f, 40, 24.5f, 48.5f, 0), 5); // !7 in red
  EXPECT_EQ(Ink(1.5f, 40, 24.5f, 48.5f, 1), 0);
  EXPECT_GT(Ink(25.5f, 40, 48.5f, 48.5f, 1), 5); // 3 back in the line colour
  EXPECT_EQ(Ink(25.5f, 40, 48.5f, 48.5f, 0), 0);
  EXPECT_GT(Ink(1.5f, 30.3f, 24.5f, 38.9f, 1), 5); // 2
  // The right-aligned 3 ends 0.15 em before the right edge: no ink in the column's left half.
  EXPECT_EQ(Ink(25.5f, 40, 37, 48.5f, 1), 0);
}
