// The script classes BezierSurface, BezierCurve and SplineCurve: curve and surface evaluators of
// the element core, owned by script values.
#pragma once

#include <lua.hpp>

class cBernsteinCurve;
class cBezierSurface;
class cSplineLine;

inline constexpr const char *kBezierSurfaceMetatable = "bezier_surface";
inline constexpr const char *kBezierCurveMetatable = "bezier_curve";
inline constexpr const char *kSplineCurveMetatable = "spline_curve";

// The script values: one pointer to the evaluator they own; null once a script called __gc.
struct LuaBezierSurface {
  cBezierSurface *surface;
};
struct LuaBezierCurve {
  cBernsteinCurve *curve;
};
struct LuaSplineCurve {
  cSplineLine *spline;
};

// The three metatables with their methods, and the globals BezierSurface, BezierCurve and SplineCurve.
void LuaOpenCurves(lua_State *L);
