// Lofted B-spline surfaces: points, finite-difference normals, and the packed-normal mesh buffer.
#include "cSplineSurf.h"

#include <cmath>

namespace {

constexpr float kTiny = 1.1920929e-7f; // 2^-23
constexpr float kStep = 0.005f;        // finite-difference step of the normal
constexpr float kFallback = 0.57735f;
constexpr float kUnpackScale = 0.0019607844f; // 1 / 510

} // namespace

void cSplineSurf::AddRow(std::unique_ptr<cSplineLine> row)
{
  if (row)
    rows.push_back(std::move(row));
}

void cSplineSurf::PointAt(float u, float v, float out[3]) const
{
  out[0] = out[1] = out[2] = 0;
  const int32_t count = int32_t(rows.size());
  if (count < 2 || order <= 0 || order > count)
    return;
  // The cross curve over the rows' points at u, evaluated at v: only the rows whose weight across
  // can differ from 0 are evaluated, summed in row order as the cross curve sums its points.
  cSplineWeights across;
  cSplineLine::WeightsAt(periodic && count > 2, order, count, v, across);
  float x = 0, y = 0, z = 0;
  for (int32_t k = 0; k < across.Size(); ++k) {
    float p[3];
    rows[size_t(across.Index(k))]->Evaluate(u, p);
    const float w = across.Weight(k);
    x += w * p[0];
    y += w * p[1];
    z += w * p[2];
  }
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void cSplineSurf::Normal(float u, float v, float point[3], float normal[3]) const
{
  const float du = u > kStep ? -kStep : kStep;
  const float dv = v > kStep ? -kStep : kStep;
  float pu[3], pv[3];
  PointAt(u, v, point);
  PointAt(u + du, v, pu);
  PointAt(u, v + dv, pv);
  const float a[3] = {pu[0] - point[0], pu[1] - point[1], pu[2] - point[2]};
  const float b[3] = {pv[0] - point[0], pv[1] - point[1], pv[2] - point[2]};
  float n[3] = {b[1] * a[2] - b[2] * a[1], b[2] * a[0] - b[0] * a[2], b[0] * a[1] - b[1] * a[0]};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > kTiny) {
    n[0] /= length;
    n[1] /= length;
    n[2] /= length;
  } else {
    n[0] = n[1] = n[2] = kFallback;
  }
  const float sign = du * dv < 0 ? -1.0f : 1.0f; // one step forward, one backward: B × A flips
  for (int i = 0; i < 3; ++i)
    normal[i] = sign * n[i];
}

// ---- packed normals ------------------------------------------------------------------------------

int32_t PackNormal(const float n[3])
{
  uint32_t packed = 0;
  for (int i = 0; i < 3; ++i) {
    float c = n[i] * 510.0f;
    c = c > 511.0f ? 511.0f : (c < -512.0f ? -512.0f : c); // a component of a unit vector stays inside
    const int32_t field = int32_t(c);                        // truncated towards 0
    packed |= (uint32_t(field) & 0x3FFu) << (10 * i);
  }
  return int32_t(packed);
}

void UnpackNormal(int32_t packed, float n[3])
{
  for (int i = 0; i < 3; ++i) {
    int32_t field = int32_t((uint32_t(packed) >> (10 * i)) & 0x3FFu);
    if (field & 0x200)
      field -= 0x400; // sign-extend the 10 bits
    n[i] = float(field) * kUnpackScale;
  }
}

// ---- mesh buffer -------------------------------------------------------------------------------

bool cBufferSplineSurf::Allocate(int32_t u, int32_t v)
{
  if (u < 1 || v < 1 || (int64_t(u) + 1) * (int64_t(v) + 1) >= (int64_t(1) << 24))
    return false;
  uSteps = u;
  vSteps = v;
  const size_t n = size_t(u + 1) * size_t(v + 1);
  points.assign(n * 3, 0.0f);
  normals.assign(n, 0);
  return true;
}

void cBufferSplineSurf::Draw(cMeshStripSink &sink, bool withNormals, bool withTexture) const
{
  if (uSteps < 1 || vSteps < 1)
    return;
  const float sStep = 100.0f / float(uSteps);
  const float tStep = 100.0f / float(vSteps);
  float t = 0; // texture row coordinate of row r
  for (int32_t r = 0; r < vSteps; ++r) {
    const float tNext = t + tStep;
    sink.BeginQuadStrip();
    float s = 0;
    for (int32_t c = 0; c <= uSteps; ++c) {
      if (!withNormals) {
        sink.Vertex3fv(PointAt(r, c));
        sink.Vertex3fv(PointAt(r + 1, c));
      } else {
        float n[3];
        UnpackNormal(NormalAt(r, c), n);
        sink.Normal(n);
        if (withTexture)
          sink.TexCoord(s, t);
        sink.Vertex3fv(PointAt(r, c));
        UnpackNormal(NormalAt(r + 1, c), n);
        sink.Normal(n);
        if (withTexture)
          sink.TexCoord(s, tNext);
        sink.Vertex3fv(PointAt(r + 1, c));
      }
      s += sStep;
    }
    sink.End();
    t = tNext;
  }
}
