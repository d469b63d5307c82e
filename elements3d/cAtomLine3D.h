// The open 3D polyline element LINE3D and the vertex-list operations it shares with the polygon,
// the 3D dimension and the prism.
#pragma once

#include "Vectors.h"
#include "cAtom3D.h"
#include "cVertex.h"

#include <cstdint>
#include <vector>

class cConstruct3D;

// ---- shared vertex-list operations -----------------------------------------------------------------

// Every vertex to EmitPickPoint with its flags word as the tag.
void EnumVertexPoints(const std::vector<cVertex3D> &vertices);
// roty follows the transform while RotateWithTransform is set; every position becomes p x M
// (computed in double, stored as float); flags and ids stay.
void TransformVertices(cAtom &element, std::vector<cVertex3D> &vertices, const cMatrix3D &M);
// For each construction point in order, every vertex whose x, y and z each lie within `tolerance`
// of it moves by `offset` (a moved vertex meets the later points at its new place). True when one
// moved. Nothing for construction points that are not 3D ones.
bool MoveVertices(std::vector<cVertex3D> &vertices, const cConstruct *points, const cVector3D &offset, float tolerance);
// The same over plain positions (the free mesh's vertices).
bool MoveVertices(std::vector<cVector3D> &vertices, const cConstruct *points, const cVector3D &offset, float tolerance);
// Record `index` into `out` (when given) and its id; 0 and nothing written outside the list.
int32_t GetVertexRecord(const std::vector<cVertex3D> &vertices, int32_t index, cVertex3D *out);
// The low 16 bits of `id` become the id of vertex `index`; nothing outside the list.
void SetVertexRecordId(std::vector<cVertex3D> &vertices, int32_t index, int32_t id);
// Writes int32 count and the records; false at the first failed write.
bool SaveVertexRecords(const std::vector<cVertex3D> &vertices, cVirtualArc &arc);
// Reads `count` records into `vertices` (replacing them). A negative count, or one larger than the
// bytes left in the archive, is refused before anything is allocated; the list grows only as
// records arrive, so an archive that cannot tell its length never causes a huge allocation.
bool LoadVertexRecords(std::vector<cVertex3D> &vertices, int32_t count, cVirtualArc &arc);
// The construction points of Edit (the view passes its cConstruct3D, or null).
cConstruct3D *EditPoints(void *pointer);
// Index of the first vertex flagged curved or Bezier-start within 2^-23 on every axis of `point`.
int FindCurveVertex(const std::vector<cVertex3D> &vertices, int count, const cVertex3D &point, uint16_t mask);

// ---- the element ---------------------------------------------------------------------------------

// Flags of the vertices: 0x1000 curved vertex (inner vertices only), 0x2000 start of a four-vertex
// Bezier span, 0x4000 or 0x8000 a stroke break before the vertex (in the modes that show
// unexpanded vertices only 0x8000 breaks), the low byte of a curved or Bezier-start vertex the span
// resolution of the curve dialog. Ids belong to scripts.
class cAtomLine3D : public cAtom3D {
public:
  cAtomLine3D() = default; // no vertices: for CreateAtom before Load

  // A new polyline holding a copy of the records (flags and ids included) with the default
  // material; null below 2 vertices. The caller owns it.
  static cAtomLine3D *Create(int32_t count, const cVertex3D *vertices);

  void Dump() override;
  int32_t TypeId() const override { return ATOM_LINE3D; }
  void Draw(uint32_t flags) override;
  void EnumPoints() override { EnumVertexPoints(vertices); }
  void Transform3D(const cMatrix3D &matrix) override { TransformVertices(*this, vertices, matrix); }
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Header, material, int32 count, the 16-byte records.
  bool Save(cVirtualArc &arc) override;
  // Fails on a failed read and on a count below 2 (or beyond the record).
  bool Load(cVirtualArc &arc) override;
  // Tolerance 5e-4 on each axis.
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  cAtom *Clone() const override;
  // True only with exactly one construction point (b = the count of 3D points).
  bool CanModify(int32_t, intptr_t pointCount) override { return pointCount == 1; }
  // With the one construction point on a curved or Bezier-start vertex, the curve dialog sets
  // that vertex's resolution (the points are then cleared); otherwise the note telling to point
  // at such a vertex. `pointer` is the view's cConstruct3D.
  int32_t Edit(void *parentWindow, void *pointer) override;
  int32_t VertexCount() override { return int32_t(vertices.size()); }
  int32_t GetVertex(int32_t index, cVertex3D *out) override { return GetVertexRecord(vertices, index, out); }
  void SetVertexId(int32_t index, int32_t id) override { SetVertexRecordId(vertices, index, id); }

  std::vector<cVertex3D> vertices;

protected:
  // The dump lines after "[KEYWORD]": base fields, count and one line per vertex.
  void DumpVertices();
  // The plain and picking modes (2 to 5): the stored vertices as line strips broken at 0x8000.
  void DrawUnexpanded();
  // Runs the curve dialog on the vertex under the one construction point; answers 1 when it
  // changed, 0 when not, -1 when the point lies on no curve vertex.
  int32_t EditCurveVertex(void *parentWindow, cConstruct3D *points);
};

// True in the drawing modes that show the stored vertices unexpanded (2 to 5).
bool IsVertexDrawMode();
