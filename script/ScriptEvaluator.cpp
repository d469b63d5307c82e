// The sandboxed expression evaluator: a minimal Lua state with text-only chunks, an instruction
// budget per evaluation and a memory cap.
#include "ScriptEvaluator.h"

#include "TraceOutput.h"

#include <cstdlib>
#include <cstring>
#include <new>

struct cScriptEvaluator::Budget {
  size_t used = 0;
  size_t limit = 0;
  long ticksLeft = 0; // count-hook events left in this evaluation
};

namespace {

constexpr int kInstructionsPerTick = 1000;
constexpr const char *kBudgetError = "instruction budget exceeded";

// The base functions a document may not reach: file and code loading, the collector, protected
// calls (a budget error caught in a loop would never end it) and metatables (a __gc finaliser
// runs without hooks, so it could loop for ever).
constexpr const char *kRemovedGlobals[] = {"dofile", "loadfile", "load", "require", "collectgarbage",
                                           "pcall", "xpcall", "setmetatable", "getmetatable", "_G"};

void *CappedAlloc(void *ud, void *block, size_t oldSize, size_t newSize)
{
  auto *budget = static_cast<cScriptEvaluator::Budget *>(ud);
  const size_t old = block ? oldSize : 0;
  if (newSize == 0) {
    std::free(block);
    budget->used -= old;
    return nullptr;
  }
  if (newSize > old && budget->used - old + newSize > budget->limit)
    return nullptr; // Lua raises "not enough memory"
  void *moved = std::realloc(block, newSize);
  if (moved)
    budget->used = budget->used - old + newSize;
  return moved;
}

cScriptEvaluator::Budget *BudgetOf(lua_State *L)
{
  void *ud = nullptr;
  lua_getallocf(L, &ud);
  return static_cast<cScriptEvaluator::Budget *>(ud);
}

void BudgetHook(lua_State *L, lua_Debug *)
{
  cScriptEvaluator::Budget *budget = BudgetOf(L);
  if (--budget->ticksLeft <= 0) {
    budget->ticksLeft = 0;
    luaL_error(L, "%s", kBudgetError);
  }
}

int EvaluatorPrint(lua_State *L)
{
  std::string text;
  for (int i = 1; i <= lua_gettop(L); ++i) {
    if (i > 1)
      text += '\t';
    text += luaL_tolstring(L, i, nullptr);
    lua_pop(L, 1);
  }
  text += '\n';
  TraceWrite(text);
  return 0;
}

// The key in the registry of the shared globals table.
constexpr const char *kGlobalsKey = "mdlt.evaluator.globals";

} // namespace

cScriptEvaluator::cScriptEvaluator() : cScriptEvaluator(Limits{}) {}

cScriptEvaluator::cScriptEvaluator(Limits limits_) : limits(limits_)
{
  budget = new Budget;
  budget->limit = limits.memoryBytes;
  lua_State *L = lua_newstate(CappedAlloc, budget);
  if (!L)
    return;
  luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
  luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
  lua_settop(L, 0);
  lua_pushglobaltable(L);
  for (const char *name : kRemovedGlobals) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
  lua_pushcfunction(L, EvaluatorPrint);
  lua_setfield(L, -2, "print");
  // Undefined globals are read from math: sin, sqrt, pi ... are plain names.
  lua_createtable(L, 0, 1);
  lua_getglobal(L, LUA_MATHLIBNAME);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, kGlobalsKey);
  lua_settop(L, 0);
  state = L;
}

cScriptEvaluator::~cScriptEvaluator()
{
  if (state)
    lua_close(state);
  delete budget;
}

void cScriptEvaluator::RegisterFunction(const char *name, lua_CFunction function)
{
  if (!state)
    return;
  lua_pushglobaltable(state);
  lua_pushcfunction(state, function);
  lua_setfield(state, -2, name);
  lua_pop(state, 1);
}

std::optional<double> cScriptEvaluator::Evaluate(std::string_view expression, std::string *error)
{
  return Evaluate(expression, {}, error);
}

std::optional<double> cScriptEvaluator::Evaluate(std::string_view expression,
                                                 const std::vector<std::pair<std::string, double>> &variables,
                                                 std::string *error)
{
  auto fail = [&](const char *message) -> std::optional<double> {
    if (error)
      *error = message ? message : "(error object is not a string)";
    return std::nullopt;
  };
  if (!state)
    return fail("LE library not initialized");
  lua_State *L = state;
  lua_settop(L, 0);
  std::string text;
  try {
    text = "return ";
    text.append(expression);
  } catch (const std::bad_alloc &) {
    return fail("Insufficient memory");
  }

  // Compiled as text only, named by its own text as the program's evaluator always did.
  int status = luaL_loadbufferx(L, text.data(), text.size(), text.c_str(), "t");
  if (status == LUA_OK) {
    // This evaluation's own globals over the shared ones.
    lua_createtable(L, 0, int(variables.size()));
    for (const auto &[name, value] : variables) {
      lua_pushnumber(L, value);
      lua_setfield(L, -2, name.c_str());
    }
    lua_createtable(L, 0, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, kGlobalsKey);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setupvalue(L, -2, 1);

    budget->ticksLeft = limits.instructions / kInstructionsPerTick + 1;
    lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kInstructionsPerTick);
    status = lua_pcall(L, 0, 1, 0);
    lua_sethook(L, nullptr, 0, 0);
  }
  if (status != LUA_OK) {
    const std::optional<double> failed = fail(lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT);
    return failed;
  }
  // A number is the value; any other result (nil, boolean, text) gives 0 without an error.
  const double value = lua_type(L, -1) == LUA_TNUMBER ? double(lua_tonumber(L, -1)) : 0.0;
  lua_settop(L, 0);
  return value;
}

cScriptEvaluator &ProgramExpressionEvaluator()
{
  static cScriptEvaluator evaluator;
  return evaluator;
}
