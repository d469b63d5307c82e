// The script module "geo". Functions that do not check their argument count read their arguments
// from the end of the list (the last one first), so surplus arguments in front are ignored.
#include "LuaGeo.h"

#include "BezierFit.h"
#include "ContourExpansion.h"
#include "LuaVecMat.h"
#include "Planes.h"
#include "cCircuit.h"
#include "cCircuitPolyline3D1.h"
#include "cLua.h"
#include "cPolyg2D.h"
#include "cSplineLine.h"
#include "PolygonGeometry.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

// Gives scripts polygon clipping, offsetting and measuring, curve sampling, hatching and small 3D
// point helpers. The clipping group turns coordinates into Clipper's integers with
// ReadScaledContour, runs Clipper, settles the orientation of the result and scales it back in
// PushScaledPaths; the others work on floats read through cLua. The readers pop what they read, so
// the order of reads in each function must mirror its argument list backwards. Round offsets and
// hatches are estimated first and refused when too large, while the samplers call the count hook
// as they run. The DXF writer is the one setting kept between calls.
constexpr float kTiny = 1.1920929e-7f;
constexpr double kMaxScaled = kGeoMaxCoordinate * kGeoScale;

// Hands out a reference so that SetGeoDxf2DWriter can swap the stored writer in place; the static
// is created on first use.
cGeoDxf2DWriter &Dxf2DWriter()
{
  static cGeoDxf2DWriter writer;
  return writer;
}

// ---- the integer form --------------------------------------------------------------------------

// luaL_error with the C library's formats (Lua's own take no %g).
[[noreturn]] __attribute__((format(printf, 2, 3))) void GeoError(lua_State *L, const char *format, ...)
{
  // Longer messages are cut to fit the buffer, with a terminator kept. The finished text goes out
  // through "%s", so a percent sign in it is not taken as a format.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  luaL_error(L, "%s", text);
  std::abort(); // luaL_error does not return
}

// Converts one drawing coordinate to Clipper's integer form. The range test must come before the
// cast, since converting a NaN or an oversized double to an integer is undefined.
cInt Scaled(lua_State *L, double c)
{
  const double s = c * kGeoScale;
  if (!std::isfinite(s) || std::fabs(s) > kMaxScaled)
    GeoError(L, "coordinate %g is not finite or beyond %g", c, kGeoMaxCoordinate);
  return cInt(s); // toward zero
}

// The contour on top into `out` (integer points); pops it.
void ReadScaledContour(lua_State *L, Path &out)
{
  // Points may be vec3 values or tables, mixed freely within one contour. A third coordinate is
  // read from a table but dropped, as the contour is flat.
  cLua lua(L);
  if (!lua_istable(L, -1))
    luaL_error(L, "contour def. not a table of table {x, y}");
  const lua_Integer n = lua_Integer(lua_rawlen(L, -1));
  if (n < 3)
    luaL_error(L, "polygon with less than 3 (x,y) points");
  out.reserve(size_t(n));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, -1, i);
    float x = 0, y = 0;
    if (const LuaVec3 *v = LuaToVec3(L, -1)) {
      x = v->x;
      y = v->y;
    } else {
      luaL_checktype(L, -1, LUA_TTABLE);
      float z = 0;
      lua.GetTableFloat(1, x);
      lua.GetTableFloat(2, y);
      lua.GetTableFloat(3, z);
    }
    // The point has to go before the next round, because lua_rawgeti expects the contour at the
    // top of the stack again.
    lua_pop(L, 1);
    out.push_back(IntPoint(Scaled(L, x), Scaled(L, y)));
  }
  lua_pop(L, 1);
}

// The poly-polygon on top, the boundary made positive and every hole negative; pops it.
void ReadScaledPolyPolygon(lua_State *L, Paths &out)
{
  if (!lua_istable(L, -1))
    luaL_error(L, "not a table");
  const lua_Integer m = lua_Integer(lua_rawlen(L, -1));
  if (m < 1)
    luaL_error(L, "empty contour polygon");
  out.reserve(size_t(m));
  for (lua_Integer j = 1; j <= m; ++j) {
    lua_rawgeti(L, -1, j);
    Path path;
    ReadScaledContour(L, path);
    const double area = ClipperLib::Area(path);
    // Clipper's area is positive for a counter-clockwise contour with y upwards: (0,0), (1,0),
    // (1,1), (0,1) gives +1. The first contour is reversed when negative, later ones when not
    // negative, so the caller's own point order does not matter.
    if (j == 1 ? area < 0 : area >= 0)
      ClipperLib::ReversePath(path);
    out.push_back(std::move(path));
  }
  lua_pop(L, 1);
}

// A result whose first contour is negative starts with the first non-negative one instead; with
// none at all, every contour is turned round.
void FixResultOrientation(Paths &paths)
{
  // Areas of {-4, 9, -1} become {9, -4, -1} by one swap, while {-4, -2} has no candidate and is
  // reversed to {4, 2}. An empty result is left alone.
  if (paths.empty() || ClipperLib::Area(paths[0]) >= 0)
    return;
  for (size_t k = 1; k < paths.size(); ++k)
    if (ClipperLib::Area(paths[k]) >= 0) {
      std::swap(paths[0], paths[k]);
      return;
    }
  for (Path &path : paths)
    ClipperLib::ReversePath(path);
}

// Leaves one table of contours on the stack, each a list of {x, y} tables. The integers are scaled
// back by 1e-7, so 25000000 comes out as 2.5. The size hints are capped to fit an int; the tables
// can still grow past them.
void PushScaledPaths(lua_State *L, const Paths &paths)
{
  lua_createtable(L, int(std::min<size_t>(paths.size(), 1 << 24)), 0);
  lua_Integer j = 0;
  for (const Path &path : paths) {
    lua_createtable(L, int(std::min<size_t>(path.size(), 1 << 24)), 0);
    lua_Integer i = 0;
    for (const IntPoint &p : path) {
      lua_createtable(L, 2, 0);
      lua_pushnumber(L, lua_Number(p.X) * 1e-7);
      lua_rawseti(L, -2, 1);
      lua_pushnumber(L, lua_Number(p.Y) * 1e-7);
      lua_rawseti(L, -2, 2);
      lua_rawseti(L, -2, ++i);
    }
    lua_rawseti(L, -2, ++j);
  }
}

// Stays in integer units, so the caller must compare it with kMaxScaled and not with a drawing
// coordinate. No points give 0.
double LargestMagnitude(const Paths &paths)
{
  double largest = 0;
  for (const Path &path : paths)
    for (const IntPoint &p : path)
      largest = std::max({largest, std::fabs(double(p.X)), std::fabs(double(p.Y))});
  return largest;
}

// Points a round offset of `paths` by delta (integer units) gives at most, the way the offsetter
// counts its steps: steps per radian from the arc tolerance, times the turn at every corner.
double RoundOffsetPoints(const Paths &paths, double delta, double arcTolerance)
{
  const double d = std::fabs(delta);
  double points = 0;
  for (const Path &path : paths)
    points += double(path.size());
  // Below half an integer unit no arcs are counted, just the input points.
  if (d < 0.5)
    return points;
  // The tolerance is held between a usable default and a quarter of the distance, which keeps 1 -
  // y / d at 0.75 or more and so inside the domain of acos.
  double y = arcTolerance;
  if (arcTolerance <= 0)
    y = 0.25;
  else if (arcTolerance > d * 0.25)
    y = d * 0.25;
  // With d = 100 and a tolerance of 0.25, acos(0.9975) is about 0.0707 and a full circle takes
  // about 44.4 steps. A square turns one full circle over its corners, so the estimate is 4 + 44.4
  // + 4 * 2, about 56 points.
  double steps = std::numbers::pi / std::acos(1 - y / d);
  if (steps > d * std::numbers::pi)
    steps = d * std::numbers::pi;
  const double stepsPerRadian = steps / (2 * std::numbers::pi);
  for (const Path &path : paths) {
    const size_t n = path.size();
    for (size_t i = 0; i < n; ++i) {
      const IntPoint &a = path[(i + n - 1) % n], &b = path[i], &c = path[(i + 1) % n];
      const double e1x = double(b.X - a.X), e1y = double(b.Y - a.Y), e2x = double(c.X - b.X), e2y = double(c.Y - b.Y);
      // The angle between the incoming and the outgoing edge, from their cross and dot products: 0
      // on a straight run, a quarter turn at a square's corner. The absolute value counts inner
      // corners like outer ones.
      const double turn = std::fabs(std::atan2(e1x * e2y - e1y * e2x, e1x * e2x + e1y * e2y));
      points += stepsPerRadian * turn + 2;
    }
  }
  return points;
}

// Offsets every path as a closed polygon; delta in drawing units, limit the miter limit and the
// arc tolerance.
void OffsetPaths(lua_State *L, const Paths &in, ClipperLib::JoinType join, double delta, double limit, Paths &out)
{
  if (!std::isfinite(delta) || !std::isfinite(limit))
    luaL_error(L, "offsetPolyPolyg2 - delta and limit must be finite");
  const double scaledDelta = delta * kGeoScale;
  // A miter tip may lie up to the limit times delta from its corner, and Clipper treats limits
  // under 2 as 2. With limit 3 and delta 5, the outline may therefore reach 15 units further out,
  // and that has to stay within the coordinate range.
  const double reach = join == ClipperLib::jtMiter ? std::max(limit, 2.0) : 2.0;
  if (LargestMagnitude(in) + std::fabs(scaledDelta) * reach > kMaxScaled)
    GeoError(L, "offsetPolyPolyg2 - the offset outline would reach beyond %g", kGeoMaxCoordinate);
  // The count is made before Clipper runs, because a tiny tolerance on a large delta would
  // otherwise create the points first.
  if (join == ClipperLib::jtRound) {
    const double points = RoundOffsetPoints(in, scaledDelta, limit);
    if (points > kGeoMaxOffsetPoints)
      GeoError(L, "offsetPolyPolyg2 - round joins would give %.0f points (at most %.0f): raise the tolerance",
                 points, kGeoMaxOffsetPoints);
  }
  // The same number serves as miter limit and as arc tolerance. As a tolerance it is in integer
  // units, unlike delta, which is scaled.
  ClipperLib::ClipperOffset offset(limit, limit);
  offset.AddPaths(in, join, ClipperLib::etClosedPolygon);
  offset.Execute(out, scaledDelta);
}

// ---- reading helpers ---------------------------------------------------------------------------

// The number on top (the standard type error otherwise), popped.
double PopNumber(lua_State *L)
{
  const double value = luaL_checknumber(L, -1);
  lua_pop(L, 1);
  return value;
}

cVertex3D PopPoint(lua_State *L)
{
  cVertex3D v;
  cLua(L).PopVec3OrTable(v);
  return v;
}

// Drops whatever else the vertex carries, such as its flags, and keeps the position.
cVector3D Xyz(const cVertex3D &v) { return {v.x, v.y, v.z}; }

void PushVec3(lua_State *L, const cVector3D &p)
{
  cVertex3D v;
  v.x = p.x;
  v.y = p.y;
  v.z = p.z;
  LuaPushVec3(L, &v);
}

void PushPoints2D(lua_State *L, const std::vector<cPoint2D> &points)
{
  cLua lua(L);
  lua_createtable(L, int(std::min<size_t>(points.size(), 1 << 24)), 0);
  lua_Integer i = 0;
  for (const cPoint2D &p : points) {
    lua.PushPoint2D(p.x, p.y);
    lua_rawseti(L, -2, ++i);
  }
}

// The closed walk of explodeCircuit and the hatch: every contour as a polyline, curved and Bezier
// spans at 36 points, circles in the plane of the first contour's normal.
void WalkClosed(const std::vector<cVertex3D> &v, std::vector<std::vector<cVector3D>> &lines)
{
  // The normal comes from the first contour alone when there are more than five vertices. The
  // search for the next start begins at index 3: with eight vertices and a start at 4, the first
  // four define the plane. If no later start is found, all vertices count.
  int normalCount = int(v.size());
  if (normalCount > 5)
    for (int i = 3; i < int(v.size()); ++i)
      if (v[size_t(i)].flags & kVertexContourStart) {
        normalCount = i;
        break;
      }
  cVector3D normal{0, 0, 1};
  PolygonNormal3D(normal, normalCount, v.data(), true);
  // The sink is this call's own object: the walk hands it every arc point directly, so nothing
  // process-wide is redirected and nothing needs restoring on the way out.
  cCircuitPolyline3D1 sink(v.data(), int(v.size()), normal, &lines);
  sink.Run();
}

// ---- the functions -----------------------------------------------------------------------------

int ClipPolyPolyg2(lua_State *L)
{
  const int n = lua_gettop(L);
  if ((n != 2 && n != 3) || !lua_istable(L, 1) || !lua_istable(L, 2))
    luaL_error(L, "clip ( subject, clipper, '*+-x' ) -- bad arguments");
  // Difference is the default, both without a third argument and for an operator letter not listed
  // below.
  ClipperLib::ClipType op = ClipperLib::ctDifference;
  if (n == 3) {
    switch (luaL_checkstring(L, 3)[0]) {
    case '*':
      op = ClipperLib::ctIntersection;
      break;
    case '+':
      op = ClipperLib::ctUnion;
      break;
    case 'x':
      op = ClipperLib::ctXor;
      break;
    default:
      break;
    }
    // The operator has to leave the stack, since the readers below expect the clipper on top and
    // the subject under it.
    lua_pop(L, 1);
  }
  Paths clip, subject, result;
  ReadScaledPolyPolygon(L, clip);
  ReadScaledPolyPolygon(L, subject);
  ClipperLib::Clipper clipper;
  clipper.AddPaths(subject, ClipperLib::ptSubject, true);
  clipper.AddPaths(clip, ClipperLib::ptClip, true);
  // Both sides use the even-odd rule, so filling depends on how many contours surround a spot and
  // not on their direction.
  clipper.Execute(op, result, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  FixResultOrientation(result);
  PushScaledPaths(L, result);
  return 1;
}

int OffsetPolyPolyg2(lua_State *L)
{
  const int n = lua_gettop(L);
  if (n < 2 || n > 4 || !lua_istable(L, 1))
    luaL_error(L, "offsetPolyPolyg2 ( polygs, delta ) -- bad arguments");
  double limit = 3.0;
  ClipperLib::JoinType join = ClipperLib::jtMiter;
  // Optional arguments are peeled off from the end: the limit with four, the join letter with
  // three or more. What remains is always polygons and delta, with delta on top.
  if (n == 4) {
    limit = PopNumber(L);
  }
  if (n >= 3) {
    // The first letter is copied out before the pop, after which Lua may collect the string.
    const char c = luaL_checkstring(L, -1)[0];
    join = c == 's' ? ClipperLib::jtSquare : c == 'r' ? ClipperLib::jtRound : ClipperLib::jtMiter;
    lua_pop(L, 1);
  }
  const double delta = PopNumber(L);
  Paths in, result;
  ReadScaledPolyPolygon(L, in);
  OffsetPaths(L, in, join, delta, limit, result);
  FixResultOrientation(result);
  PushScaledPaths(L, result);
  return 1;
}

int SimplifyPolyPolyg2(lua_State *L)
{
  Paths in, result;
  ReadScaledPolyPolygon(L, in);
  // An outline that crosses itself is split into simple contours; spots covered an even number of
  // times count as outside.
  ClipperLib::SimplifyPolygons(in, result, ClipperLib::pftEvenOdd);
  FixResultOrientation(result);
  PushScaledPaths(L, result);
  return 1;
}

int AreaPolyg2(lua_State *L)
{
  Path path;
  ReadScaledContour(L, path);
  // The area is signed, negative for a clockwise contour, and stays in squared integer units.
  lua_pushnumber(L, ClipperLib::Area(path));
  return 1;
}

int OrientPolyg2(lua_State *L)
{
  Path path;
  ReadScaledContour(L, path);
  // A contour of zero area counts as positively oriented here.
  lua_pushboolean(L, ClipperLib::Area(path) >= 0);
  return 1;
}

int PointInsidePolyg2(lua_State *L)
{
  // The arguments are contour, x, y, so y is popped first. The point is scaled like the contour,
  // and the test compares integers with integers.
  const double y = PopNumber(L);
  const double x = PopNumber(L);
  const cInt X = Scaled(L, x), Y = Scaled(L, y);
  Path path;
  ReadScaledContour(L, path);
  // Casts a ray from the point towards larger X and flips the answer at each crossed edge. In a
  // square from 0 to 4, the point (1, 2) meets just the edge at X = 4, one flip, and is inside.
  bool inside = false;
  const size_t n = path.size();
  for (size_t i = 0; i < n; ++i) {
    const IntPoint &p = path[i], &q = path[i == 0 ? n - 1 : i - 1];
    // An end exactly at the ray's height counts as above it, so a corner shared by two edges is
    // not counted twice when the outline passes through it. Horizontal edges are skipped here too,
    // which keeps q.Y - p.Y below from being zero.
    if ((q.Y >= Y) == (p.Y >= Y))
      continue;
    if (q.X >= X && p.X >= X) {
      inside = !inside;
    } else if (q.X >= X || p.X >= X) {
      // Needed when the edge has an end on either side of the point. For p (0, 0), q (4, 4) and Y
      // = 2 the crossing is 0 - trunc(-2 * 4 / 4) = 2. Doubles are used because the product of two
      // scaled differences can exceed 64 bits.
      const double xc = double(p.X) - std::trunc(double(p.Y - Y) * double(q.X - p.X) / double(q.Y - p.Y));
      if (xc >= double(X))
        inside = !inside;
    }
  }
  lua_pushboolean(L, inside);
  return 1;
}

int OffsetPolyg2(lua_State *L)
{
  const double delta = PopNumber(L);
  std::vector<cPoint2D> in, out;
  cLua(L).PopPoint2DList(in);
  float factor = 1;
  // OffsetOutline2D gets the distance with its sign turned; when it reports failure, the script
  // receives nil instead of a table.
  if (!OffsetOutline2D(float(-delta), in, out, factor)) {
    lua_pushnil(L);
    return 1;
  }
  PushPoints2D(L, out);
  return 1;
}

int ExplodeCircuit(lua_State *L)
{
  bool closed = false;
  // The flag is looked for only when there are exactly two arguments, and it must be a real
  // boolean. Without it the contours are expanded by ExpandContoursToPoints3D instead of the
  // closed walk.
  if (lua_gettop(L) == 2) {
    luaL_checktype(L, -1, LUA_TBOOLEAN);
    closed = lua_toboolean(L, -1);
    lua_pop(L, 1);
  }
  std::vector<cVertex3D> vertices;
  cLua(L).PopVertexList(vertices);
  std::vector<std::vector<cVector3D>> lines;
  if (closed)
    WalkClosed(vertices, lines);
  else
    ExpandContoursToPoints3D(vertices, lines);
  lua_createtable(L, int(std::min<size_t>(lines.size(), 1 << 24)), 0);
  lua_Integer j = 0;
  for (const std::vector<cVector3D> &line : lines) {
    lua_createtable(L, int(std::min<size_t>(line.size(), 1 << 24)), 0);
    lua_Integer i = 0;
    for (const cVector3D &p : line) {
      PushVec3(L, p);
      lua_rawseti(L, -2, ++i);
    }
    lua_rawseti(L, -2, ++j);
  }
  return 1;
}

int GetHashPolygonLinePairs2(lua_State *L)
{
  // The arguments are vertices, spacing, angle, popped from the last. The angle goes to sin and
  // cos as it is, so it is in radians.
  const double angle = PopNumber(L);
  const double spacing = PopNumber(L);
  std::vector<cVertex3D> vertices;
  cLua(L).PopVertexList(vertices);
  std::vector<std::vector<cVector3D>> lines;
  WalkClosed(vertices, lines);
  // The polylines are joined into one flat list, with z dropped. The flag on each first point is
  // what still separates the contours.
  std::vector<cVertex2D> outline;
  for (const std::vector<cVector3D> &line : lines)
    for (size_t i = 0; i < line.size(); ++i) {
      cVertex2D v;
      v.x = line[i].x;
      v.y = line[i].y;
      v.flags = i == 0 ? kVertexContourStart : 0;
      outline.push_back(v);
    }
  // What the hatch will do, counted on the outline turned as the hatch turns it: its scan lines,
  // the edge tests they make, and its cut points. An edge is cut by every line across its height;
  // the edge that closes a contour is no higher than the path along it, and a polyline of three
  // points or fewer runs on into the next one (the hatch closes only longer contours).
  const float fs = float(spacing);
  // The estimate divides by the spacing, so it is made just for a positive finite one; otherwise
  // HatchPolygon2D is called without it. The float value is used, as that is what the hatch gets.
  if (!outline.empty() && fs > 0 && std::isfinite(fs)) {
    const float sn = std::sin(float(angle)), cs = std::cos(float(angle));
    if (!std::isfinite(sn) || !std::isfinite(cs))
      luaL_error(L, "getHashPolygonLinePairs2 - coordinates and angle must be finite");
    const auto turnedY = [&](const cVector3D &p) { return double(p.x * sn + p.y * cs); };
    double lo = 0, hi = 0, heights = 0;
    bool first = true;
    for (size_t j = 0; j < lines.size(); ++j) {
      const std::vector<cVector3D> &line = lines[j];
      for (size_t k = 0; k < line.size(); ++k) {
        const double y = turnedY(line[k]);
        // A NaN has to be caught here: comparisons with it are false, so it would pass the limits
        // below unnoticed.
        if (!std::isfinite(y))
          luaL_error(L, "getHashPolygonLinePairs2 - coordinates and angle must be finite");
        lo = first ? y : std::min(lo, y);
        hi = first ? y : std::max(hi, y);
        first = false;
        if (k + 1 < line.size())
          heights += std::fabs(turnedY(line[k + 1]) - y);
        else if (line.size() <= 3 && j + 1 < lines.size() && !lines[j + 1].empty())
          heights += std::fabs(turnedY(lines[j + 1][0]) - y);
      }
    }
    // For (0,0), (10,0), (10,10), (0,10) at angle 0 and spacing 0.5, the height is 10, giving 20
    // scan lines. The path climbs 10 in total; doubling covers the closing edge, so the cut points
    // are at most 2 * 10 / 0.5 + 4 + 1 + 1 = 46.
    const double scanLines = (hi - lo) / double(fs);
    const double cutPoints = 2 * heights / double(fs) + double(outline.size() + lines.size() + 1);
    if (scanLines > kGeoMaxHatchLines || scanLines * double(outline.size()) > kGeoMaxHatchWork ||
        cutPoints > kGeoMaxHatchPoints)
      GeoError(L, "getHashPolygonLinePairs2 - spacing %g gives %.0f hatch lines over %d points: too many", spacing,
               scanLines, int(outline.size()));
  }
  std::vector<cPoint2D> cuts;
  HatchPolygon2D(outline, fs, float(angle), cuts);
  lua_createtable(L, int(std::min<size_t>(cuts.size(), 1 << 24)), 0);
  lua_Integer i = 0;
  for (const cPoint2D &p : cuts) {
    PushVec3(L, {p.x, p.y, 0});
    lua_rawseti(L, -2, ++i);
  }
  return 1;
}

cFitPoint UnitIfLong(cFitPoint t)
{
  const float length = std::sqrt(t.x * t.x + t.y * t.y);
  // Two points that nearly coincide keep their raw difference, which avoids dividing by zero.
  if (length >= kTiny)
    t = {t.x / length, t.y / length};
  return t;
}

int BezierFit2(lua_State *L)
{
  std::vector<cPoint2D> points;
  cLua(L).PopPoint2DList(points);
  const lua_Integer count = luaL_checkinteger(L, -1);
  // A negative count never ends the sampling; the tangents need two points. The fit takes any
  // number of points.
  if (count < 0 || points.size() < 2) {
    lua_pushnil(L);
    return 1;
  }
  std::vector<cFitPoint> fit(points.size());
  for (size_t i = 0; i < points.size(); ++i)
    fit[i] = {points[i].x, points[i].y};
  const size_t last = fit.size() - 1;
  // Both end tangents point into the curve: the first from the first point to the second, the
  // other from the last point back to the one before it.
  const cFitPoint t1 = UnitIfLong({fit[1].x - fit[0].x, fit[1].y - fit[0].y});
  const cFitPoint t2 = UnitIfLong({fit[last - 1].x - fit[last].x, fit[last - 1].y - fit[last].y});
  std::vector<cFitSegment> segments;
  FitBezierSegments(fit, 0, int(last), t1, t2, segments);
  if (segments.empty()) {
    lua_pushnil(L);
    return 1;
  }
  const double n = double(segments.size());
  lua_createtable(L, int(std::min<lua_Integer>(count + 1, 1 << 20)), 0);
  lua_Integer k = 0;
  cLua lua(L);
  if (count > 0) {
    // Samples are spread evenly over all segments, the whole part of s choosing the segment and
    // the rest the place in it. Two segments and a count of 4 give h = 0.5 and s = 0, 0.5, 1, 1.5;
    // s = 1 is the start of the second segment. Stopping half a step early keeps rounding from
    // adding a sample on the end point.
    const double h = n / double(count), stop = n - h / 2;
    for (lua_Integer i = 0; i < count; ++i) {
      const double s = double(i) * h;
      if (!(s < stop))
        break;
      const double whole = std::trunc(s);
      const size_t segment = size_t(std::min(whole, n - 1));
      const cFitPoint p = EvalBezier2D(3, segments[segment].data(), float(s - whole));
      lua.PushPoint2D(p.x, p.y);
      lua_rawseti(L, -2, ++k);
      if (k % 1000 == 0)
        LuaCallCountHook(L); // a count of any size: the budget and Escape stop it
    }
  }
  // The end point is added separately, so a count of 4 returns five points and a count of 0
  // returns just this one.
  const cFitPoint end = segments.back()[3];
  lua.PushPoint2D(end.x, end.y);
  lua_rawseti(L, -2, ++k);
  return 1;
}

void PopTablePoint(lua_State *L, float &x, float &y)
{
  luaL_checktype(L, -1, LUA_TTABLE);
  cLua lua(L);
  lua.GetTableFloat(1, x);
  lua.GetTableFloat(2, y);
  lua_pop(L, 1);
}

int InterSegSeg2(lua_State *L)
{
  float ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0, dx = 0, dy = 0;
  PopTablePoint(L, dx, dy);
  PopTablePoint(L, cx, cy);
  PopTablePoint(L, bx, by);
  PopTablePoint(L, ax, ay);
  // Solves a + t(b - a) = c + u(d - c) by determinants. For a (0,0), b (4,4), c (0,4), d (4,0), D
  // is 32 and t and u are both 0.5, so the lines meet at (2, 2).
  const float D = (bx - ax) * (cy - dy) - (cx - dx) * (by - ay);
  // Parallel lines and segments of zero length give nil; the negated comparison sends a NaN the
  // same way.
  if (!(std::fabs(D) > kTiny)) {
    lua_pushnil(L);
    return 1;
  }
  const float t = ((cx - ax) * (cy - dy) - (cy - ay) * (cx - dx)) / D;
  const float u = ((cy - ay) * (bx - ax) - (cx - ax) * (by - ay)) / D;
  cLua(L).PushPoint2D(ax + t * (bx - ax), ay + t * (by - ay));
  // The point is that of the infinite lines, so it is returned even when it lies off the segments.
  // The second result tells whether both segments contain it, ends included.
  lua_pushboolean(L, 0 <= t && t <= 1 && 0 <= u && u <= 1);
  return 2;
}

int Spline2(lua_State *L)
{
  std::vector<cPoint2D> points;
  cLua(L).PopPoint2DList(points);
  const lua_Integer count = luaL_checkinteger(L, -1);
  // Too few points give nil, whereas a count of zero or less gives an empty table.
  if (points.size() < 4) {
    lua_pushnil(L);
    return 1;
  }
  cLua lua(L);
  lua_newtable(L);
  if (count <= 0)
    return 1;
  if (count == 1) { // the step 1 / (count - 1) would be infinite: the curve's first point
    lua.PushPoint2D(points[0].x, points[0].y);
    lua_rawseti(L, -2, 1);
    return 1;
  }
  std::vector<cSplinePoint> control(points.size());
  for (size_t i = 0; i < points.size(); ++i)
    control[i] = {points[i].x, points[i].y, 0, 0};
  cSplineLine spline;
  spline.Set(false, 4, int32_t(control.size()), control.data());
  // The parameter runs from 0 to 1 with both ends included: a count of 5 gives a step of 0.25 and
  // samples at 0, 0.25, 0.5, 0.75 and 1.
  const float step = 1.0f / float(count - 1);
  for (lua_Integer i = 0; i < count; ++i) {
    float p[3];
    spline.PointAt(float(i) * step, p);
    lua.PushPoint2D(p[0], p[1]);
    lua_rawseti(L, -2, i + 1);
    if ((i + 1) % 1000 == 0)
      LuaCallCountHook(L); // a count of any size: the budget and Escape stop it
  }
  return 1;
}

int NormalPolygon3D(lua_State *L)
{
  std::vector<cVector3D> points;
  cLua(L).PopPointList(points);
  cVector3D normal{0, 0, 1};
  // Becomes true only for three or more points that yield a normal. With two points a vector is
  // still returned, derived from their difference, but the flag stays false.
  bool defined = false;
  if (points.size() >= 3) {
    cVector3D n;
    defined = ComputePolygonNormal(n, int(points.size()), points.data());
    if (defined)
      normal = n; // degenerate: (0, 0, 1), as for too few points
  } else if (points.size() == 2) {
    normal = points[1] - points[0];
    Vec3Perpendicular(normal);
  }
  PushVec3(L, normal);
  lua_pushboolean(L, defined);
  return 2;
}

int DistancePointLine(lua_State *L)
{
  // The declarators are evaluated from left to right, so b, the last argument, must be named
  // first; the script passes p, a, b.
  const cVector3D b = Xyz(PopPoint(L)), a = Xyz(PopPoint(L)), p = Xyz(PopPoint(L));
  const cVector3D d = a - b;
  const float dd = Dot(d, d);
  float distance = 0;
  // When a and b practically coincide there is no direction to project on, and the distance stays
  // 0.
  if (!(std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) < kTiny || dd <= kTiny)) {
    // t is not clamped, so the line is endless in both directions. For p (3,4,0), a (0,0,0), b
    // (10,0,0), d is (-10,0,0) and t is -0.3; the foot is (3,0,0) and the distance 4.
    const float t = Dot(d, p - a) / dd;
    distance = (a + d * t - p).Length();
  }
  lua_pushnumber(L, distance);
  return 1;
}

int ExportPolylineDXF2D(lua_State *L)
{
  std::vector<cVertex3D> vertices;
  cLua(L).PopVertexList(vertices);
  const char *name = luaL_checkstring(L, -1);
  bool written = false;
  // Without an installed writer, or with fewer than three vertices, nothing is written and the
  // script gets false. The name stays on the stack during the call, which keeps its text alive.
  if (vertices.size() >= 3 && Dxf2DWriter())
    written = Dxf2DWriter()(name, vertices.data(), int32_t(vertices.size()));
  lua_pushboolean(L, written);
  return 1;
}

int CubicBezierArcTangent(lua_State *L)
{
  // The script passes previous, vertex, next. It gets two control points back, or a single nil
  // when CurvedVertexControls finds none.
  const cVector3D next = Xyz(PopPoint(L)), vertex = Xyz(PopPoint(L)), prev = Xyz(PopPoint(L));
  cVector3D c1, c2;
  if (!CurvedVertexControls(prev, vertex, next, c1, c2)) {
    lua_pushnil(L);
    return 1;
  }
  PushVec3(L, c1);
  PushVec3(L, c2);
  return 2;
}

template <bool kMin> int Extreme(lua_State *L)
{
  int n = lua_gettop(L);
  if (n == 0)
    luaL_error(L, kMin ? "minVec3 - no parameter." : "maxVec3 - no parameter.");
  cVertex3D result = PopPoint(L);
  // One point is already taken, so n - 1 remain. Each axis is compared on its own: the minimum of
  // (1, 5, 0) and (2, 3, 0) is (1, 3, 0), which need not be one of the arguments.
  while (--n > 0) {
    const cVertex3D p = PopPoint(L);
    if constexpr (kMin) {
      result.x = p.x < result.x ? p.x : result.x;
      result.y = p.y < result.y ? p.y : result.y;
      result.z = p.z < result.z ? p.z : result.z;
    } else {
      result.x = p.x > result.x ? p.x : result.x;
      result.y = p.y > result.y ? p.y : result.y;
      result.z = p.z > result.z ? p.z : result.z;
    }
  }
  LuaPushVec3(L, &result);
  return 1;
}

int NearestInPolygon3D(lua_State *L)
{
  const cVector3D p = Xyz(PopPoint(L));
  std::vector<cVector3D> points;
  cLua(L).PopPointList(points);
  // These starting values are what an empty list returns: index 0, which no Lua list position
  // uses, and a huge distance. Among equally near points the first one wins.
  lua_Integer index = 0;
  lua_Number best = 1e32;
  float nearest = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const float distance = (points[i] - p).Length();
    if (i == 0 || distance < nearest) {
      nearest = distance;
      index = lua_Integer(i + 1);
      best = distance;
    }
  }
  lua_pushinteger(L, index);
  lua_pushnumber(L, best);
  return 2;
}

// The keys are the names scripts call, so their uneven capitals must be kept. The null pair ends
// the list.
const luaL_Reg kGeoFunctions[] = {
    {"clipPolyPolyg2", LuaGeoGuarded<ClipPolyPolyg2>},
    {"offsetPolyPolyg2", LuaGeoGuarded<OffsetPolyPolyg2>},
    {"simplifyPolyPolyg2", LuaGeoGuarded<SimplifyPolyPolyg2>},
    {"areaPolyg2", LuaGeoGuarded<AreaPolyg2>},
    {"orientPolyg2", LuaGeoGuarded<OrientPolyg2>},
    {"pointInsidePolyg2", LuaGeoGuarded<PointInsidePolyg2>},
    {"offsetPolyg2", LuaGeoGuarded<OffsetPolyg2>},
    {"explodeCircuit", LuaGeoGuarded<ExplodeCircuit>},
    {"getHashPolygonLinePairs2", LuaGeoGuarded<GetHashPolygonLinePairs2>},
    {"bezierFit2", LuaGeoGuarded<BezierFit2>},
    {"interSegSeg2", LuaGeoGuarded<InterSegSeg2>},
    {"spline2", LuaGeoGuarded<Spline2>},
    {"NormalPolygon3D", LuaGeoGuarded<NormalPolygon3D>},
    {"distancePointLine", LuaGeoGuarded<DistancePointLine>},
    {"ExportPolylineDXF2D", LuaGeoGuarded<ExportPolylineDXF2D>},
    {"CubicBezierArcTangent", LuaGeoGuarded<CubicBezierArcTangent>},
    {"minVec3", LuaGeoGuarded<Extreme<true>>},
    {"maxVec3", LuaGeoGuarded<Extreme<false>>},
    {"NearestInPolygon3D", LuaGeoGuarded<NearestInPolygon3D>},
    {nullptr, nullptr},
};

} // namespace

void LuaOpenGeo(lua_State *L) { LuaOpenLib(L, "geo", kGeoFunctions); }

// Installs a writer and returns the one it replaces, so a caller can put the old one back later.
cGeoDxf2DWriter SetGeoDxf2DWriter(cGeoDxf2DWriter writer)
{
  std::swap(Dxf2DWriter(), writer);
  return writer;
}
