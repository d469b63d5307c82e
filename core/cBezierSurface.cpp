// Bezier surface evaluation in single precision on a caller-provided work area.
#include "cBezierSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstddef>
#include <limits>

namespace {

// 1/k for k = 1 … 31: the weights of curves of up to 32 control values. Longer curves leave the
// table and the float binomials (C(m, m/2) leaves the float range near m = 130), so they are
// evaluated by de Casteljau instead.
constexpr int kMaxBlendHeight = 32;

const float *Reciprocals()
{
  static const auto table = [] {
    struct {
      float r[kMaxBlendHeight];
    } t{};
    for (int k = 1; k < kMaxBlendHeight; ++k)
      t.r[k] = 1.0f / float(k);
    return t;
  }();
  return table.r;
}

// Reduces `count` values of stride `stride` (component block of `components` floats each) at
// parameter t, in place, until two are left.
void ReduceToTwo(float *x, int count, int stride, int components, float t)
{
  for (; count > 2; --count)
    for (int i = 0; i + 1 < count; ++i)
      for (int c = 0; c < components; ++c)
        x[i * stride + c] = (1 - t) * x[i * stride + c] + t * x[(i + 1) * stride + c];
}

void Zero(float *out, int components)
{
  if (out)
    std::fill(out, out + components, 0.0f);
}

// A net of one row or one column: one curve of `count` points along t.
void CurvePointTangent(float *work, int count, int stride, int components, float t, float *point, float *tangent)
{
  if (count == 1) {
    std::copy(work, work + components, point);
    Zero(tangent, components);
    return;
  }
  ReduceToTwo(work, count, stride, components, t);
  for (int c = 0; c < components; ++c) {
    const float q0 = work[c], q1 = work[stride + c];
    point[c] = (1 - t) * q0 + t * q1;
    if (tangent)
      tangent[c] = q1 - q0;
  }
}

} // namespace

bool BezierSurfacePoint(float *net, float u, float v, int components, int rows, int columns, float *point,
                        float *uTangent, float *vTangent)
{
  if (!net || !point || rows < 1 || columns < 1 || components < 1)
    return false;
  const int stride = columns * components; // floats per row
  float *w = net + rows * stride;
  std::memcpy(w, net, sizeof(float) * size_t(rows) * size_t(stride));
  auto at = [w, stride, components](int j, int k) { return w + j * stride + k * components; };

  if (rows == 1 || columns == 1) {
    const bool alongV = rows == 1;
    float *tangent = alongV ? vTangent : uTangent;
    Zero(alongV ? uTangent : vTangent, components);
    CurvePointTangent(w, alongV ? columns : rows, alongV ? components : stride, components, alongV ? v : u, point,
                      tangent);
    return true;
  }

  // Levels of de Casteljau in both directions at once, until the smaller count is 2.
  int r = rows, c = columns;
  for (; r > 2 && c > 2; --r, --c)
    for (int j = 0; j + 1 < r; ++j)
      for (int k = 0; k + 1 < c; ++k) {
        float *p00 = at(j, k), *p01 = at(j, k + 1), *p10 = at(j + 1, k), *p11 = at(j + 1, k + 1);
        for (int i = 0; i < components; ++i)
          p00[i] = (1 - u) * ((1 - v) * p00[i] + v * p01[i]) + u * ((1 - v) * p10[i] + v * p11[i]);
      }

  if (r == 2 && c == 2) {
    const float *p00 = at(0, 0), *p01 = at(0, 1), *p10 = at(1, 0), *p11 = at(1, 1);
    for (int i = 0; i < components; ++i) {
      point[i] = (1 - u) * ((1 - v) * p00[i] + v * p01[i]) + u * ((1 - v) * p10[i] + v * p11[i]);
      if (uTangent)
        uTangent[i] = (1 - v) * (p10[i] - p00[i]) + v * (p11[i] - p01[i]);
      if (vTangent)
        vTangent[i] = (1 - u) * (p01[i] - p00[i]) + u * (p11[i] - p10[i]);
    }
    return true;
  }

  // Two rows (or two columns) left: the combined line q and the difference line d, each reduced
  // along the other parameter to two values.
  const bool twoRows = r == 2;
  const int count = twoRows ? c : r;
  const float s = twoRows ? u : v; // parameter across the two lines
  const float t = twoRows ? v : u; // parameter along them
  const int along = twoRows ? components : stride;
  float *q = at(0, 0), *d = twoRows ? at(1, 0) : at(0, 1);
  for (int k = 0; k < count; ++k)
    for (int i = 0; i < components; ++i) {
      const float a = q[k * along + i], b = d[k * along + i];
      q[k * along + i] = (1 - s) * a + s * b;
      d[k * along + i] = b - a;
    }
  ReduceToTwo(q, count, along, components, t);
  ReduceToTwo(d, count, along, components, t);
  float *tangentAlong = twoRows ? vTangent : uTangent;
  float *tangentAcross = twoRows ? uTangent : vTangent;
  for (int i = 0; i < components; ++i) {
    point[i] = (1 - t) * q[i] + t * q[along + i];
    if (tangentAlong)
      tangentAlong[i] = q[along + i] - q[i];
    if (tangentAcross)
      tangentAcross[i] = (1 - t) * d[i] + t * d[along + i];
  }
  return true;
}

void BezierGridBlend(const float *in, float *out, float t, int width, int height)
{
  if (width < 1)
    return;
  if (height < 2) {
    std::copy(in, in + width, out);
    return;
  }
  if (height > kMaxBlendHeight) {
    // De Casteljau per column in double: no binomials, no table.
    std::vector<double> column(static_cast<size_t>(height));
    for (int w = 0; w < width; ++w) {
      for (int k = 0; k < height; ++k)
        column[k] = in[size_t(k) * width + w];
      for (int level = height - 1; level > 0; --level)
        for (int k = 0; k < level; ++k)
          column[k] += t * (column[k + 1] - column[k]);
      out[w] = float(column[0]);
    }
    return;
  }
  const float *reciprocal = Reciprocals();
  const int m = height - 1;
  const float s = 1 - t;
  for (int w = 0; w < width; ++w)
    out[w] = s * in[w] + float(m) * t * in[width + w];
  float binomial = float(m), power = t;
  for (int k = 2; k <= m; ++k) {
    binomial = binomial * float(height - k) * reciprocal[k];
    power *= t;
    const float weight = binomial * power;
    const float *row = in + size_t(k) * width;
    for (int w = 0; w < width; ++w)
      out[w] = s * out[w] + weight * row[w];
  }
}

bool BezierSurfacePointFast(float *net, float *out, float u, float v, int components, int rows, int columns)
{
  if (!net || !out || rows < 1 || columns < 1 || components < 1)
    return false;
  if (rows > kMaxBlendHeight || columns > kMaxBlendHeight)
    return BezierSurfacePoint(net, u, v, components, rows, columns, out, nullptr, nullptr);
  const int stride = columns * components;
  float *work = net + rows * stride;
  if (rows < columns) {
    if (rows == 1) {
      BezierGridBlend(net, out, v, components, columns);
    } else {
      BezierGridBlend(net, work, u, stride, rows); // every column across the rows at u
      BezierGridBlend(work, out, v, components, columns);
    }
  } else if (columns == 1) {
    BezierGridBlend(net, out, u, components, rows);
  } else {
    for (int j = 0; j < rows; ++j) // every control polygon at v
      BezierGridBlend(net + j * stride, work + j * components, v, components, columns);
    BezierGridBlend(work, out, u, components, rows);
  }
  return true;
}

cBezierSurface::cBezierSurface(const float *points, int r, int c, int k)
{
  SetNet(points, r, c, k);
}

bool cBezierSurface::SetNet(const float *points, int r, int c, int k)
{
  net.clear();
  rows = columns = components = 0;
  if (!points || r < 1 || c < 1 || k < 1 || k > 4)
    return false;
  // The evaluators index with int: keep net and work area within its range.
  if (int64_t(r) * c * k * 2 > std::numeric_limits<int>::max())
    return false;
  const size_t size = size_t(r) * size_t(c) * size_t(k);
  net.assign(2 * size, 0.0f);
  std::copy(points, points + size, net.begin());
  rows = r;
  columns = c;
  components = k;
  return true;
}

bool cBezierSurface::PointNormal(float u, float v, float *point, float *normal)
{
  if (net.empty())
    return false;
  if (!normal)
    return BezierSurfacePointFast(net.data(), point, u, v, components, rows, columns);
  float du[4], dv[4];
  BezierSurfacePoint(net.data(), u, v, components, rows, columns, point, du, dv);
  if (components < 3) {
    Zero(normal, 3);
    return true;
  }
  normal[0] = du[1] * dv[2] - du[2] * dv[1];
  normal[1] = du[2] * dv[0] - du[0] * dv[2];
  normal[2] = du[0] * dv[1] - du[1] * dv[0];
  const float length2 = normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2];
  if (length2 > 1.1920929e-7f) {
    const float scale = 1 / std::sqrt(length2);
    for (int i = 0; i < 3; ++i)
      normal[i] *= scale;
  }
  return true;
}
