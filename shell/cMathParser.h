// cMathParser: the text of a numeric field or a formula evaluated as an expression in a private
// state of the installed evaluator (the script host: math functions as plain globals, no files,
// no code loading, an instruction budget and a memory cap).
#pragma once

#include "ExpressionEvaluator.h"

#include <memory>
#include <optional>
#include <string>

class cMathParser {
public:
  // Uses the installed evaluator (taken at Open).
  cMathParser() = default;
  // Uses `evaluator` instead of the installed one.
  explicit cMathParser(cExpressionEvaluator *evaluator) : evaluator(evaluator), ownEvaluator(true) {}
  virtual ~cMathParser();
  cMathParser(const cMathParser &) = delete;
  cMathParser &operator=(const cMathParser &) = delete;

  // Makes the parser's private state; false when none could be made (no evaluator installed,
  // or the evaluator could not create one). Opening again keeps the state it has.
  bool Open();
  // Evaluates "return " + expression: on success stores the number in *result and answers null;
  // on failure answers the error text (kept by the parser until the next Evaluate, DoString or
  // its destruction) and leaves *result as it was. A null expression answers null and stores
  // nothing. A result that is not a number gives 0; an empty expression gives 0.
  const char *Evaluate(const char *expression, double *result);
  // Runs a compiled chunk; answers its number (0 for any other result, or after an error). *error
  // gets the error text or null.
  double Run(int chunk, const char **error);
  // Runs statements (for example "precision = 4") in the parser's state, so that later
  // expressions see what they define; answers null or the error text.
  const char *DoString(const char *statements);

  // Globals of this parser only (the variables H, A, B, C of a profile, "precision").
  bool SetGlobal(const char *name, double value);
  std::optional<double> GetGlobal(const char *name);

  // True when the last successful evaluation produced an integer (7//2, 2+3).
  bool IsInteger() const { return integer; }
  // The handle of the last compiled expression, -2 after a failure.
  int ChunkHandle() const { return chunk; }
  bool IsOpen() const { return state != nullptr; }

private:
  const char *Fail(std::string text);

  int chunk = -2;
  std::optional<std::string> lastError;
  std::unique_ptr<cExpressionState> state;
  bool integer = false;
  cExpressionEvaluator *evaluator = nullptr;
  bool ownEvaluator = false; // given at construction rather than the installed one
};
