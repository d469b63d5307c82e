// The module geo's booleans and offset on two polygons of 100,000 corners with 100 holes each,
// called from Lua (tables in and out), against shapely on the same coordinates in the same run.
// The counter "shapely/geo" is shapely's time over ours (above 1: geo is faster).
#include "cLua.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Contour = std::vector<std::pair<double, double>>;
using PolyPolygon = std::vector<Contour>;

// Rounds to multiples of 1/1024. The coordinates here stay below 256, so 8 integer bits and 10
// fraction bits fit the 24 a float holds.
double Grid(double v) { return std::round(v * 1024) / 1024; } // exact in single precision

// A wavy boundary of `corners` points about (cx, cy) and 100 holes of 24 points on a ring inside.
PolyPolygon Polygon(double cx, double cy, int corners)
{
  PolyPolygon pp(1);
  for (int i = 0; i < corners; ++i) {
    // The radius stays between 95.5 and 104.5. The holes reach about 61.2 from the centre, so none
    // touches the boundary; neighbouring hole centres are about 3.8 apart, more than twice the
    // hole radius of 1.2, so the holes stay apart too.
    const double a = 2 * M_PI * i / corners, r = 100 + 3 * std::sin(37 * a) + 1.5 * std::sin(211 * a);
    pp[0].push_back({Grid(cx + r * std::cos(a)), Grid(cy + r * std::sin(a))});
  }
  for (int h = 0; h < 100; ++h) {
    const double a = 2 * M_PI * h / 100, hx = cx + 60 * std::cos(a), hy = cy + 60 * std::sin(a);
    Contour hole;
    // The index runs down, so a hole turns clockwise, against the counter-clockwise boundary.
    for (int i = 23; i >= 0; --i) {
      const double b = 2 * M_PI * i / 24;
      hole.push_back({Grid(hx + 1.2 * std::cos(b)), Grid(hy + 1.2 * std::sin(b))});
    }
    pp.push_back(hole);
  }
  return pp;
}

// Leaves one new table on top of the stack: a list of contours, each a list of {x, y} pairs, with
// indices from 1. Each lua_rawseti pops the finished value into the table below it, so the stack
// ends just one value higher.
void PushPolyPolygon(lua_State *L, const PolyPolygon &pp)
{
  lua_createtable(L, int(pp.size()), 0);
  for (size_t j = 0; j < pp.size(); ++j) {
    lua_createtable(L, int(pp[j].size()), 0);
    for (size_t i = 0; i < pp[j].size(); ++i) {
      lua_createtable(L, 2, 0);
      lua_pushnumber(L, pp[j][i].first);
      lua_rawseti(L, -2, 1);
      lua_pushnumber(L, pp[j][i].second);
      lua_rawseti(L, -2, 2);
      lua_rawseti(L, -2, lua_Integer(i + 1));
    }
    lua_rawseti(L, -2, lua_Integer(j + 1));
  }
}

std::string Json(const PolyPolygon &pp)
{
  std::ostringstream s;
  // Seventeen significant digits bring each double back unchanged, so shapely reads the same
  // coordinates that Lua gets.
  s.precision(17);
  s << "[";
  for (size_t j = 0; j < pp.size(); ++j) {
    s << (j ? ",[" : "[");
    for (size_t i = 0; i < pp[j].size(); ++i)
      s << (i ? ",[" : "[") << pp[j][i].first << "," << pp[j][i].second << "]";
    s << "]";
  }
  s << "]";
  return s.str();
}

// The second polygon is the first one's shape moved by (30, 10), far less than its radius, so the
// two boundaries cross. Each has 100,000 + 100 * 24 = 102,400 points.
struct cShared {
  PolyPolygon a = Polygon(0, 0, 100000), b = Polygon(30, 10, 100000);
  std::map<std::string, double> shapely; // seconds per operation, best of three
};

// Prints one line per operation, its name and its best time in seconds. RunGeo looks the times up
// by these names, so they must match the ones the benchmarks pass. The first ring is the outline,
// the rest are holes.
const char *kShapely = R"(
import json, sys, time
from shapely.geometry import Polygon
a, b = json.load(open(sys.argv[1]))
A, B = Polygon(a[0], a[1:]), Polygon(b[0], b[1:])
for name, op in (("*", lambda: A.intersection(B)), ("+", lambda: A.union(B)),
                 ("offset", lambda: A.buffer(0.5, join_style=2, mitre_limit=3.0))):
    best = min(__import__("timeit").repeat(op, number=1, repeat=3))
    print(name, best)
)";

// Built on the first call and kept, so the benchmarks that use it share one shapely run, which
// falls before their timed loops.
cShared &Shared()
{
  static std::unique_ptr<cShared> shared;
  if (!shared) {
    shared = std::make_unique<cShared>();
    const std::string dir = "/tmp/geo-bench-" + std::to_string(::getpid());
    const std::string data = dir + ".json", script = dir + ".py";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(data) << "[" << Json(shared->a) << "," << Json(shared->b) << "]";
    std::ofstream(script) << kShapely;
    if (FILE *p = ::popen(("/usr/bin/python3 " + script + " " + data).c_str(), "r")) {
      char name[32];
      double seconds = 0;
      // Stops at the end of the output or at text of another form. When Python or shapely is
      // absent nothing is read, the map stays empty and RunGeo sets a label in place of the ratio.
      // The width 31 leaves room for the terminator.
      while (std::fscanf(p, "%31s %lf", name, &seconds) == 2)
        shared->shapely[name] = seconds;
      ::pclose(p);
    }
    std::remove(data.c_str());
    std::remove(script.c_str());
  }
  return *shared;
}

void RunGeo(benchmark::State &state, const char *call, const std::string &shapelyName)
{
  cShared &shared = Shared();
  cLua lua;
  if (!lua.Open(0)) {
    state.SkipWithError("no Lua state");
    return;
  }
  lua_State *L = lua.State();
  PushPolyPolygon(L, shared.a);
  lua_setglobal(L, "A");
  PushPolyPolygon(L, shared.b);
  lua_setglobal(L, "B");
  // Compiled once, ahead of the loop, so the timing covers the call and not the parsing.
  if (luaL_loadstring(L, call) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    return;
  }
  const int function = lua_gettop(L);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // A call consumes the function on the stack, so each iteration calls a copy and the original
    // stays at its index.
    lua_pushvalue(L, function);
    if (LuaReport(L, LuaDoCall(L, 0, 1)) != LUA_OK) {
      state.SkipWithError("the call failed");
      return;
    }
    benchmark::DoNotOptimize(lua_rawlen(L, -1));
    lua_pop(L, 1);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const auto found = shared.shapely.find(shapelyName);
  // Shapely's best time over our mean per iteration: 3 s against 6 s for 3 iterations gives 3 / 2
  // = 1.5.
  if (found != shared.shapely.end() && seconds > 0)
    state.counters["shapely/geo"] = found->second / (seconds / double(state.iterations()));
  else
    state.SetLabel("shapely (python3-shapely) did not run");
}

void BM_GeoIntersection(benchmark::State &state) { RunGeo(state, "return geo.clipPolyPolyg2(A, B, '*')", "*"); }
void BM_GeoUnion(benchmark::State &state) { RunGeo(state, "return geo.clipPolyPolyg2(A, B, '+')", "+"); }
void BM_GeoOffset(benchmark::State &state) { RunGeo(state, "return geo.offsetPolyPolyg2(A, 0.5)", "offset"); }

// geo.offsetPolyg2 of one wavy outline (r = 10 + sin 7t) of `corners` points by 0.5, against
// shapely's mitred buffer of the same ring in the same run: "geo_over_shapely" is our time over
// shapely's (goal <= 3 at every size, so that the offset grows linearly as shapely's does).
const char *kShapelyOutline = R"(
import json, sys, timeit
from shapely.geometry import Polygon
ring = Polygon(json.load(open(sys.argv[1])))
print(min(timeit.repeat(lambda: ring.buffer(0.5, join_style=2), number=1, repeat=5)))
)";

// Unlike in Polygon, the points are not rounded to the grid. The radius runs between 9 and 11.
Contour Wavy(int corners)
{
  Contour c;
  for (int i = 0; i < corners; ++i) {
    const double t = 2 * M_PI * i / corners, r = 10 + std::sin(7 * t);
    c.push_back({r * std::cos(t), r * std::sin(t)});
  }
  return c;
}

// Answers 0 when no number could be read, which the caller takes as "did not run".
double ShapelyOutlineSeconds(const Contour &ring)
{
  const std::string dir = "/tmp/geo-outline-bench-" + std::to_string(::getpid());
  const std::string data = dir + ".json", script = dir + ".py";
  const std::string rings = Json(PolyPolygon{ring}); // [[[x, y], ...]]: the one ring inside
  // Drops the first and the last bracket: "[[[1,2],[3,4]]]" becomes "[[1,2],[3,4]]", the plain
  // point list the script hands to Polygon.
  std::ofstream(data) << rings.substr(1, rings.size() - 2);
  std::ofstream(script) << kShapelyOutline;
  double seconds = 0;
  if (FILE *p = ::popen(("/usr/bin/python3 " + script + " " + data).c_str(), "r")) {
    if (std::fscanf(p, "%lf", &seconds) != 1)
      seconds = 0;
    ::pclose(p);
  }
  std::remove(data.c_str());
  std::remove(script.c_str());
  return seconds;
}

void BM_GeoOffsetOutline(benchmark::State &state)
{
  const Contour ring = Wavy(int(state.range(0)));
  const double shapely = ShapelyOutlineSeconds(ring);
  cLua lua;
  if (!lua.Open(0)) {
    state.SkipWithError("no Lua state");
    return;
  }
  lua_State *L = lua.State();
  PushPolyPolygon(L, PolyPolygon{ring});
  // The ring was pushed as a list of one contour. That contour becomes the global R, and the pop
  // below removes the list around it.
  lua_rawgeti(L, -1, 1);
  lua_setglobal(L, "R");
  lua_pop(L, 1);
  if (luaL_loadstring(L, "return geo.offsetPolyg2(R, 0.5)") != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    return;
  }
  const int function = lua_gettop(L);
  double best = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    lua_pushvalue(L, function);
    if (LuaReport(L, LuaDoCall(L, 0, 1)) != LUA_OK || !lua_istable(L, -1)) {
      state.SkipWithError("the offset failed");
      return;
    }
    benchmark::DoNotOptimize(lua_rawlen(L, -1));
    lua_pop(L, 1);
    // Keeps the fastest iteration, as the script keeps the fastest of its repeats, so both sides
    // of the ratio are minimums.
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (shapely > 0)
    state.counters["geo_over_shapely"] = best / shapely;
  else
    state.SetLabel("shapely (python3-shapely) did not run");
}

// Two sizes a factor of ten apart show whether the ratio holds as the ring grows; the five
// iterations match shapely's five repeats.
BENCHMARK(BM_GeoOffsetOutline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(BM_GeoIntersection)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GeoUnion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GeoOffset)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
