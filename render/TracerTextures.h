// Textures of the Embree tracers: the cache of loaded images by texture id, texture sampling
// (wrapped, optionally mirrored and filtered) and the sky's spherical mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

class cDIBDC;
class cColor3D;

class cTextureCache {
public:
  cTextureCache();
  ~cTextureCache();
  // Loads the texture of an id on its first call: the table learns the id (BindTextureId, when a
  // GL context is current), the image file of its entry is read into a new picture; a file that cannot be loaded (or an id
  // without an entry) is cached as none.
  void Load(uint32_t id);
  // The cached picture of an id, or null (not cached, or cached as none).
  const cDIBDC *Find(uint32_t id) const;
  // Entries, those cached as none included.
  size_t Count() const { return images.size(); }

private:
  // 64-bit FNV-1a over the four bytes of the id, least significant first.
  struct cIdHash {
    size_t operator()(uint32_t id) const;
  };
  std::unordered_map<uint32_t, std::unique_ptr<cDIBDC>, cIdHash> images;
};

// The texel of a picture at texture coordinates (u, v) of a hit: taken at (u, -v), wrapped; a
// mirrored texture turns odd tiles over. With `filter`, four more texels around it at
// (u ± w, -v ± w), w = 0.05 / (factor × texture scale), are averaged with it.
void SampleTexture(const cDIBDC &image, float factor, float u, float v, bool filter, bool mirrored, float rgb[3]);

// The sky's texel for a ray direction: longitude over the width, latitude stretched by 1/π
// divided by the texture factor (when that is at least 2^-23) over the height.
void SkyTexel(const cDIBDC &image, float factor, const float direction[3], float rgb[3]);
