// The body shared by the planar cutter's fuzz target and its replay test: any vertex lists (any
// floats, any flags), 2D and 3D, every op, must neither crash nor let a Clipper refusal escape,
// and results hold finite records of the promised count.
#pragma once

#include "PlanarCut2D.h"
#include "cCutPolyg3D.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace solidstest {

// Byte 0: op; byte 1: subject count (mod 48); then records: 3D lists take 14 bytes a record
// (three floats and a flag word), the 2D lists the first 10 of them.
template <typename V> inline std::vector<V> Take(const uint8_t *&data, size_t &size, size_t count)
{
  std::vector<V> out;
  for (size_t i = 0; i < count && size >= 14; ++i, data += 14, size -= 14) {
    V v{};
    std::memcpy(&v.x, data, 4);
    std::memcpy(&v.y, data + 4, 4);
    if constexpr (sizeof(V) == sizeof(cVertex3D))
      std::memcpy(&v.z, data + 8, 4);
    std::memcpy(&v.flags, data + 12, 2);
    out.push_back(v);
  }
  return out;
}

template <typename V> inline void CheckFinite(const std::vector<V> &list)
{
  for (const V &v : list)
    if (!std::isfinite(v.x) || !std::isfinite(v.y))
      std::abort();
}

inline void CheckPlanarCut(const uint8_t *data, size_t size)
{
  if (size < 2 || size > 2048)
    return;
  const int op = data[0] % 5;
  const size_t subjectCount = data[1] % 48;
  data += 2, size -= 2;
  const uint8_t *start = data;
  const size_t startSize = size;

  std::vector<cVertex2D> s2 = Take<cVertex2D>(data, size, subjectCount);
  std::vector<cVertex2D> c2 = Take<cVertex2D>(data, size, 48);
  std::vector<cVertex2D> out2;
  const int n = CutPolygons2D(s2.data(), int(s2.size()), c2.data(), int(c2.size()), out2, op);
  if (n < -1 || (n > 2 && size_t(n) != out2.size()) || (n <= 2 && !out2.empty()))
    std::abort();
  CheckFinite(out2);

  data = start, size = startSize;
  std::vector<cVertex3D> s3 = Take<cVertex3D>(data, size, subjectCount);
  std::vector<cVertex3D> c3 = Take<cVertex3D>(data, size, 48);
  clipper::cCutPolyg3D cutter(int(s3.size()), s3.data());
  std::vector<cVertex3D> out3;
  if (!cutter.Cut(int(c3.size()), c3.data(), out3, op) && !out3.empty())
    std::abort();
  CheckFinite(out3);
}

} // namespace solidstest
