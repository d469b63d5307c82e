// The records of the photon scene link between the studio and the photon renderer: codes, sizes,
// the byte layouts (little-endian, IEEE floats) and the packed normal of a vertex.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace photon {

// The server the renderer listens on and its titles.
inline constexpr const char *kRendererName = "Modelith photon renderer";
inline constexpr const char *kRendererBusyTitle = "Modelith running...";
// One record 107 carries a whole material run (1M triangles: 48 MB): the link's frame limit.
inline constexpr uint32_t kMaxRecordBytes = 1u << 30;

enum PhotonCode : uint32_t {
  kInit = 100,
  kViewport = 101,
  kCamera = 102,
  kTexCoords = 103,
  kMeshVertices = 104,
  kMeshIndices = 105,
  kTriangleFan = 106,
  kTriangles = 107,
  kMaterial = 108,
  kLight = 109,
  kRender = 110,
  kBackplate = 111,
  kStop = 112,
  // Requests of the link that are not scene records: the renderer's state and raising its window.
  kQueryBusy = 120,   // reply result: 1 while a render or a denoise runs, else 0
  kRaiseWindow = 121, // restore the window and bring it to the top
  // The view's own projection, sent right before the init record of its scene: 16 floats, the
  // inverse of the view's model-view x projection (row vectors, OpenGL's memory order). The camera
  // record cannot carry a panned (off-axis), oblique or orthographic view; a renderer that knows
  // this record shoots its rays through it. It comes before 100 because a renderer that does not
  // know it drops it there: unknown codes latch until the next init.
  kViewInverse = 130,
};

inline constexpr size_t kInitBytes = 12, kViewportBytes = 8, kCameraBytes = 48, kVertexBytes = 16,
                        kMaterialBytes = 308, kLightBytes = 48, kFileNameOffset = 48, kFileNameBytes = 260,
                        kViewInverseBytes = 64;
inline constexpr uint32_t kMaterialFlagMetal = 1;

// Each normal component × 510, truncated toward zero, as a 10-bit two's-complement field (x in
// bits 0-9, y 10-19, z 20-29). Components are clamped to [-1, 1] first: 1.004 and above would
// pass 511 and wrap to the opposite sign. NaN packs as 0.
inline uint32_t PackNormal(float x, float y, float z)
{
  auto field = [](float c) -> uint32_t {
    if (!(c == c))
      return 0;
    c = c < -1.f ? -1.f : (c > 1.f ? 1.f : c);
    return static_cast<uint32_t>(static_cast<int32_t>(c * 510.f)) & 0x3FFu;
  };
  return field(x) | field(y) << 10 | field(z) << 20;
}

inline void UnpackNormal(uint32_t word, float out[3])
{
  for (int i = 0; i < 3; ++i) {
    int32_t v = static_cast<int32_t>((word >> (10 * i)) & 0x3FFu);
    if (v & 0x200)
      v -= 0x400;
    out[i] = static_cast<float>(v) * 0.0019607844f;
  }
}

// Little-endian writers and readers of record fields.
inline void PutF32(std::string &to, size_t offset, float value) { std::memcpy(to.data() + offset, &value, 4); }
inline void PutU32(std::string &to, size_t offset, uint32_t value) { std::memcpy(to.data() + offset, &value, 4); }
inline float GetF32(std::string_view from, size_t offset)
{
  float v;
  std::memcpy(&v, from.data() + offset, 4);
  return v;
}
inline uint32_t GetU32(std::string_view from, size_t offset)
{
  uint32_t v;
  std::memcpy(&v, from.data() + offset, 4);
  return v;
}
inline int32_t GetI32(std::string_view from, size_t offset) { return static_cast<int32_t>(GetU32(from, offset)); }

// The view record: the 16 floats as they are.
inline std::string ViewInverseRecord(const float clipInverse[16])
{
  std::string r(kViewInverseBytes, '\0');
  for (size_t i = 0; i < 16; ++i)
    PutF32(r, 4 * i, clipInverse[i]);
  return r;
}

// The NUL-terminated file name at offset 48 of a material or backplate record; false when its 260
// bytes hold no NUL (the name is then not used).
inline bool RecordFileName(std::string_view record, std::string *name)
{
  if (record.size() < kFileNameOffset + kFileNameBytes)
    return false;
  std::string_view field = record.substr(kFileNameOffset, kFileNameBytes);
  size_t end = field.find('\0');
  if (end == std::string_view::npos)
    return false;
  *name = std::string(field.substr(0, end));
  return true;
}

} // namespace photon
