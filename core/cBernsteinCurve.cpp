// Bezier curve evaluation: the nested Bernstein sum for small degrees, a scaled Horner sum for the
// long curves a drawing samples, de Casteljau for the rest.
#include "cBernsteinCurve.h"

#include "cVertex.h"

#include <cmath>
#include <cstddef>

namespace {

// Up to this many control points the binomial coefficients of the nested Bernstein sum are exact
// (their incremental products stay far below 2^53). Longer curves would overflow or lose them
// (C(n, n/2) passes the double range near n = 1030 while tⁿ underflows), so they are evaluated by
// de Casteljau, which needs no coefficients and is stable for any degree.
constexpr int kMaxNestedCount = 30;

// Σ C(n, i)·tⁱ·(1 − t)ⁿ⁻ⁱ·Pᵢ of n + 1 points of stride 3 (x, y, z), nested so that each step
// multiplies by (1 − t) once: ((P0·s + C1·t·P1)·s + C2·t²·P2)·s + … + tⁿ·Pn.
void NestedBernstein(const double *p, int n, double t, double out[3])
{
  const double s = 1 - t;
  double acc[3] = {p[0], p[1], p[2]};
  double binomial = 1, power = 1;
  for (int i = 1; i <= n; ++i) {
    binomial = binomial * (n - i + 1) / i;
    power *= t;
    for (int c = 0; c < 3; ++c)
      acc[c] = acc[c] * s + binomial * power * p[3 * i + c];
  }
  for (int c = 0; c < 3; ++c)
    out[c] = acc[c];
}

// Up to this many control points, and for t in 0..1, the scaled Horner sum below stays in range:
// its binomials stay below C(511, 255) ≈ 10^152, its power of max(t, 1 − t) above 2^-511, and its
// partial sums below 2^511 times the largest coordinate.
constexpr int kMaxScaledCount = 512;

// Σ C(n, i)·tⁱ·(1 − t)ⁿ⁻ⁱ·Pᵢ in linear time for 0 <= t <= 1: with u = t / (1 − t) <= 1 (t <= 1/2)
// it is (1 − t)ⁿ·Σ C(n, i)·uⁱ·Pᵢ, summed by Horner from Pn down; beyond 1/2 the same from the
// other end with u = (1 − t) / t. Every term is a power of u <= 1, so nothing overflows and the
// error stays that of the nested sum (de Casteljau costs the square of the count per point, so a
// long curve sampled ten times per span cost the cube).
void ScaledHorner(const double *p, int n, double t, const std::vector<double> &binomials, double out[3])
{
  const double s = 1 - t;
  double acc[3];
  if (t <= 0.5) {
    const double u = t / s;
    for (int c = 0; c < 3; ++c)
      acc[c] = binomials[size_t(n)] * p[3 * n + c];
    for (int i = n - 1; i >= 0; --i)
      for (int c = 0; c < 3; ++c)
        acc[c] = acc[c] * u + binomials[size_t(i)] * p[3 * i + c];
    const double scale = std::pow(s, n);
    for (int c = 0; c < 3; ++c)
      out[c] = acc[c] * scale;
  } else {
    const double u = s / t;
    for (int c = 0; c < 3; ++c)
      acc[c] = binomials[0] * p[c];
    for (int i = 1; i <= n; ++i)
      for (int c = 0; c < 3; ++c)
        acc[c] = acc[c] * u + binomials[size_t(i)] * p[3 * i + c];
    const double scale = std::pow(t, n);
    for (int c = 0; c < 3; ++c)
      out[c] = acc[c] * scale;
  }
}

// C(n, 0) .. C(n, n), made once for the curve (its points and its derivative) and not per point.
std::vector<double> Binomials(int n)
{
  std::vector<double> b(size_t(n) + 1);
  b[0] = 1;
  for (int i = 1; i <= n; ++i)
    b[size_t(i)] = b[size_t(i - 1)] * (n - i + 1) / i;
  return b;
}

// De Casteljau on n + 1 points of stride 3, in place on `work`.
void DeCasteljau(std::vector<double> &work, int n, double t, double out[3])
{
  for (int level = n; level > 0; --level)
    for (int i = 0; i < level; ++i)
      for (int c = 0; c < 3; ++c)
        work[3 * i + c] += t * (work[3 * (i + 1) + c] - work[3 * i + c]);
  for (int c = 0; c < 3; ++c)
    out[c] = work[c];
}

} // namespace

bool cBernsteinCurve::SetFromVertices(int n, const cVertex3D *vertices)
{
  Clear();
  if (n <= 0 || !vertices)
    return true;
  points.resize(3 * size_t(n));
  for (int i = 0; i < n; ++i) {
    points[3 * i] = vertices[i].x;
    points[3 * i + 1] = vertices[i].y;
    points[3 * i + 2] = vertices[i].z;
  }
  count = n;
  PrepareBinomials();
  return true;
}

bool cBernsteinCurve::SetFromPoints(int n, const float (*source)[3])
{
  Clear();
  if (n <= 0 || !source)
    return true;
  points.resize(3 * size_t(n));
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c)
      points[3 * i + c] = source[i][c];
  count = n;
  PrepareBinomials();
  return true;
}

void cBernsteinCurve::PrepareBinomials()
{
  // As PointAt and DerivativeAt choose: the point over count points, the derivative over count - 1.
  if (count > kMaxNestedCount && count <= kMaxScaledCount)
    pointBinomials = Binomials(count - 1);
  if (count - 1 > kMaxNestedCount && count - 1 <= kMaxScaledCount)
    derivativeBinomials = Binomials(count - 2);
}

void cBernsteinCurve::Clear()
{
  points.clear();
  points.shrink_to_fit();
  pointBinomials.clear();
  derivativeBinomials.clear();
  count = 0;
}

bool cBernsteinCurve::PointAt(double t, double out[3]) const
{
  if (count < 2)
    return false;
  if (count <= kMaxNestedCount) {
    NestedBernstein(points.data(), count - 1, t, out);
  } else if (count <= kMaxScaledCount && t >= 0 && t <= 1) {
    ScaledHorner(points.data(), count - 1, t, pointBinomials, out);
  } else {
    std::vector<double> work(points);
    DeCasteljau(work, count - 1, t, out);
  }
  return true;
}

bool cBernsteinCurve::DerivativeAt(double t, double out[3]) const
{
  if (count < 2)
    return false;
  // n times the curve of degree n − 1 over the differences Pᵢ₊₁ − Pᵢ.
  const int n = count - 1;
  std::vector<double> differences(3 * size_t(n));
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c)
      differences[3 * i + c] = points[3 * (i + 1) + c] - points[3 * i + c];
  double d[3];
  if (n <= kMaxNestedCount) {
    NestedBernstein(differences.data(), n - 1, t, d);
  } else if (n <= kMaxScaledCount && t >= 0 && t <= 1) {
    ScaledHorner(differences.data(), n - 1, t, derivativeBinomials, d);
  } else
    DeCasteljau(differences, n - 1, t, d);
  for (int c = 0; c < 3; ++c)
    out[c] = n * d[c];
  return true;
}
