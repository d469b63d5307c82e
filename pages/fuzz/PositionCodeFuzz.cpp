// libFuzzer entry over the typed cursor moves' arithmetic: a position code over an extent, a page
// rectangle, an origin and up to 7 points, and intersection numbers over the same points, all
// taken from the input. A move that succeeds never yields a value that is not finite.
#include "PointCodes.h"

#include "cVertex.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
struct Reader {
  const uint8_t *data;
  size_t size;
  float Float()
  {
    float f = 0;
    if (size >= sizeof f) {
      std::memcpy(&f, data, sizeof f);
      data += sizeof f, size -= sizeof f;
    }
    return f;
  }
  uint8_t Byte()
  {
    if (size == 0)
      return 0;
    --size;
    return *data++;
  }
};
void Check(bool condition)
{
  if (!condition)
    std::abort();
}
bool Finite(const float p[3]) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  Reader in{data, size};
  const uint8_t head = in.Byte();
  cGoToPositionArea area;
  area.is3D = head & 1;
  const int count = (head >> 1) & 7;
  for (float *f : {&area.extentMin[0], &area.extentMin[1], &area.extentMin[2], &area.extentMax[0], &area.extentMax[1],
                   &area.extentMax[2], &area.pageMin[0], &area.pageMin[1], &area.pageMax[0], &area.pageMax[1],
                   &area.origin[0], &area.origin[1], &area.origin[2]})
    *f = in.Float();
  cVertex3D points[7];
  for (int i = 0; i < count; ++i)
    points[i].x = in.Float(), points[i].y = in.Float(), points[i].z = in.Float();
  cIntersectionNumbers n;
  for (int *v : {&n.a, &n.b, &n.t1, &n.t2, &n.t3})
    *v = int(int8_t(in.Byte()));
  const std::string_view code(reinterpret_cast<const char *>(in.data), in.size);

  float cursor[3] = {1, 2, 3};
  if (EvaluatePositionCode(code, area, points, count, cursor) == cPositionCodeResult::Moved)
    Check(Finite(cursor));
  else
    Check(cursor[0] == 1 && cursor[1] == 2 && cursor[2] == 3);
  float at[3] = {4, 5, 6};
  if (IntersectionFromNumbers(area.is3D, n, points, count, at))
    Check(Finite(at) && IntersectionNumbersValid(n, count));
  double angle = 0;
  if (PolarAnswer(head & 16, area.origin[0], area.origin[1], area.origin[2], angle) == cPolarAnswer::Ok)
    Check(std::isfinite(angle));
  return 0;
}
