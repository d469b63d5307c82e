// The planar polygon element POLYG3D: contours with holes, texture planes from its first edge,
// clipping by another polygon of its plane, and its creation from construction points.
#pragma once

#include "cAtomLine3D.h"

class cAtomPrism3D;
class cScriptCall;

// Vertex flags as for the polyline, but spans wrap round inside their contour; 0x4000 on any
// vertex but the first starts a further contour, and on the first vertex it asks for the fitted
// texture mapping. A contour of one point, or of two points starting at index 2 or earlier, is
// skipped; a two-point contour starting at index 3 or later is a full circle around its first
// point through its second. Which contour is a hole follows from the filling (odd winding).
class cAtomPolyg3D : public cAtomLine3D {
public:
  cAtomPolyg3D() = default; // empty: for CreateAtom before Load

  // A new polygon from the records: a last vertex within 5e-4 (each axis) of the first is
  // dropped, then a last vertex within 5e-4 of the one before it. Null when 2 or fewer remain or
  // the normal of the leading contour cannot be formed. The caller owns it.
  static cAtomPolyg3D *Create(int32_t count, const cVertex3D *vertices);

  void Dump() override;
  int32_t TypeId() const override { return ATOM_POLYG3D; }
  void Draw(uint32_t flags) override;
  // The polyline transform, then the normal again (the convex flag stays).
  void Transform3D(const cMatrix3D &matrix) override;
  // Every contour as drawn: its vertices, the controls of its curved and Bezier spans, the square
  // around a circle contour.
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Counts 0, 1 and 2 load (an empty polygon draws nothing); a negative or oversized count fails.
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t pointCount) override { return pointCount < 2; }
  // No construction point: the polygon dialog; one point on a curve vertex: the curve dialog.
  int32_t Edit(void *parentWindow, void *pointer) override;
  bool IsPolygon() override { return true; }
  // The named call "cutl" (another element, a LINE3D: this polygon minus it); other names: the
  // default.
  int LuaProperty(lua_State *state, const char *name) override;

  // Recomputes the normal over the leading contour and, when asked, the convex flag over all
  // vertices. False and nothing changed when the normal cannot be formed.
  bool UpdateNormal(bool withConvexity);
  // Clips the polygon in place by another point list of its plane (op 1 intersection, 2 exclusive
  // or, 3 union, other values difference). 1: replaced by the result, or left as it was because
  // the clip failed; 2: the result has fewer than 3 vertices and the polygon is now empty.
  int32_t BooleanWith(const cVertex3D *points, int32_t count, int32_t op);
  // BooleanWith the tool's outline (usually the 3D view's construction points) and operation;
  // 0 without a tool.
  int32_t Cut(cCutTool *tool) override;
  // The body of "cutl" (the other element at position 3): after a LINE3D, the difference with its
  // vertices and the answer of BooleanWith as the one result; nothing for other elements.
  static int CutlCall(cAtom &self, cScriptCall &call);

  // The texture planes: S along the first edge from V0, T across it in the polygon's plane, each
  // (x, y, z, w) with coordinate p . (x, y, z) + w. Fitted when the first vertex carries 0x4000:
  // both then span 0 to the texture-scale setting across the polygon (answers true).
  bool TexturePlanes(float S[4], float T[4]) const;
  // A prism over the vertex list of a LINE3D or POLYG3D (`element`), extruded by p1 - p0: the
  // vertices and one more point, the last vertex plus (p1 - p0) with p1's flags and id, go to
  // cAtomPrism3D::CreateFromOutline (so p1 flagged 0x4000 extrudes perpendicular to the outline).
  // Null below 3 vertices, for other kinds, or when the outline makes no prism.
  static cAtomPrism3D *ExtrudeToPrism(const cAtom &element, const cVertex3D &p0, const cVertex3D &p1);
  // Number of vertices of the leading contour (over which the normal is taken).
  int LeadingCount() const;

  cVector3D normal{0, 0, 1}; // unit normal of the leading contour; recomputed, not stored
  bool convex = false;       // the whole list is one convex contour; recomputed, not stored
};

// A polygon from the 3D construction points by creation kind: 0 the points as they are; 1 a
// rectangle from exactly 3 points, or from the rectangle dialog with 1 or 2; 2 the regular-polygon
// dialog; 3 a rectangle from exactly 3 points. Null when nothing is placed or made.
cAtomPolyg3D *CreatePolygonFromConstruct(cConstruct3D &points, int32_t kind, void *parentWindow);
// The rectangle P0, P1, P1 + h w, P0 + h w with w the unit direction across P0P1 toward P2 in the
// plane of the three points and h the distance of P2 from the line P0P1; null when P1 repeats P0
// or P2 lies on the line.
cAtomPolyg3D *CreateRectangleFrom3Points(const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2);
// Records beforehand, on worker threads, what the tessellator makes of every general polygon
// (not convex, no curved span) in `root` and in its groups, as the shaded drawing hands them to
// it, so that their first drawing replays the records (TessMemo.h).
void PrepareFillTessellations(cAtom *root);
// The same without waiting: the outlines are gathered here and recorded on worker threads while
// the caller goes on (to draw them, say); WaitForTessellations (TessMemo.h) waits for the workers.
void StartFillTessellations(cAtom *root);
