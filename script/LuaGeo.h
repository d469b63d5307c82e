// The script module "geo": polygon booleans, offsets and simplification over Clipper (integer
// coordinates at 1e-7 unit), areas and point tests, outline expansion and hatching, Bezier fitting,
// B-spline sampling, small vector helpers, and a polyline written as a 2D DXF file.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <string>

struct cVertex3D;

// Registers the nineteen functions as the global module "geo" (a global "geo" that is no table
// raises "name conflict for module 'geo'").
void LuaOpenGeo(lua_State *L);

// Runs F; an exception of a library or of the allocator (Clipper's, a vector's) becomes a script
// error once F's objects are gone (the message is kept in a plain buffer, so nothing is left to
// free when the error unwinds). Lua's own errors are no std::exception and pass through.
template <lua_CFunction F> int LuaGeoGuarded(lua_State *L)
{
  char message[256];
  try {
    return F(L);
  } catch (const std::bad_alloc &) {
    std::snprintf(message, sizeof message, "not enough memory");
  } catch (const std::exception &e) {
    std::snprintf(message, sizeof message, "%s", e.what());
  }
  return luaL_error(L, "%s", message);
}

// Coordinates go to Clipper multiplied by this and truncated toward zero.
inline constexpr double kGeoScale = 1e7;
// Largest coordinate magnitude (drawing units) a polygon function accepts, offsets included:
// Clipper refuses integers beyond about 4.6e18, 4.6e11 units at this scale.
inline constexpr double kGeoMaxCoordinate = 4.0e11;
// Most points a round offset may produce; most scan lines, scan line × outline point tests and
// cut points a hatch may give. Beyond, the call is a script error instead of a run without end.
inline constexpr double kGeoMaxOffsetPoints = 2e6;
inline constexpr double kGeoMaxHatchLines = 1e6;
inline constexpr double kGeoMaxHatchWork = 5e7;
inline constexpr double kGeoMaxHatchPoints = 2e6;

// The 2D DXF writer behind geo.ExportPolylineDXF2D (the file exchange folder installs it at
// start-up): true when the file holding the polyline was written. None installed: the export
// answers false. Answers the previous writer.
using cGeoDxf2DWriter = std::function<bool(const std::string &path, const cVertex3D *vertices, int32_t count)>;
cGeoDxf2DWriter SetGeoDxf2DWriter(cGeoDxf2DWriter writer);
