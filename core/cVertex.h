// Vertex records of contours: 12-byte 2D and 16-byte 3D records with flags and an id.
#pragma once

#include <cstdint>

// Vertex flags.
inline constexpr uint16_t kVertexCurved = 0x1000;       // curved vertex
inline constexpr uint16_t kVertexBezier = 0x2000;       // starts a cubic Bezier span of four vertices
inline constexpr uint16_t kVertexContourStart = 0x4000; // starts a new contour
inline constexpr uint16_t kVertexPenUp = 0x8000;        // pen up before the vertex (2D polylines)

struct cVertex2D {
  float x = 0, y = 0;
  uint16_t flags = 0;
  uint16_t id = 0;
};
static_assert(sizeof(cVertex2D) == 12);

struct cVertex3D {
  float x = 0, y = 0, z = 0;
  uint16_t flags = 0;
  uint16_t id = 0;
};
static_assert(sizeof(cVertex3D) == 16);
