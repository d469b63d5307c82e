// The open 2D polyline: one vertex array broken into pieces by pen-up vertices, with rounded
// corners and Bezier spans, optionally ended by arrowheads or round ends.
#pragma once

#include "AtomTypes.h"
#include "Vectors.h"
#include "cAtomFilled2D.h"
#include "cVertex.h"

#include <vector>

class cAtomLine2D : public cAtomNonFilled2D {
public:
  static constexpr int32_t kArrowAtStart = 1;
  static constexpr int32_t kArrowAtEnd = 2;
  static constexpr int32_t kRoundEnds = 4; // a disc instead of each arrowhead

  // The current 2D line style and the default marker flags; no vertices.
  cAtomLine2D();

  void Dump() override;
  int32_t TypeId() const override { return ATOM_LINE2D; }
  void Draw(uint32_t flags) override;
  void DrawToDC(cDC *device, uint32_t flags) override;
  void EnumPoints() override;
  // Also inverts the pen-up bit of every curved vertex when the matrix mirrors.
  void Transform2D(const cMatrix2D &matrix) override;
  void ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box) override;
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  cAtom *Clone() const override;
  // The polyline dialog; 1 when closed with OK.
  int32_t Edit(void *parentWindow, void *pointer) override;
  int32_t VertexCount() override { return int32_t(vertices.size()); }
  int32_t GetVertex(int32_t index, cVertex3D *out) override;
  void SetVertexId(int32_t index, int32_t id) override;
  // "getLineMarker" (the marker flags); other names go to the common methods.
  int LuaMethod(lua_State *state, const char *name) override;

  // Inserts the segment between two ends: restores a removed segment between neighbours, closes
  // the polyline between its first and last vertex, or appends the ends as a new piece. True.
  bool AddSegment(const cVertex2D segment[2]);
  // Lifts the pen over every segment between the two ends and drops the pieces of one vertex
  // left over. False (nothing changed) with two vertices or fewer.
  bool RemoveSegment(const cVertex2D segment[2]);
  // Draws the marker of an end at p pointing along d, with unit a: a disc with round ends (p
  // unchanged), else an arrowhead (p moves back to the arrowhead's base).
  void DrawLineMarker(cDC &device, float a, cPoint2D d, cPoint2D &p) const;
  // The marker unit: (line width × 0.1 + 1) / Current2DScale, in world units.
  float MarkerUnit() const;

  const float arrowLength = 2.9f;    // × the marker unit
  const float arrowHalfWidth = 0.6f; // × the marker unit
  std::vector<cVertex2D> vertices;
  int32_t markerFlags = 0;
};

// A new polyline (defaults above) with a copy of the vertices (ids kept); null for fewer than two.
cAtomLine2D *NewLine2D(int32_t count, const cVertex2D *vertices);
