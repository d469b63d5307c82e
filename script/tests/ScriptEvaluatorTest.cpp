// The sandboxed evaluator of document formulas, for real through cMathParser: values, errors,
// private states, caller globals, point functions, and what a document cannot do.
#include "LuaPointFunctions.h"
#include "ScriptEvaluator.h"
#include "TestEnvironment.h"
#include "cMathParser.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#if defined(__SANITIZE_ADDRESS__)
#define MDLT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MDLT_UNDER_ASAN 1
#endif
#endif

namespace {

struct ValueCase {
  const char *expression;
  double value;
  bool integer;
};

// One parser over its own evaluator with the program's limits.
class ScriptEvaluatorParser : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(parser.Open()); }
  cScriptEvaluator evaluator;
  cMathParser parser{&evaluator};
};

class EvaluatorValues : public ScriptEvaluatorParser, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(EvaluatorValues, AreTheExpressionsNumbers)
{
  double value = -1;
  const char *error = parser.Evaluate(GetParam().expression, &value);
  ASSERT_EQ(error, nullptr) << error;
  EXPECT_DOUBLE_EQ(value, GetParam().value);
  EXPECT_EQ(parser.IsInteger(), GetParam().integer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EvaluatorValues,
    ::testing::Values(ValueCase{"2*pi", 6.283185307179586, false}, ValueCase{"7//2", 3, true},
                      ValueCase{"10/4", 2.5, false}, ValueCase{"sqrt(2)/2", 0.7071067811865476, false},
                      ValueCase{"1, 2", 1, true}, ValueCase{"", 0, false}, ValueCase{"'12'", 0, false},
                      ValueCase{"undefinedName", 0, false}, ValueCase{"max(3, 9, 4)", 9, true},
                      ValueCase{"x(1) + 10", 10, false}, // no view: every point reads 0
                      ValueCase{"(function() local s = 0 for i = 1, 100 do s = s + i end return s end)()", 5050,
                                true}));

TEST_F(ScriptEvaluatorParser, SquareRootOfMinusOneIsNotANumberWithoutError)
{
  double value = 0;
  EXPECT_EQ(parser.Evaluate("sqrt(-1)", &value), nullptr);
  EXPECT_TRUE(std::isnan(value));
}

TEST_F(ScriptEvaluatorParser, ReportsCompileAndRunErrorsAndKeepsTheValue)
{
  double value = 7;
  const char *error = parser.Evaluate("1 <", &value);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::string(error).rfind("[string \"return 1 <\"]:1:", 0), 0u) << error;
  error = parser.Evaluate("nil + 1", &value);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("arithmetic"), std::string::npos) << error;
  // An error object that is no text is still a failure, never a success with 0.
  EXPECT_STREQ(parser.Evaluate("error({})", &value), "(error object is not a string)");
  EXPECT_EQ(value, 7);
  EXPECT_EQ(parser.Evaluate(nullptr, &value), nullptr);
  EXPECT_EQ(value, 7);
}

// Regression: every evaluation used to share one state and one math table, so a document's
// formula changed the results of every later formula in the studio.
TEST(ScriptEvaluator, AParsersStateIsItsOwn)
{
  cMathParser document(&ProgramExpressionEvaluator()), later(&ProgramExpressionEvaluator());
  ASSERT_TRUE(document.Open());
  ASSERT_TRUE(later.Open());
  double value = 0;
  ASSERT_EQ(document.Evaluate("(function() math.pi = 3 return 1 end)()", &value), nullptr);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(document.Evaluate("(function() sqrt = nil rawset(math, 'max', nil) return 1 end)()", &value), nullptr);
  ASSERT_EQ(document.Evaluate("pi", &value), nullptr);
  EXPECT_EQ(value, 3); // within the parser, the change is the formula's own business
  ASSERT_EQ(later.Evaluate("pi", &value), nullptr);
  EXPECT_DOUBLE_EQ(value, 3.141592653589793);
  ASSERT_EQ(later.Evaluate("sqrt(16) + max(1, 2)", &value), nullptr);
  EXPECT_EQ(value, 6);
  cMathParser fresh(&ProgramExpressionEvaluator());
  ASSERT_TRUE(fresh.Open());
  ASSERT_EQ(fresh.Evaluate("math.pi", &value), nullptr);
  EXPECT_DOUBLE_EQ(value, 3.141592653589793);
}

TEST(ScriptEvaluator, GlobalsTheCallerSetsAndStatementsDefine)
{
  cScriptEvaluator evaluator;
  cMathParser profile(&evaluator), other(&evaluator);
  ASSERT_TRUE(profile.Open());
  ASSERT_TRUE(other.Open());
  for (const auto &[name, number] : std::map<std::string, double>{{"H", 3}, {"A", 4}, {"B", 0.5}, {"C", -1}})
    ASSERT_TRUE(profile.SetGlobal(name.c_str(), number));
  double value = 0;
  ASSERT_EQ(profile.Evaluate("H*2", &value), nullptr);
  EXPECT_EQ(value, 6);
  EXPECT_FALSE(profile.IsInteger()); // globals are set as floats
  ASSERT_EQ(profile.Evaluate("A + B * C", &value), nullptr);
  EXPECT_EQ(value, 3.5);
  // The note page's "precision": set as a number, changed by a statement line, read back.
  ASSERT_TRUE(profile.SetGlobal("precision", 2));
  EXPECT_EQ(profile.DoString("precision = 4 x = 10"), nullptr);
  EXPECT_EQ(profile.GetGlobal("precision"), 4);
  ASSERT_EQ(profile.Evaluate("x*2", &value), nullptr);
  EXPECT_EQ(value, 20);
  EXPECT_EQ(profile.DoString("precision = '3.9'"), nullptr);
  EXPECT_EQ(profile.GetGlobal("precision"), 3.9);
  EXPECT_EQ(profile.DoString("precision = {}"), nullptr);
  EXPECT_FALSE(profile.GetGlobal("precision"));
  const char *error = profile.DoString("precision =");
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("(command line)"), std::string::npos) << error;
  // None of it reached the other parser.
  ASSERT_EQ(other.Evaluate("H", &value), nullptr);
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(other.GetGlobal("precision"));
  EXPECT_FALSE(other.GetGlobal("x"));
}

class FakePoints : public cConstructionPointSource {
public:
  std::optional<std::array<double, 3>> ConstructionPoint(long long index) override
  {
    if (index < 1 || index > 2)
      return std::nullopt;
    return index == 1 ? std::array<double, 3>{1.5, 2.5, 3.5} : std::array<double, 3>{-4, 5, 0};
  }
};

TEST_F(ScriptEvaluatorParser, PointFunctionsReadTheConstructionPoints)
{
  FakePoints points;
  SetConstructionPointSource(&points);
  const std::pair<const char *, double> cases[] = {{"x(1)", 1.5}, {"y(1)", 2.5}, {"z(1)", 3.5},
                                                   {"x(2) + 10", 6}, {"z(2)", 0}, {"x(0)", 0},
                                                   {"y(3)", 0},     {"x(-1)", 0},
                                                   // the integer value of i: no point, no error
                                                   {"x('a')", 0},   {"x(1.5)", 0}, {"y(1.0)", 2.5}};
  for (const auto &[expression, expected] : cases) {
    double value = -99;
    ASSERT_EQ(parser.Evaluate(expression, &value), nullptr) << expression;
    EXPECT_EQ(value, expected) << expression;
  }
  double value = -99;
  SetConstructionPointSource(nullptr);
  ASSERT_EQ(parser.Evaluate("x(1)", &value), nullptr); // no view active
  EXPECT_EQ(value, 0);
}

TEST_F(ScriptEvaluatorParser, ReachesNoFilesAndLoadsNoCode)
{
  const std::filesystem::path secret = mdlt::testing::MakeTempDir("evaluator") / "secret.lua";
  std::ofstream(secret) << "return 42";
  const std::string path = secret.string();
  for (const std::string &expression : std::vector<std::string>{
           "dofile([[" + path + "]])", "loadfile([[" + path + "]])()", "load('return 42')()", "require('os')",
           "io.open([[" + path + "]])", "os.remove([[" + path + "]])", "os.exit()", "collectgarbage('count')",
           "getmetatable('').__index", "setmetatable({}, {})", "pcall(error)", "string.rep('x', 10)",
           "lfs.dir('/')", "_G.print", "debug.getinfo(1)", "package.loadlib", "coroutine.wrap(print)"}) {
    double value = 0;
    EXPECT_NE(parser.Evaluate(expression.c_str(), &value), nullptr) << expression;
  }
  EXPECT_NE(parser.DoString("os.exit()"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(secret));
}

TEST_F(ScriptEvaluatorParser, RefusesPrecompiledChunks)
{
  // A binary chunk starts with the escape byte; text mode refuses it before parsing.
  const char *error = parser.DoString("\x1bLua");
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("binary"), std::string::npos) << error;
}

TEST_F(ScriptEvaluatorParser, StopsEndlessLoopsAndRunsOn)
{
  double value = 0;
  const char *error = parser.Evaluate("(function() while true do end end)()", &value);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("instruction budget exceeded"), std::string::npos) << error;
  EXPECT_NE(parser.Evaluate("(function() local function f() return f() end return f() end)()", &value), nullptr);
  EXPECT_NE(parser.DoString("while true do end"), nullptr);
  EXPECT_EQ(parser.Evaluate("1 + 1", &value), nullptr);
  EXPECT_EQ(value, 2);
}

// Copying a long string is one instruction, so a loop of such copies stayed inside the
// instruction budget for hours: every run has a time limit as well (a short one here). A string
// that doubles meets the memory cap. Both end with their error, and the parser runs on.
TEST(ScriptEvaluatorLimits, LongStringCopiesEndWithAClearError)
{
  cScriptEvaluator evaluator(cScriptEvaluator::Limits{5'000'000, 8u << 20, std::chrono::milliseconds(200)});
  cMathParser parser(&evaluator);
  ASSERT_TRUE(parser.Open());
  double value = -1;
  const char *error = parser.Evaluate(
      "(function() local s = 'x' for i = 1, 20 do s = s .. s end for i = 1, 1e9 do local t = s .. s end end)()",
      &value);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("time limit exceeded"), std::string::npos) << error;
  error = parser.Evaluate("(function() local s = 'x' while true do s = s .. s end end)()", &value);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("not enough memory"), std::string::npos) << error;
  EXPECT_EQ(parser.Evaluate("1 + 1", &value), nullptr);
  EXPECT_EQ(value, 2);
}

TEST(ScriptEvaluator, TheProgramsEvaluatorIsInstalledForTheShell)
{
  InstallExpressionEvaluator();
  cMathParser parser;
  ASSERT_TRUE(parser.Open());
  SetExpressionEvaluator(nullptr);
  double value = 0;
  EXPECT_EQ(parser.Evaluate("10 / 4", &value), nullptr);
  EXPECT_EQ(value, 2.5);
}

// ---- memory: each case runs in a child process, which must end normally --------------------------

#ifndef MDLT_UNDER_ASAN
// The process's address space now (bytes).
size_t AddressSpace()
{
  size_t pages = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu", &pages) != 1)
      pages = 0;
    std::fclose(f);
  }
  return pages * size_t(sysconf(_SC_PAGESIZE));
}
#endif

// Runs `body` in a child whose address space may grow by `headroom` bytes at most (the
// sanitizers reserve their shadow memory up front, so under them the evaluator's own cap is the
// only bound); answers the child's wait status. The body answers its exit code.
int RunInChild(size_t headroom, const std::function<int()> &body)
{
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
#ifndef MDLT_UNDER_ASAN
    const rlim_t cap = AddressSpace() + headroom;
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
      _exit(90);
#else
    (void)headroom;
#endif
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

void ExpectCleanExit(int status)
{
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The sum H + A + B + C with the globals 1, 2, 3, 4: 10, or an error text (never an abort).
int EvaluateWithVariables(cMathParser &parser, bool mustSucceed)
{
  const char *names[] = {"H", "A", "B", "C"};
  bool set = true;
  for (int i = 0; i < 4; ++i)
    set = parser.SetGlobal(names[i], i + 1) && set;
  double value = 0;
  const char *error = parser.Evaluate("H + A + B + C", &value);
  if (!mustSucceed)
    return 0;
  return set && !error && value == 10 ? 0 : 3;
}

// Regression: a formula that filled the memory cap made the next evaluation with variables end
// the process (set-up outside the protected call, no panic handler).
TEST(ScriptEvaluatorMemory, AFormulaThatFillsTheCapLeavesTheNextEvaluationWorking)
{
  const int status = RunInChild(256u << 20, [] {
    cScriptEvaluator evaluator(cScriptEvaluator::Limits{50'000'000, 8u << 20});
    cMathParser parser(&evaluator);
    if (!parser.Open())
      return 1;
    double value = -1;
    const char *error = parser.Evaluate("(function() local t = {} for i = 1, 1e8 do t[i] = {} end end)()", &value);
    if (!error || !std::strstr(error, "memory") || value != -1)
      return 2;
    // Memory given back: the next evaluation with variables works.
    if (EvaluateWithVariables(parser, true) != 0)
      return 3;
    // A fill the parser keeps (its math table, its globals): the parser may fail, cleanly; a
    // new parser is untouched.
    parser.Evaluate("(function() local m = math for i = 1, 1e8 do m[i] = i end end)()", &value);
    parser.Evaluate("(function() big = {} for i = 1, 1e8 do big[i] = {} end end)()", &value);
    EvaluateWithVariables(parser, false);
    parser.DoString("precision = 3");
    parser.GetGlobal("precision");
    cMathParser fresh(&evaluator);
    if (!fresh.Open() || EvaluateWithVariables(fresh, true) != 0)
      return 4;
    return 0;
  });
  ExpectCleanExit(status);
}

// Every allocation of the set-up and of an evaluation can fail: at every memory cap the state is
// either refused or works, and nothing ends the process.
TEST(ScriptEvaluatorMemory, EveryCapEitherRefusesTheStateOrEvaluates)
{
  const int status = RunInChild(256u << 20, [] {
    bool evaluated = false;
    for (size_t cap = 0; cap <= (48u << 10); cap += 48) {
      cScriptEvaluator evaluator(cScriptEvaluator::Limits{5'000'000, cap});
      cMathParser parser(&evaluator);
      double value = -1;
      if (!parser.Open()) {
        if (!parser.Evaluate("1", &value))
          return 1; // no state must answer an error
        continue;
      }
      for (int i = 0; i < 4; ++i)
        parser.SetGlobal("H", i);
      const char *error = parser.Evaluate("H * 2 + sqrt(4) + #('x' .. H)", &value);
      if (!error) {
        if (value != 12)
          return 2;
        evaluated = true;
      }
    }
    return evaluated ? 0 : 3;
  });
  ExpectCleanExit(status);
}

#ifndef MDLT_UNDER_ASAN
// The process runs out of memory before the evaluator's cap: the allocation fails, the formula
// fails with a memory error, and the next evaluation works.
TEST(ScriptEvaluatorMemory, AFailedAllocationOfTheProcessIsAnErrorToo)
{
  const int status = RunInChild(96u << 20, [] {
    cScriptEvaluator evaluator(cScriptEvaluator::Limits{500'000'000, size_t(8) << 30});
    cMathParser parser(&evaluator);
    if (!parser.Open())
      return 1;
    double value = -1;
    const char *error =
        parser.Evaluate("(function() local s = 'x' for i = 1, 40 do s = s .. s end return #s end)()", &value);
    if (!error || !std::strstr(error, "memory"))
      return 2;
    return EvaluateWithVariables(parser, true);
  });
  ExpectCleanExit(status);
}
#endif

} // namespace
