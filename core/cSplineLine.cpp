// B-spline curves: open and periodic evaluation, the archive record.
#include "cSplineLine.h"

#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTinyParameter = 1.1920929e-7f; // 2^-23
constexpr float kLastParameter = 0.9999999f;    // keeps t inside the last knot span

thread_local uint64_t basisEvaluations = 0;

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

float cSplineLine::KnotOf(int32_t order, int32_t count, int32_t j)
{
  const int32_t n = count - 1;
  if (j < order)
    return 0;
  if (j <= n)
    return float(j - order + 1);
  return float(n - order + 2);
}

namespace {

// Scratch for one triangle of basis values: on the stack for the usual orders.
class cBasisScratch {
public:
  explicit cBasisScratch(size_t n)
  {
    if (n > kInline) {
      more.assign(n, 0.0f);
      data = more.data();
    } else {
      std::fill(local, local + n, 0.0f);
    }
  }
  float &operator[](size_t i) { return data[i]; }

private:
  static constexpr size_t kInline = 32;
  float local[kInline];
  std::vector<float> more;
  float *data = local;
};

} // namespace

void cSplineWeights::Add(int32_t i, float w)
{
  if (size < kInline) {
    inlineIndex[size] = i;
    inlineWeight[size] = w;
  } else {
    const size_t k = size_t(size - kInline);
    if (moreIndex.size() <= k) {
      moreIndex.resize(k + 1);
      moreWeight.resize(k + 1);
    }
    moreIndex[k] = i;
    moreWeight[k] = w;
  }
  ++size;
}

// The Cox–de Boor recursion evaluated level by level: every N(j, a) is computed once from the
// two values of the level below, with the same single-precision expression the recursion uses,
// so the values are those of the recursion without its 2^k − 1 calls per function.
float cSplineLine::Basis(int32_t i, int32_t a, float t) const
{
  if (i < 0 || a < 1)
    return 0;
  cBasisScratch n(static_cast<size_t>(a));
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
  cBasisScratch n(static_cast<size_t>(a));
  for (int32_t j = 0; j < a; ++j)
    n[j] = (float(j0 + j) <= s && s < float(j0 + j + 1)) ? 1.0f : 0.0f;
  for (int32_t level = 2; level <= a; ++level)
    for (int32_t j = 0; j + level <= a; ++j) {
      const int32_t k = j0 + j;
      n[j] = ((s - float(k)) * n[j] + (float(k + level) - s) * n[j + 1]) / float(level - 1);
    }
  return n[0];
}

// Only the knot span mu holding t has N(mu, 1) = 1, so only N(mu − order + 1 … mu, order) can
// differ from 0. They are computed with the expression of the full triangle over the window of
// the span (the neighbours outside it are the zeros the full triangle holds there), so each
// weight is the one the sum over every point would use.
void cSplineLine::OpenWeights(bool periodic, int32_t order, int32_t count, float x, cSplineWeights &out)
{
  out.Clear();
  if (count < 1 || order < 1)
    return;
  if (x < kTinyParameter) {
    out.Add(0, 1.0f); // the first control point exactly
    return;
  }
  const float m = float(periodic ? count : count - order + 1);
  const float t = m * std::min(x, kLastParameter);
  const float last = KnotOf(order, count, count);
  if (!(t >= 0 && t < last))
    return; // outside every span: every weight is 0
  int32_t mu = order - 1 + int32_t(std::min<double>(std::floor(double(t)), double(count)));
  mu = std::clamp(mu, order - 1, count - 1);
  while (mu > order - 1 && KnotOf(order, count, mu) > t)
    --mu;
  while (mu < count - 1 && KnotOf(order, count, mu + 1) <= t)
    ++mu;
  const int32_t base = mu - order + 1;
  cBasisScratch n(static_cast<size_t>(order) + 1); // n[k] holds N(base + k, level); n[order] stays 0
  n[order - 1] = 1.0f;
  for (int32_t level = 2; level <= order; ++level)
    for (int32_t k = order - level; k < order; ++k) {
      const int32_t j = base + k;
      float value = 0;
      const float d1 = KnotOf(order, count, j + level - 1) - KnotOf(order, count, j);
      if (d1 != 0)
        value += (t - KnotOf(order, count, j)) * n[k] / d1;
      const float d2 = KnotOf(order, count, j + level) - KnotOf(order, count, j + 1);
      if (d2 != 0)
        value += (KnotOf(order, count, j + level) - t) * n[k + 1] / d2;
      n[k] = value;
    }
  basisEvaluations += uint64_t(order);
  for (int32_t k = 0; k < order; ++k)
    out.Add(base + k, n[k]);
}

// The uniform basis N(0, order)(s) is 0 unless 0 <= s < order, so only the points order − 1 … 0
// places behind floor(x · m) (modulo the count) can weigh; one more on each side covers the
// roundings of s. Each weight is computed exactly as for the full sum.
void cSplineLine::PeriodicWeights(bool periodic, int32_t order, int32_t count, float x, cSplineWeights &out)
{
  out.Clear();
  if (count < 1 || order < 1)
    return;
  const int32_t m = periodic ? count : count - order + 1;
  const double y = double(x) * m;
  const auto weigh = [&](int32_t i) {
    const float s = float(std::fmod(y - i + count, double(count)));
    const float w = BasisUniform(0, order, s);
    ++basisEvaluations;
    if (w != 0)
      out.Add(i, w);
  };
  if (int64_t(order) + 2 >= count || !(std::fabs(y) < 1e12)) {
    for (int32_t i = 0; i < count; ++i)
      weigh(i);
    return;
  }
  const int64_t first = int64_t(std::floor(y));
  // Candidates first + 1, first, … first − order, modulo the count: at most two ascending runs.
  int64_t start = (first - order) % count;
  if (start < 0)
    start += count;
  const int64_t n = int64_t(order) + 2;
  const int64_t wrapped = start + n > count ? start + n - count : 0; // candidates 0 … wrapped − 1
  for (int64_t i = 0; i < wrapped; ++i)
    weigh(int32_t(i));
  for (int64_t i = start; i < start + n - wrapped; ++i)
    weigh(int32_t(i));
}

uint64_t cSplineLine::BasisEvaluations()
{
  return basisEvaluations;
}

void cSplineLine::WeightsAt(bool periodic, int32_t order, int32_t count, float x, cSplineWeights &out)
{
  if (periodic)
    PeriodicWeights(periodic, order, count, x, out);
  else
    OpenWeights(periodic, order, count, x, out);
}

void cSplineLine::Sum(const cSplineWeights &weights, float out[3]) const
{
  float x = 0, y = 0, z = 0;
  for (int32_t k = 0; k < weights.Size(); ++k) {
    const float w = weights.Weight(k);
    const cSplinePoint &p = points[size_t(weights.Index(k))];
    x += w * p.x;
    y += w * p.y;
    z += w * p.z;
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
  cSplineWeights weights;
  OpenWeights(periodic, order, Count(), x, weights);
  Sum(weights, out);
}

void cSplineLine::PointAtPeriodic(float x, float out[3]) const
{
  out[0] = out[1] = out[2] = 0;
  if (points.empty() || order < 1)
    return;
  cSplineWeights weights;
  PeriodicWeights(periodic, order, Count(), x, weights);
  Sum(weights, out);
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
  // allocate for points that are not there. An evaluation costs the order squared: a stored order
  // far above any drawn curve's (a long row of order 5,000) would take minutes at every drawing.
  if (count < 1 || newOrder < 1 || newOrder > count || newOrder > kMaxStoredOrder ||
      !arc.HasBytes(uint64_t(count) * sizeof(cSplinePoint)))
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
