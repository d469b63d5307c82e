// The drawn scripted element (LUA3D) and the module group (LGROUP3D): programs recorded by the
// drawing functions and replayed through the drawing interface, the solids they draw, the groups'
// scale, flags, lists, drawing and points, and both records.
#include "DrawModes.h"
#include "DrawRecordCheck.h"
#include "HeadlessGl.h"
#include "PickHost.h"
#include "PickContext.h"
#include "ProgramFolder.h"
#include "ScriptTestSupport.h"
#include "ScriptedElements.h"
#include "SolidCheck.h"
#include "TraceOutput.h"
#include "cAtomLua3D.h"
#include "cAtomLuaGroup3D.h"
#include "cAtomLuaObj3D.h"
#include "cGlTrapCall.h"
#include "cMatrix3D.h"
#include "cMemArc.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using scriptedtest::Tri;

uint32_t W(float f)
{
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// What an element hands to the drawing interface: primitives with their kind and their vertices in
// the space the trap's own matrix stack gives them, the normals, colours and trace of the matrix depth.
class cRecordingTrap : public cGlTrapCall {
public:
  struct Primitive {
    std::string kind;
    std::vector<std::array<double, 3>> vertices;
    std::array<float, 3> normal{};
  };
  std::vector<Primitive> primitives;
  std::vector<std::string> calls; // colours, materials and mirroring in order
  std::vector<cMatrix3D> stack{cMatrix3D()};
  int maxDepth = 0;

  bool BeginElement(cAtom *e) override
  {
    calls.push_back("element " + std::to_string(e->serialNumber));
    return true;
  }
  void PushMatrix() override
  {
    stack.push_back(stack.back());
    maxDepth = std::max(maxDepth, int(stack.size()) - 1);
  }
  void PopMatrix() override { stack.pop_back(); }
  void LoadIdentity() override { stack.back() = cMatrix3D(); }
  void MultMatrix(const double *m) override
  {
    cMatrix3D by;
    std::copy(m, m + 16, by.m);
    Matrix3DPreMultiply(stack.back(), by);
  }
  void Scale(double x, double y, double z) override
  {
    cMatrix3D by;
    Matrix3DScale(by, x, y, z);
    Matrix3DPreMultiply(stack.back(), by);
  }
  void Begin(const char *kind) { primitives.push_back({kind, {}, normal3}); }
  void BeginPolygon() override { Begin("polygon"); }
  void BeginQuads() override { Begin("quads"); }
  void BeginContour() override { Begin("contour"); }
  void BeginQuadStrip() override { Begin("strip"); }
  void End() override {}
  void Normal(const float n[3]) override { normal3 = {n[0], n[1], n[2]}; }
  void Put(double x, double y, double z)
  {
    cVector3D p{float(x), float(y), float(z)};
    Matrix3DTransformPoint(stack.back(), p);
    if (primitives.empty())
      Begin("none");
    primitives.back().vertices.push_back({p.x, p.y, p.z});
  }
  void Vertex3d(double x, double y, double z, bool) override { Put(x, y, z); }
  void VertexEdge(const float p[3], bool) override { Put(p[0], p[1], p[2]); }
  void Color(double r, double g, double b) override { calls.push_back("color " + Text(r) + " " + Text(g) + " " + Text(b)); }
  void SetMaterial(const cColor3D *m, bool) override { calls.push_back("material " + std::to_string(int(m->r))); }
  void SetFrontFaceCW(bool cw) override { calls.push_back(cw ? "cw" : "ccw"); }
  void SetTexGenPlanes(const float *s, const float *t) override
  {
    if (s && t)
      planes.push_back({s[0], s[1], s[2], s[3], t[0], t[1], t[2], t[3]});
  }
  std::vector<std::array<float, 8>> planes; // s then t of each SetTexGenPlanes
  void TexCoord(double, double) override {}
  static std::string Text(double v)
  {
    char b[16];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
  }
  std::vector<std::string> Kinds() const
  {
    std::vector<std::string> out;
    for (const auto &p : primitives)
      out.push_back(p.kind);
    return out;
  }

private:
  std::array<float, 3> normal3{};
};

// Draws the element into a recording trap in a drawing mode and pass.
struct cRecorded {
  cRecordingTrap trap;
  explicit cRecorded(cAtom &element, int32_t mode = 6, int32_t pass = 0)
  {
    cGlTrapCall *previousTrap = CurrentTrap;
    const int32_t previousMode = CurrentDrawMode;
    CurrentTrap = &trap;
    CurrentDrawMode = mode;
    TransparencyPass = pass;
    element.Draw(0);
    TransparencyPass = 0;
    CurrentTrap = previousTrap;
    CurrentDrawMode = previousMode;
  }
};

std::vector<std::array<float, 3>> gPoints;
bool CollectPoint(float x, float y, float z, uint32_t)
{
  gPoints.push_back({x, y, z});
  return false;
}
// The snap points the element gives a pick context.
std::vector<std::array<float, 3>> SnapPoints(cAtom &element)
{
  gPoints.clear();
  cGlProjection unit;
  cPickScope scope(0, 0, CollectPoint, &unit);
  element.EnumPoints();
  return gPoints;
}

const char *kDefinitions = R"(
Shape = {
  OnSize = function(e, s) return s end,
  OnModify = function(e) return 0 end,
  OnDraw = function(o, s)
    local kind = o:get('kind', 'box')
    if kind == 'box' then o:scale(s) o:drawPara('z')
    elseif kind == 'cylinder' then o:scale(s.x, s.y / 2, s.z / 2) o:trans(0, 0, 0) o:drawCylinder('c')
    elseif kind == 'prism' then
      local a = o:arrayXY({0, 0, 2, 0, 2, 1, 1, 2, 0, 1})
      o:drawPrism(a, 'lc', s.z)
    end
  end,
}
Words = { OnDraw = function(o, s) body(o, s) end }
Broken = { OnDraw = function(o, s) o:drawPara('x') error('the drawing is broken') end }
NoDraw = { OnSize = function(e, s) return 7 end }
Attract = { OnAttract = function(e, s) return {{0, 0, 0}, Vec3(s.x, s.y, s.z)} end, OnDraw = function(o) o:drawPara('x') end }
Edited = {
  OnModify = function(e) return answer end,
  OnDraw = function(o) o:transX(o:get('x', 0)) o:drawPara('x') end,
}
)";

class LuaDraw3D : public ScriptFixture {
protected:
  void SetUp() override
  {
    scriptedtest::RegisterDrawRecordKinds();
    ScriptFixture::SetUp();
    previousFolder = ProgramFolder();
    folder = fs::path(MDLT_TEST_BINARY_DIR) / ("lua3d-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder / "defs");
    SetProgramFolder(folder.string());
    Write("defs/shapes.LUA", kDefinitions);
  }
  void TearDown() override
  {
    SetProgramFolder(previousFolder);
    ScriptFixture::TearDown();
  }
  void Write(const std::string &name, const std::string &text)
  {
    std::ofstream(folder / name) << text;
    ClearModuleCache();
  }
  // An element of the fixture's state, made by Atom('LUA3D', ...) and placed by a Mat3 expression.
  cAtomLua3D *Make(const std::string &type, const std::string &placement = "Mat3()")
  {
    lua_State *L = lua.State();
    const std::string chunk = "local e = Atom('LUA3D', 'defs/shapes', '" + type + "') e:setMatrix(" + placement + ") return e";
    EXPECT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << lua_tostring(L, -1);
    auto *e = dynamic_cast<cAtomLua3D *>(LuaToAtom(L, -1));
    lua_settop(L, 0);
    return e;
  }
  // An element of type Words whose OnDraw runs `body` (o and s in scope), compiled after `prepare`.
  cAtomLua3D *Words(const std::string &body, const std::string &placement = "Mat3()",
                    const std::function<void(cAtomLua3D &)> &prepare = {})
  {
    Write("defs/body.LUA", "function body(o, s) " + body + " end");
    Write("defs/words.LUA", std::string(kDefinitions) +
                                "\nWords.OnDraw = function(o, s) o:include('defs/body') body(o, s) end\n");
    cAtomLua3D *e = Make("Words", placement);
    e->definitionFile = "defs/words";
    if (prepare)
      prepare(*e);
    LuaClearLastError();
    e->Compile();
    return e;
  }
  fs::path folder;
  std::string previousFolder;
};

// ---- the program the drawing functions record ---------------------------------------------------------

TEST_F(LuaDraw3D, DrawingFunctionsRecordTheirWords)
{
  struct Case {
    const char *body;
    std::vector<uint32_t> words;
  };
  const Case cases[] = {
      {"o:scale(2)", {11, W(2), W(2), W(2)}},
      {"o:scale(Vec3(1, 2, 3))", {11, W(1), W(2), W(3)}},
      {"o:scale(1, 2, 3)", {11, W(1), W(2), W(3)}},
      {"o:trans(Vec3(1, 2, 3)) o:transZ(4)", {7, W(1), W(2), W(3), 10, W(4)}},
      {"o:rotX(180) o:rot(Vec3(0, 0, 1), 90)", {16, W(float(M_PI)), 15, W(0), W(0), W(1), W(float(M_PI / 2))}},
      {"o:push() o:pop() o:popMul() o:reset() o:flipNormal()", {3, 4, 5, 6, 2}},
      {"o:drawPara('y') o:drawPara('X') o:drawCylinder('c') o:drawCylinder('')", {24, 2, 24, 1, 26, 3, 26, 0}},
      {"o:useColor(0)", {23, 0}},
      // The odd seventh number is ignored; the id is the opcode's index.
      {"o:push() local a = o:arrayXY({0, 0, 1, 0, 1, 1, 0}) o:drawPolygon(a) o:drawPrism(a, 'l', 2)",
       {3, 19, 3, W(0), W(0), W(1), W(0), W(1), W(1), 25, 1, 27, 1, 1, W(2)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    cAtomLua3D *e = Words(c.body);
    EXPECT_EQ(LuaLastError(), "");
    EXPECT_EQ(e->program, c.words);
  }
}

TEST_F(LuaDraw3D, DrawingFunctionsRefuseBadArgumentsAndKeepWhatWasRecorded)
{
  struct Case {
    const char *body;
    const char *error;
  };
  const Case cases[] = {
      {"o:trans(1, 2)", "Invalid argument count"},
      {"o:rot(Vec3(0, 0, 1))", "rot : argument count!"},
      {"o:arrayXY({0, 0, 1, 0})", "arrayXY - Vertice count < 3"},
      {"local a = o:arrayXY({0, 0, 1, 0, 1, 1}) o:arrayGet(a, 4)", "arrayGet error"},
      // Point 0 and below name no point (they would read the words before the array).
      {"local a = o:arrayXY({0, 0, 1, 0, 1, 1}) o:arrayGet(a, 0)", "arrayGet error"},
      {"local a = o:arrayXY({0, 0, 1, 0, 1, 1}) o:arrayGet(a, -3)", "arrayGet error"},
      {"o:arrayXY({0, 0, 1, 0, 1, 1}) o:arrayGet(3, 1)", "arrayGet error"},
      {"o:drawPolygon(0)", "o:drawPolygon - bad array index"},
      {"o:drawCylinder()", "Invalid arguments"},
      {"local a = o:arrayXY({0, 0, 1, 0, 1, 1}) o:drawPrism(a, 'l', 0)", "drawPrism - h too small"},
      {"o:arrayXY({0, 0, 1, 0, 1, 1}) o:drawPrism(3, 'l', 1)", "drawPrism - invalid array id"},
      {"o:useColor(3)", "Bad color identifier"},
      {"o:useColor(-1)", "Bad color identifier"},
      {"o:get('decimal')", "Unhandled type"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    cAtomLua3D *e = Words(std::string("o:drawPara('x') ") + c.body, "Mat3()", [](cAtomLua3D &e) {
      e.colourStock.resize(2);
      e.variables["decimal"] = "N1.5";
    });
    EXPECT_NE(LuaLastError().find(c.error), std::string::npos) << LuaLastError();
    // What was recorded before the error is the program: the box, and the array when there is one.
    const std::vector<uint32_t> head = {24, 1};
    ASSERT_GE(e->program.size(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(e->program.begin(), e->program.begin() + 2), head);
    EXPECT_TRUE(e->program.size() == 2 || (e->program.size() == 10 && e->program[2] == 19)) << e->program.size();
  }
}

TEST_F(LuaDraw3D, GetReadsTheElementsVariables)
{
  cAtomLua3D *e = Words(
      "r = {o:get('s'), o:get('t'), o:get('f'), o:get('n'), o:get('v').z, o:get('missing', 5), o:get('missing')}"
      " assert(r[1] == 'text' and r[2] == true and r[3] == false)"
      " assert(math.abs(r[4] - 3.141593) < 1e-6 and r[5] == 3 and r[6] == 5 and r[7] == nil) o:drawPara('z')",
      "Mat3()", [](cAtomLua3D &e) {
        e.variables = {{"s", "$text"}, {"t", "B"}, {"f", "b"}, {"n", "n40490fdb"}, {"v", "v3f800000,40000000,40400000,00070002"}};
      });
  EXPECT_EQ(LuaLastError(), "");
  EXPECT_EQ(e->program, (std::vector<uint32_t>{24, 3}));
}

// ---- the replay -------------------------------------------------------------------------------------

TEST_F(LuaDraw3D, ReplayFollowsTheMatrixInstructions)
{
  struct Case {
    const char *body, *same;
  };
  const Case cases[] = {
      {"o:rot(Vec3(0, 0, 1), 90) o:drawPara('x')", "o:rotZ(90) o:drawPara('x')"},
      // A seventeenth push is ignored; so is a pop on an empty stack.
      {"for i = 1, 17 do o:transX(1) o:push() end for i = 1, 16 do o:pop() end o:drawPara('x')",
       "o:transX(1) o:drawPara('x')"},
      {"o:pop() o:transX(2) o:drawPara('x')", "o:transX(2) o:drawPara('x')"},
      // popMul on an empty stack changes nothing (it would square the matrix).
      {"o:scale(2) o:transX(1) o:popMul() o:drawPara('x')", "o:scale(2) o:transX(1) o:drawPara('x')"},
      // popMul applies the matrix since the push first, then the one pushed.
      {"o:transX(1) o:push() o:scale(2) o:popMul() o:drawPara('x')", "o:scale(2) o:transX(3) o:drawPara('x')"},
      {"o:transX(5) o:reset() o:trans(0, 1, 0) o:drawPara('x')", "o:transY(1) o:drawPara('x')"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    cAtomLua3D *a = Words(c.body, "Mat3():scale(2, 3, 4):translate(1, 1, 1)");
    cAtomLua3D *b = Words(c.same, "Mat3():scale(2, 3, 4):translate(1, 1, 1)");
    cRecorded ra(*a), rb(*b);
    ASSERT_EQ(ra.trap.primitives.size(), 6u);
    ASSERT_EQ(rb.trap.primitives.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
      for (size_t v = 0; v < 4; ++v)
        for (size_t k = 0; k < 3; ++k)
          EXPECT_NEAR(ra.trap.primitives[i].vertices[v][k], rb.trap.primitives[i].vertices[v][k], 1e-5);
    EXPECT_EQ(ra.trap.stack.size(), 1u);
  }
  // The placement's scale is removed: the program draws in real units, here a unit cube at (1, 1, 1).
  cAtomLua3D *e = Words("o:drawPara('x')", "Mat3():scale(2, 3, 4):translate(1, 1, 1)");
  cRecorded r(*e);
  ASSERT_EQ(r.trap.primitives.size(), 6u);
  EXPECT_NEAR(r.trap.primitives[1].vertices[2][0], 2.0, 1e-6);
  EXPECT_NEAR(r.trap.primitives[1].vertices[2][1], 2.0, 1e-6);
  EXPECT_NEAR(r.trap.primitives[1].vertices[2][2], 2.0, 1e-6);
}

TEST_F(LuaDraw3D, ReplayDrawsItsPrimitivesByModeAndPass)
{
  cAtomLua3D *prism = Words("local a = o:arrayXY({0, 0, 1, 0, 0, 1}) o:drawPrism(a, '', 1)");
  EXPECT_EQ(cRecorded(*prism).trap.Kinds(), (std::vector<std::string>{"polygon", "polygon"}));
  prism = Words("local a = o:arrayXY({0, 0, 1, 0, 0, 1}) o:drawPrism(a, 'l', 1)");
  EXPECT_EQ(cRecorded(*prism).trap.Kinds(), (std::vector<std::string>(3, "polygon")));
  prism = Words("local a = o:arrayXY({0, 0, 1, 0, 0, 1}) o:drawPrism(a, 'c', 1)");
  const cRecorded capped(*prism);
  EXPECT_EQ(capped.trap.Kinds(), (std::vector<std::string>{"polygon", "polygon", "contour", "contour"}));
  EXPECT_EQ(capped.trap.primitives[2].vertices.size(), 3u);

  // Modes 4 and 5 draw the extent box: the placement's width and depth, the extent's height.
  cAtomLua3D *shape = Make("Shape", "Mat3():scale(2, 3, 4)");
  shape->variables["kind"] = "$cylinder";
  shape->Compile();
  EXPECT_EQ(cRecorded(*shape).trap.Kinds()[0], "quads");
  for (int32_t mode : {4, 5}) {
    const cRecorded box(*shape, mode);
    ASSERT_EQ(box.trap.primitives.size(), 6u) << mode;
    double top = 0;
    for (const auto &p : box.trap.primitives)
      for (const auto &v : p.vertices)
        top = std::max(top, v[2]);
    EXPECT_NEAR(top, 4.0, 1e-5);
  }
  // A box sets its texture planes before faces 1, 3 and 5: the element's scale, and the sum of the
  // translation as their offset; the axis letter chooses which planes go to s and t.
  cAtomLua3D *planed = Words("o:trans(1, 2, 0) o:drawPara('x') o:drawPara('y')", "Mat3():scale(2, 3, 4)");
  const auto planes = cRecorded(*planed).trap.planes;
  const std::array<float, 4> X = {2, 0, 0, 3}, Y = {0, 3, 0, 3}, Z = {0, 0, 4, 3};
  auto pair = [](const std::array<float, 4> &s, const std::array<float, 4> &t) {
    return std::array<float, 8>{s[0], s[1], s[2], s[3], t[0], t[1], t[2], t[3]};
  };
  EXPECT_EQ(planes, (std::vector<std::array<float, 8>>{pair(Z, Y), pair(X, Z), pair(X, Y), pair(Y, Z), pair(Y, Y),
                                                       pair(Y, X)}));
  // Pass 2 skips boxes (they count as opaque).
  cAtomLua3D *box = Words("o:drawPara('z')");
  EXPECT_EQ(cRecorded(*box, 6, 2).trap.primitives.size(), 0u);
  EXPECT_EQ(cRecorded(*box, 6, 1).trap.primitives.size(), 6u);
}

TEST_F(LuaDraw3D, ReplayColoursMirroringAndFaults)
{
  cAtomLua3D *e = Words("o:useColor(1) o:flipNormal() o:drawPara('x') o:useColor(0)", "Mat3()", [](cAtomLua3D &e) {
    e.material.r = 10;
    e.colourStock.resize(1);
    e.colourStock[0].r = 20;
  });
  e->program.insert(e->program.begin(), {23, 7}); // beyond the stock: traced, the material kept
  cTraceCapture trace;
  const cRecorded r(*e);
  EXPECT_EQ(r.trap.calls, (std::vector<std::string>{"element " + std::to_string(e->serialNumber), "material 10",
                                                    "material 20", "cw", "material 10", "ccw"}));
  EXPECT_NE(trace.Text().find("bad color index"), std::string::npos);
  // An unknown word ends the replay with the matrix stack as it was.
  e->program = {24, 1, 99, 24, 1};
  const cRecorded faulty(*e);
  EXPECT_EQ(faulty.trap.primitives.size(), 6u);
  EXPECT_EQ(faulty.trap.stack.size(), 1u);
  EXPECT_NE(trace.Text().find("LUA3D - runtime error"), std::string::npos);
  // A prism naming no array draws nothing.
  e->program = {27, 0, 1, W(1)};
  EXPECT_EQ(cRecorded(*e).trap.primitives.size(), 0u);
}

// ---- solids -----------------------------------------------------------------------------------------

// The box, the 24-sided cylinder and the capped prism as the triangle capture (mode 11) receives
// them: the volumes of their closed forms, and admesh finds each closed and facing outward.
TEST_F(LuaDraw3D, SolidsAreClosedOutwardAndOfClosedFormSize)
{
  struct Case {
    const char *kind;
    const char *placement;
    double volume;
  };
  const double r = 0.5, length = 2;
  const Case cases[] = {
      {"box", "Mat3():scale(1.5, 2.5, 0.75)", 1.5 * 2.5 * 0.75},
      {"cylinder", "Mat3():scale(2, 1, 1):translate(0.5, 0, 0)", 12 * r * r * std::sin(2 * M_PI / 24) * length},
      // The outline (0,0) (2,0) (2,1) (1,2) (0,1): 3 square units, 0.5 high.
      {"prism", "Mat3():scale(1, 1, 0.5)", 3.0 * 0.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    cAtomLua3D *e = Make("Shape", c.placement);
    e->variables["kind"] = std::string("$") + c.kind;
    e->Compile();
    const std::vector<Tri> triangles = scriptedtest::CapturedTriangles(*e);
    ASSERT_FALSE(triangles.empty());
    EXPECT_NEAR(scriptedtest::SignedVolume(triangles), c.volume, 1e-4);
    if (!scriptedtest::HaveAdmesh())
      continue;
    const auto admesh = scriptedtest::Admesh(triangles, folder / (std::string(c.kind) + ".stl"));
    EXPECT_EQ(admesh.Value("Number of parts"), 1) << admesh.text;
    EXPECT_EQ(admesh.Value("Facets reversed"), 0) << admesh.text;
    EXPECT_EQ(admesh.Value("Backwards edges"), 0) << admesh.text;
    EXPECT_NEAR(admesh.Value("Volume"), c.volume, 1e-3) << admesh.text;
  }
}

// ---- the element ------------------------------------------------------------------------------------

TEST_F(LuaDraw3D, CompileKeepsTheLastProgramAndContainsPaths)
{
  cAtomLua3D *e = Make("Broken", "Mat3():scale(2, 2, 2)");
  EXPECT_TRUE(e->program.empty());
  e->Compile();
  EXPECT_EQ(e->program, (std::vector<uint32_t>{24, 1}));
  EXPECT_NE(LuaLastError().find("the drawing is broken"), std::string::npos);
  // No OnDraw, a missing table or a definition outside the program folder: the program stays.
  for (const char *change : {"NoDraw", "Missing", "../outside", "/etc/passwd"}) {
    SCOPED_TRACE(change);
    cAtomLua3D copy;
    copy.program = e->program;
    copy.m_matrix = e->m_matrix;
    copy.definitionFile = change[0] == 'N' || change[0] == 'M' ? "defs/shapes" : change;
    copy.typeName = change[0] == 'N' || change[0] == 'M' ? change : "Broken";
    copy.Compile();
    EXPECT_EQ(copy.program, e->program);
  }
  Write("outside.LUA", kDefinitions);
  cAtomLua3D outside;
  outside.definitionFile = "defs/../outside";
  outside.typeName = "Broken";
  outside.Compile();
  EXPECT_TRUE(outside.program.empty());
  // OnSize answering no Vec3 leaves the extent (1, 1, 1).
  cAtomLua3D sized;
  sized.definitionFile = "defs/shapes";
  sized.typeName = "NoDraw";
  sized.Compile();
  EXPECT_EQ(std::vector<float>(sized.extent, sized.extent + 3), (std::vector<float>{1, 1, 1}));
  // An element scaled later keeps its program and extent (scaling never compiles).
  cAtomLua3D *shape = Make("Shape", "Mat3():scale(2, 3, 4)");
  shape->Compile();
  const std::vector<uint32_t> before = shape->program;
  cMatrix3D twice;
  Matrix3DScale(twice, 2, 2, 2);
  shape->Transform3D(twice);
  EXPECT_EQ(shape->program, before);
  EXPECT_FLOAT_EQ(shape->extent[2], 1.0f);
}

// Compiles and edits run under the scripted events' budget; includes stay below the program folder.
TEST_F(LuaDraw3D, HostileDefinitionsStopAndKeepTheLastProgram)
{
  const cObj3DEventLimits saved = Obj3DEventLimits();
  Obj3DEventLimits() = {2'000'000, 200'000, 8ull << 20};
  Write("secret.LUA", "function body(o) o:drawPara('y') end");
  struct Case {
    const char *body, *error;
  };
  const Case cases[] = {
      {"while true do end", "more than 2 million instructions"},
      {"local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 1000) .. i end", "not enough memory"},
      {"o:include('../secret')", "below the program folder"},
      {"o:include('/etc/passwd')", "below the program folder"},
      // A drawing the budget stops is dropped whole, not kept as far as it got.
      {"o:drawPara('y') while true do end", "more than 2 million instructions"},
      {"o:drawPara('y') local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 1000) .. i end", "not enough memory"},
      // The recorded words count: 2,000 arrays of 2,000 points are 32 MB of program.
      {"local t = {} for i = 1, 4000 do t[i] = i end for k = 1, 2000 do o:arrayXY(t) end", "not enough memory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    cAtomLua3D *e = Words("o:drawPara('x')");
    ASSERT_EQ(e->program, (std::vector<uint32_t>{24, 1}));
    Write("defs/body.LUA", std::string("function body(o, s) ") + c.body + " end");
    LuaClearLastError();
    e->Compile();
    EXPECT_NE(LuaLastError().find(c.error), std::string::npos) << LuaLastError();
    EXPECT_EQ(e->program, (std::vector<uint32_t>{24, 1}));
  }
  // An edit whose OnModify never ends answers unchanged.
  Write("defs/shapes.LUA", std::string(kDefinitions) + "\nEdited.OnModify = function() while true do end end\n");
  cAtomLua3D *edited = Make("Edited");
  EXPECT_EQ(edited->Edit(nullptr, nullptr), 0);
  Obj3DEventLimits() = saved;
}

// A draw finds the arrays it names without walking the program from its start again, at the
// compile and at each replay.
TEST_F(LuaDraw3D, ArraysAreFoundWithoutWalkingTheProgramAgain)
{
  const int kArrays = 400;
  const uint64_t before = Lua3DInstructionsDecoded();
  cAtomLua3D *e = Words("for i = 1, " + std::to_string(kArrays) +
                        " do local a = o:arrayXY({i, 0, i + 1, 0, i + 1, 1}) o:drawPolygon(a) o:drawPrism(a, 'l', 1)"
                        " o:arrayGet(a, 2) end");
  EXPECT_EQ(LuaLastError(), "");
  ASSERT_EQ(e->program.size(), size_t(kArrays) * (8 + 2 + 4));
  const uint64_t instructions = 3 * kArrays;
  EXPECT_LE(Lua3DInstructionsDecoded() - before, 2 * instructions);
  const uint64_t compiled = Lua3DInstructionsDecoded();
  cRecorded drawn(*e);
  EXPECT_LE(Lua3DInstructionsDecoded() - compiled, 2 * instructions);
  // Every polygon and every prism side drawn from its own array.
  ASSERT_EQ(drawn.trap.primitives.size(), size_t(kArrays) * 4);
  EXPECT_FLOAT_EQ(float(drawn.trap.primitives[4 * (kArrays - 1)].vertices[0][0]), float(kArrays));
  // An id further on than its draw (no compile records one) is still found.
  cAtomLua3D ahead;
  ahead.program = {25, 2, 19, 3, W(0), W(0), W(1), W(0), W(1), W(1)};
  EXPECT_EQ(cRecorded(ahead).trap.Kinds().size(), 1u);
}

// A compile started while another records (a definition that loads or edits a drawn element)
// records into its own context and gives the outer one back untouched.
TEST_F(LuaDraw3D, NestedCompilesRecordIntoTheirOwnContexts)
{
  cAtomLua3D *outer = Make("Shape");
  cAtomLua3D *inner = Make("Shape", "Mat3():scale(2, 2, 2)");
  {
    cLuaDraw context(outer);
    context.words = {3};
    EXPECT_EQ(CurrentLuaDraw(), &context);
    inner->Compile();
    EXPECT_EQ(CurrentLuaDraw(), &context);
    EXPECT_EQ(LuaDrawStackDepth(), 1u);
    EXPECT_EQ(context.words, (std::vector<uint32_t>{3}));
  }
  EXPECT_EQ(CurrentLuaDraw(), nullptr);
  EXPECT_EQ(LuaDrawStackDepth(), 0u);
  EXPECT_EQ(inner->program, (std::vector<uint32_t>{11, W(2), W(2), W(2), 24, 3}));
  EXPECT_TRUE(outer->program.empty());
}

TEST_F(LuaDraw3D, EditRecompilesOnANonZeroAnswer)
{
  cAtomLua3D *e = Make("Edited");
  e->Compile();
  EXPECT_TRUE(e->CanModify(0, 0));
  EXPECT_EQ(e->program, (std::vector<uint32_t>{8, W(0), 24, 1}));
  e->variables["x"] = "n40000000"; // 2
  struct Case {
    const char *answer;
    int32_t result;
    float x;
  };
  const Case cases[] = {{"0", 0, 0}, {"nil", 0, 0}, {"'yes'", 0, 0}, {"1.5", 0, 0}, {"{}", 0, 0}, {"1", 1, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    Write("defs/shapes.LUA", std::string(kDefinitions) + "\nanswer = " + c.answer + "\n");
    EXPECT_EQ(e->Edit(nullptr, nullptr), c.result);
    EXPECT_EQ(e->program[1], W(c.x));
  }
  // A definition without the table, or without OnModify: unchanged.
  e->typeName = "Missing";
  EXPECT_EQ(e->Edit(nullptr, nullptr), 0);
  e->typeName = "Broken";
  EXPECT_EQ(e->Edit(nullptr, nullptr), 0);
  // Only a definition table with OnModify answers CanModify.
  cAtomLua3D *broken = Make("Broken");
  broken->Compile();
  EXPECT_FALSE(broken->CanModify(0, 0));
}

TEST_F(LuaDraw3D, ScriptsMakeElementsAndReachTheirColourStock)
{
  EXPECT_EQ(Run(std::string(kLuaTestPreamble) +
                "local e = Atom('LUA3D', 'defs/shapes', 'Shape') assert(e)"
                " expectError(function() Atom('LUA3D') end, 'bad argument')"),
            "");
  cAtomLua3D *e = Make("Shape");
  EXPECT_TRUE(e->program.empty()); // nothing runs until a compile
  e->colourStock.resize(2);
  lua_State *L = lua.State();
  LuaPushAtom(L, e);
  lua_setglobal(L, "e");
  EXPECT_EQ(Run("e:setColor(2, Color(1, 0, 0)) e:setColor(5, Color(0, 1, 0)) assert(e:getColor(2))"), "");
  EXPECT_EQ(e->colourStock[1].r, 255);
  EXPECT_EQ(e->colourStock[0].r, 128);
  EXPECT_EQ(e->material.g, 255); // beyond the stock: the element colour
  EXPECT_EQ(e->material.r, 0);
  EXPECT_EQ(&e->GetStockColor(0), &e->material);
  EXPECT_EQ(&e->GetStockColor(3), &e->material);
  EXPECT_EQ(&e->GetStockColor(1), &e->colourStock[0]);
}

TEST_F(LuaDraw3D, SnapPointsAndExtent)
{
  cAtomLua3D *e = Make("Attract", "Mat3():scale(2, 4, 1):translate(1, 0, 0)");
  e->Compile();
  // The attractors are given in real units.
  const auto points = SnapPoints(*e);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_NEAR(points[1][0], 3, 1e-5);
  EXPECT_NEAR(points[1][1], 4, 1e-5);
  cAtomLua3D *box = Make("Shape", "Mat3():scale(2, 4, 1)");
  box->Compile();
  const auto corners = SnapPoints(*box);
  ASSERT_EQ(corners.size(), 8u);
  EXPECT_NEAR(corners[7][0], 2, 1e-5);
  EXPECT_NEAR(corners[7][1], 4, 1e-5);
  cBoundBox3D extent;
  box->ExtentPoints(nullptr, extent);
  EXPECT_NEAR(extent.maxY, 4, 1e-5);
}

// A selected element snaps to the vertices it draws, as world points whatever the camera the view
// snaps under: the pick context captures that camera and the attraction mode carries what is drawn
// back to world through it.
TEST_F(LuaDraw3D, ASelectedElementSnapsToItsDrawnVerticesUnderTheViewsCamera)
{
  std::string error;
  std::unique_ptr<mdlt::cHeadlessGl> gl = mdlt::cHeadlessGl::Create({}, &error);
  ASSERT_TRUE(gl && gl->MakeCurrent()) << error;
  RegisterOglDrawModes();
  cAtomLua3D *box = Make("Shape", "Mat3():scale(2, 4, 1):translate(10, 0, 0)");
  box->Compile();
  box->Select(true);
  const int32_t mode = CurrentDrawMode;
  for (bool underCamera : {false, true}) {
    SCOPED_TRACE(underCamera ? "under a camera" : "under no camera");
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (underCamera) {
      glRotated(30, 1, 0, 0);
      glRotated(-40, 0, 1, 0);
      glTranslated(-20, -30, -200);
    }
    gPoints.clear();
    {
      cPickScope pick(0, 0, CollectPoint);
      ASSERT_TRUE(pick.Open());
      SetPickElement(box);
      box->EnumPoints();
      SetPickElement(nullptr);
    }
    EXPECT_EQ(CurrentDrawMode, mode) << "the drawing mode is given back";
    ASSERT_FALSE(gPoints.empty());
    size_t off = 0;
    bool farCorner = false;
    for (const auto &p : gPoints) {
      off += p[0] < 10 - 1e-3 || p[0] > 12 + 1e-3 || p[1] < -1e-3 || p[1] > 4 + 1e-3 || p[2] < -1e-3 || p[2] > 1 + 1e-3;
      farCorner |= std::fabs(p[0] - 12) < 1e-3 && std::fabs(p[1] - 4) < 1e-3 && std::fabs(p[2] - 1) < 1e-3;
    }
    EXPECT_EQ(off, 0u) << "points outside the element's box";
    EXPECT_TRUE(farCorner);
  }
  glLoadIdentity();
}

TEST_F(LuaDraw3D, RecordRoundTripAndLimits)
{
  cAtomLua3D *e = Make("Shape", "Mat3():scale(2, 3, 4)");
  e->variables = {{"kind", "$prism"}};
  e->colourStock.resize(3);
  e->colourStock[2].r = 77;
  e->typeName = "Shape";
  const std::vector<uint8_t> record = scriptedtest::SavedBytes(*e);
  if (const char *seeds = std::getenv("MDLT_WRITE_SEEDS"))
    std::ofstream(fs::path(seeds) / "seed-lua3d", std::ios::binary)
        .write(reinterpret_cast<const char *>(record.data()), std::streamsize(record.size()));
  cAtomLua3D back;
  ASSERT_TRUE(scriptedtest::ReadRecord(record.data(), record.size(), back));
  EXPECT_EQ(back.variables, e->variables);
  EXPECT_EQ(back.colourStock.size(), 3u);
  EXPECT_EQ(back.colourStock[2].r, 77);
  EXPECT_FALSE(back.program.empty()); // loading compiles
  EXPECT_TRUE(back.CanModify(0, 0));
  // A type name of 80 characters keeps 63.
  e->typeName = std::string(80, 'T');
  const std::vector<uint8_t> longName = scriptedtest::SavedBytes(*e);
  ASSERT_TRUE(scriptedtest::ReadRecord(longName.data(), longName.size(), back));
  EXPECT_EQ(back.typeName, std::string(63, 'T'));
  // Counts beyond the bytes left fail before anything is allocated.
  cMemArc arc;
  e->typeName = "Shape";
  e->variables.clear();
  e->colourStock.clear();
  ASSERT_TRUE(e->Save(arc));
  std::vector<uint8_t> bytes(arc.Data(), arc.Data() + arc.Size());
  for (size_t countAt : {bytes.size() - 8, bytes.size() - 4}) {
    std::vector<uint8_t> changed = bytes;
    const int32_t huge = 0x7fffffff;
    std::memcpy(changed.data() + countAt, &huge, 4);
    EXPECT_FALSE(scriptedtest::ReadRecord(changed.data(), changed.size(), back));
  }
  std::vector<uint8_t> marker = bytes;
  marker[bytes.size() - 8 - 6 - 12 - 4 - 1] ^= 1; // the marker byte before flags and names
  EXPECT_FALSE(scriptedtest::ReadRecord(marker.data(), marker.size(), back));
  for (size_t cut = 0; cut < record.size(); cut += 7)
    scriptedtest::CheckDrawRecord(record.data(), cut);
}

// ---- LGROUP3D -----------------------------------------------------------------------------------------

// A module whose object fills the main list with two boxes (corner, size), the auxiliary list with
// another, and notes the width of the first child when OnTransfo runs.
const char *kGroupModule = R"(
return {
  rack = {
    OnTransfo = function(e)
      local list = e:getAtomList()
      local first = list:listHead()
      if first then local lo, hi = first:getBBox() e:set('seen', hi[1] - lo[1]) e:set('calls', (e:get('calls', 0)) + 1) return end
      local size = e:getSize()
      list:listAddTail(Atom('BOX3D', {0, 0, 0}, {size.x / 2, size.y, size.z}))
      list:listAddTail(Atom('BOX3D', {size.x / 2, 0, 0}, {size.x / 2, size.y, size.z}))
      e:getAuxList():listAddTail(Atom('BOX3D'))
    end,
    CanModify = function(e) return flag end,
    OnModify = function(e) return 1 end,
  },
}
)";

class LuaGroup3D : public LuaDraw3D {
protected:
  void SetUp() override
  {
    LuaDraw3D::SetUp();
    Write("defs/rack.LUA", kGroupModule);
  }
  cAtomLuaGroup3D *MakeGroup(const std::string &arguments = ", 'defs/rack', 'rack'")
  {
    lua_State *L = lua.State();
    EXPECT_EQ(luaL_dostring(L, ("local e = Atom('LGROUP3D'" + arguments + ") e:refresh() return e").c_str()), LUA_OK)
        << lua_tostring(L, -1);
    auto *e = dynamic_cast<cAtomLuaGroup3D *>(LuaToAtom(L, -1));
    lua_settop(L, 0);
    EXPECT_EQ(LuaLastError(), "");
    return e;
  }
  std::string With(cAtom *e, const std::string &chunk)
  {
    LuaPushAtom(lua.State(), e);
    lua_setglobal(lua.State(), "e");
    return Run(std::string(kLuaTestPreamble) + chunk);
  }
};

TEST_F(LuaGroup3D, AtomFormsAndMethods)
{
  EXPECT_EQ(LuaGroup3DMethodCount(), 14u);
  for (size_t i = 1; i < LuaGroup3DMethodCount(); ++i)
    EXPECT_LT(std::strcmp(LuaGroup3DMethodName(i - 1), LuaGroup3DMethodName(i)), 0);
  const char *checks[] = {
      "assert(Atom('LGROUP3D'):getFileName() == '')",
      "expectError(function() Atom('LGROUP3D', 'a', 'b', Mat3(), 4) end, \"Atom('LGROUP3D',...) - Invalid parameters\")",
      "local e = Atom('LGROUP3D', 'defs/rack', 'rack', Mat3():scale(2, 3, 4)) local s = e:getSize()"
      " assert(s.x == 2 and s.y == 3 and s.z == 4, 'the scale moves into the size')"
      " assert(near(e:getMatrixScale().x, 1))",
      "local e = Atom('LGROUP3D', 'defs/rack', 'rack') assert(e:getTypeName() == 'rack' and e:getFileName() == 'defs/rack')",
      "local e = Atom('LGROUP3D') e:setFlags('tca') assert(e:getFlags() == 'act', e:getFlags())"
      " e:setFlags('') assert(e:getFlags() == '')",
      "local e = Atom('LGROUP3D') e:setSize({1, 2}) assert(e:getSize().z == 0)",
      "local e = Atom('LGROUP3D') e:set('k', 'v') assert(e:get('k') == 'v' and e:get('none', 3) == 3)",
      "local e = Atom('LGROUP3D', 'defs/rack', 'rack') e:setSize(Vec3(2, 1, 1)) e:refresh()"
      " local n = 0 for c in e:list() do n = n + 1 end assert(n == 2, n)",
  };
  for (const char *check : checks)
    EXPECT_EQ(Run(std::string(kLuaTestPreamble) + check), "") << check;
  cAtomLuaGroup3D *e = MakeGroup(", 'defs/rack', 'rack', Mat3():translate(1, 2, 3)");
  EXPECT_EQ(e->m_matrix.m[12], 1);
  With(e, "e:setFlags('tca')");
  EXPECT_EQ(e->groupFlags, 11u);
  // The lists are the element's own: scripts can neither delete them nor link them elsewhere.
  EXPECT_TRUE(IsAtomHeld(&e->mainList));
  EXPECT_TRUE(IsAtomHeld(&e->auxList));
}

// A scale (2, 1, 1) leaves unit axes and doubles the size; OnTransfo sees the children before
// they are stretched, or after with flag t.
TEST_F(LuaGroup3D, ScaleMovesIntoTheSizeAroundTheEvent)
{
  for (const bool first : {false, true}) {
    SCOPED_TRACE(first);
    cAtomLuaGroup3D *e = MakeGroup();
    ASSERT_EQ(e->mainList.Count(), 2);
    if (first)
      e->groupFlags |= cAtomLuaGroup3D::kFlagScaleFirst;
    cBoundBox3D child;
    e->mainList.First()->ExtentPoints(nullptr, child);
    const double width = child.maxX - child.minX;
    cMatrix3D scale;
    Matrix3DScale(scale, 2, 1, 1);
    LuaClearLastError();
    e->Transform3D(scale);
    EXPECT_EQ(LuaLastError(), "");
    EXPECT_TRUE(Matrix3DHasUnitAxes(e->m_matrix));
    EXPECT_FLOAT_EQ(e->size[0], 2);
    EXPECT_EQ(With(e, "return e:get('seen')"), "");
    char expected[64];
    std::snprintf(expected, sizeof expected, "assert(near(e:get('seen'), %.6f), tostring(e:get('seen')))", first ? 2 * width : width);
    EXPECT_EQ(With(e, expected), "");
    cBoundBox3D box;
    e->ExtentPoints(nullptr, box);
    EXPECT_NEAR(box.maxX - box.minX, 2, 1e-5);
    // A move calls no event.
    const std::string calls = e->variables["calls"];
    cMatrix3D move;
    Matrix3DTranslate(move, 5, 0, 0);
    e->Transform3D(move);
    EXPECT_EQ(e->variables["calls"], calls);
  }
}

TEST_F(LuaGroup3D, DrawingHighlightSnapAndExtent)
{
  cAtomLuaGroup3D *e = MakeGroup(", 'defs/rack', 'rack', Mat3():translate(10, 0, 0)");
  const int32_t second = e->mainList.First()->next->serialNumber;
  With(e, "e:superSelectUID(" + std::to_string(second) + ")");
  const cRecorded selection(*e, 4);
  std::vector<std::string> sequence;
  for (const std::string &call : selection.trap.calls)
    if (call.rfind("color", 0) == 0 || call.rfind("element", 0) == 0)
      sequence.push_back(call);
  // Green before the second child, the selection colour again after it.
  EXPECT_EQ(sequence, (std::vector<std::string>{"element " + std::to_string(e->mainList.First()->serialNumber),
                                                "color 0.2 1.0 0.3", "element " + std::to_string(second),
                                                "color 0.8 0.3 0.2"}));
  // Snap: the children's points; with flag a the corners of their box; empty, the size box.
  EXPECT_EQ(SnapPoints(*e).size(), 16u);
  e->groupFlags = cAtomLuaGroup3D::kFlagBoxSnap;
  const auto corners = SnapPoints(*e);
  ASSERT_EQ(corners.size(), 8u);
  EXPECT_NEAR(corners[7][0], 11, 1e-5);
  cAtomLuaGroup3D *empty = MakeGroup(", '', 'rack', Mat3():scale(3, 1, 1)");
  EXPECT_EQ(empty->mainList.Count(), 0); // an empty module path runs nothing
  const auto box = SnapPoints(*empty);
  ASSERT_EQ(box.size(), 8u);
  EXPECT_NEAR(box[7][0], 3, 1e-5);
  cBoundBox3D extent;
  empty->ExtentPoints(nullptr, extent);
  EXPECT_NEAR(extent.maxX, 3, 1e-5);
  // Flag b measures the size box even with children.
  e->groupFlags = cAtomLuaGroup3D::kFlagSizeBox;
  e->size[0] = 4;
  cBoundBox3D sized;
  e->ExtentPoints(nullptr, sized);
  EXPECT_NEAR(sized.maxX, 14, 1e-5);
}

// On screen the selection drawing's trap passes no colour on: the highlighted child still shows
// green, and the children after it in the selection colour again.
TEST_F(LuaGroup3D, TheHighlightedChildShowsGreenInTheSelectionDrawing)
{
  std::string error;
  std::unique_ptr<mdlt::cHeadlessGl> gl = mdlt::cHeadlessGl::Create({64, 64, 0, false, 0}, &error);
  ASSERT_TRUE(gl && gl->MakeCurrent()) << error;
  RegisterOglDrawModes();
  cAtomLuaGroup3D *e = MakeGroup();
  // A third child, behind the highlighted one in the list: (0, 1.2, 0) to (1, 1.4, 1).
  With(e, "e:getAtomList():listAddTail(Atom('BOX3D', {0, 1.2, 0}, {1, 0.2, 1}))");
  ASSERT_EQ(e->mainList.Count(), 3);
  With(e, "e:superSelectUID(" + std::to_string(e->mainList.First()->next->serialNumber) + ")");
  const int32_t mode = CurrentDrawMode;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1.6, 1.6, -1.6, 1.6, -5, 5);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(SetDrawMode(4));
  glColor3f(0.8f, 0.3f, 0.2f);
  e->Draw(0);
  SetDrawMode(mode);
  glFinish();
  const std::vector<uint8_t> pixels = gl->ReadPixelsRGBA();
  // The children are drawn as outlines: the red and green pixels of a world rectangle (20 pixels
  // a unit, the origin at pixel (32, 32)).
  struct Count {
    int red = 0, green = 0;
  };
  auto count = [&](double x0, double y0, double x1, double y1) {
    Count c;
    for (int y = int(32 + y0 * 20); y <= int(32 + y1 * 20); ++y)
      for (int x = int(32 + x0 * 20); x <= int(32 + x1 * 20); ++x) {
        const uint8_t *p = &pixels[(size_t(y) * 64 + size_t(x)) * 4];
        c.red += p[0] == 204 && p[1] == 76 && p[2] == 51;
        c.green += p[0] == 51 && p[1] == 255 && p[2] == 76;
      }
    return c;
  };
  const Count first = count(-0.2, 0.2, 0.2, 0.8), highlighted = count(0.8, 0.2, 1.2, 0.8),
              after = count(0.2, 1.3, 0.8, 1.5);
  EXPECT_GT(first.red, 0);
  EXPECT_EQ(first.green, 0) << "the first child in the selection colour";
  EXPECT_GT(highlighted.green, 0) << "the highlighted child in green";
  EXPECT_EQ(highlighted.red, 0);
  EXPECT_GT(after.red, 0) << "the selection colour again after it";
  EXPECT_EQ(after.green, 0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

TEST_F(LuaGroup3D, Convert2GroupPlacesClonesOfBothLists)
{
  cAtomLuaGroup3D *e = MakeGroup(", 'defs/rack', 'rack', Mat3():translate(0, 5, 0)");
  e->SetName("rack", false);
  ASSERT_EQ(With(e, "g = e:convert2group()"), "");
  lua_getglobal(lua.State(), "g");
  auto *group = dynamic_cast<cAtomList *>(LuaToAtom(lua.State(), -1));
  lua_pop(lua.State(), 1);
  ASSERT_TRUE(group);
  ASSERT_EQ(group->Count(), 3);
  EXPECT_TRUE(group->First()->IsList());
  EXPECT_STREQ(group->Name(), "RACK");
  cBoundBox3D box;
  group->First()->next->ExtentPoints(nullptr, box);
  EXPECT_NEAR(box.minY, 5, 1e-5);
  EXPECT_EQ(e->mainList.Count(), 2); // the element keeps its own
}

TEST_F(LuaGroup3D, ModifyEventsAndTheirPresence)
{
  cAtomLuaGroup3D *e = MakeGroup();
  struct Case {
    const char *flag;
    bool answer;
  };
  const std::string notBoolean =
      "Error in module 'defs/rack', object 'rack', event 'CanModify' : not a boolean return value.\n";
  for (const Case &c : {Case{"true", true}, Case{"false", false}, Case{"3", false}}) {
    Write("defs/rack.LUA", std::string("flag = ") + c.flag + "\n" + kGroupModule);
    cTraceCapture trace;
    EXPECT_EQ(e->CanModify(0, 0), c.answer) << c.flag;
    EXPECT_EQ(trace.Text().find(notBoolean) != std::string::npos, c.flag == std::string("3")) << trace.Text();
  }
  EXPECT_EQ(e->Edit(nullptr, nullptr), 1);
  {
    // An answer that is neither a number, a boolean nor nil fails the edit, by the event's name.
    Write("defs/rack.LUA", "return {rack = {CanModify = function(e) return true end, "
                           "OnModify = function(e) return {} end}}");
    cTraceCapture trace;
    EXPECT_EQ(e->Edit(nullptr, nullptr), 0);
    EXPECT_NE(trace.Text().find("Error in module 'defs/rack', object 'rack', event 'OnModify'.\n"), std::string::npos)
        << trace.Text();
  }
  // A failed lookup clears the modify byte: edits do nothing until debugging is switched on.
  Write("defs/rack.LUA", "return {rack = {}}");
  EXPECT_FALSE(e->CanModify(0, 0));
  Write("defs/rack.LUA", kGroupModule);
  EXPECT_EQ(e->Edit(nullptr, nullptr), 0);
  SetLuaDebugEnabled(true);
  EXPECT_EQ(e->Edit(nullptr, nullptr), 1);
  SetLuaDebugEnabled(false);
}

TEST_F(LuaGroup3D, RecordMarkersListsAndLimits)
{
  cAtomLuaGroup3D *e = MakeGroup();
  e->variables["k"] = "$v";
  const std::vector<uint8_t> record = scriptedtest::SavedBytes(*e);
  if (const char *seeds = std::getenv("MDLT_WRITE_SEEDS"))
    std::ofstream(fs::path(seeds) / "seed-lgroup3d", std::ios::binary)
        .write(reinterpret_cast<const char *>(record.data()), std::streamsize(record.size()));
  cAtomLuaGroup3D back;
  ASSERT_TRUE(scriptedtest::ReadRecord(record.data(), record.size(), back));
  EXPECT_EQ(back.mainList.Count(), 2);
  EXPECT_EQ(back.auxList.Count(), 1);
  EXPECT_EQ(back.variables, e->variables);
  // Marker 100: one list, the auxiliary one empty.
  auto Build = [&](uint8_t marker, cAtom &list) {
    cMemArc arc;
    const int32_t none = 0;
    e->cAtomMat3D::Save(arc);
    arc.WriteValue(marker);
    arc.WriteValue(none);
    arc.Write(e->size, sizeof e->size);
    arc.WriteString("defs/rack");
    arc.WriteString("rack");
    list.Save(arc);
    arc.WriteValue(none);
    return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
  };
  const std::vector<uint8_t> old = Build(100, e->mainList);
  ASSERT_TRUE(scriptedtest::ReadRecord(old.data(), old.size(), back));
  EXPECT_EQ(back.mainList.Count(), 2);
  EXPECT_EQ(back.auxList.Count(), 0);
  const std::vector<uint8_t> wrongMarker = Build(102, e->mainList);
  EXPECT_FALSE(scriptedtest::ReadRecord(wrongMarker.data(), wrongMarker.size(), back));
  // Only a group record is a list: another element in its place fails the load.
  cAtom *child = e->mainList.First();
  const std::vector<uint8_t> notAList = Build(100, *child);
  EXPECT_FALSE(scriptedtest::ReadRecord(notAList.data(), notAList.size(), back));
  for (size_t cut = 0; cut < record.size(); cut += 13)
    scriptedtest::CheckDrawRecord(record.data(), cut);
  std::vector<uint8_t> changed = record;
  for (size_t at = 4; at < changed.size(); at += 17) {
    const uint8_t keep = changed[at];
    changed[at] = uint8_t(keep ^ 0x5A);
    scriptedtest::CheckDrawRecord(changed.data(), changed.size());
    changed[at] = keep;
  }
  for (const auto &entry : fs::directory_iterator(MDLT_SCRIPTED_DRAW_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    scriptedtest::CheckDrawRecord(bytes.data(), bytes.size());
  }
}

} // namespace
