// cScriptEvaluator: the sandboxed Lua states in which document formulas and number fields are
// evaluated, one private state per cMathParser.
#pragma once

#include "ExpressionEvaluator.h"

#include <chrono>
#include <cstddef>
#include <memory>

// Expressions come from documents and libraries, so a state can neither reach files nor hang
// or end the studio: base library (without dofile, loadfile, load, require, collectgarbage,
// pcall, xpcall, setmetatable, getmetatable) and math only, undefined globals read from math,
// the point functions x, y, z; chunks are loaded as text only; every run has an instruction
// budget and a time limit (one instruction may copy a long string, so the count alone does not
// bound the time), and every state a memory cap; every step that can fail runs in a protected
// call, and
// the state has a panic handler that never lets Lua end the process. States share nothing, so a
// formula that changes math.pi or fills its memory changes nothing for another parser.
class cScriptEvaluator : public cExpressionEvaluator {
public:
  struct Limits {
    long instructions = 5'000'000;   // VM instructions per run
    size_t memoryBytes = 32u << 20; // bytes one state may hold
    std::chrono::milliseconds time{2000}; // wall-clock time per run
  };

  cScriptEvaluator() = default;
  explicit cScriptEvaluator(Limits limits) : limits(limits) {}

  // Null when the state could not be made or equipped within the memory cap.
  std::unique_ptr<cExpressionState> NewState() override;

private:
  Limits limits;
};

// The evaluator of the program, installed into the shell at start-up.
cScriptEvaluator &ProgramExpressionEvaluator();
// Installs ProgramExpressionEvaluator() as the shell's evaluator.
void InstallExpressionEvaluator();
