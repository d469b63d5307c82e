// LBEZIER3D: a filled polygon whose outline is the one Bezier curve over all its control points.
#pragma once

#include "cAtomPolyg3D.h"

// The control points are the polygon's vertices (world coordinates); the drawn outline is the
// Bezier curve of degree n − 1 through them, sampled 10 (n − 1) times. The selection mode draws
// the control polygon itself, and so does every mode for a list longer than kMaxCurvePoints.
class cAtomPolygBezier3D : public cAtomPolyg3D {
public:
  // A point of a curve of degree n costs n^2 / 2 steps and the outline has 10 n of them: beyond
  // this many control points (only a record or a script makes so many) a drawing would take
  // minutes, so the control polygon is drawn in place of the curve.
  static constexpr int32_t kMaxCurvePoints = 256;

  cAtomPolygBezier3D() = default; // no points: for CreateAtom before Load

  // The points copied unchanged (a repeated last point stays), normal and convex flag as for the
  // polygon (the flag stays false when the normal cannot be formed), steps 0. Null below 3 points.
  static cAtomPolygBezier3D *Create(int32_t count, const cVertex3D *points);

  void Dump() override {}
  int32_t TypeId() const override { return ATOM_LBEZIER3D; }
  void Draw(uint32_t flags) override;
  // Header, material, int32 count, the 16-byte records, byte 1, int32 steps.
  bool Save(cVirtualArc &arc) override;
  // Fails on a short read, a negative or oversized count, or a marker byte other than 1.
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return false; }
  int32_t Edit(void *, void *) override { return 0; }
  bool IsPolygon() override { return false; }

  int32_t steps = 8; // stored and copied; the drawing does not use it
};

// Degree elevation by one: n points become n + 1 describing the same curve (Q0 = P0,
// Qi = (i/n) Pi−1 + (1 − i/n) Pi, Qn = Pn−1, in float). An empty list stays empty.
std::vector<cVector3D> BezierElevateDegree(const std::vector<cVector3D> &points);

// The shaded modes (6 to 12 and 17), where the Bezier elements hand texture planes over.
bool IsCurveSurfaceMode();
// The curve element's material with texture planes along a -> b when it wants a texture (in the
// shaded modes), plainly otherwise.
void ApplyCurveMaterial(const cColor3D &material, const cVector3D &a, const cVector3D &b, const cVector3D &normal);
