// B-spline curves: open and periodic evaluation, the archive record.
#include "cSplineLine.h"

#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTinyParameter = 1.1920929e-7f; // 2^-23
constexpr float kLastParameter = 0.9999999f;    // keeps t inside the last knot span

} // namespace

bool cSplineLine::Set(bool periodicWanted, int32_t newOrder, int32_t count, const cSplinePoint *newPoints)
{
  if (count <= 1 || newOrder <= 0 || newOrder > count || !newPoints)
    return false;
  points.assign(newPoints, newPoints + count);
  order = newOrder;
  periodic = periodicWanted && count > 2;
  return true;
}

float cSplineLine::Knot(int32_t j) const
{
  const int32_t n = Count() - 1;
  if (j < order)
    return 0;
  if (j <= n)
    return float(j - order + 1);
  return float(n - order + 2);
}

// The Cox–de Boor recursion evaluated level by level: every N(j, a) is computed once from the
// two values of the level below, with the same single-precision expression the recursion uses,
// so the values are those of the recursion without its 2^k − 1 calls per function.
float cSplineLine::Basis(int32_t i, int32_t a, float t) const
{
  if (i < 0 || a < 1)
    return 0;
  std::vector<float> n(static_cast<size_t>(a));
  for (int32_t j = 0; j < a; ++j)
    n[j] = (Knot(i + j) <= t && t < Knot(i + j + 1)) ? 1.0f : 0.0f;
  for (int32_t level = 2; level <= a; ++level)
    for (int32_t j = 0; j + level <= a; ++j) {
      const int32_t k = i + j;
      float value = 0;
      const float d1 = Knot(k + level - 1) - Knot(k);
      if (d1 != 0)
        value += (t - Knot(k)) * n[j] / d1;
      const float d2 = Knot(k + level) - Knot(k + 1);
      if (d2 != 0)
        value += (Knot(k + level) - t) * n[j + 1] / d2;
      n[j] = value;
    }
  return n[0];
}

float cSplineLine::BasisUniform(int32_t j0, int32_t a, float s)
{
  if (a < 1)
    return 0;
  std::vector<float> n(static_cast<size_t>(a));
  for (int32_t j = 0; j < a; ++j)
    n[j] = (float(j0 + j) <= s && s < float(j0 + j + 1)) ? 1.0f : 0.0f;
  for (int32_t level = 2; level <= a; ++level)
    for (int32_t j = 0; j + level <= a; ++j) {
      const int32_t k = j0 + j;
      n[j] = ((s - float(k)) * n[j] + (float(k + level) - s) * n[j + 1]) / float(level - 1);
    }
  return n[0];
}

void cSplineLine::SumOpen(float t, float out[3]) const
{
  // All functions N(i, order) for i = 0 … count − 1 at once: level 1 needs count + order − 1 values.
  const int32_t count = Count();
  const int32_t width = count + order - 1;
  std::vector<float> n(static_cast<size_t>(width));
  for (int32_t j = 0; j < width; ++j)
    n[j] = (Knot(j) <= t && t < Knot(j + 1)) ? 1.0f : 0.0f;
  for (int32_t level = 2; level <= order; ++level)
    for (int32_t j = 0; j <= width - level; ++j) {
      float value = 0;
      const float d1 = Knot(j + level - 1) - Knot(j);
      if (d1 != 0)
        value += (t - Knot(j)) * n[j] / d1;
      const float d2 = Knot(j + level) - Knot(j + 1);
      if (d2 != 0)
        value += (Knot(j + level) - t) * n[j + 1] / d2;
      n[j] = value;
    }
  float x = 0, y = 0, z = 0;
  for (int32_t i = 0; i < count; ++i) {
    const float w = n[i];
    x += w * points[i].x;
    y += w * points[i].y;
    z += w * points[i].z;
  }
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void cSplineLine::PointAt(float x, float out[3]) const
{
  out[0] = out[1] = out[2] = 0;
  if (points.empty() || order < 1)
    return;
  if (x < kTinyParameter) {
    out[0] = points[0].x;
    out[1] = points[0].y;
    out[2] = points[0].z;
    return;
  }
  const int32_t count = Count();
  const float m = float(periodic ? count : count - order + 1);
  SumOpen(m * std::min(x, kLastParameter), out);
}

void cSplineLine::PointAtPeriodic(float x, float out[3]) const
{
  out[0] = out[1] = out[2] = 0;
  if (points.empty() || order < 1)
    return;
  const int32_t count = Count();
  const int32_t m = periodic ? count : count - order + 1;
  float px = 0, py = 0, pz = 0;
  for (int32_t i = 0; i < count; ++i) {
    const float s = float(std::fmod(double(x) * m - i + count, double(count)));
    const float w = BasisUniform(0, order, s);
    px += w * points[i].x;
    py += w * points[i].y;
    pz += w * points[i].z;
  }
  out[0] = px;
  out[1] = py;
  out[2] = pz;
}

bool cSplineLine::Save(cVirtualArc &arc) const
{
  if (!arc.WriteValue<uint8_t>(kRecordTag) || !arc.WriteValue<int32_t>(Count()) || !arc.WriteValue<int32_t>(order) ||
      !arc.WriteBool(periodic))
    return false;
  for (const cSplinePoint &p : points)
    if (!arc.WriteValue(p.x) || !arc.WriteValue(p.y) || !arc.WriteValue(p.z) || !arc.WriteValue(p.word))
      return false;
  return true;
}

bool cSplineLine::Load(cVirtualArc &arc)
{
  uint8_t tag = 0; // older writers put other tags here; the record reads the same
  int32_t count = 0, newOrder = 0;
  bool newPeriodic = false;
  if (!arc.ReadValue(tag) || !arc.ReadValue(count) || !arc.ReadValue(newOrder) || !arc.ReadBool(newPeriodic))
    return false;
  // An order outside 1 … count would read knots out of range; a count beyond the data would
  // allocate for points that are not there.
  if (count < 1 || newOrder < 1 || newOrder > count || !arc.HasBytes(uint64_t(count) * sizeof(cSplinePoint)))
    return false;
  std::vector<cSplinePoint> read(static_cast<size_t>(count));
  for (cSplinePoint &p : read)
    if (!arc.ReadValue(p.x) || !arc.ReadValue(p.y) || !arc.ReadValue(p.z) || !arc.ReadValue(p.word))
      return false;
  points = std::move(read);
  order = newOrder;
  periodic = newPeriodic;
  return true;
}

std::unique_ptr<cSplineLine> cSplineLine::Clone() const
{
  if (points.empty())
    return nullptr;
  auto copy = std::make_unique<cSplineLine>();
  copy->points = points;
  copy->order = order;
  copy->periodic = periodic;
  return copy;
}
