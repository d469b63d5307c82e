// The render engine's calls: devices, models, cameras, triangle geometries, materials, lights,
// textures, data arrays, frame buffers with accumulation and variance, the tone-mapping pixel
// operation and the two renderers ("pathtracer" and "scivis"), tracing rays with Embree 3.
//
// Objects are reference counted: every ospNew* call gives one reference to the caller, ospRelease
// gives it back, and an object set as a parameter of another (ospSetObject, ospSetData,
// ospSetMaterial, ospSetPixelOp, ospAddGeometry) is held by that object. Parameters take effect
// at ospCommit. A failed creation returns null and reports through the current device's error
// function and its last error code.
//
// Units and conventions (what the closed-form checks rely on):
// - Colours are linear and used channel by channel; the engine never reorders channels.
// - An "ambient" light of colour c and intensity k is radiance c·k arriving from every direction
//   (the environment of the path tracer, the ambient term of scivis).
// - A "sphere" light of colour c, intensity I (radiant intensity per unit colour) and radius R
//   is a uniform spherical emitter of radiance c·I/(πR²) (R = 0: a point); its irradiance on a
//   surface at distance d, angle θ, is c·I·cos θ/d² when the sphere lies wholly above the
//   surface. A "spot" light is the same emitter limited to the cone of half-angle
//   openingAngle/2 around "direction", fading out over the last penumbraAngle/2 degrees.
// - "OBJMaterial": Lambertian Kd (times map_Kd), Phong lobe Ks (times map_Ks) of exponent Ns,
//   opacity d with the transmitted part filtered by Tf. "ThinGlass": a thin slab of index eta;
//   the reflected part follows Schlick's Fresnel term, the transmitted part goes straight on,
//   attenuated by attenuationColor^(thickness/attenuationDistance).
// - Frame buffers hold row 0 at the bottom: pixel (x, y) samples the screen point
//   ((x + jitter)/width, (y + jitter)/height), (0, 0) the lower-left corner.
#pragma once

#include <cstddef>
#include <cstdint>

namespace osp {
// The most texels a "texture2d" holds (each kept as four floats: 1 GiB at the limit). A texture
// asking for more is refused at commit with an error, whatever its data holds.
inline constexpr uint64_t kMaxTextureTexels = uint64_t(1) << 26;

struct vec2i {
  int x, y;
};
struct vec2f {
  float x, y;
};
struct vec3f {
  float x, y, z;
};
struct vec4f {
  float x, y, z, w;
};
class Object;
} // namespace osp

using OSPObject = osp::Object*;
using OSPDevice = osp::Object*;
using OSPModel = osp::Object*;
using OSPCamera = osp::Object*;
using OSPGeometry = osp::Object*;
using OSPMaterial = osp::Object*;
using OSPLight = osp::Object*;
using OSPTexture = osp::Object*;
using OSPData = osp::Object*;
using OSPFrameBuffer = osp::Object*;
using OSPPixelOp = osp::Object*;
using OSPRenderer = osp::Object*;

enum OSPError {
  OSP_NO_ERROR = 0,
  OSP_UNKNOWN_ERROR = 1,
  OSP_INVALID_ARGUMENT = 2,
  OSP_INVALID_OPERATION = 3,
  OSP_OUT_OF_MEMORY = 4,
};

enum OSPDataType {
  OSP_OBJECT = 1,
  OSP_LIGHT,
  OSP_UCHAR,
  OSP_INT,
  OSP_INT2,
  OSP_INT3,
  OSP_FLOAT,
  OSP_FLOAT2,
  OSP_FLOAT3,
  OSP_FLOAT3A, // three floats and a fourth that is carried but not read
  OSP_FLOAT4,
};

enum OSPDataCreationFlags { OSP_DATA_SHARED_BUFFER = 1 }; // accepted; data is always copied

enum OSPFrameBufferFormat {
  OSP_FB_NONE = 0,
  OSP_FB_RGBA8 = 1,  // 8 bits a channel, linear
  OSP_FB_SRGBA = 2,  // 8 bits a channel, sRGB-encoded colour, linear alpha
  OSP_FB_RGBA32F = 3 // four floats
};

enum OSPFrameBufferChannel {
  OSP_FB_COLOR = 1,
  OSP_FB_DEPTH = 2,
  OSP_FB_ACCUM = 4,
  OSP_FB_VARIANCE = 8,
};

enum OSPTextureFormat { OSP_TEXTURE_RGBA8 = 0, OSP_TEXTURE_SRGBA = 6 };
enum OSPTextureFlags { OSP_TEXTURE_FILTER_BILINEAR = 0, OSP_TEXTURE_FILTER_NEAREST = 2 };

using OSPErrorFunc = void (*)(OSPError, const char* message);
using OSPStatusFunc = void (*)(const char* message);

// Modules: "ispc" is the one module there is; 0 on success, an OSPError otherwise.
int ospLoadModule(const char* name);

// Devices: "default" only. The error function gets every failed call; the last error code stays
// until the next failure. The committed "numThreads" (an int) is the number of threads a frame
// renders on: 0 or none for the default (the processor's threads, at most 8), else that many
// (at most 1024).
OSPDevice ospNewDevice(const char* type);
void ospDeviceSetErrorFunc(OSPDevice device, OSPErrorFunc func);
void ospDeviceSetStatusFunc(OSPDevice device, OSPStatusFunc func);
OSPError ospDeviceGetLastErrorCode(OSPDevice device);
const char* ospDeviceGetLastErrorMsg(OSPDevice device);
void ospDeviceSet1i(OSPDevice device, const char* name, int value);
void ospDeviceSetString(OSPDevice device, const char* name, const char* value);
void ospDeviceCommit(OSPDevice device);
void ospSetCurrentDevice(OSPDevice device);
OSPDevice ospGetCurrentDevice();
// Releases the current device and its Embree device; objects still held stay valid.
void ospShutdown();

OSPModel ospNewModel();
void ospAddGeometry(OSPModel model, OSPGeometry geometry);
OSPCamera ospNewCamera(const char* type);     // "perspective", "orthographic", "panoramic"
OSPGeometry ospNewGeometry(const char* type); // "triangles"
OSPMaterial ospNewMaterial2(const char* rendererType, const char* materialType); // "OBJMaterial", "ThinGlass"
OSPLight ospNewLight3(const char* type);      // "ambient", "sphere", "spot"
OSPTexture ospNewTexture(const char* type);   // "texture2d"
OSPData ospNewData(size_t numItems, OSPDataType type, const void* source, uint32_t flags = 0);
OSPFrameBuffer ospNewFrameBuffer(const osp::vec2i& size, OSPFrameBufferFormat format, uint32_t channels);
OSPPixelOp ospNewPixelOp(const char* type);   // "tonemapper"
OSPRenderer ospNewRenderer(const char* type); // "pathtracer", "scivis"

void ospSet1f(OSPObject object, const char* name, float value);
void ospSet1i(OSPObject object, const char* name, int value);
void ospSet2i(OSPObject object, const char* name, int x, int y);
void ospSet2f(OSPObject object, const char* name, float x, float y);
void ospSet3f(OSPObject object, const char* name, float x, float y, float z);
void ospSet3fv(OSPObject object, const char* name, const float* xyz);
void ospSetVec2i(OSPObject object, const char* name, const osp::vec2i& v);
void ospSetVec3f(OSPObject object, const char* name, const osp::vec3f& v);
void ospSetString(OSPObject object, const char* name, const char* value);
void ospSetObject(OSPObject object, const char* name, OSPObject value);
void ospSetData(OSPObject object, const char* name, OSPData data);
void ospSetMaterial(OSPGeometry geometry, OSPMaterial material);
void ospSetPixelOp(OSPFrameBuffer frameBuffer, OSPPixelOp pixelOp);
void ospCommit(OSPObject object);
void ospRelease(OSPObject object);

namespace osp {
// Fills in the terms of an "OBJMaterial" from a studio material (the caller commits): colour `c`
// (0..1 a channel), specular, shininess, transmission and reflection. Kd is the colour itself;
// only when its strongest channel and specular + reflection and transmission sum above 1 is the
// colour divided by that sum, so that the terms never reflect more than they receive. `texture`
// (may be null) maps both Kd and Ks.
void FillObjMaterialTerms(OSPMaterial material, const float c[3], float specular, float shininess, float transmission,
                          float reflection, OSPTexture texture);
// The factor of a light element's colour in every renderer: the [renderer] `kLight` setting, ten
// times more in millimetre units (mode above 1), where distances are ten times those in centimetres.
inline float LightScale(float kLight, int units) { return kLight * (units > 1 ? 10.f : 1.f); }
} // namespace osp

// Renders one frame of one sample per pixel ("spp") into the frame buffer's channels and returns
// the variance estimate of the accumulated picture (see OspFrameBuffer.cpp); +inf while there is
// no estimate yet.
float ospRenderFrame(OSPFrameBuffer frameBuffer, OSPRenderer renderer, uint32_t channels);
// The colour channel, row 0 at the bottom, 4 bytes (or 4 floats) a pixel; null for another channel.
const void* ospMapFrameBuffer(OSPFrameBuffer frameBuffer, OSPFrameBufferChannel channel = OSP_FB_COLOR);
void ospUnmapFrameBuffer(const void* mapped, OSPFrameBuffer frameBuffer);
void ospFrameBufferClear(OSPFrameBuffer frameBuffer, uint32_t channels);
