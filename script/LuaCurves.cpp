// The curve classes of scripts: constructors, evaluation, descriptions and their lifetime.
#include "LuaCurves.h"

#include "LuaVecMat.h"
#include "cBernsteinCurve.h"
#include "cBezierSurface.h"
#include "cLua.h"
#include "cSplineLine.h"
#include "cVertex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// SplineEvalD treats a chord no longer than this as having no direction and does not divide by its
// length.
constexpr float kTiny = 1.1920929e-7f;

// The stored pointer's place of argument 1 when it is a value of the class, else "Invalid operand".
template <typename Value> Value *CheckValue(lua_State *L, const char *metatable)
{
  // luaL_testudata compares metatables, which makes the cast valid. The evaluator inside may still
  // be null, so the methods that use it go through Live, while the __gc functions do not.
  auto *value = static_cast<Value *>(luaL_testudata(L, 1, metatable));
  if (!value)
    luaL_error(L, "Invalid operand\n");
  return value;
}

LuaBezierSurface *CheckBezierSurface(lua_State *L) { return CheckValue<LuaBezierSurface>(L, kBezierSurfaceMetatable); }
LuaBezierCurve *CheckBezierCurve(lua_State *L) { return CheckValue<LuaBezierCurve>(L, kBezierCurveMetatable); }
LuaSplineCurve *CheckSplineCurve(lua_State *L) { return CheckValue<LuaSplineCurve>(L, kSplineCurveMetatable); }

// The evaluator of argument 1; a value whose evaluator a script already freed (an explicit call
// of __gc) is no operand either.
template <typename T> T &Live(lua_State *L, T *evaluator)
{
  if (!evaluator)
    luaL_error(L, "Invalid operand\n");
  return *evaluator;
}

// A new value of the class, still without its evaluator: the caller makes it after the value
// exists, so that the collector frees it whatever fails later.
template <typename Value> Value *PushValue(lua_State *L, const char *metatable)
{
  auto *value = static_cast<Value *>(lua_newuserdatauv(L, sizeof(Value), 1));
  *value = Value{nullptr};
  // The null evaluator has to be in place before this line, since from here on the collector may
  // call __gc on the value, and Lua does not clear new userdata memory.
  luaL_setmetatable(L, metatable);
  return value;
}

void PushPoint(lua_State *L, double x, double y, double z)
{
  // Coordinates are narrowed to float, so results computed in double, as for BezierCurve, lose
  // their extra digits here.
  cVertex3D v{};
  v.x = float(x);
  v.y = float(y);
  v.z = float(z);
  LuaPushVec3(L, &v); // flags and id 0
}

int NewIndex(lua_State *L, const char *kind)
{
  // Converts a key of any type to text, so that an assignment with a number or table as key still
  // gives a readable message.
  const char *key = luaL_tolstring(L, 2, nullptr);
  return luaL_error(L, "Undefined index [%s] for %s\n", key, kind);
}

void Print(lua_State *L, int (*toString)(lua_State *))
{
  // Called as a plain C++ function, so it sees the same stack with the receiver at index 1. Its
  // string stays on top, which keeps the pointer valid for the trace; callers return 0 results, so
  // Lua drops it.
  toString(L);
  LuaTracePrintf("%s\n", lua_tostring(L, -1));
}

// The list argument on top, at least 2 points.
std::vector<cVertex3D> PopPolygon(lua_State *L)
{
  // Works on the top of the stack, so a constructor must first remove whatever lies above the
  // list.
  if (!lua_istable(L, -1))
    luaL_error(L, "not a table of table of Vec3");
  std::vector<cVertex3D> points;
  cLua(L).PopVertexList(points);
  if (points.size() < 2)
    luaL_error(L, "Bad point count in polygon (n>1)");
  return points;
}

// ---- BezierSurface ----------------------------------------------------------------------------

int ReadControlGrid(lua_State *L)
{
  if (!lua_istable(L, -1))
    return luaL_error(L, "not a table of table of Vec3");
  // An absolute index, because the rows pushed in the loop would shift a relative one.
  const int table = lua_gettop(L);
  const lua_Integer rows = lua_Integer(lua_rawlen(L, table));
  if (rows < 2)
    return luaL_error(L, "control polygons count must be > 1");
  // The rows are gathered in one vector. The first fixes the row length, and after each later one
  // the total must divide by it: with rows of 4, a second row of 4 gives 8 and passes, one of 3
  // gives 7 and raises the error.
  std::vector<cVertex3D> points;
  size_t first = 0;
  cLua lua(L);
  for (lua_Integer i = 1; i <= rows; ++i) {
    lua_rawgeti(L, table, i);
    lua.PopVertexList(points);
    if (i == 1) {
      first = points.size();
      if (first < 2)
        return luaL_error(L, "Too few point in control polygon");
    } else if (points.size() % first != 0) {
      return luaL_error(L, "Bad point count in polygon");
    }
  }
  // v runs along a row and u from row to row: 12 points with a first row of 4 give vorder 4 and
  // uorder 3. The net then holds 36 floats, x, y, z for each point, row after row.
  const size_t vorder = first, uorder = points.size() / first;
  std::vector<float> net;
  net.reserve(points.size() * 3);
  for (const cVertex3D &p : points)
    net.insert(net.end(), {p.x, p.y, p.z});
  LuaBezierSurface *value = PushValue<LuaBezierSurface>(L, kBezierSurfaceMetatable);
  value->surface = new cBezierSurface;
  // On failure the value is already on the stack and holds the surface, so the collector frees it
  // through SurfaceGc.
  if (!value->surface->SetNet(net.data(), int(uorder), int(vorder), 3))
    return luaL_error(L, "Bad point count in polygon");
  return 1;
}

int SurfaceNew(lua_State *L)
{
  // Extra arguments are dropped, and an absent one becomes nil, which ReadControlGrid then refuses
  // as not being a table.
  lua_settop(L, 1);
  return ReadControlGrid(L);
}

int SurfaceToString(lua_State *L)
{
  cBezierSurface &s = Live(L, CheckBezierSurface(L)->surface);
  lua_pushfstring(L, "BezierSurface {uorder=%d, vorder=%d}", s.Rows(), s.Columns());
  return 1;
}

int SurfaceNewIndex(lua_State *L) { return NewIndex(L, "Bezier"); }

int SurfaceGc(lua_State *L)
{
  LuaBezierSurface *value = CheckBezierSurface(L);
  delete value->surface;
  // Null turns later calls into "Invalid operand" by way of Live, and makes the collector's own
  // call after an explicit one a delete of null, which does nothing.
  value->surface = nullptr;
  return 0;
}

int SurfacePrint(lua_State *L)
{
  Live(L, CheckBezierSurface(L)->surface);
  Print(L, SurfaceToString);
  return 0;
}

int SurfaceEval(lua_State *L)
{
  cBezierSurface &s = Live(L, CheckBezierSurface(L)->surface);
  // Scripts pass u, then v. v is read first, so when both are wrong the error names argument 3.
  const float v = float(luaL_checknumber(L, 3));
  const float u = float(luaL_checknumber(L, 2));
  float point[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
  s.PointNormal(u, v, point, normal);
  PushPoint(L, point[0], point[1], point[2]);
  PushPoint(L, normal[0], normal[1], normal[2]);
  return 2;
}

// ---- BezierCurve ------------------------------------------------------------------------------

int CurveNew(lua_State *L)
{
  // Leaves the list alone on top, as PopPolygon expects; with no argument that is nil and raises
  // its error.
  lua_settop(L, 1);
  const std::vector<cVertex3D> points = PopPolygon(L);
  LuaBezierCurve *value = PushValue<LuaBezierCurve>(L, kBezierCurveMetatable);
  // Stored in the value at once, so the collector can free the curve even if filling it throws.
  value->curve = new cBernsteinCurve;
  value->curve->SetFromVertices(int(points.size()), points.data());
  return 1;
}

int CurveToString(lua_State *L)
{
  cBernsteinCurve &c = Live(L, CheckBezierCurve(L)->curve);
  lua_pushfstring(L, "BezierCurve {order=%d}", c.Count());
  return 1;
}

int CurveNewIndex(lua_State *L) { return NewIndex(L, "Bezier"); }

int CurveGc(lua_State *L)
{
  LuaBezierCurve *value = CheckBezierCurve(L);
  delete value->curve;
  value->curve = nullptr;
  return 0;
}

int CurvePrint(lua_State *L)
{
  Live(L, CheckBezierCurve(L)->curve);
  Print(L, CurveToString);
  return 0;
}

int CurveEvaluate(lua_State *L, bool derivative)
{
  cBernsteinCurve &c = Live(L, CheckBezierCurve(L)->curve);
  // The parameter is rounded to single precision before the evaluation in double: 0.1 is evaluated
  // at about 0.1000000015.
  const double t = double(float(luaL_checknumber(L, 2)));
  double out[3] = {0, 0, 0};
  if (!derivative) {
    c.PointAt(t, out);
  } else if (c.DerivativeAt(t, out)) { // the derivative divided by the degree
    // Count() - 1 is the degree: with 4 control points a derivative of (6, 3, 0) comes out as (2,
    // 1, 0). The length is not normalised, unlike in SplineEvalD.
    for (double &x : out)
      x /= c.Count() - 1;
  }
  PushPoint(L, out[0], out[1], out[2]);
  return 1;
}

int CurveEval(lua_State *L) { return CurveEvaluate(L, false); }
int CurveEvalD(lua_State *L) { return CurveEvaluate(L, true); }

// ---- SplineCurve ------------------------------------------------------------------------------

int SplineNew(lua_State *L)
{
  bool periodic = false;
  lua_Integer order = 3;
  // Optional arguments are taken from the last to the first, and each is popped so that the list
  // ends up on top. The periodic flag can be given only together with an order: two arguments are
  // read as list and order, so a boolean in second place raises an error.
  if (lua_gettop(L) == 3) {
    luaL_checktype(L, 3, LUA_TBOOLEAN);
    periodic = lua_toboolean(L, 3);
    lua_pop(L, 1);
  }
  if (lua_gettop(L) == 2) {
    order = luaL_checkinteger(L, 2);
    lua_pop(L, 1);
  }
  // Reached with one value left for the valid forms. No argument, or more than three, fails here
  // because neither branch above removed anything.
  if (lua_gettop(L) != 1)
    return luaL_error(L, "Bad argument count (SplineCurve)");
  const std::vector<cVertex3D> points = PopPolygon(L);
  // The cap comes before the range test: order 10 with 12 points becomes 8 and is used, but with 6
  // points 8 is still too high, and the spline is left without control points instead of raising
  // an error.
  order = std::min<lua_Integer>(order, 8);
  LuaSplineCurve *value = PushValue<LuaSplineCurve>(L, kSplineCurveMetatable);
  cSplineLine *spline = value->spline = new cSplineLine;
  if (order >= 1 && order <= lua_Integer(points.size())) {
    std::vector<cSplinePoint> records;
    records.reserve(points.size());
    for (const cVertex3D &p : points)
      records.push_back({p.x, p.y, p.z, Vec3Word(p)});
    // Set refuses nothing here; it makes the curve periodic only for more than 2 points.
    spline->Set(periodic, int32_t(order), int32_t(records.size()), records.data());
  }
  return 1;
}

int SplineToString(lua_State *L)
{
  cSplineLine &s = Live(L, CheckSplineCurve(L)->spline);
  // lua_pushfstring has no conversion for booleans, so the periodic flag is written as 1 or 0.
  lua_pushfstring(L, "SplineCurve {order=%d, periodic=%d}", int(s.Order()), s.Periodic() ? 1 : 0);
  return 1;
}

int SplineNewIndex(lua_State *L) { return NewIndex(L, "spline"); }

int SplineGc(lua_State *L)
{
  LuaSplineCurve *value = CheckSplineCurve(L);
  delete value->spline;
  value->spline = nullptr;
  return 0;
}

int SplinePrint(lua_State *L)
{
  Live(L, CheckSplineCurve(L)->spline);
  Print(L, SplineToString);
  return 0;
}

// A spline without control points (its order was below 1 or above the point count) is the origin.
void SplinePoint(const cSplineLine &s, float t, float out[3])
{
  s.Evaluate(t, out);
}

int SplineEval(lua_State *L)
{
  cSplineLine &s = Live(L, CheckSplineCurve(L)->spline);
  const float t = float(luaL_checknumber(L, 2));
  float p[3];
  SplinePoint(s, t, p);
  PushPoint(L, p[0], p[1], p[2]);
  return 1;
}

int SplineEvalD(lua_State *L)
{
  cSplineLine &s = Live(L, CheckSplineCurve(L)->spline);
  float t1 = float(luaL_checknumber(L, 2));
  // The direction is taken from a short chord, not from a derivative. Near the end the chord is
  // moved back to stay on the curve: t = 0.9995 would reach 1.0005, so the points used are 0.9985
  // and 1.
  float t2 = t1 + 0.001f;
  if (t2 > 1) {
    t2 = 1;
    t1 = t1 - 0.001f;
  }
  float a[3], b[3];
  SplinePoint(s, t1, a);
  SplinePoint(s, t2, b);
  float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // The result has unit length, so the chord's own length does not matter. Where both points
  // coincide, as on a spline without control points, the fixed vector is used; 0.57735 is about
  // 1/√3, which makes that one of unit length too.
  if (length > kTiny)
    for (float &c : d)
      c /= length;
  else
    d[0] = d[1] = d[2] = 0.57735f;
  PushPoint(L, d[0], d[1], d[2]);
  return 1;
}

// Each table serves as metatable and as method table of its class, see OpenClass. The surface has
// no "evald"; its "eval" returns the normal along with the point.
const luaL_Reg kSurfaceMethods[] = {{"__newindex", SurfaceNewIndex}, {"__tostring", SurfaceToString},
                                    {"__gc", SurfaceGc},             {"print", SurfacePrint},
                                    {"eval", SurfaceEval},           {nullptr, nullptr}};
const luaL_Reg kCurveMethods[] = {{"__newindex", CurveNewIndex}, {"__tostring", CurveToString},
                                  {"__gc", CurveGc},             {"print", CurvePrint},
                                  {"eval", CurveEval},           {"evald", CurveEvalD},
                                  {nullptr, nullptr}};
const luaL_Reg kSplineMethods[] = {{"__newindex", SplineNewIndex}, {"__tostring", SplineToString},
                                   {"__gc", SplineGc},             {"print", SplinePrint},
                                   {"eval", SplineEval},           {"evald", SplineEvalD},
                                   {nullptr, nullptr}};
const luaL_Reg kConstructors[] = {
    {"BezierSurface", SurfaceNew}, {"BezierCurve", CurveNew}, {"SplineCurve", SplineNew}, {nullptr, nullptr}};

void OpenClass(lua_State *L, const char *metatable, const luaL_Reg *methods)
{
  LuaNewMetatable(L, metatable, methods);
  // With the metatable as its own __index, a call such as c:eval(t) finds the method there. The
  // pop leaves the stack balanced.
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
}

} // namespace

void LuaOpenCurves(lua_State *L)
{
  // The metatables have to be registered under these names before a constructor runs:
  // luaL_setmetatable looks them up by name, and for an unknown one the value would get no methods
  // and no __gc.
  OpenClass(L, kBezierSurfaceMetatable, kSurfaceMethods);
  OpenClass(L, kBezierCurveMetatable, kCurveMethods);
  OpenClass(L, kSplineCurveMetatable, kSplineMethods);
  LuaOpenLib(L, "_G", kConstructors);
  lua_pop(L, 1);
}
