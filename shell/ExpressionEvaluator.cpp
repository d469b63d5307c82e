// The installed expression evaluator (one per process, set at start-up).
#include "ExpressionEvaluator.h"

namespace {
cExpressionEvaluator* gEvaluator = nullptr;
}

void SetExpressionEvaluator(cExpressionEvaluator* evaluator) { gEvaluator = evaluator; }

cExpressionEvaluator* GetExpressionEvaluator() { return gEvaluator; }
