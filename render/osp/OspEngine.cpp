// The engine's calls and the committed state of its scene objects.
#include "OspObjects.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace osp {
namespace {

constexpr float kPi = 3.14159265358979f;

// The mutex and the pointers below are function-local statics, so they exist from their first use,
// even when that use comes from another file's static initialiser.
std::mutex& errorMutex() {
  static std::mutex m;
  return m;
}
// Returned by reference so that ospSetCurrentDevice can replace the pointer in place. The pointer
// stored here owns one counted reference, taken and given back there.
Device*& currentDevice() {
  static Device* device = nullptr;
  return device;
}
RTCDevice& embreeDevice() {
  static RTCDevice device = nullptr;
  return device;
}

// The committed "numThreads" of the last device committed (0: the default).
std::atomic<int> g_numThreads{0};

// Model::commit calls this, so Embree starts with the first model committed. A failed creation
// leaves the pointer null, and the next call tries again.
RTCDevice ensureEmbree() {
  RTCDevice& d = embreeDevice();
  if (!d) {
    d = rtcNewDevice("threads=4");
    if (!d) reportError(OSP_UNKNOWN_ERROR, "Embree device cannot be created");
  }
  return d;
}

// The reference taken here belongs to whoever ends up holding the parameter: Object::setParam
// gives it back when the name is set again, ~Object when the holder dies, and the global setParam
// when it refuses the call.
Param objectParam(Object* value) {
  Param p;
  p.kind = Param::Obj;
  p.object = value;
  retain(value);
  return p;
}

} // namespace

// A committed "numThreads" is used as it stands, even above 8. Without one the hardware count is
// held to 1..8: 16 cores give 8, and the 0 that the library returns for an unknown count gives 1.
unsigned RenderThreads() {
  const int asked = g_numThreads.load();
  if (asked > 0) return unsigned(asked);
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

void retain(Object* object) {
  if (object) object->references.fetch_add(1);
}

// fetch_sub returns the count before the subtraction, so of several threads releasing together
// exactly one sees 1 and deletes the object.
void release(Object* object) {
  if (object && object->references.fetch_sub(1) == 1) delete object;
}

// The error is stored under the lock but the callback runs after it is freed: a callback that
// calls ospDeviceGetLastErrorCode takes the same non-recursive mutex and would otherwise deadlock.
// With no current device the error is dropped.
void reportError(OSPError code, const std::string& message) {
  OSPErrorFunc func = nullptr;
  {
    std::lock_guard<std::mutex> lock(errorMutex());
    if (Device* d = currentDevice()) {
      d->lastError = code;
      d->lastMessage = message;
      func = d->errorFunc;
    }
  }
  if (func) func(code, message.c_str());
}

// The callback is copied under the lock and called outside it, for the same reason as in
// reportError.
void reportStatus(const std::string& message) {
  OSPStatusFunc func = nullptr;
  {
    std::lock_guard<std::mutex> lock(errorMutex());
    if (Device* d = currentDevice()) func = d->statusFunc;
  }
  if (func) func(message.c_str());
}

Object::~Object() {
  for (auto& [name, p] : params_) release(p.object);
}

// Takes over the reference that comes with the parameter. Setting the same object again under one
// name is fine, because objectParam has already counted the new use before the old one is released
// here.
void Object::setParam(const std::string& name, Param param) {
  auto it = params_.find(name);
  if (it != params_.end()) {
    release(it->second.object);
    it->second = std::move(param);
  } else {
    params_.emplace(name, std::move(param));
  }
}

const Param* Object::find(const std::string& name) const {
  auto it = params_.find(name);
  return it == params_.end() ? nullptr : &it->second;
}

// A vector gives its first component and an integer is converted. Other kinds, a Vec2i among them,
// count as not set and give the fallback.
float Object::getFloat(const std::string& name, float fallback) const {
  const Param* p = find(name);
  if (!p) return fallback;
  if (p->kind == Param::Float || p->kind == Param::Vec3f || p->kind == Param::Vec2f) return p->f[0];
  if (p->kind == Param::Int) return float(p->i[0]);
  return fallback;
}

// A float is cut towards zero, so 2.9 reads as 2.
int Object::getInt(const std::string& name, int fallback) const {
  const Param* p = find(name);
  if (!p) return fallback;
  if (p->kind == Param::Int || p->kind == Param::Vec2i) return p->i[0];
  if (p->kind == Param::Float) return int(p->f[0]);
  return fallback;
}

// A single number is spread over the three components, so "Kd" set with ospSet1f to 0.5 is a mid
// grey. A Vec2f gives the fallback.
vec3f Object::getVec3(const std::string& name, vec3f fallback) const {
  const Param* p = find(name);
  if (!p) return fallback;
  if (p->kind == Param::Vec3f) return {p->f[0], p->f[1], p->f[2]};
  if (p->kind == Param::Float) return {p->f[0], p->f[0], p->f[0]};
  if (p->kind == Param::Int) return {float(p->i[0]), float(p->i[0]), float(p->i[0])};
  return fallback;
}

vec2i Object::getVec2i(const std::string& name, vec2i fallback) const {
  const Param* p = find(name);
  if (!p || p->kind != Param::Vec2i) return fallback;
  return {p->i[0], p->i[1]};
}

std::string Object::getString(const std::string& name, const std::string& fallback) const {
  const Param* p = find(name);
  return p && p->kind == Param::String ? p->s : fallback;
}

// ---- data -----------------------------------------------------------------------------------

size_t Data::itemSize(OSPDataType type) {
  switch (type) {
  case OSP_UCHAR: return 1;
  case OSP_INT:
  case OSP_FLOAT: return 4;
  case OSP_INT2:
  case OSP_FLOAT2: return 8;
  case OSP_INT3:
  case OSP_FLOAT3: return 12;
  // The three floats are padded to 16 bytes, which is why Geometry::commit steps through this type
  // four floats at a time.
  case OSP_FLOAT3A:
  case OSP_FLOAT4: return 16;
  case OSP_OBJECT:
  case OSP_LIGHT: return sizeof(Object*);
  }
  // A size of 0 marks a type that cannot be stored; ospNewData refuses it before dividing by the
  // size.
  return 0;
}

// Gives back the references that ospNewData took for an array of objects; for plain bytes the list
// is empty.
Data::~Data() {
  for (Object* o : objects) release(o);
}

// ---- textures -------------------------------------------------------------------------------

bool Texture::commit() {
  vec2i size = getVec2i("size", {0, 0});
  int type = getInt("type", OSP_TEXTURE_RGBA8);
  Data* data = getObject<Data>("data");
  nearest = (getInt("flags", 0) & OSP_TEXTURE_FILTER_NEAREST) != 0;
  // The old texels go before the checks, so a refused commit leaves an empty texture, which
  // sample() answers with opaque white.
  texels.clear();
  width = height = 0;
  // The product is taken in 64 bits because two large int sides would overflow 32.
  if (size.x > 0 && size.y > 0 && uint64_t(size.x) * uint64_t(size.y) > kMaxTextureTexels) {
    reportError(OSP_INVALID_ARGUMENT, "texture2d: " + std::to_string(size.x) + " x " + std::to_string(size.y) +
                                          " texels exceed the limit of " + std::to_string(kMaxTextureTexels));
    return false;
  }
  // Four bytes per texel are needed, and dividing the count avoids a product that could overflow.
  // For 100 x 50 texels, 19999 bytes give 19999 / 4 / 100 = 49 rows, fewer than 50, and are
  // refused; 20000 bytes pass.
  if (size.x <= 0 || size.y <= 0 || !data || data->type != OSP_UCHAR ||
      (type != OSP_TEXTURE_RGBA8 && type != OSP_TEXTURE_SRGBA) ||
      data->count / 4 / size_t(size.x) < size_t(size.y)) {
    reportError(OSP_INVALID_ARGUMENT, "texture2d: size, type or data unusable");
    return false;
  }
  width = size.x;
  height = size.y;
  texels.resize(size_t(width) * height);
  const unsigned char* b = data->bytes.data();
  for (size_t i = 0; i < texels.size(); ++i, b += 4) {
    // Colour is made linear once, here, so that sample() blends linear values. The alpha byte is a
    // plain fraction and is not decoded.
    float c[3] = {b[0] / 255.f, b[1] / 255.f, b[2] / 255.f};
    if (type == OSP_TEXTURE_SRGBA)
      for (float& v : c) v = srgbDecode(v);
    texels[i] = {c[0], c[1], c[2], b[3] / 255.f};
  }
  return true;
}

vec4f Texture::sample(float u, float v) const {
  if (texels.empty()) return {1.f, 1.f, 1.f, 1.f};
  // The remainder in C++ keeps the sign of i, hence the second step: for n = 4, i = -1 gives -1 +
  // 4 = 3, the last column.
  auto wrap = [](int i, int n) { return ((i % n) + n) % n; };
  // Converting an infinite or NaN coordinate to int below would be undefined, so such a coordinate
  // reads the corner at 0, 0.
  if (!std::isfinite(u) || !std::isfinite(v)) u = v = 0.f;
  u -= std::floor(u);
  v -= std::floor(v);
  if (nearest) {
    // The minimum is needed although u lies in 0..1: a tiny negative u such as -1e-9 becomes
    // exactly 1.0 in floats after the floor is subtracted, and would index one column past the
    // end.
    int x = std::min(int(u * width), width - 1), y = std::min(int(v * height), height - 1);
    return texels[size_t(y) * width + x];
  }
  // Texel centres lie at half steps. With width 4 and u = 0, fx is -0.5, so x0 wraps to column 3,
  // x1 is column 0 and ax is 0.5: the two edges blend equally and a repeated texture shows no
  // seam.
  float fx = u * width - 0.5f, fy = v * height - 0.5f;
  float x0f = std::floor(fx), y0f = std::floor(fy);
  float ax = fx - x0f, ay = fy - y0f;
  int x0 = wrap(int(x0f), width), x1 = wrap(int(x0f) + 1, width);
  int y0 = wrap(int(y0f), height), y1 = wrap(int(y0f) + 1, height);
  auto at = [&](int x, int y) { return texels[size_t(y) * width + x]; };
  vec4f a = at(x0, y0), b = at(x1, y0), c = at(x0, y1), d = at(x1, y1);
  auto mix = [&](float p, float q, float r, float s) {
    return (p * (1 - ax) + q * ax) * (1 - ay) + (r * (1 - ax) + s * ax) * ay;
  };
  return {mix(a.x, b.x, c.x, d.x), mix(a.y, b.y, c.y, d.y), mix(a.z, b.z, c.z, d.z),
          mix(a.w, b.w, c.w, d.w)};
}

// ---- materials and lights -------------------------------------------------------------------

bool Material::commit() {
  // The two kinds read separate sets of parameters, and the fields of the other kind are left as
  // they were. The kind must therefore be set before the commit, as ospNewMaterial2 does.
  if (kind == Obj) {
    kd = getVec3("Kd", {0.8f, 0.8f, 0.8f});
    ks = getVec3("Ks", {0.f, 0.f, 0.f});
    tf = getVec3("Tf", {0.f, 0.f, 0.f});
    ns = std::max(0.f, getFloat("Ns", 10.f));
    d = std::clamp(getFloat("d", 1.f), 0.f, 1.f);
    mapKd = getObject<Texture>("map_Kd");
    mapKs = getObject<Texture>("map_Ks");
  } else {
    eta = std::max(1.f, getFloat("eta", 1.5f));
    thickness = std::max(0.f, getFloat("thickness", 1.f));
    attenuationDistance = getFloat("attenuationDistance", 1.f);
    attenuationColor = getVec3("attenuationColor", {1.f, 1.f, 1.f});
    mapAttenuation = getObject<Texture>("map_attenuationColor");
  }
  return true;
}

bool Light::commit() {
  vec3f color = getVec3("color", {1.f, 1.f, 1.f});
  float intensity = getFloat("intensity", 1.f);
  radiance = color * intensity;
  visible = getInt("isVisible", 1) != 0;
  position = getVec3("position", {0.f, 0.f, 0.f});
  radius = std::max(0.f, getFloat("radius", 0.f));
  radius2 = radius * radius;
  // Tests the square and not the radius: a radius of 1e-30 squares to 0 in floats, and the
  // division would give infinity. sample() makes the same test to choose its point branch.
  invRadius2 = radius2 > 0.f ? 1.f / radius2 : 0.f;
  if (kind == Spot) {
    direction = normalize(getVec3("direction", {0.f, 0.f, 1.f}));
    float opening = std::clamp(getFloat("openingAngle", 180.f), 0.f, 360.f);
    // The penumbra is part of the full opening angle and cannot exceed it, which keeps the inner
    // angle at 0 or more. An opening of 60 with a penumbra of 10 gives cosOuter = cos 30° = 0.866
    // and cosInner = cos 25° = 0.906.
    float penumbra = std::clamp(getFloat("penumbraAngle", 5.f), 0.f, opening);
    cosOuter = std::cos(opening * 0.5f * kPi / 180.f);
    cosInner = std::cos((opening - penumbra) * 0.5f * kPi / 180.f);
  }
  return true;
}

// Picks a direction from p towards the light, with the distance to it and the light's contribution
// along it. False means that nothing arrives, and the output values must then not be used, since a
// spot can refuse after they are written.
bool Light::sample(vec3f p, Random& rng, vec3f& wi, float& distance, vec3f& weight) const {
  if (kind == Ambient) return false;
  vec3f toCentre = position - p;
  float d2 = dot(toCentre, toCentre);
  float dc = std::sqrt(d2);
  if (dc <= 0.f) return false;
  vec3f axis = toCentre * (1.f / dc);
  if (radius2 > 0.f && dc > radius) { // (a radius whose square is 0 in floats: a point)
    // Uniform in the cone of directions the sphere fills: radiance I/(πR²) over the cone's
    // solid angle Ω = 2π(1 - cos α), so weight = L·Ω.
    float sinA2 = radius2 / d2;
    float cosA = std::sqrt(std::max(0.f, 1.f - sinA2));
    // 1 - cos α without the cancellation: for a small or distant sphere 1 - cosA in floats
    // is a multiple of 6e-8, and the light's weight would jump with its distance.
    float oneMinusCos = sinA2 / (1.f + cosA);
    // z = cos θ = 1 - w; sin θ from w itself, 1 - z² = w (2 - w), without that cancellation too.
    const float w = rng.uniform() * oneMinusCos;
    float z = 1.f - w;
    float r = std::sqrt(w * (2.f - w));
    float cosPhi, sinPhi;
    cosSinOfTurn(rng.uniform(), cosPhi, sinPhi);
    vec3f t, b;
    orthonormalFrame(axis, t, b);
    wi = axis * z + t * (r * cosPhi) + b * (r * sinPhi); // a unit vector
    // distance to the sphere's surface along wi
    float tc = dot(toCentre, wi);
    // This is the square of half the chord that the ray cuts from the sphere. With the centre 5
    // away, radius 3 and wi along the axis, it is 25 - 16 = 9, so the distance is 5 - 3 = 2. At
    // the rim rounding can make it slightly negative, hence the max.
    float disc = tc * tc - (d2 - radius2);
    distance = tc - std::sqrt(std::max(0.f, disc));
    // Ω / (πR²) = 2 (1 - cos α) / R²
    weight = radiance * (2.f * oneMinusCos * invRadius2);
  } else {
    // A point inside the sphere also comes here and sees the light as a point at its centre. The
    // weight falls with the square of the distance: radiance 8 at distance 2 gives 2.
    wi = axis;
    distance = dc;
    weight = radiance / d2;
  }
  if (kind == Spot) {
    // Measured from the light's centre and not along the sampled wi, so the whole sphere gets one
    // falloff for a given p.
    float c = dot(-axis, direction);
    if (c <= cosOuter) return false;
    // A smooth step from 0 at the outer cone to 1 at the inner one: a quarter of the way in
    // cosine, f = 0.25, gives 0.156. The second test avoids dividing by zero when the penumbra is
    // 0 and the two cosines are equal.
    if (c < cosInner && cosInner > cosOuter) {
      float f = (c - cosOuter) / (cosInner - cosOuter);
      weight = weight * (f * f * (3.f - 2.f * f));
    }
  }
  return true;
}

// ---- geometry and model ---------------------------------------------------------------------

bool Geometry::commit() {
  // Everything is emptied first, so a commit that fails leaves no indices, and Model::commit skips
  // a geometry without them.
  positions.clear();
  normals.clear();
  texcoords.clear();
  indices.clear();
  material = getObject<Material>("material");
  Data* vertex = getObject<Data>("vertex");
  Data* index = getObject<Data>("index");
  if (!vertex || !index ||
      (vertex->type != OSP_FLOAT3 && vertex->type != OSP_FLOAT3A && vertex->type != OSP_FLOAT4) ||
      (index->type != OSP_INT3 && index->type != OSP_INT)) {
    reportError(OSP_INVALID_ARGUMENT, "triangles: missing or unusable vertex or index data");
    return false;
  }
  size_t stride = vertex->type == OSP_FLOAT3 ? 3 : 4;
  size_t n = vertex->count;
  positions.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const float* f = vertex->floats() + i * stride;
    positions[i] = {f[0], f[1], f[2]};
  }
  // Normals and texture coordinates are optional. Unusable ones are reported and left empty, but
  // the commit goes on, so a filled array has exactly one entry per vertex.
  if (Data* nd = getObject<Data>("vertex.normal")) {
    size_t ns = nd->type == OSP_FLOAT3 ? 3 : (nd->type == OSP_FLOAT3A || nd->type == OSP_FLOAT4) ? 4 : 0;
    if (ns && nd->count == n) {
      normals.resize(n);
      for (size_t i = 0; i < n; ++i) {
        const float* f = nd->floats() + i * ns;
        normals[i] = {f[0], f[1], f[2]};
      }
    } else {
      reportError(OSP_INVALID_ARGUMENT, "triangles: vertex.normal count differs from vertex count");
    }
  }
  if (Data* td = getObject<Data>("vertex.texcoord")) {
    if (td->type == OSP_FLOAT2 && td->count == n) {
      texcoords.resize(n);
      std::memcpy(texcoords.data(), td->bytes.data(), n * sizeof(vec2f));
    } else {
      reportError(OSP_INVALID_ARGUMENT, "triangles: vertex.texcoord count differs from vertex count");
    }
  }
  // A flat list of integers is cut to whole triangles: 8 indices give 6, that is two triangles.
  size_t ni = index->type == OSP_INT3 ? index->count * 3 : index->count / 3 * 3;
  indices.assign(index->ints(), index->ints() + ni);
  // These indices are handed to Embree as unsigned numbers and used to reach the vertices, so they
  // must lie in 0..n-1. One bad index empties the whole mesh and not just its triangle.
  for (int32_t k : indices)
    if (k < 0 || size_t(k) >= n) {
      indices.clear();
      reportError(OSP_INVALID_ARGUMENT, "triangles: index out of range");
      return false;
    }
  return true;
}

Model::~Model() {
  if (scene) rtcReleaseScene(scene);
  for (Geometry* g : geometries) release(g);
}

// Builds the scene anew from what the geometries hold at this moment. A geometry must be committed
// before its model, and a later change to it shows up after both are committed again.
bool Model::commit() {
  if (scene) rtcReleaseScene(scene);
  scene = nullptr;
  byId.clear();
  RTCDevice device = ensureEmbree();
  if (!device) return false;
  scene = rtcNewScene(device);
  if (getInt("robustMode", 0)) rtcSetSceneFlags(scene, RTC_SCENE_FLAG_ROBUST);
  for (Geometry* g : geometries) {
    size_t nt = g->indices.size() / 3;
    if (!nt) continue;
    RTCGeometry rg = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree allocates and owns these buffers and the arrays are copied in, so a later
    // Geometry::commit cannot disturb a scene that is already built.
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(rg, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), g->positions.size()));
    auto* ix = static_cast<uint32_t*>(
        rtcSetNewGeometryBuffer(rg, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(uint32_t), nt));
    if (!v || !ix) {
      rtcReleaseGeometry(rg);
      reportError(OSP_OUT_OF_MEMORY, "model: geometry buffers cannot be made");
      continue;
    }
    std::memcpy(v, g->positions.data(), g->positions.size() * sizeof(vec3f));
    std::memcpy(ix, g->indices.data(), nt * 3 * sizeof(uint32_t));
    rtcCommitGeometry(rg);
    unsigned id = rtcAttachGeometry(scene, rg);
    // The attached geometry is kept alive by the scene's own reference; without this release it
    // would outlive the scene.
    rtcReleaseGeometry(rg);
    // Maps Embree's geometry id back to the Geometry. It is not the position in `geometries`,
    // because skipped ones get no id: with an empty second of three, the first and third take ids
    // 0 and 1. The pointers are not counted here; `geometries` holds the references.
    if (byId.size() <= id) byId.resize(id + 1, nullptr);
    byId[id] = g;
  }
  rtcCommitScene(scene);
  return true;
}

// ---- cameras --------------------------------------------------------------------------------

bool Camera::commit() {
  pos = getVec3("pos", {0.f, 0.f, 0.f});
  dir = normalize(getVec3("dir", {0.f, 0.f, -1.f}));
  up = normalize(getVec3("up", {0.f, 1.f, 0.f}));
  aspect = getFloat("aspect", 1.f);
  // Written as a negation so that NaN is replaced as well as zero and negative values.
  if (!(aspect > 0.f)) aspect = 1.f;
  fovy = getFloat("fovy", 60.f);
  nearClip = std::max(0.f, getFloat("nearClip", 1e-6f));
  height = getFloat("height", 1.f);
  architectural = getInt("architectural", 0) != 0;
  unproject = false;
  // A given inverse matrix takes over ray generation in ray(), but just when it is 16 finite
  // floats and the camera is not panoramic. Otherwise the ordinary parameters below decide.
  if (const Data* m = getObject<Data>("clipInverse");
      m && kind != Panoramic && m->type == OSP_FLOAT && m->count == 16 && m->bytes.size() >= 16 * sizeof(float)) {
    unproject = true;
    for (int i = 0; i < 16; ++i) {
      clipInverse[i] = m->floats()[i];
      unproject = unproject && std::isfinite(clipInverse[i]);
    }
  }
  vec3f right = normalize(cross(dir, up));
  // When "dir" is parallel to "up" the cross product vanishes, so another axis is used. Looking
  // straight down, |dir.y| is 1, the x axis is taken and right becomes (0, 0, 1).
  if (length(right) == 0.f) right = normalize(cross(dir, std::fabs(dir.y) < 0.9f ? vec3f{0, 1, 0} : vec3f{1, 0, 0}));
  vec3f trueUp = cross(right, dir);
  if (kind == Perspective) {
    // The height of the image plane at distance 1: a fovy of 60 gives 2 tan 30° = 1.155, and an
    // aspect of 2 makes the width 2.309.
    float sy = 2.f * std::tan(fovy * 0.5f * kPi / 180.f);
    du = right * (sy * aspect);
    // The architectural camera keeps its image plane parallel to "up", so that vertical lines
    // stay vertical: the plane still passes through pos + dir.
    vec3f v = architectural ? normalize(up - right * dot(up, right)) : trueUp;
    dv = v * sy;
    // An offset from the eye to the corner s = t = 0, so that s = t = 0.5 gives "dir" again. In
    // the orthographic case below, dir00 is instead a point in space, with pos included.
    dir00 = dir - du * 0.5f - dv * 0.5f;
  } else if (kind == Orthographic) {
    du = right * (height * aspect);
    dv = trueUp * height;
    dir00 = pos - du * 0.5f - dv * 0.5f;
  } else {
    du = right;
    dv = trueUp;
  }
  return true;
}

// Turns a position on the image, with s and t running over 0..1, into a ray with unit direction.
// It uses what commit() prepared, so the camera must be committed after its parameters change.
void Camera::ray(float s, float t, vec3f& origin, vec3f& direction, float& tnear) const {
  tnear = nearClip;
  if (unproject) {
    const double x = 2.0 * s - 1.0, y = 2.0 * t - 1.0;
    const double* m = clipInverse;
    double nearPoint[3], midPoint[3];
    // The matrix is stored by columns. The pixel is taken back to space at clip depth -1, the near
    // plane, and at depth 0, whose term drops out; the ray runs from the first point through the
    // second. These are the divisors w of the two points.
    const double wn = x * m[3] + y * m[7] - m[11] + m[15], wm = x * m[3] + y * m[7] + m[15];
    for (int i = 0; i < 3; ++i) {
      const double base = x * m[i] + y * m[4 + i] + m[12 + i];
      nearPoint[i] = (base - m[8 + i]) / wn;
      midPoint[i] = base / wm;
    }
    origin = {float(nearPoint[0]), float(nearPoint[1]), float(nearPoint[2])};
    direction = normalize(vec3f{float(midPoint[0] - nearPoint[0]), float(midPoint[1] - nearPoint[1]),
                                float(midPoint[2] - nearPoint[2])});
    // The origin already lies on the near plane, so adding nearClip would clip twice.
    tnear = 0.f;
    // A divisor of 0 above gives infinities or NaN, which end up here and send the pixel to the
    // ordinary ray below.
    bool finite = length(direction) > 0.f;
    for (float v : {origin.x, origin.y, origin.z, direction.x, direction.y, direction.z})
      finite = finite && std::isfinite(v);
    if (finite)
      return;
    tnear = nearClip; // a matrix that maps this pixel nowhere: the camera's own ray
  }
  if (kind == Perspective) {
    origin = pos;
    direction = normalize(dir00 + du * s + dv * t);
  } else if (kind == Orthographic) {
    origin = dir00 + du * s + dv * t;
    direction = dir;
  } else {
    // Equirectangular: longitude 2π(s - ½) from "dir" towards the right, latitude π(t - ½).
    float phi = 2.f * kPi * (s - 0.5f), theta = kPi * (t - 0.5f);
    origin = pos;
    // For example s = 0.75, t = 0.5 looks along du, directly to the right, and t = 1 looks along
    // dv, straight up.
    direction = normalize((dir * std::cos(phi) + du * std::sin(phi)) * std::cos(theta) + dv * std::sin(theta));
  }
}

// ---- tone mapper ----------------------------------------------------------------------------

bool PixelOp::commit() {
  contrast = getFloat("contrast", 1.6773f);
  shoulder = getFloat("shoulder", 0.9714f);
  midIn = getFloat("midIn", 0.18f);
  midOut = getFloat("midOut", 0.18f);
  hdrMax = getFloat("hdrMax", 11.0785f);
  aces = getInt("acesColor", 1) != 0;
  // The filmic curve f(x) = x^a / ((x^a)^d·b + c), with a = contrast and d = shoulder, whose b and
  // c make f(midIn) = midOut and f(hdrMax) = 1.
  double a = contrast, d = shoulder;
  double mi = std::pow(double(midIn), a), hm = std::pow(double(hdrMax), a);
  double mid = std::pow(mi, d), hmd = std::pow(hm, d);
  // The two conditions are linear in b and c; subtracting one from the other leaves b times this
  // value. It is 0 when midIn equals hdrMax or when midOut is 0, and then no curve fits.
  double den = (hmd - mid) * midOut;
  if (den == 0.0 || !std::isfinite(den)) {
    reportError(OSP_INVALID_ARGUMENT, "tonemapper: midIn and hdrMax give no curve");
    // These values keep curve() usable after a refused commit: its divisor stays positive for
    // positive input.
    b = 1.f;
    c = 0.f;
    return false;
  }
  b = float((hm * midOut - mi) / den);
  c = float((hmd * mi - hm * mid * midOut) / den);
  return true;
}

float PixelOp::curve(float x) const {
  // The negated test also sends NaN to black, along with zero and negative input.
  if (!(x > 0.f)) return 0.f;
  float xa = std::pow(x, contrast);
  float den = std::pow(xa, shoulder) * b + c;
  // A divisor that is not positive has no meaningful quotient, so the value counts as full white.
  return den > 0.f ? xa / den : 1.f;
}

vec3f PixelOp::apply(vec3f col) const {
  if (!aces) return {curve(col.x), curve(col.y), curve(col.z)};
  // The fitted ACES input and output transforms around the per-channel curve.
  vec3f in{0.59719f * col.x + 0.35458f * col.y + 0.04823f * col.z,
           0.07600f * col.x + 0.90834f * col.y + 0.01566f * col.z,
           0.02840f * col.x + 0.13383f * col.y + 0.83777f * col.z};
  // The rows of both matrices add up to 1 within rounding, so a grey stays grey. The result can
  // leave 0..1: m = (0, 1, 0) gives a red of -0.53, which srgbEncode and srgbByte clamp.
  vec3f m{curve(in.x), curve(in.y), curve(in.z)};
  return {1.60475f * m.x - 0.53108f * m.y - 0.07367f * m.z,
          -0.10208f * m.x + 1.10813f * m.y - 0.00605f * m.z,
          -0.00327f * m.x - 0.07276f * m.y + 1.07602f * m.z};
}

float srgbEncode(float v) {
  v = std::clamp(v, 0.f, 1.f);
  return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.f / 2.4f) - 0.055f;
}

// The inverse of srgbEncode, but without its clamp; Texture::commit passes values in 0..1.
float srgbDecode(float v) {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

namespace {
// The byte of a value as srgbEncode rounds it, found without a power: `first[k]` is the smallest
// value whose byte is k or more, and `start` the byte at the start of each range of values that
// share their 16 high bits (a 128th of an octave, in which the byte grows by one at most).
struct SrgbByteTable {
  static uint8_t exact(float v) { return uint8_t(srgbEncode(v) * 255.f + 0.5f); }
  static float fromBits(uint32_t b) {
    float v;
    std::memcpy(&v, &b, 4);
    return v;
  }
  static constexpr uint32_t kOne = 0x3F800000u; // 1.0f
  SrgbByteTable() {
    first[0] = 0.f;
    for (int k = 1; k < 256; ++k) {
      uint32_t lo = 0, hi = kOne; // exact(lo) < k <= exact(hi)
      // Halves the range of bit patterns, not of values: positive floats sort in the same order as
      // their bits. About 30 steps find the exact first float for a byte.
      while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        (exact(fromBits(mid)) >= k ? hi : lo) = mid;
      }
      first[k] = fromBits(hi);
    }
    // Lets srgbByte read first[b + 1] for b = 255 too: no finite value reaches it, so the byte
    // cannot wrap to 0.
    first[256] = INFINITY; // no byte past 255
    for (uint32_t b = 0; b <= kOne >> 16; ++b) start[b] = exact(fromBits(b << 16));
  }
  float first[257];
  uint8_t start[(kOne >> 16) + 1];
};
// Filled during static initialisation, so srgbByte must not be called from another file's static
// initialiser, which may run earlier.
const SrgbByteTable srgbByteTable;
} // namespace

uint8_t srgbByte(float v) {
  // NaN fails this test as well and gives 0. Together with the next test it keeps the value inside
  // 0..1, and so the table index inside `start`.
  if (!(v > 0.f)) return 0;
  if (v >= 1.f) return 255;
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  // One step at most within a range of 16 high bits: one comparison, without a branch.
  const unsigned b = srgbByteTable.start[bits >> 16];
  // For v = 0.5 the high bits are 0x3F00 and the range starts at byte 188; 0.5 lies below
  // first[189], so the comparison adds 0.
  return uint8_t(b + (v >= srgbByteTable.first[b + 1]));
}

} // namespace osp

// ---- the calls ------------------------------------------------------------------------------

using namespace osp;

namespace {

// Returns null after reporting when memory runs out, so callers test the pointer before they set
// fields.
template <class T> T* create() {
  T* t = new (std::nothrow) T();
  if (!t) reportError(OSP_OUT_OF_MEMORY, "out of memory");
  return t;
}

// Returns null so that a creating call can report and leave in one statement.
OSPObject unknownType(const char* what, const char* type) {
  reportError(OSP_INVALID_ARGUMENT, std::string("unknown ") + what + " type '" + (type ? type : "") + "'");
  return nullptr;
}

bool is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

// The parameter may carry a reference taken by objectParam. A refused call has to give it back
// here, or the object would never be freed.
void setParam(OSPObject object, const char* name, Param p) {
  if (!object || !name) {
    release(p.object);
    reportError(OSP_INVALID_ARGUMENT, "parameter on a null object");
    return;
  }
  object->setParam(name, std::move(p));
}

} // namespace

int ospLoadModule(const char* name) { return is(name, "ispc") ? 0 : OSP_INVALID_ARGUMENT; }

OSPDevice ospNewDevice(const char* type) {
  if (!is(type, "default")) return nullptr;
  return create<Device>();
}

void ospDeviceSetErrorFunc(OSPDevice device, OSPErrorFunc func) {
  if (auto* d = dynamic_cast<Device*>(device)) d->errorFunc = func;
}
void ospDeviceSetStatusFunc(OSPDevice device, OSPStatusFunc func) {
  if (auto* d = dynamic_cast<Device*>(device)) d->statusFunc = func;
}
// Anything that is not a device, null included, gives OSP_INVALID_OPERATION.
OSPError ospDeviceGetLastErrorCode(OSPDevice device) {
  std::lock_guard<std::mutex> lock(errorMutex());
  auto* d = dynamic_cast<Device*>(device);
  return d ? d->lastError : OSP_INVALID_OPERATION;
}
// The pointer leads into the device's own string: it is good until the next error replaces the
// message or the device goes away, so copy the text to keep it.
const char* ospDeviceGetLastErrorMsg(OSPDevice device) {
  auto* d = dynamic_cast<Device*>(device);
  return d ? d->lastMessage.c_str() : "";
}
void ospDeviceSet1i(OSPDevice device, const char* name, int value) { ospSet1i(device, name, value); }
void ospDeviceSetString(OSPDevice device, const char* name, const char* value) {
  ospSetString(device, name, value);
}
// The thread count becomes a setting of the whole process, read by RenderThreads, whichever device
// is committed. A negative number becomes 0, the default.
void ospDeviceCommit(OSPDevice device) {
  if (!device) return;
  g_numThreads.store(std::clamp(device->getInt("numThreads", 0), 0, 1024));
  reportStatus("device committed");
}
void ospSetCurrentDevice(OSPDevice device) {
  auto* d = dynamic_cast<Device*>(device);
  std::lock_guard<std::mutex> lock(errorMutex());
  // Retained before the old device is released: if both are the same and this was its last
  // reference, the other order would delete it.
  if (d) retain(d);
  release(currentDevice());
  currentDevice() = d;
}
OSPDevice ospGetCurrentDevice() { return currentDevice(); }

// Not final: the next Model::commit creates a new Embree device through ensureEmbree.
void ospShutdown() {
  ospSetCurrentDevice(nullptr);
  if (embreeDevice()) rtcReleaseDevice(embreeDevice()); // scenes still alive hold their own reference
  embreeDevice() = nullptr;
}

OSPModel ospNewModel() { return create<Model>(); }

// The geometry enters the scene at the model's next commit. Adding it twice gives two entries,
// each with its own reference.
void ospAddGeometry(OSPModel model, OSPGeometry geometry) {
  auto* m = dynamic_cast<Model*>(model);
  auto* g = dynamic_cast<Geometry*>(geometry);
  if (!m || !g) {
    reportError(OSP_INVALID_ARGUMENT, "ospAddGeometry: not a model and a geometry");
    return;
  }
  retain(g);
  m->geometries.push_back(g);
}

OSPCamera ospNewCamera(const char* type) {
  Camera::Kind k;
  if (is(type, "perspective")) k = Camera::Perspective;
  else if (is(type, "orthographic")) k = Camera::Orthographic;
  else if (is(type, "panoramic")) k = Camera::Panoramic;
  else return unknownType("camera", type);
  Camera* c = create<Camera>();
  if (c) c->kind = k;
  return c;
}

OSPGeometry ospNewGeometry(const char* type) {
  if (!is(type, "triangles")) return unknownType("geometry", type);
  return create<Geometry>();
}

// "ThinGlass" is accepted for the path tracer alone; asking for it with "scivis" reports an
// unknown material.
OSPMaterial ospNewMaterial2(const char* rendererType, const char* materialType) {
  if (!is(rendererType, "pathtracer") && !is(rendererType, "scivis"))
    return unknownType("renderer for a material", rendererType);
  Material::Kind k;
  if (is(materialType, "OBJMaterial")) k = Material::Obj;
  else if (is(materialType, "ThinGlass") && is(rendererType, "pathtracer")) k = Material::ThinGlass;
  else return unknownType("material", materialType);
  Material* m = create<Material>();
  if (m) m->kind = k;
  return m;
}

OSPLight ospNewLight3(const char* type) {
  Light::Kind k;
  if (is(type, "ambient")) k = Light::Ambient;
  else if (is(type, "sphere")) k = Light::Sphere;
  else if (is(type, "spot")) k = Light::Spot;
  else return unknownType("light", type);
  Light* l = create<Light>();
  if (l) l->kind = k;
  return l;
}

OSPTexture ospNewTexture(const char* type) {
  if (!is(type, "texture2d")) return unknownType("texture", type);
  return create<Texture>();
}

// The items are copied, so the caller may free the source after the call. For object arrays the
// pointers are copied and each object gains a reference.
OSPData ospNewData(size_t numItems, OSPDataType type, const void* source, uint32_t) {
  size_t item = Data::itemSize(type);
  // Limits the total to 2^40 bytes, written as a division so that numItems * item below cannot
  // overflow. A null source is accepted for zero items.
  if (!item || (numItems && !source) || numItems > (size_t(1) << 40) / item) {
    reportError(OSP_INVALID_ARGUMENT, "ospNewData: unknown type, no source or too many items");
    return nullptr;
  }
  Data* d = create<Data>();
  if (!d) return nullptr;
  d->type = type;
  d->count = numItems;
  if (type == OSP_OBJECT || type == OSP_LIGHT) {
    auto* objects = static_cast<Object* const*>(source);
    d->objects.assign(objects, objects + numItems);
    for (Object* o : d->objects) retain(o);
  } else {
    try {
      d->bytes.resize(numItems * item);
    } catch (const std::bad_alloc&) {
      release(d);
      reportError(OSP_OUT_OF_MEMORY, "ospNewData: out of memory");
      return nullptr;
    }
    if (numItems) std::memcpy(d->bytes.data(), source, numItems * item);
  }
  return d;
}

OSPFrameBuffer ospNewFrameBuffer(const osp::vec2i& size, OSPFrameBufferFormat format, uint32_t channels) {
  if (size.x <= 0 || size.y <= 0 || size.x > 16384 || size.y > 16384 ||
      (format != OSP_FB_RGBA8 && format != OSP_FB_SRGBA && format != OSP_FB_RGBA32F)) {
    reportError(OSP_INVALID_ARGUMENT, "ospNewFrameBuffer: size or format unusable");
    return nullptr;
  }
  FrameBuffer* f = create<FrameBuffer>();
  if (!f) return nullptr;
  f->width = size.x;
  f->height = size.y;
  f->format = format;
  // Colour is kept whatever the caller asks for, since ospMapFrameBuffer hands out that channel.
  f->channels = channels | OSP_FB_COLOR;
  size_t n = size_t(size.x) * size.y;
  // A failed allocation is caught here, and releasing the half-made object frees the buffers it
  // already has.
  try {
    if (format == OSP_FB_RGBA32F) f->color32.assign(n, {0, 0, 0, 0});
    else f->color8.assign(n * 4, 0);
    f->accum.assign(n, {0, 0, 0, 0});
    if (channels & OSP_FB_VARIANCE) f->half.assign(n, {0, 0, 0, 0});
  } catch (const std::bad_alloc&) {
    release(f);
    reportError(OSP_OUT_OF_MEMORY, "ospNewFrameBuffer: out of memory");
    return nullptr;
  }
  return f;
}

OSPPixelOp ospNewPixelOp(const char* type) {
  if (!is(type, "tonemapper")) return unknownType("pixel operation", type);
  return create<PixelOp>();
}

OSPRenderer ospNewRenderer(const char* type) {
  Renderer::Kind k;
  if (is(type, "pathtracer")) k = Renderer::PathTracer;
  else if (is(type, "scivis")) k = Renderer::SciVis;
  else return unknownType("renderer", type);
  Renderer* r = create<Renderer>();
  if (r) r->kind = k;
  return r;
}

void ospSet1f(OSPObject o, const char* name, float v) {
  Param p;
  p.kind = Param::Float;
  p.f[0] = v;
  setParam(o, name, p);
}
void ospSet1i(OSPObject o, const char* name, int v) {
  Param p;
  p.kind = Param::Int;
  p.i[0] = v;
  setParam(o, name, p);
}
void ospSet2i(OSPObject o, const char* name, int x, int y) {
  Param p;
  p.kind = Param::Vec2i;
  p.i[0] = x;
  p.i[1] = y;
  setParam(o, name, p);
}
void ospSet2f(OSPObject o, const char* name, float x, float y) {
  Param p;
  p.kind = Param::Vec2f;
  p.f[0] = x;
  p.f[1] = y;
  setParam(o, name, p);
}
void ospSet3f(OSPObject o, const char* name, float x, float y, float z) {
  Param p;
  p.kind = Param::Vec3f;
  p.f[0] = x;
  p.f[1] = y;
  p.f[2] = z;
  setParam(o, name, p);
}
void ospSet3fv(OSPObject o, const char* name, const float* xyz) { ospSet3f(o, name, xyz[0], xyz[1], xyz[2]); }
void ospSetVec2i(OSPObject o, const char* name, const osp::vec2i& v) { ospSet2i(o, name, v.x, v.y); }
void ospSetVec3f(OSPObject o, const char* name, const osp::vec3f& v) { ospSet3f(o, name, v.x, v.y, v.z); }
void ospSetString(OSPObject o, const char* name, const char* value) {
  Param p;
  p.kind = Param::String;
  p.s = value ? value : "";
  setParam(o, name, p);
}
// The parameter holds its own reference, so the caller may release its handle right after the
// call.
void ospSetObject(OSPObject o, const char* name, OSPObject value) { setParam(o, name, objectParam(value)); }
void ospSetData(OSPObject o, const char* name, OSPData data) { setParam(o, name, objectParam(data)); }
void ospSetMaterial(OSPGeometry g, OSPMaterial m) { setParam(g, "material", objectParam(m)); }
// A null operation, or an object of another type, removes the current one. As in
// ospSetCurrentDevice, retaining before releasing keeps an operation alive when it is set again.
void ospSetPixelOp(OSPFrameBuffer fb, OSPPixelOp op) {
  auto* f = dynamic_cast<FrameBuffer*>(fb);
  if (!f) {
    reportError(OSP_INVALID_ARGUMENT, "ospSetPixelOp: not a frame buffer");
    return;
  }
  auto* p = dynamic_cast<PixelOp*>(op);
  retain(p);
  release(f->pixelOp);
  f->pixelOp = p;
}

// Parameters take effect here and not when they are set. The result of commit() is not passed on;
// the caller learns of a failure through the error callback or the last error code.
void ospCommit(OSPObject object) {
  if (!object) {
    reportError(OSP_INVALID_ARGUMENT, "ospCommit: null object");
    return;
  }
  object->commit();
}

void ospRelease(OSPObject object) { release(object); }

float ospRenderFrame(OSPFrameBuffer frameBuffer, OSPRenderer renderer, uint32_t channels) {
  auto* f = dynamic_cast<FrameBuffer*>(frameBuffer);
  auto* r = dynamic_cast<Renderer*>(renderer);
  if (!f || !r) {
    reportError(OSP_INVALID_ARGUMENT, "ospRenderFrame: not a frame buffer and a renderer");
    return INFINITY;
  }
  return f->render(*r, channels);
}

const void* ospMapFrameBuffer(OSPFrameBuffer frameBuffer, OSPFrameBufferChannel channel) {
  auto* f = dynamic_cast<FrameBuffer*>(frameBuffer);
  if (!f || channel != OSP_FB_COLOR) return nullptr;
  // The mapping holds a reference, so the pixels stay in place even if the caller releases the
  // frame buffer meanwhile. Each successful map needs one ospUnmapFrameBuffer.
  retain(f);
  return f->format == OSP_FB_RGBA32F ? static_cast<const void*>(f->color32.data()) : f->color8.data();
}

void ospUnmapFrameBuffer(const void* mapped, OSPFrameBuffer frameBuffer) {
  // A null pointer means that the map was refused and took no reference, so there is none to give
  // back.
  if (mapped && frameBuffer) release(frameBuffer);
}

void ospFrameBufferClear(OSPFrameBuffer frameBuffer, uint32_t channels) {
  if (auto* f = dynamic_cast<FrameBuffer*>(frameBuffer)) f->clear(channels);
}

// Sets parameters without committing, so the caller must call ospCommit on the material
// afterwards.
void osp::FillObjMaterialTerms(OSPMaterial material, const float colour[3], float specular, float shininess,
                               float transmission, float reflection, OSPTexture texture) {
  float c[3] = {colour[0], colour[1], colour[2]};
  const float s = specular + reflection;
  const float top = std::max({c[0], c[1], c[2]});
  const float sum = s + top + transmission;
  // Scales the colour alone. Colour (1, 0.5, 0), specular 0.2, reflection 0.3 and transmission 0.5
  // make the sum 2 and the colour (0.5, 0.25, 0). In red, Kd + Ks + Tf is then 0.5 + 0.25 + 0.25 =
  // 1, so the surface returns no more light than it receives.
  if (sum > 1.f)
    for (float& v : c)
      v /= sum;
  ospSet3f(material, "Kd", c[0], c[1], c[2]);
  ospSet3f(material, "Ks", c[0] * s, c[1] * s, c[2] * s);
  // Reflection sharpens the highlight strongly: a shininess of 1 gives an exponent of 30 without
  // reflection and 1830 with a reflection of 0.5.
  ospSet1f(material, "Ns", shininess * (30.f + 3600.f * reflection));
  ospSet3f(material, "Tf", c[0] * transmission, c[1] * transmission, c[2] * transmission);
  ospSet1f(material, "d", 1.f - transmission);
  if (texture) {
    ospSetObject(material, "map_Kd", texture);
    ospSetObject(material, "map_Ks", texture);
  }
}
