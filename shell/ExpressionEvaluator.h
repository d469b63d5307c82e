// The seam through which number fields and formulas are evaluated: the script host implements it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Evaluates one arithmetic expression given as text. The implementation lives above the shell
// (in the script host, in a sandboxed state: text chunks only, no file or code loading, an
// instruction budget); the program's start-up installs it. Answers the value, or std::nullopt
// with a one-line reason in *error (when error is not null).
class cExpressionEvaluator {
public:
  virtual ~cExpressionEvaluator() = default;
  virtual std::optional<double> Evaluate(std::string_view expression, std::string* error) = 0;
};

// Installs the evaluator used by cMathParser (not owned; nullptr removes it).
void SetExpressionEvaluator(cExpressionEvaluator*);
// The installed evaluator, or nullptr when none is installed.
cExpressionEvaluator* GetExpressionEvaluator();
