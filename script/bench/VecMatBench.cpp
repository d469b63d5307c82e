// Calls per second of the bound Vec3 arithmetic against the same loop on plain Lua tables.
#include "cLua.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kIterations = 100000;

// Each iteration makes two calls: a scaling and an addition, each giving a new value.
const char *kVec3Loop = R"(
local a, b = Vec3(1, 2, 3), Vec3(0.5, 0.25, 0.125)
for i = 1, N do a = a + b * 0.5 end
return a.x
)";

const char *kTableLoop = R"(
local function add(p, q) return {p[1] + q[1], p[2] + q[2], p[3] + q[3]} end
local function scale(p, s) return {p[1] * s, p[2] * s, p[3] * s} end
local a, b = {1, 2, 3}, {0.5, 0.25, 0.125}
for i = 1, N do a = add(a, scale(b, 0.5)) end
return a[1]
)";

void RunLoop(benchmark::State &state, const char *chunk)
{
  cLua lua;
  if (!lua.Open(cLua::kOpenAll)) {
    state.SkipWithError("no Lua state");
    return;
  }
  lua_State *L = lua.State();
  lua_pushinteger(L, kIterations);
  lua_setglobal(L, "N");
  if (luaL_loadstring(L, chunk) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    return;
  }
  const int function = lua_gettop(L);
  for (auto _ : state) {
    lua_pushvalue(L, function);
    if (LuaReport(L, LuaDoCall(L, 0, 1)) != LUA_OK) {
      state.SkipWithError("the loop failed");
      return;
    }
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kIterations * 2);
  state.SetLabel("items = calls");
}

void BM_Vec3BoundArithmetic(benchmark::State &state) { RunLoop(state, kVec3Loop); }
void BM_PlainTableArithmetic(benchmark::State &state) { RunLoop(state, kTableLoop); }

BENCHMARK(BM_Vec3BoundArithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableArithmetic)->Unit(benchmark::kMillisecond);

} // namespace
