// The system's MulDiv: (a × b) / c on 64 bits, rounded half away from zero; -1 when c is 0 or the
// result does not fit an int.
#pragma once

#include <cstdint>
#include <limits>

inline int MulDiv(int a, int b, int c)
{
  if (c == 0)
    return -1;
  const int64_t p = int64_t(a) * b;
  const int64_t q = (p >= 0) == (c > 0) ? (p + c / 2) / c : (p - c / 2) / c;
  if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min())
    return -1;
  return int(q);
}
