// Linear and angular dimensions: layout against closed forms, their drawing through a recording
// device, texts, defaults from the settings, script calls, extents, pick points and records.
#include "Element2DTestSupport.h"
#include "NamedCalls2D.h"

#include "Dimension2DServices.h"
#include "DrawModes.h"
#include "GlTestFixture.h"
#include "Lines2D.h"
#include "PickContext.h"
#include "ScriptHost.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "TraceCapture.h"
#include "cAtomText2D.h"
#include "cRegistry.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <variant>

using namespace elem2dtest;

namespace {

constexpr double kPi = std::numbers::pi;

// The process-wide 2D state plus a settings store of the test's own, so that defaults read from
// the settings come from the test.
class Dimension2D : public Element2DTest {
public:
  void SetUp() override
  {
    store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("dims") / "settings.reg");
    Registry.UseStore(store.get());
    ResetDim2DDefaults(); // defaults of a first run
    ResetDefaultArcDim2DStatus();
    Current2DScale = 1.0f;
  }
  void TearDown() override
  {
    Registry.UseStore(nullptr);
    ResetDim2DDefaults();
    ResetDefaultArcDim2DStatus();
    Dimension2DFeetInches = false;
  }
  void StoreInt(const char *name, int32_t value)
  {
    ASSERT_TRUE(store->Write(name, mdlt::SettingsType::Binary, std::string(reinterpret_cast<char *>(&value), 4)));
  }

  // A dimension over the points with the given text settings (defaults of a first run otherwise).
  static std::unique_ptr<cAtomDim2D> Dim(std::vector<cVertex2D> points, int32_t flags = 0, int32_t decimals = 0,
                                         const char *units = "")
  {
    std::unique_ptr<cAtomDim2D> d(NewDim2D(int32_t(points.size()), points.data()));
    if (d) {
      d->flags = flags;
      d->decimals = decimals;
      d->units = units;
    }
    return d;
  }

  // The texts a device was given.
  static std::vector<std::string> Texts(const cRecordingDC &dc)
  {
    std::vector<std::string> texts;
    for (const std::string &call : dc.calls)
      if (call.rfind("Text [", 0) == 0)
        texts.push_back(call.substr(6, call.find(']') - 6));
    return texts;
  }

  // The vertices of the primitives of a kind, one list per Begin.
  static std::vector<std::vector<std::pair<float, float>>> Primitives(const cRecordingDC &dc, int kind)
  {
    std::vector<std::vector<std::pair<float, float>>> out;
    const std::string begin = "Begin " + std::to_string(kind);
    bool inside = false;
    size_t vertex = 0;
    for (const std::string &call : dc.calls) {
      if (call.rfind("Begin ", 0) == 0) {
        inside = call == begin;
        if (inside)
          out.emplace_back();
      } else if (call.rfind("Vertex ", 0) == 0) {
        const cRecordingDC::Point &p = dc.vertices[vertex++];
        if (inside)
          out.back().emplace_back(p.x, p.y);
      } else if (call == "End") {
        inside = false;
      }
    }
    return out;
  }

  std::unique_ptr<mdlt::cSettingsStore> store;
};

// Loads a saved record into an element of its kind, as the element stream does after the type id.
bool LoadRecord(cAtom &element, const std::vector<uint8_t> &bytes, size_t size)
{
  cMemArc arc(bytes.data(), uint32_t(size));
  int32_t type = 0;
  return arc.ReadValue(type) && type == element.TypeId() && element.Load(arc);
}
bool LoadRecord(cAtom &element, const std::vector<uint8_t> &bytes) { return LoadRecord(element, bytes, bytes.size()); }

cPoint2D Page(const Dim2DLayout &layout, float x, float y)
{
  const cMatrix2D &m = layout.toPage;
  return {float(x * m.m00 + y * m.m10 + m.tx), float(x * m.m01 + y * m.m11 + m.ty)};
}

// ---- layout ----------------------------------------------------------------------------------

TEST_F(Dimension2D, LayoutPutsTheDimensionLineThroughThePlacingPoint)
{
  struct Case {
    std::vector<cVertex2D> points;
    cPoint2D lineFrom, lineTo; // page ends of the dimension line
    std::vector<float> spans;
    bool flip;
  };
  const Case cases[] = {
      // The line through the third point, perpendicular to the segment from the second to it.
      {{V(0, 0), V(10, 0), V(10, 5)}, {0, 5}, {10, 5}, {10}, false},
      // Two points: the line runs through both.
      {{V(0, 0), V(10, 0)}, {0, 0}, {10, 0}, {10}, false},
      // A vertical chain measured from the right: the line x = 5, read turned over.
      {{V(0, 0), V(0, 4), V(0, 10), V(5, 10)}, {5, 0}, {5, 10}, {4, 6}, true},
  };
  for (const Case &c : cases) {
    std::unique_ptr<cAtomDim2D> d = Dim(c.points);
    ASSERT_TRUE(d);
    Dim2DLayout layout;
    ASSERT_TRUE(layout.Build(*d, nullptr, false));
    const size_t m = layout.local.size();
    ASSERT_EQ(m, std::max<size_t>(3, c.points.size()));
    const cPoint2D from = Page(layout, layout.local[0].x, 0), to = Page(layout, layout.local[m - 1].x, 0);
    EXPECT_NEAR(from.x, c.lineFrom.x, 1e-4);
    EXPECT_NEAR(from.y, c.lineFrom.y, 1e-4);
    EXPECT_NEAR(to.x, c.lineTo.x, 1e-4);
    EXPECT_NEAR(to.y, c.lineTo.y, 1e-4);
    ASSERT_EQ(m - 2, c.spans.size());
    for (size_t j = 0; j + 2 < m; ++j)
      EXPECT_NEAR(std::fabs(layout.local[j + 1].x - layout.local[j].x), c.spans[j], 1e-4);
    EXPECT_EQ(layout.flip, c.flip);
    // Each measured point maps back onto itself.
    for (size_t i = 0; i < c.points.size(); ++i) {
      const cPoint2D p = Page(layout, layout.local[i].x, layout.local[i].y);
      EXPECT_NEAR(p.x, c.points[i].x, 1e-4);
      EXPECT_NEAR(p.y, c.points[i].y, 1e-4);
    }
  }
}

TEST_F(Dimension2D, ExtensionLinesStartOffThePointsAndOvershootTheLine)
{
  std::unique_ptr<cAtomDim2D> d = Dim({V(0, 0), V(10, 0), V(10, 5)});
  cRecordingDC dc;
  d->DrawToDC(&dc, 0);
  const float h = 800 * 0.0008f;
  const auto lines = Primitives(dc, 1);
  ASSERT_EQ(lines.size(), 1u);
  // Local frame: the points lie 5 below the line (y = -5); the line runs from x = -10 to 0.
  const std::vector<std::pair<float, float>> expected = {
      {-10, -5 + h}, {-10, h}, {0, -5 + h}, {0, h}, {-10, 0}, {0, 0}};
  ASSERT_EQ(lines[0].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(lines[0][i].first, expected[i].first, 1e-4) << i;
    EXPECT_NEAR(lines[0][i].second, expected[i].second, 1e-4) << i;
  }
  // With ticks only: a short tick across the line at each measured point.
  d->flags = cAtomDim2D::kTicksOnly;
  cRecordingDC ticks;
  d->DrawToDC(&ticks, 0);
  const auto tickLines = Primitives(ticks, 1);
  ASSERT_EQ(tickLines.size(), 1u);
  EXPECT_EQ(tickLines[0][0], std::make_pair(-10.0f, -h));
  EXPECT_EQ(tickLines[0][1], std::make_pair(-10.0f, h));
}

TEST_F(Dimension2D, TerminatorsByKind)
{
  const float h = 800 * 0.0008f, a = 3.6f * h, w = 0.75f * h;
  // One span of 10 (local x from -10 to 0), longer than 10.8 h.
  struct Case {
    int32_t flags;
    int kind;
    std::vector<std::vector<std::pair<float, float>>> shapes;
  };
  const Case cases[] = {
      {0x00, 4, {{{-10, 0}, {-10 + a, w}, {-10 + a, -w}}, {{0, 0}, {-a, w}, {-a, -w}}}},
      {0x01, 4, {}},
      {0x10, 6,
       {{{-10 - 0.9f * h, -0.6f * h}, {-10 + 0.6f * h, 0.9f * h}, {-10 + 0.9f * h, 0.6f * h}, {-10 - 0.6f * h, -0.9f * h}},
        {{-0.9f * h, -0.6f * h}, {0.6f * h, 0.9f * h}, {0.9f * h, 0.6f * h}, {-0.6f * h, -0.9f * h}}}},
      {0x11, 6, {{{-10 - w, 0}, {-10, w}, {-10 + w, 0}, {-10, -w}}, {{-w, 0}, {0, w}, {w, 0}, {0, -w}}}},
  };
  for (const Case &c : cases) {
    std::unique_ptr<cAtomDim2D> d = Dim({V(0, 0), V(10, 0), V(10, 5)}, c.flags | cAtomDim2D::kAboveLine);
    cRecordingDC dc;
    d->DrawToDC(&dc, 0);
    const auto shapes = Primitives(dc, c.kind);
    // Each terminator is its own primitive; the arrow kind has one triangle list per end.
    ASSERT_EQ(shapes.size(), c.shapes.size()) << c.flags;
    for (size_t s = 0; s < shapes.size(); ++s) {
      ASSERT_EQ(shapes[s].size(), c.shapes[s].size());
      for (size_t i = 0; i < shapes[s].size(); ++i) {
        EXPECT_NEAR(shapes[s][i].first, c.shapes[s][i].first, 1e-4) << c.flags << " " << s << " " << i;
        EXPECT_NEAR(shapes[s][i].second, c.shapes[s][i].second, 1e-4) << c.flags << " " << s << " " << i;
      }
    }
  }
}

TEST_F(Dimension2D, NumbersFollowDecimalsUnitsAndFlags)
{
  struct Case {
    int32_t flags, decimals;
    const char *units;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {0, 2, "cm", {"12.34 cm"}},
      {cAtomDim2D::kNoDecimalPoint, 2, "cm", {"1234 cm"}},
      {0, -1, "cm", {"1 cm"}},
      {0, 0, "", {"12"}},
      {cAtomDim2D::kUnitsOnly, 2, "A", {"A"}},
      {cAtomDim2D::kUnitsOnly, 2, "", {}},
      // Decimals far out of range are held to 15.
      {0, 1000000, "", {"12.340000152587891"}},
      {cAtomDim2D::kNoDecimalPoint, -2000000000, "", {"0"}},
  };
  for (const Case &c : cases) {
    std::unique_ptr<cAtomDim2D> d = Dim({V(0, 0), V(12.34f, 0), V(12.34f, 3)}, c.flags, c.decimals, c.units);
    cRecordingDC dc;
    d->DrawToDC(&dc, 0);
    EXPECT_EQ(Texts(dc), c.texts) << c.flags << " " << c.decimals << " " << c.units;
  }
  // Feet and inches when that display is on (100 cm).
  Dimension2DFeetInches = true;
  std::unique_ptr<cAtomDim2D> d = Dim({V(0, 0), V(100, 0), V(100, 3)});
  cRecordingDC dc;
  d->DrawToDC(&dc, 0);
  EXPECT_EQ(Texts(dc), (std::vector<std::string>{"3'3\"6"}));
}

TEST_F(Dimension2D, DrawingFollowsTheFirstPassAndTheHighlight)
{
  std::unique_ptr<cAtomDim2D> d = Dim({V(0, 0), V(10, 0), V(10, 5)});
  cRecordingDC first;
  d->DrawToDC(&first, kDraw2DFirstPass);
  EXPECT_TRUE(first.calls.empty());
  HighlightPass = true;
  cRecordingDC highlighted;
  d->DrawToDC(&highlighted, 0);
  EXPECT_TRUE(Texts(highlighted).empty());
  EXPECT_FALSE(Primitives(highlighted, 1).empty());
  HighlightPass = false;
  // A dimension read with a single point draws nothing.
  d->points.resize(1);
  cRecordingDC single;
  d->DrawToDC(&single, 0);
  EXPECT_TRUE(single.calls.empty());
}

// Text widths come from the font's outline lists, which need an OpenGL context.
class Dimension2DWithFont : public mdlt::testing::GlTestFixture {
protected:
  // 100 × 100 pixels over 50 × 50 units: two pixels per unit, grey background.
  mdlt::HeadlessGlOptions Options() const override { return {100, 100, 0}; }
  void SetUp() override
  {
    GlTestFixture::SetUp();
    state = std::make_unique<c2DStateScope>();
    Current2DScale = 1.0f;
    RegisterOglDrawModes();
    glViewport(0, 0, 100, 100);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 50, 0, 50, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    LineWidthScale = 1;
    UpdatePixelWorldSize(1);
  }
  // Pixels near an RGB colour in a window of columns [x0, x1) and rows [y0, y1).
  int Count(int x0, int x1, int y0, int y1, int r, int g, int b)
  {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        n += mdlt::testing::RgbNear(Pixel(x, y), r, g, b, 60) ? 1 : 0;
    return n;
  }
  void TearDown() override
  {
    state.reset();
    GlTestFixture::TearDown();
  }
  std::unique_ptr<c2DStateScope> state;
};

TEST_F(Dimension2DWithFont, ShortSpansGetNoArrowsAndTheirNumbersAlternate)
{
  // Three spans of 1 with h = 0.64: shorter than 10.8 h, and numbers wider than 0.8 do not fit.
  std::unique_ptr<cAtomDim2D> d = Dimension2D::Dim({V(0, 0), V(1, 0), V(2, 0), V(3, 0), V(3, 2)}, 0, 2);
  cRecordingDC dc;
  d->DrawToDC(&dc, 0);
  EXPECT_TRUE(Dimension2D::Primitives(dc, 4).empty());
  // The text matrices: the first of each PushMatrix pair after the page matrix.
  std::vector<float> rows;
  for (size_t i = 1; i + 1 < dc.calls.size(); ++i)
    if (dc.calls[i - 1] == "PushMatrix" && dc.calls[i].rfind("MultMatrix2D", 0) == 0 && i > 2) {
      float a, b, c, e, tx, ty;
      std::sscanf(dc.calls[i].c_str(), "MultMatrix2D %f %f %f %f %f %f", &a, &b, &c, &e, &tx, &ty);
      rows.push_back(ty);
    }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Dimension2D::Texts(dc), (std::vector<std::string>{"1.00", "1.00", "1.00"}));
  ASSERT_GT(cFontTable::CurrentFont()->TextWidth("1.00"), 1 / (1.25f * 5 * 0.64f)) << "the number would fit";
  EXPECT_GT(rows[0], 0); // above
  EXPECT_LT(rows[1], 0); // below
  EXPECT_GT(rows[2], 0); // above again
  // A span that is wide enough sits on the line and clears the toggle.
  std::unique_ptr<cAtomDim2D> wide = Dimension2D::Dim({V(0, 0), V(1, 0), V(21, 0), V(22, 0), V(22, 2)});
  cRecordingDC wideDc;
  wide->DrawToDC(&wideDc, 0);
  EXPECT_EQ(Dimension2D::Primitives(wideDc, 4).size(), 2u); // only the wide span's ends
}

TEST_F(Dimension2DWithFont, DrawsOnScreenWithItsColoursAndAWhiteBoxUnderTheNumber)
{
  std::unique_ptr<cAtomDim2D> d =
      Dimension2D::Dim({V(10.25f, 10.25f), V(40.25f, 10.25f), V(40.25f, 30.25f)}, 0, 0, "");
  d->lineColor.Rgba() = {0, 0, 255, 255};
  d->textColor.Rgba() = {255, 0, 0, 255};
  d->Draw(kDraw2DFirstPass);
  Capture();
  EXPECT_EQ(Count(0, 100, 0, 100, 0, 0, 255), 0) << "the first pass draws nothing";
  d->Draw(0);
  Capture();
  // The dimension line along row 60 between the arrow and the number, the first extension line
  // along column 20.
  EXPECT_EQ(Count(27, 35, 60, 61, 0, 0, 255), 8);
  EXPECT_EQ(Count(20, 21, 30, 50, 0, 0, 255), 20);
  // The number "30" over its white box, centred on the line at column 50.
  EXPECT_GT(Count(42, 59, 56, 66, 255, 255, 255), 10);
  EXPECT_GT(Count(42, 59, 56, 66, 255, 0, 0), 5);
  EXPECT_EQ(Count(0, 40, 0, 100, 255, 0, 0), 0);

  // The angular dimension: a black arc of radius 9.75 (through (34.41, 28.58) at 20 degrees), its
  // number over a white box just outside the middle of the arc.
  glClear(GL_COLOR_BUFFER_BIT);
  std::unique_ptr<cAtomArcDim2D> a(NewArcDim2D({25.25f, 25.25f}, {35, 25.25f}, {25.25f, 35}, std::nullopt));
  a->Draw(0);
  Capture();
  EXPECT_GT(Count(67, 71, 55, 60, 0, 0, 0), 0);
  EXPECT_EQ(Count(55, 60, 55, 60, 0, 0, 0), 0); // inside the arc
  EXPECT_GT(Count(60, 80, 60, 80, 255, 255, 255), 10);
}

// ---- creation, defaults, extents, pick points ---------------------------------------------------

TEST_F(Dimension2D, NewDimensionsRefuseTooFewOrCoincidentPointsAndTakeTheStoredDefaults)
{
  const cVertex2D one[] = {V(0, 0)};
  EXPECT_EQ(NewDim2D(1, one), nullptr);
  const cVertex2D same[] = {V(0, 0), V(3, 4), V(3, 4)};
  EXPECT_EQ(NewDim2D(3, same), nullptr);

  StoreInt("DIM2D_DECIMALS", 3);
  StoreInt("DIM2D_POINTSIZE", 1200);
  StoreInt("DIM2D_FLAGS", 0x410);
  ASSERT_TRUE(store->Write("DIM2D_UNITS", mdlt::SettingsType::Sz, "mm"));
  const double scale = 2.5;
  ASSERT_TRUE(store->Write("DIM2D_SCALE", mdlt::SettingsType::Binary, std::string(reinterpret_cast<const char *>(&scale), 8)));
  // Read once per run: the first dimension read them at set-up; reading again takes the new ones.
  ApplyDim2DDefaults(nullptr);
  const cVertex2D points[] = {V(0, 0), V(4, 0)};
  std::unique_ptr<cAtomDim2D> d(NewDim2D(2, points));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->decimals, 3);
  EXPECT_EQ(d->pointSize, 1200);
  EXPECT_EQ(d->flags, 0x410);
  EXPECT_EQ(d->units, "mm");
  EXPECT_FLOAT_EQ(d->scale, 2.5f);
  EXPECT_EQ(d->TerminatorKind(), cAtomDim2D::kSlashes);
  // The clone copies the element's own values over the defaults.
  d->decimals = 1;
  d->units = "m";
  std::unique_ptr<cAtomDim2D> copy(static_cast<cAtomDim2D *>(d->Clone()));
  EXPECT_EQ(SaveBytes(*copy), SaveBytes(*d));
}

TEST_F(Dimension2D, ColourSettersCopyTheWholeColour)
{
  // The 2D colour commands hand a full colour: its texture id and factor are part of the stored
  // record and come along with the RGBA, as for every other 2D kind.
  const cVertex2D points[] = {V(0, 0), V(4, 0)};
  std::unique_ptr<cAtomDim2D> d(NewDim2D(2, points));
  ASSERT_TRUE(d);
  cColor2D line, text;
  line.Rgba() = {10, 20, 30, 40};
  line.SetTextureId(7);
  line.SetTexFactor(0.5f);
  text.Rgba() = {50, 60, 70, 80};
  text.SetTextureId(9);
  text.SetTexFactor(3.0f);
  d->SetLineColor(&line);
  d->SetFillColor(&text);
  EXPECT_EQ(d->GetLineColor()->Rgba(), line.Rgba());
  EXPECT_EQ(d->lineColor.GetTextureId(), 7);
  EXPECT_FLOAT_EQ(d->lineColor.GetTexFactor(), 0.5f);
  EXPECT_EQ(d->GetFillColor()->Rgba(), text.Rgba());
  EXPECT_EQ(d->textColor.GetTextureId(), 9);
  EXPECT_FLOAT_EQ(d->textColor.GetTexFactor(), 3.0f);
  d->SetLineColor(nullptr); // nothing to copy: unchanged
  EXPECT_EQ(d->lineColor.GetTextureId(), 7);
}

TEST_F(Dimension2D, ScriptCreationReadsTheFlagsText)
{
  const std::vector<cVertex2D> points = {V(0, 0), V(5, 0)};
  const double size = 12;
  const std::string flags = "o3xyz";
  std::unique_ptr<cAtomDim2D> d(ScriptNewDim2D(points, &size, &flags));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->TerminatorKind(), cAtomDim2D::kDots);
  EXPECT_EQ(d->decimals, 3);
  EXPECT_EQ(d->pointSize, 1200);
  const std::string more = "/-.NR";
  d.reset(ScriptNewDim2D(points, nullptr, &more));
  EXPECT_EQ(d->flags, 0x01 | 0x02 | 0x04 | 0x08);
  EXPECT_EQ(ScriptNewDim2D({V(0, 0)}, nullptr, nullptr), nullptr);
  // A size beyond the int32 range converts as the processor does, without undefined behaviour.
  const double huge = 1e30;
  d.reset(ScriptNewDim2D(points, &huge, nullptr));
  EXPECT_EQ(d->pointSize, INT32_MIN);
}

std::vector<cPoint2D> picked;
bool Collect(float x, float y, float, uint32_t)
{
  picked.push_back({x, y});
  return false;
}

TEST_F(Dimension2D, ExtentAndPickPointsAreTheMeasuredPointsAndTheirFeet)
{
  std::unique_ptr<cAtomDim2D> d = Dim({V(0, 0), V(10, 0), V(10, 5)});
  cExtentBox2D box;
  d->ExtentPoints2D(nullptr, box);
  EXPECT_NEAR(box.minX, 0, 1e-4);
  EXPECT_NEAR(box.minY, 0, 1e-4);
  EXPECT_NEAR(box.maxX, 10, 1e-4);
  EXPECT_NEAR(box.maxY, 5, 1e-4);
  const cMatrix2D shift{2, 0, 0, 2, 1, 1};
  cExtentBox2D scaled;
  d->ExtentPoints2D(&shift, scaled);
  EXPECT_NEAR(scaled.maxX, 21, 1e-3);
  EXPECT_NEAR(scaled.maxY, 11, 1e-3);

  picked.clear();
  {
    cPickScope pick(0, 0, Collect);
    d->EnumPoints();
  }
  const std::vector<cPoint2D> expected = {{0, 0}, {0, 5}, {10, 0}, {10, 5}};
  ASSERT_EQ(picked.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(picked[i].x, expected[i].x, 1e-4);
    EXPECT_NEAR(picked[i].y, expected[i].y, 1e-4);
  }
}

// ---- script calls -----------------------------------------------------------------------------

// A named call with arguments from position 3 on and the values it pushed.
class FakeNamedCall : public cScriptCall, public cText2DScriptValues {
public:
  explicit FakeNamedCall(std::vector<std::variant<double, std::string>> args) : args(std::move(args)) {}
  int Top() override { return int(args.size()) + 2; }
  std::optional<cAtom *> ArgAtom(int) override { return std::nullopt; }
  std::optional<int64_t> ArgInteger(int) override { return std::nullopt; }
  std::optional<std::string> ArgString(int) override { return std::nullopt; }
  std::optional<double> ArgNumber(int position) override
  {
    const size_t i = size_t(position - 3);
    if (position >= 3 && i < args.size())
      if (const double *v = std::get_if<double>(&args[i]))
        return *v;
    error = "number expected";
    return std::nullopt;
  }
  void PushAtom(cAtom *) override {}
  void PushNil() override {}
  void PushInteger(int64_t v) override { integers.push_back(v); }
  void PushListIterator(cAtom *) override {}
  void PushNumber(double v) override { numbers.push_back(v); }
  void PushString(const std::string &t) override { strings.push_back(t); }
  void PushMat3(const cMatrix3D &) override {}
  int Fail(const std::string &message) override
  {
    error = message;
    return kScriptError;
  }
  std::vector<std::variant<double, std::string>> args;
  std::vector<int64_t> integers;
  std::vector<double> numbers;
  std::vector<std::string> strings;
  std::string error;
};

FakeNamedCall *currentCall = nullptr;
int RunNamed(lua_State *, cAtom &self, ScriptMethodFunction body, int id) { return body(self, *currentCall, id); }

class FallbackHost : public cScriptHost {
public:
  int PushMethod(lua_State *, ScriptMethodFunction, int) override { return 1; }
  int AtomLuaMethodDefault(lua_State *, cAtom &, const char *) override { return 1; }
  int AtomLuaPropertyDefault(lua_State *, cAtom &, const char *name) override
  {
    unknown = name;
    return 0;
  }
  std::string unknown;
};

TEST_F(Dimension2D, ScriptCallsAnswerTextSizeAndTerminator)
{
  Element2DCallRunner oldRunner = SetElement2DCallRunner(RunNamed);
  FallbackHost host;
  cScriptHost *oldHost = SetScriptHost(&host);
  std::unique_ptr<cAtomDim2D> d = Dim({V(0, 0), V(10, 0)}, cAtomDim2D::kNoDecimalPoint, 2, "cm");

  FakeNamedCall text({12.34});
  currentCall = &text;
  EXPECT_EQ(d->LuaProperty(nullptr, "getDimText"), 1);
  EXPECT_EQ(text.strings, (std::vector<std::string>{"12.34 cm"})); // no power of ten here

  FakeNamedCall bad({std::string("x")});
  currentCall = &bad;
  EXPECT_EQ(d->LuaProperty(nullptr, "getDimText"), cScriptCall::kScriptError);
  EXPECT_EQ(bad.error, "number expected");

  struct Case {
    int32_t flags;
    int64_t style;
  };
  for (const Case c : {Case{0x10, 2}, Case{0x01, 0}, Case{0x00, 1}, Case{0x11, 3}}) {
    d->flags = c.flags;
    FakeNamedCall style({});
    currentCall = &style;
    EXPECT_EQ(d->LuaProperty(nullptr, "getArrowStyle"), 1);
    EXPECT_EQ(style.integers, std::vector<int64_t>{c.style}) << c.flags;
  }
  FakeNamedCall size({});
  currentCall = &size;
  d->SetFontSize(9.5f);
  EXPECT_EQ(d->LuaProperty(nullptr, "getFontSize"), 1);
  ASSERT_EQ(size.numbers.size(), 1u);
  EXPECT_NEAR(size.numbers[0], 9.5, 1e-6);

  d->LuaProperty(nullptr, "setDimText");
  EXPECT_EQ(host.unknown, "setDimText");
  SetScriptHost(oldHost);
  SetElement2DCallRunner(oldRunner);
}

TEST_F(Dimension2D, DumpsTraceTheKindItsPointsAndAngles)
{
  std::unique_ptr<cAtomDim2D> d = Dim({V(1.5f, -2, 0x4000, 3), V(4, 5)});
  cAtomArcDim2D a;
  a.centre = {1, 2};
  a.sweep = 1.25f;
  a.start = -0.5f;
  struct Case {
    const char *name;
    cAtom &element;
    std::vector<const char *> fragments;
  };
  const Case cases[] = {
      {"linear", *d, {"cAtomDim2D, 2 points", "[virtual ATOM2D]", "v=(1.50, -2.00) status=16384, id=3"}},
      {"angular", a, {"cAtomArcDim2D", "Center: ", "v=(1.00, 2.00)", "Angle : 1.25 rad", "Start : -0.50 rad"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mdlt::testing::cTraceCapture trace;
    c.element.Dump();
    const std::string all = trace.Text();
    for (const char *f : c.fragments)
      EXPECT_NE(all.find(f), std::string::npos) << f << " in\n" << all;
  }
}

// ---- records ----------------------------------------------------------------------------------

// The bytes of a dimension record of an older version, after the header of `element`.
std::vector<uint8_t> OldRecord(cAtom &element, int32_t version, int32_t count)
{
  cMemArc arc;
  EXPECT_TRUE(element.SaveHeader(arc));
  arc.WriteValue<int32_t>(version);
  cColor2D text;
  text.Rgba() = {10, 20, 30, 255};
  text.Save(arc);
  if (version >= 101)
    text.Save(arc);
  arc.WriteValue<int32_t>(0x10);
  arc.WriteValue<int32_t>(2);
  if (version >= 102)
    arc.WriteValue<int32_t>(700);
  if (version >= 103)
    arc.WriteValue<float>(3.0f);
  arc.WriteString("a very long units text", "units");
  arc.WriteValue<int32_t>(count);
  for (int i = 0; i < std::max(count, 0); ++i) {
    const cVertex2D v = V(float(i), 1, 0x4000, 7);
    arc.Write(&v, sizeof v);
  }
  return Bytes(arc);
}

TEST_F(Dimension2D, RecordsOfEveryVersionLoadAndOthersFail)
{
  struct Case {
    int32_t version;
    int32_t count;
    bool loads;
    int32_t pointSize;
    float scale;
  };
  const Case cases[] = {
      {100, 2, true, 900, 1.0f}, {101, 2, true, 900, 1.0f}, {102, 3, true, 700, 1.0f}, {103, 2, true, 700, 3.0f},
      {104, 2, false, 0, 0},     {99, 2, false, 0, 0},      {103, -1, false, 0, 0},    {103, 0, true, 700, 3.0f},
  };
  for (const Case &c : cases) {
    cAtomDim2D source;
    const std::vector<uint8_t> bytes = OldRecord(source, c.version, c.count);
    cAtomDim2D d;
    const cRGBA defaultLine = d.lineColor.Rgba();
    ASSERT_EQ(LoadRecord(d, bytes), c.loads) << c.version << " " << c.count;
    if (!c.loads)
      continue;
    EXPECT_EQ(d.pointSize, c.pointSize);
    EXPECT_EQ(d.scale, c.scale);
    EXPECT_EQ(d.units, "a very long uni"); // 15 bytes kept
    EXPECT_EQ(d.flags, 0x10);
    EXPECT_EQ(d.textColor.Rgba().r, 10);
    EXPECT_EQ(d.lineColor.Rgba().r, c.version >= 101 ? 10 : defaultLine.r);
    ASSERT_EQ(d.points.size(), size_t(c.count));
    for (const cVertex2D &v : d.points)
      EXPECT_EQ(v.id, 0);
  }
}

TEST_F(Dimension2D, RecordsRoundTripAndFailWhenCutAnywhere)
{
  std::unique_ptr<cAtomDim2D> d = Dim({V(0, 0, 0x4000, 3), V(10, 0), V(10, 5)}, 0x405, -2, "cm");
  d->SetName("chain", true);
  const std::vector<uint8_t> bytes = SaveBytes(*d);
  cAtomDim2D back;
  ASSERT_TRUE(LoadRecord(back, bytes));
  d->points[0].id = 0; // ids are not kept
  EXPECT_EQ(SaveBytes(back), SaveBytes(*d));
  for (size_t n = 0; n < bytes.size(); ++n) {
    cAtomDim2D partial;
    EXPECT_FALSE(LoadRecord(partial, bytes, n)) << n;
  }

  cAtomArcDim2D arcDim;
  arcDim.centre = {1, 2};
  arcDim.status = 0x91;
  arcDim.sweep = 1.0f;
  arcDim.start = -0.5f;
  arcDim.radius = 3.0f;
  const std::vector<uint8_t> arcBytes = SaveBytes(arcDim);
  cAtomArcDim2D arcBack;
  ASSERT_TRUE(LoadRecord(arcBack, arcBytes));
  EXPECT_EQ(SaveBytes(arcBack), arcBytes);
  std::unique_ptr<cAtom> clone(arcDim.Clone());
  EXPECT_EQ(SaveBytes(*clone), arcBytes);
  for (size_t n = 0; n < arcBytes.size(); ++n) {
    cAtomArcDim2D partial;
    EXPECT_FALSE(LoadRecord(partial, arcBytes, n)) << n;
  }
}

TEST_F(Dimension2D, AngularRecordsCheckVersionAndSweep)
{
  cAtomArcDim2D element;
  const size_t header = [&] {
    cMemArc arc;
    element.SaveHeader(arc);
    return size_t(arc.Size());
  }();
  struct Case {
    uint8_t version;
    float sweep;
    bool loads;
    float kept;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {50, 1.0f, true, 1.0f},           {51, 1.0f, false, 0},         {49, 1.0f, false, 0},
      {50, std::nanf(""), false, 0},    {50, inf, false, 0},          {50, 1.1e6f, true, cAtomArcDim2D::kFullTurn},
      {50, -1e9f, true, -cAtomArcDim2D::kFullTurn},
  };
  for (const Case &c : cases) {
    element.sweep = c.sweep;
    std::vector<uint8_t> bytes = SaveBytes(element);
    bytes[header] = c.version;
    cAtomArcDim2D back;
    ASSERT_EQ(LoadRecord(back, bytes), c.loads) << int(c.version) << " " << c.sweep;
    if (c.loads) {
      EXPECT_EQ(back.sweep, c.kept);
    }
  }
  // A sweep limited to a full turn draws 96 steps at most.
  element.sweep = 1.1e6f;
  std::vector<uint8_t> bytes = SaveBytes(element);
  cAtomArcDim2D big;
  ASSERT_TRUE(LoadRecord(big, bytes));
  big.radius = 1;
  cRecordingDC dc;
  big.DrawToDC(&dc, 0);
  const auto strips = Primitives(dc, 3);
  ASSERT_EQ(strips.size(), 1u);
  EXPECT_LE(strips[0].size(), 97u);
}

// ---- angular dimensions -------------------------------------------------------------------------

TEST_F(Dimension2D, AngularDimensionFromThreePointsWritesItsUnit)
{
  std::unique_ptr<cAtomArcDim2D> a(NewArcDim2D({0, 0}, {1, 0}, {0, 1}, std::nullopt));
  ASSERT_TRUE(a);
  EXPECT_FLOAT_EQ(a->radius, 1);
  EXPECT_FLOAT_EQ(a->start, 0);
  EXPECT_NEAR(a->sweep, kPi / 2, 1e-6);
  struct Case {
    int32_t status;
    const char *text;
  };
  for (const Case c : {Case{0x00, "90\xB0"}, Case{0x40, "90.00\xB0"}, Case{0x80, "1.57 rad"}, Case{0xC0, "25.00 gr"},
                       Case{0x13, "90\xB0"}}) {
    a->status = c.status;
    cRecordingDC dc;
    a->DrawToDC(&dc, 0);
    EXPECT_EQ(Texts(dc), std::vector<std::string>{c.text}) << c.status;
  }
  // Degrees and minutes: minutes truncated; a fraction under 0.005 minutes writes none.
  for (const auto &[degrees, text] :
       {std::pair{30.51f, "30\xB0"
                          "30'"},
        std::pair{30.00001f, "30\xB0"}}) {
    a->sweep = degrees / 57.2957764f;
    a->status = 0;
    EXPECT_EQ(a->AngleText(), text);
  }

  std::unique_ptr<cAtomArcDim2D> wide(NewArcDim2D({0, 0}, {1, 0}, {0, -1}, cPoint2D{0, 2}));
  ASSERT_TRUE(wide);
  EXPECT_NEAR(wide->sweep, 3 * kPi / 2, 1e-6);
  EXPECT_FLOAT_EQ(wide->radius, 2);

  EXPECT_EQ(NewArcDim2D({0, 0}, {1, 1}, {1, 1}, std::nullopt), nullptr);
  EXPECT_EQ(NewArcDim2D({0, 0}, {0, 0}, {1, 1}, std::nullopt), nullptr);
  EXPECT_EQ(NewArcDim2D({0, 0}, {1, 1}, {0, 0}, std::nullopt), nullptr);
}

TEST_F(Dimension2D, AngularDefaultStatusIsReadOncePerRun)
{
  StoreInt("ARC2D_STATUS", 0x80);
  std::unique_ptr<cAtomArcDim2D> a(NewArcDim2D({0, 0}, {1, 0}, {0, 1}, std::nullopt));
  EXPECT_EQ(a->status, 0x80);
  StoreInt("ARC2D_STATUS", 0x40);
  std::unique_ptr<cAtomArcDim2D> b(NewArcDim2D({0, 0}, {1, 0}, {0, 1}, std::nullopt));
  EXPECT_EQ(b->status, 0x80);
}

class FakeDialogs : public cDimension2DDialogs {
public:
  bool EditDim2D(void *, cAtomDim2D &d) override
  {
    d.decimals = 4;
    return ok;
  }
  bool EditArcDim2D(void *, int32_t &unit, bool &keepValues) override
  {
    seenUnit = unit;
    unit = chosen;
    keepValues = keep;
    return ok;
  }
  bool ok = true, keep = false;
  int32_t chosen = 0x80, seenUnit = -1;
};

TEST_F(Dimension2D, DialogsChangeTheUnitAndKeepItAsDefault)
{
  FakeDialogs dialogs;
  cDimension2DDialogs *old = SetDimension2DDialogs(&dialogs);
  cAtomArcDim2D a;
  a.status = 0x3FF;
  EXPECT_EQ(a.Edit(nullptr, nullptr), 1);
  EXPECT_EQ(dialogs.seenUnit, 0xC0);
  EXPECT_EQ(a.status, 0x91); // bits of 0x3EE cleared, the unit set
  EXPECT_EQ(DefaultArcDim2DStatus(), 0);
  dialogs.keep = true;
  dialogs.chosen = 0x40;
  EXPECT_EQ(a.Edit(nullptr, nullptr), 1);
  EXPECT_EQ(DefaultArcDim2DStatus(), 0x51);
  ResetDefaultArcDim2DStatus();
  EXPECT_EQ(DefaultArcDim2DStatus(), 0x51); // written to the settings
  dialogs.ok = false;
  dialogs.chosen = 0;
  EXPECT_EQ(a.Edit(nullptr, nullptr), 0);
  EXPECT_EQ(a.status, 0x51);
  std::unique_ptr<cAtomDim2D> d = Dim({V(0, 0), V(1, 0)});
  dialogs.ok = true;
  EXPECT_EQ(d->Edit(nullptr, nullptr), 1);
  EXPECT_EQ(d->decimals, 4);
  SetDimension2DDialogs(nullptr);
  EXPECT_EQ(a.Edit(nullptr, nullptr), 0);
  SetDimension2DDialogs(old);
}

TEST_F(Dimension2D, AngularMarksAndArcOnTheDevice)
{
  std::unique_ptr<cAtomArcDim2D> a(NewArcDim2D({0, 0}, {1, 0}, {0, 1}, std::nullopt));
  Current2DScale = 2.0f; // marks keep their size on the sheet
  const float c = 0.35f / 2;
  cRecordingDC dc;
  a->DrawToDC(&dc, 0);
  const auto cross = Primitives(dc, 1);
  ASSERT_EQ(cross.size(), 1u);
  EXPECT_EQ(cross[0], (std::vector<std::pair<float, float>>{{c, c}, {-c, -c}, {-c, c}, {c, -c}}));
  const auto strips = Primitives(dc, 3);
  ASSERT_EQ(strips.size(), 1u);
  for (const auto &[x, y] : strips[0])
    EXPECT_NEAR(std::hypot(x, y), 1, 1e-5);
  EXPECT_NEAR(strips[0].front().first, 1, 1e-6);
  EXPECT_NEAR(strips[0].back().second, 1, 1e-6);
  EXPECT_EQ(strips[0].size(), 25u); // 24 steps of 2π/96 before the end
  const auto arrows = Primitives(dc, 4);
  ASSERT_EQ(arrows.size(), 1u);
  const std::vector<std::pair<float, float>> expected = {
      {1, 0}, {1 + c, 3.5f * c}, {1 - c, 3.5f * c},     // start: pointing clockwise out of the arc
      {0, 1}, {3.5f * c, 1 + c}, {3.5f * c, 1 - c}};    // end: pointing counter-clockwise
  ASSERT_EQ(arrows[0].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(arrows[0][i].first, expected[i].first, 1e-4) << i;
    EXPECT_NEAR(arrows[0][i].second, expected[i].second, 1e-4) << i;
  }
  cRecordingDC first;
  a->DrawToDC(&first, kDraw2DFirstPass);
  EXPECT_TRUE(first.calls.empty());
  HighlightPass = true;
  cRecordingDC highlighted;
  a->DrawToDC(&highlighted, 0);
  EXPECT_TRUE(Primitives(highlighted, 4).empty());
  EXPECT_TRUE(Texts(highlighted).empty());
}

TEST_F(Dimension2D, AngleTextReadsUprightOutsideTheArc)
{
  // Middle angles on both half planes: the text's x axis reads left to right, and the middle of
  // its box sits in the same band just outside the arc, turned or not.
  const float width = 2.0f, descent = 0.2f, X = 1 - 2 * descent, t = 2.8f;
  for (const auto &[start, sweep] : {std::pair{0.0f, 1.0f}, std::pair{0.5f, 2.0f}, std::pair{3.0f, 1.0f},
                                    std::pair{-2.0f, 1.0f}, std::pair{0.0f, 4.712389f}, std::pair{-1.0f, 1.5f}}) {
    cAtomArcDim2D a;
    a.centre = {1, -1};
    a.radius = 3;
    a.start = start;
    a.sweep = sweep;
    const cMatrix2Df m = a.TextMatrix(width, descent);
    const double mid = double(start) + double(sweep) / 2;
    EXPECT_GT(m.a, 0) << start << " " << sweep;
    const float bx = width / 2, by = X / 2; // the box's middle in text units
    const float x = m.a * bx + m.c * by + m.e, y = m.b * bx + m.d * by + m.f;
    const double outward = 3 + 0.65 * X * t;
    EXPECT_NEAR(x, 1 + outward * std::cos(mid), 1e-4) << start << " " << sweep;
    EXPECT_NEAR(y, -1 + outward * std::sin(mid), 1e-4) << start << " " << sweep;
  }
}

TEST_F(Dimension2D, AngularExtentCoversTheArcByQuadrant)
{
  struct Case {
    float start, sweep;
  };
  for (const Case c : {Case{0, float(kPi / 2)}, Case{0, float(kPi)}, Case{float(kPi / 4), float(3 * kPi / 2)},
                       Case{-2.5f, 0.5f}, Case{2.0f, 4.0f}, Case{-1.0f, 6.0f}, Case{3.0f, 0.3f}}) {
    cAtomArcDim2D a;
    a.centre = {2, 1};
    a.radius = 1.5f;
    a.start = c.start;
    a.sweep = c.sweep;
    cExtentBox2D box;
    a.ExtentPoints2D(nullptr, box);
    // A dense sampling of the arc and the centre.
    cExtentBox2D sampled;
    ExtentBoxAdd(sampled, 2, 1);
    for (int i = 0; i <= 10000; ++i) {
      const double angle = c.start + c.sweep * i / 10000.0;
      ExtentBoxAdd(sampled, float(2 + 1.5 * std::cos(angle)), float(1 + 1.5 * std::sin(angle)));
    }
    EXPECT_NEAR(box.minX, sampled.minX, 1e-3) << c.start << " " << c.sweep;
    EXPECT_NEAR(box.minY, sampled.minY, 1e-3) << c.start << " " << c.sweep;
    EXPECT_NEAR(box.maxX, sampled.maxX, 1e-3) << c.start << " " << c.sweep;
    EXPECT_NEAR(box.maxY, sampled.maxY, 1e-3) << c.start << " " << c.sweep;
  }
}

TEST_F(Dimension2D, AngularPointsAndTransformKeepTheSweep)
{
  std::unique_ptr<cAtomArcDim2D> a(NewArcDim2D({0, 0}, {1, 0}, {0, 1}, std::nullopt));
  picked.clear();
  {
    cPickScope pick(0, 0, Collect);
    a->EnumPoints();
  }
  const float s = float(std::sqrt(0.5));
  const std::vector<cPoint2D> expected = {{0, 0}, {1, 0}, {0, 1}, {s, s}};
  ASSERT_EQ(picked.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(picked[i].x, expected[i].x, 1e-5);
    EXPECT_NEAR(picked[i].y, expected[i].y, 1e-5);
  }
  // Turned a quarter, doubled and moved; then mirrored in x.
  a->Transform2D({0, 2, -2, 0, 5, 6});
  EXPECT_NEAR(a->centre.x, 5, 1e-5);
  EXPECT_NEAR(a->centre.y, 6, 1e-5);
  EXPECT_NEAR(a->radius, 2, 1e-5);
  EXPECT_NEAR(a->start, kPi / 2, 1e-5);
  const float sweep = a->sweep;
  a->Transform2D({-1, 0, 0, 1, 0, 0});
  EXPECT_EQ(a->sweep, sweep);
  EXPECT_NEAR(a->start, kPi / 2, 1e-5);
  // A collapsing transform keeps a radius of 1e-4.
  a->Transform2D({0, 0, 0, 0, 1, 1});
  EXPECT_FLOAT_EQ(a->radius, 1e-4f);
}

} // namespace
