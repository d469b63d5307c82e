// The script type Ini: an INI file or in-memory INI text owned by its userdata.
#pragma once

#include <lua.hpp>

class CIni;

inline constexpr const char *kIniMetatable = "ini_metatable";

// The userdata block of an Ini; a closed Ini holds null.
struct LuaIni {
  CIni *ini;
};

// Pushes a new Ini that takes ownership of `ini` (its current section becomes "0").
void LuaPushIni(lua_State *L, CIni *ini);
// The Ini at stack index 1, else the script error "Invalid operand\n".
LuaIni *LuaCheckIni(lua_State *L);
// "ini_metatable" and the global Ini.
void LuaOpenIni(lua_State *L);
