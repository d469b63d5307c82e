// Indirect light of the global-illumination tracer: ambient occlusion with colour bleeding,
// hemisphere sampling of the light other surfaces receive, and virtual point lights.
#include "EmbreeRT.h"
#include "TracerScene.h"

#include <algorithm>
#include <cmath>

namespace {

// Computes the light a surface point gets by way of other surfaces, and prepares the virtual
// lights one of the methods needs. The per-pixel methods take a shaded hit, send further rays
// through IntersectAndShade or Occlusion, and write one colour. Virtual lights work in two phases:
// BuildVirtualLights shoots rays from the page's lights, tests each landing point, merges
// neighbours and scales what is left; GatherVirtualLights then reads that list for a hit. The list
// must be complete before gathering starts, because building clears, grows and replaces it without
// a lock.
constexpr float kTiny = 1.1920929e-7f;
// One step of an 8-bit channel; colours, powers and transmitted shares at or below it are treated
// as nothing.
constexpr float kByte = 1.0f / 255.0f;
constexpr float kPi = 3.14159265358979f;

inline float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float Length(const float a[3]) { return std::sqrt(Dot(a, a)); }
// A zero vector stays zero instead of turning into NaN.
inline void Normalise(float a[3])
{
  const float l = Length(a);
  if (l > 0)
    for (int i = 0; i < 3; ++i)
      a[i] /= l;
}

// Needed before each trace: the context and the Embree ray have no initial values of their own in
// cRtRay. The weight starts at 1 and the record at null, so nothing is carried over from an
// earlier ray.
void StartRay(cRtRay &ray, const float origin[3], const float direction[3], float tnear, float tfar)
{
  rtcInitIntersectContext(&ray.context);
  ray.weight = 1;
  FillRayHit(ray.rh, origin, direction, tnear, tfar);
  ray.record = nullptr;
}

// Mirrors the 32 bits by swapping neighbours, then pairs, nibbles, bytes and halves. Divided by
// 2^32 the results spread evenly over 0..1 for any run of counters: 1 gives 0.5, 2 gives 0.25, 3
// gives 0.75.
uint32_t ReverseBits(uint32_t v)
{
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  return (v >> 16) | (v << 16);
}

// The per-thread stand-in of the C library's rand() (which takes a lock in glibc).
cMwcRandom &ThreadRandom()
{
  // Each thread starts from the same default seeds, and its state carries on from one call to the
  // next.
  thread_local cMwcRandom random;
  return random;
}

} // namespace

// Averages how far N rays around the shading normal get within the scene scale, mixing in the
// colour of what they meet. A weaker hit gets fewer rays: 144 rounds at weight 0.25 give 36.
void cEmbreeRT::AmbientOcclusion(const cRtRay &hit, cMwcRandom &random, float out[3])
{
  out[0] = out[1] = out[2] = 0;
  const int N = int(float(maxRounds) * hit.weight);
  // Fewer than two rays give black; this also keeps the divisions by N below away from zero.
  if (N < 2)
    return;
  const float S = sceneScale;
  float sum[3] = {0, 0, 0};
  for (int i = 0; i < N; ++i) {
    // Heights are the midpoints of N equal slices of the sphere, from near 1 down to near -1,
    // while the azimuth advances by a fixed angle. The random part shrinks with N, so it only
    // loosens the spiral.
    const float z = 1 - float(2 * i + 1) / float(N);
    const float az = 4.1123986f * float(i) + 12.919481f * random.Uniform() / float(N);
    const float rxy = std::sqrt(std::max(0.0f, 1 - z * z));
    // Twice the unit normal plus a unit vector keeps each direction within 30 degrees of the
    // normal, so none points below the shading plane.
    float d[3] = {2 * hit.ns[0] + rxy * std::cos(az), 2 * hit.ns[1] + rxy * std::sin(az), 2 * hit.ns[2] + z};
    Normalise(d);
    cRtRay ray;
    StartRay(ray, hit.hit, d, rayEpsilon, S);
    IntersectAndShade(ray, 10, random);
    float D = 1;
    if (ray.Hit()) {
      // E is the free distance along the ray. Behind a transparent surface the further distance
      // counts by the share F still transmitted. With S = 500, rayEpsilon = 1, glass of transmit
      // 0.5 at 100 and an opaque wall at 300, E = 100 + (300 - 101) * 0.5 = 199.5.
      float E = ray.rh.ray.tfar;
      if (ray.record->material.IsTransparent()) {
        float F = ray.record->material.GetTransmit();
        float last = ray.rh.ray.tfar;
        for (int k = 0; k < 8 && F > kByte; ++k) {
          // The origin stays the same and only the near limit moves past the last surface, so tfar
          // remains a distance from the hit point and can be subtracted directly.
          const float tnear = last + rayEpsilon;
          if (tnear >= S)
            break;
          cRtRay next;
          StartRay(next, hit.hit, d, tnear, S);
          IntersectAndShade(next, 10, random);
          if (!next.Hit()) {
            E += (S - tnear) * F;
            break;
          }
          E += (next.rh.ray.tfar - tnear) * F;
          if (!next.record->material.IsTransparent())
            break;
          F *= next.record->material.GetTransmit();
          last = next.rh.ray.tfar;
        }
      }
      D = std::min(E, S) / S;
    }
    // A ray that meets nothing has D = 1 and adds full white. At D = 0.25 a black surface adds
    // 0.25 * 0.5 = 0.125, and a white one adds 0.5.
    const float root = std::sqrt(D);
    for (int c = 0; c < 3; ++c)
      sum[c] += (ray.colour[c] * (1 - D) + D) * root;
  }
  const cColor3D &m = hit.record->material;
  // Transmitting and reflecting materials get a smaller share of this light.
  const float k = indirectFactor / ((1 + m.GetTransmit() + m.GetReflect()) * float(N));
  for (int c = 0; c < 3; ++c)
    out[c] = sum[c] * k * hit.colour[c];
}

// Light arriving straight from the page's lights at a point found by a sampling ray. The angle to
// the normal only rejects lights behind the surface and does not scale the rest. The sum is
// multiplied by the length of the surface colour, not by the colour itself.
void cEmbreeRT::DirectLightAt(const cRtRay &hit, float out[3])
{
  out[0] = out[1] = out[2] = 0;
  float sum[3] = {0, 0, 0};
  for (const cLight &l : lights) {
    float L[3] = {l.position[0] - hit.hit[0], l.position[1] - hit.hit[1], l.position[2] - hit.hit[2]};
    const float d2 = Dot(L, L);
    float h = 1 / (0.1f * attenuationA * d2 + 1);
    // Drops a light too weak to matter before an occlusion ray is spent on it; the test is
    // repeated after the directional falloff.
    if (h < 1.53787e-5f)
      continue;
    const float d = std::sqrt(d2);
    // Closer than the ray offset there is no room for an occlusion ray, and the division by d
    // could reach zero.
    if (d < rayEpsilon)
      continue;
    for (float &c : L)
      c /= d;
    if (Dot(L, hit.ns) < kTiny)
      continue;
    // The direction of such a light points back towards its source, like L. Its strength falls
    // with the square root of the cosine: 0.25 leaves half.
    if (l.flags & 2) {
      const float c = Dot(L, l.direction);
      if (!(c > 0))
        continue;
      h *= std::sqrt(c);
      if (h < 1.53787e-5f)
        continue;
    }
    const float w = h * Occlusion(hit.hit, L, rayEpsilon, d);
    for (int c = 0; c < 3; ++c)
      sum[c] += w * l.colour[c];
  }
  const float length = Length(hit.colour);
  for (int c = 0; c < 3; ++c)
    out[c] = sum[c] * length;
}

// Sends N cosine-distributed rays over the hemisphere of the geometric normal and adds up the
// direct light at the points they reach, plus a constant ambient part scaled by the mean free
// distance.
void cEmbreeRT::AmbientSampling(const cRtRay &hit, cMwcRandom &random, float out[3])
{
  out[0] = out[1] = out[2] = 0;
  const int N = int(float(maxRounds) * hit.weight);
  if (N < 3)
    return;
  const float S = sceneScale;
  const RTCRay &r = hit.rh.ray;
  const float dir[3] = {r.dir_x, r.dir_y, r.dir_z};
  // Steps back along the incoming ray so that the samples start clear of the surface.
  const float start[3] = {hit.hit[0] - 4 * rayEpsilon * dir[0], hit.hit[1] - 4 * rayEpsilon * dir[1],
                          hit.hit[2] - 4 * rayEpsilon * dir[2]};
  const float dn = Dot(dir, hit.ns);
  const float R[3] = {dir[0] - 2 * dn * hit.ns[0], dir[1] - 2 * dn * hit.ns[1], dir[2] - 2 * dn * hit.ns[2]};
  const float *n = hit.ng;
  // Crossing the normal with the axis of its smallest component keeps the product well away from
  // zero, so b1 can be normalised for any unit normal.
  const int axis = std::fabs(n[0]) <= std::fabs(n[1]) && std::fabs(n[0]) <= std::fabs(n[2]) ? 0
                   : std::fabs(n[1]) <= std::fabs(n[2])                                     ? 1
                                                                                            : 2;
  float e[3] = {0, 0, 0};
  e[axis] = 1;
  float b1[3] = {n[1] * e[2] - n[2] * e[1], n[2] * e[0] - n[0] * e[2], n[0] * e[1] - n[1] * e[0]};
  Normalise(b1);
  float b2[3] = {n[1] * b1[2] - n[2] * b1[1], n[2] * b1[0] - n[0] * b1[2], n[0] * b1[1] - n[1] * b1[0]};
  Normalise(b2);
  float incoming[3] = {0, 0, 0};
  float distance = 0;
  for (int i = 0; i < N; ++i) {
    const float jitter = random.Uniform();
    // Taking the squared sine evenly over 0..1 gives the cosine distribution. With N = 4, i = 1
    // and jitter 0.5 it is 0.375, so the cosine is about 0.79. The limit of 1 keeps rounding from
    // putting a negative number under the root.
    const float sin2 = std::min(1.0f, (float(i) + jitter) / float(N)); // within stratum i
    const float cosT = std::sqrt(1 - sin2), sinT = std::sqrt(sin2);
    const float az = 2 * kPi * (float(double(ReverseBits(uint32_t(i))) / 4294967296.0) + jitter);
    float d[3];
    for (int c = 0; c < 3; ++c)
      d[c] = cosT * n[c] + sinT * std::cos(az) * b1[c] + sinT * std::sin(az) * b2[c];
    cRtRay ray;
    StartRay(ray, start, d, rayEpsilon, 1e32f);
    IntersectAndShade(ray, 99, random);
    float in[3];
    if (!ray.Hit()) {
      std::copy(ray.colour, ray.colour + 3, in);
      distance += S;
    } else {
      DirectLightAt(ray, in);
      distance += std::min(S, ray.rh.ray.tfar);
      // Light found near the mirror direction R counts a second time, tinted by the surface it
      // comes from; this gives the sampled light a glossy part.
      const float m = Dot(d, R);
      if (m > 0)
        for (int c = 0; c < 3; ++c)
          incoming[c] += ray.colour[c] * in[c] * m;
    }
    for (int c = 0; c < 3; ++c)
      incoming[c] += in[c];
  }
  const cColor3D &mat = hit.record->material;
  const float k = 1.0f / (float(N) * (1 + mat.GetReflect() + mat.GetTransmit()));
  for (int c = 0; c < 3; ++c) {
    const float col = hit.colour[c];
    // The free share distance / (N * S) is 1 when no ray meets anything nearer than S, and then
    // the ambient part has its full strength.
    out[c] = (col * (distance / (float(N) * S)) * ambientIntensity + incoming[c]) * col * k;
  }
}

void cEmbreeRT::GatherVirtualLights(const cRtRay &hit, float out[3])
{
  out[0] = out[1] = out[2] = 0;
  const uint32_t packed = PackedNormal(hit.ns);
  const cColor3D &m = hit.record->material;
  const RTCRay &r = hit.rh.ray;
  const float dir[3] = {r.dir_x, r.dir_y, r.dir_z};
  float diffuse[3] = {0, 0, 0}, spec[3] = {0, 0, 0};
  for (const VirtualLight &vl : virtualLights) {
    // Two surfaces with the same normal cannot face each other, so this integer comparison rejects
    // the pair before the vector work.
    if (vl.packedNormal == packed)
      continue;
    float v[3] = {vl.position[0] - hit.hit[0], vl.position[1] - hit.hit[1], vl.position[2] - hit.hit[2]};
    // Each side must lie in front of the other. As v is not zero once this passes, the division by
    // its length is valid.
    if (!(Dot(v, hit.ns) > kByte) || !(-Dot(v, vl.normal) > kByte))
      continue;
    const float len = Length(v);
    const float l[3] = {v[0] / len, v[1] / len, v[2] / len};
    const float w = Occlusion(hit.hit, l, rayEpsilon, len);
    if (!(w > 0))
      continue;
    // Only the cosine at the virtual light weakens it; neither distance nor the angle at the
    // receiving surface enters.
    const float k = w * (-Dot(v, vl.normal) / len);
    float h[3] = {l[0] - dir[0], l[1] - dir[1], l[2] - dir[2]};
    Normalise(h);
    const float s = m.GetSpecular() * w * std::pow(std::max(0.0f, Dot(h, hit.ns)), 50 * m.GetShininessSquared());
    for (int c = 0; c < 3; ++c) {
      diffuse[c] += k * vl.power[c];
      spec[c] += s * vl.power[c];
    }
  }
  // A metal tints its highlight with its own colour and leaves the diffuse part untinted; other
  // materials do the reverse.
  for (int c = 0; c < 3; ++c)
    out[c] = m.IsMetal() ? diffuse[c] + spec[c] * hit.colour[c] : diffuse[c] * hit.colour[c] + spec[c];
}

// Tells whether a virtual light can matter to the picture: its position sees the view point, or
// some point it reaches does. It stops at the first success, so a useless light costs the most, up
// to 100 traces and their occlusion tests.
bool cEmbreeRT::IsVirtualLightUseful(const VirtualLight &vl, const float view[3])
{
  if (Length(vl.power) <= kByte)
    return false;
  auto freeTowards = [&](const float from[3]) {
    float d[3] = {view[0] - from[0], view[1] - from[1], view[2] - from[2]};
    const float len = Length(d);
    if (!(len > 0))
      return true;
    for (float &c : d)
      c /= len;
    return Occlusion(from, d, 0, len) > 0;
  };
  if (freeTowards(vl.position))
    return true;
  // A local generator, so these test rays do not advance the caller's sequence.
  cMwcRandom unused;
  for (int i = 0; i < 100; ++i) {
    const float z = 0.99f - 0.02f * float(i);
    const float az = 4.1123986f * float(i);
    const float rxy = std::sqrt(std::max(0.0f, 1 - z * z));
    float d[3] = {rxy * std::cos(az), rxy * std::sin(az), z};
    // Directions behind the surface are turned to its front, so all 100 rays are used.
    if (Dot(d, vl.normal) < 0)
      for (float &c : d)
        c = -c;
    cRtRay ray;
    StartRay(ray, vl.position, d, 0, 1e32f);
    IntersectAndShade(ray, 99, unused);
    if (!ray.Hit())
      continue;
    const float from[3] = {ray.hit[0] + rayEpsilon * ray.ng[0], ray.hit[1] + rayEpsilon * ray.ng[1],
                           ray.hit[2] + rayEpsilon * ray.ng[2]};
    if (freeTowards(from))
      return true;
  }
  return false;
}

// Lets each light absorb later ones lying close by in nearly the same plane. The first keeps its
// position and normal and takes over the power, so the sum per channel is unchanged.
void cEmbreeRT::MergeVirtualLights()
{
  const float S = sceneScale;
  for (size_t i = 0; i < virtualLights.size(); ++i) {
    VirtualLight &a = virtualLights[i];
    if (!(Length(a.power) > kTiny))
      continue;
    const float offset = Dot(a.normal, a.position);
    for (size_t j = i + 1; j < virtualLights.size(); ++j) {
      VirtualLight &b = virtualLights[j];
      if (!(Length(b.power) > kTiny))
        continue;
      // The normals' lines must agree within about 2 degrees. With a scene scale of 500 the plane
      // offsets must also differ by less than 10 and the positions by less than 50.
      if (std::fabs(Dot(a.normal, b.normal)) <= 0.99939084f)
        continue;
      if (std::fabs(Dot(b.normal, b.position) - offset) >= S * 0.02f)
        continue;
      const float d[3] = {a.position[0] - b.position[0], a.position[1] - b.position[1], a.position[2] - b.position[2]};
      if (Length(d) >= S * 0.1f)
        continue;
      for (int c = 0; c < 3; ++c) {
        a.power[c] += b.power[c];
        // Zero power marks the light as absorbed: later passes skip it and the copy below leaves
        // it out.
        b.power[c] = 0;
      }
    }
  }
  std::vector<VirtualLight> kept;
  for (VirtualLight &vl : virtualLights)
    if (Length(vl.power) > kTiny) {
      vl.packedNormal = PackedNormal(vl.normal);
      kept.push_back(vl);
    }
  virtualLights = std::move(kept);
}

void cEmbreeRT::BuildVirtualLights(float indirect)
{
  virtualLights.clear();
  if (lights.empty()) {
    Report("NO AMBIENT LIGHT - cancel");
    return;
  }
  std::vector<float> power(lights.size());
  float T = 0;
  for (size_t i = 0; i < lights.size(); ++i) {
    // A directional light lights half the space, so it counts half when the rays are shared out.
    power[i] = Length(lights[i].indirect) * ((lights[i].flags & 2) ? 0.5f : 1.0f);
    T += power[i];
  }
  if (!(T > 0) || !std::isfinite(T)) { // lights without power: nothing to shoot
    Report("NO AMBIENT LIGHT - cancel");
    return;
  }
  float eyeO[3], eyeD[3];
  CameraRay(float(width) / 2, float(height) / 2, eyeO, eyeD);
  const float view[3] = {eyeO[0] + eyeD[0], eyeO[1] + eyeD[1], eyeO[2] + eyeD[2]};
  cMwcRandom random;
  cMwcRandom &crt = ThreadRandom();
  float I = 0;
  int invisible = 0, rounds = 0;
  for (int round = 1; round <= 3; ++round) {
    ++rounds;
    for (size_t li = 0; li < lights.size(); ++li) {
      const cLight &light = lights[li];
      const float indirectLength = Length(light.indirect);
      if (!(indirectLength > 0))
        continue;
      // Shares 400 rays by power: lights of power 3 and 1 get 300 and 100, and a share below 1/400
      // gets none.
      const int s = int(400 * power[li] / T);
      for (int k = 0; k < s; ++k) {
        const float z = 1 - float(2 * k + 1) / float(s);
        const float az = 4.1123986f * float(k) + 12.919481f * random.Uniform() / float(s);
        const float rxy = std::sqrt(std::max(0.0f, 1 - z * z));
        float d[3] = {rxy * std::cos(az), rxy * std::sin(az), z};
        if (light.flags & 2) {
          // A unit sphere vector minus the unit direction gives rays on the shining side, denser
          // near its middle.
          for (int c = 0; c < 3; ++c)
            d[c] -= light.direction[c];
          Normalise(d);
        }
        cRtRay ray;
        StartRay(ray, light.position, d, 0.05f, 1e32f);
        IntersectAndShade(ray, 99, random);
        if (!ray.Hit() || !(Length(ray.colour) > kByte))
          continue;
        const float f = ray.record->material.GetSpecular();
        const float cl = Length(ray.colour);
        VirtualLight first;
        for (int c = 0; c < 3; ++c) {
          // The light's strength already lies in its number of rays, so only its hue is used here.
          // Specular surfaces send back less tinted light: colour (0.6, 0.3, 0.2) has length 0.7,
          // and with f = 0.2 red becomes 0.8 * 0.6 + 0.2 * 0.7 = 0.62.
          first.power[c] = ((1 - f) * ray.colour[c] + f * cl) * light.indirect[c] / indirectLength;
          first.position[c] = ray.hit[c] + rayEpsilon * ray.ng[c];
          first.normal[c] = ray.ns[c];
        }
        first.packedNormal = PackedNormal(first.normal);
        if (IsVirtualLightUseful(first, view))
          virtualLights.push_back(first);
        else
          ++invisible;
        // Rejected lights count too, so the power that never reaches the view lowers the final
        // scale instead of being handed to the others.
        I += Length(first.power);
        float product = cl;
        cRtRay from = ray;
        for (int bounce = 0; bounce < 3; ++bounce) {
          const float hz = 1 - 2 * crt.Rand15() / 32767.0f;
          const float haz = crt.Rand15() * 2 * kPi / 32767.0f;
          const float hr = std::sqrt(std::max(0.0f, 1 - hz * hz));
          float h[3] = {hr * std::cos(haz), hr * std::sin(haz), hz};
          if (Dot(h, from.ng) < 0)
            for (float &c : h)
              c = -c;
          float bd[3] = {0.1f * from.ns[0] + h[0], 0.1f * from.ns[1] + h[1], 0.1f * from.ns[2] + h[2]};
          Normalise(bd);
          cRtRay next;
          StartRay(next, from.hit, bd, rayEpsilon, 1e32f);
          IntersectAndShade(next, 99, random);
          if (!next.Hit())
            break;
          // The product of colour lengths along the path ends it once too little light would be
          // left.
          product *= Length(next.colour);
          if (product <= kByte)
            break;
          const float nf = next.record->material.GetSpecular();
          const float ncl = Length(next.colour);
          VirtualLight b;
          for (int c = 0; c < 3; ++c) {
            // Each bounce takes a third of the first landing's power, not of the previous
            // bounce's.
            b.power[c] = ((1 - nf) * next.colour[c] + nf * ncl) * first.power[c] / 3;
            b.position[c] = next.hit[c] + rayEpsilon * next.ng[c];
            b.normal[c] = next.ns[c];
          }
          b.packedNormal = PackedNormal(b.normal);
          if (IsVirtualLightUseful(b, view))
            virtualLights.push_back(b);
          else
            ++invisible;
          I += Length(b.power);
          from = next;
        }
      }
    }
    if (virtualLights.size() > 400)
      break;
  }
  MergeVirtualLights();
  if (!(I > 0) || !std::isfinite(I)) { // nothing lit: no virtual light rather than infinite power
    virtualLights.clear();
  } else {
    // Scales by the count after merging and the power shot before it: 99 lights, I = 300 and a
    // factor of 1 give 3000 / (100 * 300) = 0.1.
    const float k = indirect * 3000.0f / (float(virtualLights.size() + 1) * I);
    for (VirtualLight &vl : virtualLights)
      for (float &c : vl.power)
        c *= k;
  }
  Report("- %d invisibles lights", invisible);
  // 1600 per round is the upper count: 400 first rays, each with up to three bounces.
  Report("- %d virtual lights (from %d shoots)", int(virtualLights.size()), rounds * 1600);
  Report("- I map tot = %.4g", double(I));
}
