// A stand-in for the script host's evaluator in tests: + - * / and parentheses over numbers; an
// unknown name reads as 0 (a missing global is nil, which reads as 0); anything else is an error.
#pragma once

#include "ExpressionEvaluator.h"

#include <cctype>
#include <cstdlib>
#include <string>

class cArithmeticEvaluator : public cExpressionEvaluator {
public:
  int calls = 0;
  std::optional<double> Evaluate(std::string_view expression, std::string *error) override
  {
    ++calls;
    text = std::string(expression);
    pos = 0;
    ok = true;
    const double v = Sum();
    Skip();
    if (!ok || pos != text.size()) {
      if (error)
        *error = "[string \"return " + text + "\"]:1: syntax error";
      return std::nullopt;
    }
    return v;
  }

private:
  void Skip()
  {
    while (pos < text.size() && text[pos] == ' ')
      ++pos;
  }
  double Sum()
  {
    double v = Product();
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
      while (pos < text.size() && std::isalnum(static_cast<unsigned char>(text[pos])))
        ++pos;
      return 0;
    }
    char *end = nullptr;
    const double v = std::strtod(text.c_str() + pos, &end);
    if (end == text.c_str() + pos) {
      ok = false;
      return 0;
    }
    pos = static_cast<size_t>(end - text.c_str());
    return v;
  }
  std::string text;
  size_t pos = 0;
  bool ok = true;
};
