// The two renderers and the frame buffer's accumulation, variance estimate and output.
#include "OspObjects.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace osp {
namespace {

constexpr float kPi = 3.14159265358979f;

thread_local uint64_t t_rays = 0;
std::atomic<uint64_t> g_rays{0};

struct Hit {
  float t = 0.f;
  const Geometry* geometry = nullptr;
  vec3f point{}, normal{}; // shading normal, facing the incoming ray
  vec2f uv{0.f, 0.f};
};

void fillRay(RTCRayHit& rh, vec3f org, vec3f dir, float tnear, float tfar) {
  rh = RTCRayHit{};
  rh.ray.org_x = org.x;
  rh.ray.org_y = org.y;
  rh.ray.org_z = org.z;
  rh.ray.dir_x = dir.x;
  rh.ray.dir_y = dir.y;
  rh.ray.dir_z = dir.z;
  rh.ray.tnear = tnear;
  rh.ray.tfar = tfar;
  rh.ray.mask = 0xFFFFFFFFu;
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
}

// What the traced ray (org, dir) met, from Embree's answer rh.
bool hitOf(const Model& model, vec3f org, vec3f dir, const RTCRayHit& rh, Hit& hit);

bool intersect(const Model& model, vec3f org, vec3f dir, float tnear, float tfar, Hit& hit) {
  if (!model.scene) return false;
  ++t_rays;
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  RTCRayHit rh;
  fillRay(rh, org, dir, tnear, tfar);
  rtcIntersect1(model.scene, &context, &rh);
  return hitOf(model, org, dir, rh, hit);
}

bool hitOf(const Model& model, vec3f org, vec3f dir, const RTCRayHit& rh, Hit& hit) {
  if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID || rh.hit.geomID >= model.byId.size()) return false;
  const Geometry* g = model.byId[rh.hit.geomID];
  if (!g) return false;
  hit.geometry = g;
  hit.t = rh.ray.tfar;
  hit.point = org + dir * hit.t;
  const int32_t* tri = g->indices.data() + size_t(rh.hit.primID) * 3;
  float u = rh.hit.u, v = rh.hit.v, w = 1.f - u - v;
  // The shading normal, or else the face's own from Embree (its vertices are not read again: they
  // cost a cache miss a ray); either way facing the ray.
  vec3f n{0.f, 0.f, 0.f};
  if (!g->normals.empty()) n = normalize(g->normals[tri[0]] * w + g->normals[tri[1]] * u + g->normals[tri[2]] * v);
  if (!(length(n) > 0.f)) n = normalize(vec3f{rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z});
  if (dot(n, dir) > 0.f) n = -n;
  hit.normal = n;
  if (!g->texcoords.empty()) {
    vec2f a = g->texcoords[tri[0]], b = g->texcoords[tri[1]], c = g->texcoords[tri[2]];
    hit.uv = {a.x * w + b.x * u + c.x * v, a.y * w + b.y * u + c.y * v};
  }
  return true;
}

bool occluded(const Model& model, vec3f org, vec3f dir, float tnear, float tfar) {
  if (!model.scene || !(tfar > tnear)) return false;
  ++t_rays;
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  RTCRay ray{};
  ray.org_x = org.x;
  ray.org_y = org.y;
  ray.org_z = org.z;
  ray.dir_x = dir.x;
  ray.dir_y = dir.y;
  ray.dir_z = dir.z;
  ray.tnear = tnear;
  ray.tfar = tfar;
  ray.mask = 0xFFFFFFFFu;
  rtcOccluded1(model.scene, &context, &ray);
  return ray.tfar < 0.f;
}

// A direction about n with density cos θ / π.
vec3f cosineSample(vec3f n, Random& rng) {
  float r1 = rng.uniform(), r2 = rng.uniform();
  float r = std::sqrt(r1), cosPhi, sinPhi;
  cosSinOfTurn(r2, cosPhi, sinPhi);
  vec3f t, b;
  orthonormalFrame(n, t, b);
  // A unit vector already (n, t and b are orthonormal and r² + (1 - r1) = 1).
  return t * (r * cosPhi) + b * (r * sinPhi) + n * std::sqrt(std::max(0.f, 1.f - r1));
}

// A direction about axis with density (e + 1)/(2π) cos^e α.
vec3f phongSample(vec3f axis, float e, Random& rng) {
  float cosA = std::pow(rng.uniform(), 1.f / (e + 1.f));
  float sinA = std::sqrt(std::max(0.f, 1.f - cosA * cosA));
  float cosPhi, sinPhi;
  cosSinOfTurn(rng.uniform(), cosPhi, sinPhi);
  vec3f t, b;
  orthonormalFrame(axis, t, b);
  return t * (sinA * cosPhi) + b * (sinA * sinPhi) + axis * cosA;
}

vec3f reflect(vec3f d, vec3f n) { return d - n * (2.f * dot(d, n)); }

vec3f rgb(vec4f c) { return {c.x, c.y, c.z}; }

struct Surface {
  vec3f kd{}, ks{}, tf{};
  float ns = 0.f, d = 1.f;
};

const Material& defaultMaterial() {
  static const Material m;
  return m;
}

Surface surfaceAt(const Material& m, vec2f uv) {
  Surface s;
  s.kd = m.kd;
  s.ks = m.ks;
  s.tf = m.tf;
  s.ns = m.ns;
  s.d = m.d;
  if (m.mapKd) s.kd *= rgb(m.mapKd->sample(uv.x, uv.y));
  if (m.mapKs) s.ks *= rgb(m.mapKs->sample(uv.x, uv.y));
  return s;
}

// Lambert plus normalised Phong, for light arriving along wi at a surface seen along -view.
vec3f evalBrdf(const Surface& s, vec3f n, vec3f view, vec3f wi) {
  vec3f f = s.kd * (1.f / kPi);
  if (maxComponent(s.ks) > 0.f) {
    float c = dot(reflect(view, n), wi);
    if (c > 0.f) f += s.ks * ((s.ns + 2.f) / (2.f * kPi) * std::pow(c, s.ns));
  }
  return f;
}

vec3f clampContribution(vec3f c, float maximum) {
  float m = maxComponent(c);
  return m > maximum ? c * (maximum / m) : c;
}

} // namespace

uint64_t RaysTraced() { return g_rays.load(); }

bool Renderer::commit() {
  model = getObject<Model>("model");
  camera = getObject<Camera>("camera");
  lights.clear();
  if (Data* d = getObject<Data>("lights"))
    for (Object* o : d->objects)
      if (auto* l = dynamic_cast<Light*>(o)) lights.push_back(l);
  epsilon = std::max(0.f, getFloat("epsilon", 1e-6f));
  minContribution = std::max(0.f, getFloat("minContribution", 0.001f));
  spp = std::max(1, getInt("spp", 1));
  if (kind == PathTracer) {
    maxContribution = getFloat("maxContribution", INFINITY);
    if (!(maxContribution > 0.f)) maxContribution = INFINITY;
    rouletteDepth = std::max(0, getInt("rouletteDepth", 5));
    backplate = getObject<Texture>("backplate");
  } else {
    aoSamples = std::max(0, getInt("aoSamples", 1));
    shadows = getInt("shadowsEnabled", 0) != 0;
    aoTransparency = getInt("aoTransparencyEnabled", 0) != 0;
    oneSided = getInt("oneSidedLighting", 0) != 0;
    aoDistance = getFloat("aoDistance", 1e20f);
    bgColor = getVec3("bgColor", {0.f, 0.f, 0.f});
  }
  if (!model || !camera) {
    reportError(OSP_INVALID_ARGUMENT, "renderer: no model or no camera");
    return false;
  }
  return true;
}

vec4f Renderer::sample(float s, float t, Random& rng) const {
  if (!model || !camera) return {0.f, 0.f, 0.f, 0.f};
  return kind == PathTracer ? pathTrace(s, t, rng) : scivis(s, t, rng);
}

// Path tracing: lights with a position are sampled at every diffuse or glossy bounce (bounce rays
// never hit them); the ambient lights are the environment that rays leaving the scene see. From
// the second surface on, each addition is limited to maxContribution in its largest channel;
// after rouletteDepth bounces a path goes on with the probability of its largest throughput, and
// after kRouletteAlways at most 0.97.
namespace {
// Bounces after which roulette may end any path, and the bound of a path that no roulette
// reaches (thin glass between two panes); a path survives that far with a chance below 1e-10.
constexpr int kRouletteAlways = 64, kLongestPath = 1024;
} // namespace

void Renderer::primaryRay(float s, float t, PrimaryRay& ray) const {
  float tnear;
  camera->ray(s, t, ray.org, ray.dir, tnear);
  ray.s = s;
  ray.t = t;
  fillRay(ray.rh, ray.org, ray.dir, tnear, INFINITY);
}

void Renderer::tracePrimaries(PrimaryRay* rays, int n) const {
  if (n <= 0) return;
  t_rays += uint64_t(n);
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
  rtcIntersect1M(model->scene, &context, &rays[0].rh, unsigned(n), sizeof(PrimaryRay));
}

vec4f Renderer::pathTrace(float s, float t, Random& rng, const PrimaryRay* primary) const {
  vec3f org, dir;
  float tnear;
  if (primary) {
    org = primary->org;
    dir = primary->dir;
    tnear = primary->rh.ray.tnear;
  } else {
    camera->ray(s, t, org, dir, tnear);
  }
  vec3f radiance{0.f, 0.f, 0.f}, throughput{1.f, 1.f, 1.f};
  float alpha = 0.f;
  bool viaDelta = true; // only specular/transparent events so far (the ray is "primary")
  for (int depth = 0; depth < kLongestPath; ++depth) {
    Hit hit;
    const bool found = depth == 0 && primary ? hitOf(*model, org, dir, primary->rh, hit)
                                             : intersect(*model, org, dir, tnear, INFINITY, hit);
    if (!found) {
      vec3f env{0.f, 0.f, 0.f};
      if (depth == 0 && backplate) {
        env = rgb(backplate->sample(s, t));
      } else {
        for (const Light* l : lights)
          if (l->kind == Light::Ambient && (l->visible || !viaDelta)) env += l->radiance;
      }
      vec3f add = throughput * env;
      radiance += depth >= 2 ? clampContribution(add, maxContribution) : add;
      break;
    }
    if (depth == 0) alpha = 1.f;
    const Material& m = hit.geometry->material ? *hit.geometry->material : defaultMaterial();
    float eps = epsilon * std::max(1.f, std::max(std::fabs(hit.point.x), std::max(std::fabs(hit.point.y), std::fabs(hit.point.z))));
    vec3f n = hit.normal;
    if (m.kind == Material::ThinGlass) {
      float cosI = std::fabs(dot(dir, n));
      float r0 = (m.eta - 1.f) / (m.eta + 1.f);
      r0 *= r0;
      float fresnel = r0 + (1.f - r0) * std::pow(1.f - cosI, 5.f);
      if (rng.uniform() < fresnel) {
        dir = reflect(dir, n);
        org = hit.point + n * eps;
      } else {
        vec3f att = m.attenuationColor;
        if (m.mapAttenuation) att *= rgb(m.mapAttenuation->sample(hit.uv.x, hit.uv.y));
        float k = m.attenuationDistance > 0.f ? m.thickness / m.attenuationDistance : 0.f;
        throughput *= vec3f{std::pow(std::max(att.x, 0.f), k), std::pow(std::max(att.y, 0.f), k),
                            std::pow(std::max(att.z, 0.f), k)};
        org = hit.point - n * eps;
      }
      tnear = 0.f;
      continue;
    }
    Surface sf = surfaceAt(m, hit.uv);
    // Direct light from the lights with a position.
    vec3f pOut = hit.point + n * eps;
    for (const Light* l : lights) {
      vec3f wi, weight;
      float dist;
      if (!l->sample(hit.point, rng, wi, dist, weight)) continue;
      float c = dot(n, wi);
      if (c <= 0.f || occluded(*model, pOut, wi, 0.f, dist * (1.f - 1e-4f))) continue;
      vec3f add = throughput * evalBrdf(sf, n, dir, wi) * weight * (c * sf.d);
      radiance += depth >= 1 ? clampContribution(add, maxContribution) : add;
    }
    // The next event: diffuse, glossy or straight through.
    float pd = sf.d * meanComponent(sf.kd), ps = sf.d * meanComponent(sf.ks),
          pt = (1.f - sf.d) * meanComponent(sf.tf);
    float total = pd + ps + pt;
    if (!(total > 0.f)) break;
    float x = rng.uniform() * total;
    if (x < pd) {
      dir = cosineSample(n, rng);
      throughput *= sf.kd * (sf.d * total / pd);
      org = pOut;
      viaDelta = false;
    } else if (x < pd + ps) {
      vec3f w = phongSample(reflect(dir, n), sf.ns, rng);
      float c = dot(n, w);
      if (c <= 0.f) break;
      throughput *= sf.ks * (sf.d * (sf.ns + 2.f) / (sf.ns + 1.f) * c * total / ps);
      dir = w;
      org = pOut;
      viaDelta = false;
    } else {
      throughput *= sf.tf * ((1.f - sf.d) * total / pt);
      org = hit.point - n * eps;
    }
    tnear = 0.f;
    float mx = maxComponent(throughput);
    if (mx < minContribution) break;
    if (depth + 1 >= rouletteDepth) {
      // A path of white surfaces keeps its throughput: past kRouletteAlways bounces it goes on
      // with a probability below 1 all the same, so that it ends without darkening a deep white
      // recess (each survivor carries the share of those that ended).
      float q = std::min(depth + 1 >= kRouletteAlways ? 0.97f : 1.f, mx);
      if (rng.uniform() >= q) break;
      throughput = throughput / q;
    }
  }
  return {radiance.x, radiance.y, radiance.z, alpha};
}

// SciVis: at each surface along the camera ray, Kd times the ambient radiance times the share of
// aoSamples cosine-distributed rays that travel aoDistance unblocked (a blocking surface of
// opacity d counts d when aoTransparencyEnabled), plus the lights with a position through the
// same Lambert and Phong terms as the path tracer (shadow rays when shadowsEnabled; with
// oneSidedLighting only light on the side facing the viewer counts, else either side). A
// surface of opacity d < 1 passes (1 - d)·Tf of what lies behind it; rays that leave show bgColor.
vec4f Renderer::scivis(float s, float t, Random& rng) const {
  vec3f org, dir;
  float tnear;
  camera->ray(s, t, org, dir, tnear);
  vec3f color{0.f, 0.f, 0.f}, throughput{1.f, 1.f, 1.f};
  float alpha = 0.f;
  vec3f ambient{0.f, 0.f, 0.f};
  for (const Light* l : lights)
    if (l->kind == Light::Ambient) ambient += l->radiance;
  for (int layer = 0; layer < 16; ++layer) {
    Hit hit;
    if (!intersect(*model, org, dir, tnear, INFINITY, hit)) {
      color += throughput * bgColor;
      break;
    }
    if (layer == 0) alpha = 1.f;
    const Material& m = hit.geometry->material ? *hit.geometry->material : defaultMaterial();
    Surface sf;
    if (m.kind == Material::ThinGlass) {
      sf.d = 0.f;
      sf.tf = m.attenuationColor;
    } else {
      sf = surfaceAt(m, hit.uv);
    }
    vec3f n = hit.normal;
    float eps = epsilon * std::max(1.f, std::max(std::fabs(hit.point.x), std::max(std::fabs(hit.point.y), std::fabs(hit.point.z))));
    vec3f pOut = hit.point + n * eps;
    if (sf.d > 0.f) {
      vec3f local{0.f, 0.f, 0.f};
      if (maxComponent(ambient) > 0.f) {
        float open = 1.f;
        if (aoSamples > 0) {
          float blocked = 0.f;
          for (int i = 0; i < aoSamples; ++i) {
            vec3f w = cosineSample(n, rng);
            Hit ao;
            if (intersect(*model, pOut, w, 0.f, aoDistance, ao)) {
              float od = 1.f;
              if (aoTransparency && ao.geometry->material) {
                const Material& am = *ao.geometry->material;
                od = am.kind == Material::ThinGlass ? 0.f : am.d;
              }
              blocked += od;
            }
          }
          open = 1.f - blocked / float(aoSamples);
        }
        local += sf.kd * ambient * open;
      }
      for (const Light* l : lights) {
        vec3f wi, weight;
        float dist;
        if (!l->sample(hit.point, rng, wi, dist, weight)) continue;
        float c = dot(n, wi);
        if (oneSided && c <= 0.f) continue;
        vec3f nl = c < 0.f ? -n : n;
        c = std::fabs(c);
        vec3f from = hit.point + nl * eps;
        if (shadows && occluded(*model, from, wi, 0.f, dist * (1.f - 1e-4f))) continue;
        local += evalBrdf(sf, nl, dir, wi) * weight * c;
      }
      color += throughput * local * sf.d;
    }
    throughput *= sf.tf * (1.f - sf.d);
    if (maxComponent(throughput) < minContribution) break;
    org = hit.point - n * eps;
    tnear = 0.f;
  }
  return {color.x, color.y, color.z, alpha};
}

// ---- frame buffer ---------------------------------------------------------------------------

FrameBuffer::~FrameBuffer() { release(pixelOp); }

void FrameBuffer::clear(uint32_t which) {
  if (which & OSP_FB_COLOR) {
    std::fill(color8.begin(), color8.end(), 0);
    std::fill(color32.begin(), color32.end(), vec4f{0, 0, 0, 0});
  }
  if (which & OSP_FB_ACCUM) {
    std::fill(accum.begin(), accum.end(), vec4f{0, 0, 0, 0});
    std::fill(half.begin(), half.end(), vec4f{0, 0, 0, 0});
    frames = 0;
  }
  if (which & OSP_FB_VARIANCE) std::fill(half.begin(), half.end(), vec4f{0, 0, 0, 0});
}

// The variance estimate. The accumulation keeps the sum of all n frames and, in the variance
// channel, the sum of every other frame (the 2nd, 4th, ...). With A the mean of all frames and B
// the mean of every other one, clamped to [0, 1] in each colour channel, a pixel's difference is
//   d = 255 · (|A_r - B_r| + |A_g - B_g| + |A_b - B_b|) / 3,
// in 8-bit levels, and the estimate is the largest mean of d over the tiles of 16 × 16 pixels (the
// last row and column of tiles may be smaller): the picture counts as converged only when its
// noisiest region is. For frames of independent samples of standard deviation σ, A - B has
// standard deviation σ/√n, so each tile's mean falls like 1/√n (≈ 255·√(2/π)·σ/√n); a picture
// without noise gives 0. Frame 1 (no second mean yet) and a buffer without accumulation or
// variance channel give +inf.
float FrameBuffer::render(Renderer& renderer, uint32_t which) {
  bool accumulate = (which & OSP_FB_ACCUM) && (channels & OSP_FB_ACCUM);
  bool variance = (which & OSP_FB_VARIANCE) && (channels & OSP_FB_VARIANCE) && accumulate;
  if (!accumulate) {
    std::fill(accum.begin(), accum.end(), vec4f{0, 0, 0, 0});
    std::fill(half.begin(), half.end(), vec4f{0, 0, 0, 0});
    frames = 0;
  }
  int frame = frames++;
  bool odd = (frame & 1) != 0;
  int n = frames, nHalf = frames / 2;
  const PixelOp* op = pixelOp;
  const unsigned workers = std::min<unsigned>(RenderThreads(), unsigned(height));
  std::atomic<int> nextRow{0};
  // Every pixel's difference is written before the tiles read it: the buffer is kept between frames.
  if (variance && pixelError.size() != size_t(width) * height) pixelError.assign(size_t(width) * height, 0.f);
  // Reciprocals once a frame: a pixel multiplies where it divided (the same values within a unit
  // of the last place).
  const float invSpp = 1.f / float(renderer.spp), invN = 1.f / float(n), invHalf = nHalf > 0 ? 1.f / float(nHalf) : 0.f;
  const float invW = 1.f / float(width), invH = 1.f / float(height);
  // A pixel's sample c of this frame into the accumulation, the variance and the output.
  auto store = [&](int x, int y, vec4f c) {
    size_t i = size_t(y) * width + x;
    vec4f& a = accum[i];
    a = {a.x + c.x, a.y + c.y, a.z + c.z, a.w + c.w};
    vec4f mean{a.x * invN, a.y * invN, a.z * invN, a.w * invN};
    if (variance) {
      vec4f& h = half[i];
      if (odd) h = {h.x + c.x, h.y + c.y, h.z + c.z, h.w + c.w};
      if (nHalf > 0) {
        auto c01 = [](float v) { return std::clamp(v, 0.f, 1.f); };
        pixelError[i] = std::fabs(c01(mean.x) - c01(h.x * invHalf)) + std::fabs(c01(mean.y) - c01(h.y * invHalf)) +
                        std::fabs(c01(mean.z) - c01(h.z * invHalf));
      }
    }
    vec3f out{mean.x, mean.y, mean.z};
    if (op) out = op->apply(out);
    float al = std::clamp(mean.w, 0.f, 1.f);
    if (format == OSP_FB_RGBA32F) {
      color32[i] = {out.x, out.y, out.z, al};
    } else {
      uint8_t* p = &color8[i * 4];
      auto enc = [&](float v) {
        v = std::clamp(v, 0.f, 1.f);
        return format == OSP_FB_SRGBA ? srgbByte(v) : uint8_t(v * 255.f + 0.5f);
      };
      p[0] = enc(out.x);
      p[1] = enc(out.y);
      p[2] = enc(out.z);
      p[3] = uint8_t(al * 255.f + 0.5f);
    }
  };
  // With one sample a pixel, the camera rays of a stretch of a row go to Embree together (coherent
  // rays cost less each); each pixel's generator draws the same numbers in the same order.
  const bool together = renderer.spp == 1 && renderer.tracesPrimaries();
  constexpr int kStretch = 64;
  auto work = [&] {
    t_rays = 0;
    std::vector<PrimaryRay> rays(together ? kStretch : 0);
    std::vector<Random> rngs;
    rngs.reserve(together ? kStretch : 0);
    for (int y; (y = nextRow.fetch_add(1)) < height;) {
      if (together) {
        for (int x0 = 0; x0 < width; x0 += kStretch) {
          const int count = std::min(kStretch, width - x0);
          rngs.clear();
          for (int j = 0; j < count; ++j) {
            Random& rng = rngs.emplace_back(uint32_t(x0 + j), uint32_t(y), uint32_t(frame));
            float s = (x0 + j + rng.uniform()) * invW, t = (y + rng.uniform()) * invH;
            renderer.primaryRay(s, t, rays[size_t(j)]);
          }
          renderer.tracePrimaries(rays.data(), count);
          for (int j = 0; j < count; ++j) {
            vec4f v = renderer.sampleFrom(rays[size_t(j)], rngs[size_t(j)]);
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) v = {0, 0, 0, v.w};
            store(x0 + j, y, v);
          }
        }
        continue;
      }
      for (int x = 0; x < width; ++x) {
        Random rng{uint32_t(x), uint32_t(y), uint32_t(frame)};
        vec4f c{0, 0, 0, 0};
        for (int k = 0; k < renderer.spp; ++k) {
          float s = (x + rng.uniform()) * invW, t = (y + rng.uniform()) * invH;
          vec4f v = renderer.sample(s, t, rng);
          if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) v = {0, 0, 0, v.w};
          c = {c.x + v.x, c.y + v.y, c.z + v.z, c.w + v.w};
        }
        if (renderer.spp > 1) c = {c.x * invSpp, c.y * invSpp, c.z * invSpp, c.w * invSpp};
        store(x, y, c);
      }
    }
    g_rays.fetch_add(t_rays);
  };
  std::vector<std::thread> pool;
  for (unsigned k = 1; k < workers; ++k) pool.emplace_back(work);
  work();
  for (auto& th : pool) th.join();
  if (!variance || nHalf == 0) return INFINITY;
  constexpr int kTile = 16;
  double worst = 0.0;
  for (int ty = 0; ty < height; ty += kTile)
    for (int tx = 0; tx < width; tx += kTile) {
      const int y1 = std::min(height, ty + kTile), x1 = std::min(width, tx + kTile);
      double sum = 0.0;
      for (int y = ty; y < y1; ++y)
        for (int x = tx; x < x1; ++x) sum += pixelError[size_t(y) * width + x];
      worst = std::max(worst, sum / double((y1 - ty) * (x1 - tx)));
    }
  return float(255.0 * worst / 3.0);
}

} // namespace osp
