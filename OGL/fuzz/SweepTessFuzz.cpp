// libFuzzer target over the sweep tessellator: outlines of any shape (crossing, touching,
// repeated, degenerate, huge or not-a-number coordinates) must never crash it, and what it
// accepts must be whole triangles of the input's points.
#include "SweepTessellator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // First byte: number of contours (1 to 8); then pairs of signed bytes (x, y) on a small grid,
  // so that repeats, collinear points and touching contours are frequent; a byte 0x80 as x takes
  // the next 8 bytes as a raw double.
  if (size < 1 || size > 4096)
    return 0;
  const int contours = 1 + data[0] % 8;
  std::vector<double> points;
  size_t i = 1;
  while (i + 1 < size) {
    double x = int8_t(data[i]), y = int8_t(data[i + 1]);
    i += 2;
    if (data[i - 2] == 0x80 && i + 8 <= size) {
      std::memcpy(&x, data + i, 8);
      i += 8;
    }
    points.insert(points.end(), {x / 4, y / 4, 0.0});
  }
  const int32_t n = int32_t(points.size() / 3);
  if (n == 0)
    return 0;
  std::vector<int32_t> ends;
  for (int c = 1; c < contours; ++c)
    if (int32_t end = n * c / contours; end > 0 && (ends.empty() || end > ends.back()))
      ends.push_back(end);
  ends.push_back(n);
  std::vector<int32_t> triangles;
  if (SweepTessellate(points, ends, triangles)) {
    if (triangles.size() % 3 != 0)
      std::abort();
    for (int32_t t : triangles)
      if (t < 0 || t >= n)
        std::abort();
  }
  return 0;
}
