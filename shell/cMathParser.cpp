// cMathParser over a private state of the installed expression evaluator.
#include "cMathParser.h"

#include "ExpressionEvaluator.h"

#include <new>
#include <utility>

namespace {
constexpr const char *kNotInitialized = "LE library not initialized";
constexpr const char *kNoMemory = "Insufficient memory";
} // namespace

cMathParser::~cMathParser() = default;

bool cMathParser::Open()
{
  if (state)
    return true;
  if (!ownEvaluator)
    evaluator = GetExpressionEvaluator();
  if (evaluator)
    state = evaluator->NewState();
  return state != nullptr;
}

const char *cMathParser::Fail(std::string text)
{
  lastError = std::move(text);
  return lastError->c_str();
}

const char *cMathParser::Evaluate(const char *expression, double *result)
{
  if (!expression)
    return nullptr;
  lastError.reset();
  if (!state) {
    chunk = -2;
    return Fail(kNotInitialized);
  }
  // The previous expression's chunk is let go, so that a long series of evaluations (a profile
  // of many points) does not pile up compiled chunks in the state.
  if (chunk >= 0)
    state->Release(chunk);
  chunk = -2;
  std::string text;
  try {
    text = "return ";
    text += expression;
  } catch (const std::bad_alloc &) {
    return Fail(kNoMemory);
  }
  // Named by its own text, so that compile and run errors quote the expression.
  std::string error;
  const int compiled = state->Compile(text, text.c_str(), &error);
  if (compiled < 0)
    return Fail(std::move(error));
  chunk = compiled;
  const char *runError = nullptr;
  const double value = Run(chunk, &runError);
  if (runError)
    return runError;
  if (result)
    *result = value;
  return nullptr;
}

double cMathParser::Run(int handle, const char **error)
{
  if (error)
    *error = nullptr;
  if (!state) {
    const char *text = Fail(kNotInitialized);
    if (error)
      *error = text;
    return 0.0;
  }
  cExpressionResult result;
  std::string message;
  if (!state->Run(handle, &result, &message)) {
    const char *text = Fail(std::move(message));
    if (error)
      *error = text;
    return 0.0;
  }
  integer = result.integer;
  return result.value;
}

const char *cMathParser::DoString(const char *statements)
{
  if (!statements)
    return nullptr;
  lastError.reset();
  if (!state)
    return Fail(kNotInitialized);
  std::string error;
  const int compiled = state->Compile(statements, "=(command line)", &error);
  if (compiled < 0)
    return Fail(std::move(error));
  cExpressionResult ignored;
  const bool ran = state->Run(compiled, &ignored, &error);
  state->Release(compiled);
  return ran ? nullptr : Fail(std::move(error));
}

bool cMathParser::SetGlobal(const char *name, double value)
{
  return state && name && state->SetGlobal(name, value);
}

std::optional<double> cMathParser::GetGlobal(const char *name)
{
  if (!state || !name)
    return std::nullopt;
  return state->GetGlobal(name);
}
