// The engine's objects behind the handles of OspEngine.h: parameters, committed state, and the
// ray tracing the renderers share.
#pragma once

#include "OspEngine.h"

#include <embree3/rtcore.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace osp {

inline vec3f operator+(vec3f a, vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3f operator-(vec3f a, vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3f operator-(vec3f a) { return {-a.x, -a.y, -a.z}; }
inline vec3f operator*(vec3f a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline vec3f operator*(float s, vec3f a) { return a * s; }
inline vec3f operator*(vec3f a, vec3f b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline vec3f operator/(vec3f a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline vec3f& operator+=(vec3f& a, vec3f b) { return a = a + b; }
inline vec3f& operator*=(vec3f& a, vec3f b) { return a = a * b; }
inline float dot(vec3f a, vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3f cross(vec3f a, vec3f b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(vec3f a) { return std::sqrt(dot(a, a)); }
inline vec3f normalize(vec3f a) {
  float l = length(a);
  return l > 0.f ? a * (1.f / l) : vec3f{0.f, 0.f, 0.f};
}
// The cosine and sine of the angle 2π·u for u in [0, 1), within 1e-7, without a library call:
// the nearest quarter turn is taken off exactly (in turns), and the rest, at most π/4, goes
// through the Taylor series of sine to x⁹ and of cosine to x⁸.
inline void cosSinOfTurn(float u, float& c, float& s) {
  const float q = u * 4.f;
  const int k = int(q + 0.5f);
  const float x = (q - float(k)) * 1.57079632679f, x2 = x * x;
  const float sx = x * (1.f + x2 * (-1.f / 6 + x2 * (1.f / 120 + x2 * (-1.f / 5040 + x2 * (1.f / 362880)))));
  const float cx = 1.f + x2 * (-0.5f + x2 * (1.f / 24 + x2 * (-1.f / 720 + x2 * (1.f / 40320))));
  switch (k & 3) {
  case 0: c = cx, s = sx; break;
  case 1: c = -sx, s = cx; break;
  case 2: c = -cx, s = -sx; break;
  default: c = sx, s = -cx; break;
  }
}

// Two unit vectors t and b that make (t, b, n) a right-handed orthonormal frame about the unit
// vector n, without a square root (the frame of Frisvad, in the branch-free form of Duff et al.).
inline void orthonormalFrame(vec3f n, vec3f& t, vec3f& b) {
  const float sign = std::copysign(1.f, n.z);
  const float a = -1.f / (sign + n.z);
  const float c = n.x * n.y * a;
  t = {1.f + sign * n.x * n.x * a, sign * c, -sign * n.x};
  b = {c, sign + n.y * n.y * a, -n.y};
}
// std::fmax's answer (a NaN loses to a number) without its library call.
inline float fmaxInline(float a, float b) { return (a > b || b != b) ? a : b; }
inline float maxComponent(vec3f a) { return fmaxInline(a.x, fmaxInline(a.y, a.z)); }
inline float meanComponent(vec3f a) { return (a.x + a.y + a.z) / 3.f; }

// Small, fast generator for the samples of one pixel and frame (PCG32).
class Random {
public:
  Random(uint32_t x, uint32_t y, uint32_t frame) {
    state_ = (uint64_t(x) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(y) * 0xC2B2AE3D27D4EB4Full) ^
             (uint64_t(frame) * 0x165667B19E3779F9ull);
    next();
  }
  uint32_t next() {
    uint64_t old = state_;
    state_ = old * 6364136223846793005ull + 1442695040888963407ull;
    uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = uint32_t(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
  }
  float uniform() { return float(next() >> 8) * (1.f / 16777216.f); } // [0, 1)

private:
  uint64_t state_;
};

class Object;

struct Param {
  enum Kind { Int, Float, Vec2i, Vec2f, Vec3f, String, Obj } kind = Int;
  int i[2] = {0, 0};
  float f[3] = {0.f, 0.f, 0.f};
  std::string s;
  Object* object = nullptr; // held
};

void retain(Object* object);
void release(Object* object);

class Object {
public:
  virtual ~Object();
  // Reads the parameters into the object's own state; false (with the error reported) when the
  // parameters are unusable.
  virtual bool commit() { return true; }

  void setParam(const std::string& name, Param param);
  const Param* find(const std::string& name) const;
  float getFloat(const std::string& name, float fallback) const;
  int getInt(const std::string& name, int fallback) const;
  vec3f getVec3(const std::string& name, vec3f fallback) const; // a single float gives (f, f, f)
  vec2i getVec2i(const std::string& name, vec2i fallback) const;
  std::string getString(const std::string& name, const std::string& fallback) const;
  template <class T> T* getObject(const std::string& name) const {
    const Param* p = find(name);
    return p && p->kind == Param::Obj ? dynamic_cast<T*>(p->object) : nullptr;
  }

  std::atomic<int> references{1};

private:
  std::map<std::string, Param> params_;
};

// Reports a failed call: the current device's last error and its error function.
void reportError(OSPError code, const std::string& message);
void reportStatus(const std::string& message);

class Device : public Object {
public:
  OSPErrorFunc errorFunc = nullptr;
  OSPStatusFunc statusFunc = nullptr;
  OSPError lastError = OSP_NO_ERROR;
  std::string lastMessage;
};

class Data : public Object {
public:
  ~Data() override;
  OSPDataType type = OSP_UCHAR;
  size_t count = 0;
  std::vector<unsigned char> bytes;
  std::vector<Object*> objects; // OSP_OBJECT and OSP_LIGHT arrays, held
  static size_t itemSize(OSPDataType type);
  const float* floats() const { return reinterpret_cast<const float*>(bytes.data()); }
  const int32_t* ints() const { return reinterpret_cast<const int32_t*>(bytes.data()); }
};

class Texture : public Object {
public:
  bool commit() override;
  // (u, v) wraps around; v = 0 is row 0 of the data.
  vec4f sample(float u, float v) const;
  int width = 0, height = 0;
  bool nearest = false;
  std::vector<vec4f> texels; // linear
};

class Material : public Object {
public:
  enum Kind { Obj, ThinGlass } kind = Obj;
  bool commit() override;
  vec3f kd{0.8f, 0.8f, 0.8f}, ks{0.f, 0.f, 0.f}, tf{0.f, 0.f, 0.f};
  float ns = 10.f, d = 1.f;
  Texture* mapKd = nullptr;
  Texture* mapKs = nullptr;
  float eta = 1.5f, thickness = 1.f, attenuationDistance = 1.f;
  vec3f attenuationColor{1.f, 1.f, 1.f};
  Texture* mapAttenuation = nullptr;
};

class Light : public Object {
public:
  enum Kind { Ambient, Sphere, Spot } kind = Ambient;
  bool commit() override;
  vec3f radiance{1.f, 1.f, 1.f}; // ambient: radiance; sphere and spot: colour x intensity
  vec3f position{0.f, 0.f, 0.f}, direction{0.f, 0.f, 1.f};
  float radius = 0.f, radius2 = 0.f, invRadius2 = 0.f; // R, R² and 1/R² (0 for a point)
  float cosOuter = -1.f, cosInner = -1.f; // spot cone
  bool visible = true;
  // A point of the emitter seen from p: the direction to it, its distance and the radiance
  // arriving from it divided by the pdf of the choice (in solid angle). False when p sees no part.
  bool sample(vec3f p, Random& rng, vec3f& wi, float& distance, vec3f& weight) const;
};

class Geometry : public Object {
public:
  bool commit() override;
  std::vector<vec3f> positions, normals;
  std::vector<vec2f> texcoords;
  std::vector<int32_t> indices; // three a triangle
  Material* material = nullptr;
};

class Model : public Object {
public:
  ~Model() override;
  bool commit() override;
  std::vector<Geometry*> geometries; // held
  std::vector<Geometry*> byId;       // Embree geometry id -> geometry (committed)
  RTCScene scene = nullptr;
};

class Camera : public Object {
public:
  enum Kind { Perspective, Orthographic, Panoramic } kind = Perspective;
  bool commit() override;
  // The ray through screen point (s, t), (0, 0) lower left.
  void ray(float s, float t, vec3f& origin, vec3f& direction, float& tnear) const;
  vec3f pos{0.f, 0.f, 0.f}, dir{0.f, 0.f, -1.f}, up{0.f, 1.f, 0.f};
  float aspect = 1.f, fovy = 60.f, nearClip = 1e-6f, height = 1.f;
  bool architectural = false;
  vec3f du{}, dv{}, dir00{}; // precomputed image plane
  // "clipInverse" (16 floats, OpenGL's order): the inverse of a view's model-view × projection.
  // With it a perspective or orthographic camera shows exactly what that view shows, off-axis
  // and oblique projections included: each ray starts on the near plane, through the points of
  // normalised depth -1 and 0 under its pixel.
  bool unproject = false;
  double clipInverse[16] = {};
};

class PixelOp : public Object {
public:
  bool commit() override;
  vec3f apply(vec3f c) const;
  float curve(float x) const;
  float contrast = 1.6773f, shoulder = 0.9714f, midIn = 0.18f, midOut = 0.18f, hdrMax = 11.0785f;
  bool aces = true;
  float b = 1.f, c = 0.f;
};

// A camera ray and, once traced, what it met (Embree's answer).
struct PrimaryRay {
  RTCRayHit rh;
  vec3f org, dir;
  float s, t;
};

class Renderer : public Object {
public:
  enum Kind { PathTracer, SciVis } kind = PathTracer;
  bool commit() override;
  // One sample of the camera ray through (s, t): colour and alpha (1 where the ray hit).
  vec4f sample(float s, float t, Random& rng) const;
  // The camera ray through (s, t) made ready for tracePrimaries.
  void primaryRay(float s, float t, PrimaryRay& ray) const;
  // Whether a frame's camera rays go to Embree together (the path tracer with a model).
  bool tracesPrimaries() const { return kind == PathTracer && model && model->scene && camera; }
  // Traces n coherent camera rays together.
  void tracePrimaries(PrimaryRay* rays, int n) const;
  // The sample of a traced camera ray: the same as sample(ray.s, ray.t, rng) with the same rng.
  vec4f sampleFrom(const PrimaryRay& ray, Random& rng) const { return pathTrace(ray.s, ray.t, rng, &ray); }
  Model* model = nullptr;
  Camera* camera = nullptr;
  std::vector<Light*> lights;
  Texture* backplate = nullptr;
  float epsilon = 1e-6f, minContribution = 0.001f, maxContribution = INFINITY;
  int rouletteDepth = 5, spp = 1, aoSamples = 1;
  bool shadows = false, aoTransparency = false, oneSided = false;
  float aoDistance = 1e20f;
  vec3f bgColor{0.f, 0.f, 0.f};

private:
  vec4f pathTrace(float s, float t, Random& rng, const PrimaryRay* primary = nullptr) const;
  vec4f scivis(float s, float t, Random& rng) const;
};

class FrameBuffer : public Object {
public:
  float render(Renderer& renderer, uint32_t channels);
  void clear(uint32_t channels);
  int width = 0, height = 0;
  OSPFrameBufferFormat format = OSP_FB_SRGBA;
  uint32_t channels = OSP_FB_COLOR;
  PixelOp* pixelOp = nullptr; // held
  std::vector<uint8_t> color8;
  std::vector<vec4f> color32;
  std::vector<vec4f> accum, half; // sums of all frames and of every other frame
  std::vector<float> pixelError;  // the variance estimate's differences of the last frame
  int frames = 0;
  ~FrameBuffer() override;
};

// The threads a frame renders on: the committed device's "numThreads", else the default.
unsigned RenderThreads();

// Rays traced since the program started (intersections and occlusion tests), for the benchmark.
uint64_t RaysTraced();

// The linear value v in [0, 1] as an sRGB-encoded value in [0, 1], and back.
float srgbEncode(float v);
float srgbDecode(float v);
// uint8_t(srgbEncode(v) · 255 + 0.5) for v in [0, 1] (0 below and for NaN, 255 above), by table.
uint8_t srgbByte(float v);

} // namespace osp
