// libFuzzer entry: any text evaluated as formulas through the program's evaluator (its
// instruction budget and memory cap) must neither crash, leak nor end the process, and must keep
// the parser's answers consistent. The input is read as lines: a line starting with '.' runs as
// statements (the note page's lines), any other line is one expression, evaluated in one parser
// with the profile's globals H, A, B, C set.
#include "ScriptEvaluator.h"
#include "cMathParser.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kMaxInput = 2048;
constexpr int kMaxLines = 8;

void Check(bool condition)
{
  if (!condition)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > kMaxInput)
    size = kMaxInput;
  const std::string input(reinterpret_cast<const char *>(data), size);
  cMathParser parser(&ProgramExpressionEvaluator());
  if (!parser.Open())
    return 0;
  const char *names[] = {"H", "A", "B", "C"};
  for (int i = 0; i < 4; ++i)
    parser.SetGlobal(names[i], 1.5 * (i + 1));
  size_t start = 0;
  for (int line = 0; line < kMaxLines && start <= input.size(); ++line) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos)
      end = input.size();
    const std::string text = input.substr(start, end - start);
    start = end + 1;
    if (!text.empty() && text[0] == '.') {
      parser.DoString(text.c_str() + 1);
      continue;
    }
    const double sentinel = -12345.5;
    double value = sentinel;
    const char *error = parser.Evaluate(text.c_str(), &value);
    if (error) {
      Check(value == sentinel); // a failure leaves the caller's number alone
      Check(parser.ChunkHandle() == -2 || parser.ChunkHandle() >= 0);
    } else {
      Check(parser.ChunkHandle() >= 0);
      if (parser.IsInteger())
        Check(value == std::trunc(value));
    }
  }
  parser.GetGlobal("precision");
  return 0;
}
