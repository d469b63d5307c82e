// Vertex records, moves and access of the vertex-based 2D kinds.
#include "Vertices2D.h"

#include "PickContext.h"
#include "TraceOutput.h"
#include "cAtom2D.h"
#include "cCircuit.h"
#include "cConstruct.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>

// Reads, writes, moves and transforms the vertex arrays of 2D elements and hands them on to
// tracing, picking and extents. The functions keep no state and work on the array the caller
// passes. SaveVertices2D writes the count itself, but LoadVertices2D takes it as an argument, so
// the caller must have read it first. Both handle x, y, flags and id in the same order, which has
// to stay equal on both sides.
bool LoadVertices2D(std::vector<cVertex2D> &vertices, int32_t count, cVirtualArc &arc)
{
  vertices.clear();
  if (count < 1)
    return true;
  // The product is formed in 64 bits, so a huge count cannot wrap to a small one: 2,000,000,000
  // records ask for 24,000,000,000 bytes.
  if (!arc.HasBytes(uint64_t(count) * sizeof(cVertex2D)))
    return false;
  vertices.resize(size_t(count));
  for (cVertex2D &v : vertices) {
    if (!arc.ReadValue(v.x) || !arc.ReadValue(v.y) || !arc.ReadValue(v.flags) || !arc.ReadValue(v.id)) {
      vertices.clear();
      return false;
    }
    // The id had to be read to reach the next record, but its stored value is dropped.
    v.id = 0;
  }
  return true;
}

bool SaveVertices2D(const std::vector<cVertex2D> &vertices, cVirtualArc &arc)
{
  if (!arc.WriteValue<int32_t>(int32_t(vertices.size())))
    return false;
  for (const cVertex2D &v : vertices)
    if (!arc.WriteValue(v.x) || !arc.WriteValue(v.y) || !arc.WriteValue(v.flags) || !arc.WriteValue(v.id))
      return false;
  return true;
}

namespace {
// The set's dynamic type decides how the point is fetched; a 3D point loses its z. False makes the
// caller skip that index.
bool ConstructPointXY(const cConstruct &points, int32_t i, float &x, float &y)
{
  if (auto *set2D = dynamic_cast<const cConstruct2D *>(&points)) {
    const cVertex2D *p = set2D->Point(i);
    if (!p)
      return false;
    x = p->x;
    y = p->y;
    return true;
  }
  if (auto *set3D = dynamic_cast<const cConstruct3D *>(&points)) {
    const cVertex3D *p = set3D->Point(i);
    if (!p)
      return false;
    x = p->x;
    y = p->y;
    return true;
  }
  return false;
}
} // namespace

bool MoveVertices2D(std::vector<cVertex2D> &vertices, const cConstruct *points, const cVector3D &offset)
{
  if (!points || points->Count() <= 0)
    return false;
  bool moved = false;
  for (int32_t i = 0; i < points->Count(); ++i) {
    float px = 0, py = 0;
    if (!ConstructPointXY(*points, i, px, py))
      continue;
    // Vertices are compared where they are now, so one can move twice: with points (0, 0) and (1,
    // 0) and offset (1, 0), a vertex at (0, 0) ends at (2, 0).
    for (cVertex2D &v : vertices)
      if (std::fabs(v.x - px) <= 5e-4f && std::fabs(v.y - py) <= 5e-4f) {
        v.x += offset.x;
        v.y += offset.y;
        moved = true;
      }
  }
  return moved;
}

void TransformVertices2D(std::vector<cVertex2D> &vertices, const cMatrix2D &m)
{
  for (cVertex2D &v : vertices) {
    // Both old coordinates are copied first, because the new y also needs the old x.
    const double x = v.x, y = v.y;
    v.x = float(x * m.m00 + y * m.m10 + m.tx);
    v.y = float(x * m.m01 + y * m.m11 + m.ty);
  }
}

int32_t GetVertex2D(const std::vector<cVertex2D> &vertices, int32_t index, cVertex3D *out)
{
  // An index out of range leaves `out` untouched.
  if (index < 0 || size_t(index) >= vertices.size())
    return 0;
  const cVertex2D &v = vertices[size_t(index)];
  if (out) {
    out->x = v.x;
    out->y = v.y;
    out->z = 0;
    out->flags = v.flags;
    out->id = 0;
  }
  return v.id;
}

void SetVertexId2D(std::vector<cVertex2D> &vertices, int32_t index, int32_t id)
{
  // Only the low 16 bits are kept: 65537 is stored as 1.
  if (index >= 0 && size_t(index) < vertices.size())
    vertices[size_t(index)].id = uint16_t(id);
}

void DumpVertices2D(const std::vector<cVertex2D> &vertices)
{
  for (const cVertex2D &v : vertices) {
    TracePrintf("v=(%.2f, %.2f) status=%d, id=%d", double(v.x), double(v.y), int(v.flags), int(v.id));
    TracePrintf("\n");
  }
}

void EnumVertexPoints2D(const std::vector<cVertex2D> &vertices)
{
  for (const cVertex2D &v : vertices)
    EmitPickPoint(v.x, v.y, 0);
}

void ExtentAdd2D(cExtentBox2D &box, const cMatrix2D *m, float x, float y)
{
  if (m) {
    const double dx = x, dy = y;
    x = float(dx * m->m00 + dy * m->m10 + m->tx);
    y = float(dx * m->m01 + dy * m->m11 + m->ty);
  }
  ExtentBoxAdd(box, x, y);
}

// Borrows the 3D computation and drops z; on false, c1 and c2 keep their old values.
bool CurvedControls2D(const cVertex2D &prev, const cVertex2D &v, const cVertex2D &next, cPoint2D &c1, cPoint2D &c2)
{
  cVector3D a, b;
  if (!CurvedVertexControls(ToVector3D(prev), ToVector3D(v), ToVector3D(next), a, b))
    return false;
  c1 = {a.x, a.y};
  c2 = {b.x, b.y};
  return true;
}
