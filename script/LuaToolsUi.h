// Module "tools", user-interface functions: message and input boxes, popup menus, the main menu
// and string table, help pages, file dialogs, the wait cursor and the page count. States opened
// with the user-interface flag get them.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <string_view>

// Adds the user-interface functions to module "tools".
void LuaOpenToolsUi(lua_State *L);

// The box type of a msgBox style: each keyword followed by "+" anywhere in style + "+" adds its
// value (a plain, case-sensitive substring test: "YESNO+ICONSTOP" gives 0x14).
uint32_t MessageBoxStyleFromText(std::string_view style);
