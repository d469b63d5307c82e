// The body shared by the curve-record fuzz target and its replay test.
#pragma once

#include "AtomTypes.h"
#include "ElementStreamCheck.h"

#include <cstring>

namespace elemtest {

inline constexpr int32_t kCurveKinds[4] = {ATOM_LBEZIER3D, ATOM_SBEZIER3D, ATOM_LSPLINE3D, ATOM_SSPLINE3D};

inline void CheckCurveRecord(const uint8_t *data, size_t size)
{
  static const bool registered = (RegisterElements3D(), true);
  (void)registered;
  if (size < 1)
    return;
  const int32_t type = kCurveKinds[data[0] % 4];
  std::vector<uint8_t> stream(4 + size - 1);
  std::memcpy(stream.data(), &type, 4);
  if (size > 1)
    std::memcpy(stream.data() + 4, data + 1, size - 1);
  CheckStreamRoundTrips(stream.data(), stream.size(), ClearTextureSeedsInGroups);
}

} // namespace elemtest
