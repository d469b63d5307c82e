// The 3D dimension DIM3D: its points and lines against the worked cases, the number texts, the
// stroke font, and the "Cotation" form through a dialog double; the polygon's edit through the same
// double.
#include "PointElementTestSupport.h"

#include "StrokeFont.h"
#include "Utf8Text.h"
#include "Text1252.h"
#include "cMemArc.h"
#include "cAtomMat3D.h"
#include "cVIEW_PARAM3D.h"

using namespace pointtest;

namespace {

// Shared fixture. CreateFromPoints may refuse the points, and that null is passed on, so callers
// check the pointer when the points are in doubt. Decimals sit in the flags from bit 4 up, so the
// default 2 << 4 means two decimals.
std::unique_ptr<cAtomDim3D> Make(const std::vector<cVertex3D> &v, int32_t flags = 2 << 4, float size = 6)
{
  std::unique_ptr<cAtomDim3D> d(cAtomDim3D::CreateFromPoints(int32_t(v.size()), v.data()));
  if (d) {
    // The factory sets kTurned from the points themselves; keeping that bit lets a test choose the
    // other flags without losing it.
    d->flags = flags | (d->flags & cAtomDim3D::kTurned);
    d->size = size;
    // New elements take their size and unit from DimensionDefaults(), so both are set here to keep
    // the expected texts independent of those defaults.
    d->unit.clear();
  }
  return d;
}

// The lines of the first Lines primitive as pairs of points.
std::vector<std::array<double, 6>> Segments(const cSequenceTrap &trap)
{
  // Pairs are appended in drawing order: the extension lines come first and the dimension lines
  // after them, which is why the tests index lines[2] for the first dimension line of a
  // three-point element. An odd vertex at the end of a primitive is dropped.
  std::vector<std::array<double, 6>> out;
  for (const auto &p : trap.primitives)
    if (p.kind == "Lines")
      for (size_t i = 0; i + 1 < p.vertices.size(); i += 2)
        out.push_back({p.vertices[i].x, p.vertices[i].y, p.vertices[i].z, p.vertices[i + 1].x, p.vertices[i + 1].y,
                       p.vertices[i + 1].z});
  return out;
}

// Stands in for the user. EditDimension keeps the form it was shown in seen and replies with
// answer, where an empty answer means cancel. The polygon's dialog and the vertex note are counted
// so a test can tell which one Edit chose; the remaining dialogs report no result.
class cFormDialogs : public cPointElementDialogs {
public:
  std::optional<int> EditCurveResolution(int, void *) override { return std::nullopt; }
  int32_t EditPolygon(cAtomPolyg3D &, void *) override
  {
    ++textureDialogs;
    return 1;
  }
  std::optional<cDimensionForm> EditDimension(const cDimensionForm &current, void *) override
  {
    seen = current;
    return answer;
  }
  int32_t EditPrism(cAtomPrism3D &, cVertex3D *, void *) override { return 0; }
  void PointBezierVertexNote(void *) override { ++notes; }
  std::optional<std::vector<cVertex3D>> RectangleCorners(const cVertex3D &, const cVertex3D *, const cMatrix3D *,
                                                         void *) override
  {
    return std::nullopt;
  }
  std::optional<std::vector<cVertex3D>> RegularPolygon(const cVertex3D &, const cMatrix3D &, std::optional<float>,
                                                       void *) override
  {
    return std::nullopt;
  }
  cDimensionForm seen;
  std::optional<cDimensionForm> answer;
  int textureDialogs = 0, notes = 0;
};

} // namespace

TEST(DimensionDrawing, ThreePointsMeasureAlongTheLineThroughTheOffsetPoint)
{
  // The first two points are measured and the last one gives the offset: the dimension line runs
  // parallel to AB through C, here at y = 5.
  auto d = Make({V(0, 0, 0), V(10, 0, 0), V(10, 5, 0)});
  ASSERT_TRUE(d);
  cSequenceTrap trap;
  cModeScope scope(kModeLit, trap);
  d->Draw(0);
  const auto lines = Segments(trap);
  ASSERT_EQ(lines.size(), 3u); // two extension lines, one dimension line
  // The gap is size/8 = 0.75. An extension line starts that far from the measured point and ends
  // as far beyond the dimension line, so it runs from y = 0.75 to 5.75. These values are exact in
  // binary, which allows the comparison with EXPECT_EQ.
  const double g = 6.0 / 8;
  EXPECT_EQ(lines[0], (std::array<double, 6>{0, g, 0, 0, 5 + g, 0}));
  EXPECT_EQ(lines[1], (std::array<double, 6>{10, g, 0, 10, 5 + g, 0}));
  // 10 is not above 3 x 0.8 x 6: full length and no arrowheads.
  EXPECT_EQ(lines[2], (std::array<double, 6>{0, 5, 0, 10, 5, 0}));
  EXPECT_EQ(trap.Primitives("LineLoop"), 0);
  EXPECT_EQ(d->FormatLength(10), "10.00");
  // One matrix push goes with each number drawn, so this counts the texts.
  EXPECT_EQ(trap.Count("Push"), 1);
  // The text "10.00" is centred on the segment, its baseline size/8 beyond the line.
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const auto &p : trap.primitives)
    if (p.kind == "LineStrip")
      for (const auto &v : p.vertices) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
      }
  // The text is centred by its cell widths, not by its strokes. The '1' starts 6 units into its
  // cell and the last '0' ends 3 units before the end of its own, so the strokes sit 1.5 units off
  // centre: 1.5 x 0.8 x 6/21 = 0.34, inside the tolerance of 0.6.
  EXPECT_NEAR((minX + maxX) / 2, 5, 0.6);
  EXPECT_NEAR(minY, 5 + g, 1e-4);
  EXPECT_NEAR(maxY, 5 + g + 6, 1e-4) << "digits are capital height";
}

TEST(DimensionDrawing, LongSegmentsGetArrowheadsAndAreShortenedByTheirLength)
{
  // With size 2 the limit for arrowheads is 3 x 0.8 x 2 = 4.8, and the segment of 10 is above it.
  auto d = Make({V(0, 0, 0), V(10, 0, 0), V(10, 5, 0)}, 2 << 4, 2);
  cSequenceTrap trap;
  cModeScope scope(kModeLit, trap);
  d->Draw(0);
  // One closed loop per arrowhead, one at each end. Each is 0.8 x 2 = 1.6 long, so the line
  // between them runs from 1.6 to 8.4.
  EXPECT_EQ(trap.Primitives("LineLoop"), 2);
  const auto lines = Segments(trap);
  EXPECT_NEAR(lines[2][0], 1.6, 1e-6);
  EXPECT_NEAR(lines[2][3], 10 - 1.6, 1e-6);
  // The tip of the first arrowhead is the line's start.
  for (const auto &p : trap.primitives)
    if (p.kind == "LineLoop") {
      EXPECT_NEAR(p.vertices[0].y, 5, 1e-6);
      // Half the width of an arrowhead is size/8 = 2/8 = 0.25, measured across the dimension line
      // at y = 5.
      EXPECT_NEAR(std::fabs(p.vertices[1].y - 5), 0.25, 1e-6);
      break;
    }
}

TEST(DimensionDrawing, ChainOfFivePointsHasThreeSegmentsFourExtensionLinesThreeNumbers)
{
  // Four measured points and the offset point give segments of 3, 4 and 5. At size 1 the arrowhead
  // limit is 2.4, so each segment gets two arrowheads, six in total.
  auto d = Make({V(0, 0, 0), V(3, 0, 0), V(7, 0, 0), V(12, 0, 0), V(12, 4, 0)}, 1 << 4, 1);
  cSequenceTrap trap;
  cModeScope scope(kModeLit, trap);
  d->Draw(0);
  EXPECT_EQ(Segments(trap).size(), 4u + 3u);
  EXPECT_EQ(trap.Count("Push"), 3);
  EXPECT_EQ(trap.Primitives("LineLoop"), 6);
}

TEST(DimensionDrawing, UnusablePointsGiveNoElementAndTwoPointsDrawAsALine)
{
  EXPECT_FALSE(Make({V(0, 0, 0), V(10, 0, 0), V(20, 0, 0)})) << "C on the line AB";
  // A and B coincide, which leaves no direction to measure along.
  EXPECT_FALSE(Make({V(0, 0, 0), V(0, 0, 0), V(0, 5, 0)}));
  EXPECT_FALSE(Make({V(0, 0, 0), V(1, 0, 0)}));
  // The flag on the offset point is what turns the element; Make keeps the resulting bit.
  auto turned = Make({V(0, 0, 0), V(10, 0, 0), V(10, 5, 0, kVertexPenUp)});
  EXPECT_TRUE(turned->flags & cAtomDim3D::kTurned);
  EXPECT_EQ(turned->material.r, 0);
  // Filling the vertices directly bypasses the factory's refusal, so Draw itself has to cope with
  // two points: it draws a plain strip, with no extension lines and no number.
  cAtomDim3D two;
  two.vertices = {V(0, 0, 0), V(1, 0, 0)};
  cSequenceTrap trap;
  cModeScope scope(kModeLit, trap);
  two.Draw(0);
  EXPECT_EQ(trap.Sequence(), "Element Material LineStrip V2 End");
}

TEST(DimensionText, NumbersFollowDecimalsPointAndUnit)
{
  cAtomDim3D d;
  d.flags = 2 << 4;
  d.unit.clear();
  EXPECT_EQ(d.FormatLength(10), "10.00");
  // Dropping the point leaves the decimals in place, so 10 with two decimals reads 1000.
  d.flags |= cAtomDim3D::kNoDecimalPoint;
  EXPECT_EQ(d.FormatLength(10), "1000");
  // The stored count of 9 is limited to 7 when read, so 1.25 gets seven decimals. The assignment
  // also clears kNoDecimalPoint.
  d.flags = 9 << 4;
  EXPECT_EQ(d.Decimals(), 7);
  EXPECT_EQ(d.FormatLength(1.25), "1.2500000");
  d.flags = 1 << 4;
  d.unit = "m";
  // The unit follows the number directly, without a space.
  EXPECT_EQ(d.FormatLength(1.5), "1.5m");
}

// The unit is UTF-8 in memory; the glyphs are looked up by each character's Windows-1252 code, so
// "m²" draws m and the glyph of 0xB2 (folded onto '2'), not glyphs for the two bytes of '²'.
TEST(DimensionText, UnitGlyphsFollowTheWindows1252CodeOfEachCharacter)
{
  // Returns both the call sequence and the stroke points, since two different glyphs can share a
  // sequence of equal strip lengths.
  auto drawn = [](const std::string &unit) {
    auto d = Make({V(0, 0, 0), V(10, 0, 0), V(10, 5, 0)});
    d->unit = unit;
    cSequenceTrap trap;
    cModeScope scope(kModeLit, trap);
    d->Draw(0);
    std::vector<std::array<double, 3>> points;
    for (const auto &p : trap.primitives)
      if (p.kind == "LineStrip")
        for (const auto &v : p.vertices)
          points.push_back({v.x, v.y, v.z});
    return std::make_pair(trap.Sequence(), points);
  };
  // "mB2" is what drawing byte by byte would give: '²' is C2 B2 in UTF-8, and without the high bit
  // those bytes are 0x42 'B' and 0x32 '2'.
  const auto squared = drawn("m\u00b2"), folded = drawn("m2"), bytes = drawn("mB2");
  EXPECT_EQ(squared, folded);
  EXPECT_NE(squared.first, bytes.first);
  // A character without a Windows-1252 code draws as '?'.
  EXPECT_EQ(drawn("\u2211"), drawn("?"));
}

TEST(DimensionText, StrokeFontHas96GlyphsAndSkipsControlCharacters)
{
  // The table has to be built before its pointers are read.
  ASSERT_TRUE(BuildStrokeGlyphTable());
  const signed char *const *table = StrokeGlyphTable();
  for (int k = 0; k < kStrokeGlyphCount; ++k) {
    ASSERT_TRUE(table[k]) << k;
    // A glyph is stored as its point count, its width, then x, y pairs. The count includes the -1,
    // -1 pairs that lift the pen.
    const int count = table[k][0];
    for (int i = 0; i < count; ++i) {
      const int x = table[k][2 + 2 * i], y = table[k][3 + 2 * i];
      if (x == -1 && y == -1)
        continue;
      // Strokes may pass the cell's right edge by 2 units and reach 7 below the baseline, as
      // descenders do.
      EXPECT_TRUE(x >= 0 && x <= table[k][1] + 2 && y >= -7 && y <= 25) << char(32 + k) << " " << x << "," << y;
    }
  }
  // Entry 95 is character 127: it has no points and no width.
  EXPECT_EQ(table[95][0], 0);
  EXPECT_EQ(table[95][1], 0);
  EXPECT_GT(StrokeGlyphWidth('1'), 0);
  // Codes from 0x80 up share the glyph of the code without its high bit.
  EXPECT_EQ(StrokeGlyph(0x80 + '1'), StrokeGlyph('1'));
  cSequenceTrap trap;
  cModeScope scope(kModeLit, trap);
  // The return value is the advance, so a control character neither draws nor moves the text on.
  EXPECT_EQ(DrawStrokeGlyph('\t'), 0);
  EXPECT_TRUE(trap.tokens.empty());
  EXPECT_EQ(DrawStrokeGlyph('-'), StrokeGlyphWidth('-'));
  EXPECT_EQ(trap.Sequence(), "LineStrip V2 End");
  // The trap accumulates calls, so it is emptied before the next glyph is compared.
  trap.Clear();
  DrawStrokeGlyph('i');
  EXPECT_EQ(trap.Sequence(), "LineStrip V5 End LineStrip V2 End") << "the pen lifts between dot and stem";
}

// The numbers are the simplex Roman of the Hershey fonts as usually tabled: each digit 20 units
// wide, drawn through its published points in order.
TEST(DimensionText, DigitsAndLettersAreTheSimplexGlyphs)
{
  struct Glyph {
    char c;
    int width;
    std::vector<int> points; // x, y pairs; -1, -1 lifts the pen
  };
  const Glyph glyphs[] = {
      {'0', 20, {9, 21, 6, 20, 4, 17, 3, 12, 3, 9, 4, 4, 6, 1, 9, 0, 11, 0, 14, 1, 16, 4, 17, 9, 17, 12, 16, 17, 14, 20, 11, 21, 9, 21}},
      {'1', 20, {6, 17, 8, 18, 11, 21, 11, 0}},
      {'4', 20, {13, 21, 3, 7, 18, 7, -1, -1, 13, 21, 13, 0}},
      {'7', 20, {17, 21, 7, 0, -1, -1, 3, 21, 17, 21}},
      {'A', 18, {9, 21, 1, 0, -1, -1, 9, 21, 17, 0, -1, -1, 4, 7, 14, 7}},
      {'m', 30, {4, 14, 4, 0, -1, -1, 4, 10, 7, 13, 9, 14, 12, 14, 14, 13, 15, 10, 15, 0, -1, -1, 15, 10, 18, 13, 20, 14, 23, 14, 25, 13, 26, 10, 26, 0}},
  };
  for (const Glyph &g : glyphs) {
    const signed char *glyph = StrokeGlyph(uint8_t(g.c));
    ASSERT_TRUE(glyph) << g.c;
    EXPECT_EQ(glyph[1], g.width) << g.c;
    // The count is in points and the list in numbers: '7' has 10 numbers and 5 points, one of them
    // a pen lift. A mismatch ends the test here, before the loop could read past the glyph.
    ASSERT_EQ(int(glyph[0]) * 2, int(g.points.size())) << g.c;
    for (size_t i = 0; i < g.points.size(); ++i)
      EXPECT_EQ(glyph[2 + i], g.points[i]) << g.c << " at " << i;
  }
  for (char digit = '0'; digit <= '9'; ++digit)
    EXPECT_EQ(StrokeGlyphWidth(uint8_t(digit)), 20) << digit;
  // "10.00": the text is centred on its width of 20 + 20 + 10 + 20 + 20 units, times 0.8.
  auto d = Make({V(0, 0, 0), V(10, 0, 0), V(10, 5, 0)}, 2 << 4, 21);
  cSequenceTrap trap;
  {
    cModeScope scope(kModeLit, trap);
    d->Draw(0);
  }
  // The text is 90 x 0.8 = 72 wide and overhangs the segment of 10 on both sides, so its leftmost
  // stroke lies at 5 - 36 + 4.8 = -26.2.
  double lowest = 1e9;
  for (const auto &p : trap.primitives)
    if (p.kind == "LineStrip")
      for (const auto &v : p.vertices)
        lowest = std::min(lowest, v.x);
  // The '1' starts 6 units into its cell: 5 - 45 x 0.8 + 6 x 0.8 in model units (size 21 = font units).
  EXPECT_NEAR(lowest, 5 - 90 / 2.0 * 0.8 + 6 * 0.8, 1e-3);
}

TEST(DimensionText, FacingTextStaysUprightAndFacesTheCamera)
{
  auto d = Make({V(0, 0, 0), V(10, 0, 0), V(10, 5, 0)}, (2 << 4) | cAtomDim3D::kFacingViewer, 2);
  // The view matrices are global; they are saved here and put back after drawing so that other
  // tests are unaffected.
  const cViewMatrices old = CurrentViewMatrices;
  CurrentViewMatrices.clip = cMatrix3D{};
  Matrix3DScale(CurrentViewMatrices.clip, 0.05, 0.05, 0.05);
  // The inverse is copied from the clip matrix and inverted in place, which keeps the two a
  // matching pair.
  CurrentViewMatrices.clipInverse = CurrentViewMatrices.clip;
  Matrix3DInvert(CurrentViewMatrices.clipInverse);
  // The eye stands straight above the text's anchor at (5, 5.5, 0), so text that faces it stays in
  // the plane z = 0.
  CurrentViewMatrices.eye[0] = 5;
  CurrentViewMatrices.eye[1] = 5.5f;
  CurrentViewMatrices.eye[2] = 100;
  cSequenceTrap trap;
  {
    cModeScope scope(kModeLit, trap);
    d->Draw(0);
  }
  CurrentViewMatrices = old;
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxZ = -1e9, minZ = 1e9;
  for (const auto &p : trap.primitives)
    if (p.kind == "LineStrip")
      for (const auto &v : p.vertices) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x), minY = std::min(minY, v.y);
        minZ = std::min(minZ, v.z), maxZ = std::max(maxZ, v.z);
      }
  EXPECT_NEAR((minX + maxX) / 2, 5, 0.3);
  EXPECT_NEAR(minY, 5.5, 1e-3) << "anchored size/4 beyond the line";
  EXPECT_NEAR(minZ, 0, 1e-3);
  EXPECT_NEAR(maxZ, 0, 1e-3);
}

TEST(DimensionEditing, FormSetsTheElementAndTheDefaults)
{
  cFormDialogs dialogs;
  // The double is a local object, so the previous dialogs must be reinstalled before the test
  // returns. Edit also changes the shared defaults, which are saved for the same reason.
  cPointElementDialogs *old = SetPointElementDialogs(&dialogs);
  const cDimensionDefaults saved = DimensionDefaults();
  auto d = Make({V(0, 0, 0), V(10, 0, 0), V(10, 5, 0, kVertexContourStart)}, 3 << 4);
  d->unit = "cm";
  // No answer has been set yet, so the dialog reports cancel; the form it was shown is still
  // recorded in seen.
  EXPECT_EQ(d->Edit(nullptr, nullptr), 0) << "cancel";
  EXPECT_EQ(dialogs.seen.decimals, 3u);
  EXPECT_EQ(dialogs.seen.unit, "cm");
  cDimensionForm form;
  // Three values that are not stored as given: 11 decimals ends as 3, the unit of 40 characters is
  // cut to 31, and size 0 becomes 6.2.
  form.decimals = 11;
  form.unit = std::string(40, 'u');
  form.size = 0;
  form.facingViewer = true;
  dialogs.answer = form;
  EXPECT_EQ(d->Edit(nullptr, nullptr), -1) << "changed, the construction points kept";
  // kTurned comes from the points, not the form, and must survive the edit.
  EXPECT_EQ(d->flags, cAtomDim3D::kTurned | (3 << 4) | cAtomDim3D::kFacingViewer);
  EXPECT_EQ(d->unit.size(), 31u);
  EXPECT_FLOAT_EQ(d->size, 6.2f);
  // The defaults take over the form's choices but not kTurned, which belongs to this one element.
  EXPECT_EQ(DimensionDefaults().flags, (3 << 4) | cAtomDim3D::kFacingViewer);
  cAtomDim3D fresh;
  EXPECT_FLOAT_EQ(fresh.size, 6.2f);
  EXPECT_EQ(fresh.unit, d->unit);
  DimensionDefaults() = saved;
  SetPointElementDialogs(old);
}

TEST(DimensionEditing, UnitsAreCutOnCharacterBoundaries)
{
  // Reading a record back needs the element types registered first.
  EnsureRegistered();
  cFormDialogs dialogs;
  cPointElementDialogs *old = SetPointElementDialogs(&dialogs);
  const cDimensionDefaults saved = DimensionDefaults();
  auto d = Make({V(0, 0, 0), V(10, 0, 0), V(10, 5, 0)});
  cDimensionForm form;
  for (int i = 0; i < 40; ++i)
    form.unit += "\u00e9"; // two bytes each in memory
  form.size = std::nanf("");
  dialogs.answer = form;
  EXPECT_EQ(d->Edit(nullptr, nullptr), -1);
  EXPECT_TRUE(mdlt::IsValidUtf8(d->unit));
  // The limit counts characters, not bytes: 31 of these take 62 bytes. A cut at 31 bytes would
  // split the sixteenth character.
  EXPECT_EQ(mdlt::Utf8CharacterCount(d->unit), 31u);
  EXPECT_FLOAT_EQ(d->size, 6.2f) << "a size the form could not give becomes 6.2";
  // A stored unit of 40 one-byte characters keeps its first 32, whole.
  d->unit = form.unit;
  // The unit was set directly, past the form's limit of 31, so the cut seen after loading comes
  // from the record, which keeps one character more.
  auto back = elemtest::LoadRecord(elemtest::SaveRecord(*d));
  auto *loaded = dynamic_cast<cAtomDim3D *>(back.get());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(mdlt::IsValidUtf8(loaded->unit));
  EXPECT_EQ(mdlt::Utf8CharacterCount(loaded->unit), 32u);
  DimensionDefaults() = saved;
  SetPointElementDialogs(old);
}

TEST(PolygonEditing, OnePointNamesACurveVertexNoneOrSeveralOpenTheTextureDialog)
{
  EnsureRegistered();
  cFormDialogs dialogs;
  cPointElementDialogs *old = SetPointElementDialogs(&dialogs);
  const std::vector<cVertex3D> corners{V(0, 0, 0), V(10, 0, 0), V(10, 10, 0), V(0, 10, 0)};
  std::unique_ptr<cAtomPolyg3D> polygon(cAtomPolyg3D::Create(4, corners.data()));
  ASSERT_TRUE(polygon);
  struct Case {
    std::vector<cVector3D> points;
    int32_t answer;
    int textureDialogs, notes;
  } cases[] = {
      {{}, 1, 1, 0},
      {{{0, 0, 0}}, 0, 0, 1},            // a corner that is no curve vertex: the note
      {{{0, 0, 0}, {10, 0, 0}}, 1, 1, 0}, // several points: the texture dialog too
  };
  for (const Case &c : cases) {
    // Each case starts with its own construction, so no points carry over from the one before.
    cConstruct3D points;
    for (cVector3D p : c.points)
      points.AddPoint(0, p, false, false);
    dialogs.textureDialogs = dialogs.notes = 0;
    // The 1 is the double's own reply passed through by Edit; the 0 belongs to the path that shows
    // the note and leaves the polygon as it was.
    EXPECT_EQ(polygon->Edit(nullptr, &points), c.answer) << c.points.size() << " points";
    EXPECT_EQ(dialogs.textureDialogs, c.textureDialogs) << c.points.size() << " points";
    EXPECT_EQ(dialogs.notes, c.notes) << c.points.size() << " points";
  }
  SetPointElementDialogs(old);
}

TEST(DimensionRecord, ASizeThatIsNotANumberOrNegativeRefusesTheLoad)
{
  EnsureRegistered();
  auto d = Make({V(0, 0, 0), V(10, 0, 0), V(10, 5, 0)});
  // SaveRecord is given the bad size as it stands, so the refusal has to come from loading.
  // Infinity is refused along with NaN, and -0.001 shows that the limit lies right at zero.
  for (float size : {std::nanf(""), -1.0f, -0.001f, HUGE_VALF}) {
    d->size = size;
    EXPECT_FALSE(elemtest::LoadRecord(elemtest::SaveRecord(*d))) << size;
  }
  // Zero is accepted from a record, although the form replaces it with 6.2.
  for (float size : {0.0f, 2.5f}) {
    d->size = size;
    EXPECT_TRUE(elemtest::LoadRecord(elemtest::SaveRecord(*d))) << size;
  }
}
