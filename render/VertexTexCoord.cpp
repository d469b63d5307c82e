/*
 * Maps a vertex's raw texture coordinates to those the tracer stores: rotate, scale, flip v, then
 * shift. The order matters, because the aspect stretches the already rotated v.
 */
#include "VertexTexCoord.h"

#include "ProgramSettings.h"
#include "cColor3D.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include <cmath>

TexCoord2 ComputeVertexTexCoord(const cColor3D &material, float u, float v, bool noAspect)
{
  float factor = material.GetTexFactor();
  if (std::fabs(factor) < 1e-7f)
    factor = 1.f;
  const float c = static_cast<float>(1.0 / (ProgramSettings().textureScale * factor));
  float aspect = 1.f;
  if (!noAspect)
    if (const cTextureBind *bind = FindTextureBind(static_cast<uint32_t>(material.GetTextureId())))
      aspect = bind->aspect;
  const int rotation = material.GetTexRotation();
  if (rotation >= 1) {
    const double r = -rotation * 3.14159265358979323846 / 180.0;
    const float cr = static_cast<float>(std::cos(r)), sr = static_cast<float>(std::sin(r));
    // At 90 degrees the pair (1, 0) becomes (0, -1).
    const float ru = u * cr - v * sr, rv = u * sr + v * cr;
    u = ru;
    v = rv;
  }
  TexCoord2 out{u * c, -(aspect * c * v)};
  if (material.IsTexRandomPos() || material.IsTexHShift()) {
    float su = 0.f, sv = 0.f;
    material.GetTexScale(su, sv);
    out.u += su;
    // The offset is subtracted because v has already been flipped; SampleTexture negates v once
    // more when it reads the picture.
    out.v -= sv;
  }
  return out;
}
