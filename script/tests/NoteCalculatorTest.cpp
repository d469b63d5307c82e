// The note page's calculator in the program's sandboxed script states: what Enter inserts after a
// line ending in "=", with the "." lines above it run first under the evaluator's budget.
#include "NotePage.h"
#include "ScriptEvaluator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Each row is a note page with the caret at the end of one line; NoteEnterInsertion gets the page
// and its answer is compared with the expected text, where nullopt means that nothing is inserted.
// One evaluator with the default limits serves all rows. The second test lowers the instruction
// limit and has a '.' line that never ends.
struct cCalculatorCase {
  const char *what;
  std::vector<std::string> lines;
  std::optional<std::string> inserted;
  int line = -1; // the caret's line (-1: the last), the caret at its end
};

TEST(NoteCalculator, EnterAfterAnExpressionInsertsItsValue)
{
  // In the 32-bit rows, 2^31//1 is still a float; |0 makes it the integer 2147483648, whose low 32
  // bits read as signed give -2147483648. 1<<32 has no low bits set, so adding 5 leaves 5.
  const cCalculatorCase cases[] = {
      {"an integer result", {"2+3="}, "5"},
      {"a float result with two decimals", {"2/3="}, "0.67"},
      {"a float that is whole still shows decimals", {"1.5*2="}, "3.00"},
      {"precision from a line above", {".precision=4", "1/3="}, "0.3333"},
      {"a blank before the '=' puts one before the value", {"2 * 3 ="}, " 6"},
      {"two '=' signs are left alone", {"2+3=="}, std::nullopt},
      {"a single '=' at the line start", {"="}, std::nullopt},
      {"a '.' line of 3 characters is not run", {".x=", "x*2="}, std::nullopt},
      {"a variable from a '.' line", {".x=10", "x*2="}, "20"},
      {"negative precision gives 12 decimals", {".precision=-1", "1/4="}, "0.250000000000"},
      {"precision 20 gives 12 decimals", {".precision=20", "1/4="}, "0.250000000000"},
      {"precision 3.9 gives 3", {".precision=3.9", "2/3="}, "0.667"},
      {"only the part after the colon", {"Total: 4*5="}, "20"},
      {"a failed expression inserts nothing", {"2+*3="}, std::nullopt},
      {"a failing '.' line only goes to the trace", {".error('x')", "1+1="}, "2"},
      {"integers are cut to 32 bits", {"2^31//1|0="}, "-2147483648"},
      {"and wrap round", {"(1<<32)+5="}, "5"},
      {"math functions are globals", {"floor(7.8)="}, "7"},
      {"'.' lines run only above the caret's line", {"2*y=", ".y=2"}, std::nullopt, 0},
  };
  cScriptEvaluator evaluator;
  for (const cCalculatorCase &c : cases) {
    const int line = c.line >= 0 ? c.line : static_cast<int>(c.lines.size()) - 1;
    const int col = static_cast<int>(c.lines[size_t(line)].size());
    EXPECT_EQ(NoteEnterInsertion(c.lines, line, col, &evaluator), c.inserted) << c.what;
  }
}

TEST(NoteCalculator, ALoopingDotLineEndsWithinTheBudget)
{
  cScriptEvaluator::Limits limits;
  limits.instructions = 200000;
  cScriptEvaluator evaluator(limits);
  // Column 4 is the length of "6*7=". The loop uses up its 200000 instructions, yet 42 is still
  // expected, so what it spent must not count against the expression.
  EXPECT_EQ(NoteEnterInsertion({".while true do end", "6*7="}, 1, 4, &evaluator), std::optional<std::string>("42"));
}

} // namespace
