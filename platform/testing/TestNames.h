// Names of parameterised test cases made from the descriptions in their case tables.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace mdlt::testing {

// A description as a GoogleTest parameter name: every character that is not an ASCII letter or
// digit becomes '_' ("count 0" gives "count_0").
inline std::string TestNameOf(std::string_view what)
{
  std::string name(what);
  for (char &ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch)))
      ch = '_';
  return name;
}

// The name generator of a case table whose rows describe themselves in a `what` member.
struct NameFromWhat {
  template <class Info> std::string operator()(const Info &info) const { return TestNameOf(info.param.what); }
};

} // namespace mdlt::testing
