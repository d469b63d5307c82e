// Fuzz body of the module geo's contour and poly-polygon readers: the bytes build the tables a
// script would pass (points as Vec3 or tables, coordinates of any bit pattern, holes in the
// lists, values of the wrong type) and the polygon functions run over them in protected calls.
// A call either answers or raises a script error; anything else (a crash, an exception of the
// library escaping as a foreign error) is a fault.
#pragma once

#include "LuaGeo.h"
#include "LuaVecMat.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace geofuzz {

class cBytes {
public:
  cBytes(const uint8_t *data, size_t size) : data(data), size(size) {}
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  float Bits()
  {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
      word = word << 8 | Byte();
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
  }

private:
  const uint8_t *data;
  size_t size;
  size_t at = 0;
};

inline void PushCoordinate(lua_State *L, cBytes &in)
{
  const uint8_t kind = in.Byte();
  switch (kind % 8) {
  case 0:
    lua_pushnumber(L, in.Bits()); // any pattern: NaN, infinities, 1e38
    break;
  case 1:
    lua_pushstring(L, "x");
    break;
  case 2:
    lua_pushnil(L);
    break;
  default:
    lua_pushnumber(L, int8_t(in.Byte()) / 4.0);
  }
}

inline void PushPoint(lua_State *L, cBytes &in)
{
  const uint8_t kind = in.Byte() % 6;
  if (kind == 0) {
    cVertex3D v;
    v.x = int8_t(in.Byte()) / 4.0f;
    v.y = (in.Byte() & 1) ? in.Bits() : int8_t(in.Byte()) / 4.0f;
    v.flags = uint16_t(in.Byte() << 8);
    LuaPushVec3(L, &v);
  } else if (kind == 1) {
    lua_pushinteger(L, in.Byte());
  } else {
    lua_createtable(L, 3, 0);
    const int entries = 1 + kind % 3;
    for (int i = 1; i <= entries; ++i) {
      PushCoordinate(L, in);
      lua_rawseti(L, -2, i);
    }
  }
}

inline void PushContour(lua_State *L, cBytes &in)
{
  const uint8_t head = in.Byte();
  if (head == 0xFF) {
    lua_pushboolean(L, 1);
    return;
  }
  const int n = head % 40;
  lua_createtable(L, n, 0);
  for (int i = 1; i <= n; ++i) {
    PushPoint(L, in);
    lua_rawseti(L, -2, i);
  }
}

inline void PushPolyPolygon(lua_State *L, cBytes &in)
{
  const uint8_t head = in.Byte();
  if (head == 0xFF) {
    lua_pushstring(L, "polygon");
    return;
  }
  const int m = head % 4;
  lua_createtable(L, m, 0);
  for (int j = 1; j <= m; ++j) {
    PushContour(L, in);
    lua_rawseti(L, -2, j);
  }
}

inline double Choice(cBytes &in, const double *values, int count) { return values[in.Byte() % count]; }

inline void FuzzGeoContours(const uint8_t *data, size_t size)
{
  if (size > 4096)
    size = 4096;
  cBytes in(data, size);
  lua_State *L = luaL_newstate();
  if (!L)
    return;
  LuaOpenVecMatMetatables(L);
  LuaOpenGeo(L);
  lua_settop(L, 0);
  static const double kDeltas[] = {0.5, -0.75, 2, 0, 1e-8, 0.0 / 0.0, 1e12};
  static const double kLimits[] = {3, 0.25, 100, -1, 1e5, 0.0 / 0.0};
  static const double kSpacings[] = {1, 0.25, 3, 1e-9, 0, -1, 0.0 / 0.0};
  static const char *const kOps[] = {"*", "+", "-", "x", "", "?"};
  static const char *const kJoins[] = {"m", "r", "s", "", "?"};
  for (int call = 0; call < 8 && in.More(); ++call) {
    const uint8_t which = in.Byte() % 7;
    static const char *const kNames[] = {"clipPolyPolyg2", "offsetPolyPolyg2", "simplifyPolyPolyg2", "areaPolyg2",
                                         "pointInsidePolyg2", "getHashPolygonLinePairs2", "explodeCircuit"};
    lua_getglobal(L, "geo");
    lua_getfield(L, -1, kNames[which]);
    lua_remove(L, -2);
    int args = 0;
    switch (which) {
    case 0:
      PushPolyPolygon(L, in);
      PushPolyPolygon(L, in);
      lua_pushstring(L, kOps[in.Byte() % 6]);
      args = 3;
      break;
    case 1:
      PushPolyPolygon(L, in);
      lua_pushnumber(L, Choice(in, kDeltas, 7));
      lua_pushstring(L, kJoins[in.Byte() % 5]);
      lua_pushnumber(L, Choice(in, kLimits, 6));
      args = 4;
      break;
    case 2:
      PushPolyPolygon(L, in);
      args = 1;
      break;
    case 3:
      PushContour(L, in);
      args = 1;
      break;
    case 4:
      PushContour(L, in);
      PushCoordinate(L, in);
      PushCoordinate(L, in);
      args = 3;
      break;
    case 5:
      PushContour(L, in);
      lua_pushnumber(L, Choice(in, kSpacings, 7));
      lua_pushnumber(L, int8_t(in.Byte()) / 16.0);
      args = 3;
      break;
    default:
      PushContour(L, in);
      lua_pushboolean(L, in.Byte() & 1);
      args = 2;
    }
    const int status = lua_pcall(L, args, 1, 0);
    if (status != LUA_OK && status != LUA_ERRRUN && status != LUA_ERRMEM)
      std::abort();
    if (status != LUA_OK && lua_type(L, -1) != LUA_TSTRING)
      std::abort(); // every failure is a script error with its text
    lua_settop(L, 0);
  }
  lua_close(L);
}

} // namespace geofuzz
