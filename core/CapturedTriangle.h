// CapturedTriangle: one triangle of the drawing layer's triangle capture, as the renderers, the
// collision test and the kd-tree read it.
#pragma once

#include <cstdint>

class cColor3D;

// One 96-byte cell of the capture's cell pool; the capture owns the cells and links them newest
// first. Positions are in the capture's space (world space when the caller loaded the identity).
struct CapturedTriangle {
  CapturedTriangle *next;   // the triangle captured before this one, or null
  cColor3D *material;       // the capture's current material (not owned, not copied)
  float p[3][3];            // vertices 0, 1, 2 (x, y, z); the kd-tree turns 1 and 2 into edges from 0
  float tex[3][2];          // texture coordinates s, t of each vertex
  uint32_t normals[3];      // packed normals: three signed 10-bit fields (x, y, z) scaled by 510
  int32_t mailbox;          // the ray tracer's last ray number; the capture leaves it alone
  uint32_t flags;           // see the kTriangle... bits
};
static_assert(sizeof(CapturedTriangle) == 96, "the capture's pool cells are 96 bytes");

inline constexpr uint32_t kTriangleTooSmall = 0x2;        // left out of the kd-tree and every test
inline constexpr uint32_t kTriangleExtremaMask = 0x3FFC;  // bits 2-13: ComputeTriangleExtremaIndices
inline constexpr uint32_t kTriangleIgnoreAspect = 0x4000; // the material switches off aspect correction

// Which vertex (0, 1 or 2) holds the smallest (axis 0-2 = x, y, z) or largest coordinate, as
// ComputeTriangleExtremaIndices stored it in bits 2-7 (smallest) and 8-13 (largest).
inline int TriangleMinVertex(const CapturedTriangle &t, int axis) { return int((t.flags >> (2 + 2 * axis)) & 3); }
inline int TriangleMaxVertex(const CapturedTriangle &t, int axis) { return int((t.flags >> (8 + 2 * axis)) & 3); }
