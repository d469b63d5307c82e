// The pattern functions and the other library calls that loop over a count the script gives, in
// the open states: the same answers as Lua's own library, a count hook that reaches them inside
// one call, and a bound on the memory one call takes.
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

// The oracle: Lua's own string and table libraries.
TEST(LuaBoundedLibrary, AnswersAsLuasOwnLibrary)
{
  lua_State *own = luaL_newstate();
  luaL_openlibs(own);
  cLua ours;
  ASSERT_TRUE(ours.Open(0));
  const std::vector<std::string> chunks = {
      "return string.rep('ab', 5)",
      "return string.rep('ab', 4, ', ')",
      "return string.rep('x', 1, '-')",
      "return string.rep('x', 0, '-'), string.rep('x', -3)",
      "return #string.rep('abc', 100001, '\\0')",
      "return string.rep('x', 2^62, 'y')",
      "return string.rep('x', 'many')",
      "local t = {1, 2, 3} table.insert(t, 'a') table.insert(t, 1, 'b') return table.concat(t, ',')",
      "local t = {1, 2, 3} table.insert(t, 5, 'a')",
      "table.insert({}, 1, 2, 3)",
      "local t = {1, 2, 3} return table.remove(t), table.remove(t, 1), table.concat(t, ',')",
      "local t = {} return table.remove(t), table.remove(t, 0), #t",
      "return table.remove({1, 2}, 4)",
      "return table.concat(table.move({1, 2, 3, 4, 5}, 2, 4, 1), ',')",
      "return table.concat(table.move({1, 2, 3, 4, 5}, 1, 3, 3), ',')",
      "return table.concat(table.move({1, 2, 3}, 1, 3, 2, {9, 9, 9, 9}), ',')",
      "return table.move({}, 1, math.maxinteger, 2)",
      "return table.move({}, -1, math.maxinteger, 2)",
      "return table.concat({1, 2, 3}, '-', 2), table.concat({1, 2, 3}, '', 3, 2), table.concat({'a', 'b'}, 'x', 1, 2)",
      "return table.concat({1, {}, 3})",
      "local p = setmetatable({}, {__index = function(_, i) return i * 2 end, __len = function() return 4 end}) "
      "return table.concat(p, ' ')",
      "local t = {5, 2, 8, 1, 9, 3} table.sort(t) return table.concat(t, ',')",
      "local t = {'pear', 'fig', 'apple', 'kiwi'} table.sort(t, function(a, b) return #a < #b or #a == #b and a < b end) "
      "return table.concat(t, ',')",
      "local t = {} for i = 1, 500 do t[i] = (i * 7919) % 1000 end table.sort(t, function(a, b) return a > b end) "
      "local ok = true for i = 2, #t do ok = ok and t[i - 1] >= t[i] end return ok, t[1], t[500]",
      "local t = {1, 2, 3, 4, 5} return pcall(table.sort, t, function() return true end)",
      "table.sort({1, 'x', 2})",
      "table.sort({3, 1}, 5)",
      "table.concat(5)",
  };
  for (const std::string &chunk : chunks)
    EXPECT_EQ(Outcome(ours.State(), chunk), Outcome(own, chunk)) << chunk;
  lua_close(own);
}

// Each of these ran inside one library call for ever (or, for the sort, for hours): the count hook
// that carries the budget and Escape fired only between instructions.
TEST(LuaBoundedLibrary, ACallLoopingOverAHugeCountIsStoppedByTheCountHook)
{
  cLua lua;
  ASSERT_TRUE(lua.Open(0));
  lua_State *L = lua.State();
  // Every index reads 0 and writes nothing, through C functions alone (no instruction runs).
  const std::string huge = "local h = setmetatable({}, {__index = rawlen, __newindex = rawequal, "
                           "__len = function() return 2^40 end}) ";
  for (const std::string &chunk : {
           std::string("table.move({}, 1, 1e12, 2)"),
           std::string("table.move({}, 1e12, 1e13, 2, {})"),
           huge + "table.insert(h, 1, 'x')",
           huge + "table.remove(h, 1)",
           huge + "return table.concat(h, '', 1, 1e12)",
           std::string("local h = setmetatable({}, {__index = rawlen, __newindex = rawequal, "
                       "__len = function() return 2^31 - 2 end}) table.sort(h)"),
           // Our own functions that make as many points as they are asked for.
           std::string("return geo.spline2(1e12, {{0, 0}, {1, 0}, {1, 1}, {0, 1}})"),
           std::string("return geo.bezierFit2(1e12, {{0, 0}, {1, 0}, {1, 1}, {0, 1}})"),
       }) {
    gHookCalls = 0;
    lua_sethook(L, StopAfterAFewCalls, LUA_MASKCOUNT, 1000);
    EXPECT_NE(Outcome(L, chunk).find("script stopped: budget"), std::string::npos) << chunk;
    lua_sethook(L, nullptr, 0, 0);
  }
  // Nothing repeated any number of times is nothing, at once (it looped 10^15 times).
  EXPECT_EQ(Outcome(L, "return #string.rep('', 1e15), #string.rep('', 1e15, '')"), "0|0|");
}

// One call asking for more than the states may hold gets Lua's memory error, and the state goes
// on: a repeat of a huge count, a concat growing without end, reading a device with no end.
TEST(LuaBoundedLibrary, ACallThatWouldTakeTooMuchMemoryFailsAndTheStateGoesOn)
{
  const size_t before = LuaSetMemoryLimit(size_t(64) << 20);
  {
    cLua lua;
    ASSERT_TRUE(lua.Open(0));
    lua_State *L = lua.State();
    for (const char *chunk : {
             "return #string.rep('ab', 2^30)",
             "return #string.rep('x', 2^40)",
             "return #table.concat(setmetatable({}, {__index = tostring, __len = function() return 1e8 end}))",
             "local f = io.open('/dev/zero', 'rb') return #f:read('a')",
             "local t = {} for i = 1, 1e8 do t[i] = i end",
         })
      EXPECT_EQ(Outcome(L, chunk), "error: not enough memory") << chunk;
    EXPECT_EQ(Outcome(L, "return #string.rep('ab', 2^20)"), "2097152|");
  }
  LuaSetMemoryLimit(before);
}

} // namespace
