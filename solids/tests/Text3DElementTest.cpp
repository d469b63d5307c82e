// The 3D text element: its letters against fontTools' areas and advances, solid letters as closed
// solids whatever the direction of the font's contours, the drawing rules, the depth ratio and
// its record, hostile ones included.
#include "FontFaces.h"
#include "PickContext.h"
#include "PythonOracle.h"
#include "SceneTestSupport.h"
#include "TestEnvironment.h"
#include "cAtomText3D.h"
#include "cGlMatrix.h"
#include "cPolygTess.h"
#include "cFontTable.h"
#include "cLogFont.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Point = std::array<double, 3>;
// Corners keep the order they are drawn in, because the area and volume sums below take their sign
// from it.
struct Tri {
  Point p[3];
};

// A font of the table whose outlines are captured into a cache folder of the test's own.
cLogFont *DejaVu()
{
  // The lambda runs once, on the first call, so the tests share one font together with its metrics
  // and outlines. The cache folder is set before the font is made, so that its capture cannot land
  // in another folder.
  static cLogFont *font = [] {
    SetFontCacheFolder(mdlt::testing::MakeTempDir("text3d-fontcache"));
    auto *f = new cLogFont;
    std::strncpy(f->lfFaceName, "DejaVu Sans", 31);
    f->lfWeight = 400;
    cFontTable::Add(f);
    return f;
  }();
  return font;
}

// The default font is evaluated at each call that leaves it out. Passing nullptr explicitly gives
// an element with no font, which the fallback test relies on.
std::unique_ptr<cAtomText3D> Text(const std::string &utf8, bool solid, cLogFont *font = DejaVu())
{
  auto t = std::make_unique<cAtomText3D>();
  t->text = utf8;
  t->font = font;
  t->flags = solid ? cAtomText3D::kFlagSolid : 0;
  return t;
}

// Triangles in the orientation OpenGL would give them: general polygons through the drawing
// layer's tessellator (which keeps the contours' direction), quads split along a diagonal.
class cOrientedTriangles : public cGlMatrix {
public:
  void BeginMode() override { ResetMatrix(false); }
  void EndMode() override {}
  bool BeginElement(cAtom *) override { return true; }
  void BeginLineLoop() override { Open(kOther); }
  void BeginPoints() override { Open(kOther); }
  void BeginLines() override { Open(kOther); }
  void BeginLineStrip() override { Open(kOther); }
  void BeginTriangles() override { Open(kOther); }
  void BeginTriangleFan() override { Open(kOther); }
  void BeginTriangleStrip() override { Open(kOther); }
  void BeginQuadStrip() override { Open(kOther); }
  void BeginPolygon() override { Open(kOther); }
  void BeginQuads() override { Open(kQuads); }
  // Only the first contour opens a polygon. Later ones just mark their first vertex, so a letter's
  // outer contour and its counters stay in one point list until End and are tessellated together.
  // Opening again here would flush the outline on its own and fill the holes.
  void BeginContour() override
  {
    if (kind != kGeneral)
      Open(kGeneral);
    nextContour = true;
  }
  // Going back to kNone makes the next BeginContour open a new polygon instead of adding contours
  // to the finished one.
  void End() override
  {
    Flush();
    kind = kNone;
  }
  // Points are transformed as they arrive, since the matrix may have changed by the time the
  // primitive is flushed.
  void Vertex3d(double x, double y, double z, bool newContour) override
  {
    const cMatrix3D &m = Matrix();
    // The matrix is stored by columns with the translation in elements 12 to 14: with m[0] = 2 and
    // m[12] = 10, the point (3, 0, 0) lands at x = 16.
    points.push_back({{x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12], x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
                       x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]},
                      newContour || nextContour});
    nextContour = false;
  }
  void Normal(const float *) override {}
  void TexCoord(double, double) override {}
  void SetTexGenPlanes(const float *, const float *) override {}
  void SetMaterial(const cColor3D *, bool) override {}
  void SetTwoSided(bool) override {}
  void SetFrontFaceCW(bool) override {}
  void LineWidth(float) override {}
  void Color(double, double, double) override {}

  std::vector<Tri> triangles;
  // Points of these primitives are dropped at the flush, so Capture expects the count to be zero;
  // otherwise an area or volume would silently miss surface.
  int others = 0; // primitives of other kinds

private:
  enum Kind { kNone, kOther, kQuads, kGeneral };
  struct Vertex {
    Point p;
    bool newContour;
  };
  // Flushing first hands over the points of the previous primitive under its own kind, before the
  // kind changes.
  void Open(Kind k)
  {
    Flush();
    kind = k;
    others += k == kOther;
  }
  void Flush()
  {
    // Corners 0 1 2 and 0 2 3 keep the quad's direction. Eight points give quads at 0 and 4; a
    // remainder of fewer than four points is ignored.
    if (kind == kQuads)
      for (size_t i = 0; i + 3 < points.size(); i += 4) {
        triangles.push_back({{points[i].p, points[i + 1].p, points[i + 2].p}});
        triangles.push_back({{points[i].p, points[i + 2].p, points[i + 3].p}});
      }
    if (kind == kGeneral) {
      // The tessellator is given only a count and works on this shared store, so the points have
      // to be copied into its first slots before the call.
      cTrapVertexStore &store = TrapVertices();
      for (size_t i = 0; i < points.size(); ++i) {
        TrapVertex &v = store.At(int32_t(i));
        // The whole slot is reset first, so that nothing it held before mixes with the fields set
        // below.
        v = TrapVertex{};
        v.x = points[i].p[0];
        v.y = points[i].p[1];
        v.z = points[i].p[2];
        v.flags = points[i].newContour ? kTrapVertexContourStart : 0;
      }
      cPolygTess tess;
      EXPECT_TRUE(tess.Tessellate(int32_t(points.size())));
      // The indices refer to the store and not to the local point list, so the corners are read
      // back from there.
      tess.ForEachTriangle([&](int32_t a, int32_t b, int32_t c) {
        const TrapVertex &A = store.At(a), &B = store.At(b), &C = store.At(c);
        triangles.push_back({{{A.x, A.y, A.z}, {B.x, B.y, B.z}, {C.x, C.y, C.z}}});
      });
    }
    points.clear();
  }
  Kind kind = kNone;
  bool nextContour = false;
  std::vector<Vertex> points;
};

class Text3DDrawing : public ::testing::Test {
protected:
  // A fatal failure here skips the test body. Without outlines the element would draw its fallback
  // cube, and the tests would fail with misleading areas.
  void SetUp() override { ASSERT_TRUE(DejaVu()->CaptureGlyphs()) << "fonts-dejavu-core (tools/deps.sh installs it)"; }

  // The element's triangles as OpenGL would orient them.
  static std::vector<Tri> Capture(cAtom &element)
  {
    cOrientedTriangles trap;
    {
      // The inner block ends the scope, and with it the use of the local trap, before the trap's
      // results are read.
      scenetest::cModeScope scope(kModeLit, trap);
      element.Draw(0);
    }
    EXPECT_EQ(trap.others, 0);
    return trap.triangles;
  }
};

double SignedAreaXY(const Tri &t)
{
  // Half the Z part of the cross product of two sides, positive when the corners run
  // counterclockwise seen from +Z: (0,0), (1,0), (0,1) gives 0.5, and swapping the last two gives
  // -0.5.
  return ((t.p[1][0] - t.p[0][0]) * (t.p[2][1] - t.p[0][1]) - (t.p[2][0] - t.p[0][0]) * (t.p[1][1] - t.p[0][1])) / 2;
}

// Signed volume under the triangles (divergence theorem): positive when they face outward.
double Volume(const std::vector<Tri> &triangles)
{
  double v = 0;
  for (const Tri &t : triangles) {
    const Point &a = t.p[0], &b = t.p[1], &c = t.p[2];
    // Each term is six times the signed volume of the tetrahedron from the origin to the triangle.
    // The sum does not depend on where the origin lies only if the surface is closed, so the
    // closure check belongs with it.
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return v / 6;
}

struct GlyphFacts {
  // The order matches the three numbers on each line of the oracle's output. The flattened area is
  // compared tightly with the drawn triangles, the exact one loosely.
  double flattenedArea, exactArea, advance;
};

// fontTools' areas and advances of the code points, from the face the font table uses.
std::vector<GlyphFacts> FontToolsFacts(const std::vector<uint32_t> &codePoints)
{
  const auto match = mdlt::MatchFontFace("DejaVu Sans", false, 400);
  // ASSERT cannot be used in a function that returns a value, so a failure is recorded and an
  // empty list returned; the caller's check of the size then stops the test.
  EXPECT_TRUE(match.has_value());
  if (!match)
    return {};
  std::string input, why;
  // The oracle reads one decimal code point per line, so 'A' is sent as 65.
  for (uint32_t c : codePoints)
    input += std::to_string(c) + "\n";
  const auto output = mdlt::testing::RunPythonOracle(std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" /
                                                         "glyph_oracle.py",
                                                     input, why, {match->file});
  EXPECT_TRUE(output.has_value()) << "python3-fonttools (tools/deps.sh installs it): " << why;
  std::vector<GlyphFacts> facts;
  if (!output)
    return facts;
  std::istringstream lines(*output);
  // Reading stops at the first line that does not parse as three numbers, which leaves the list
  // short and is caught by the caller's size check.
  for (GlyphFacts f; lines >> f.flattenedArea >> f.exactArea >> f.advance;)
    facts.push_back(f);
  return facts;
}

// Letters with and without counters, an accented letter made of components, the euro sign (code
// 128 in Windows-1252) and a blank.
struct Glyph {
  // The same character in three forms: the bytes given to the element, the number given to
  // fontTools and the index into the font's metrics. They part ways for the euro sign, which is
  // three bytes of UTF-8, code point 0x20AC and index 0x80.
  const char *utf8;
  uint32_t codePoint;
  uint8_t code; // Windows-1252
};
const Glyph kGlyphs[] = {{"A", 'A', 'A'}, {"g", 'g', 'g'},      {"8", '8', '8'},         {"%", '%', '%'},
                         {"B", 'B', 'B'}, {"\xC3\xA9", 0xE9, 0xE9}, {"\xE2\x82\xAC", 0x20AC, 0x80}, {" ", ' ', ' '}};

} // namespace

TEST_F(Text3DDrawing, FaceAreasAndAdvancesMatchFontTools)
{
  std::vector<uint32_t> codePoints;
  for (const Glyph &g : kGlyphs)
    codePoints.push_back(g.codePoint);
  const std::vector<GlyphFacts> facts = FontToolsFacts(codePoints);
  // The loop pairs facts with glyphs by index, so a short answer from the oracle must stop the
  // test here.
  ASSERT_EQ(facts.size(), std::size(kGlyphs));
  double totalAdvance = 0;
  std::string all;
  for (size_t i = 0; i < std::size(kGlyphs); ++i) {
    const Glyph &g = kGlyphs[i];
    const GlyphFacts &f = facts[i];
    EXPECT_NEAR(DejaVu()->metrics[g.code].cellIncX, f.advance, 1e-6) << g.utf8;
    totalAdvance += f.advance;
    all += g.utf8;
    const std::vector<Tri> triangles = Capture(*Text(g.utf8, false));
    double area = 0;
    for (const Tri &t : triangles) {
      const double a = SignedAreaXY(t);
      // The small negative allowance lets slivers of rounding through, while a letter or part of
      // one facing the other way fails.
      EXPECT_GE(a, -1e-9) << g.utf8 << ": a flat letter faces +Z";
      area += a;
      for (const Point &p : t.p)
        EXPECT_EQ(p[2], 0.0);
    }
    // A filled counter would add its area instead of removing it and miss this bound by far. The
    // constant part keeps a tolerance for the blank, whose area is zero.
    EXPECT_NEAR(area, f.flattenedArea, 1e-5 + 1e-4 * f.flattenedArea) << g.utf8 << ": counters subtracted";
    // The drawn outline replaces curves by straight pieces, so the area of the true curves is
    // matched only to one percent.
    EXPECT_NEAR(area, f.exactArea, 0.01 * f.exactArea + 1e-9) << g.utf8;
  }
  // The whole line advances by every character, the blank too.
  auto line = Text(all, false);
  EXPECT_NEAR(line->TextWidth(), totalAdvance, 1e-5);
  cBoundBox3D box;
  line->ExtentPoints(nullptr, box);
  EXPECT_NEAR(box.maxX - box.minX, totalAdvance, 1e-5);
  // The extent is one unit high whatever the letters, while its width is the sum of the advances
  // rather than the width of the ink.
  EXPECT_NEAR(box.maxY - box.minY, 1, 1e-6);
}

TEST_F(Text3DDrawing, SolidLettersAreClosedAndHoldFaceAreaTimesDepth)
{
  // Unit depth, and a matrix that stretches: the letters must stay closed and outward.
  cMatrix3D stretched;
  // Determinant 2 x 3 x 0.5 = 3, so each solid letter must hold three times its unstretched
  // volume.
  stretched.m[0] = 2;
  stretched.m[5] = 3;
  stretched.m[10] = 0.5;
  for (const cMatrix3D &m : {cMatrix3D{}, stretched})
    for (const Glyph &g : kGlyphs) {
      if (g.code == ' ')
        continue;
      // The flat letter keeps the identity matrix, so its area is the unscaled face; only the
      // solid one gets the matrix under test.
      auto flat = Text(g.utf8, false);
      auto solid = Text(g.utf8, true);
      solid->m_matrix = m;
      double faceArea = 0;
      for (const Tri &t : Capture(*flat))
        faceArea += SignedAreaXY(t);
      const std::vector<Tri> triangles = Capture(*solid);
      // Every edge once in each direction (degenerate slivers of repeated points aside).
      std::map<std::pair<Point, Point>, int> edges;
      // Corners are compared exactly, not within a tolerance: neighbouring triangles must carry
      // bit-equal coordinates for a shared edge to find its partner.
      for (const Tri &t : triangles)
        for (int k = 0; k < 3; ++k) {
          const Point &a = t.p[k], &b = t.p[(k + 1) % 3];
          if (a != b)
            ++edges[{a, b}];
        }
      int open = 0;
      for (const auto &[edge, n] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        // An edge with no reverse partner borders a gap, and unequal counts mean that neighbours
        // disagree in direction or overlap.
        open += back == edges.end() || back->second != n;
      }
      EXPECT_EQ(open, 0) << g.utf8;
      // The product of the diagonal is the determinant only because both matrices are purely
      // diagonal.
      const double det = m.m[0] * m.m[5] * m.m[10];
      EXPECT_NEAR(Volume(triangles), faceArea * det, 1e-4 * faceArea * det)
          << g.utf8 << ": a positive volume faces outward";
    }
}

TEST_F(Text3DDrawing, EmptyTextBlanksAndFontsWithoutOutlines)
{
  const auto area = [&](cAtom &e) {
    double a = 0;
    for (const Tri &t : Capture(e))
      a += SignedAreaXY(t);
    return a;
  };
  // No text draws "?" and extends over it.
  EXPECT_NEAR(area(*Text("", false)), area(*Text("?", false)), 1e-9);
  // Guards the comparison above, which would also hold if both texts drew nothing.
  EXPECT_GT(area(*Text("", false)), 0.01);
  EXPECT_FLOAT_EQ(Text("", false)->TextWidth(), DejaVu()->metrics['?'].cellIncX);
  // Blanks draw nothing but advance; CR LF continues the line while the extent takes the widest line.
  EXPECT_TRUE(Capture(*Text("   ", false)).empty());
  EXPECT_FLOAT_EQ(Text("   ", false)->TextWidth(), 3 * DejaVu()->metrics[' '].cellIncX);
  const auto minX = [&](cAtom &e) {
    double x = 1e9;
    for (const Tri &t : Capture(e))
      for (const Point &p : t.p)
        x = std::min(x, p[0]);
    return x;
  };
  // The widest of the two lines is "MM", so the width is two advances of M; adding the second line
  // would give at least three.
  const float space = DejaVu()->metrics[' '].cellIncX, mm = 2 * DejaVu()->metrics['M'].cellIncX;
  // Taking the difference of two left edges cancels the space between the origin and the ink of
  // "I", leaving only the two blanks.
  EXPECT_NEAR(minX(*Text("  I", false)) - minX(*Text("I", false)), 2 * space, 1e-5);
  // In drawing, CR and LF are characters like others and move the pen by their own advances
  // instead of starting a new line.
  EXPECT_NEAR(minX(*Text("\r\nI", false)) - minX(*Text("I", false)),
              DejaVu()->metrics['\r'].cellIncX + DejaVu()->metrics['\n'].cellIncX, 1e-5);
  EXPECT_FLOAT_EQ(Text("MM\r\nM", false)->TextWidth(), mm);
  // A character Windows-1252 cannot hold is drawn as '?'.
  EXPECT_EQ(Text("a\xE2\x86\x92", false)->DrawnCodes(), "a?");
  // A font without outlines: the unit cube, and an extent of no width.
  auto cube = Text("A", false, nullptr);
  scenetest::cRecordingTrap trap;
  {
    scenetest::cModeScope scope(0, trap);
    cube->Draw(0);
  }
  EXPECT_EQ(trap.Count("LineLoop"), 2u) << "the unit cube's wireframe";
  // Neither letter faces nor side walls may appear next to the cube.
  EXPECT_EQ(trap.Count("Contour") + trap.Count("Quads"), 0u);
  EXPECT_FLOAT_EQ(cube->TextWidth(), 0.0f);
}

namespace {
std::vector<cVector3D> &Picked()
{
  // The pick callback receives no pointer to its caller, so the points go to a shared list that a
  // test has to clear before use.
  static std::vector<cVector3D> points;
  return points;
}
bool Pick(float x, float y, float z, uint32_t)
{
  Picked().push_back({x, y, z});
  return true;
}
} // namespace

TEST_F(Text3DDrawing, PointsAreTheOutlinesUnderTheMatrixAfterTheAdvances)
{
  auto text = Text("A B", true);
  // Scale 2 and a shift of 10 along X tell the order of operations apart: the advance has to be
  // scaled too.
  text->m_matrix.m[0] = text->m_matrix.m[5] = text->m_matrix.m[10] = 2;
  text->m_matrix.m[12] = 10;
  Picked().clear();
  {
    const cPickToken token = PushPickContext(0, 0, Pick);
    text->EnumPoints();
    PopPickContext(token);
  }
  // Indexing by the letter works because codes of plain ASCII characters are the same in
  // Windows-1252.
  const GlyphOutlinePoints &a = *DejaVu()->outlines['A'], &b = *DejaVu()->outlines['B'];
  ASSERT_EQ(Picked().size(), 2 * (a.size() + b.size())) << "both faces of each letter";
  const float advance = DejaVu()->metrics['A'].cellIncX + DejaVu()->metrics[' '].cellIncX;
  // B's first point, on the back face, after the advances of "A" and the blank.
  const size_t at = 2 * a.size() + 1;
  EXPECT_NEAR(Picked()[at].x, 10 + 2 * (b[0].x + advance), 1e-4);
  EXPECT_NEAR(Picked()[at].y, 2 * b[0].y, 1e-5);
  // The back face lies at depth 1, doubled by the matrix.
  EXPECT_NEAR(Picked()[at].z, 2, 1e-6);
}

TEST(Text3DElement, DepthRatio)
{
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *what;
    std::array<double, 3> scale;
    double poison;
    float ratio;
  };
  for (const Case &c : {Case{"identity", {1, 1, 1}, 0, 1.0f}, Case{"uniform", {3, 3, 3}, 0, 1.0f},
                        Case{"Z twice as long", {1, 1, 2}, 0, 2.0f}, Case{"no depth", {1, 1, 0}, 0, 1.0f},
                        Case{"no face", {0, 0, 1}, 0, 1.0f}, Case{"zero", {0, 0, 0}, 0, 1.0f},
                        Case{"vanishing depth", {1, 1, 1e-200}, 0, 1.0f}, Case{"NaN", {1, 1, 1}, nan, 1.0f}, Case{"infinite", {1, 1, 1}, inf, 1.0f}}) {
    cMatrix3D m;
    m.m[0] = c.scale[0];
    m.m[5] = c.scale[1];
    m.m[10] = c.scale[2];
    // NaN differs from every number, zero included, so this test lets the NaN row through as well.
    // The bad value goes into an off-diagonal element, leaving the scales themselves ordinary.
    if (c.poison != 0)
      m.m[4] = c.poison;
    EXPECT_NEAR(cAtomText3D::DepthRatioOf(m), c.ratio, 1e-6) << c.what;
    // A ratio built from a zero or vanishing length could overflow or become NaN; the rows without
    // a usable ratio must fall back to 1.
    EXPECT_TRUE(std::isfinite(cAtomText3D::DepthRatioOf(m))) << c.what;
  }
  cAtomText3D t;
  cMatrix3D stretch;
  stretch.m[10] = 2;
  t.Transform3D(stretch);
  EXPECT_NEAR(t.depthRatio, 2.0f, 1e-6) << "recomputed after a transform";
}

namespace {

// The record's parts after the matrix: version, flags, text, hash and the font record.
std::vector<uint8_t> Record(int32_t version, const std::string &text, uint32_t hash, const char *face,
                            bool withFontRecord, size_t cut = 0)
{
  cAtomText3D base;
  cMemArc arc;
  // The qualified call writes only the base class's part, skipping the text element's own Save, so
  // that the fields after it can be written by hand.
  EXPECT_TRUE(base.cAtomMat3D::Save(arc));
  arc.WriteValue<int32_t>(version);
  arc.WriteValue<int32_t>(1);
  arc.WriteShortText(std::string_view(text));
  arc.WriteValue<uint32_t>(hash);
  if (withFontRecord) {
    arc.WriteValue<int32_t>(500);
    LOGFONTA record{};
    record.lfHeight = -18;
    // The copy stops at the size of the field and adds no terminator, so the 36-letter name in the
    // cases fills its 32 bytes completely.
    std::memcpy(record.lfFaceName, face, std::min(std::strlen(face), sizeof record.lfFaceName));
    arc.Write(&record, sizeof record);
  }
  std::vector<uint8_t> bytes(arc.Data(), arc.Data() + arc.Size());
  // The cut comes off the end and must not exceed the record's length, since the subtraction is
  // unsigned.
  bytes.resize(bytes.size() - cut);
  return bytes;
}

} // namespace

TEST(Text3DElement, RecordsRoundTripAndHostileOnesFail)
{
  // The call makes sure the Sans font is in the table before the Serif one is added, so the
  // lookups below have more than one font to choose from.
  cLogFont *font = DejaVu();
  font = new cLogFont;
  std::strncpy(font->lfFaceName, "DejaVu Serif", 31);
  cFontTable::Add(font);
  auto t = Text("Caf\xC3\xA9 \xE2\x82\xAC", true, font);
  t->m_matrix.m[10] = 4;
  // Writing the matrix directly does not refresh the ratio as Transform3D does, so it is updated
  // by hand before saving.
  t->UpdateDepthRatio();
  auto back = scenetest::LoadRecord(scenetest::SaveRecord(*t));
  ASSERT_TRUE(back);
  auto &read = static_cast<cAtomText3D &>(*back);
  EXPECT_EQ(read.text, t->text) << "UTF-8 through the file's Windows-1252";
  EXPECT_EQ(read.flags, cAtomText3D::kFlagSolid);
  // Pointers are compared: the record's font must resolve to the entry already in the table, not
  // to a second equal one.
  EXPECT_EQ(read.font, font) << "the equal font of the table";
  EXPECT_FLOAT_EQ(read.depthRatio, t->depthRatio);
  EXPECT_TRUE(read.CanModify(0, 0)) << "\"Graph Modifier\" opens its dialog";
  auto copy = std::unique_ptr<cAtom>(read.Clone());
  EXPECT_EQ(scenetest::SaveRecord(*copy), scenetest::SaveRecord(read));

  // Saving a document keeps only the fonts the elements mark.
  font->unused = 1;
  // The mark is set by hand first, so that the zero below can only come from this call.
  read.RegisterColors();
  EXPECT_EQ(font->unused, 0);

  const uint32_t serif = font->Hash();
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    bool loads;
    const char *face; // of the font read
  };
  // The rows share one font table and are loaded in order, so a row that adds a font changes what
  // later rows find. The overlong face name comes back as its first 31 letters, leaving room for
  // the terminator. The text row loses 300 bytes, which removes its hash and most of its 300
  // letters.
  const Case cases[] = {
      {"version 1 takes the font by hash", Record(1, "x", serif, "", false), true, "DejaVu Serif"},
      {"version 1, unknown hash: the table's first font", Record(1, "x", 12345, "", false), true, "DejaVu Serif"},
      {"version 2 adds a new font", Record(2, "x", 0, "Liberation Mono", true), true, "Liberation Mono"},
      {"unterminated face name", Record(2, "x", 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ", true), true,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE"},
      {"version 3", Record(3, "x", serif, "DejaVu Sans", true), false, nullptr},
      {"version 0", Record(0, "x", serif, "DejaVu Sans", true), false, nullptr},
      {"font record cut short", Record(2, "x", serif, "DejaVu Sans", true, 10), false, nullptr},
      {"font record missing", Record(2, "x", serif, "", false), false, nullptr},
      {"text cut short", Record(2, std::string(300, 'a'), serif, "", false, 300), false, nullptr},
  };
  for (const Case &c : cases) {
    auto element = scenetest::LoadRecord(c.bytes);
    EXPECT_EQ(bool(element), c.loads) << c.what;
    if (element && c.face) {
      auto &e = static_cast<cAtomText3D &>(*element);
      // The font is followed on the next line, so a missing one has to stop the test.
      ASSERT_NE(e.font, nullptr) << c.what;
      EXPECT_STREQ(e.font->lfFaceName, c.face) << c.what;
      EXPECT_EQ(e.text, "x") << c.what;
    }
  }
}
