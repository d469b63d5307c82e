// 2D labels: the text box (disc or box, sizes on the sheet), the device calls, records, clones,
// the dialog and the named script calls.
#include "Element2DTestSupport.h"

#include "AtomStream.h"
#include "NamedCalls2D.h"
#include "ScriptHost.h"
#include "cAtomLabel2D.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <variant>

using namespace elem2dtest;

namespace {

// Setting the text colour of one label also changes the global default for the next one, so the
// fixture saves that default before each test and restores it afterwards.
class Element2DLabel : public Element2DTest {
protected:
  void SetUp() override { savedColour = DefaultLabelTextColor; }
  void TearDown() override { DefaultLabelTextColor = savedColour; }

  // The default single point makes a label without a leader. The caller owns the result, which is
  // null when the list of points is empty.
  static std::unique_ptr<cAtomLabel2D> Label(const char *text, std::vector<cVertex2D> points = {V(10, 20)},
                                             int flags = 0)
  {
    return std::unique_ptr<cAtomLabel2D>(NewLabel2D(int(points.size()), points.data(), text, flags));
  }
  // Width of the shown text in the current font, in em units.
  static float EmWidth(const char *shown) { return cFontTable::CurrentFont()->TextWidth(shown); }

  cColor2D savedColour;
};

// Null when the record is refused. It also serves as the reader that ExpectCutsRefused is given.
std::unique_ptr<cAtom> Read(const std::vector<uint8_t> &bytes)
{
  cMemArc arc(bytes.data(), uint32_t(bytes.size()));
  return std::unique_ptr<cAtom>(ReadAtom(arc));
}

} // namespace

TEST_F(Element2DLabel, ShortNumbersAndMissingTextsAreDiscsOthersBoxes)
{
  ASSERT_TRUE(cFontTable::CurrentFont());
  struct Case {
    const char *text;
    const char *shown;
    bool round;
  };
  // A disc needs one to three characters, all of them digits, so a letter, a fourth digit or a
  // leading space gives a box. An empty or null text is shown as "?" in a disc.
  const Case cases[] = {{"12", "12", true},      {"7", "7", true},     {"999", "999", true},
                        {"1234", "1234", false}, {"A1", "A1", false},  {"12a", "12a", false},
                        {"", "?", true},         {nullptr, "?", true}, {" 1", " 1", false}};
  Default2DText().size = 80; // 8 points
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "<null>");
    auto label = Label(c.text);
    const cAtomLabel2D::Box b = label->TextBox();
    // Height on the sheet: 8 points * 0.4 = 3.2 units at scale 1.
    const float s = 8 * 0.4f;
    EXPECT_EQ(b.round, c.round);
    EXPECT_NEAR(b.h, s, 1e-5);
    const float em = EmWidth(c.shown); // loads the font's metrics and descent first
    // The font's descent ratio is added to the text width as a margin before scaling by the
    // height.
    EXPECT_NEAR(b.w, (em + cFontTable::CurrentFont()->descentRatio) * s, 1e-4);
    EXPECT_NEAR(b.left + b.right, 20, 1e-4); // centred on the anchor (10, 20)
    EXPECT_NEAR(b.bottom + b.top, 40, 1e-4);
    EXPECT_NEAR(b.right - b.left, b.w, 1e-4);
    // The disc's radius is half the diagonal, so the circle passes through the corners of the text
    // box: a box of 3 by 4 would get 2.5. For a box the radius is a constant 1.
    EXPECT_NEAR(b.r, c.round ? 0.5 * std::hypot(b.w, b.h) : 1.0, 1e-4);
  }
}

TEST_F(Element2DLabel, BoxKeepsItsSizeOnTheSheetAndStaysHorizontalWhenTransformed)
{
  auto label = Label("Part", {V(0, 0), V(10, 0)});
  label->size = 8;
  EXPECT_FLOAT_EQ(label->TextBox().h, 3.2f);
  const float w1 = label->TextBox().w;
  // Doubling the drawing scale halves the box in drawing units, 8 * 0.4 / 2 = 1.6, which keeps its
  // printed size the same.
  Current2DScale = 2;
  EXPECT_FLOAT_EQ(label->TextBox().h, 1.6f);
  EXPECT_FLOAT_EQ(label->TextBox().w, w1 / 2);
  Current2DScale = 1;

  // A quarter turn and a move: the leader turns, the box follows the anchor without turning.
  label->Transform2D({0, 1, -1, 0, 5, 5});
  ASSERT_EQ(label->vertices.size(), 2u);
  EXPECT_NEAR(label->vertices[1].x, 5, 1e-5);
  EXPECT_NEAR(label->vertices[1].y, 15, 1e-5);
  const cAtomLabel2D::Box b = label->TextBox();
  EXPECT_FLOAT_EQ(b.w, w1);
  EXPECT_FLOAT_EQ(b.h, 3.2f);
  EXPECT_NEAR(b.left, 5 - w1 / 2, 1e-4);
  EXPECT_NEAR(b.bottom, 5 - 1.6, 1e-4);

  // Extents: the box corners, then the leader.
  cExtentBox2D box;
  label->ExtentPoints2D(nullptr, box);
  EXPECT_NEAR(box.minX, std::min(b.left, 5.0f), 1e-4);
  EXPECT_NEAR(box.maxX, b.right, 1e-4);
  EXPECT_NEAR(box.minY, b.bottom, 1e-4);
  // The leader's end at y = 15 lies above the box and sets the top; the other three sides come
  // from the box.
  EXPECT_NEAR(box.maxY, 15, 1e-4);
  const cMatrix2D twice{2, 0, 0, 2, 0, 0};
  cExtentBox2D scaled;
  // Here the matrix is applied to the finished box corners, so the box is scaled too: its bottom
  // goes from 3.4 to 6.8. Transform2D above moves only the vertices and keeps the box size.
  label->ExtentPoints2D(&twice, scaled);
  EXPECT_NEAR(scaled.maxY, 30, 1e-4);
  EXPECT_NEAR(scaled.minY, 2 * b.bottom, 1e-4);
}

TEST_F(Element2DLabel, NewLabelsKeepOnlyTheDiscAndFrameFlagsAndTakeTheDefaultTextSize)
{
  Default2DText().size = 120;
  const cVertex2D p = V(1, 2);
  EXPECT_EQ(NewLabel2D(0, &p, "x", 0), nullptr);
  EXPECT_EQ(NewLabel2D(-3, &p, "x", 0), nullptr);
  struct Case {
    int given, kept;
  };
  // The stored flags are the given ones masked with 0x14, plus 2, which is always set. So 0x17
  // loses its lowest bit and becomes 0x16, and 0 becomes 2.
  for (const Case &c : {Case{0x17, 0x16}, Case{0, 2}, Case{0x10, 0x12}, Case{4, 6}, Case{0x7FFFFFFF, 0x16}}) {
    auto label = Label("x", {p}, c.given);
    EXPECT_EQ(label->markerFlags, c.kept) << c.given;
    // The default text size is in tenths of a point: 120 gives 12.
    EXPECT_FLOAT_EQ(label->size, 12.0f);
  }
  // A label built directly does not look at the default text size; it starts at 8 points although
  // the default is now 120.
  cAtomLabel2D plain;
  EXPECT_EQ(plain.markerFlags, 2);
  EXPECT_FLOAT_EQ(plain.size, 8.0f);
  EXPECT_TRUE(plain.text.empty());
  // The "?" belongs to the display only. The stored text stays empty.
  EXPECT_TRUE(Label("")->text.empty());
}

TEST_F(Element2DLabel, FontSizeIsTheStoredSizeRoundedToAWholePoint)
{
  // The 2D view's text size command reads and sets the size of every selected label through
  // these two operations, whatever the 2D scale.
  auto label = Label("Pump");
  struct Case {
    float set, got;
  };
  // The exact size is kept in the field and only the getter rounds. A half goes down: 7.5 reads as
  // 7 and 7.51 as 8.
  for (const Case &c :
       {Case{12.4f, 12.0f}, Case{12.6f, 13.0f}, Case{7.5f, 7.0f}, Case{7.51f, 8.0f}, Case{0.2f, 0.0f}}) {
    label->SetFontSize(c.set);
    EXPECT_FLOAT_EQ(label->size, c.set);
    EXPECT_FLOAT_EQ(label->GetFontSize(), c.got) << c.set;
  }
  Current2DScale = 4;
  label->SetFontSize(10);
  // Unlike a plain text, a label reports its size without regard to the drawing scale; only the
  // box shrinks, to 10 * 0.4 / 4 = 1.
  EXPECT_FLOAT_EQ(label->GetFontSize(), 10.0f);
  EXPECT_FLOAT_EQ(label->TextBox().h, 10 * 0.4f / 4);
  Current2DScale = 1;
  // Goes through the base class to show that the label overrides both operations, as the view's
  // command knows only cAtom2D.
  cAtom2D &element = *label;
  element.SetFontSize(9);
  EXPECT_FLOAT_EQ(element.GetFontSize(), 9.0f);
}

TEST_F(Element2DLabel, SettingTheTextColourOfOneLabelColoursTheNextOne)
{
  cAtomLabel2D first;
  EXPECT_EQ(first.GetFillColor()->Rgba(), (cRGBA{0, 0, 0, 255}));
  cColor2D green;
  green.Rgba() = {0, 200, 0, 255};
  green.SetTextureId(3);
  first.SetFillColor(&green);
  EXPECT_EQ(first.textColor.Rgba(), green.Rgba());
  EXPECT_EQ(first.textColor.GetTextureId(), 3);
  // Must be constructed after the colour was set, since the default is copied at construction.
  cAtomLabel2D second;
  EXPECT_EQ(second.textColor.Rgba(), green.Rgba());
  EXPECT_EQ(second.textColor.GetTextureId(), 3);
  // The fill style is the current style's and cannot be set.
  Current2DStyle.fillStyle = 5;
  second.SetFillStyle(1);
  EXPECT_EQ(second.GetFillStyle(), 5);
}

TEST_F(Element2DLabel, DeviceGetsLeaderThenWhiteShapeThenTextAtTheBoxCorner)
{
  struct Case {
    const char *text;
    std::vector<cVertex2D> points;
    int flags;
    bool leader;
    bool round;
  };
  const Case cases[] = {
      {"A1", {V(10, 20), V(30, 40)}, 0, true, false},
      {"12", {V(10, 20), V(30, 40)}, 0x10, true, true},
      {"Solo", {V(10, 20)}, 0x10, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    auto label = Label(c.text, c.points, c.flags);
    label->lineColor.Rgba() = {0x11, 0x22, 0x33, 255};
    label->textColor.Rgba() = {0x44, 0x55, 0x66, 255};
    cRecordingDC dc;
    label->DrawToDC(&dc, kDraw2DFirstPass);
    // The first pass sends nothing for a label, so the whole label is drawn in the other pass.
    EXPECT_TRUE(dc.calls.empty());
    label->DrawToDC(&dc, 0);
    const cAtomLabel2D::Box b = label->TextBox();

    // The leader (as the polyline sends it) comes first, and only with two vertices or more.
    cRecordingDC leader;
    // The qualified call skips the label's own override and records what a bare polyline would
    // send. That recording must be the exact beginning of the label's calls.
    if (c.leader)
      label->cAtomLine2D::DrawToDC(&leader, 0);
    ASSERT_GE(dc.calls.size(), leader.calls.size());
    EXPECT_TRUE(std::equal(leader.calls.begin(), leader.calls.end(), dc.calls.begin()));
    std::vector<std::string> rest(dc.calls.begin() + ptrdiff_t(leader.calls.size()), dc.calls.end());
    // Stops the test here if calls are missing, because the fixed indexes below would run past the
    // end.
    ASSERT_GE(rest.size(), 4u);
    // Without the 0x10 flag the outline is drawn in white like the fill, so no frame shows. The
    // device prints colours with the bytes reversed, so 11 22 33 reads as 332211.
    EXPECT_EQ(rest[0], (c.flags & 0x10) ? "LineColor 332211" : "LineColor FFFFFF");
    EXPECT_EQ(rest[1], "FillColor FFFFFF");
    EXPECT_EQ(rest[2], "FillStyle 0");
    EXPECT_EQ(rest[3], "Begin 9");
    const size_t corners = c.round ? 36 : 4;
    // Four calls set up the shape, each corner is one call, and eight calls follow from End to
    // PopMatrix.
    ASSERT_EQ(rest.size(), 4 + corners + 8);
    // The leader's vertices were recorded before the shape's, so the shape is counted back from
    // the end.
    std::vector<cRecordingDC::Point> shape(dc.vertices.end() - ptrdiff_t(corners), dc.vertices.end());
    if (c.round) {
      for (size_t i = 0; i < corners; ++i) {
        EXPECT_NEAR(std::hypot(shape[i].x - 10, shape[i].y - 20), b.r, 1e-4);
        // The 36 corners are 10 degrees apart, counter-clockwise from the right. atan2 answers
        // between -pi and pi, so the expected angle is folded the same way: corner 27, at 270
        // degrees, is compared as -90.
        EXPECT_NEAR(std::atan2(shape[i].y - 20, shape[i].x - 10), std::remainder(i * M_PI / 18, 2 * M_PI), 1e-4);
      }
    } else {
      const float expected[4][2] = {{b.left, b.bottom}, {b.right, b.bottom}, {b.right, b.top}, {b.left, b.top}};
      for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(shape[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(shape[i].y, expected[i][1]);
      }
    }
    const size_t t = 4 + corners;
    char matrix[128], text[128];
    // The text starts at the top left corner of the box, moved right by 5 percent of the height,
    // and fills 90 percent of the box in both directions.
    std::snprintf(matrix, sizeof matrix, "MultMatrix2D 1.000 0.000 0.000 1.000 %.3f %.3f", double(b.left + 0.05f * b.h),
                  double(b.top));
    std::snprintf(text, sizeof text, "Text [%s] 0x0 %.3f %.3f 0.000", c.text, double(0.9f * b.w), double(0.9f * b.h));
    const std::vector<std::string> tail = {
        "End",  "LineColor 332211", "PushMatrix",
        matrix, "FillColor 665544", std::string("SetFont ") + cFontTable::CurrentFont()->lfFaceName,
        text,   "PopMatrix"};
    EXPECT_EQ(std::vector<std::string>(rest.begin() + ptrdiff_t(t), rest.end()), tail);
  }
}

TEST_F(Element2DLabel, RecordHasTheStoredLayoutAndReadsBack)
{
  auto label = Label("Pump 3", {V(1.5f, 2, 0, 9), V(4, 5)}, 0x14);
  label->SetName("tag", true);
  label->lineColor.Rgba() = {1, 2, 3, 4};
  label->lineStyle = 2;
  label->lineWidth = 7;
  label->textColor.Rgba() = {5, 6, 7, 8};
  label->textColor.SetTextureId(11);
  label->textColor.SetTexFactor(0.25f);
  label->size = 9.5f;
  cMemArc header;
  ASSERT_TRUE(label->SaveHeader(header));
  const std::vector<uint8_t> bytes = SaveBytes(*label);
  cMemArc text;
  ASSERT_TRUE(text.WriteShortText(std::string_view("Pump 3")));
  // After the header come 7 bytes of line style, 4 of marker flags, 4 of vertex count, 12 for each
  // vertex, 13 of text colour, then the text and the 4-byte size.
  ASSERT_EQ(bytes.size(), header.Size() + 7 + 4 + 4 + 2 * 12 + 13 + text.Size() + 4);
  const uint8_t *q = bytes.data() + header.Size();
  // These 15 bytes run up to the vertices. The flags were given as 0x14 and are stored as 0x16,
  // and both integers have their low byte first.
  const uint8_t style[] = {106, 1, 2, 3, 4, 2, 7, 0x16, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(q, style, sizeof style), 0);
  // The 24 bytes skipped are the two vertices. Nine of the colour's 13 bytes are compared here;
  // the texture factor is checked after reading back.
  const uint8_t *colour = q + sizeof style + 24;
  const uint8_t colourRecord[] = {106, 5, 6, 7, 8, 11, 0, 0, 0};
  EXPECT_EQ(std::memcmp(colour, colourRecord, sizeof colourRecord), 0);
  float size = 0;
  std::memcpy(&size, bytes.data() + bytes.size() - 4, 4);
  EXPECT_EQ(size, 9.5f);

  std::unique_ptr<cAtom> read = Read(bytes);
  ASSERT_TRUE(read);
  auto *copy = dynamic_cast<cAtomLabel2D *>(read.get());
  ASSERT_TRUE(copy);
  std::vector<uint8_t> idCleared = bytes;
  // The id is saved, 10 bytes into the vertex, but reading sets it to 0. The record saved again
  // therefore differs from the first in this one place.
  idCleared[header.Size() + sizeof style + 10] = 0; // the first vertex's id
  EXPECT_EQ(SaveBytes(*copy), idCleared);
  EXPECT_EQ(copy->text, "Pump 3");
  EXPECT_EQ(copy->size, 9.5f);
  EXPECT_EQ(copy->markerFlags, 0x16);
  EXPECT_EQ(copy->textColor.GetTextureId(), 11);
  EXPECT_EQ(copy->textColor.GetTexFactor(), 0.25f);
  EXPECT_EQ(copy->vertices[0].id, 0); // ids are not read back
  EXPECT_STREQ(copy->Name(), "TAG");

  // A copy made by Clone has the same record.
  std::unique_ptr<cAtom> clone(label->Clone());
  ASSERT_TRUE(clone);
  // A clone keeps the vertex ids, so it is compared with the unchanged bytes and not with
  // idCleared.
  EXPECT_EQ(SaveBytes(*clone), bytes);
}

TEST_F(Element2DLabel, TruncatedOrOversizedRecordsAreRefused)
{
  auto label = Label("Valve", {V(0, 0), V(3, 4), V(6, 0)}, 4);
  const std::vector<uint8_t> bytes = SaveBytes(*label);
  ExpectCutsRefused(bytes, 0, bytes.size(), Read);
  // A vertex count beyond the record's bytes, and a negative one that leaves no vertices.
  cMemArc header;
  ASSERT_TRUE(label->SaveHeader(header));
  const size_t countAt = header.Size() + 7 + 4;
  // The record holds three vertices. A count of 4 would take 12 bytes from the colour that
  // follows, and 0x10000000 would ask for about 3 GB, so a count has to be checked before it is
  // used.
  for (int32_t count : {0x10000000, 4, -1}) {
    std::vector<uint8_t> damaged = bytes;
    std::memcpy(damaged.data() + countAt, &count, 4);
    std::unique_ptr<cAtom> read = Read(damaged);
    EXPECT_FALSE(read) << count;
  }
  std::vector<uint8_t> none(bytes.begin(), bytes.begin() + ptrdiff_t(countAt));
  const int32_t zero = 0;
  none.insert(none.end(), reinterpret_cast<const uint8_t *>(&zero), reinterpret_cast<const uint8_t *>(&zero) + 4);
  // Skips the old count and the three vertices of 12 bytes, then keeps the rest, so the record is
  // whole apart from having no vertices.
  none.insert(none.end(), bytes.begin() + ptrdiff_t(countAt + 4 + 36), bytes.end());
  std::unique_ptr<cAtom> empty = Read(none);
  // A record with no vertices is accepted, although NewLabel2D refuses to make such a label.
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->VertexCount(), 0);
  EXPECT_EQ(dynamic_cast<cAtomLabel2D &>(*empty).text, "Valve");
}

namespace {

using Value = std::variant<std::monostate, double, std::string>;

// A script call with one prepared argument that records what the body pushes. Only a string at
// position 3 is handed out; the other argument getters answer with nothing. Pushes of kinds not
// expected here leave an empty value, so they still show up as a mismatch in the results.
class LabelCall : public cScriptCall, public cText2DScriptValues {
public:
  explicit LabelCall(Value argument) : argument(std::move(argument)) {}
  int Top() override { return 3; }
  std::optional<cAtom *> ArgAtom(int) override { return std::nullopt; }
  std::optional<int64_t> ArgInteger(int) override { return std::nullopt; }
  std::optional<std::string> ArgString(int position) override
  {
    if (auto *s = std::get_if<std::string>(&argument); s && position == 3)
      return *s;
    error = "bad argument #" + std::to_string(position) + " (string expected)";
    return std::nullopt;
  }
  std::optional<double> ArgNumber(int) override { return std::nullopt; }
  void PushAtom(cAtom *) override { results.emplace_back(); }
  void PushNil() override { results.emplace_back(); }
  // Stored as a double, so integers and numbers compare alike.
  void PushInteger(int64_t v) override { results.emplace_back(double(v)); }
  void PushListIterator(cAtom *) override { results.emplace_back(); }
  void PushNumber(double v) override { results.emplace_back(v); }
  void PushString(const std::string &s) override { results.emplace_back(s); }
  void PushMat3(const cMatrix3D &) override { results.emplace_back(); }
  int Fail(const std::string &message) override
  {
    error = message;
    return kScriptError;
  }
  Value argument;
  std::vector<Value> results;
  std::string error;
};

// Runs the body it is given with the call the test prepared, as the script folder's runner does.
LabelCall *preparedCall = nullptr;
// The Lua state is not used, so the tests can pass null. preparedCall must point to a live call
// before a property is asked for.
int RunPrepared(lua_State *, cAtom &self, ScriptMethodFunction body, int code)
{
  return body(self, *preparedCall, code);
}

// Catches names the label does not know. The odd result -7 shows that the host's answer is passed
// through unchanged.
class CountingHost : public cScriptHost {
public:
  int PushMethod(lua_State *, ScriptMethodFunction, int) override { return 1; }
  int AtomLuaMethodDefault(lua_State *, cAtom &, const char *) override { return 1; }
  int AtomLuaPropertyDefault(lua_State *, cAtom &, const char *name) override
  {
    unknown = name;
    return -7;
  }
  std::string unknown;
};

} // namespace

TEST_F(Element2DLabel, NamedScriptCallsReadAndChangeTheText)
{
  CountingHost host;
  // Host and runner are global, so the old ones are kept here and put back at the end of the test.
  cScriptHost *oldHost = SetScriptHost(&host);
  Element2DCallRunner oldRunner = SetElement2DCallRunner(RunPrepared);
  auto label = Label("42");
  label->size = 8;
  struct Step {
    const char *name;
    Value argument;
    int result;
    std::vector<Value> pushed;
  };
  // Measured while the text is still "42"; the steps below change the text and with it the width.
  const cAtomLabel2D::Box b = label->TextBox();
  // The steps share one label and depend on their order. The number 5.0 is refused as an argument,
  // and the getText after it shows that the earlier text is still there.
  const Step steps[] = {
      {"getText", {}, 1, {std::string("42")}},
      {"getFontSize", {}, 1, {8.0}},
      {"getTextWH", {}, 2, {double(b.w), double(b.h)}},
      {"setText", std::string("Inlet"), 0, {}},
      {"getText", {}, 1, {std::string("Inlet")}},
      {"setText", 5.0, cScriptCall::kScriptError, {}},
      {"getText", {}, 1, {std::string("Inlet")}},
      {"setText", std::string(""), 0, {}},
      {"getText", {}, 1, {std::string("")}},
  };
  for (const Step &s : steps) {
    LabelCall call(s.argument);
    preparedCall = &call;
    EXPECT_EQ(label->LuaProperty(nullptr, s.name), s.result) << s.name;
    EXPECT_EQ(call.results, s.pushed) << s.name;
    if (s.result == cScriptCall::kScriptError) {
      EXPECT_EQ(call.error, "bad argument #3 (string expected)");
    }
  }
  EXPECT_TRUE(label->text.empty());
  // Unknown names go to the common command, which raises the unknown-method error.
  EXPECT_EQ(label->LuaProperty(nullptr, "getMatrix"), -7);
  EXPECT_EQ(host.unknown, "getMatrix");
  SetElement2DCallRunner(oldRunner);
  SetScriptHost(oldHost);
}

namespace {
// Notes what it was shown, then writes the new values only when it accepts. A refusal leaves the
// arguments as they came.
class FakeLabelDialog : public cLabel2DDialog {
public:
  bool EditLabel2D(void *, std::string &text, bool &frame, bool &circleEnd) override
  {
    shown = text;
    shownFrame = frame;
    shownCircle = circleEnd;
    if (!ok)
      return false;
    text = newText;
    frame = newFrame;
    circleEnd = newCircle;
    return true;
  }
  bool ok = true;
  std::string newText, shown;
  bool newFrame = false, newCircle = false, shownFrame = false, shownCircle = false;
};
} // namespace

TEST_F(Element2DLabel, DialogEditsTheTextAndRebuildsTheFlags)
{
  FakeLabelDialog dialog;
  cLabel2DDialog *old = SetLabel2DDialog(&dialog);
  auto label = Label(std::string(200, 'x').c_str(), {V(0, 0)}, 0x10);
  label->markerFlags |= 0x100; // a stray bit from a record
  dialog.newText = "Door " + std::string(150, 'd');
  dialog.newCircle = true;
  EXPECT_EQ(label->Edit(nullptr, nullptr), 1);
  // The text of 200 characters is cut to 126 before the dialog sees it, and the returned text is
  // cut to the same length.
  EXPECT_EQ(dialog.shown.size(), 126u);
  EXPECT_TRUE(dialog.shownFrame);
  EXPECT_FALSE(dialog.shownCircle);
  EXPECT_EQ(label->text, dialog.newText.substr(0, 126));
  // The flags are built anew from the two answers: 2 is always set, the circle end adds 4, and the
  // refused frame leaves out 0x10. The stray 0x100 is gone as well.
  EXPECT_EQ(label->markerFlags, 6);
  dialog.ok = false;
  dialog.newText = "never";
  EXPECT_EQ(label->Edit(nullptr, nullptr), 0);
  EXPECT_EQ(label->markerFlags, 6);
  EXPECT_NE(label->text, "never");
  // Texts are cut at characters: 126 two-byte letters, never half of one (a cut at 126 bytes
  // left a broken character behind).
  dialog.ok = true;
  std::string accents;
  for (int i = 0; i < 130; ++i)
    accents += "\xC3\xA9";
  label->text = accents;
  dialog.newText = accents;
  EXPECT_EQ(label->Edit(nullptr, nullptr), 1);
  // 130 letters of two bytes each are cut to 126 letters, which is 252 bytes.
  EXPECT_EQ(dialog.shown.size(), 252u);
  EXPECT_EQ(label->text, accents.substr(0, 252));
  SetLabel2DDialog(old);
}

TEST_F(Element2DLabel, ScriptCreatorMapsItsFlagsAndUnits)
{
  EXPECT_EQ(ScriptNewLabel2D("x", {}, 8, 0, 0), nullptr);
  struct Case {
    int64_t flags;
    int units;
    int32_t markers;
    float size;
  };
  // Flag 1 becomes the frame bit 0x10 and flag 2 the circle end bit 4, on top of the constant 2.
  // Units 0 and 1 take the size as it is, while 2 and 3 multiply it by ten, so 7.5 becomes 75.
  for (const Case &c : {Case{0, 0, 2, 7.5f}, Case{1, 1, 0x12, 7.5f}, Case{2, 2, 6, 75}, Case{3, 3, 0x16, 75}}) {
    std::unique_ptr<cAtomLabel2D> label(ScriptNewLabel2D("x", {V(1, 2, 0x4000, 7), V(3, 4)}, 7.5, c.flags, c.units));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->markerFlags, c.markers) << c.flags;
    EXPECT_FLOAT_EQ(label->size, c.size);
    // Flags and ids that come with script points are dropped; only the coordinates are used.
    EXPECT_EQ(label->vertices[0].flags, 0);
    EXPECT_EQ(label->vertices[0].id, 0);
  }
}
