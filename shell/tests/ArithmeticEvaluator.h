// A stand-in for the script host's evaluator in tests. Its states compile "return <expression>"
// (+ - * / and parentheses over numbers and globals; an unknown name reads as 0, as a missing
// global is nil, which reads as 0) and the statement "<name> = <expression>"; anything else is a
// compile error naming the chunk. A result is an integer when every number in it was written
// without a point and no '/' was used. The evaluator counts its states and their live chunks.
#pragma once

#include "ExpressionEvaluator.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

// Keeps compiled chunks, globals and a parser cursor in each state, and the counters in the
// evaluator that made the states. Compile checks the syntax and stores the text under a number;
// Run parses that text again for its value, so a global changed between two runs changes the
// answer. A state refers back to its evaluator and still writes to it when destroyed, so the
// evaluator must outlive its states.
class cArithmeticEvaluator : public cExpressionEvaluator {
public:
  // A refused request is not counted here.
  int statesMade = 0;
  int liveChunks = 0;    // compiled and not yet released, over every state
  // While set, NewState answers null, which lets a test drive its caller without a state.
  bool refuseStates = false;

  std::unique_ptr<cExpressionState> NewState() override
  {
    if (refuseStates)
      return nullptr;
    ++statesMade;
    return std::make_unique<State>(*this);
  }

private:
  class State : public cExpressionState {
  public:
    explicit State(cArithmeticEvaluator &owner) : owner(owner) {}
    // Chunks still held are taken off the shared count, so a state that dies without releasing
    // them does not leave liveChunks too high.
    ~State() override { owner.liveChunks -= int(chunks.size()); }

    int Compile(std::string_view chunkText, const char *chunkName, std::string *error) override
    {
      std::string code(chunkText), target;
      if (code.rfind("return ", 0) == 0) {
        code.erase(0, 7);
      } else {
        // The first '=' splits: "a = 1 + 2" gives the target "a" and the code " 1 + 2". A second
        // '=' stays in the code and fails the parse.
        const size_t equals = code.find('=');
        if (equals != std::string::npos) {
          target = Trim(code.substr(0, equals));
          code.erase(0, equals + 1);
        }
      }
      bool integer = true;
      // The second half refuses text that would parse but is no statement, such as "1 + 2" or "=
      // 3".
      if (!Parse(code, nullptr, &integer) || (chunkText.rfind("return ", 0) != 0 && target.empty())) {
        if (error)
          *error = std::string("[string \"") + chunkName + "\"]:1: syntax error";
        return -1;
      }
      chunks[next] = {code, target};
      ++owner.liveChunks;
      // Numbers rise from 0 and are not reused, so a released number finds nothing later and -1
      // stays free for failure.
      return next++;
    }
    bool Run(int chunk, cExpressionResult *result, std::string *error) override
    {
      const auto found = chunks.find(chunk);
      if (found == chunks.end()) {
        if (error)
          *error = "no compiled chunk";
        return false;
      }
      bool integer = true;
      double value = 0;
      Parse(found->second.code, &value, &integer);
      // An assignment has no value of its own: it stores the number and answers 0, marked as not
      // an integer.
      if (!found->second.target.empty()) {
        globals[found->second.target] = value;
        value = 0;
        integer = false;
      }
      if (result)
        *result = {value, integer};
      return true;
    }
    // The erase answers 0 or 1, so releasing an unknown number or the same one twice leaves the
    // count right.
    void Release(int chunk) override { owner.liveChunks -= int(chunks.erase(chunk)); }
    bool SetGlobal(const char *name, double value) override
    {
      globals[name] = value;
      return true;
    }
    std::optional<double> GetGlobal(const char *name) override
    {
      const auto found = globals.find(name);
      if (found == globals.end())
        return std::nullopt;
      return found->second;
    }

  private:
    struct Chunk {
      std::string code, target;
    };
    static std::string Trim(const std::string &s)
    {
      const size_t a = s.find_first_not_of(' ');
      return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
    }
    // Parses (and with `value`, evaluates) the whole text.
    bool Parse(const std::string &code, double *value, bool *integer)
    {
      if (Trim(code).empty()) { // "return " alone answers nil, which reads as 0
        if (value)
          *value = 0;
        *integer = false;
        return true;
      }
      // The cursor and flags are members shared by the state's chunks, so each parse must reset
      // them.
      text = code;
      pos = 0;
      ok = true;
      allInteger = true;
      const double v = Sum();
      Skip();
      if (value)
        *value = v;
      *integer = allInteger;
      // Text left over is an error: "1 2" stops after the 1.
      return ok && pos == text.size();
    }
    void Skip()
    {
      while (pos < text.size() && text[pos] == ' ')
        ++pos;
    }
    double Sum()
    {
      double v = Product();
      // The loop groups from the left: "8-3-2" is 5, then 3.
      for (Skip(); pos < text.size() && (text[pos] == '+' || text[pos] == '-'); Skip()) {
        const char op = text[pos++];
        const double r = Product();
        v = op == '+' ? v + r : v - r;
      }
      return v;
    }
    double Product()
    {
      double v = Factor();
      for (Skip(); pos < text.size() && (text[pos] == '*' || text[pos] == '/'); Skip()) {
        const char op = text[pos++];
        // Even an exact division clears the flag: "6/2" is 3 but no integer.
        if (op == '/')
          allInteger = false;
        const double r = Factor();
        v = op == '*' ? v * r : v / r;
      }
      return v;
    }
    double Factor()
    {
      Skip();
      if (pos >= text.size()) {
        ok = false;
        return 0;
      }
      if (text[pos] == '-') {
        ++pos;
        return -Factor();
      }
      if (text[pos] == '(') {
        ++pos;
        const double v = Sum();
        Skip();
        if (pos >= text.size() || text[pos] != ')')
          ok = false;
        else
          ++pos;
        return v;
      }
      if (std::isalpha(static_cast<unsigned char>(text[pos]))) {
        const size_t start = pos;
        while (pos < text.size() && std::isalnum(static_cast<unsigned char>(text[pos])))
          ++pos;
        const auto found = globals.find(text.substr(start, pos - start));
        // An unknown name leaves the integer flag alone, while a global that is set clears it: "x
        // + 1" is the integer 1 until x has a value.
        if (found == globals.end())
          return 0;
        allInteger = false;
        return found->second;
      }
      char *end = nullptr;
      const double v = std::strtod(text.c_str() + pos, &end);
      if (end == text.c_str() + pos) {
        ok = false;
        return 0;
      }
      // The characters strtod took decide the flag: "2" stays an integer, "2.0" and "2e3" do not.
      for (size_t i = pos; text.c_str() + i < end; ++i)
        if (text[i] == '.' || text[i] == 'e' || text[i] == 'E')
          allInteger = false;
      pos = static_cast<size_t>(end - text.c_str());
      return v;
    }

    cArithmeticEvaluator &owner;
    std::map<int, Chunk> chunks;
    std::map<std::string, double> globals;
    int next = 0;
    std::string text;
    size_t pos = 0;
    bool ok = true;
    bool allInteger = true;
  };
};
