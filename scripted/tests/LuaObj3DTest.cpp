// The scripted mesh element: its module protocol, building methods, shape commands and record.
#include "LuaObj3DBuilder.h"
#include "Obj3DRecordCheck.h"
#include "ProgramFolder.h"
#include "QtTestFixture.h"
#include "PythonOracle.h"
#include "ScriptTestSupport.h"
#include "ScriptedElements.h"
#include "SolidCheck.h"
#include "cAtomLuaObj3D.h"
#include "ElementTestSupport.h"
#include "cGlTrapCall.h"
#include "cMatrix3D.h"
#include "cMemArc.h"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using Tri = std::array<std::array<double, 3>, 3>;

// The triangles a face draws when shaded (negative kinds as their tessellated primitive).
std::vector<Tri> Triangles(const cAtomMulti3D &mesh)
{
  std::vector<Tri> out;
  auto P = [&](int32_t i) {
    const auto &v = mesh.vertices[size_t(i)];
    return std::array<double, 3>{v.x, v.y, v.z};
  };
  for (const cMultiFace3D &f : mesh.faces) {
    const auto &I = f.indices;
    const int kind = f.kind < 0 && f.kind != -9 ? -f.kind : f.kind;
    if (kind == 4)
      for (size_t j = 0; j + 2 < I.size(); j += 3)
        out.push_back({P(I[j]), P(I[j + 1]), P(I[j + 2])});
    else if (kind == 5)
      for (size_t j = 2; j < I.size(); ++j)
        out.push_back(j % 2 == 0 ? Tri{P(I[j - 2]), P(I[j - 1]), P(I[j])} : Tri{P(I[j - 1]), P(I[j - 2]), P(I[j])});
    else if (kind == 6 || kind == 9)
      for (size_t j = 2; j < I.size(); ++j)
        out.push_back({P(I[0]), P(I[j - 1]), P(I[j])});
    else if (kind == 7)
      for (size_t j = 0; j + 3 < I.size(); j += 4) {
        out.push_back({P(I[j]), P(I[j + 1]), P(I[j + 2])});
        out.push_back({P(I[j]), P(I[j + 2]), P(I[j + 3])});
      }
    else if (kind == 8)
      for (size_t j = 0; j + 3 < I.size(); j += 2) {
        out.push_back({P(I[j]), P(I[j + 1]), P(I[j + 3])});
        out.push_back({P(I[j]), P(I[j + 3]), P(I[j + 2])});
      }
  }
  return out;
}

double SignedVolume(const cAtomMulti3D &mesh)
{
  double v = 0;
  for (const Tri &t : Triangles(mesh)) {
    const auto &a = t[0], &b = t[1], &c = t[2];
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return v / 6;
}

double Area(const cAtomMulti3D &mesh)
{
  double area = 0;
  for (const Tri &t : Triangles(mesh)) {
    double u[3], w[3];
    for (int k = 0; k < 3; ++k)
      u[k] = t[1][k] - t[0][k], w[k] = t[2][k] - t[0][k];
    const double c[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    area += std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / 2;
  }
  return area;
}

class LuaObj3D : public ScriptFixture {
protected:
  void SetUp() override
  {
    InstallScriptedElements();
    ScriptFixture::SetUp();
    previousFolder = ProgramFolder();
    folder = fs::path(MDLT_TEST_BINARY_DIR) / ("lobj-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder / "fabric");
    fs::copy_file(fs::path(MDLT_SCRIPTED_TESTDATA) / "fabric" / "cadre.LUA", folder / "fabric" / "cadre.LUA");
    SetProgramFolder(folder.string());
    ClearModuleCache();
    // Smaller budgets, so that the hostile modules reach them quickly.
    savedLimits = Obj3DEventLimits();
    Obj3DEventLimits() = {2'000'000, 200'000, 8ull << 20};
  }
  void TearDown() override
  {
    Obj3DEventLimits() = savedLimits;
    SetProgramFolder(previousFolder);
    ScriptFixture::TearDown();
  }
  void WriteModule(const std::string &name, const std::string &text)
  {
    std::ofstream(folder / (name + ".LUA")) << text;
    ClearModuleCache();
  }
  // An element made by a script of the fixture's state, kept by the test.
  cAtomLuaObj3D *Make(const std::string &arguments)
  {
    lua_State *L = lua.State();
    EXPECT_EQ(luaL_dostring(L, ("return Atom('LOBJ3D'" + arguments + ")").c_str()), LUA_OK) << lua_tostring(L, -1);
    auto *e = dynamic_cast<cAtomLuaObj3D *>(LuaToAtom(L, -1));
    lua_settop(L, 0);
    return e;
  }
  // Runs a chunk with `e` as the global e; "" or the error.
  std::string With(cAtomLuaObj3D *e, const std::string &chunk)
  {
    lua_State *L = lua.State();
    LuaPushAtom(L, e);
    lua_setglobal(L, "e");
    return Run(std::string(kLuaTestPreamble) + chunk);
  }
  fs::path folder;
  std::string previousFolder;
  cObj3DEventLimits savedLimits;
};

TEST_F(LuaObj3D, MethodTableIsByteSortedAndComplete)
{
  EXPECT_EQ(Obj3DMethodCount(), 36u);
  EXPECT_TRUE(Obj3DMethodsSorted());
  cAtomLuaObj3D *e = Make("");
  EXPECT_EQ(With(e, "for _, m in ipairs({'Begin','End','readMatrix','getVertexAttractor','pd','pu','index','setFlags',"
                    "'getMatrix','call','setColor'}) do assert(type(e[m]) == 'function', m) end\n"
                    "expectError(function() return e.nope end, 'unknow method [ nope ] in context')\n"
                    "expectError(function() e.vertex(Atom('BOX3D'), 1, 2) end, 'Not an atom LOBJ3D')\n"
                    "expectError(function() e:call('get-file-name') end, 'unknow method [ get-file-name ] in context')"),
            "");
}

TEST_F(LuaObj3D, AtomTakesItsFourArgumentForms)
{
  EXPECT_EQ(Run("local a = Atom('LOBJ3D')\nassert(a:getFileName() == '' and a:getTypeName() == '')\n"
                "local b = Atom('LOBJ3D', Mat3():scale(2, 3, 4))\nassert(b:getSize().y == 3)\n"
                "local c = Atom('LOBJ3D', 'fabric/cadre', 'cadre')\nassert(c:getTypeName() == 'cadre')\n"
                "local d = Atom('LOBJ3D', 'fabric/cadre', 'cadre', Mat3():scale(2, 1, 1))\n"
                "assert(d:getSize().x == 2 and d:getNextIndex() == 1)"),
            "");
  EXPECT_NE(Run("Atom('LOBJ3D', 1, 2, 3, 4)").find("Atom('LOBJ3D',...) - Invalid parameters"), std::string::npos);
}

// The module, object, definition file and type names of the scripted kinds are strings only: a
// number is refused as for every other kind, not read as its text.
TEST_F(LuaObj3D, ConstructorNamesTakeNoNumbers)
{
  const struct {
    const char *call;
    int argument;
  } cases[] = {
      {"Atom('LOBJ3D', 1, 'cadre')", 2},
      {"Atom('LOBJ3D', 'fabric/cadre', 2, Mat3())", 3},
      {"Atom('LGROUP3D', 7, 'rack')", 2},
      {"Atom('LGROUP3D', 'defs/rack', 7)", 3},
      {"Atom('LUA3D', 5, 'Shape')", 2},
      {"Atom('LUA3D', 'defs/shapes', 3)", 3},
  };
  for (const auto &c : cases) {
    const std::string error = Run(c.call);
    EXPECT_NE(error.find("bad argument #" + std::to_string(c.argument)), std::string::npos) << c.call << ": " << error;
    EXPECT_NE(error.find("string expected, got number"), std::string::npos) << c.call << ": " << error;
  }
  EXPECT_EQ(Run("assert(Atom('LOBJ3D', 'fabric/cadre', 'cadre'):getTypeName() == 'cadre')\n"
                "assert(Atom('LUA3D', 'defs/shapes', 'Shape'):sn() == 39)"),
            "");
}

TEST_F(LuaObj3D, TheHandWrittenModuleBuildsRebuildsAtScaleAndEdits)
{
  cAtomLuaObj3D *e = Make(", 'fabric/cadre', 'cadre'");
  ASSERT_EQ(With(e, "e:refresh()"), "");
  EXPECT_EQ(LuaLastError(), "");
  ASSERT_GT(e->vertices.size(), 100u);
  EXPECT_TRUE(e->FacesComplete());
  EXPECT_EQ(e->colourStock.size(), 2u);
  EXPECT_EQ(e->variables.at("builds"), "N1");
  EXPECT_EQ(e->attractors.size(), 2u);
  // A scale rebuilds at the new size: the outer border keeps its 0.05 width.
  cMatrix3D twice;
  Matrix3DScale(twice, 2, 1, 1);
  e->Transform3D(twice);
  EXPECT_EQ(e->variables.at("builds"), "N2");
  EXPECT_FLOAT_EQ(e->size[0], 2);
  // Built at the new size, not stretched: the bevel keeps its 0.05 width, the frame is 2 wide.
  EXPECT_EQ(With(e, "assert(near(e:getVertex(2).x - e:getVertex(1).x, 0.05, 1e-5), e:getVertex(2).x)\n"
                    "local lo, hi = e:getBBox() assert(near(hi[1] - lo[1], 2, 1e-4), hi[1] - lo[1])"),
            "");
  // A move does not rebuild.
  cMatrix3D move;
  Matrix3DTranslate(move, 1, 0, 0);
  e->Transform3D(move);
  EXPECT_EQ(e->variables.at("builds"), "N2");
  EXPECT_TRUE(e->CanModify(0, 0));
  EXPECT_EQ(e->Edit(nullptr, nullptr), 1);
  EXPECT_EQ(e->variables.at("width"), "N0.07");
  EXPECT_EQ(e->variables.at("builds"), "N3");
}

// Each hostile module leaves the element with its last good mesh and says why.
TEST_F(LuaObj3D, HostileModulesKeepTheLastGoodMesh)
{
  struct Case {
    const char *name;
    const char *module;
    const char *event; // "T" rebuild, "C" CanModify, "M" OnModify
    const char *message;
  };
  const Case cases[] = {
      {"noreturn", "local x = 1", "T", ""},
      {"notable", "return 42", "T", ""},
      {"noobject", "return {other = {}}", "T", ""},
      {"noevent", "return {h = {}}", "T", ""},
      {"canmodifynil", "return {h = {CanModify = function(e) return nil end}}", "C", "CanModify - return a non boolean"},
      {"onmodifystring", "return {h = {OnModify = function(e) e:clear() return 'yes' end}}", "M",
       "boolean expected, got string"},
      {"midbuild", "return {h = {OnTransfo = function(e) e:clear() e:call('box') error('broken here') end}}", "T",
       "broken here - previous mesh kept"},
      {"endless", "return {h = {OnTransfo = function(e) e:clear() while true do end end}}", "T",
       "million instructions"},
      {"memorybomb", "return {h = {OnTransfo = function(e) local t = {} for i = 1, 1e9 do t[i] = {i, i, i} end end}}",
       "T", "not enough memory"},
      // Its load fills the event's bytes (kept by a global), leaving no room for the element's reference.
      {"fullatload",
       "filler = false\n"
       "local M = {h = {OnTransfo = function(e) e:clear() e:call('box') end}}\n"
       "local head\n"
       "pcall(function() while true do head = {head} end end)\n"
       "filler = head\n"
       "return M",
       "T", "not enough memory"},
      {"meshbomb",
       "return {h = {OnTransfo = function(e) e:clear() "
       "while true do e:call('cylinder', {0, 0, 0}, {0, 0, 1}, 1, 'tb', 100) end end}}",
       "T",
       "not enough memory"},
      {"millionindex",
       "return {h = {OnTransfo = function(e) e:clear() e:vertex(0,0,0) e:vertex(1,0,0) e:vertex(1,1,0) "
       "e:face('t', {1, 2, 1000000}) end}}",
       "T", ""},
      {"selfrefresh", "return {h = {OnTransfo = function(e) e:clear() e:refresh() end}}", "T",
       "already being rebuilt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteModule(c.name, c.module);
    cAtomLuaObj3D *e = Make(", 'fabric/cadre', 'cadre'");
    ASSERT_EQ(With(e, "e:refresh()"), "");
    const size_t vertices = e->vertices.size(), faces = e->faces.size();
    ASSERT_GT(faces, 0u);
    e->modulePath = c.name;
    e->objectName = "h";
    LuaClearLastError();
    if (c.event[0] == 'T')
      e->CallOnTransfo();
    else if (c.event[0] == 'C')
      EXPECT_FALSE(e->CanModify(0, 0));
    else
      EXPECT_EQ(e->Edit(nullptr, nullptr), 0);
    if (std::string(c.name) == "millionindex") {
      EXPECT_EQ(e->vertices.size(), 3u); // committed, the bad face dropped
      EXPECT_TRUE(e->faces.empty());
      continue;
    }
    EXPECT_EQ(e->vertices.size(), vertices);
    EXPECT_EQ(e->faces.size(), faces);
    EXPECT_NE(LuaLastError().find(c.message), std::string::npos) << LuaLastError();
  }
}

// A module stuck in a loop that makes no calls: the event counts its steps only once it has run
// long, and Escape typed meanwhile stops it there (the step bound set far off, a fall-back that
// ends the test within seconds); the element keeps its last good mesh and the next rebuild runs.
TEST_F(LuaObj3D, EscapeStopsAModuleStuckInALoop)
{
  struct cQt : mdlt::testing::QtTestFixture {
    using QtTestFixture::ProcessEvents;
    using QtTestFixture::SetUpTestSuite;
  };
  cQt::SetUpTestSuite();
  QWidget studio;
  WriteModule("stuck", "return {h = {OnTransfo = function(e) e:clear() while true do end end}}");
  cAtomLuaObj3D *e = Make(", 'fabric/cadre', 'cadre'");
  ASSERT_EQ(With(e, "e:refresh()"), "");
  const size_t vertices = e->vertices.size();
  ASSERT_GT(vertices, 0u);
  Obj3DEventLimits().instructions = 20'000'000'000ull;
  e->modulePath = "stuck";
  e->objectName = "h";
  QCoreApplication::postEvent(&studio, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  LuaClearLastError();
  e->CallOnTransfo();
  EXPECT_NE(LuaLastError().find("interrupted!"), std::string::npos) << LuaLastError();
  EXPECT_EQ(e->vertices.size(), vertices);
  cQt::ProcessEvents();
  e->modulePath = "fabric/cadre";
  e->objectName = "cadre";
  LuaClearLastError();
  e->CallOnTransfo();
  EXPECT_EQ(LuaLastError(), "");
  EXPECT_EQ(e->vertices.size(), vertices);
}

// clear inside an event starts the event's mesh afresh: what it is asked to keep of the committed
// parts (stock, variables) is there, the rest is gone, and nothing of the old mesh comes back.
TEST_F(LuaObj3D, ClearInsideAnEventKeepsOnlyWhatItIsAsked)
{
  WriteModule("keep", "return {h = {OnTransfo = function(e)\n"
                      "  local stock = e:getColorStockCount()\n"
                      "  e:clear(e:get('keep'))\n"
                      "  local k = e:get('k')\n"
                      "  assert(e:getNextIndex() == 1 and e:useColor() == 0)\n"
                      "  e:set('seen', stock * 10 + (e:getColorStockCount()) + (k and 0.5 or 0))\n"
                      "  e:vertex(0, 0, 0) e:vertex(1, 0, 0) e:vertex(1, 1, 0) e:face('t', {1, 2, 3})\n"
                      "end}}");
  struct Case {
    const char *keep;
    size_t stock;
    bool variableKept;
  };
  for (const Case &c : {Case{"cv", 3, true}, Case{"c", 3, false}, Case{"v", 0, true}, Case{"", 0, false}}) {
    SCOPED_TRACE(c.keep);
    cAtomLuaObj3D *e = Make(", 'fabric/cadre', 'cadre'");
    ASSERT_EQ(With(e, std::string("e:refresh() e:defColorStock(3) e:set('k', 1) e:set('keep', '") + c.keep + "')"), "");
    ASSERT_GT(e->vertices.size(), 3u);
    e->modulePath = "keep";
    e->objectName = "h";
    e->CallOnTransfo();
    EXPECT_EQ(e->vertices.size(), 3u) << LuaLastError();
    ASSERT_EQ(e->faces.size(), 1u);
    EXPECT_EQ(e->faces[0].indices, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(e->colourStock.size(), c.stock);
    EXPECT_EQ(e->variables.count("k"), c.variableKept ? 1u : 0u);
    EXPECT_EQ(e->variables.at("seen"), c.stock ? (c.variableKept ? "N33.5" : "N33") : (c.variableKept ? "N30.5" : "N30"));
  }
}

TEST_F(LuaObj3D, ModulePathsStayBelowTheProgramFolder)
{
  bool precompiled = false;
  EXPECT_FALSE(ResolveModuleFile("fabric/cadre", precompiled).empty());
  EXPECT_FALSE(ResolveModuleFile("\\fabric\\cadre", precompiled).empty());
  std::ofstream(folder.parent_path() / "outside.LUA") << "return {}";
  EXPECT_TRUE(ResolveModuleFile("../outside", precompiled).empty());
  EXPECT_TRUE(ResolveModuleFile((folder.parent_path() / "outside").string(), precompiled).empty());
  fs::create_symlink(folder.parent_path() / "outside.LUA", folder / "link.LUA");
  EXPECT_TRUE(ResolveModuleFile("link", precompiled).empty());
}

// A path found before is kept, but what changed on disk since is seen: a precompiled module that
// appears, a module turned into a link outside, one removed.
TEST_F(LuaObj3D, ModulePathsFoundBeforeFollowTheFolder)
{
  const auto age = [&] {
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const fs::path &p : {folder, folder / "fabric", folder / "fabric" / "cadre.LUA"})
      fs::last_write_time(p, old);
  };
  age();
  bool precompiled = true;
  const std::string source = ResolveModuleFile("fabric/cadre", precompiled);
  EXPECT_EQ(fs::path(source).filename(), "cadre.LUA");
  EXPECT_FALSE(precompiled);
  EXPECT_EQ(ResolveModuleFile("fabric/cadre", precompiled), source); // kept

  std::ofstream(folder / "fabric" / "cadre.OUT") << "not read here";
  EXPECT_EQ(fs::path(ResolveModuleFile("fabric/cadre", precompiled)).filename(), "cadre.OUT");
  EXPECT_TRUE(precompiled);

  fs::remove(folder / "fabric" / "cadre.OUT");
  age();
  EXPECT_EQ(ResolveModuleFile("fabric/cadre", precompiled), source);
  std::ofstream(folder.parent_path() / "outside.LUA") << "return {}";
  fs::remove(folder / "fabric" / "cadre.LUA");
  fs::create_symlink(folder.parent_path() / "outside.LUA", folder / "fabric" / "cadre.LUA");
  EXPECT_TRUE(ResolveModuleFile("fabric/cadre", precompiled).empty());
  fs::remove(folder / "fabric" / "cadre.LUA");
  EXPECT_TRUE(ResolveModuleFile("fabric/cadre", precompiled).empty());
}

// A program folder named through links: the folder a kept answer was found in is followed when a
// link above it changes, whether the link turns to another folder or the folder moves under it.
TEST_F(LuaObj3D, ModulePathsFoundBeforeFollowTheProgramFolderThroughLinks)
{
  const fs::path a = folder / "a", b = folder / "b", link = folder / "link";
  for (const fs::path &home : {a, b}) {
    fs::create_directories(home / "fabric");
    std::ofstream(home / "fabric" / "m.LUA") << "return {}";
  }
  const auto age = [&] {
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const fs::path &home : {a, b})
      for (const fs::path &p : {home, home / "fabric", home / "fabric" / "m.LUA"})
        fs::last_write_time(p, old);
  };
  age();
  fs::create_directory_symlink(a, link);
  SetProgramFolder(link.string());
  bool precompiled = false;
  const fs::path inA = fs::canonical(a / "fabric" / "m.LUA"), inB = fs::canonical(b / "fabric" / "m.LUA");
  EXPECT_EQ(fs::path(ResolveModuleFile("fabric/m", precompiled)), inA);
  EXPECT_EQ(fs::path(ResolveModuleFile("fabric/m", precompiled)), inA); // kept

  fs::remove(link);
  fs::create_directory_symlink(b, link);
  EXPECT_EQ(fs::path(ResolveModuleFile("fabric/m", precompiled)), inB);

  // The folder itself canonical, then its parent moved and a link left in its place.
  SetProgramFolder(fs::canonical(a).string());
  EXPECT_EQ(fs::path(ResolveModuleFile("fabric/m", precompiled)), inA);
  const fs::path moved = folder.parent_path() / (folder.filename().string() + "-moved");
  fs::remove_all(moved);
  fs::create_directories(moved);
  fs::rename(a, moved / "a");
  fs::create_directory_symlink(moved / "a", a);
  const std::string found = ResolveModuleFile("fabric/m", precompiled);
  ASSERT_FALSE(found.empty());
  EXPECT_TRUE(fs::equivalent(found, moved / "a" / "fabric" / "m.LUA"));
  fs::remove(a);
  EXPECT_TRUE(ResolveModuleFile("fabric/m", precompiled).empty());
  fs::remove_all(moved);
}

// Each rebuild's copy may reuse the storage of a mesh replaced before (of this element or
// another): what it builds, copies or keeps is its own element's alone, whether the event clears,
// writes without clearing or fails.
TEST_F(LuaObj3D, RebuildsOfOneElementShowNothingOfAnother)
{
  WriteModule("big", "return {h = {OnTransfo = function(e)\n"
                     "  e:clear() e:defColorStock(20) e:set('big', 1)\n"
                     "  for i = 1, 3000 do e:vertex(i, 0, 0) end\n"
                     "  for i = 1, 2998, 3 do e:face('t', {i, i + 1, i + 2}) end\n"
                     "  for i = 1, 20 do e:attractor(i) end\n"
                     "end}}");
  WriteModule("more", "return {h = {OnTransfo = function(e)\n"
                      "  e:vertex(5, 5, 5) e:face('t', {1, 2, e:getNextIndex() - 1})\n"
                      "end}}");
  WriteModule("few", "return {h = {OnTransfo = function(e)\n"
                     "  e:clear('v') e:vertex(0, 0, 1) e:vertex(1, 0, 1) e:vertex(0, 1, 1) e:face('t', {1, 2, 3})\n"
                     "end}}");
  WriteModule("broken", "return {h = {OnTransfo = function(e)\n"
                        "  e:clear() for i = 1, 2000 do e:vertex(i, i, i) end error('stop')\n"
                        "end}}");
  cAtomLuaObj3D *big = Make(", 'big', 'h'");
  cAtomLuaObj3D *small = Make(", 'few', 'h'");
  ASSERT_EQ(With(small, "e:set('mine', 2)"), "");
  small->CallOnTransfo();
  ASSERT_EQ(small->vertices.size(), 3u) << LuaLastError();
  const std::vector<cMultiVertex3D> smallVertices = small->vertices;
  auto expectSmall = [&](size_t added) {
    ASSERT_EQ(small->vertices.size(), 3 + added);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(small->vertices[i].z, smallVertices[i].z);
    size_t corners = 0;
    for (const cMultiFace3D &f : small->faces)
      corners += f.indices.size();
    EXPECT_EQ(corners, 3 * (1 + added)); // triangles of one colour merge into one face
    EXPECT_TRUE(small->colourStock.empty());
    EXPECT_TRUE(small->attractors.empty());
    EXPECT_EQ(small->variables.count("big"), 0u);
    EXPECT_EQ(small->variables.at("mine"), "N2");
    // Nor the big mesh's room: it would be counted against the small one's budget and then held.
    EXPECT_LE(small->vertices.capacity(), 8u);
    EXPECT_LE(small->faces.capacity(), 8u);
    EXPECT_LE(small->colourStock.capacity(), 8u);
    EXPECT_LE(small->attractors.capacity(), 8u);
  };
  for (const char *module : {"few", "more", "broken"}) {
    SCOPED_TRACE(module);
    for (int round = 0; round < 2; ++round) {
      big->CallOnTransfo(); // its replaced mesh's storage left for the next copy
      ASSERT_EQ(big->vertices.size(), 3000u);
      ASSERT_EQ(big->colourStock.size(), 20u);
      small->modulePath = module;
      small->CallOnTransfo();
      small->modulePath = "few";
      if (std::string(module) == "more") {
        expectSmall(1);
        small->CallOnTransfo(); // back to its three vertices
      }
      expectSmall(0);
    }
  }
  EXPECT_EQ(big->vertices.size(), 3000u);
  ASSERT_EQ(big->attractors.size(), 20u);
  EXPECT_EQ(big->attractors.front(), 0);
  EXPECT_EQ(big->attractors.back(), 19);
}

TEST_F(LuaObj3D, ClosedSolidsHaveTheirVolumesAndFaceOutward)
{
  struct Case {
    const char *chunk;
    double volume;
  };
  const double n = 12, r = 0.5;
  const Case cases[] = {
      {"e:call('box')", 1.0},
      {"e:scale(2, 3, 0.5) e:call('box')", 3.0},
      {"e:scale(-1, 1, 1) e:call('box')", 1.0},
      {"e:call('cylinder', {0, 0, 0}, {0, 0, 2}, 0.5, 'tb', 12)", n / 2 * r * r * std::sin(2 * M_PI / n) * 2},
      {"e:scale(1, -1, 1) e:call('cylinder', {0, 0, 0}, {0, 0, 2}, 0.5, 'tb', 12)",
       n / 2 * r * r * std::sin(2 * M_PI / n) * 2},
      {"assert(e:cut({{v = {{0,0,0},{1,0,0},{1,1,0},{0,1,0}}, extrude = 1}},"
       " {{v = {{0.25,0.25,-1},{0.75,0.25,-1},{0.75,0.75,-1},{0.25,0.75,-1}}, extrude = 3}}))",
       0.75},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.chunk);
    cAtomLuaObj3D *e = Make("");
    ASSERT_EQ(With(e, c.chunk), "");
    EXPECT_NEAR(SignedVolume(*e), c.volume, 1e-4);
    // Unit normals; on the convex solids each points away from the centre.
    double centre[3] = {0, 0, 0};
    for (const auto &v : e->vertices)
      centre[0] += v.x / e->vertices.size(), centre[1] += v.y / e->vertices.size(), centre[2] += v.z / e->vertices.size();
    const bool convex = std::string(c.chunk).find("cut") == std::string::npos;
    for (const auto &v : e->vertices) {
      EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0, 1e-5);
      if (convex) {
        EXPECT_GT(v.nx * (v.x - centre[0]) + v.ny * (v.y - centre[1]) + v.nz * (v.z - centre[2]), 0);
      }
    }
  }
}

using scriptedtest::CapturedTriangles;
using scriptedtest::SignedVolume;

// The solids as the element draws them in mode 11, written as a binary STL checked by admesh: one
// part, nothing reversed, no backwards edge, the volume of the closed form.
TEST_F(LuaObj3D, SolidsAreClosedAndOrientedForAdmesh)
{
  if (!scriptedtest::HaveAdmesh())
    GTEST_SKIP() << "admesh is not installed (tools/deps.sh)";
  const char *chunks[] = {
      "e:scale(1.5, 2.5, 0.75) e:call('box')",
      "e:scale(-1, 1, 1) e:call('box')",
      "e:call('cylinder', {0, 0, 0}, {0, 0, 2}, 0.5, 'tb', 12)",
  };
  // (admesh 0.98.4 does not end on some boxes, such as 2 x 3 x 0.5, nor on the cut's faces, which
  // meet at T-junctions: hence these sizes and the time limit.)
  for (size_t k = 0; k < std::size(chunks); ++k) {
    const char *chunk = chunks[k];
    SCOPED_TRACE(chunk);
    cAtomLuaObj3D *e = Make("");
    ASSERT_EQ(With(e, chunk), "");
    const std::vector<Tri> triangles = CapturedTriangles(*e);
    ASSERT_FALSE(triangles.empty());
    EXPECT_NEAR(SignedVolume(triangles), SignedVolume(*e), 1e-4);
    const scriptedtest::cAdmeshReport admesh = scriptedtest::Admesh(triangles, folder / ("solid-" + std::to_string(k) + ".stl"));
    const std::string &report = admesh.text;
    auto value = [&](const std::string &label) { return admesh.Value(label); };
    EXPECT_EQ(value("Number of parts"), 1) << report;
    EXPECT_EQ(value("Facets reversed"), 0) << report;
    EXPECT_EQ(value("Backwards edges"), 0) << report;
    EXPECT_EQ(value("Total disconnected facets"), 0) << report;
    EXPECT_NEAR(value("Volume"), std::fabs(SignedVolume(*e)), 1e-4) << report;
  }
}

TEST_F(LuaObj3D, ShapeAndProfileAreasFollowClosedForms)
{
  const double d = 0.02, h = 0.03;
  struct Case {
    const char *chunk;
    double area;
  };
  const Case cases[] = {
      {"assert(e:call('rectangle', {0, 0, 0}, 2, 1) == true)", 2.0},
      // four trapezoids 0.05 wide (no depth)
      {"e:setSize(Vec3(1, 2, 1)) e:call('border-flat-xz', {{0, 0}, {0.05, 0}})", 2 * (1 + 2) * 0.05 - 4 * 0.05 * 0.05},
      // clockwise: the offset to the left of the way goes outward
      {"local out = e:call('offset1', {{0,0},{0,1},{1,1},{1,0}}, {{0,0},{0.02,0},{0,-0.03}}) assert(#out == 4)",
       (1 + 2 * d) * (1 + 2 * d) - 1 + 4 * (1 + 2 * d) * h},
      {"e:face('P', {1})", 0.0},
      // an open 24-sided tube: 48 vertices, one strip of 50 indices
      {"e:call('cylinder', {0, 0, 0}, {0, 0, 1}, 0.5) assert(e:getNextIndex() == 49)",
       24 * 2 * 0.5 * std::sin(M_PI / 24) * 1.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.chunk);
    cAtomLuaObj3D *e = Make("");
    ASSERT_EQ(With(e, c.chunk), "");
    EXPECT_NEAR(Area(*e), c.area, 1e-4);
  }
}

TEST_F(LuaObj3D, LargeHoledPolygonsFillWhole)
{
  cAtomLuaObj3D *e = Make("");
  ASSERT_EQ(With(e, "e:Begin('P')\n"
                    "for i = 0, 4999 do local a = 2 * math.pi * i / 5000 e:pd(math.cos(a), math.sin(a)) end\n"
                    "e:pu(-0.5, -0.5) e:pd(-0.5, 0.5) e:pd(0.5, 0.5) e:pd(0.5, -0.5)\n"
                    "e:End()"),
            "");
  double outlines = 0;
  for (const auto &f : e->faces)
    outlines += f.kind == -9 ? 1 : 0;
  EXPECT_EQ(outlines, 2);
  e->faces.erase(std::remove_if(e->faces.begin(), e->faces.end(), [](const cMultiFace3D &f) { return f.kind == -9; }),
                 e->faces.end());
  EXPECT_NEAR(Area(*e), 5000 / 2.0 * std::sin(2 * M_PI / 5000) - 1.0, 1e-3);
}

// Holed "P" fills and the mitred levels of `offset1` against python3-shapely: the fill covers outer
// minus inner rings exactly once, and each offset level is the ring's mitred parallel.
TEST_F(LuaObj3D, HoledFillsAndMitredOffsetsMatchShapely)
{
  using Ring = std::vector<std::array<double, 2>>;
  const std::vector<std::vector<Ring>> holed = {
      // a concave L with a hole in its upright
      {{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}}, {{0.25, 0.25}, {0.75, 0.25}, {0.75, 2.5}, {0.25, 2.5}}},
      // a square with two holes wound either way
      {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}}, {{2, 2}, {3, 3.5}, {3.5, 2}}},
  };
  struct Offset {
    Ring ring;
    double d;
  };
  const std::vector<Offset> offsets = {
      {{{0, 0}, {0, 3}, {1, 3}, {1, 1}, {4, 1}, {4, 0}}, 0.1}, // clockwise: grows
      {{{4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}}, 0.2}, // counter-clockwise: shrinks
  };
  auto json = [](const Ring &ring) {
    std::ostringstream out;
    out.precision(9);
    out << '[';
    for (size_t i = 0; i < ring.size(); ++i)
      out << (i ? "," : "") << '[' << ring[i][0] << ',' << ring[i][1] << ']';
    out << ']';
    return out.str();
  };
  std::ostringstream input;
  input.precision(9);
  std::vector<double> fillAreas;
  for (const auto &rings : holed) {
    std::string chunk = "e:Begin('P')\n";
    for (const Ring &ring : rings)
      for (size_t i = 0; i < ring.size(); ++i)
        chunk += std::string(i ? "e:pd(" : (&ring == &rings[0] ? "e:pd(" : "e:pu(")) + std::to_string(ring[i][0]) +
                 ", " + std::to_string(ring[i][1]) + ")\n";
    chunk += "e:End()";
    cAtomLuaObj3D *e = Make("");
    ASSERT_EQ(With(e, chunk), "");
    e->faces.erase(std::remove_if(e->faces.begin(), e->faces.end(), [](const cMultiFace3D &f) { return f.kind == -9; }),
                   e->faces.end());
    fillAreas.push_back(Area(*e));
    input << R"({"kind": "holed", "rings": [)";
    for (size_t r = 0; r < rings.size(); ++r)
      input << (r ? "," : "") << json(rings[r]);
    input << R"(], "triangles": [)";
    const std::vector<Tri> triangles = Triangles(*e);
    ASSERT_FALSE(triangles.empty());
    for (size_t t = 0; t < triangles.size(); ++t) {
      EXPECT_NEAR(triangles[t][0][2], 0, 1e-9);
      input << (t ? "," : "")
            << json({{triangles[t][0][0], triangles[t][0][1]}, {triangles[t][1][0], triangles[t][1][1]},
                     {triangles[t][2][0], triangles[t][2][1]}});
    }
    input << "]}\n";
  }
  std::vector<Ring> levels;
  for (const Offset &o : offsets) {
    cAtomLuaObj3D *e = Make("");
    std::string chunk = "local out = e:call('offset1', {";
    for (size_t i = 0; i < o.ring.size(); ++i)
      chunk += (i ? ", {" : "{") + std::to_string(o.ring[i][0]) + ", " + std::to_string(o.ring[i][1]) + "}";
    chunk += "}, {{0, 0}, {" + std::to_string(o.d) + ", 0}})\n"
             "local text = '' for _, p in ipairs(out) do text = text .. p[1] .. ' ' .. p[2] .. ' ' end\n"
             "level = text";
    ASSERT_EQ(With(e, chunk), "");
    lua_State *L = lua.State();
    lua_getglobal(L, "level");
    std::istringstream values(lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
    lua_settop(L, 0);
    Ring level;
    for (double x, y; values >> x >> y;)
      level.push_back({x, y});
    EXPECT_EQ(level.size(), o.ring.size());
    levels.push_back(level);
    input << R"({"kind": "offset", "ring": )" << json(o.ring) << R"(, "d": )" << o.d << "}\n";
  }
  std::string why;
  const auto output = mdlt::testing::RunPythonOracle(fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "shapes_oracle.py",
                                                     input.str(), why);
  ASSERT_TRUE(output) << "python3-shapely is needed (tools/deps.sh installs it): " << why;
  std::istringstream lines(*output);
  for (size_t k = 0; k < holed.size(); ++k) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    double area = 0, uncovered = 1, extra = 1;
    std::istringstream(line) >> area >> uncovered >> extra;
    SCOPED_TRACE(line);
    EXPECT_NEAR(fillAreas[k], area, 1e-6);
    EXPECT_LT(uncovered, 1e-6);
    EXPECT_LT(extra, 1e-6);
  }
  for (size_t k = 0; k < offsets.size(); ++k) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    SCOPED_TRACE(line);
    std::istringstream values(line);
    Ring expected;
    for (double x, y; values >> x >> y;)
      expected.push_back({x, y});
    ASSERT_EQ(levels[k].size(), expected.size());
    for (const auto &p : levels[k]) {
      double best = 1e9;
      for (const auto &q : expected)
        best = std::min(best, std::hypot(p[0] - q[0], p[1] - q[1]));
      EXPECT_LT(best, 1e-4) << "level point (" << p[0] << ", " << p[1] << ")";
    }
  }
}

TEST_F(LuaObj3D, MethodEdgeCases)
{
  cAtomLuaObj3D *e = Make("");
  EXPECT_EQ(With(e, "for i = 1, 15 do e:pushMatrix() end\n"
                    "expectError(function() e:pushMatrix() end, \"'pushMatrix' stack overflow\")\n"
                    "for i = 1, 15 do e:popMatrix() end\n"
                    "expectError(function() e:popMatrix() end, \"'popMatrix' stack underflow\")\n"
                    "assert(e:vertex(1, 2) == 1 and e:getVertex(1).y == 2 and e:getVertex(2) == nil)\n"
                    "expectError(function() e:vertex(5) end, 'Index out of range')\n"
                    "assert(e:useColor('Glass') == 0 and e:useColor() == -3 and e:useColor(-1) == 0)\n"
                    "expectError(function() e:useColor('plaid') end, 'Invalid color name')\n"
                    "e:defColorStock(40) assert(e:getColorStockCount() == 32)\n"
                    "e:defColorStock(2) assert(e:getColorStockCount() == 32)\n"
                    "assert(e:useColor(40) == -1 and e:useColor(3) == 0)\n"
                    "e:set('k', 1) e:clear('cv') assert(e:getColorStockCount() == 32 and e:get('k') == 1)\n"
                    "e:clear() assert(e:getColorStockCount() == 0 and e:get('k') == nil)\n"
                    "assert(e:cut({{v = {{0,0,0}}, id = {{0, 1, 1}}}}, {}) == false)\n"
                    "assert(e:cut({}, {}) == true and e:getNextIndex() == 1)\n"
                    "expectError(function() e:face('x', {1}) end, 'Invalide type')\n"
                    "expectError(function() e:End() end, 'outside Begin..End')\n"
                    "e:Begin('q') expectError(function() e:Begin('q') end, 'Incomplete Begin..End sequence.')\n"
                    "expectError(function() e:End() end, 'without point')\n"
                    "expectError(function() e:call('offset1', {{0,0},{1,0}}, {{0,0},{1,0}}) end, 'Min. 3 vectors')\n"
                    "expectError(function() e:call('border-smooth-xz', {{0,0}}) end, 'Not enough point in descriptor')\n"
                    "assert(e:call('border-flat-xz', {{0, 0}}) == true)\n"
                    "assert(e:call('cylinder', {0,0,0}, {0,0,0.005}, 1) == nil)\n"
                    "e:texCoord() e:vertex(0.5, 0.25) e:texCoord('r') e:vertex(0.5, 0.25)\n"),
            "");
  ASSERT_EQ(e->vertices.size(), 2u);
  // units 2 multiplies automatic coordinates by ten; "r" swaps them.
  EXPECT_NEAR(e->vertices[0].u, 5, 1e-5);
  EXPECT_NEAR(e->vertices[1].u, 2.5, 1e-5);
  // face("q") twice merges; a face naming an absent vertex added outside an event is dropped.
  EXPECT_EQ(With(e, "e:clear() for i = 1, 4 do e:vertex(i, 0, 0) end\n"
                    "e:face('q', {1, 2, 3, 4}) e:face('q', {1, 2, 3, 4}) e:face('p', {1, 2, 3}) e:face('q', {1, 2, 3, 9})"),
            "");
  ASSERT_EQ(e->faces.size(), 2u);
  EXPECT_EQ(e->faces[0].indices.size(), 8u);
}

// The face check keeps a face whose indices all name vertices and drops one with any index outside
// them, wherever it stands in the face: the first and last vertex are in, 0 (before the first) and
// one past the last are out.
TEST_F(LuaObj3D, FaceCheckDropsAFaceWithAnyIndexOutsideTheVertices)
{
  cAtomLuaObj3D *e = Make("");
  const struct {
    const char *face;
    size_t kept;
  } cases[] = {
      {"{1, 2, 3, 4}", 1},
      {"{4, 3, 2, 1, 1, 2, 3, 4, 4, 3, 2, 1, 1, 2, 3, 4, 4}", 1},
      {"{0, 2, 3, 4}", 0},
      {"{1, 2, 3, 5}", 0},
      {"{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 5}", 0},
      {"{1, 2, 3, 4, 1, 2, 3, 4, 0, 2, 3, 4, 1, 2, 3, 4, 1}", 0},
      {"{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1}", 1},
      {"{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 2147483647}", 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(With(e, std::string("e:clear() for i = 1, 4 do e:vertex(i, 0, 0) end e:face('p', ") + c.face + ")"), "")
        << c.face;
    EXPECT_EQ(e->faces.size(), c.kept) << c.face;
  }
}

// A method found once is found again for its element's class only: the element's own methods stay
// unknown to a box, its own getColorStockCount stays apart from the common one a box answers, and
// names one byte off (longer, shorter, or any one byte changed) stay unknown, whichever class asks
// first.
TEST_F(LuaObj3D, OwnMethodsLookedUpAgainAnswerByClass)
{
  cAtomLuaObj3D *e = Make("");
  EXPECT_EQ(With(e, "local b = Atom('BOX3D')\n"
                    "local seen = {}\n"
                    "for round = 1, 3 do\n"
                    "  local boxCount = b.getColorStockCount\n"
                    "  assert(e.getColorStockCount ~= boxCount and b.getColorStockCount == boxCount)\n"
                    "  assert(e:getColorStockCount() == 0 and b:getColorStockCount() == 0)\n"
                    "  for _, m in ipairs({'vertex', 'pd', 'getVertexAttractor', 'interpolateNormals'}) do\n"
                    "    assert(not pcall(function() return b[m] end), m .. ' on a box')\n"
                    "    local f = e[m]\n"
                    "    assert(type(f) == 'function' and (seen[m] == nil or seen[m] == f), m)\n"
                    "    seen[m] = f\n"
                    "    assert(not pcall(function() return b[m] end), m .. ' on a box, after')\n"
                    "    assert(not pcall(function() return e[m .. 'x'] end) and not pcall(function() return e[m:sub(2)] end))\n"
                    "  end\n"
                    "  for _, m in ipairs({'cut', 'face', 'clear', 'vertex', 'getSize', 'texCoord', 'multMatrix',\n"
                    "                      'getFileName', 'getVertexAttractor'}) do\n"
                    "    assert(type(e[m]) == 'function', m)\n"
                    "    for p = 1, #m do\n"
                    "      local near = m:sub(1, p - 1) .. '_' .. m:sub(p + 1)\n"
                    "      assert(not pcall(function() return e[near] end), near)\n"
                    "    end\n"
                    "  end\n"
                    "  assert(e.vertex ~= e.pd and e:vertex(round, 0, 0) == round and e:getVertex(round).x == round)\n"
                    "  assert(e:uid() ~= b:uid())\n"
                    "end\n"
                    "b:destroy()"),
            "");
}

// The element an event is given answers every look-up as a reference of it outside the event:
// the same methods, the same errors for names it has not, the same values, in each event.
TEST_F(LuaObj3D, TheEventsElementAnswersAsAnyReferenceOfIt)
{
  const char *uses[] = {
      "x.vertex", "x.vertex == x.vertex", "x.vertex ~= x.pd", "x.Begin", "x.End", "x.getSize ~= nil",
      "x:getTypeName()", "x:getFileName()", "x:getColorStockCount()", "x.uid == x.uid", "x.typeName",
      "x.nope", "x.Vertex", "x.vertexx", "x.verte", "x['']", "x['vertex\\0']", "x[1]", "x[0.5]", "x[false]",
      "x[{}]", "x[nil]", "x.listSize", "x:call('nope')", "x:call('get-file-name')", "tostring(x)", "type(x)",
      "rawequal(x, x)", "x == x", "getmetatable(x) == getmetatable(box)", "getmetatable(x).__name",
      "getmetatable(x).__index(x, 'vertex') == x.vertex", "getmetatable(x).__index(x, 'nope')",
      "(function() x.vertex = 1 end)()", "#x", "x()", "x .. ''", "x:destroy()", "Atom(x):getTypeName()",
      "Atom('GROUP', x)", "box.uid(x) == x:uid()", "x.vertex(box, 1, 2, 3)",
  };
  std::string probe = "local box = Atom('BOX3D')\n"
                      "local function describe(f)\n"
                      "  local r = table.pack(pcall(f))\n"
                      "  if not r[1] then return 'error ' .. tostring(r[2]):gsub('^[^\\n]-:%d+: ', '') end\n"
                      "  local out = {}\n"
                      "  for i = 2, r.n do out[#out + 1] = type(r[i]) == 'function' and 'function' or tostring(r[i]) end\n"
                      "  return 'ok ' .. table.concat(out, ' ')\n"
                      "end\n"
                      "local function probe(x)\n"
                      "  local out = {}\n"
                      "  for round = 1, 2 do\n";
  for (const char *use : uses)
    probe += std::string("    out[#out + 1] = describe(function() return ") + use + " end)\n";
  probe += "  end\n"
           "  return table.concat(out, '\\n')\n"
           "end\n";
  WriteModule("lent", probe + "return {p = {OnTransfo = function(e)\n"
                              "  local round = (e:get('round') or 0) + 1\n"
                              "  e:set('round', round)\n"
                              "  e:set('inside' .. round, probe(e))\n"
                              "  local own = debug.getmetatable(e)\n" // the event's own metatable, holding what it found
                              "  e:set('own' .. round, tostring(own ~= getmetatable(e) and rawget(own.__index, 'vertex') ~= nil))\n"
                              "end}}");
  cAtomLuaObj3D *e = Make(", 'lent', 'p'");
  ASSERT_NE(e, nullptr);
  for (int round = 1; round <= 2; ++round) {
    LuaClearLastError();
    e->CallOnTransfo();
    ASSERT_EQ(LuaLastError(), "");
  }
  {
    cAtomLoan loan(e); // as it is to its events
    ASSERT_EQ(With(e, probe + "e:set('outside', probe(e))"), "");
  }
  EXPECT_EQ(e->variables.at("own1"), "$true");
  EXPECT_EQ(e->variables.at("own2"), "$true");
  const std::string outside = e->variables.at("outside");
  EXPECT_EQ(e->variables.at("inside1"), outside);
  EXPECT_EQ(e->variables.at("inside2"), outside);
  // The answers are those of each use, not one failure repeated.
  for (const char *answer : {"ok function\n", "ok true\n", "error unknow method [ nope ] in context\n",
                             "error unknow method [ Vertex ] in context\n", "ok lent\n",
                             "error unknow method [ get-file-name ] in context\n", "ok atom_metatable\n",
                             "error Cannot destroy an atom while the program uses it.\n",
                             "error Cannot link an atom while the program uses it.\n",
                             "error Not an atom LOBJ3D\n", "error Undefined index [vertex] for Atom\n"})
    EXPECT_NE(outside.find(answer), std::string::npos) << answer << " in\n" << outside;
}

// A finaliser that the event's state runs as it closes still finds the element lent to its event:
// it cannot destroy it (its caller goes on with it), and the reference it holds keeps answering.
TEST_F(LuaObj3D, AFinaliserRunAsTheEventsStateClosesCannotDestroyTheElement)
{
  WriteModule("gc", "return {p = {OnTransfo = function(e)\n"
                    "  local vertex = e.vertex\n" // looked up in the event, kept by its reference
                    "  kept = setmetatable({}, {__gc = function()\n"
                    "    e:set('destroyed', tostring(pcall(e.destroy, e)))\n"
                    "    e:set('looked', tostring(pcall(function() return e.vertex end)))\n"
                    "  end})\n"
                    "end}}");
  cAtomLuaObj3D *e = Make(", 'gc', 'p'");
  ASSERT_NE(e, nullptr);
  const cAtomHandle handle = TakeAtomHandle(e);
  for (int round = 0; round < 2; ++round) {
    e->variables.clear();
    e->CallOnTransfo();
    ASSERT_EQ(ResolveAtomHandle(handle), e) << round;
    EXPECT_EQ(e->variables["destroyed"], "$false") /* stored as a string */ << round;
    EXPECT_EQ(e->variables["looked"], "$true") << round;
  }
}

TEST_F(LuaObj3D, OffsetLevelsWithOtherPointCountsAndDisjointRanges)
{
  cAtomLuaObj3D *e = Make("");
  // A collinear point vanishes from the offset level.
  EXPECT_NE(With(e, "e:call('offset1', {{0,0},{0.5,0},{1,0},{1,1},{0,1}}, {{0,0},{0.02,0}})").find("offset1 - level 1 has 4 points, 5 expected"),
            std::string::npos);
  EXPECT_TRUE(e->vertices.empty());
  ASSERT_EQ(With(e, "e:call('offset1', {{0,0},{1,0},{2,0.5},{3,0},{3,1},{2,1.5},{1,1},{0,1}}, {{0,0},{0.02,0.1}},"
                    " {{1, 2}, {5, 6}})"),
            "");
  int strips = 0;
  for (const auto &f : e->faces)
    if (f.kind == 8) {
      ++strips;
      EXPECT_EQ(f.indices.size(), 4u); // two points each: no strip across the gap
    }
  EXPECT_EQ(strips, 2);
}

// The final level's outline comes back whether or not a ranges table is given (the ranges are the
// last argument, read first).
TEST_F(LuaObj3D, OffsetAnswersTheFinalOutlineWithAndWithoutRanges)
{
  cAtomLuaObj3D *e = Make("");
  EXPECT_EQ(With(e, "local outline = {{0,0},{1,0},{2,0.5},{3,0},{3,1},{2,1.5},{1,1},{0,1}}\n"
                    "local profile = {{0,0},{0.1,0.2}}\n"
                    "local plain = e:call('offset1', outline, profile)\n"
                    "assert(#plain == 8)\n"
                    "for _, ranges in ipairs({{}, {{1, 4}}}) do\n"
                    "  local out = e:call('offset1', outline, profile, ranges)\n"
                    "  assert(type(out) == 'table' and #out == 8, 'no outline: ' .. tostring(out))\n"
                    "  for i = 1, 8 do assert(near(out[i][1], plain[i][1]) and near(out[i][2], plain[i][2]), i) end\n"
                    "end"),
            "");
}

TEST_F(LuaObj3D, SetColorStaysWithinTheStock)
{
  cAtomLuaObj3D *e = Make("");
  ASSERT_EQ(With(e, "e:defColorStock(2)\n"
                    "e:setColor(2, Color(255, 0, 0))\n"
                    "e:setColor(7, Color(0, 255, 0))\n"
                    "assert(e:getColorStockCount() == 2)"),
            "");
  EXPECT_EQ(e->colourStock.size(), 2u);
  EXPECT_FALSE(e->colourStock[1].Compare(e->colourStock[0]) == 0);
}

TEST_F(LuaObj3D, RigidFlagKeepsShapeAndScaleDoublesTheSize)
{
  cAtomLuaObj3D *e = Make("");
  e->objFlags = cAtomLuaObj3D::kFlagRigid;
  cMatrix3D scale, mirror, turn;
  Matrix3DScale(scale, 2, 2, 2);
  Matrix3DScale(mirror, -1, 1, 1);
  Matrix3DRotateX(turn, 0.7);
  e->Transform3D(scale);
  e->Transform3D(mirror);
  EXPECT_EQ(*e->GetMatrix(), cMatrix3D());
  e->Transform3D(turn);
  EXPECT_EQ(*e->GetMatrix(), turn);
  e->objFlags = 0;
  e->Transform3D(scale);
  EXPECT_NEAR(e->size[1], 2, 1e-6);
}

TEST_F(LuaObj3D, RecordRoundTripAndLimits)
{
  cAtomLuaObj3D *e = Make(", 'fabric/cadre', 'cadre'");
  ASSERT_EQ(With(e, "e:refresh()"), "");
  e->modulePath = std::string(600, 'm');
  e->objectName = std::string(80, 'o');
  e->variables["x"] = "$" + std::string(5000, 'v');
  e->objFlags = 1;
  cMemArc arc;
  ASSERT_TRUE(e->Save(arc));
  arc.Seek(0, 0);
  int32_t type = 0;
  ASSERT_TRUE(arc.ReadValue(type));
  cAtomLuaObj3D back;
  ASSERT_TRUE(back.Load(arc));
  EXPECT_EQ(back.modulePath.size(), 519u);
  EXPECT_EQ(back.objectName.size(), 63u);
  EXPECT_EQ(back.variables.at("x").size(), 4095u);
  EXPECT_EQ(back.variables.at("builds"), "N1");
  EXPECT_EQ(back.objFlags, 1u);
  EXPECT_EQ(back.vertices.size(), e->vertices.size());
  EXPECT_EQ(back.faces.size(), e->faces.size());
  // A wrong marker, a cut record and a count beyond the bytes left fail.
  const std::vector<uint8_t> bytes(arc.Data(), arc.Data() + arc.Size());
  cMemArc plain;
  cAtomLuaObj3D empty;
  ASSERT_TRUE(empty.cAtomMulti3D::Save(plain));
  const std::vector<uint8_t> head(plain.Data(), plain.Data() + plain.Size());
  auto loads = [&](std::vector<uint8_t> record) {
    cMemArc in(record.data(), uint32_t(record.size()));
    int32_t t = 0;
    cAtomLuaObj3D target;
    return in.ReadValue(t) && target.Load(in);
  };
  std::vector<uint8_t> wrongMarker = head;
  wrongMarker.insert(wrongMarker.end(), {99, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(loads(wrongMarker));
  std::vector<uint8_t> hugeCount = head;
  hugeCount.insert(hugeCount.end(), {100, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
  EXPECT_FALSE(loads(hugeCount));
  EXPECT_FALSE(loads(std::vector<uint8_t>(bytes.begin(), bytes.end() - 3)));
}

TEST_F(LuaObj3D, InterpolateNormalsJoinsCoincidentVerticesWithin20Degrees)
{
  struct Case {
    double degrees;
    bool joined;
  };
  for (const Case c : {Case{10, true}, Case{19, true}, Case{25, false}}) {
    SCOPED_TRACE(c.degrees);
    cAtomLuaObj3D *e = Make("");
    const double a = c.degrees * M_PI / 180;
    ASSERT_EQ(With(e, "e:normal(0, 0, 1) e:vertex(1, 1, 1) e:normal(" + std::to_string(std::sin(a)) + ", 0, " +
                          std::to_string(std::cos(a)) + ") e:vertex(1, 1, 1) e:vertex(2, 1, 1) e:interpolateNormals()"),
              "");
    const auto &v = e->vertices;
    EXPECT_EQ(v[0].nx == v[1].nx && v[0].nz == v[1].nz, c.joined);
    if (c.joined) {
      EXPECT_NEAR(v[0].nx, std::sin(a / 2), 1e-5);
    }
    EXPECT_NEAR(v[2].nx, std::sin(a), 1e-5); // elsewhere: its own
  }
}

// An event's state takes its small blocks from the event's own free lists: blocks of every size,
// freed, reused and grown in place or moved, keep their contents apart.
TEST_F(LuaObj3D, EventStatesKeepTheirBlocksApart)
{
  WriteModule("churn", R"(
local function text(i, round) return string.rep(string.char(65 + (i + round) % 26), i % 1100 + 1) .. i end
return {h = {OnTransfo = function(e)
  local t, grown = {}, {}
  for i = 1, 3000 do t[i] = text(i, 0) end
  for round = 1, 3 do
    for i = round % 2 + 1, 3000, 2 do t[i] = nil end
    collectgarbage()
    for i = round % 2 + 1, 3000, 2 do t[i] = text(i, round) end
    for k = 1, 40 do local g = grown[k] or {} g[#g + 1] = k * round grown[k] = g end
  end
  for i = 1, 3000 do
    local round = (i % 2 == 0) and 3 or 2
    assert(t[i] == text(i, round), 'block ' .. i .. ' changed')
  end
  for k = 1, 40 do assert(#grown[k] == 3 and grown[k][3] == 3 * k) end
  e:clear() e:call('box')
end}})");
  cAtomLuaObj3D *e = Make(", 'churn', 'h'");
  LuaClearLastError();
  e->CallOnTransfo();
  EXPECT_EQ(LuaLastError(), "");
  EXPECT_EQ(e->vertices.size(), 24u);
}

// Whatever an event leaves in its state (globals, library fields, metatables, the collector
// stopped, the generator seeded, a grown string table) is gone at the next event, which starts
// with the same bytes; the state's finalisers run when each event ends; another program folder
// gets a state opened for it.
TEST_F(LuaObj3D, EachEventStartsFromAFreshlyOpenedState)
{
  auto module = [](const fs::path &home) {
    return "local home, closed = '" + home.string() + "', '" + (home / "closed").string() + "'\n" + R"(
return {h = {OnTransfo = function(e)
  local round = (e:get('round') or 0) + 1
  local fresh = leak == nil and g150 == nil and string.leak == nil and math.pi > 3.14
    and getmetatable('').__index == string and getmetatable(_G) == nil
    and collectgarbage('isrunning') and package.loaded.leaked == nil
  e:clear('v')
  e:set('round', round)
  e:set('fresh' .. round, fresh and 1 or 0)
  e:set('home' .. round, package.path:sub(1, #home) == home and 1 or 0)
  e:set('bytes' .. round, collectgarbage('count'))
  e:set('random' .. round, math.random(1 << 30))
  e:vertex(0, 0, 0)
  local t = {} for i = 1, 5000 do t[i] = 'k' .. i end
  for i = 1, 200 do _G['g' .. i] = i end
  leak, string.leak, math.pi, package.loaded.leaked = true, true, 3, true
  math.randomseed(7)
  e:set('seeded', math.random(1 << 30))
  setmetatable({}, {__gc = function() local f = io.open(closed, 'a') f:write('x') f:close() end})
  collectgarbage('stop')
  setmetatable(_G, {__index = function() return 1 end})
  getmetatable('').__index = {}
end}})";
  };
  auto closings = [](const fs::path &home) {
    std::ifstream in(home / "closed");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  WriteModule("fresh", module(folder));
  cAtomLuaObj3D *e = Make(", 'fresh', 'h'");
  for (int round = 1; round <= 3; ++round) {
    LuaClearLastError();
    e->CallOnTransfo();
    ASSERT_EQ(LuaLastError(), "");
  }
  const auto &v = e->variables;
  for (const char *name : {"fresh1", "fresh2", "fresh3", "home1", "home3"})
    EXPECT_EQ(v.at(name), "N1") << name;
  EXPECT_EQ(closings(folder), "xxx");
  // The first event compiled the module; the next two loaded the same kept bytecode.
  EXPECT_EQ(v.at("bytes2"), v.at("bytes3"));
  EXPECT_NE(v.at("random3"), v.at("seeded"));

  const fs::path other = folder / "other";
  fs::create_directories(other);
  SetProgramFolder(other.string());
  WriteModule("other/fresh", module(other));
  LuaClearLastError();
  e->CallOnTransfo();
  ASSERT_EQ(LuaLastError(), "");
  EXPECT_EQ(v.at("fresh4"), "N1");
  EXPECT_EQ(v.at("home4"), "N1");
  EXPECT_EQ(closings(other), "x");
}

TEST_F(LuaObj3D, DebugTracesLookupsAndNestedEventsStopAtSixteen)
{
  WriteModule("noevent", "return {h = {}}");
  cAtomLuaObj3D *e = Make(", 'noevent', 'h'");
  cTraceCapture trace;
  e->CallOnTransfo();
  EXPECT_EQ(e->onTransfoPresent, 0);
  std::unique_ptr<cAtom> clone(e->Clone());
  EXPECT_EQ(static_cast<cAtomLuaObj3D *>(clone.get())->onTransfoPresent, 0);
  EXPECT_EQ(trace.Text(), "");
  SetLuaDebugEnabled(true);
  e->CallOnTransfo();
  SetLuaDebugEnabled(false);
  EXPECT_NE(trace.Text().find("Lua object in file 'noevent': type 'h' : OnTransfo(...) function not found"),
            std::string::npos)
      << trace.Text();
  // An event that is there: its lookup is traced by its name, and only while debugging.
  WriteModule("events", "return {h = {OnTransfo = function(e) end, CanModify = function(e) return true end, "
                        "OnModify = function(e) return false end}}");
  cAtomLuaObj3D *found = Make(", 'events', 'h'");
  const char *const lines[] = {"'OnTransfo' found", "'CanModify' found", "'OnModify' found"};
  for (const bool debugging : {false, true}) {
    SetLuaDebugEnabled(debugging);
    trace.Clear();
    found->CallOnTransfo();
    EXPECT_TRUE(found->CanModify(0, 0));
    EXPECT_EQ(found->Edit(nullptr, nullptr), 0);
    SetLuaDebugEnabled(false);
    for (const char *line : lines)
      EXPECT_EQ(trace.Text().find(line) != std::string::npos, debugging) << line << "\n" << trace.Text();
  }
  // Each rebuild makes and rebuilds a further element: the seventeenth is refused.
  WriteModule("chain", "return {h = {OnTransfo = function(e) e:clear('v') e:call('box') "
                       "local n = (e:get('n') or 0) + 1 local f = Atom('LOBJ3D', 'chain', 'h') f:set('n', n) "
                       "f:refresh() e:set('depth', f:get('depth') or n) end}}");
  cAtomLuaObj3D *chain = Make(", 'chain', 'h'");
  trace.Clear();
  chain->CallOnTransfo();
  EXPECT_EQ(chain->vertices.size(), 24u);
  EXPECT_EQ(chain->variables.at("depth"), "N16") << trace.Text();
  EXPECT_NE(trace.Text().find("more than 16 events nested"), std::string::npos);
  // An element made during an event leaves the event's build matrix alone.
  WriteModule("maker", "return {h = {OnTransfo = function(e) e:clear() e:scale(2, 2, 2) "
                       "local f = Atom('LOBJ3D', 'maker', 'other') e:call('box') end}}");
  cAtomLuaObj3D *maker = Make(", 'maker', 'h'");
  maker->CallOnTransfo();
  EXPECT_NEAR(SignedVolume(*maker), 8.0, 1e-4);
}

// Records what an element hands to the drawing interface.
class cRecordingTrap : public cGlTrapCall {
public:
  std::vector<int32_t> kinds;
  int materials = 0;
  bool twoSided = false, clockwise = false;
  bool BeginElement(cAtom *) override { return true; }
  void PushMatrix() override {}
  void PopMatrix() override {}
  void MultMatrix(const double *) override {}
  void SetVertexArray(const cInterleavedArray &) override {}
  void DrawElements(int32_t kind, int32_t, const uint32_t *) override { kinds.push_back(kind); }
  void SetMaterial(const cColor3D *, bool) override { ++materials; }
  void SetTwoSided(bool on) override { twoSided = twoSided || on; }
  void SetFrontFaceCW(bool cw) override { clockwise = clockwise || cw; }
};

TEST_F(LuaObj3D, DrawingRegimesChooseTheirFaces)
{
  cAtomLuaObj3D *e = Make("");
  ASSERT_EQ(With(e, "e:vertex(0, 0) e:vertex(1, 0) e:vertex(1, 1) e:vertex(0, 1)\n"
                    "e:face('l', {1, 2}) e:face('q', {1, 2, 3, 4}) e:defColorStock(1) e:useColor(1) e:face('P', {1, 2, 3, 4})"),
            "");
  e->colourStock[0].SetParamByte(cColor3D::kTransmit, 50); // its faces are transparent
  struct Case {
    int32_t mode;
    uint64_t flags;
    int32_t pass;
    std::vector<int32_t> kinds;
  };
  const Case cases[] = {
      {0, 0, 0, {1, 7, 9}},            // plain: lines, quads and the holed polygon's outline
      {6, 0, 0, {7, 6}},               // shaded: quads and the filled polygon (a fan here)
      {12, 0, 0, {1, 7, 9}},           // primitive capture draws plain
      {17, 1, 0, {1, 7, 9}},           // the function mode with its option bit draws plain
      {17, 0, 0, {7, 6}},
      {6, 0, 1, {7}},                  // opaque pass: the glass faces wait
      {6, 0, 2, {6}},                  // transparent pass: only them
  };
  cGlTrapCall *previousTrap = CurrentTrap;
  const int32_t previousMode = CurrentDrawMode;
  const uint64_t previousFlags = CurrentDrawFlags;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.pass);
    cRecordingTrap trap;
    CurrentTrap = &trap;
    CurrentDrawMode = c.mode;
    CurrentDrawFlags = c.flags;
    TransparencyPass = c.pass;
    e->Draw(0);
    std::vector<int32_t> kinds = trap.kinds;
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(trap.twoSided, c.kinds.back() == 6 || c.pass != 0);
  }
  TransparencyPass = 0;
  CurrentTrap = previousTrap;
  CurrentDrawMode = previousMode;
  CurrentDrawFlags = previousFlags;
}

// The fuzz target's body over a built record, each of its truncations and byte changes, and the
// kept corpus.
TEST_F(LuaObj3D, RecordReplay)
{
  cAtomLuaObj3D *e = Make(", 'fabric/cadre', 'cadre'");
  ASSERT_EQ(With(e, "e:refresh() e:set('n', 'text')"), "");
  const std::vector<uint8_t> record = scriptedtest::SavedBytes(*e);
  if (const char *seeds = std::getenv("MDLT_WRITE_SEEDS")) {
    std::ofstream(fs::path(seeds) / "seed-cadre", std::ios::binary)
        .write(reinterpret_cast<const char *>(record.data()), std::streamsize(record.size()));
    cAtomLuaObj3D empty;
    const std::vector<uint8_t> small = scriptedtest::SavedBytes(empty);
    std::ofstream(fs::path(seeds) / "seed-empty", std::ios::binary)
        .write(reinterpret_cast<const char *>(small.data()), std::streamsize(small.size()));
  }
  cAtomLuaObj3D back;
  ASSERT_TRUE(scriptedtest::ReadRecord(record.data(), record.size(), back));
  for (size_t cut = 0; cut < record.size(); cut += 31)
    scriptedtest::CheckObj3DRecord(record.data(), cut);
  std::vector<uint8_t> changed = record;
  for (size_t at = 4; at < changed.size(); at += 61) {
    const uint8_t old = changed[at];
    changed[at] = uint8_t(old ^ 0xA5);
    scriptedtest::CheckObj3DRecord(changed.data(), changed.size());
    changed[at] = old;
  }
  for (const auto &entry : fs::directory_iterator(MDLT_SCRIPTED_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    scriptedtest::CheckObj3DRecord(bytes.data(), bytes.size());
  }
}

} // namespace
