// x(i), y(i), z(i) over the installed construction-point source.
#include "LuaPointFunctions.h"

#include "LuaAtom.h"

namespace {

cConstructionPointSource *gSource = nullptr;

template <int Axis> int PointCoordinate(lua_State *L)
{
  // The argument's integer value: a float without an exact integer form, or a value that is no
  // number, counts as 0 (no point), without an error.
  const lua_Integer index = LuaIntegerValue(L, 1);
  double value = 0.0;
  if (gSource)
    if (const std::optional<std::array<double, 3>> point = gSource->ConstructionPoint(index))
      value = (*point)[Axis];
  lua_pushnumber(L, value);
  return 1;
}

} // namespace

void SetConstructionPointSource(cConstructionPointSource *source) { gSource = source; }
cConstructionPointSource *ConstructionPointSource() { return gSource; }

void LuaOpenPointFunctions(lua_State *L)
{
  lua_register(L, "x", PointCoordinate<0>);
  lua_register(L, "y", PointCoordinate<1>);
  lua_register(L, "z", PointCoordinate<2>);
}
