// The sandboxed expression states: a minimal Lua state per parser with text-only chunks, an
// instruction budget per run, a memory cap, protected set-up and a panic handler.
#include "ScriptEvaluator.h"

#include "LuaPointFunctions.h"
#include "TraceOutput.h"
#include "cLua.h"

#include <lua.hpp>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>

namespace {

constexpr int kInstructionsPerTick = 1000;
constexpr const char *kBudgetError = "instruction budget exceeded";
constexpr const char *kTimeError = "time limit exceeded";
constexpr const char *kNotAString = "(error object is not a string)";
constexpr const char *kNotInitialized = "LE library not initialized";

// The base functions a document may not reach: file and code loading, the collector, protected
// calls (a budget error caught in a loop would never end it) and metatables (a __gc finaliser
// runs without hooks, so it could loop for ever).
constexpr const char *kRemovedGlobals[] = {"dofile", "loadfile", "load", "require", "collectgarbage",
                                           "pcall", "xpcall", "setmetatable", "getmetatable", "_G"};

// The allocator's and the count hook's bookkeeping (the state's allocator user data).
struct Budget {
  size_t used = 0;
  size_t limit = 0;
  long ticksLeft = 0; // count-hook events left in this run
  // The end of this run's time (none outside runs), and the state that runs.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  lua_State *state = nullptr;
};

void BudgetHook(lua_State *L, lua_Debug *);

// One instruction may copy a long string, and the count hook looks at the clock once per
// kInstructionsPerTick instructions: a large allocation after the run's time has the hook look at
// the next instruction.
constexpr size_t kLargeAllocation = 64u << 10;

void CheckTimeOnLargeAllocation(Budget *budget, size_t size)
{
  if (size >= kLargeAllocation && budget->state && std::chrono::steady_clock::now() > budget->deadline)
    lua_sethook(budget->state, BudgetHook, LUA_MASKCOUNT, 1);
}

void *CappedAlloc(void *ud, void *block, size_t oldSize, size_t newSize)
{
  auto *budget = static_cast<Budget *>(ud);
  const size_t old = block ? oldSize : 0;
  if (newSize == 0) {
    std::free(block);
    budget->used -= old;
    return nullptr;
  }
  if (newSize > old && budget->used - old + newSize > budget->limit)
    return nullptr; // Lua collects, retries, then raises "not enough memory"
  CheckTimeOnLargeAllocation(budget, newSize);
  void *moved = std::realloc(block, newSize);
  if (moved)
    budget->used = budget->used - old + newSize;
  return moved;
}

Budget *BudgetOf(lua_State *L)
{
  void *ud = nullptr;
  lua_getallocf(L, &ud);
  return static_cast<Budget *>(ud);
}

void BudgetHook(lua_State *L, lua_Debug *)
{
  Budget *budget = BudgetOf(L);
  if (--budget->ticksLeft <= 0) {
    budget->ticksLeft = 0;
    luaL_error(L, "%s", kBudgetError);
  }
  if (std::chrono::steady_clock::now() > budget->deadline) {
    budget->ticksLeft = 0;
    luaL_error(L, "%s", kTimeError);
  }
}

// Thrown by the panic handler: an error outside any protected call must not end the studio.
struct EvaluatorPanic {};

int EvaluatorPanicHandler(lua_State *L)
{
  const char *message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : kNotAString;
  TraceWrite(std::string("PANIC: unprotected error in the expression evaluator (") + message + ")\n");
  throw EvaluatorPanic{};
}

// ---- the steps that can raise errors, each run as a protected call with its arguments as a
// light userdata (no C++ object is made inside them) ----

int OpenStep(lua_State *L)
{
  luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
  luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
  lua_settop(L, 0);
  lua_pushglobaltable(L);
  for (const char *name : kRemovedGlobals) {
    lua_pushnil(L);
    lua_setfield(L, 1, name);
  }
  lua_pushcfunction(L, LuaPrint); // to the trace output
  lua_setfield(L, 1, "print");
  LuaOpenPointFunctions(L);
  // Undefined globals are read from math: sin, sqrt, pi ... are plain names.
  lua_createtable(L, 0, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, LUA_MATHLIBNAME);
  lua_setfield(L, -3, "__index");
  lua_pop(L, 1);
  lua_setmetatable(L, 1);
  return 0;
}

struct CompileArgs {
  std::string_view text;
  const char *name;
  int ref;
};

int CompileStep(lua_State *L)
{
  auto *args = static_cast<CompileArgs *>(lua_touserdata(L, 1));
  if (luaL_loadbufferx(L, args->text.data(), args->text.size(), args->name, "t") != LUA_OK)
    return lua_error(L);
  args->ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

struct RunArgs {
  int ref;
  cExpressionResult result;
};

int RunStep(lua_State *L)
{
  auto *args = static_cast<RunArgs *>(lua_touserdata(L, 1));
  lua_rawgeti(L, LUA_REGISTRYINDEX, args->ref);
  lua_call(L, 0, 1);
  // A number is the value; any other result (nil, boolean, text, table) gives 0.
  if (lua_type(L, -1) == LUA_TNUMBER) {
    args->result.integer = lua_isinteger(L, -1);
    args->result.value = args->result.integer ? double(lua_tointeger(L, -1)) : double(lua_tonumber(L, -1));
  }
  return 0;
}

int ReleaseStep(lua_State *L)
{
  luaL_unref(L, LUA_REGISTRYINDEX, int(lua_tointeger(L, 2)));
  return 0;
}

struct GlobalArgs {
  const char *name;
  double value;
  bool isNumber;
};

int SetGlobalStep(lua_State *L)
{
  auto *args = static_cast<GlobalArgs *>(lua_touserdata(L, 1));
  lua_pushglobaltable(L);
  lua_pushnumber(L, args->value);
  lua_setfield(L, -2, args->name);
  return 0;
}

int GetGlobalStep(lua_State *L)
{
  auto *args = static_cast<GlobalArgs *>(lua_touserdata(L, 1));
  lua_getglobal(L, args->name);
  int isNumber = 0;
  args->value = double(lua_tonumberx(L, -1, &isNumber));
  args->isNumber = isNumber != 0;
  return 0;
}

class cScriptExpressionState : public cExpressionState {
public:
  explicit cScriptExpressionState(const cScriptEvaluator::Limits &limits)
      : instructions(limits.instructions), time(limits.time)
  {
    budget.limit = limits.memoryBytes;
  }
  ~cScriptExpressionState() override
  {
    if (L)
      lua_close(L);
  }

  bool Open()
  {
    L = lua_newstate(CappedAlloc, &budget);
    if (!L)
      return false;
    lua_atpanic(L, EvaluatorPanicHandler);
    return Protected(OpenStep, nullptr, 0, nullptr);
  }

  int Compile(std::string_view text, const char *chunkName, std::string *error) override
  {
    CompileArgs args{text, chunkName ? chunkName : "=(expression)", LUA_NOREF};
    if (!Protected(CompileStep, &args, 0, error))
      return -1;
    if (args.ref < 0) { // luaL_ref answers LUA_REFNIL only for a nil value; never for a function
      SetError(error, kNotInitialized);
      return -1;
    }
    chunks.push_back(args.ref);
    return args.ref;
  }

  bool Run(int chunk, cExpressionResult *result, std::string *error) override
  {
    if (std::find(chunks.begin(), chunks.end(), chunk) == chunks.end()) {
      SetError(error, "no compiled chunk");
      return false;
    }
    RunArgs args{chunk, {}};
    budget.ticksLeft = instructions / kInstructionsPerTick + 1;
    budget.deadline = std::chrono::steady_clock::now() + time;
    budget.state = L;
    if (L)
      lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kInstructionsPerTick);
    const bool ran = Protected(RunStep, &args, 0, error);
    if (L)
      lua_sethook(L, nullptr, 0, 0);
    budget.state = nullptr;
    budget.deadline = std::chrono::steady_clock::time_point::max();
    if (ran && result)
      *result = args.result;
    return ran;
  }

  void Release(int chunk) override
  {
    const auto found = std::find(chunks.begin(), chunks.end(), chunk);
    if (found == chunks.end())
      return;
    chunks.erase(found);
    Protected(ReleaseStep, nullptr, chunk, nullptr);
  }

  bool SetGlobal(const char *name, double value) override
  {
    GlobalArgs args{name, value, true};
    return name && Protected(SetGlobalStep, &args, 0, nullptr);
  }

  std::optional<double> GetGlobal(const char *name) override
  {
    GlobalArgs args{name, 0.0, false};
    if (!name || !Protected(GetGlobalStep, &args, 0, nullptr) || !args.isNumber)
      return std::nullopt;
    return args.value;
  }

private:
  static void SetError(std::string *error, const char *text)
  {
    if (error)
      *error = text;
  }

  // Runs step(args, integer) as a protected call and empties the stack; after a failure copies
  // the message into *error and gives the memory of the failed step back.
  bool Protected(lua_CFunction step, void *args, lua_Integer integer, std::string *error)
  {
    if (!L) {
      SetError(error, kNotInitialized);
      return false;
    }
    int status = LUA_OK;
    try {
      lua_settop(L, 0);
      lua_pushcfunction(L, step);
      lua_pushlightuserdata(L, args);
      lua_pushinteger(L, integer);
      status = lua_pcall(L, 2, 0, 0);
      if (status != LUA_OK) {
        if (error)
          *error = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : kNotAString;
        lua_settop(L, 0);
        lua_gc(L, LUA_GCCOLLECT);
      }
    } catch (const EvaluatorPanic &) {
      // The state is in no known condition: drop it; the parser answers "not initialized" from
      // now on.
      lua_close(L);
      L = nullptr;
      chunks.clear();
      SetError(error, kNotInitialized);
      return false;
    }
    return status == LUA_OK;
  }

  Budget budget;
  long instructions;
  std::chrono::milliseconds time;
  lua_State *L = nullptr;
  std::vector<int> chunks; // registry references of the chunks compiled and not yet released
};

} // namespace

std::unique_ptr<cExpressionState> cScriptEvaluator::NewState()
{
  auto state = std::make_unique<cScriptExpressionState>(limits);
  if (!state->Open())
    return nullptr;
  return state;
}

cScriptEvaluator &ProgramExpressionEvaluator()
{
  static cScriptEvaluator evaluator;
  return evaluator;
}

void InstallExpressionEvaluator() { SetExpressionEvaluator(&ProgramExpressionEvaluator()); }
