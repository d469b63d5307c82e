// Module "tools", user-interface functions: message and input boxes, popup menus, the main menu
// and string table, help pages, file dialogs, the wait cursor and the page count. States opened
// with the user-interface flag get them.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <string_view>

class cAtom;

// Adds the user-interface functions to module "tools".
void LuaOpenToolsUi(lua_State *L);

// The box type of a msgBox style: each keyword followed by "+" anywhere in style + "+" adds its
// value (a plain, case-sensitive substring test: "YESNO+ICONSTOP" gives 0x14).
uint32_t MessageBoxStyleFromText(std::string_view style);

// The object-library browser that dialogLoadAtom(is3D) runs (the library folder installs it at
// start-up): the loaded element, which the caller owns, or null. Answers the previous one.
using cLoadAtomDialogRunner = std::function<cAtom *(bool is3D)>;
cLoadAtomDialogRunner SetLoadAtomDialogRunner(cLoadAtomDialogRunner runner);
