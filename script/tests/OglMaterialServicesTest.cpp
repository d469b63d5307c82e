// The Color binding's material services over the program's materials and texture table, from C++
// and from Lua.
#include "MaterialServices.h"
#include "OglMaterialServices.h"
#include "ScriptTestSupport.h"
#include "TestEnvironment.h"
#include "cColor3D.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each test works on a temporary texture folder with dummy picture files and two descriptions,
// after the program's services have been installed. The fixture changes three things shared by the
// whole process: the folder setting, the texture table and the services pointer. Afterwards it
// restores the folder and the pointer and empties the table. The C++ tests call through the
// installed pointer, while the last test runs material.lua against the same set-up.
constexpr const char *kPreamble = R"(
function near(a, b, tolerance) return math.abs(a - b) <= (tolerance or 1e-6) end
)";

// The program's services over a texture folder of the test's own.
class OglMaterialServicesTest : public ScriptFixture {
protected:
  void SetUp() override
  {
    ScriptFixture::SetUp();
    // Must be read before SetTextureFolder replaces it, or TearDown would have nothing to restore.
    savedFolder = TextureFolder();
    folder = mdlt::testing::MakeTempDir("textures");
    fs::create_directories(folder / "wood");
    fs::create_directories(folder / "stone");
    std::ofstream(folder / "wood" / "oak.jpg") << "not really a picture";
    std::ofstream(folder / "stone" / "granite.png") << "not really a picture";
    std::ofstream(folder / "marble.jpg") << "not really a picture";
    std::ofstream(folder / "marble.tex") << "[TEXTURE]\nTEXNAME=marble.jpg\nR=1.0\nG=0\nB=0\nTEXROT=90\n";
    std::ofstream(folder / "empty.TEX") << "[TEXTURE]\nTEXNAME=\n";
    SetTextureFolder(folder.string());
    // The table outlives a fixture, so entries left by an earlier test could answer the name
    // lookups here.
    ClearTextureTable();
    previous = InstallMaterialServices();
  }
  void TearDown() override
  {
    SetMaterialServices(previous);
    ClearTextureTable();
    SetTextureFolder(savedFolder);
  }
  cMaterialServices &Services() { return *MaterialServices(); }

  fs::path folder;
  std::string savedFolder;
  cMaterialServices *previous = nullptr;
};

TEST_F(OglMaterialServicesTest, InstallsTheProgramsServices)
{
  EXPECT_EQ(MaterialServices(), &OglMaterialServices());
  EXPECT_EQ(Services().TextureFolder(), folder.string()) << "no trailing separator";
}

TEST_F(OglMaterialServicesTest, PresetsTellWhetherTheNameWasKnown)
{
  bool found = false;
  EXPECT_EQ(Services().FindMaterialPreset("metal", &found).r, 204);
  EXPECT_TRUE(found);
  // The lookup is case-sensitive. found is still true from the call before, so this also shows
  // that a miss writes false, while a colour with red 128 is answered all the same.
  EXPECT_EQ(Services().FindMaterialPreset("Metal", &found).r, 128);
  EXPECT_FALSE(found);
}

TEST_F(OglMaterialServicesTest, DescriptionsEnterTheirBindingInTheTable)
{
  cColor3D material;
  ASSERT_TRUE(Services().ReadTexFile(material, "marble.tex", true));
  // R=1.0 in the description becomes 255 on the byte scale.
  EXPECT_EQ(material.r, 255);
  EXPECT_EQ(material.GetTexRotation(), 90);
  const int id = Services().TextureIdFromName("marble.tex");
  EXPECT_EQ(material.GetTextureId(), id);
  const cTextureBind *bind = FindTextureBind(uint32_t(id));
  ASSERT_NE(bind, nullptr);
  // The entry keeps the name of the description, not that of marble.jpg, the image it refers to.
  EXPECT_EQ(bind->fileName, "marble.tex");
  EXPECT_EQ(Services().TextureName(id), "marble.tex");
}

TEST_F(OglMaterialServicesTest, TheTableWinsOverTheFolderAndKeepsItsFirstName)
{
  const int id = Services().TextureIdFromName("WOOD\\OAK.JPG");
  EXPECT_EQ(id, Services().TextureIdFromName("wood/oak.jpg")) << "ids ignore case and separators";
  EXPECT_EQ(Services().TextureName(id), "wood/oak.jpg") << "found in the folder";
  // The first call enters the upper-case spelling; the second finds the id taken and leaves it
  // alone. The table's name now hides the folder's wood/oak.jpg.
  Services().EnsureTextureBinding(id, "WOOD\\OAK.JPG");
  Services().EnsureTextureBinding(id, "wood/oak.jpg");
  EXPECT_EQ(Services().TextureName(id), "WOOD\\OAK.JPG");
  // An id found in neither the table nor the folder gives nullopt, not an empty name.
  EXPECT_EQ(Services().TextureName(0x1234), std::nullopt);
}

TEST_F(OglMaterialServicesTest, DumpNamesTheImageOfTheTexture)
{
  cColor3D material;
  Services().ReadTexFile(material, "marble.tex", true);
  cTraceCapture trace;
  Services().DumpMaterial(material);
  const std::string text = trace.Text();
  EXPECT_NE(text.find("RGBA = 255, 0, 0, 255"), std::string::npos) << text;
  EXPECT_NE(text.find("marble.jpg>"), std::string::npos) << text;
  EXPECT_NE(text.find("Specu="), std::string::npos) << text;
}

TEST_F(OglMaterialServicesTest, ColorScriptRunsWithTheProgramsServices)
{
  ASSERT_EQ(Run(kPreamble), "");
  // The id is passed as upper-case hex text without a prefix. A 32-bit value needs at most 8
  // digits and the terminator, so 16 bytes are enough.
  char id[16];
  std::snprintf(id, sizeof id, "%X", unsigned(Services().TextureIdFromName("stone/granite.png")));
  lua_pushstring(lua.State(), id);
  lua_setglobal(lua.State(), "graniteId");
  const std::string path = std::string(MDLT_SCRIPT_TEST_LUA_DIR) + "/material.lua";
  // Cleared so that the text printed on a failure comes from this Include and not from an earlier
  // error.
  LuaClearLastError();
  EXPECT_TRUE(lua.Include(path.c_str(), false)) << LuaLastError();
}

} // namespace
