// geo.ExportPolylineDXF2D over the exchange library's 2D DXF writer (as the studio wires it), read
// back by ezdxf: the file audits clean and holds the script's vertices.
#include "DxfObjWriters.h"
#include "LuaGeo.h"
#include "PythonOracle.h"
#include "cLua.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(GeoDxfExport, ScriptPolylineReadsBackWithEzdxf)
{
  // The process id keeps test processes running at once out of each other's folder; remove_all
  // clears what an earlier run with the same id left.
  const fs::path dir = fs::path(::testing::TempDir()) / ("geo-dxf-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The script's exports go through this writer; the one it replaces is put back once the script
  // has run.
  cGeoDxf2DWriter previous = SetGeoDxf2DWriter(ExportDxf2D);
  cLua lua;
  ASSERT_TRUE(lua.Open(cLua::kOpenVectorTypes));
  lua_State *L = lua.State();
  // The parent folder of `missing` is never created, so the export to it has to return false.
  const fs::path file = dir / "outline.dxf", missing = dir / "no-such-folder" / "x.dxf";
  lua_pushstring(L, file.string().c_str());
  lua_setglobal(L, "file");
  lua_pushstring(L, missing.string().c_str());
  lua_setglobal(L, "missing");
  const char *script = R"(
    assert(geo.ExportPolylineDXF2D(file, {Vec3(0, 0, 0), {10, 0, 7}, Vec3(10, 5.25, 0, 0x4000), {-2.5, 3}}) == true)
    assert(geo.ExportPolylineDXF2D(missing, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0)}) == false)
  )";
  // A false assert in the script raises a Lua error, whose message is left on top of the stack for
  // lua_tostring.
  ASSERT_EQ(luaL_dostring(L, script), LUA_OK) << lua_tostring(L, -1);
  SetGeoDxf2DWriter(std::move(previous));

  std::string why;
  const auto out = mdlt::testing::RunPythonOracle(fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests/exchange_oracle.py",
                                                  std::string(), why, {"dxf", file.string()});
  ASSERT_TRUE(out.has_value()) << "python3-ezdxf (tools/deps.sh installs it): " << why;
  std::vector<std::string> entities;
  std::string errors, fixes;
  std::istringstream in(*out);
  for (std::string line; std::getline(in, line);) {
    // Each prefix is cut by its length, 7 or 6 characters; a count that never arrives stays empty
    // and fails against "0".
    if (line.rfind("entity ", 0) == 0)
      entities.push_back(line.substr(7));
    else if (line.rfind("errors ", 0) == 0)
      errors = line.substr(7);
    else if (line.rfind("fixes ", 0) == 0)
      fixes = line.substr(6);
  }
  EXPECT_EQ(errors, "0");
  EXPECT_EQ(fixes, "0");
  // Exactly one entity, three numbers per vertex: {10, 0, 7} reads back as 10.0 0.0 0.0, without
  // its 7.
  EXPECT_EQ(entities, std::vector<std::string>{"LWPOLYLINE 0.0 0.0 0.0 10.0 0.0 0.0 10.0 5.25 0.0 -2.5 3.0 0.0"});
  EXPECT_FALSE(fs::exists(missing));
  fs::remove_all(dir);
}

} // namespace
