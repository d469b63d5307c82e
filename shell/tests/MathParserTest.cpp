// cMathParser's side of the evaluator seam, against a stand-in state: what it compiles, what it
// keeps, what it answers on failure.
#include "ArithmeticEvaluator.h"
#include "ExpressionEvaluator.h"
#include "cMathParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Checks the parser's results, error texts, globals and chunk handles, with cArithmeticEvaluator
// supplying the states and counting states and live chunks. A parser must be opened before it can
// evaluate; Evaluate then returns null on success or an error text, and writes the number through
// its pointer. Evaluators are declared before their parsers, so they are destroyed after them and
// can still take back what a parser releases.
TEST(MathParser, EvaluatesAsAReturnStatementAndReportsTheInteger)
{
  cArithmeticEvaluator evaluator;
  cMathParser parser(&evaluator);
  ASSERT_TRUE(parser.Open());
  double v = 0;
  EXPECT_EQ(parser.Evaluate("10/4", &v), nullptr);
  EXPECT_DOUBLE_EQ(v, 2.5);
  EXPECT_FALSE(parser.IsInteger());
  EXPECT_EQ(parser.Evaluate("2+3", &v), nullptr);
  EXPECT_EQ(v, 5);
  EXPECT_TRUE(parser.IsInteger());
  EXPECT_GE(parser.ChunkHandle(), 0);
  EXPECT_EQ(parser.Evaluate("", &v), nullptr); // "return " alone: 0
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(parser.IsInteger());
}

TEST(MathParser, ErrorsLeaveTheValueAndNameTheCompiledText)
{
  cArithmeticEvaluator evaluator;
  cMathParser parser(&evaluator);
  ASSERT_TRUE(parser.Open());
  double v = 7;
  // A null expression is no error: it returns null and leaves the value alone, unlike the empty
  // one, which sets it to 0.
  EXPECT_EQ(parser.Evaluate(nullptr, &v), nullptr);
  EXPECT_EQ(v, 7);
  const char *error = parser.Evaluate("1 <", &v);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error, "[string \"return 1 <\"]:1: syntax error");
  // A failed compile leaves -2 as the handle, where a good one is 0 or more.
  EXPECT_EQ(parser.ChunkHandle(), -2);
  EXPECT_EQ(v, 7);
  // The integer flag tells about the last successful evaluation only.
  EXPECT_EQ(parser.Evaluate("4", &v), nullptr);
  // The failure must not clear the flag that "4" has just set.
  EXPECT_NE(parser.Evaluate("(", &v), nullptr);
  EXPECT_TRUE(parser.IsInteger());
  const char *runError = nullptr;
  EXPECT_EQ(parser.Run(12345, &runError), 0.0);
  EXPECT_STREQ(runError, "no compiled chunk");
}

TEST(MathParser, WithoutAStateEveryEvaluationFails)
{
  double v = 3;
  cMathParser none(nullptr);
  EXPECT_FALSE(none.Open());
  EXPECT_STREQ(none.Evaluate("1", &v), "LE library not initialized");
  EXPECT_EQ(none.ChunkHandle(), -2);
  const char *error = nullptr;
  EXPECT_EQ(none.Run(0, &error), 0.0);
  EXPECT_STREQ(error, "LE library not initialized");
  EXPECT_FALSE(none.SetGlobal("H", 1));
  EXPECT_FALSE(none.GetGlobal("H"));
  EXPECT_STREQ(none.DoString("x = 1"), "LE library not initialized");

  // An evaluator that refuses to make a state must look to callers just like having none.
  cArithmeticEvaluator refusing;
  refusing.refuseStates = true;
  cMathParser parser(&refusing);
  EXPECT_FALSE(parser.Open());
  EXPECT_STREQ(parser.Evaluate("1", &v), "LE library not initialized");
  EXPECT_EQ(v, 3);
}

TEST(MathParser, TakesTheInstalledEvaluatorAtOpen)
{
  cArithmeticEvaluator evaluator;
  SetExpressionEvaluator(&evaluator);
  cMathParser parser;
  EXPECT_TRUE(parser.Open());
  // An opened parser keeps its evaluator, so removing the installed one affects only parsers
  // opened later.
  SetExpressionEvaluator(nullptr);
  double v = 0;
  EXPECT_EQ(parser.Evaluate("6*7", &v), nullptr);
  EXPECT_EQ(v, 42);
  cMathParser late;
  EXPECT_FALSE(late.Open());
}

TEST(MathParser, GlobalsAndStatementsStayInTheirParser)
{
  cArithmeticEvaluator evaluator;
  cMathParser profile(&evaluator), other(&evaluator);
  ASSERT_TRUE(profile.Open());
  ASSERT_TRUE(other.Open());
  EXPECT_EQ(evaluator.statesMade, 2);
  EXPECT_TRUE(profile.SetGlobal("H", 3));
  EXPECT_TRUE(profile.SetGlobal("precision", 2));
  EXPECT_EQ(profile.DoString("precision = 4"), nullptr);
  EXPECT_EQ(profile.GetGlobal("precision"), 4);
  double v = 0;
  EXPECT_EQ(profile.Evaluate("H*2", &v), nullptr);
  EXPECT_EQ(v, 6);
  // H was set in the other parser only; here it is unset and counts as 0, without an error.
  EXPECT_EQ(other.Evaluate("H*2", &v), nullptr);
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(other.GetGlobal("precision"));
  EXPECT_STREQ(profile.DoString("precision = ("), "[string \"=(command line)\"]:1: syntax error");
}

TEST(MathParser, LetsGoOfEachCompiledChunkWhenTheNextIsMade)
{
  cArithmeticEvaluator evaluator;
  {
    cMathParser parser(&evaluator);
    ASSERT_TRUE(parser.Open());
    double v = 0;
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(parser.Evaluate(std::to_string(i).c_str(), &v), nullptr);
    // DoString neither leaves a chunk of its own alive nor displaces the one from Evaluate, so the
    // count stays 1 and the run below still gives 99, the last of 0 to 99.
    EXPECT_EQ(parser.DoString("x = 1"), nullptr);
    EXPECT_EQ(evaluator.liveChunks, 1);
    // The last chunk can still be run.
    const char *error = nullptr;
    EXPECT_EQ(parser.Run(parser.ChunkHandle(), &error), 99);
    EXPECT_EQ(error, nullptr);
  }
  // Destroying the parser releases its last chunk too.
  EXPECT_EQ(evaluator.liveChunks, 0);
}

} // namespace
