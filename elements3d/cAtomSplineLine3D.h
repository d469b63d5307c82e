// LSPLINE3D: one B-spline curve over control points, drawn open, closed and filled, or periodic.
#pragma once

#include "cAtom3D.h"
#include "cSplineLine.h"

#include <cstdint>

// The element is its own curve (second base). The mode bits of `flags` decide at every drawing
// whether the curve is periodic, whatever it was built or read with.
class cAtomSplineLine3D : public cAtom3D, public cSplineLine {
public:
  static constexpr int32_t kModeOpen = 0, kModeClosed = 1, kModePeriodic = 2;

  cAtomSplineLine3D() = default; // no points, mode open

  // A curve over copies of the points; null when cSplineLine::Set refuses them.
  static cAtomSplineLine3D *Create(bool periodic, int32_t order, int32_t count, const cVertex3D *points);

  int32_t TypeId() const override { return ATOM_LSPLINE3D; }
  void Dump() override {}
  void Draw(uint32_t flags) override;
  void EnumPoints() override;
  void Transform3D(const cMatrix3D &matrix) override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Header, material, int32 flags, the curve record.
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  // Null when the curve cannot be set again from this one's points (a curve of one point).
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  // The "Spline" dialog on the mode: 1 after OK, 0 after Cancel or without the dialog.
  int32_t Edit(void *parentWindow, void *pointer) override;

  int32_t flags = 0; // bits 0-1: kModeOpen, kModeClosed (filled outline) or kModePeriodic
};

// ---- shared by the spline elements ------------------------------------------------------------------

// The curve's control polygon as the selection mode draws it: a loop when periodic.
void DrawSplineControlPolygon(const cSplineLine &curve);
// Every control point to EmitPickPoint with its own flags.
void EmitSplinePoints(const cSplineLine &curve);
// Every control point (translation included); roty is the caller's.
void TransformSplinePoints(cSplineLine &curve, const cMatrix3D &matrix);
// Control points within 5e-4 on each axis of a construction point move by the offset.
bool MoveSplinePoints(cSplineLine &curve, const cConstruct *points, const cVector3D &offset);
