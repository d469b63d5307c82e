// The prism element PRISM3D: an outline (with holes) and the same outline moved by an extrusion,
// drawn with both caps and side walls smooth along curves and faceted at corners.
#pragma once

#include "cAtomLine3D.h"

// vertices holds 2n records: the base outline V[0..n-1], then the top V[n..2n-1], top vertex i
// over base vertex i. The base flags carry the outline's curves and contours as for a polygon;
// the top carries copies of them (rewritten by UpdateConvex).
class cAtomPrism3D : public cAtom3D {
public:
  static constexpr int32_t kNoTopCap = 0x1;
  static constexpr int32_t kNoBaseCap = 0x2;
  static constexpr int32_t kSwapSideTexture = 0x4;   // side texture axes swapped
  static constexpr int32_t kContinuousTexture = 0x8; // side texture runs on across sharp corners
  static constexpr uint8_t kRecordVersion = 1;

  cAtomPrism3D() = default; // no vertices, options 8

  // A prism over an unchanged copy of the records (first half base, second half top), options 0;
  // null below 6 records or for an odd count.
  static cAtomPrism3D *CreateFromPoints(int32_t count, const cVertex3D *points);
  // The outline and, last, the extrusion point E; the point before it, L, is the outline's last.
  // Leading repeated points count once; the extrusion is E - L, or with E flagged 0x4000 the
  // component of E - L along the outline's normal; an outline closed explicitly (L on the first
  // point) drops L. Null for fewer than 4 points, a zero extrusion or fewer than 3 outline points.
  static cAtomPrism3D *CreateFromOutline(int32_t count, const cVertex3D *points);

  void Dump() override;
  int32_t TypeId() const override { return ATOM_PRISM3D; }
  void Draw(uint32_t flags) override;
  void EnumPoints() override { EnumVertexPoints(vertices); }
  void Transform3D(const cMatrix3D &matrix) override { TransformVertices(*this, vertices, matrix); }
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Header, material, byte 1, int32 count, int32 options, the records.
  bool Save(cVirtualArc &arc) override;
  // Fails on another version byte, a negative count or one beyond the record.
  bool Load(cVirtualArc &arc) override;
  // Tolerance 2^-23 on each axis (not 5e-4).
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  // The prism dialog; with the one construction point on a Bezier-start base vertex it also edits
  // that vertex's resolution byte (the points are then cleared).
  int32_t Edit(void *parentWindow, void *pointer) override;
  int32_t VertexCount() override { return int32_t(vertices.size()); }
  int32_t GetVertex(int32_t index, cVertex3D *out) override { return GetVertexRecord(vertices, index, out); }
  void SetVertexId(int32_t index, int32_t id) override { SetVertexRecordId(vertices, index, id); }

  // convex from the base outline; the top flags copied from the base.
  void UpdateConvex();
  // The stored vertices as line loops (base, top) and the vertical edges.
  void DrawOutlines();
  int BaseCount() const { return int(vertices.size() / 2); }

  std::vector<cVertex3D> vertices;
  int32_t options = kContinuousTexture;
  bool convex = false; // the base outline is one convex contour

private:
  // One side normal: smooth, the normal of the six points around `cur`; else that of the quad
  // from `cur` to `next`.
  // The side normal at `cur` (turned over with `turned`).
  void SideNormal(const cVertex3D *B, const cVertex3D *T, int prev, int cur, int next, bool smooth, bool turned);
};
