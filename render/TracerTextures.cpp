/*
 * Keeps one picture per texture id and reads colours from it for surface hits and for the sky.
 * Loading changes the map without a lock, so it has to be finished before several threads look
 * pictures up; the sampling functions only read.
 */
#include "TracerTextures.h"

#include "GlBackend.h"
#include "ProgramSettings.h"
#include "cDIBDC.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// A mirrored texture runs backwards over the tiles whose index is odd.
inline float Mirror(float c)
{
  // 1.25 lies in tile 1 and becomes -1.25, which wraps to 0.75, the mirror image of 0.25. The bit
  // test also holds below zero: -0.25 is in tile -1 and becomes 0.25.
  return (int64_t(std::floor(c)) & 1) ? -c : c;
}

void Texel(const cDIBDC &image, float u, float v, bool mirrored, float rgb[3])
{
  // Infinity and NaN have no tile number to convert to an integer, so they go on unmirrored.
  if (mirrored && std::isfinite(u) && std::isfinite(v)) {
    u = Mirror(u);
    v = Mirror(v);
  }
  image.TexelAt(u, v, rgb);
}

} // namespace

size_t cTextureCache::cIdHash::operator()(uint32_t id) const
{
  uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < 4; ++i) {
    h ^= (id >> (8 * i)) & 0xFF;
    h *= 1099511628211ull;
  }
  return size_t(h);
}

cTextureCache::cTextureCache() : images(8)
{
  images.max_load_factor(1.0f);
}

cTextureCache::~cTextureCache() = default;

void cTextureCache::Load(uint32_t id)
{
  // An id cached as none also stops here, so a file that failed is not read again.
  if (!id || images.count(id))
    return;
  std::unique_ptr<cDIBDC> image;
  if (mdlt::GlContextIsCurrent())
    BindTextureId(id); // the table learns an id found in the texture folder
  if (const cTextureBind *bind = FindTextureBind(id))
    if (!bind->fileName.empty())
      if (auto path = ConfinedTextureFile(bind->fileName)) {
        image = std::make_unique<cDIBDC>();
        if (!image->LoadImageFile(path->string(), true) || image->IsEmpty())
          image.reset();
      }
  images.emplace(id, std::move(image));
}

const cDIBDC *cTextureCache::Find(uint32_t id) const
{
  const auto it = images.find(id);
  return it == images.end() ? nullptr : it->second.get();
}

void SampleTexture(const cDIBDC &image, float factor, float u, float v, bool filter, bool mirrored, float rgb[3])
{
  Texel(image, u, -v, mirrored, rgb);
  if (!filter)
    return;
  if (std::fabs(factor) < 1e-7f)
    factor = 1;
  // A factor of 2 with a texture scale of 1 gives an offset of 0.025.
  const float w = float(0.05 / (double(factor) * ProgramSettings().textureScale));
  float sum[3] = {rgb[0], rgb[1], rgb[2]};
  static const int corners[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (const auto &c : corners) {
    float t[3];
    Texel(image, u + c[0] * w, -v + c[1] * w, mirrored, t);
    for (int i = 0; i < 3; ++i)
      sum[i] += t[i];
  }
  for (int i = 0; i < 3; ++i)
    rgb[i] = sum[i] * 0.2f;
}

void SkyTexel(const cDIBDC &image, float factor, const float direction[3], float rgb[3])
{
  const float l = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  // The clamp keeps rounding from pushing the value outside the domain of asin; a zero direction
  // counts as the horizon.
  const float y = l > 0 ? std::clamp(direction[1] / l, -1.0f, 1.0f) : 0.0f;
  const float k = factor >= 1.1920929e-7f ? (1 / kPi) / factor : 1 / kPi;
  const float u = (std::atan2(direction[2], direction[0]) - kPi) / (2 * kPi);
  // With factor 1, straight down gives 0, the horizon 0.5 and straight up 1. u runs from -1 to 0
  // and relies on wrapping.
  const float v = k * (std::asin(y) + kPi / 2);
  image.TexelAt(u, v, rgb);
}
