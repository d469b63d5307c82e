// The cabinet body's scripts: Atom('CORPUS3D', schema), getPanels and refresh in both call forms,
// the schema scripts (the shipped one, failing ones, hostile ones) and the current cabinet.
#include "LuaCorpus.h"

#include "ProgramFolder.h"
#include "ScriptTestSupport.h"
#include "TestEnvironment.h"
#include "cAtomCorpus3D.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary program folder holding the shipped script, so tests can add
// schema scripts without touching the real data files.
class LuaCorpus : public ScriptFixture {
protected:
  void SetUp() override
  {
    ScriptFixture::SetUp();
    InstallCorpusScripting();
    // Read before SetProgramFolder replaces it; otherwise TearDown would have nothing to restore
    // and later tests would point at a deleted folder.
    savedFolder = ProgramFolder();
    folder = mdlt::testing::MakeTempDir("corpus-program");
    SetProgramFolder(folder.string());
    fs::copy_file(fs::path(MDLT_FOLDER_SOURCE_DIR) / ".." / "data_files" / "CAISSON.LUA", folder / "CAISSON.LUA");
  }
  void TearDown() override
  {
    SetProgramFolder(savedFolder);
    fs::remove_all(folder);
    ScriptFixture::TearDown();
  }
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before a
  // body looks for the script.
  void Write(const char *name, const char *text) { std::ofstream(folder / name) << text; }
  // The caller owns the body. The sizes 60, 72 and 56 are the ones the position checks below are
  // worked out from.
  std::unique_ptr<cAtomCorpus3D> Body(const char *schema)
  {
    return std::unique_ptr<cAtomCorpus3D>(cAtomCorpus3D::Create(schema, 60, 72, 56));
  }
  fs::path folder;
  std::string savedFolder;
};

TEST_F(LuaCorpus, AtomKindAndItsMethods)
{
  // The count is 5 + 2 + 9 = 16, which makes t[6] the first separator and t[16] the last shelf. At
  // the end, f is fetched before destroy so that the call itself meets the dead atom, not the
  // lookup of the method.
  const std::string script = std::string(kLuaTestPreamble) + R"(
    local b = Atom('CORPUS3D', '2 3')
    b:setMatrix(Mat3():scale(80, 72, 56))
    b:call('refresh')
    local t = b:call('getPanels')
    assert(near(t.box.x, 80) and near(t.box.y, 72) and near(t.box.z, 56))
    -- JL JR FOND TOP DOS, two separators, nine shelves: the cutting list of the built-in panels.
    assert(#t == 16, #t)
    assert(t[1].ref == 'JL' and t[1].orient == string.byte('L') and t[1].vein == -1)
    assert(near(t[1].size.x, 72) and near(t[1].size.y, 56) and near(t[1].size.z, 1.8))
    assert(t[6].ref == 'SEPA' and t[16].ref == 'ETAG')
    assert(t[3].atom:getName() == b:getName())
    -- The method form answers the same.
    local m = b:getPanels()
    assert(#m == 16 and m[16].ref == 'ETAG')
    assert(b:refresh() == nil)
    expectError(function() return b.getPanels(42) end, 'atom_metatable')
    local gone = Atom('CORPUS3D', '')
    local f = gone.getPanels
    gone:destroy()
    expectError(function() return f(gone) end, 'Invalid reference to NULL Atom')
  )";
  // Run returns the error text, so an empty string means that every assert in the script held.
  EXPECT_EQ(Run(script), "");
}

TEST_F(LuaCorpus, SchemaKeptToTwoHundredFiftySixCharacters)
{
  EXPECT_EQ(Run("local b = Atom('CORPUS3D', string.rep('9', 300)); assert(#b:call('getPanels') > 0)"), "");
  lua_State *L = lua.State();
  // The doubled backslashes leave the escapes for Lua to decode. Each character takes two bytes,
  // so 300 of them make 600 bytes and the 256 kept make 512: the limit counts characters, not
  // bytes, and never splits one.
  luaL_dostring(L, "return Atom('CORPUS3D', string.rep('\\xc3\\xa9', 300))");
  auto *body = dynamic_cast<cAtomCorpus3D *>(LuaToAtom(L, -1));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->schema.size(), 512u);
  lua_settop(L, 0);
}

TEST_F(LuaCorpus, ShippedSchemaScriptPlacesItsPanels)
{
  auto body = Body(":CAISSON 2");
  EXPECT_TRUE(body->scriptRan);
  EXPECT_EQ(CurrentCabinet(), nullptr);
  ASSERT_EQ(body->panels.size(), 7u);
  EXPECT_EQ(body->panels[0].ref, "JL");
  EXPECT_EQ(body->panels[0].orientation, 'L');
  EXPECT_EQ(body->panels[1].orientation, 'R');
  EXPECT_EQ(body->panels[3].ref, "TOP");
  EXPECT_EQ(body->panels[3].orientation, 'T');
  EXPECT_EQ(body->panels[4].vein, 0);
  EXPECT_EQ(body->panels[6].ref, "ETAG");
  // The two sides take 1.8 each from the width: 60 - 3.6 = 56.4.
  EXPECT_NEAR(body->panels[2].size.x, 60 - 2 * 1.8f, 1e-4);
  // Shelves evenly spaced: two gaps of (72 - 3.6 - 3) / 3 below them.
  const float gap = (72 - 3.6f - 3) / 3;
  // The gap is 65.4 / 3 = 21.8, after two boards of 1.8 and two shelves of 1.5. The shelves
  // therefore start at 23.6 and 46.9, the second one also clearing the thickness of the first.
  EXPECT_NEAR(body->panels[5].pos.y, 1.8f + gap, 1e-3);
  EXPECT_NEAR(body->panels[6].pos.y, 1.8f + 2 * gap + 1.5f, 1e-3);

  // getPanels lists what the script placed, not the cutting list.
  lua_State *L = lua.State();
  LuaPushAtom(L, body.get());
  lua_setglobal(L, "body");
  // Lua counts from 1, so t[4] is panels[3], and its orientation arrives as a character code.
  EXPECT_EQ(Run("local t = body:call('getPanels'); assert(#t == 7 and t[4].orient == string.byte('T'))"), "");
}

TEST_F(LuaCorpus, FailingScriptsLeaveTheBuiltInPanelsAndNoCurrentCabinet)
{
  struct Case {
    const char *file, *text, *error;
  };
  const Case cases[] = {
      {"RAISES.LUA", "o.panel() error('broken cabinet')", "broken cabinet"},
      {"BADREF.LUA", "o.ref = 12 o.panel()", "o.ref: string expected"},
      {"BADPOS.LUA", "o.pos = {1, 2, 3} o.panel()", "o.pos: Vec3 expected"},
      {"NOTABLE.LUA", "o = nil; local p = _ENV.panel; error('x')", "x"},
      {"DESTROY.LUA", "o.atom:destroy()", "destroy"},
      {"TOOMANY.LUA", "for i = 1, 5000 do o.panel() end", "o.panel: more than 4096 panels"},
  };
  for (const Case &c : cases) {
    Write(c.file, c.text);
    // Cuts the name at the dot and puts a colon in front: RAISES.LUA becomes the schema :RAISES.
    const std::string name = std::string(":") + std::string(c.file).substr(0, std::string(c.file).find('.'));
    // Without this, the error left by the previous case could satisfy the search below.
    LuaClearLastError();
    auto body = Body(name.c_str());
    EXPECT_FALSE(body->scriptRan) << c.file;
    EXPECT_EQ(CurrentCabinet(), nullptr) << c.file;
    EXPECT_NE(LuaLastError().find(c.error), std::string::npos) << c.file << ": " << LuaLastError();
  }
  // A missing "o" inside the panel function is a Lua error too.
  Write("NOO.LUA", "local panel = o.panel; o = nil; panel()");
  // The script keeps panel in a local before clearing o, so the failure arises inside the native
  // function and not while looking up o.panel.
  auto body = Body(":NOO");
  EXPECT_FALSE(body->scriptRan);
  // The panel function outside a schema script does nothing.
  EXPECT_EQ(Run("o = {panel = nil}"), "");
  lua_State *L = lua.State();
  // Pushed directly because the script's o.panel is nil here, and called while no cabinet is
  // current.
  lua_pushcfunction(L, LuaCorpusPanel);
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK);
  // A script that refreshes its own body, or makes bodies with the same schema, ends.
  Write("SELF.LUA", "o.atom:call('refresh') local b = Atom('CORPUS3D', ':SELF') b:call('refresh') o.panel()");
  // Both the refresh and the nested body ask for the script that is already running. The single
  // panel is the one placed by the outer run's own o.panel().
  auto self = Body(":SELF");
  EXPECT_TRUE(self->scriptRan);
  EXPECT_EQ(self->panels.size(), 1u);
}

} // namespace
