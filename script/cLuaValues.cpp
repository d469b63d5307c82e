// Module registration, the stack helpers of cLua, the typed-text variable map and the reading of
// two-level tables into an INI-like store.
#include "cLua.h"

#include "LuaVecMat.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// ================================================================================================
// Registration
// ================================================================================================

const char *LuaFindTable(lua_State *L, int index, const char *name, int sizeHint)
{
  // The index is resolved before anything else is pushed, so a relative one still means the
  // caller's table. Working on a copy keeps that table in place while the walk replaces the value
  // on top.
  if (index != 0)
    lua_pushvalue(L, index);
  const char *end;
  // For "a.b" with sizeHint 5, the first round takes "a", created with room for one key, and the
  // second takes "b", created with room for 5. The second round ends at the terminator, which
  // stops the loop.
  do {
    end = std::strchr(name, '.');
    if (!end)
      end = name + std::strlen(name);
    lua_pushlstring(L, name, size_t(end - name));
    // Raw access keeps metamethods of the tables, such as a guarded global table, out of the walk.
    if (lua_rawget(L, -2) == LUA_TNIL) {
      lua_pop(L, 1);
      lua_createtable(L, 0, *end == '.' ? 1 : sizeHint);
      lua_pushlstring(L, name, size_t(end - name));
      lua_pushvalue(L, -2);
      // The stack is parent, new table, key, copy. The store takes the last two and leaves the new
      // table on top, as a successful lookup would.
      lua_rawset(L, -4);
    } else if (!lua_istable(L, -1)) {
      // Drops the blocking value and the table it was found in. If "a.b" is a number, the name
      // "a.b.c" answers "b.c".
      lua_pop(L, 2);
      return name;
    }
    lua_remove(L, -2);
    name = end + 1;
  } while (*end == '.');
  return nullptr;
}

void LuaOpenLib(lua_State *L, const char *name, const luaL_Reg *functions)
{
  if (name) {
    int count = 0;
    for (const luaL_Reg *f = functions; f && f->name; ++f)
      ++count;
    LuaFindTable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE, 1);
    // The loaded table is keyed by the whole dotted name, so this is one lookup; the nested walk
    // is needed only for the globals.
    lua_getfield(L, -1, name);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_pushglobaltable(L);
      if (LuaFindTable(L, 0, name, count) != nullptr)
        luaL_error(L, "name conflict for module '%s'", name);
      // Recording the table under its full name lets a later call extend it and lets require find
      // it. The copy is consumed, so the module stays above the loaded table.
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, name);
    }
    lua_remove(L, -2);
  }
  for (const luaL_Reg *f = functions; f && f->name; ++f) {
    if (f->func)
      lua_pushcfunction(L, f->func);
    else
      lua_pushboolean(L, 0);
    lua_setfield(L, -2, f->name);
  }
}

// The metatable goes into the registry before its methods are set. For a name already known,
// methods of the same name are overwritten and the others stay.
void LuaNewMetatable(lua_State *L, const char *name, const luaL_Reg *methods)
{
  if (luaL_getmetatable(L, name) == LUA_TNIL) {
    lua_pop(L, 1);
    int count = 0;
    for (const luaL_Reg *m = methods; m && m->name; ++m)
      ++count;
    // As luaL_newmetatable, with room for the methods, "__name" and an "__index".
    lua_createtable(L, 0, count + 2);
    lua_pushstring(L, name);
    lua_setfield(L, -2, "__name");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, name);
  }
  if (methods)
    luaL_setfuncs(L, methods, 0);
}

// ================================================================================================
// Stack helpers
// ================================================================================================

bool cLua::IsTable(int index) const { return lua_type(state, index) == LUA_TTABLE; }

bool cLua::IsNumber(int index) const { return lua_type(state, index) == LUA_TNUMBER; }

size_t cLua::RawLen(int index) const
{
  switch (lua_type(state, index)) {
  case LUA_TSTRING:
  case LUA_TTABLE:
  case LUA_TUSERDATA:
    return size_t(lua_rawlen(state, index));
  default:
    return 0;
  }
}

int cLua::Type(int index) const { return lua_type(state, index); }

bool cLua::IsTopFunction() const { return lua_isfunction(state, -1); }

int cLua::GetField(const char *name)
{
  // Raises a Lua error unless the top is a table. The field is pushed above the table, so the
  // caller has one more value to pop.
  luaL_checktype(state, -1, LUA_TTABLE);
  if (name)
    lua_pushstring(state, name);
  else
    lua_pushnil(state);
  return lua_rawget(state, -2);
}

void cLua::PopFloat(float &out)
{
  out = float(LuaCheckNumberValue(state, -1));
  lua_pop(state, 1);
}

bool cLua::GetTableFloat(lua_Integer i, float &out)
{
  if (lua_rawgeti(state, -1, i) == LUA_TNIL) {
    lua_pop(state, 1);
    return false;
  }
  out = float(LuaCheckNumberValue(state, -1));
  lua_pop(state, 1);
  return true;
}

bool cLua::GetTableInt(lua_Integer i, int64_t &out)
{
  if (lua_rawgeti(state, -1, i) == LUA_TNIL) {
    lua_pop(state, 1);
    return false;
  }
  // A float such as 7.0 is accepted as 7, while 2.5 raises a Lua error.
  out = int64_t(luaL_checkinteger(state, -1));
  lua_pop(state, 1);
  return true;
}

void cLua::PushPoint2D(float x, float y)
{
  lua_createtable(state, 2, 0);
  lua_pushnumber(state, x);
  lua_rawseti(state, -2, 1);
  lua_pushnumber(state, y);
  lua_rawseti(state, -2, 2);
}

// ================================================================================================
// The variable map
// ================================================================================================

namespace {

// value × 1000000 + 0.5, rounded down, × 0.000001: the rounding of the hexadecimal forms.
double RoundSix(double value) { return std::floor(value * 1000000.0 + 0.5) * 0.000001; }
// The same with the product and the sum in single precision.
float RoundSixFloat(float value) { return float(std::floor(double(value * 1000000.0f + 0.5f)) * 0.000001); }

// Keeps the low 32 bits and copies them bytewise, which avoids reading an integer through a float
// pointer. 0x3F800000 gives 1.0.
float FloatFromBits(unsigned long bits)
{
  const uint32_t word = uint32_t(bits);
  float f;
  std::memcpy(&f, &word, sizeof f);
  return f;
}

// Reads "x;y;z;w" (decimal x, y, z, hexadecimal w), each part only while the previous one read
// without a range error and the text goes on; parts not read stay 0.
void ReadDecimalVec3(const char *text, cVertex3D &v)
{
  const char *p = text;
  float *coordinates[3] = {&v.x, &v.y, &v.z};
  for (float *c : coordinates) {
    // strtod sets errno on a range error but doesn't clear it on success, so an old ERANGE would
    // end the reading early.
    errno = 0;
    char *end = nullptr;
    *c = float(std::strtod(p, &end));
    // The coordinate is already stored here, even one out of range; only the parts after it are
    // skipped.
    if (errno == ERANGE || *end == '\0')
      return;
    p = end + 1;
  }
  SetVec3Word(v, uint32_t(std::strtoul(p, nullptr, 16)));
}

// Reads "x;y;z;w" with x, y, z the bit patterns of floats, each rounded to six decimals.
void ReadHexVec3(const char *text, cVertex3D &v)
{
  const char *p = text;
  float *coordinates[3] = {&v.x, &v.y, &v.z};
  for (float *c : coordinates) {
    char *end = nullptr;
    *c = RoundSixFloat(FloatFromBits(std::strtoul(p, &end, 16)));
    if (*end == '\0')
      return;
    p = end + 1;
  }
  SetVec3Word(v, uint32_t(std::strtoul(p, nullptr, 16)));
}

// "N": a value whose fraction is below 1e-9 in magnitude comes back as an integer.
void PushDecodedNumber(lua_State *L, const char *text)
{
  // 3.0000000001 becomes the integer 3, but 2.9999999999 stays a float, because the distance is
  // measured from the truncated value. Testing for finite first keeps infinity and NaN out of the
  // subtraction.
  const double x = std::strtod(text, nullptr);
  if (!std::isfinite(x) || std::fabs(x - std::trunc(x)) >= 1e-9) {
    lua_pushnumber(L, x);
    return;
  }
  const double whole = std::round(x); // half away from zero
  // The bound lies just below 2^63, so the cast can't overflow; larger whole values stay floats.
  if (std::fabs(whole) < 9.2e18)
    lua_pushinteger(L, lua_Integer(whole));
  else
    lua_pushnumber(L, whole);
}

} // namespace

void cLua::SetVariable(LuaVarMap &map, int a, int b)
{
  lua_State *L = state;
  if (a < 1 || lua_gettop(L) == 0) {
    map.clear();
    return;
  }
  const char *name = luaL_checkstring(L, a);
  // With only one value on the stack the name is erased, whatever b says.
  if (b < 1 || lua_gettop(L) < 2) {
    map.erase(name);
    return;
  }
  char text[128];
  std::string typed;
  switch (lua_type(L, b)) {
  case LUA_TBOOLEAN:
    typed = lua_toboolean(L, b) ? "B" : "b";
    break;
  case LUA_TNUMBER:
    if (lua_isinteger(L, b)) {
      const lua_Integer i = lua_tointeger(L, b);
      // An integer beyond 32 bits is written whole rather than cut to its low 32 bits.
      if (i >= INT32_MIN && i <= INT32_MAX)
        std::snprintf(text, sizeof text, "N%d", int(i));
      else
        std::snprintf(text, sizeof text, "N%lld", static_cast<long long>(i));
    } else {
      // %g keeps six significant digits: 3.14159265 is stored as "N3.14159". A float 3.0 is stored
      // as "N3" and so reads back as an integer.
      std::snprintf(text, sizeof text, "N%g", double(lua_tonumber(L, b)));
    }
    typed = text;
    break;
  case LUA_TSTRING: {
    size_t length = 0;
    const char *s = lua_tolstring(L, b, &length);
    typed.reserve(length + 1);
    // The kind character makes an empty string "$", which still counts as present. Appending by
    // length keeps embedded zero bytes.
    typed = "$";
    typed.append(s, length);
    break;
  }
  case LUA_TUSERDATA:
    if (const LuaVec3 *v = LuaToVec3(L, b)) {
      // The last part is hexadecimal, as ReadDecimalVec3 expects: 1, 2.5, 0 with word 31 gives
      // "V1;2.5;0;1F".
      std::snprintf(text, sizeof text, "V%g;%g;%g;%X", double(v->x), double(v->y), double(v->z), Vec3Word(*v));
      typed = text;
    } // any other userdata: the empty text, which reads back as absent
    break;
  default:
    luaL_error(L, "Unhandled type");
  }
  map[name] = std::move(typed);
}

int cLua::GetVariable(const LuaVarMap &map, int a, int b)
{
  lua_State *L = state;
  const char *name = luaL_checkstring(L, a);
  // Makes a negative index positive, since the tests below take b >= 1 to mean that a default was
  // given.
  if (b < 0)
    b = lua_absindex(L, b);
  const auto found = map.find(name);
  if (found == map.end() || found->second.empty()) {
    if (b >= 1)
      lua_pushvalue(L, b);
    else
      lua_pushnil(L);
    return 1;
  }
  const char kind = found->second[0];
  const char *rest = found->second.c_str() + 1;
  // The default's type decides what may come back. On a mismatch the answer is that type's blank
  // value, not the default: a stored "$abc" read with default 5 gives 0.0. A nil default raises an
  // error here, though for an absent name it's simply returned.
  if (b >= 1) {
    bool decode = false;
    switch (lua_type(L, b)) {
    case LUA_TBOOLEAN:
      decode = kind == 'B' || kind == 'b';
      if (!decode)
        lua_pushboolean(L, 0);
      break;
    case LUA_TNUMBER:
      decode = kind == 'N' || kind == 'n';
      if (!decode)
        lua_pushnumber(L, 0.0);
      break;
    case LUA_TSTRING:
      decode = kind == '$';
      if (!decode)
        lua_pushliteral(L, "");
      break;
    case LUA_TUSERDATA:
      decode = kind == 'V' || kind == 'v';
      if (!decode)
        LuaPushVec3(L);
      break;
    default:
      return luaL_error(L, "Unhandled type (get)\n");
    }
    if (!decode)
      return 1;
  }
  switch (kind) {
  case '$':
    lua_pushlstring(L, rest, found->second.size() - 1);
    break;
  case 'B':
    lua_pushboolean(L, 1);
    break;
  case 'b':
    lua_pushboolean(L, 0);
    break;
  case 'N':
    PushDecodedNumber(L, rest);
    break;
  case 'n':
    // The bits 3DCCCCCD hold about 0.1000000015, which rounds to 0.1.
    lua_pushnumber(L, RoundSix(FloatFromBits(std::strtoul(rest, nullptr, 16))));
    break;
  case 'V': {
    cVertex3D v;
    ReadDecimalVec3(rest, v);
    LuaPushVec3(L, &v);
    break;
  }
  case 'v': {
    cVertex3D v;
    ReadHexVec3(rest, v);
    LuaPushVec3(L, &v);
    break;
  }
  default:
    return luaL_error(L, "Unhandled type");
  }
  return 1;
}

bool cLua::ReadIniTable(LuaIniStore &store)
{
  lua_State *L = state;
  if (!lua_istable(L, -1))
    return false;
  // An absolute index, because keys and values pile up above the table during the loops.
  const int table = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    // key at -2, section table at -1
    if (!lua_istable(L, -1))
      luaL_error(L, "Invalid structure Lua IniTable");
    std::string section;
    // A numeric key is read without lua_tostring, which would turn it into a string in place and
    // confuse lua_next. Fractions are cut, so 2.7 names section "2".
    if (lua_type(L, -2) == LUA_TNUMBER) {
      const lua_Number n = lua_tonumber(L, -2);
      const lua_Integer whole = lua_isinteger(L, -2) ? lua_tointeger(L, -2) : lua_Integer(std::trunc(n));
      section = std::to_string(static_cast<long long>(whole));
    } else {
      luaL_checktype(L, -2, LUA_TSTRING);
      section = lua_tostring(L, -2);
    }
    std::unordered_map<std::string, std::string> keys;
    const int inner = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, inner) != 0) {
      // key at -2, value at -1
      if (lua_isfunction(L, -1)) {
        // The single result takes the function's place above its key, so it's then checked like a
        // plain value.
        const int status = LuaDoCall(L, 0, 1);
        if (status != LUA_OK) {
          // The report pops the error object, leaving the key on top as lua_next needs; another
          // pop here would break the iteration.
          LuaReport(L, status); // traced and kept; the entry is left out
          continue;
        }
      }
      // Numbers are refused too, as the type itself is tested. Sections finished before such an
      // error remain in the store.
      luaL_checktype(L, -1, LUA_TSTRING);
      luaL_checktype(L, -2, LUA_TSTRING);
      keys[lua_tostring(L, -2)] = lua_tostring(L, -1);
      lua_pop(L, 1);
    }
    // Replaces the whole section instead of merging keys; sections the table doesn't name are left
    // alone.
    store[section] = std::move(keys);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return true;
}

void cLua::SetFieldFloat(const char *name, float value)
{
  lua_State *L = state;
  if (name)
    lua_pushstring(L, name);
  else
    lua_pushnil(L);
  lua_pushnumber(L, value);
  // Unlike the raw read in GetField, this store honours a __newindex metamethod.
  lua_settable(L, -3);
}
