// The bindings tested from Lua: one script per area in tests/lua, run from here.
#include "DrawModes.h"
#include "FakeMaterialServices.h"
#include "LuaFstruct.h"
#include "ProgramFolder.h"
#include "ScriptTestSupport.h"
#include "TestEnvironment.h"

#include <cstring>
#include <filesystem>

namespace {


// The block of the descriptor example: int 1, int 2, float 2.5, char[32] "hi", short 7 (46 bytes).
void FillExampleBlock(uint8_t *block)
{
  // The zero fill terminates the text as well: "hi" covers bytes 12 and 13, and bytes 14 to 43 of
  // its 32-byte field stay 0. Copying each value with memcpy avoids unaligned writes through typed
  // pointers.
  std::memset(block, 0, 46);
  const int32_t a = 1, b = 2;
  const float f = 2.5f;
  const int16_t sh = 7;
  std::memcpy(block, &a, 4);
  std::memcpy(block + 4, &b, 4);
  std::memcpy(block + 8, &f, 4);
  std::memcpy(block + 12, "hi", 2);
  std::memcpy(block + 44, &sh, 2);
}

uint8_t gRegistered[46];
uint8_t gUnregistered[64];

class LuaScripts : public ScriptFixture, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override
  {
    ScriptFixture::SetUp();
    RegisterOglDrawModes(); // buildSymbol2D captures what elements draw
    // Read before the next line replaces it, so that TearDown can put the same folder back.
    savedFolder = ProgramFolder();
    SetProgramFolder(mdlt::testing::MakeTempDir("scripts-program").string());
    lua_State *L = lua.State();
    ASSERT_EQ(Run(kLuaTestPreamble), "");
    FillExampleBlock(static_cast<uint8_t *>(lua_newuserdatauv(L, 46, 0)));
    lua_setglobal(L, "block46");
    // Exactly eight bytes are copied, so the literal's terminating zero is left out and a read
    // past the eighth byte would leave the block.
    std::memcpy(lua_newuserdatauv(L, 8, 0), "ABCDEFGH", 8);
    lua_setglobal(L, "block8");
    FillExampleBlock(gRegistered);
    // A light userdata carries no size of its own. This call supplies 46 for the first block,
    // while the second is handed to the scripts with no size known.
    LuaRegisterBlock(gRegistered, sizeof gRegistered);
    lua_pushlightuserdata(L, gRegistered);
    lua_setglobal(L, "registered46");
    lua_pushlightuserdata(L, gUnregistered);
    lua_setglobal(L, "unregistered");
  }
  void TearDown() override
  {
    LuaUnregisterBlock(gRegistered);
    SetProgramFolder(savedFolder);
    ScriptFixture::TearDown();
  }
  std::string savedFolder;
  cFakeMaterialServices services{mdlt::testing::MakeTempDir("textures")};
};

TEST_P(LuaScripts, RunWithoutFailure)
{
  const std::string path = std::string(MDLT_SCRIPT_TEST_LUA_DIR) + "/" + GetParam();
  // Drops any earlier error, so the text printed on a failure belongs to this script.
  LuaClearLastError();
  EXPECT_TRUE(lua.Include(path.c_str(), false)) << LuaLastError();
  // The script has to leave the Lua stack as empty as it found it.
  EXPECT_EQ(lua_gettop(lua.State()), 0);
}

INSTANTIATE_TEST_SUITE_P(Areas, LuaScripts, ::testing::Values("vecmat.lua", "fstruct.lua", "ini.lua", "color.lua", "atom.lua",
                                                           "atomnew.lua", "tools.lua"),
                         [](const auto &info) {
                           std::string name = info.param;
                           // Test names may not contain a dot, so "vecmat.lua" runs as "vecmat".
                           return name.substr(0, name.find('.'));
                         });

} // namespace
