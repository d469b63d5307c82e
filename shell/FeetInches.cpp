// Lengths in feet, inches and sixteenths of an inch.
#include "FeetInches.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string Whole(double v)
{
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", v);
  return text;
}

// atof of the start of `part` ('.' decimal point: the numeric locale is always "C").
double LeadingNumber(const std::string &part)
{
  return std::strtod(part.c_str(), nullptr);
}

} // namespace

std::string FormatFeetInches(double x)
{
  if (x == 0 || !std::isfinite(x))
    return std::string();
  // Just under half a sixteenth (0.079375): values a hair below a sixteenth round up to it.
  double a = std::fabs(x) + 0.07921625;
  double feet = std::trunc(a * 0.03280839895013123);
  a -= feet * 30.48;
  double inches = std::trunc(a * 0.39370078740157477);
  double sixteenths = std::trunc((a - inches * 2.54) * 6.299212598425196);
  std::string out = x < 0 ? "-" : "";
  if (feet != 0)
    out += Whole(feet) + "'";
  if (inches != 0 || sixteenths != 0)
    out += Whole(inches) + "\"";
  if (sixteenths != 0)
    out += Whole(sixteenths);
  return out;
}

bool ParseFeetInches(std::string_view text, double &centimetres)
{
  centimetres = 0;
  if (text.find('(') != std::string_view::npos)
    return false;
  std::string copy(text.substr(0, 80));
  bool negative = false;
  if (auto minus = copy.find('-'); minus != std::string::npos) {
    copy[minus] = ' ';
    negative = true;
  }
  double sum = 0;
  std::string rest = copy;
  bool footMark = false;
  if (auto foot = rest.find('\''); foot != std::string::npos) {
    sum += LeadingNumber(rest.substr(0, foot)) * 30.48;
    rest = rest.substr(foot + 1);
    footMark = true;
  }
  if (auto inch = rest.find('"'); inch != std::string::npos) {
    sum += LeadingNumber(rest.substr(0, inch)) * 2.54;
    rest = rest.substr(inch + 1);
  } else if (!footMark) {
    return false;
  }
  sum += LeadingNumber(rest) * 0.15875;
  centimetres = negative ? -sum : sum;
  return true;
}
