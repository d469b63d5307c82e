// The 3D-scene element of 2D pages: its records (every content form, damaged counts, truncation),
// its geometry, its drawing on screen and into devices, its points and its script value, with
// doubles for the recorded macro and the services of the pages and the renderer.
#include "DrawModes.h"
#include "GlTestFixture.h"
#include "Lines2D.h"
#include "PickContext.h"
#include "ProgramSettings.h"
#include "ScriptHost.h"
#include "StreamSceneMacro.h"
#include "TraceCapture.h"
#include "TrapTestElements.h"
#include "cAtomList.h"
#include "cDC.h"
#include "cGlTrapCall.h"
#include "cMemArc.h"
#include "cOglScene2D.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The stream double, whose faces replay as one filled polygon in blue over its vertices and whose
// replays are counted.
class FakeMacro : public cStreamSceneMacro {
public:
  bool DrawSurface() override
  {
    ++surfaceCalls;
    glColor3ub(0, 0, 255);
    glBegin(GL_POLYGON);
    for (size_t i = 0; i + 2 < vertices.size(); i += 3)
      glArrayElement(GLint(i / 3));
    glEnd();
    return true;
  }
  bool DrawArrays() override
  {
    ++edgeCalls;
    return true;
  }
  std::unique_ptr<cSceneMacro> Copy() const override
  {
    auto copy = std::make_unique<FakeMacro>();
    copy->vertices = vertices;
    copy->cells = cells;
    copy->finalised = finalised;
    return copy;
  }

  int surfaceCalls = 0, edgeCalls = 0;
};

// Pages by name (each a list of elements the test owns), a renderer that fills the picture with
// one colour, and a record of the shared context's sizes and of the busy flag.
class FakeServices : public cSceneServices {
public:
  std::unique_ptr<cSceneMacro> NewMacro() override
  {
    auto macro = std::make_unique<FakeMacro>();
    ++macrosMade;
    macro->askedSink = &lastAsked;
    return macro;
  }
  bool HasPage3D(const std::string &name) override { return pages.count(name) != 0; }
  void ForEachSceneElement(const std::string &name, const std::function<void(cAtom &)> &visit) override
  {
    ++walks;
    for (cAtom *a : pages[name])
      visit(*a);
  }
  void ForEachMainElement(const std::string &name, const std::function<void(cAtom &)> &visit) override
  {
    for (cAtom *a : pages[name])
      visit(*a);
  }
  void DrawElementNumbers(const std::string &) override {}
  bool SharedGlMakeCurrent(int32_t width, int32_t height) override
  {
    sharedSizes.push_back({width, height});
    glViewport(0, 0, width, height);
    return true;
  }
  bool RenderViewInto(cOglScene2D &, int32_t width, int32_t height, int32_t style) override
  {
    renders.push_back({width, height, style});
    glClearColor(fill[0], fill[1], fill[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return renderSucceeds;
  }
  bool ExchangeRenderBusy(bool value) override
  {
    const bool old = busy;
    busy = value;
    busyDuringWalk = busyDuringWalk || value;
    return old;
  }
  int32_t EditScene(cOglScene2D &, void *) override { return ++edits; }

  std::map<std::string, std::vector<cAtom *>> pages;
  std::vector<std::array<int32_t, 2>> sharedSizes;
  std::vector<std::array<int32_t, 3>> renders;
  float fill[3] = {1, 0, 0};
  bool renderSucceeds = true;
  bool busy = false, busyDuringWalk = false;
  int walks = 0, edits = 0;
  int macrosMade = 0;
  int32_t lastAsked = -1; // the count the last macro made was asked to read
};

// Records device calls as text lines; keeps the last picture's bytes.
class RecordingDC : public cDC {
public:
  int32_t IsValid() override { return 1; }
  void Close() override {}
  void SetScale(float, float, float, const int32_t *, int32_t, const char *) override {}
  int64_t Command(const char *, void *) override { return 0; }
  void SetFillColor(int32_t c) override { Add("FillColor %06X", unsigned(c)); }
  void SetFillStyle(int32_t s) override { Add("FillStyle %d", s); }
  void SetLineColor(int32_t c) override { Add("LineColor %06X", unsigned(c)); }
  void SetLineStyle(int32_t s) override { Add("LineStyle %d", s); }
  void SetLineWidth(int32_t w) override { Add("LineWidth %d", w); }
  void SetPolygonMode(int32_t m) override { Add("PolygonMode %d", m); }
  void Begin(int32_t kind) override { Add("Begin %d", kind); }
  void Vertex(float x, float y, int32_t flags) override { Add("Vertex %g %g %d", double(x), double(y), flags); }
  void End() override { Add("End"); }
  void SetFont(const LOGFONTA *) override { Add("SetFont"); }
  void Text(const char *text, int32_t, const float *) override { Add("Text %s", text); }
  void DrawJpeg(const uint8_t *, uint32_t count) override { Add("DrawJpeg %u", count); }
  void DrawPixels(const uint8_t *rows, uint32_t w, uint32_t h) override
  {
    Add("DrawPixels %u %u", w, h);
    pixels.assign(rows, rows + size_t(w) * h * 3);
  }
  void LoadIdentity() override { Add("LoadIdentity"); }
  void PushMatrix() override { Add("PushMatrix"); }
  void PopMatrix() override { Add("PopMatrix"); }
  void MultMatrix2D(const cMatrix2Df *m) override
  {
    Add("MultMatrix2D %g %g %g %g %g %g", double(m->a), double(m->b), double(m->c), double(m->d), double(m->e),
        double(m->f));
  }

  std::vector<std::string> calls;
  std::vector<uint8_t> pixels;

private:
  void Add(const char *format, ...) __attribute__((format(printf, 2, 3)))
  {
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    calls.emplace_back(line);
  }
};

std::vector<uint8_t> SaveBytes(cAtom &element)
{
  cMemArc arc;
  EXPECT_TRUE(element.Save(arc));
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

// Reads a record the way the element stream does: type id, CreateAtom, Load.
std::unique_ptr<cAtom> LoadBytes(const std::vector<uint8_t> &bytes, bool &loaded)
{
  cMemArc arc(bytes.data(), uint32_t(bytes.size()));
  int32_t type = 0;
  loaded = false;
  if (!arc.ReadValue(type))
    return nullptr;
  std::unique_ptr<cAtom> element(CreateAtom(type));
  if (element)
    loaded = element->Load(arc);
  return element;
}

// Installs the services double and the kind for one test; puts back what was there.
class SceneScope {
public:
  SceneScope() : old(SetSceneServices(&services)) { RegisterOglScene2D(); }
  ~SceneScope() { SetSceneServices(old); }
  FakeServices services;

private:
  cSceneServices *old;
};

class OglScene2DRecords : public ::testing::Test {
protected:
  SceneScope scope;
  mdlt::testing::cTraceCapture trace;

  // An element with every field away from its default.
  std::unique_ptr<cOglScene2D> Sample()
  {
    auto e = std::make_unique<cOglScene2D>();
    e->SetName("VIEW", true);
    e->lineColour.r = 10;
    e->lineColour.g = 20;
    e->lineColour.b = 30;
    e->lineWidth = 7;
    e->camera.zoom = 3.5f;
    e->camera.kind = kViewTop;
    e->placement = {0, 1, -1, 0, 12.5, -3};
    e->renderStyle = 0;
    e->renderOptions = 5;
    e->size[0] = 120.5f;
    e->size[1] = 80.25f;
    e->SetSceneName("Kitchen plan");
    return e;
  }
  static std::unique_ptr<FakeMacro> Triangle()
  {
    auto m = std::make_unique<FakeMacro>();
    m->vertices = {1, 2, 3, 40, 5, 6, -7, 8, 9, 0, 0, 0};
    m->cells = {4 | (5 << 16), 0x00FF8040, 0, 1, 2};
    m->finalised = true;
    return m;
  }
  static void ExpectSameFields(const cOglScene2D &a, const cOglScene2D &b)
  {
    EXPECT_STREQ(a.Name(), b.Name());
    EXPECT_EQ(static_cast<const cRGBA &>(a.lineColour), static_cast<const cRGBA &>(b.lineColour));
    EXPECT_EQ(a.lineWidth, b.lineWidth);
    EXPECT_EQ(a.camera.zoom, b.camera.zoom);
    EXPECT_EQ(a.camera.kind, b.camera.kind);
    EXPECT_EQ(a.placement, b.placement);
    EXPECT_EQ(a.renderStyle, b.renderStyle);
    EXPECT_EQ(a.renderOptions, b.renderOptions);
    EXPECT_EQ(a.size[0], b.size[0]);
    EXPECT_EQ(a.size[1], b.size[1]);
    EXPECT_EQ(a.SceneName(), b.SceneName());
  }
};

TEST_F(OglScene2DRecords, ANewElementHasTheDefaultsOfTheKind)
{
  Current2DStyle.lineWidth = 9;
  cOglScene2D e;
  Current2DStyle.lineWidth = 0;
  EXPECT_EQ(e.TypeId(), ATOM_2DSCENE3D);
  EXPECT_EQ(e.lineWidth, 9);
  EXPECT_EQ(e.lineColour.r, 0x80);
  EXPECT_EQ(e.lineColour.a, 0xFF);
  EXPECT_FLOAT_EQ(e.camera.zoom, 0.01f);
  EXPECT_EQ(e.placement, cMatrix2D{});
  EXPECT_EQ(e.renderStyle, 1);
  EXPECT_EQ(e.renderOptions, 0);
  EXPECT_EQ(e.size[0], 300);
  EXPECT_EQ(e.size[1], 200);
  EXPECT_EQ(e.Macro(), nullptr);
  EXPECT_EQ(e.Scene(), nullptr);
  EXPECT_FALSE(e.IsLive());
}

TEST_F(OglScene2DRecords, EveryContentFormComesBackAndEveryShortenedRecordFails)
{
  struct Case {
    const char *what;
    int32_t selector;
  };
  for (const Case &c : {Case{"nothing", 0}, Case{"a macro", -1}, Case{"a scene group", 1}}) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<cOglScene2D> original = Sample();
    if (c.selector == -1)
      original->SetMacro(Triangle());
    if (c.selector == 1) {
      auto *group = new cOglScene2D;
      group->SetSceneName("inner");
      original->SetScene(group);
    }
    const std::vector<uint8_t> bytes = SaveBytes(*original);
    bool loaded = false;
    std::unique_ptr<cAtom> back = LoadBytes(bytes, loaded);
    ASSERT_TRUE(loaded);
    auto &copy = static_cast<cOglScene2D &>(*back);
    ExpectSameFields(*original, copy);
    if (c.selector == -1) {
      ASSERT_NE(copy.Macro(), nullptr);
      const auto &m = static_cast<FakeMacro &>(*copy.Macro());
      EXPECT_EQ(m.vertices, static_cast<FakeMacro &>(*original->Macro()).vertices);
      EXPECT_EQ(m.cells, static_cast<FakeMacro &>(*original->Macro()).cells);
    } else {
      EXPECT_EQ(copy.Macro(), nullptr);
    }
    if (c.selector == 1) {
      ASSERT_NE(copy.Scene(), nullptr);
      ASSERT_EQ(copy.Scene()->TypeId(), ATOM_2DSCENE3D);
      EXPECT_EQ(static_cast<cOglScene2D *>(copy.Scene())->SceneName(), "inner");
    } else {
      EXPECT_EQ(copy.Scene(), nullptr);
    }
    // The record ends with its content: any shorter form fails (a scene group that cannot be
    // read leaves the element without one, which the stream reports by itself).
    const size_t last = c.selector == 1 ? bytes.size() - SaveBytes(*original->Scene()).size() : bytes.size();
    for (size_t n = 4; n < last; ++n) {
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
      bool ok = true;
      LoadBytes(cut, ok);
      EXPECT_FALSE(ok) << "cut at " << n;
    }
  }
}

TEST_F(OglScene2DRecords, SceneNamesKeepThirtyCharacters)
{
  cOglScene2D e;
  e.SetSceneName(std::string(40, 'p'));
  EXPECT_EQ(e.SceneName(), std::string(30, 'p'));
  // A stored name of 40 characters reads as its first 30 and the record stays in step.
  cOglScene2D stored;
  stored.renderOptions = 3;
  // Re-write the record with a long name by hand: the name follows the width byte.
  cMemArc arc;
  ASSERT_TRUE(stored.SaveHeader(arc) && stored.camera.Save(arc) && SaveColorRecord(stored.lineColour, arc) &&
              arc.WriteValue(stored.lineWidth) && arc.WriteString(std::string(40, 'q')) &&
              arc.WriteValue(stored.renderStyle) && arc.WriteValue(stored.renderOptions) &&
              arc.WriteValue(stored.size[0]) && arc.WriteValue(stored.size[1]) &&
              Matrix2DSave(stored.placement, arc) && arc.WriteValue(int32_t(0)));
  bool loaded = false;
  std::unique_ptr<cAtom> back = LoadBytes(std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size()), loaded);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(static_cast<cOglScene2D &>(*back).SceneName(), std::string(30, 'q'));
  EXPECT_EQ(static_cast<cOglScene2D &>(*back).renderOptions, 3);
}

// The record of an element whose content is `selector` followed by `tail`.
std::vector<uint8_t> RecordWithContent(int32_t selector, const std::vector<uint8_t> &tail)
{
  cOglScene2D e;
  std::vector<uint8_t> bytes = SaveBytes(e);
  std::memcpy(bytes.data() + bytes.size() - 4, &selector, 4);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// One legacy primitive record: tag 1, colour record, n vertices of kind `kind`.
std::vector<uint8_t> LegacyPrimitive(int16_t n, int16_t kind, uint8_t tag = 1)
{
  cMemArc arc;
  cRGBA colour;
  arc.WriteValue(tag);
  SaveColorRecord(colour, arc);
  arc.WriteValue(n);
  arc.WriteValue(kind);
  for (int i = 0; i < n; ++i) {
    arc.WriteValue(float(i));
    arc.WriteValue(float(2 * i));
    arc.WriteValue(0.0f);
    arc.WriteValue(int16_t(i == 0));
    arc.WriteValue(int16_t(0));
  }
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

TEST_F(OglScene2DRecords, LegacyPrimitiveCountsAreReadAsMacrosAndCheckedAgainstTheBytesLeft)
{
  std::vector<uint8_t> three;
  for (int16_t kind : {4, -1, 9}) {
    const std::vector<uint8_t> p = LegacyPrimitive(3, kind);
    three.insert(three.end(), p.begin(), p.end());
  }
  struct Case {
    const char *what;
    int32_t selector;
    bool loads;
    int32_t asked; // count handed to the macro; -1: the macro was never asked
  };
  const Case cases[] = {
      {"three records", 3, true, 3},
      {"two of three", 2, true, 2},
      {"more than the bytes can hold", 1000000, false, -1},
      {"the largest count", 0x7FFFFFFF, false, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int made = scope.services.macrosMade;
    scope.services.lastAsked = -1;
    bool loaded = false;
    std::unique_ptr<cAtom> e = LoadBytes(RecordWithContent(c.selector, three), loaded);
    EXPECT_EQ(loaded, c.loads);
    // A refused load has deleted its macro: only what the macro reported is read here.
    EXPECT_EQ(scope.services.macrosMade, made + 1);
    EXPECT_EQ(scope.services.lastAsked, c.asked);
    if (c.loads) {
      ASSERT_NE(static_cast<cOglScene2D &>(*e).Macro(), nullptr);
      EXPECT_EQ(static_cast<FakeMacro *>(static_cast<cOglScene2D &>(*e).Macro())->cells.size(), size_t(c.asked));
    }
  }
  // A bad record fails the load through the macro.
  bool loaded = true;
  LoadBytes(RecordWithContent(1 + 1, LegacyPrimitive(3, 4, 7)), loaded);
  EXPECT_FALSE(loaded);
}

TEST_F(OglScene2DRecords, NegativeSelectorsReadTheMacroStreamAndAProgramWithoutMacrosRefusesThem)
{
  std::vector<uint8_t> stream;
  {
    cMemArc arc;
    ASSERT_TRUE(Triangle()->SaveCells(arc));
    stream.assign(arc.Data(), arc.Data() + arc.Size());
  }
  bool loaded = false;
  std::unique_ptr<cAtom> e = LoadBytes(RecordWithContent(-5, stream), loaded);
  EXPECT_TRUE(loaded);
  ASSERT_NE(static_cast<cOglScene2D &>(*e).Macro(), nullptr);
  EXPECT_EQ(static_cast<cOglScene2D &>(*e).Macro()->VertexCount(), 4);
  stream[0] = 3; // a version the macro does not read
  LoadBytes(RecordWithContent(-1, stream), loaded);
  EXPECT_FALSE(loaded);

  SetSceneServices(nullptr);
  stream[0] = 2;
  LoadBytes(RecordWithContent(-1, stream), loaded);
  EXPECT_FALSE(loaded);
  EXPECT_NE(trace.Text().find("cOglScene2D"), std::string::npos);
  LoadBytes(RecordWithContent(0, {}), loaded);
  EXPECT_TRUE(loaded);
}

TEST_F(OglScene2DRecords, ScenesNestedBeyondTheReadersDepthAreCut)
{
  // The reader recurses once per level: levels past the bound are not read (the level above them
  // keeps no scene), so no record can exhaust the stack: the outer element and bound - 1 levels
  // under it are read.
  const int bound = cAtomList::kMaxLoadNesting;
  for (const auto &[depth, kept] : {std::pair{10, 10}, std::pair{bound + 100, bound - 1}}) {
    SCOPED_TRACE(depth);
    cOglScene2D outer;
    cOglScene2D *inner = &outer;
    for (int i = 0; i < depth; ++i) {
      auto *next = new cOglScene2D;
      inner->SetScene(next);
      inner = next;
    }
    bool loaded = false;
    std::unique_ptr<cAtom> back = LoadBytes(SaveBytes(outer), loaded);
    ASSERT_TRUE(loaded);
    int levels = 0;
    for (auto *e = static_cast<cOglScene2D *>(back.get()); e->Scene(); e = static_cast<cOglScene2D *>(e->Scene()))
      ++levels;
    EXPECT_EQ(levels, kept);
  }
}

TEST_F(OglScene2DRecords, ClonesCopyEveryFieldAndTheContentApart)
{
  std::unique_ptr<cOglScene2D> original = Sample();
  original->SetMacro(Triangle());
  std::unique_ptr<cAtom> clone(original->Clone());
  auto &copy = static_cast<cOglScene2D &>(*clone);
  ExpectSameFields(*original, copy);
  ASSERT_NE(copy.Macro(), nullptr);
  EXPECT_NE(copy.Macro(), original->Macro());
  EXPECT_EQ(static_cast<FakeMacro *>(copy.Macro())->cells, static_cast<FakeMacro *>(original->Macro())->cells);

  original->SetScene(new cOglScene2D);
  std::unique_ptr<cAtom> clone2(original->Clone());
  auto &copy2 = static_cast<cOglScene2D &>(*clone2);
  EXPECT_EQ(copy2.Macro(), nullptr);
  ASSERT_NE(copy2.Scene(), nullptr);
  EXPECT_NE(copy2.Scene(), original->Scene());
}

TEST_F(OglScene2DRecords, ExtentsAndTransformsFollowThePlacement)
{
  cOglScene2D e;
  e.size[0] = 30;
  e.size[1] = 20;
  e.Transform2D({0, 1, -1, 0, 100, 50}); // a quarter turn, then a move
  EXPECT_EQ(e.placement, (cMatrix2D{0, 1, -1, 0, 100, 50}));
  cExtentBox2D box{1e30f, 1e30f, -1e30f, -1e30f};
  e.ExtentPoints2D(nullptr, box);
  EXPECT_FLOAT_EQ(box.minX, 80);
  EXPECT_FLOAT_EQ(box.maxX, 100);
  EXPECT_FLOAT_EQ(box.minY, 50);
  EXPECT_FLOAT_EQ(box.maxY, 80);
  const cMatrix2D twice{2, 0, 0, 2, 0, 0};
  cExtentBox2D outer{1e30f, 1e30f, -1e30f, -1e30f};
  e.ExtentPoints2D(&twice, outer);
  EXPECT_FLOAT_EQ(outer.minX, 160);
  EXPECT_FLOAT_EQ(outer.maxY, 160);
}

class FakeCall : public cScriptCall {
public:
  int Top() override { return 1; }
  std::optional<cAtom *> ArgAtom(int) override { return std::nullopt; }
  std::optional<int64_t> ArgInteger(int) override { return std::nullopt; }
  std::optional<std::string> ArgString(int) override { return std::nullopt; }
  void PushAtom(cAtom *) override {}
  void PushNil() override {}
  void PushInteger(int64_t value) override { pushed.push_back(value); }
  void PushListIterator(cAtom *) override {}
  int Fail(const std::string &) override { return kScriptError; }
  std::vector<int64_t> pushed;
};

class FakeHost : public cScriptHost {
public:
  int PushMethod(lua_State *, ScriptMethodFunction, int) override { return 1; }
  int RunMethod(lua_State *, cAtom &, ScriptMethodFunction f, int) override
  {
    function = f;
    return 1;
  }
  int AtomLuaMethodDefault(lua_State *, cAtom &, const char *) override { return 0; }
  int AtomLuaPropertyDefault(lua_State *, cAtom &, const char *name) override
  {
    defaultName = name;
    function = nullptr;
    return 0;
  }
  ScriptMethodFunction function = nullptr;
  std::string defaultName;
};

TEST_F(OglScene2DRecords, TheRenderStyleOfScriptsJoinsOptionsAndStyle)
{
  FakeHost host;
  cScriptHost *old = SetScriptHost(&host);
  struct Case {
    int32_t options, style;
    int64_t word;
  };
  for (const Case &c : {Case{3, 0, 768}, Case{0, 1, 1}, Case{1, 2, 258}}) {
    cOglScene2D e;
    e.renderOptions = c.options;
    e.renderStyle = c.style;
    ASSERT_EQ(e.LuaProperty(nullptr, "getRenderStyle"), 1);
    ASSERT_NE(host.function, nullptr);
    FakeCall call;
    EXPECT_EQ(host.function(e, call, 0), 1);
    EXPECT_EQ(call.pushed, std::vector<int64_t>{c.word});
  }
  cOglScene2D e;
  e.LuaProperty(nullptr, "getSomething");
  EXPECT_EQ(host.defaultName, "getSomething");
  SetScriptHost(old);
}

TEST_F(OglScene2DRecords, EditingOpensTheSceneDialogAndPointsDoNotMove)
{
  cOglScene2D e;
  EXPECT_EQ(e.Edit(nullptr, nullptr), 1);
  EXPECT_EQ(e.Edit(nullptr, nullptr), 2);
  EXPECT_TRUE(e.CanModify(0, 0));
  EXPECT_FALSE(e.MovePoints(nullptr, {}));
}

// ---- drawing --------------------------------------------------------------------------------------

class OglScene2DDrawing : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override { return {400, 300, 0}; }
  void SetUp() override
  {
    GlTestFixture::SetUp();
    RegisterOglDrawModes();
    SetDrawMode(0);
    Line2D = cLine2DState{};
    LineWidthScale = 1;
    HalfLineWidth = 0;
    glViewport(0, 0, 400, 300);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 400, 0, 300, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
  }
  void TearDown() override
  {
    SetDrawMode(0);
    GlTestFixture::TearDown();
  }
  SceneScope scope;
};

TEST_F(OglScene2DDrawing, ANewElementIsABlackRectangleOfItsSize)
{
  cOglScene2D e;
  e.placement.tx = 50;
  e.placement.ty = 40;
  e.Draw(0);
  Capture();
  using mdlt::testing::RgbNear;
  EXPECT_TRUE(RgbNear(Pixel(52, 42), 0, 0, 0));
  EXPECT_TRUE(RgbNear(Pixel(347, 237), 0, 0, 0));
  EXPECT_TRUE(RgbNear(Pixel(200, 140), 0, 0, 0));
  EXPECT_TRUE(RgbNear(Pixel(47, 42), 255, 255, 255));
  EXPECT_TRUE(RgbNear(Pixel(353, 140), 255, 255, 255));
  EXPECT_TRUE(RgbNear(Pixel(200, 243), 255, 255, 255));
  EXPECT_TRUE(RgbNear(Pixel(200, 37), 255, 255, 255));
  // The second pass of a two-pass page draws nothing.
  glClear(GL_COLOR_BUFFER_BIT);
  e.Draw(kDraw2DSecondPass);
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(200, 140), 255, 255, 255));
}

TEST_F(OglScene2DDrawing, ARecordedPictureDrawsFacesAndEdgesInsideItsRectangle)
{
  struct Case {
    int32_t options, style;
    uint32_t flags;
    int surfaces, edges;
  };
  const Case cases[] = {
      {0, 1, 0, 1, 1},
      {2, 1, 0, 1, 2},                 // hidden edges too
      {0, 1, kDraw2DSecondPass, 0, 0}, // the second pass draws nothing of the scene
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "options " << c.options << " flags " << c.flags);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    cOglScene2D e;
    e.size[0] = 100;
    e.size[1] = 100;
    e.renderOptions = c.options;
    e.renderStyle = c.style;
    // A large square of faces: only its part inside the element's rectangle shows.
    auto macro = std::make_unique<FakeMacro>();
    macro->vertices = {-50, -50, -1, 300, -50, -1, 300, 300, -1, -50, 300, -1};
    macro->finalised = true;
    FakeMacro *m = macro.get();
    e.SetMacro(std::move(macro));
    e.Draw(c.flags);
    EXPECT_EQ(m->surfaceCalls, c.surfaces);
    EXPECT_EQ(m->edgeCalls, c.edges);
    Capture();
    if (c.surfaces) {
      EXPECT_GT(Pixel(50, 50)[2], 200);
      EXPECT_LT(Pixel(50, 50)[0], 60);
    }
    EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(150, 50), 255, 255, 255));
    EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(50, 150), 255, 255, 255));
  }
}

TEST_F(OglScene2DDrawing, HiddenLineStyleFillsTheDepthButNoColour)
{
  cOglScene2D e;
  e.size[0] = 100;
  e.size[1] = 100;
  e.renderStyle = 0;
  auto macro = std::make_unique<FakeMacro>();
  macro->vertices = {10, 10, -1, 90, 10, -1, 90, 90, -1, 10, 90, -1};
  macro->finalised = true;
  e.SetMacro(std::move(macro));
  e.Draw(0);
  Capture();
  EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(50, 50), 255, 255, 255));
}

TEST_F(OglScene2DDrawing, ALiveSceneWalksTheNamedPageWhileTheShellIsBusy)
{
  cOglScene2D e;
  e.SetSceneName("Plan");
  e.Draw(0); // no such page: the placeholder, no walk
  EXPECT_EQ(scope.services.walks, 0);
  Capture();
  EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(150, 100), 0, 0, 0));

  scope.services.pages["Plan"] = {};
  glClear(GL_COLOR_BUFFER_BIT);
  e.renderOptions = cOglScene2D::kHiddenEdges;
  e.Draw(0);
  EXPECT_EQ(scope.services.walks, 3); // faces, hidden edges, visible edges
  EXPECT_TRUE(scope.services.busyDuringWalk);
  EXPECT_FALSE(scope.services.busy);
  Capture();
  EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(150, 100), 255, 255, 255));
  // Flag 1 asks for the placeholder only.
  e.Draw(1);
  EXPECT_EQ(scope.services.walks, 3);
}

// Hidden edges of a live scene are light grey, or black dashes, and visible edges black, also for
// elements that give their material: in the plain mode a material takes the mode's grey level.
TEST_F(OglScene2DDrawing, LiveHiddenEdgesTakeTheirGreyThroughTheDrawingMode)
{
  // The front camera of zoom 0.4 over the 300 x 200 rectangle at (50, 40) shows 100 pixels a
  // unit about the origin, which lands on (200, 140). The far polygon's top edge runs along
  // y = 200; from x = 150 to 250 the near polygon hides it.
  cTestPolygon far({Rect(-1, -0.6f, 1, 0.6f, -20)});
  cTestPolygon near({Rect(-0.5f, -0.9f, 0.5f, 0.9f, 0)});
  far.material.r = far.material.g = far.material.b = 40;
  near.material.r = near.material.g = near.material.b = 40;
  scope.services.pages["Plan"] = {&far, &near};
  struct Case {
    int32_t options;
    int hiddenLow, hiddenHigh; // darkest red of the hidden part of the edge
  };
  const Case cases[] = {
      {0, 240, 255},                                                     // hidden edges not drawn
      {cOglScene2D::kHiddenEdges, 180, 204},                             // grey 192
      {cOglScene2D::kHiddenEdges | cOglScene2D::kDashedHiddenEdges, 0, 60}, // black dashes
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "options " << c.options);
    cOglScene2D e;
    e.SetSceneName("Plan");
    e.size[0] = 300;
    e.size[1] = 200;
    e.placement.tx = 50;
    e.placement.ty = 40;
    e.camera.kind = kViewFront;
    e.camera.zoom = 0.4f;
    e.camera.target[0] = e.camera.target[1] = e.camera.target[2] = 0;
    e.renderStyle = 0;
    e.renderOptions = c.options;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    e.Draw(0);
    Capture();
    const auto darkest = [this](int x0, int x1, int y0, int y1) {
      int low = 255;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          low = std::min(low, int(Pixel(x, y)[0]));
      return low;
    };
    const int hidden = darkest(170, 230, 197, 203);
    EXPECT_GE(hidden, c.hiddenLow);
    EXPECT_LE(hidden, c.hiddenHigh);
    EXPECT_LT(darkest(270, 290, 197, 203), 30); // the far edge where it shows
    EXPECT_LT(darkest(247, 253, 120, 160), 30); // the near polygon's right edge
    EXPECT_GT(darkest(170, 230, 120, 160), 240); // no face colour in hidden-line style
  }
}

TEST_F(OglScene2DDrawing, PrintingRendersFourPixelsAUnitAndKeepsRedRed)
{
  cOglScene2D e;
  e.size[0] = 100.7f;
  e.size[1] = 50.2f;
  e.placement.tx = 10;
  e.placement.ty = 20;
  e.renderStyle = 0;
  e.renderOptions = cOglScene2D::kShowFrame;
  e.lineColour.r = 0x11;
  e.lineColour.g = 0x22;
  e.lineColour.b = 0x33;
  e.lineWidth = 5;
  RecordingDC device;
  e.DrawToDC(&device, 0);
  using Size = std::array<int32_t, 2>;
  EXPECT_EQ(scope.services.sharedSizes, (std::vector<Size>{{400, 200}, {32, 32}}));
  ASSERT_EQ(scope.services.renders.size(), 1u);
  EXPECT_EQ(scope.services.renders[0], (std::array<int32_t, 3>{400, 200, 0}));
  const std::vector<std::string> expected = {
      "PushMatrix",         "MultMatrix2D 1 0 0 1 10 20", "MultMatrix2D 100 0 0 50 0 0", "DrawPixels 400 200",
      "LineColor 332211",   "LineWidth 5",                "LineStyle 0",                 "Begin 2",
      "Vertex 0 0 0",       "Vertex 1 0 0",               "Vertex 1 1 0",                "Vertex 0 1 0",
      "End",                "PopMatrix"};
  EXPECT_EQ(device.calls, expected);
  // Pure red reaches the device as blue-green-red bytes 0, 0, 255.
  ASSERT_EQ(device.pixels.size(), size_t(400) * 200 * 3);
  for (size_t i : {size_t(0), size_t(400 * 100 + 200) * 3, device.pixels.size() - 3}) {
    EXPECT_EQ(device.pixels[i], 0);
    EXPECT_EQ(device.pixels[i + 1], 0);
    EXPECT_EQ(device.pixels[i + 2], 255);
  }
}

TEST_F(OglScene2DDrawing, PrintingSkipsTheDeviceWhenNothingRendersOrTheSizeIsOutOfReach)
{
  struct Case {
    const char *what;
    float w, h;
    bool renders;
    uint32_t flags;
    size_t shared;
  };
  const Case cases[] = {
      {"the renderer fails", 100, 50, false, 0, 2},
      {"second pass", 100, 50, true, kDraw2DSecondPass, 0},
      {"empty", 0.5f, 50, true, 0, 0},
      {"huge", 1e9f, 50, true, 0, 0},
      {"not a number", NAN, 50, true, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    scope.services.sharedSizes.clear();
    scope.services.renderSucceeds = c.renders;
    cOglScene2D e;
    e.size[0] = c.w;
    e.size[1] = c.h;
    RecordingDC device;
    e.DrawToDC(&device, c.flags);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(scope.services.sharedSizes.size(), c.shared);
  }
}

// Points handed to the pick callback.
std::vector<std::array<float, 2>> Picked;
bool CollectPoint(float x, float y, float, uint32_t)
{
  Picked.push_back({x, y});
  return true;
}

TEST_F(OglScene2DDrawing, PointsAreTheRecordedVerticesInsideAndTheCorners)
{
  cOglScene2D e;
  e.size[0] = 10;
  e.size[1] = 5;
  e.placement.tx = 100;
  auto macro = std::make_unique<FakeMacro>();
  macro->vertices = {1, 1, 0, 11, 1, 0, 5, 4, 9, 0, 0, 0};
  macro->finalised = true;
  e.SetMacro(std::move(macro));
  using P = std::array<float, 2>;
  Picked.clear();
  {
    cPickScope pick(0, 0, CollectPoint);
    e.EnumPoints();
  }
  EXPECT_EQ(Picked, (std::vector<P>{{101, 1}, {105, 4}, {100, 0}, {110, 0}, {110, 5}, {100, 5}}));

  // A live element clicked outside its rectangle gives its corners.
  cOglScene2D live;
  live.size[0] = 10;
  live.size[1] = 5;
  live.SetScene(new cOglScene2D);
  Picked.clear();
  {
    cPickScope pick(300, 250, CollectPoint);
    live.EnumPoints();
  }
  EXPECT_EQ(Picked, (std::vector<P>{{0, 0}, {10, 0}, {10, 5}, {0, 5}}));
}

// An element of a 3D page with its points at fixed places.
class PointsElement : public cAtom {
public:
  explicit PointsElement(std::vector<std::array<float, 3>> points) : points(std::move(points)) {}
  int32_t TypeId() const override { return 1; }
  void EnumPoints() override
  {
    for (const auto &p : points)
      EmitPickPoint(p[0], p[1], p[2]);
  }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  std::vector<std::array<float, 3>> points;
};

// The view's click: the nearest point, and a record of the points that reach the view itself
// (not those of a context opened inside it).
bool NearestAndRecorded(float x, float y, float z, uint32_t word)
{
  if (PickDepth == 1)
    Picked.push_back({x, y});
  return NearestPointCallback(x, y, z, word);
}

TEST_F(OglScene2DDrawing, ClicksInsideALiveSceneGiveItsNearestPointWhereTheRectangleShowsIt)
{
  // The view shows the page at one pixel a unit. The element's 200 x 100 rectangle stands at
  // (50, 40); its front camera of zoom 1 over a 200 x 100 viewport shows x from -5 to 5 and
  // y from -2.5 to 2.5 about the target (0.5, 0.5, 0.5): 20 pixels a unit, the target at the
  // rectangle's centre (150, 90). So the scene point (0.5, 0.5, 0.5) shows at (150, 90),
  // (2.5, 0.5, 0.5) at (190, 90) and (0.5, -1, 0.5) at (150, 60).
  const std::vector<std::array<float, 3>> scenePoints = {{0.5f, 0.5f, 0.5f}, {2.5f, 0.5f, 0.5f}, {0.5f, -1, 0.5f}};
  using P = std::array<float, 2>;
  const std::vector<P> corners = {{50, 40}, {250, 40}, {250, 140}, {50, 140}};
  struct Case {
    const char *what;
    bool ownScene;  // the element's own scene, or the named page's main list
    bool withPoints; // the scene holds the three points, or nothing
    float clickX, clickY;
    std::vector<P> expected;
  };
  const Case cases[] = {
      {"near the centre, page", false, true, 158, 95, {{150, 90}}},
      {"near the right point, page", false, true, 182, 93, {{190, 90}}},
      {"near the low point, own scene", true, true, 146, 66, {{150, 60}}},
      {"inside, nothing in the scene", false, false, 158, 95, corners},
      {"outside the rectangle", false, true, 300, 90, corners},
      {"just left of the rectangle", false, true, 49, 90, corners},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PointsElement pagePoints(c.withPoints ? scenePoints : std::vector<std::array<float, 3>>{});
    cOglScene2D e;
    e.size[0] = 200;
    e.size[1] = 100;
    e.placement.tx = 50;
    e.placement.ty = 40;
    e.camera.kind = kViewFront;
    e.camera.zoom = 1;
    scope.services.pages.clear();
    if (c.ownScene) {
      e.SetScene(new PointsElement(pagePoints.points));
    } else {
      e.SetSceneName("Plan");
      scope.services.pages["Plan"] = {&pagePoints};
    }
    Picked.clear();
    GLint viewport[4];
    {
      cPickScope pick(c.clickX, c.clickY, NearestAndRecorded);
      ASSERT_TRUE(pick.Open());
      e.EnumPoints();
      EXPECT_EQ(PickDepth, 1); // the inner context is closed
      glGetIntegerv(GL_VIEWPORT, viewport);
    }
    ASSERT_EQ(Picked.size(), c.expected.size());
    for (size_t i = 0; i < Picked.size(); ++i) {
      EXPECT_NEAR(Picked[i][0], c.expected[i][0], 0.01) << i;
      EXPECT_NEAR(Picked[i][1], c.expected[i][1], 0.01) << i;
    }
    EXPECT_EQ(viewport[2], 400); // the view's viewport is back
    EXPECT_EQ(viewport[3], 300);
  }
}

} // namespace
