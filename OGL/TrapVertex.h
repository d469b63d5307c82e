// The vertex records that the drawing modes and the tessellators share, in a store whose records never move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Flag bits of a TrapVertex.
inline constexpr int32_t kTrapVertexContourStart = 0x1; // starts a new contour of a general polygon
inline constexpr int32_t kTrapVertexExplicitTex = 0x2;  // s and t are explicit texture coordinates

// One vertex as the drawing modes keep it: position in the space of the capture, normal, texture
// coordinates. The GLU tessellator receives pointers to these records as vertex data.
struct TrapVertex {
  double x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  float s = 0, t = 0;
  int32_t flags = 0;
};

// The process-wide vertex store. Records are numbered from 0; a record keeps its address for
// the life of the process, so a polygon of any size can hand its records to the tessellator and
// write more while GLU still holds the earlier ones. Storage grows by pages of 4096 records and
// is never given back: once a drawing has reached its largest primitive, no write allocates.
class cTrapVertexStore {
public:
  static constexpr int kPageBits = 12;
  static constexpr int32_t kPageSize = 1 << kPageBits; // records per page

  constexpr cTrapVertexStore() = default; // no page before the first write
  cTrapVertexStore(const cTrapVertexStore &) = delete;
  cTrapVertexStore &operator=(const cTrapVertexStore &) = delete;

  // Record `index` (>= 0), growing the store when the index lies beyond it.
  TrapVertex &At(int32_t index)
  {
    const size_t page = static_cast<uint32_t>(index) >> kPageBits;
    if (page >= pages.size()) [[unlikely]]
      Grow(page);
    return pages[page][index & (kPageSize - 1)];
  }
  // Records that exist without growing.
  int32_t Capacity() const { return static_cast<int32_t>(pages.size()) * kPageSize; }

private:
  void Grow(size_t page);
  std::vector<std::unique_ptr<TrapVertex[]>> pages;
};

// The one store of the process (one drawing thread at a time), ready before any initialiser runs:
// reached without a call or a guard, as every vertex of every drawing mode goes through it.
extern constinit cTrapVertexStore TrapVertexStore;
inline cTrapVertexStore &TrapVertices()
{
  return TrapVertexStore;
}
