// The point functions x(i), y(i), z(i): the coordinates of the construction points of the active
// view, as number fields and formulas read them.
#pragma once

#include <lua.hpp>

#include <array>
#include <optional>

// Where the point functions find the construction points; the pages install it when the views
// exist. None installed means no view is active.
class cConstructionPointSource {
public:
  virtual ~cConstructionPointSource() = default;
  // Construction point `index` (1-based) of the active view (a 2D point has z 0); nullopt when
  // there is no such point or no view is active.
  virtual std::optional<std::array<double, 3>> ConstructionPoint(long long index) = 0;
};

// Installs the source (not owned; nullptr removes it).
void SetConstructionPointSource(cConstructionPointSource *source);
cConstructionPointSource *ConstructionPointSource();

// Registers the global functions x, y and z: the coordinate of point i, 0 when i is out of range
// or no view is active. Raises a Lua error (memory) like any registration.
void LuaOpenPointFunctions(lua_State *L);
