// Method calls on element references against the same calls on a plain Lua table, measured in one
// run, with the Lua allocations each costs: a lookup allocates nothing, a pushed reference one
// userdata.
#include "AtomHandles.h"
#include "LuaAtom.h"
#include "cLua.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

constexpr int kCalls = 1000000;

const char *kElementLoop = R"(
local s = 0
for i = 1, N do s = s + e:uid() end
return s
)";

const char *kTableLoop = R"(
local s = 0
for i = 1, N do s = s + t:uid() end
return s
)";

// listNext is a common method: the only allocation is the reference it pushes.
const char *kPushLoop = R"(
local r
for i = 1, N do r = first:listNext() end
return r:uid()
)";

// Counts the blocks Lua asks for (a new block: no old pointer and a size).
struct cCountingAllocator {
  lua_Alloc base = nullptr;
  void *baseData = nullptr;
  size_t allocations = 0;

  static void *Allocate(void *ud, void *ptr, size_t oldSize, size_t newSize)
  {
    auto *self = static_cast<cCountingAllocator *>(ud);
    if (!ptr && newSize > 0)
      ++self->allocations;
    return self->base(self->baseData, ptr, oldSize, newSize);
  }
};

// Processor time of this thread: the loops are compared on what they cost, whatever else runs.
double ThreadSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct cLoopResult {
  double seconds = 0;
  size_t allocations = 0;
};

cLoopResult RunLoop(lua_State *L, cCountingAllocator &counter, const char *chunk)
{
  cLoopResult result;
  if (luaL_loadstring(L, chunk) != LUA_OK)
    return result;
  lua_gc(L, LUA_GCCOLLECT);
  const size_t before = counter.allocations;
  const double start = ThreadSeconds();
  if (LuaReport(L, LuaDoCall(L, 0, 1)) == LUA_OK) {
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  result.seconds = ThreadSeconds() - start;
  result.allocations = counter.allocations - before;
  return result;
}

void BM_ElementMethodAgainstPlainTable(benchmark::State &state)
{
  InstallElementScriptHost();
  cLua lua;
  if (!lua.Open(cLua::kOpenAll)) {
    state.SkipWithError("no Lua state");
    return;
  }
  lua_State *L = lua.State();
  cCountingAllocator counter;
  counter.base = lua_getallocf(L, &counter.baseData);
  lua_setallocf(L, cCountingAllocator::Allocate, &counter);
  lua_pushinteger(L, kCalls);
  lua_setglobal(L, "N");
  if (luaL_dostring(L, "e = Atom('BOX3D') t = {id = 7, uid = function(self) return self.id end}\n"
                       "first = Atom('BOX3D') g = Atom('GROUP', first, Atom('BOX3D'))") != LUA_OK) {
    state.SkipWithError("set-up failed");
    return;
  }
  double elementSeconds = 0, tableSeconds = 0, pushSeconds = 0;
  size_t lookupAllocations = 0, pushAllocations = 0;
  int runs = 0;
  for (auto _ : state) {
    const cLoopResult element = RunLoop(L, counter, kElementLoop);
    const cLoopResult table = RunLoop(L, counter, kTableLoop);
    const cLoopResult pushes = RunLoop(L, counter, kPushLoop);
    elementSeconds += element.seconds;
    tableSeconds += table.seconds;
    lookupAllocations += element.allocations;
    pushAllocations += pushes.allocations;
    pushSeconds += pushes.seconds;
    ++runs;
  }
  // Element calls per plain-table call time: 1 is as fast, the goal is at least 0.3.
  state.counters["speed_ratio"] = elementSeconds > 0 ? tableSeconds / elementSeconds : 0;
  // Allocations of a loop (the chunk itself takes a few) per call.
  state.counters["allocs_per_lookup"] = double(lookupAllocations) / (double(runs) * kCalls);
  state.counters["allocs_per_push"] = double(pushAllocations) / (double(runs) * kCalls);
  // Processor time of one listNext call, which pushes a new reference (nanoseconds).
  state.counters["ns_per_push"] = 1e9 * pushSeconds / (double(runs) * kCalls);
  lua.Close();
  DeleteUnheldRegisteredAtoms();
}

BENCHMARK(BM_ElementMethodAgainstPlainTable)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
