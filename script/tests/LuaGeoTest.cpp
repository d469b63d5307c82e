// The module geo: closed forms, errors and hostile inputs (tests/lua/geo.lua), the polygon answers
// against shapely, the DXF writer seam and library failures turned into script errors.
#include "GeoFuzzBody.h"
#include "LuaGeo.h"
#include "PythonOracle.h"
#include "ScriptTestSupport.h"
#include "cVertex.h"

#include <polyclipping/clipper.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

class GeoScripts : public ScriptFixture {};

TEST_F(GeoScripts, ClosedFormsErrorsAndHostileInputs)
{
  ASSERT_EQ(Run(kLuaTestPreamble), "");
  const std::string path = std::string(MDLT_SCRIPT_TEST_LUA_DIR) + "/geo.lua";
  LuaClearLastError();
  EXPECT_TRUE(lua.Include(path.c_str(), false)) << LuaLastError();
  EXPECT_EQ(lua_gettop(lua.State()), 0);
}

TEST_F(GeoScripts, PolygonsAgreeWithShapely)
{
  lua_State *L = lua.State();
  const std::string cases = std::string(MDLT_SCRIPT_TEST_LUA_DIR) + "/geo_oracle_cases.lua";
  ASSERT_EQ(luaL_loadfile(L, cases.c_str()), LUA_OK) << lua_tostring(L, -1);
  ASSERT_EQ(LuaDoCall(L, 0, 1), LUA_OK) << lua_tostring(L, -1);
  const std::string input = lua_tostring(L, -1);
  lua_settop(L, 0);
  std::string why;
  const auto output = mdlt::testing::RunPythonOracle(std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "geo_oracle.py",
                                                     input, why);
  ASSERT_TRUE(output.has_value()) << "python3-shapely (tools/deps.sh installs it): " << why;
  // Relative area of the symmetric difference; round joins: shapely's 256 steps a quarter circle
  // against an arc tolerance of 3e-7 units.
  const std::map<std::string, double> tolerance = {
      {"clip", 1e-6}, {"miter", 1e-6}, {"round", 1e-4}, {"outline", 1e-5}, {"simplify", 1e-6}, {"area", 1e-6}};
  std::map<std::string, int> seen;
  std::istringstream lines(*output);
  std::string kind;
  int index = 0;
  double measure = 0;
  while (lines >> kind >> index >> measure) {
    ASSERT_TRUE(tolerance.count(kind)) << kind;
    EXPECT_LE(measure, tolerance.at(kind)) << kind << " case " << index;
    ++seen[kind];
  }
  EXPECT_EQ(seen, (std::map<std::string, int>{
                      {"clip", 24}, {"miter", 8}, {"round", 8}, {"outline", 22}, {"simplify", 6}, {"area", 6}}));
}

TEST_F(GeoScripts, ExportGoesThroughTheInstalledWriterWithThreeVerticesOrMore)
{
  std::vector<std::pair<std::string, std::vector<cVertex3D>>> calls;
  bool answer = true;
  cGeoDxf2DWriter previous = SetGeoDxf2DWriter([&](const std::string &path, const cVertex3D *v, int32_t n) {
    calls.push_back({path, std::vector<cVertex3D>(v, v + n)});
    return answer;
  });
  EXPECT_EQ(Eval("geo.ExportPolylineDXF2D('a.dxf', {Vec3(0, 0, 0), {1, 0, 0, 0x1000}, Vec3(1, 2, 3, 0x4000)})"), "true");
  answer = false;
  EXPECT_EQ(Eval("geo.ExportPolylineDXF2D('b.dxf', {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)})"), "false");
  EXPECT_EQ(Eval("geo.ExportPolylineDXF2D('c.dxf', {Vec3(0, 0, 0), Vec3(1, 0, 0)})"), "false");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].first, "a.dxf");
  ASSERT_EQ(calls[0].second.size(), 3u);
  EXPECT_EQ(calls[0].second[1].x, 1);
  EXPECT_EQ(calls[0].second[1].flags, 0x1000);
  EXPECT_EQ(calls[0].second[2].z, 3);
  EXPECT_EQ(calls[0].second[2].flags, 0x4000);
  EXPECT_EQ(calls[1].second.size(), 4u);
  // No writer: false, nothing written.
  SetGeoDxf2DWriter({});
  EXPECT_EQ(Eval("geo.ExportPolylineDXF2D('d.dxf', {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0)})"), "false");
  SetGeoDxf2DWriter(std::move(previous));
}

int gAlive = 0;
struct cCounted {
  cCounted() { ++gAlive; }
  ~cCounted() { --gAlive; }
  std::vector<int> block = std::vector<int>(1000);
};

int ThrowsClipper(lua_State *)
{
  cCounted held;
  throw ClipperLib::clipperException("Coordinate outside allowed range");
}

int ThrowsBadAlloc(lua_State *)
{
  cCounted held;
  throw std::bad_alloc();
}

int RaisesLuaError(lua_State *L)
{
  cCounted held;
  return luaL_error(L, "the script's own error");
}

TEST_F(GeoScripts, LibraryFailuresBecomeScriptErrorsWithTheirObjectsFreed)
{
  lua_State *L = lua.State();
  lua_register(L, "throwsClipper", LuaGeoGuarded<ThrowsClipper>);
  lua_register(L, "throwsBadAlloc", LuaGeoGuarded<ThrowsBadAlloc>);
  lua_register(L, "raisesLuaError", LuaGeoGuarded<RaisesLuaError>);
  const struct {
    const char *call, *message;
  } cases[] = {
      {"throwsClipper()", "Coordinate outside allowed range"},
      {"throwsBadAlloc()", "not enough memory"},
      {"raisesLuaError()", "the script's own error"},
  };
  for (const auto &c : cases) {
    const std::string result = Eval(std::string("select(2, pcall(function() return ") + c.call + " end))");
    EXPECT_NE(result.find(c.message), std::string::npos) << c.call << ": " << result;
    EXPECT_EQ(gAlive, 0) << c.call;
  }
  EXPECT_EQ(Eval("1 + 1"), "2"); // the state goes on
}

TEST_F(GeoScripts, ModuleOpensInEveryStateAndRefusesAGlobalThatIsNoTable)
{
  cLua plain;
  ASSERT_TRUE(plain.Open(0));
  EXPECT_EQ(EvalResults(plain.State(), "type(geo), type(geo.clipPolyPolyg2), type(geo.NearestInPolygon3D)"),
            "table function function");
  // A new state whose global geo is already something else.
  lua_State *L = luaL_newstate();
  lua_pushinteger(L, 5);
  lua_setglobal(L, "geo");
  lua_pushcfunction(L, [](lua_State *S) {
    LuaOpenGeo(S);
    return 0;
  });
  ASSERT_NE(lua_pcall(L, 0, 0, 0), LUA_OK);
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("name conflict for module 'geo'"), std::string::npos);
  lua_close(L);
}

// The kept corpus of the contour readers' fuzz target, so every test run covers hostile tables.
TEST(GeoFuzzReplay, KeptContourCorpusRunsWithoutFault)
{
  const std::filesystem::path folder = std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_script_fuzz_geo";
  int replayed = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    geofuzz::FuzzGeoContours(bytes.data(), bytes.size());
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

} // namespace
