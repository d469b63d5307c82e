// cScriptEvaluator: the sandboxed Lua state in which document formulas and number fields are evaluated.
#pragma once

#include "ExpressionEvaluator.h"

#include <lua.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Expressions come from documents and libraries, so the state can neither reach files nor hang
// the studio: base library (without dofile, loadfile, load, collectgarbage, pcall, xpcall,
// setmetatable, getmetatable) and math only, undefined globals read from math; chunks are
// loaded as text only; every evaluation runs under an instruction budget and the state under a
// memory cap. Each evaluation has its own globals table over the shared ones, so an expression
// that assigns a global changes nothing for the next one.
class cScriptEvaluator : public cExpressionEvaluator {
public:
  struct Limits {
    long instructions = 5'000'000;   // VM instructions per evaluation
    size_t memoryBytes = 32u << 20; // bytes the state may hold
  };

  cScriptEvaluator();
  explicit cScriptEvaluator(Limits limits);
  ~cScriptEvaluator() override;
  cScriptEvaluator(const cScriptEvaluator &) = delete;
  cScriptEvaluator &operator=(const cScriptEvaluator &) = delete;

  // The value of "return " + expression: a number (integers widened), 0 for any other result;
  // nullopt with the compile or run error, "instruction budget exceeded", "not enough memory"
  // or "LE library not initialized" (no state) in *error.
  std::optional<double> Evaluate(std::string_view expression, std::string *error) override;
  // The same with named numbers visible as globals during this evaluation only (the H, A, B, C
  // of profiles).
  std::optional<double> Evaluate(std::string_view expression,
                                 const std::vector<std::pair<std::string, double>> &variables, std::string *error);

  // A function every expression sees as a global (the point functions x, y, z of the views).
  void RegisterFunction(const char *name, lua_CFunction function);
  bool IsOpen() const { return state != nullptr; }

  struct Budget; // allocator and instruction counters, shared with the state's callbacks

private:
  lua_State *state = nullptr;
  Budget *budget = nullptr;
  Limits limits;
};

// The evaluator of the program, installed into the shell at start-up (SetExpressionEvaluator).
cScriptEvaluator &ProgramExpressionEvaluator();
