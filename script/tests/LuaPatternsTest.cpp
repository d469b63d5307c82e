// The pattern functions of the open states: the same answers as Lua's own library, and a count
// hook that reaches a match running inside one call.
#include "cLua.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

namespace {

// Every value a chunk answers (or its error), as text.
std::string Outcome(lua_State *L, const std::string &chunk)
{
  lua_settop(L, 0);
  if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK)
    return std::string("error: ") + lua_tostring(L, -1);
  std::string text;
  for (int i = 1; i <= lua_gettop(L); ++i) {
    text += luaL_tolstring(L, i, nullptr);
    lua_pop(L, 1);
    text += '|';
  }
  return text;
}

// The oracle: Lua's own string library.
TEST(LuaPatterns, AnswerAsLuasOwnLibrary)
{
  lua_State *own = luaL_newstate();
  luaL_openlibs(own);
  cLua ours;
  ASSERT_TRUE(ours.Open(0));
  const std::vector<std::string> chunks = {
      "return ('hello world'):find('o w')",
      "return ('hello world'):find('o', 6)",
      "return ('hello world'):find('l+', -4)",
      "return ('a.b'):find('.', 1, true)",
      "return ('hello'):find('xyz', 10)",
      "return ('key = value'):match('(%w+)%s*=%s*(%w+)')",
      "return ('  trim  '):match('^%s*(.-)%s*$')",
      "return ('f(a(b)c)d'):match('%b()')",
      "return ('THE (quick) fox'):find('%f[%a]%a+', 5)",
      "return ('abcabc'):match('(a)(b)()')",
      "return ('aaa'):match('^(a-)a$')",
      "return ('x=1, y=22'):gsub('(%w+)=(%w+)', '%2=%1')",
      "return ('abc'):gsub('', '-')",
      "return ('abc'):gsub('%w', {a = 'A', b = false})",
      "return ('abc'):gsub('%w', function(c) return c:upper() .. '.' end, 2)",
      "return ('hello world'):gsub('o', '%%')",
      "local t = {} for k, v in ('a=1, b=2'):gmatch('(%w+)=(%w+)') do t[#t + 1] = k .. v end return table.concat(t, ',')",
      "local n = 0 for w in ('one two  three'):gmatch('%a*') do n = n + 1 end return n",
      "return ('[x]'):match('[%]]')",
      "return ('a-b'):match('[a%-]+')",
      "return ('x'):find('(')",
      "return ('x'):find('[a')",
      "return ('x'):find('%')",
      "return ('x'):gsub('x', '%2')",
      "return ('x'):match('%1')",
      "return ('x'):gsub('x', {x = {}})",
      "return ('abc'):gmatch('.', 2)()",
      "return string.rep('(', 40):find(string.rep('%(', 40))",
      "return ('a'):match(string.rep('(', 33) .. 'a' .. string.rep(')', 33))",
      "return ('a\\0b'):find('%z')",
      "return ('a\\0b'):find('\\0b')",
  };
  for (const std::string &chunk : chunks)
    EXPECT_EQ(Outcome(ours.State(), chunk), Outcome(own, chunk)) << chunk;
  lua_close(own);
}

int gHookCalls = 0;

void StopAfterAFewCalls(lua_State *L, lua_Debug *)
{
  if (++gHookCalls > 50)
    luaL_error(L, "script stopped: budget");
}

// string.rep('a', 1200):find('.-.-.-b') held the studio for minutes: the count hook that carries
// the budget and Escape fired only between instructions, never inside the one call.
TEST(LuaPatterns, ABacktrackingMatchIsStoppedByTheCountHook)
{
  cLua lua;
  ASSERT_TRUE(lua.Open(0));
  lua_State *L = lua.State();
  for (const char *chunk :
       {"return string.rep('a', 1200):find('.-.-.-b')", "return string.rep('a', 1200):match('(.-)(.-)(.-)b')",
        "return string.rep('a', 1200):gsub('.-.-.-b', '')", "for x in string.rep('a', 1200):gmatch('.-.-.-b') do end",
        "return string.rep('a', 3000000):find('a*b')"}) {
    gHookCalls = 0;
    lua_sethook(L, StopAfterAFewCalls, LUA_MASKCOUNT, 1000);
    EXPECT_NE(Outcome(L, chunk).find("script stopped: budget"), std::string::npos) << chunk;
    lua_sethook(L, nullptr, 0, 0);
  }
}

} // namespace
