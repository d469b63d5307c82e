// Colour channels from script numbers, and the materials Color exchanges with other bindings.
#include "FakeMaterialServices.h"
#include "LuaColor.h"
#include "ScriptTestSupport.h"
#include "TestEnvironment.h"

namespace {

// The expected bytes are exact, so a case fails as soon as a channel is rounded or clamped instead
// of truncated.
struct ChannelCase {
  const char *call; // a Lua expression giving a Color
  uint8_t r, g, b;
};

class ColorChannels : public ScriptFixture, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ColorChannels, AreTruncatedBytesNeverClamped)
{
  lua_State *L = lua.State();
  const std::string chunk = std::string("return ") + GetParam().call;
  ASSERT_EQ(luaL_loadstring(L, chunk.c_str()), LUA_OK);
  ASSERT_EQ(LuaDoCall(L, 0, 1), LUA_OK) << lua_tostring(L, -1);
  // The value stays on the stack until the checks are done, because that reference keeps the
  // collector from freeing what color points to.
  const LuaColor *color = LuaToColor(L, -1);
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->material->r, GetParam().r);
  EXPECT_EQ(color->material->g, GetParam().g);
  EXPECT_EQ(color->material->b, GetParam().b);
  EXPECT_EQ(color->material->a, 255);
  lua_pop(L, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorChannels,
                         ::testing::Values(ChannelCase{"Color(1, 0, 0)", 255, 0, 0},
                                           ChannelCase{"Color(0.5, 0.5, 0.5)", 127, 127, 127},
                                           ChannelCase{"Color():setRGB(1.5, 0, 0)", 126, 0, 0},
                                           ChannelCase{"Color():setRGB(-0.1, 0, 0)", 231, 0, 0},
                                           ChannelCase{"Color(0.2, 0.4, 0.6)", 51, 102, 153},
                                           ChannelCase{"Color(1e30, 0, 0)", 0, 0, 0}));

TEST_F(ScriptFixture, PushedColorsAreCopiesOfTheMaterial)
{
  lua_State *L = lua.State();
  cColor3D material;
  material.r = 10;
  material.SetReflect(0.5f);
  LuaPushColor(L, &material);
  lua_setglobal(L, "c");
  material.r = 99; // the script's copy does not follow
  // getRGB returns fractions, so 10 comes back as about 0.0392; adding 0.5 before floor absorbs
  // the float error.
  EXPECT_EQ(Eval("math.floor(select(1, c:getRGB()) * 255 + 0.5)"), "10");
  ASSERT_EQ(Run("c:setRGB(0, 0, 0)"), "");
  EXPECT_EQ(material.r, 99);
  EXPECT_EQ(Eval("tostring(Color())"), "Color {r=0.50, g=0.50, b=0.50}");
}

TEST_F(ScriptFixture, MaterialTextNeedsTheMaterialServices)
{
  // The first half depends on no services being present, so the fake is constructed only after
  // these checks.
  ASSERT_EQ(MaterialServices(), nullptr);
  EXPECT_NE(Run("Color():pack()").find("material services not available"), std::string::npos);
  EXPECT_EQ(Run("assert(select(1, Color('white'):getRGB()) < 0.51)"), ""); // presets fall back to the default
  cFakeMaterialServices services(mdlt::testing::MakeTempDir("color-textures"));
  EXPECT_EQ(Run("Color():print()"), "");
  EXPECT_EQ(services.dumps, 1);
  // Four fields go in and twelve come out: the first three are kept, while the fourth reads 255,
  // not 4.
  EXPECT_EQ(Eval("Color():unpack('1|2|3|4'):pack()"), "1|2|3|255|0|1|66|66|0|0|0|0");
}

} // namespace
