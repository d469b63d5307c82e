// The filled 2D polygon: closed contours of 2D vertices with straight edges, rounded corners and
// cubic Bezier spans, drawn filled and outlined.
#pragma once

#include "AtomTypes.h"
#include "cAtomFilled2D.h"
#include "cVertex.h"

#include <vector>

class cAtomPolyg2D : public cAtomFilled2D {
public:
  // The current 2D style, no vertices.
  cAtomPolyg2D();

  void Dump() override;
  int32_t TypeId() const override { return ATOM_POLYG2D; }
  // Flags: 0 a single pass, 2 the first pass (fill, and solid outlines), 4 the second (outline only).
  void Draw(uint32_t flags) override;
  void DrawToDC(cDC *device, uint32_t flags) override;
  void EnumPoints() override;
  void Transform2D(const cMatrix2D &matrix) override;
  void ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box) override;
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  cAtom *Clone() const override;
  // Only with exactly two construction points.
  bool CanModify(int32_t a, intptr_t) override { return a == 2; }
  // With the two construction points of the window's view, more than 0.01 apart, and the user's
  // confirmation, appends them as a circle contour and clears them (answers 1); else 0.
  int32_t Edit(void *parentWindow, void *pointer) override;
  bool IsPolygon() override { return true; }
  int32_t VertexCount() override { return int32_t(vertices.size()); }
  int32_t GetVertex(int32_t index, cVertex3D *out) override;
  void SetVertexId(int32_t index, int32_t id) override;

  std::vector<cVertex2D> vertices;
};

// A new polygon in the current 2D style with a copy of the vertices (ids kept); null for fewer
// than two.
cAtomPolyg2D *NewPolyg2D(int32_t count, const cVertex2D *vertices);
