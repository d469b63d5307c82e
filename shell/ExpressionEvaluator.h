// The seam through which number fields and formulas are evaluated: the script host implements it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What a chunk answered: its first result as a number (0 for anything that is not a number) and
// whether that number was an integer.
struct cExpressionResult {
  double value = 0.0;
  bool integer = false;
};

// One private evaluation state: the globals, the compiled chunks and the memory of one
// cMathParser, shared with nothing else. Every operation is protected: a failure (a compile or
// run error, the instruction budget, the memory cap) answers false or -1 with the reason and
// leaves the state usable.
class cExpressionState {
public:
  virtual ~cExpressionState() = default;
  // Compiles `text` as a text chunk (binary chunks are refused) named `chunkName`; answers its
  // handle (>= 0), or -1 with the compile error in *error.
  virtual int Compile(std::string_view text, const char *chunkName, std::string *error) = 0;
  // Runs a compiled chunk with no arguments and keeps its first result.
  virtual bool Run(int chunk, cExpressionResult *result, std::string *error) = 0;
  // Forgets a compiled chunk (its memory can be collected); an unknown handle is ignored.
  virtual void Release(int chunk) = 0;
  // Sets global `name` to a number; false when it could not be set.
  virtual bool SetGlobal(const char *name, double value) = 0;
  // Global `name` as a number (a numeric text converts); nullopt for anything else.
  virtual std::optional<double> GetGlobal(const char *name) = 0;
};

// Makes private evaluation states. The implementation lives above the shell (the script host:
// a minimal Lua state with the math functions as globals, text chunks only, no file or code
// loading, an instruction budget and a memory cap); the program's start-up installs it.
class cExpressionEvaluator {
public:
  virtual ~cExpressionEvaluator() = default;
  // A new state, or null when none could be made.
  virtual std::unique_ptr<cExpressionState> NewState() = 0;
};

// Installs the evaluator used by cMathParser (not owned; nullptr removes it).
void SetExpressionEvaluator(cExpressionEvaluator*);
// The installed evaluator, or nullptr when none is installed.
cExpressionEvaluator* GetExpressionEvaluator();
