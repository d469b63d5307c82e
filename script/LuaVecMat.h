// The script value types Vec3 (a vertex record), Plane and Mat3, and how bindings push and check them.
#pragma once

#include <lua.hpp>

#include "Vectors.h"
#include "cMatrix3D.h"
#include "cVertex.h"

// Userdata blocks: a Vec3 is a cVertex3D (float x, y, z, uint16 flags, uint16 id; scripts see
// flags | id << 16 as one word), a Plane a cPlane3D, a Mat3 a cMatrix3D.
using LuaVec3 = cVertex3D;
using LuaPlane = cPlane3D;
using LuaMat3 = cMatrix3D;

inline constexpr const char *kVec3Metatable = "Vec3";
inline constexpr const char *kPlaneMetatable = "Plane";
inline constexpr const char *kMat3Metatable = "matrix3_metatable";

// The three metatables with their methods, and the globals Vec3, Plane and Mat3.
void LuaOpenVecMat(lua_State *L);
// The three metatables alone: a state opened without the vector types still gives the values
// that other bindings push their methods.
void LuaOpenVecMatMetatables(lua_State *L);

// Push a new value and answer its storage. A null vertex gives all zero; a null matrix leaves
// the content for the caller to fill. A new plane is (0, 0, 0, 1).
LuaVec3 *LuaPushVec3(lua_State *L, const cVertex3D *vertex = nullptr);
LuaPlane *LuaPushPlane(lua_State *L);
LuaMat3 *LuaPushMat3(lua_State *L, const cMatrix3D *matrix = nullptr);

// The value at index when it is of that type, else null (no error).
LuaVec3 *LuaToVec3(lua_State *L, int index);
LuaPlane *LuaToPlane(lua_State *L, int index);
LuaMat3 *LuaToMat3(lua_State *L, int index);
// The value at index, or the standard argument type error.
LuaVec3 *LuaCheckVec3(lua_State *L, int index);
LuaMat3 *LuaCheckMat3(lua_State *L, int index);

// The standard type error of a number argument at index.
[[noreturn, gnu::cold]] void LuaRaiseNumberExpected(lua_State *L, int index);
// A number argument, integer or float; numeric strings are not converted (standard type error).
// Inline: the builders read every coordinate through it.
inline lua_Number LuaCheckNumberValue(lua_State *L, int index)
{
  if (lua_type(L, index) != LUA_TNUMBER)
    LuaRaiseNumberExpected(L, index);
  return lua_tonumberx(L, index, nullptr);
}

// The flags word of a vertex as scripts see it, and back.
inline uint32_t Vec3Word(const cVertex3D &v) { return v.flags | (uint32_t(v.id) << 16); }
inline void SetVec3Word(cVertex3D &v, uint32_t word)
{
  v.flags = uint16_t(word & 0xFFFF);
  v.id = uint16_t(word >> 16);
}
