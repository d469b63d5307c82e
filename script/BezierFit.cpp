// Bezier fitting of digitised points, ranges split at their worst point until every one fits.
#include "BezierFit.h"

#include <cmath>
#include <utility>

namespace {

// Turns a run of points into cubic segments by repeated fit, measure and split. FitBezierSegments
// works through a stack of index ranges with their end tangents: each gets parameters, then a
// solved segment, then a squared error that decides between output and two smaller ranges. A
// two-point range skips the solve. Parameter vectors are indexed from the start of the range, so
// one serves only the first and last it was built for.
constexpr float kTinyLength = 1.1920929e-7f;

cFitPoint Add(cFitPoint a, cFitPoint b) { return {a.x + b.x, a.y + b.y}; }
cFitPoint Sub(cFitPoint a, cFitPoint b) { return {a.x - b.x, a.y - b.y}; }
cFitPoint Mul(cFitPoint a, float s) { return {a.x * s, a.y * s}; }
float Dot(cFitPoint a, cFitPoint b) { return a.x * b.x + a.y * b.y; }
float Length(cFitPoint a) { return float(std::sqrt(double(a.x) * a.x + double(a.y) * a.y)); }

// v scaled to `length`; a vector of length 0 stays as it is.
cFitPoint ScaledTo(cFitPoint v, float length)
{
  const float n = Length(v);
  return n == 0 ? v : Mul(v, length / n);
}

// The four weights sum to 1 for any u; at u = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
float B0(float u) { return (1 - u) * (1 - u) * (1 - u); }
float B1(float u) { return 3 * u * (1 - u) * (1 - u); }
float B2(float u) { return 3 * u * u * (1 - u); }
float B3(float u) { return u * u * u; }

cFitSegment ThirdsAlongTangents(cFitPoint a, cFitPoint b, cFitPoint t1, cFitPoint t2)
{
  const float d = Length(Sub(b, a)) * 0.33333334f;
  return {a, Add(a, ScaledTo(t1, d)), Add(b, ScaledTo(t2, d)), b};
}

// Pending work with both indices inclusive; the two halves of a split share the split index, which
// keeps the chain joined.
struct Range {
  int first, last;
  cFitPoint t1, t2;
};

} // namespace

cFitPoint EvalBezier2D(int degree, const cFitPoint *control, float t)
{
  if (degree < 0)
    return {};
  // Works on a copy, leaving the caller's control points intact. Ascending j reads v[j + 1] before
  // that pass overwrites it.
  std::vector<cFitPoint> v(control, control + degree + 1);
  for (int i = 1; i <= degree; ++i)
    for (int j = 0; j <= degree - i; ++j)
      v[size_t(j)] = Add(Mul(v[size_t(j)], 1 - t), Mul(v[size_t(j) + 1], t));
  return v[0];
}

std::vector<float> ChordLengthParams(const cFitPoint *points, int first, int last)
{
  const int m = last - first + 1;
  std::vector<float> u(size_t(m > 0 ? m : 0), 0.0f);
  for (int i = 1; i < m; ++i) {
    const double dx = double(points[first + i].x) - points[first + i - 1].x;
    const double dy = double(points[first + i].y) - points[first + i - 1].y;
    u[size_t(i)] = u[size_t(i) - 1] + float(std::sqrt(dx * dx + dy * dy));
  }
  if (m < 2)
    return u;
  const float total = u.back();
  // Written as a negation so that a NaN total also lands here; three equal points give 0, 0.5, 1.
  if (!(total > 0) || !std::isfinite(total)) { // every point equal, or coordinates not finite
    for (int i = 0; i < m; ++i)
      u[size_t(i)] = float(i) / float(m - 1);
    return u;
  }
  // Points at x = 0, 1, 4 have running lengths 0, 1, 4 and so become 0, 0.25, 1.
  for (float &value : u)
    value /= total;
  return u;
}

cFitSegment LeastSquaresBezier(const cFitPoint *points, int first, int last, const std::vector<float> &u, cFitPoint t1,
                               cFitPoint t2)
{
  const cFitPoint a = points[first], b = points[last];
  float c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
  for (int i = 0; i <= last - first; ++i) {
    const float s = u[size_t(i)];
    const cFitPoint a1 = ScaledTo(t1, B1(s)), a2 = ScaledTo(t2, B2(s));
    c11 += Dot(a1, a1);
    c12 += Dot(a1, a2);
    c22 += Dot(a2, a2);
    // What remains of the point once both inner control points sit on their end points; the
    // tangent terms must make up this rest.
    const cFitPoint r = Sub(points[first + i], Add(Mul(a, B0(s) + B1(s)), Mul(b, B2(s) + B3(s))));
    x1 += Dot(a1, r);
    x2 += Dot(a2, r);
  }
  // Determinant of the 2x2 normal equations, solved by Cramer's rule. If a tangent is zero the
  // replacement is zero too, and the resulting NaN fails the test on the alphas.
  float det = c11 * c22 - c12 * c12;
  if (det == 0)
    det = c11 * c22 * 1e-11f;
  const float alpha1 = (x1 * c22 - x2 * c12) / det, alpha2 = (c11 * x2 - c12 * x1) / det;
  if (alpha1 >= 0 && alpha2 >= 0 && std::isfinite(alpha1) && std::isfinite(alpha2))
    return {a, Add(a, ScaledTo(t1, alpha1)), Add(b, ScaledTo(t2, alpha2)), b};
  return ThirdsAlongTangents(a, b, t1, t2);
}

float MaxFitError(const cFitPoint *points, int first, int last, const cFitSegment &segment, const std::vector<float> &u,
                  int &split)
{
  float worst = 0;
  // Stands when no distance compares, as when all are NaN; for 10..15 it is 12.
  split = first + (last - first) / 2;
  bool notANumber = false;
  for (int i = first + 1; i < last; ++i) {
    const cFitPoint d = Sub(EvalBezier2D(3, segment.data(), u[size_t(i - first)]), points[i]);
    const float e = Dot(d, d);
    if (std::isnan(e))
      notANumber = true;
    if (e >= worst) {
      worst = e;
      split = i;
    }
  }
  return notANumber ? std::nanf("") : worst;
}

void FitBezierSegments(const std::vector<cFitPoint> &points, int first, int last, cFitPoint t1, cFitPoint t2,
                       std::vector<cFitSegment> &out)
{
  if (first < 0 || last <= first || size_t(last) >= points.size())
    return;
  const cFitPoint *p = points.data();
  // Depth first, the left half before the right one, without recursion: a range only ever
  // shrinks (the split lies strictly inside it), so the work ends.
  std::vector<Range> pending{{first, last, t1, t2}};
  while (!pending.empty()) {
    const Range r = pending.back();
    pending.pop_back();
    if (r.last == r.first + 1) {
      out.push_back(ThirdsAlongTangents(p[r.first], p[r.last], r.t1, r.t2));
      continue;
    }
    const std::vector<float> u = ChordLengthParams(p, r.first, r.last);
    const cFitSegment s = LeastSquaresBezier(p, r.first, r.last, u, r.t1, r.t2);
    int k = 0;
    const float e = MaxFitError(p, r.first, r.last, s, u, k);
    // A NaN error fails this test, so the range is split, down to two points if need be.
    if (e < kFitErrorBound) {
      out.push_back(s);
      continue;
    }
    // Equals half of p[k - 1] - p[k + 1], so it points back into the left range: neighbours (0,0)
    // and (2,0) give (-1,0). The right range takes its negation.
    cFitPoint tc = Mul(Add(Sub(p[k - 1], p[k]), Sub(p[k], p[k + 1])), 0.5f);
    const float n = Length(tc);
    if (n >= kTinyLength)
      tc = Mul(tc, 1 / n);
    // The right half goes on the stack first so that the left is popped first, keeping the output
    // in point order.
    pending.push_back({k, r.last, Mul(tc, -1), r.t2});
    pending.push_back({r.first, k, r.t1, tc});
  }
}
