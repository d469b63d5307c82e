// The script type Color: a material value (cColor3D) owned by its userdata.
#pragma once

#include <lua.hpp>

class cColor3D;

inline constexpr const char *kColorMetatable = "color_metatable";

// The userdata block of a Color; the material is null once __gc has freed it.
struct LuaColor {
  cColor3D *material;
};

// Pushes a new Color holding a copy of the material (the default material for null).
void LuaPushColor(lua_State *L, const cColor3D *material);
// The Color at index, else the script error "Invalid operand\n".
LuaColor *LuaCheckColor(lua_State *L, int index);
// The Color at index when it is one, else null (no error).
LuaColor *LuaToColor(lua_State *L, int index);
// "color_metatable" and the global Color.
void LuaOpenColor(lua_State *L);
