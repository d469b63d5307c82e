// The sandboxed evaluator of document formulas: values, errors, and what a document cannot do.
#include "ScriptEvaluator.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

struct ValueCase {
  const char *expression;
  double value;
};

class EvaluatorValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(EvaluatorValues, AreTheExpressionsNumbers)
{
  cScriptEvaluator evaluator;
  std::string error;
  const std::optional<double> value = evaluator.Evaluate(GetParam().expression, &error);
  ASSERT_TRUE(value) << error;
  EXPECT_DOUBLE_EQ(*value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, EvaluatorValues,
                         ::testing::Values(ValueCase{"2*pi", 2 * 3.141592653589793},
                                           ValueCase{"sqrt(2)/2", 0.7071067811865476}, ValueCase{"7 // 2", 3},
                                           ValueCase{"1, 2", 1}, ValueCase{"", 0}, ValueCase{"'12'", 0},
                                           ValueCase{"undefinedName", 0}, ValueCase{"max(3, 9, 4)", 9},
                                           ValueCase{"(function() local s = 0 for i = 1, 100 do s = s + i end "
                                                     "return s end)()",
                                                     5050}));

TEST(ScriptEvaluator, ReportsCompileAndRunErrors)
{
  cScriptEvaluator evaluator;
  std::string error;
  EXPECT_FALSE(evaluator.Evaluate("2 +", &error));
  EXPECT_NE(error.find("return 2 +"), std::string::npos) << error; // the chunk is named by its text
  EXPECT_FALSE(evaluator.Evaluate("nil + 1", &error));
  EXPECT_NE(error.find("arithmetic"), std::string::npos) << error;
}

TEST(ScriptEvaluator, VariablesAndAssignedGlobalsLastOneEvaluation)
{
  cScriptEvaluator evaluator;
  std::string error;
  EXPECT_EQ(evaluator.Evaluate("H * 2 + A", {{"H", 10}, {"A", 1}}, &error), 21);
  EXPECT_EQ(evaluator.Evaluate("H", &error), 0); // undefined again: nil gives 0
  EXPECT_EQ(evaluator.Evaluate("(function() pi = 3 return pi end)()", &error), 3);
  EXPECT_DOUBLE_EQ(*evaluator.Evaluate("pi", &error), 3.141592653589793);
}

TEST(ScriptEvaluator, ReachesNoFilesAndLoadsNoCode)
{
  const std::filesystem::path secret = mdlt::testing::MakeTempDir("evaluator") / "secret.lua";
  std::ofstream(secret) << "return 42";
  cScriptEvaluator evaluator;
  const std::string path = secret.string();
  for (const std::string &expression : std::vector<std::string>{"dofile([[" + path + "]])", "loadfile([[" + path + "]])()", "load('return 42')()", "require('os')",
        "io.open([[" + path + "]])", "os.remove([[" + path + "]])", "collectgarbage('count')",
        "getmetatable('').__index", "setmetatable({}, {})", "pcall(error)", "string.rep('x', 10)",
        "lfs.dir('/')", "_G.print", "debug.getinfo(1)", "package.loadlib"}) {
    std::string error;
    EXPECT_FALSE(evaluator.Evaluate(expression, &error)) << expression;
  }
  EXPECT_TRUE(std::filesystem::exists(secret));
}

TEST(ScriptEvaluator, RefusesPrecompiledChunks)
{
  cScriptEvaluator evaluator;
  std::string error;
  // A binary chunk starts with the escape byte; text mode refuses it before parsing.
  EXPECT_FALSE(evaluator.Evaluate(std::string("\x1bLua", 4), &error));
}

TEST(ScriptEvaluator, StopsEndlessLoopsAndRunsOn)
{
  cScriptEvaluator evaluator;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(evaluator.Evaluate("(function() while true do end end)()", &error));
  EXPECT_NE(error.find("instruction budget exceeded"), std::string::npos) << error;
  EXPECT_FALSE(evaluator.Evaluate("(function() local function f() return f() end return f() end)()", &error));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(evaluator.Evaluate("1 + 1", &error), 2);
}

TEST(ScriptEvaluator, StopsRunawayMemory)
{
  cScriptEvaluator evaluator(cScriptEvaluator::Limits{50'000'000, 4u << 20});
  std::string error;
  EXPECT_FALSE(evaluator.Evaluate("(function() local t = {} for i = 1, 1e8 do t[i] = {} end end)()", &error));
  EXPECT_NE(error.find("memory"), std::string::npos) << error;
  EXPECT_EQ(evaluator.Evaluate("3", &error), 3);
}

TEST(ScriptEvaluator, ImplementsTheShellsEvaluator)
{
  cExpressionEvaluator &evaluator = ProgramExpressionEvaluator();
  SetExpressionEvaluator(&evaluator);
  std::string error;
  EXPECT_EQ(GetExpressionEvaluator()->Evaluate("10 / 4", &error), 2.5);
  SetExpressionEvaluator(nullptr);
}

} // namespace
