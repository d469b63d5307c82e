// The typed-text variable map (written and decoded forms) and two-level tables read into an INI store.
#include "ScriptTestSupport.h"

#include <cstring>

namespace {

// Lua C functions carry no C++ state of their own, so SetV and GetV reach the map at namespace
// scope, and the test bodies seed and inspect the same object. SetUp empties it, which keeps the
// tests independent of their order.
LuaVarMap gMap;

// setv(name [, value]) and getv(name [, default]) over the test map, as tools.set and tools.get use it.
int SetV(lua_State *L)
{
  // The 1 and 2 are stack indices of name and value. Index 2 is passed even when the script gave
  // only a name, and that missing value is what erases the entry.
  cLua(L).SetVariable(gMap, 1, 2);
  return 0;
}

// Index 0 stands for "no default given". Passing 2 without looking at the stack would name an
// empty slot, which raises for a name that is present.
int GetV(lua_State *L) { return cLua(L).GetVariable(gMap, 1, lua_gettop(L) >= 2 ? 2 : 0); }

class VarMap : public ScriptFixture {
protected:
  void SetUp() override
  {
    ScriptFixture::SetUp();
    gMap.clear();
    lua_register(lua.State(), "setv", SetV);
    lua_register(lua.State(), "getv", GetV);
  }
};

// The value is pasted into the chunk as source, so a string brings its own quotes: 'abc' gives
// setv('k', 'abc').
struct WriteCase {
  const char *value; // a Lua expression
  const char *stored;
};

class VarMapWrites : public VarMap, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(VarMapWrites, StoreTheTypedText)
{
  ASSERT_EQ(Run(std::string("setv('k', ") + GetParam().value + ")"), "");
  // operator[] also yields "" for a missing key, so the Color() case accepts an empty text as well
  // as no entry.
  EXPECT_EQ(gMap["k"], GetParam().stored);
}

// The first character is the type tag: N a number, B or b true or false, $ a text, V a vector.
// Vector parts are split by semicolons and the flags are in hex: 0x1000 + 7 * 0x10000 is 0x71000,
// written 71000. Floats keep six significant digits here, so 1/3 becomes 0.333333.
INSTANTIATE_TEST_SUITE_P(
    Cases, VarMapWrites,
    ::testing::Values(WriteCase{"3", "N3"}, WriteCase{"3.5", "N3.5"}, WriteCase{"1/3", "N0.333333"},
                      WriteCase{"-7", "N-7"}, WriteCase{"true", "B"}, WriteCase{"false", "b"},
                      WriteCase{"'abc'", "$abc"}, WriteCase{"''", "$"},
                      WriteCase{"Vec3(1.5, 2, -3, 0x1000 + 7 * 0x10000)", "V1.5;2;-3;71000"},
                      // Beyond 32 bits an integer is kept whole instead of cut to its low half.
                      WriteCase{"0x100000005", "N4294967301"}, WriteCase{"Color()", ""}));

struct ReadCase {
  const char *stored;
  const char *defaultValue; // a Lua expression, or null for no default
  const char *result;       // the decoded value as tostring shows it, then its math.type or type
};

class VarMapReads : public VarMap, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(VarMapReads, DecodeByTheTextAndTheDefaultsType)
{
  gMap["k"] = GetParam().stored;
  const std::string call =
      GetParam().defaultValue ? std::string("getv('k', ") + GetParam().defaultValue + ")" : "getv('k')";
  // The inner function evaluates the call once and uses the value twice. math.type gives nil for
  // anything but a number, so type then names it: "3 integer" against "abc string".
  EXPECT_EQ(Eval("(function(v) return tostring(v) .. ' ' .. (math.type(v) or type(v)) end)(" + call + ")"),
            GetParam().result);
}

// The default's type chooses the decoding, and a stored text of another type gives that type's
// zero value, not the default: $abc with 5 reads 0.0, N5 with Vec3() reads a zero vector. An empty
// stored text does give the default. N3.0000000001 becomes the integer 3 while N2.9999999999 stays
// a float. Lower-case n and v hold the bits of floats in hex, so C0400000 is -3.
INSTANTIATE_TEST_SUITE_P(
    Cases, VarMapReads,
    ::testing::Values(ReadCase{"N3", nullptr, "3 integer"}, ReadCase{"N3.0000000001", nullptr, "3 integer"},
                      ReadCase{"N-2.5", nullptr, "-2.5 float"}, ReadCase{"N-3.5", nullptr, "-3.5 float"},
                      ReadCase{"N2.9999999999", nullptr, "2.9999999999 float"},
                      ReadCase{"$abc", "5", "0.0 float"}, ReadCase{"$abc", nullptr, "abc string"},
                      ReadCase{"btrue", nullptr, "false boolean"}, ReadCase{"b", "true", "false boolean"},
                      ReadCase{"B", "false", "true boolean"}, ReadCase{"$x", "true", "false boolean"},
                      ReadCase{"N1", "'d'", " string"}, ReadCase{"", "7", "7 integer"},
                      ReadCase{"V1.5;2;-3;71000", nullptr, "Vec3(1.5, 2, -3, 0x71000) userdata"},
                      ReadCase{"N5", "Vec3()", "Vec3(0, 0, 0, 0x0) userdata"},
                      // 0x3F800000 is 1.0f, 0x3EAAAAAB is 1/3 (rounded to six decimals).
                      ReadCase{"n3EAAAAAB", nullptr, "0.333333 float"},
                      ReadCase{"v3F800000;3EAAAAAB;C0400000;4000", nullptr, "Vec3(1, 0.333333, -3, 0x4000) userdata"},
                      // Fewer parts than four: the rest stays 0, nothing past the text is read.
                      ReadCase{"V1;2", nullptr, "Vec3(1, 2, 0, 0x0) userdata"}));

// An absent name hands back a default of any type tried, even a table. Once the name is present, a
// table default has no decoding and raises, as does an unknown tag such as ?.
TEST_F(VarMap, AbsentNamesGiveTheDefaultOrNil)
{
  EXPECT_EQ(Eval("getv('none', 7)"), "7");
  EXPECT_EQ(Eval("getv('none')"), "nil");
  EXPECT_EQ(Eval("type(getv('none', {}))"), "table");
  gMap["t"] = "N1";
  EXPECT_NE(Eval("getv('t', {})").find("Unhandled type (get)"), std::string::npos);
  gMap["x"] = "?1";
  EXPECT_NE(Eval("getv('x')").find("Unhandled type"), std::string::npos);
}

TEST_F(VarMap, ADefaultIndexWithoutValueRaisesOnlyWhenTheNameIsPresent)
{
  gMap["k"] = "N1";
  lua_State *L = lua.State();
  auto getWithMissingDefault = [&](const char *name) {
    lua_settop(L, 0);
    // Only the name is on the stack, so index 3 refers to nothing. The lambda captures nothing,
    // which lets it convert to a lua_CFunction.
    lua_pushcfunction(L, [](lua_State *S) { return cLua(S).GetVariable(gMap, 1, 3); });
    lua_pushstring(L, name);
    const int status = LuaDoCall(L, 1, 1);
    // luaL_tolstring turns a nil result into the text "nil", while after an error the message
    // itself is on top. The text is copied into out before lua_settop releases the Lua string.
    std::string out = status == LUA_OK ? luaL_tolstring(L, -1, nullptr) : lua_tostring(L, -1);
    lua_settop(L, 0);
    return out;
  };
  EXPECT_NE(getWithMissingDefault("k").find("Unhandled type (get)"), std::string::npos);
  EXPECT_EQ(getWithMissingDefault("absent"), "nil");
}

// A value left out erases the name, but an explicit nil is a value of an unsupported type: it
// raises and leaves the entry as it was.
TEST_F(VarMap, NamesAreErasedByAMissingValueAndTheMapClearedByNoName)
{
  ASSERT_EQ(Run("setv('a', 1) setv('b', 2) setv('a')"), "");
  EXPECT_EQ(gMap.count("a"), 0u);
  EXPECT_EQ(gMap.at("b"), "N2");
  EXPECT_NE(Run("setv('b', nil)").find("Unhandled type"), std::string::npos);
  EXPECT_EQ(gMap.at("b"), "N2"); // kept what was set before the error
  lua_State *L = lua.State();
  lua_pushstring(L, "b");
  // Name index 0 clears the whole map whatever lies at the value index. This runs outside a
  // protected call, where a raised error would end the program.
  cLua(L).SetVariable(gMap, 0, 1);
  lua_settop(L, 0);
  EXPECT_TRUE(gMap.empty());
}

// ================================================================================================
// ReadIniTable
// ================================================================================================

int ReadInto(lua_State *L)
{
  auto *store = static_cast<LuaIniStore *>(lua_touserdata(L, lua_upvalueindex(1)));
  lua_pushboolean(L, cLua(L).ReadIniTable(*store));
  return 1;
}

class IniTable : public ScriptFixture {
protected:
  void SetUp() override
  {
    ScriptFixture::SetUp();
    // A light userdata is a bare pointer that Lua neither owns nor collects, so readIni may only
    // be called while this fixture lives.
    lua_pushlightuserdata(lua.State(), &store);
    lua_pushcclosure(lua.State(), ReadInto, 1);
    lua_setglobal(lua.State(), "readIni");
  }
  LuaIniStore store;
};

TEST_F(IniTable, ReadsSectionsCallingFunctionValues)
{
  // The first section has no name, so its integer key 1 becomes the section "1". The function is
  // called and its result stored. An argument that is no table answers false without raising.
  EXPECT_EQ(Eval("readIni({ {name = 'Save'}, tools = {run = function() return 'x.lua' end} })"), "true");
  ASSERT_EQ(store.size(), 2u);
  EXPECT_EQ(store.at("1").at("name"), "Save");
  EXPECT_EQ(store.at("tools").at("run"), "x.lua");
  EXPECT_EQ(Eval("readIni(5)"), "false");
}

// A number is not turned into text here, neither as a value nor as a key inside a section,
// although an integer key is accepted for the section itself.
TEST_F(IniTable, RefusesValuesThatAreNoTablesOrTexts)
{
  EXPECT_NE(Eval("readIni({ a = 5 })").find("Invalid structure Lua IniTable"), std::string::npos);
  EXPECT_NE(Eval("readIni({ a = {k = 5} })").find("string expected"), std::string::npos);
  EXPECT_NE(Eval("readIni({ a = {[1] = 'v'} })").find("string expected"), std::string::npos);
}

} // namespace
