// What the vertex-based 2D kinds share: their vertex records, point moves, vertex access and trace.
#pragma once

#include "Vectors.h"
#include "cMatrix2D.h"
#include "cDC.h"
#include "cVertex.h"

#include <cstdint>
#include <vector>

class cConstruct;
class cVirtualArc;
struct cExtentBox2D;
struct cVertex3D;

// Reads `count` 12-byte records, each id set to 0. A count below 1 gives no vertices and true; a
// count larger than the bytes left gives false before anything is allocated, as does a failed read
// (the vertices are then empty).
bool LoadVertices2D(std::vector<cVertex2D> &vertices, int32_t count, cVirtualArc &arc);
// The int32 count and the records.
bool SaveVertices2D(const std::vector<cVertex2D> &vertices, cVirtualArc &arc);
// For each construction point in turn, moves every vertex whose x and y both lie within 5e-4 of it
// by the offset. False at once without points; true when a vertex moved.
bool MoveVertices2D(std::vector<cVertex2D> &vertices, const cConstruct *points, const cVector3D &offset);
// Every vertex becomes (x m00 + y m10 + tx, x m01 + y m11 + ty), computed in double.
void TransformVertices2D(std::vector<cVertex2D> &vertices, const cMatrix2D &m);
// GetVertex and SetVertexId of the vertex kinds: out = (x, y, 0, flags, id 0), answer the stored id.
int32_t GetVertex2D(const std::vector<cVertex2D> &vertices, int32_t index, cVertex3D *out);
void SetVertexId2D(std::vector<cVertex2D> &vertices, int32_t index, int32_t id);
// The trace lines "v=(%.2f, %.2f) status=%d, id=%d" then "\n" of each vertex.
void DumpVertices2D(const std::vector<cVertex2D> &vertices);
// Each vertex as a pick point at z = 0.
void EnumVertexPoints2D(const std::vector<cVertex2D> &vertices);
// Adds a point to the box, transformed by `m` when given.
void ExtentAdd2D(cExtentBox2D &box, const cMatrix2D *m, float x, float y);
// The curved-vertex controls of v between prev and next (2D form of CurvedVertexControls).
bool CurvedControls2D(const cVertex2D &prev, const cVertex2D &v, const cVertex2D &next, cPoint2D &c1, cPoint2D &c2);
// The float form in which a 2D matrix reaches drawing devices.
inline cMatrix2Df DeviceMatrix2D(const cMatrix2D &m)
{
  return {float(m.m00), float(m.m01), float(m.m10), float(m.m11), float(m.tx), float(m.ty)};
}
