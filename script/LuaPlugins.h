// Outside plug-ins of the scripts: tools.require_pdf, require_slabkit and require_xl load
// "Vellum.so", "Slabkit.so" and "Gridbook.so" by absolute path from the plug-in folder only and
// call their init export with the program's one cLuaVM; require_pdf adds pdf.DrawAtomImg2D and
// pdf.RenderAtom3D, which hand pictures to two more exports of Vellum.
#pragma once

#include "cLua.h"
#include "cLuaVM.h"

#include <cstdint>
#include <filesystem>

// The program's one object, handed to every plug-in.
cLuaVM &LuaPluginVM();

// Registers the three loaders into module "tools", loading from PluginFolder().
void LuaOpenPluginTools(lua_State *L);
// The same loaders loading from `folder` (tests; the program never loads from anywhere else).
void LuaOpenPluginToolsFrom(lua_State *L, const std::filesystem::path &folder);

// At exit, after the script states have closed: the object forgets its state and every plug-in
// is unloaded. Loaders called later load again.
void FreeLuaPluginVM();

// The pixel size of pdf.RenderAtom3D: the whole part of scale x side, or 0 when that is not a
// number from 1 to 16384 (nothing is rendered or allocated then).
int32_t RenderAtomPixelSide(double scale, double side);
inline constexpr int32_t kRenderAtomMaxSide = 16384;
