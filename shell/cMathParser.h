// cMathParser: the text of a numeric field or a formula evaluated as an expression, through the
// evaluator the script host installs (a sandboxed state: no files, no code loading, a budget).
#pragma once

#include <optional>
#include <string>

class cExpressionEvaluator;

class cMathParser {
public:
  // The installed evaluator is taken at Open (none: every Evaluate fails).
  cMathParser() = default;
  // Uses `evaluator` instead of the installed one (tests, callers with their own).
  explicit cMathParser(cExpressionEvaluator *evaluator) : evaluator(evaluator), opened(true) {}
  virtual ~cMathParser() = default;

  // False when no evaluator is available.
  bool Open();
  // Evaluates `expression`: on success stores the value in *result and answers null; on failure
  // answers the error text (kept by the parser until the next Evaluate) and leaves *result as it
  // was. A null expression answers null and stores nothing. Not a number (a text, nil) gives 0.
  const char *Evaluate(const char *expression, double *result);
  // The last error, empty after a success.
  const std::string &LastError() const { return lastError; }

private:
  cExpressionEvaluator *evaluator = nullptr;
  bool opened = false;
  std::string lastError;
};

