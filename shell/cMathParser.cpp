// cMathParser over the installed expression evaluator.
#include "cMathParser.h"

#include "ExpressionEvaluator.h"

bool cMathParser::Open()
{
  if (!opened) {
    evaluator = GetExpressionEvaluator();
    opened = true;
  }
  return evaluator != nullptr;
}

const char *cMathParser::Evaluate(const char *expression, double *result)
{
  if (!expression)
    return nullptr;
  lastError.clear();
  if (!opened)
    Open();
  if (!evaluator) {
    lastError = "LE library not initialized";
    return lastError.c_str();
  }
  std::string error;
  const std::optional<double> value = evaluator->Evaluate(expression, &error);
  if (!value) {
    lastError = error.empty() ? std::string("evaluation failed") : error;
    return lastError.c_str();
  }
  if (result)
    *result = *value;
  return nullptr;
}
