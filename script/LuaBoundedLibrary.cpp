// string.rep and the table library's loops (insert, remove, move, concat, sort) made stoppable.
//
// Each of these runs inside one library call over a count the script gives: a length (a table's
// __len), a range, a repeat count. The count hook that carries a state's step budget and the
// Escape look fires only between instructions, so `table.move({}, 1, 1e12, 2)`, a concat or sort
// over a metatable's huge length, or `string.rep('', 1e15)` held the studio for ever. The table
// functions are Lua 5.4's (ltablib.c, Copyright (C) 1994-2023 Lua.org, PUC-Rio, MIT licence), with
// one change: every kLibraryHookPeriod elements they call the state's count hook as the virtual
// machine would (LuaCallCountHook), so the budget and Escape stop them with the hook's error.
// string.rep fills its result by doubling copies (a hook call after each mebibyte), and repeats
// nothing of no length. The memory a result takes is bounded by the states' allocator (cLua.cpp).
#include "cLua.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>

namespace {

constexpr int kLibraryHookPeriod = 1000; // elements per hook call, as the states' count period

struct cLibrarySteps {
  explicit cLibrarySteps(lua_State *state) : L(state) {}
  void Step()
  {
    if (++steps < kLibraryHookPeriod)
      return;
    steps = 0;
    LuaCallCountHook(L);
  }
  lua_State *L;
  int steps = 0;
};

// ---- string.rep ------------------------------------------------------------------------------------

// Bytes copied per hook call: about the time of a thousand instructions, so that the budget
// counts a long repeat as it counts a loop, and a short one not at all.
constexpr size_t kRepBytesPerHook = size_t(1) << 20;
constexpr size_t kRepMaxSize =
    sizeof(size_t) < sizeof(lua_Integer) ? ~size_t(0) : static_cast<size_t>(LUA_MAXINTEGER);

int BoundedStringRep(lua_State *L)
{
  size_t length = 0;
  size_t sepLength = 0;
  const char *s = luaL_checklstring(L, 1, &length);
  const lua_Integer n = luaL_checkinteger(L, 2);
  const char *sep = luaL_optlstring(L, 3, "", &sepLength);
  const size_t unit = length + sepLength;
  if (n <= 0 || unit == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  if (unit < length || unit > kRepMaxSize / static_cast<size_t>(n))
    return luaL_error(L, "resulting string too large");
  const size_t total = static_cast<size_t>(n) * unit - sepLength;
  luaL_Buffer b;
  char *p = luaL_buffinitsize(L, &b, total);
  std::memcpy(p, s, length);
  size_t filled = length;
  if (filled < total) {
    std::memcpy(p + length, sep, sepLength);
    filled = unit;
  }
  // The text repeats with the period `unit` and `filled` is a whole number of periods: copying
  // its start after it keeps the period.
  size_t sinceHook = 0;
  while (filled < total) {
    const size_t chunk = std::min(filled, total - filled);
    std::memcpy(p + filled, p, chunk);
    filled += chunk;
    sinceHook += chunk;
    if (sinceHook >= kRepBytesPerHook && filled < total) {
      sinceHook = 0;
      LuaCallCountHook(L);
    }
  }
  luaL_pushresultsize(&b, total);
  return 1;
}

// ---- the table library's loops ---------------------------------------------------------------------

constexpr int kTabRead = 1;
constexpr int kTabWrite = 2;
constexpr int kTabLength = 4;

bool HasRawField(lua_State *L, const char *key, int n)
{
  lua_pushstring(L, key);
  return lua_rawget(L, -n) != LUA_TNIL;
}

// A table, or a value whose metatable gives what `what` asks for.
void CheckTableLike(lua_State *L, int arg, int what)
{
  if (lua_type(L, arg) == LUA_TTABLE)
    return;
  int n = 1;
  if (lua_getmetatable(L, arg) && (!(what & kTabRead) || HasRawField(L, "__index", ++n)) &&
      (!(what & kTabWrite) || HasRawField(L, "__newindex", ++n)) &&
      (!(what & kTabLength) || HasRawField(L, "__len", ++n)))
    lua_pop(L, n);
  else
    luaL_checktype(L, arg, LUA_TTABLE);
}

lua_Integer LengthOf(lua_State *L, int arg, int what)
{
  CheckTableLike(L, arg, what | kTabLength);
  return luaL_len(L, arg);
}

int BoundedTableInsert(lua_State *L)
{
  cLibrarySteps steps(L);
  lua_Integer e = LengthOf(L, 1, kTabRead | kTabWrite);
  e = static_cast<lua_Integer>(static_cast<lua_Unsigned>(e) + 1u); // the first empty element
  lua_Integer pos = e;
  switch (lua_gettop(L)) {
  case 2:
    break;
  case 3:
    pos = luaL_checkinteger(L, 2);
    luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u < static_cast<lua_Unsigned>(e), 2, "position out of bounds");
    for (lua_Integer i = e; i > pos; i--) {
      steps.Step();
      lua_geti(L, 1, i - 1);
      lua_seti(L, 1, i);
    }
    break;
  default:
    return luaL_error(L, "wrong number of arguments to 'insert'");
  }
  lua_seti(L, 1, pos);
  return 0;
}

int BoundedTableRemove(lua_State *L)
{
  cLibrarySteps steps(L);
  const lua_Integer size = LengthOf(L, 1, kTabRead | kTabWrite);
  lua_Integer pos = luaL_optinteger(L, 2, size);
  if (pos != size)
    luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u <= static_cast<lua_Unsigned>(size), 1,
                  "position out of bounds");
  lua_geti(L, 1, pos);
  for (; pos < size; pos++) {
    steps.Step();
    lua_geti(L, 1, pos + 1);
    lua_seti(L, 1, pos);
  }
  lua_pushnil(L);
  lua_seti(L, 1, pos);
  return 1;
}

int BoundedTableMove(lua_State *L)
{
  cLibrarySteps steps(L);
  const lua_Integer f = luaL_checkinteger(L, 2);
  const lua_Integer e = luaL_checkinteger(L, 3);
  const lua_Integer t = luaL_checkinteger(L, 4);
  const int tt = !lua_isnoneornil(L, 5) ? 5 : 1;
  CheckTableLike(L, 1, kTabRead);
  CheckTableLike(L, tt, kTabWrite);
  if (e >= f) {
    luaL_argcheck(L, f > 0 || e < LUA_MAXINTEGER + f, 3, "too many elements to move");
    const lua_Integer n = e - f + 1;
    luaL_argcheck(L, t <= LUA_MAXINTEGER - n + 1, 4, "destination wrap around");
    if (t > e || t <= f || (tt != 1 && !lua_compare(L, 1, tt, LUA_OPEQ))) {
      for (lua_Integer i = 0; i < n; i++) {
        steps.Step();
        lua_geti(L, 1, f + i);
        lua_seti(L, tt, t + i);
      }
    } else {
      for (lua_Integer i = n - 1; i >= 0; i--) {
        steps.Step();
        lua_geti(L, 1, f + i);
        lua_seti(L, tt, t + i);
      }
    }
  }
  lua_pushvalue(L, tt);
  return 1;
}

void AddConcatField(lua_State *L, luaL_Buffer *b, lua_Integer i)
{
  lua_geti(L, 1, i);
  if (!lua_isstring(L, -1))
    luaL_error(L, "invalid value (%s) at index %I in table for 'concat'", luaL_typename(L, -1),
               static_cast<LUAI_UACINT>(i));
  luaL_addvalue(b);
}

int BoundedTableConcat(lua_State *L)
{
  cLibrarySteps steps(L);
  lua_Integer last = LengthOf(L, 1, kTabRead);
  size_t sepLength = 0;
  const char *sep = luaL_optlstring(L, 2, "", &sepLength);
  lua_Integer i = luaL_optinteger(L, 3, 1);
  last = luaL_optinteger(L, 4, last);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (; i < last; i++) {
    steps.Step();
    AddConcatField(L, &b, i);
    luaL_addlstring(&b, sep, sepLength);
  }
  if (i == last)
    AddConcatField(L, &b, i);
  luaL_pushresult(&b);
  return 1;
}

// ---- table.sort ------------------------------------------------------------------------------------

using SortIndex = unsigned int;
constexpr SortIndex kRandomPivotLimit = 100u;

unsigned int RandomizePivot()
{
  const clock_t c = std::clock();
  const time_t t = std::time(nullptr);
  unsigned int buffer[(sizeof c + sizeof t) / sizeof(unsigned int)] = {};
  std::memcpy(buffer, &c, sizeof c);
  std::memcpy(reinterpret_cast<char *>(buffer) + sizeof c, &t, sizeof t);
  unsigned int random = 0;
  for (unsigned int word : buffer)
    random += word;
  return random;
}

struct cSort {
  lua_State *L;
  cLibrarySteps steps;

  void Set2(SortIndex i, SortIndex j)
  {
    lua_seti(L, 1, i);
    lua_seti(L, 1, j);
  }

  bool Less(int a, int b)
  {
    steps.Step();
    if (lua_isnil(L, 2))
      return lua_compare(L, a, b, LUA_OPLT) != 0;
    lua_pushvalue(L, 2);
    lua_pushvalue(L, a - 1);
    lua_pushvalue(L, b - 2);
    lua_call(L, 2, 1);
    const bool result = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return result;
  }

  SortIndex Partition(SortIndex lo, SortIndex up)
  {
    SortIndex i = lo;
    SortIndex j = up - 1;
    for (;;) {
      while (lua_geti(L, 1, ++i), Less(-1, -2)) {
        if (i == up - 1)
          luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);
      }
      while (lua_geti(L, 1, --j), Less(-3, -1)) {
        if (j < i)
          luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);
      }
      if (j < i) {
        lua_pop(L, 1);
        Set2(up - 1, i);
        return i;
      }
      Set2(i, j);
    }
  }

  static SortIndex ChoosePivot(SortIndex lo, SortIndex up, unsigned int random)
  {
    const SortIndex r4 = (up - lo) / 4;
    return random % (r4 * 2) + (lo + r4);
  }

  void Sort(SortIndex lo, SortIndex up, unsigned int random)
  {
    while (lo < up) {
      lua_geti(L, 1, lo);
      lua_geti(L, 1, up);
      if (Less(-1, -2))
        Set2(lo, up);
      else
        lua_pop(L, 2);
      if (up - lo == 1)
        break;
      SortIndex p = up - lo < kRandomPivotLimit || random == 0 ? (lo + up) / 2 : ChoosePivot(lo, up, random);
      lua_geti(L, 1, p);
      lua_geti(L, 1, lo);
      if (Less(-2, -1)) {
        Set2(p, lo);
      } else {
        lua_pop(L, 1);
        lua_geti(L, 1, up);
        if (Less(-1, -2))
          Set2(p, up);
        else
          lua_pop(L, 2);
      }
      if (up - lo == 2)
        break;
      lua_geti(L, 1, p);
      lua_pushvalue(L, -1);
      lua_geti(L, 1, up - 1);
      Set2(p, up - 1);
      p = Partition(lo, up);
      SortIndex n;
      if (p - lo < up - p) {
        Sort(lo, p - 1, random);
        n = p - lo;
        lo = p + 1;
      } else {
        Sort(p + 1, up, random);
        n = up - p;
        up = p - 1;
      }
      if ((up - lo) / 128 > n)
        random = RandomizePivot();
    }
  }
};

int BoundedTableSort(lua_State *L)
{
  const lua_Integer n = LengthOf(L, 1, kTabRead | kTabWrite);
  if (n > 1) {
    luaL_argcheck(L, n < INT_MAX, 1, "array too big");
    if (!lua_isnoneornil(L, 2))
      luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    cSort sort{L, cLibrarySteps(L)};
    sort.Sort(1, static_cast<SortIndex>(n), 0);
  }
  return 0;
}

void SetFunction(lua_State *L, const char *library, const char *name, lua_CFunction function)
{
  if (lua_getglobal(L, library) == LUA_TTABLE) {
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 1);
}

} // namespace

void LuaInstallBoundedLibraryCalls(lua_State *L)
{
  SetFunction(L, LUA_STRLIBNAME, "rep", BoundedStringRep);
  SetFunction(L, LUA_TABLIBNAME, "insert", BoundedTableInsert);
  SetFunction(L, LUA_TABLIBNAME, "remove", BoundedTableRemove);
  SetFunction(L, LUA_TABLIBNAME, "move", BoundedTableMove);
  SetFunction(L, LUA_TABLIBNAME, "concat", BoundedTableConcat);
  SetFunction(L, LUA_TABLIBNAME, "sort", BoundedTableSort);
}
