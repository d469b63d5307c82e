// SSPLINE3D: a surface lofted through spline curves, tessellated once and drawn from that mesh.
#pragma once

#include "cAtom3D.h"
#include "cSplineSurf.h"

#include <cstdint>
#include <memory>

class cAtomList;

// The rows are the surface's curves (world coordinates). The tessellation is built at the first
// drawing and dropped by every change of the control points (transform, moved points, load).
class cAtomSurfSpline3D : public cAtom3D {
public:
  static constexpr uint32_t kMinRows = 2, kMaxRows = 100; // of a stored surface

  cAtomSurfSpline3D() = default; // no rows, not periodic, order 4

  // The selected elements of `list` (in list order, then by selection number) as rows: null when
  // one is not an LSPLINE3D, when fewer than 2 or more than 99 are selected. Order across the rows
  // min(rows, 4), not periodic, flags 0.
  static cAtomSurfSpline3D *CreateFromSelection(const cAtomList &list);

  int32_t TypeId() const override { return ATOM_SSPLINE3D; }
  void Dump() override {}
  void Draw(uint32_t flags) override;
  void EnumPoints() override;
  void Transform3D(const cMatrix3D &matrix) override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Header, material, int32 flags, byte 5, int32 rows, int32 order, byte periodic, the rows.
  bool Save(cVirtualArc &arc) override;
  // Fails on a short read, a row count outside 2 … 100 or a row that does not read.
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  // Null when a row cannot be copied.
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return false; }
  int32_t Edit(void *, void *) override { return 0; }

  // Tessellation steps: 5 x the largest row point count across u, 5 x the rows across v (1 when
  // below 3).
  int32_t TessellationUSteps() const;
  int32_t TessellationVSteps() const;
  bool HasTessellation() const { return tessellation != nullptr; }

  cSplineSurf surface;
  int32_t flags = 0; // stored and copied, no other use

private:
  std::unique_ptr<cBufferSplineSurf> tessellation;
};
