// The grid element GRID3D: a rectangular net of points drawn as quadrilaterals, built from rows of
// construction points or by sweeping a profile along a path, optionally closed and capped.
#pragma once

#include "cAtom3D.h"
#include "cVertex.h"

#include <cstdint>
#include <vector>

class cAtomPolyg3D;

// The first polyline of the points before the first one flagged 0x4000, then the polyline of the
// rest, each expanded (curved and Bezier vertices become straight points) and flagged 0, the first
// point of the second flagged 0x4000; `firstCount` the first polyline's length. False for fewer
// than 4 points, or unless each part gives exactly one polyline of at least two points.
bool SplitTwoContours(int32_t count, const cVertex3D *points, std::vector<cVertex3D> &out, int32_t &firstCount);

// Vertex (r, c) at index r * columns + c. Flags: 0x10 the last row joins the first (closed path),
// 0x20 the last column joins the first (closed profile; with more than two columns the first and
// last rows are drawn as caps), 0x40 the last column and 0x80 the first column closed by a polygon.
class cAtomGrid3D : public cAtom3D {
public:
  static constexpr int32_t kClosedPath = 0x10;
  static constexpr int32_t kClosedProfile = 0x20;
  static constexpr int32_t kLastColumnFace = 0x40;
  static constexpr int32_t kFirstColumnFace = 0x80;
  static constexpr uint8_t kRecordVersion = 1;

  cAtomGrid3D() = default; // empty: for CreateAtom before Load

  // Rows of points: the row length is the index of the first point flagged 0x4000 (at least 2),
  // the count a multiple of it with at least two rows; the points are copied as they are. Null
  // otherwise.
  static cAtomGrid3D *CreateFromRows(int32_t count, const cVertex3D *points);
  // The profile (the points before the first one flagged 0x4000) swept along the path (the rest)
  // with mitred joints; a path or profile of more than 3 points whose last point repeats the
  // first is closed (0x10, 0x20 added to `flags`). Null for fewer than 4 points or a failed
  // construction.
  static cAtomGrid3D *CreateSweep(int32_t count, const cVertex3D *points, int32_t flags);

  int32_t TypeId() const override { return ATOM_GRID3D; }
  void Dump() override {}
  void Draw(uint32_t flags) override;
  void EnumPoints() override;
  void Transform3D(const cMatrix3D &matrix) override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Header, material, byte 1, int32 flags, columns, rows, the records.
  bool Save(cVirtualArc &arc) override;
  // Refuses another version byte, negative counts and a product beyond the bytes left; a product
  // of 0 loads an empty grid (both counts 0).
  bool Load(cVirtualArc &arc) override;
  // Vertices within 5e-4 of a construction point on every axis move by the offset.
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  // "Maille" through the surface dialogs (SurfaceElementServices.h); 0 without them.
  int32_t Edit(void *parentWindow, void *pointer) override;
  int32_t VertexCount() override { return int32_t(points.size()); }
  int32_t GetVertex(int32_t index, cVertex3D *out) override;
  void SetVertexId(int32_t index, int32_t id) override;

  // A polygon along the first column (0x80) or else the last column (0x40), with the grid's
  // material and class word; null for fewer than 3 rows or neither flag.
  cAtomPolyg3D *EdgeToPolygon(int32_t which) const;

  const cVertex3D &At(int32_t row, int32_t column) const { return points[size_t(row) * size_t(columns) + size_t(column)]; }

  int32_t flags = 0;
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<cVertex3D> points; // rows * columns records

private:
  void DrawSurfaces();
  void DrawLines();
  void DrawCellOutlines();
};
