// tools.fstruct: reads a block of memory held by a script into a table, by a C-like descriptor.
#pragma once

#include <lua.hpp>

#include <cstddef>

// Adds fstruct to module "tools".
void LuaOpenFstruct(lua_State *L);

// A light userdata is only read when its block was registered with its size (a binding that
// hands scripts a pointer to its own memory registers it for as long as the block lives).
// Full userdata are read within their own block.
void LuaRegisterBlock(const void *block, size_t size);
void LuaUnregisterBlock(const void *block);
