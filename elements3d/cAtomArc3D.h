// ARC3D: a flat disc, circular segment or sector of the unit circle, placed by the element matrix.
#pragma once

#include "cAtomMat3D.h"

class cAtomArc3D : public cAtomMat3D {
public:
  static constexpr int32_t kFlagSector = 1; // ARC3D: the arc closes through the centre
  // Sweeps a record may hold: up to two turns either way. Larger values, infinities and NaN only
  // come from damaged records (each turn more costs a rim of vertices at every draw).
  static constexpr float kMaxSweep = 12.6f;

  cAtomArc3D() = default;

  int32_t TypeId() const override { return ATOM_ARC3D; }
  // Type line, base dump, "m_u1 = ...".
  void Dump() override;
  void Draw(uint32_t flags) override;
  // The centre; for a partial sweep also the start and end of the rim.
  void EnumPoints() override;
  // The matrix element's transform; the mirrored flag follows the matrix.
  void Transform3D(const cMatrix3D &transform) override;
  // Exact bounds of the rim, and of the centre for a sector of less than half a turn.
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Matrix element record, int32 flags, float sweep.
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  int32_t Edit(void *parentWindow, void *points) override;

  // The sweep counts as full from 2 pi as a float (6.2831852).
  bool IsFullSweep() const { return double(m_u1) >= 6.283185187970711; }
  // Rim points from angle 0 on in steps of 2 pi / n up to the sweep, then for a partial sweep the
  // end point and, with `closeAtCentre`, the centre; each through the current mode's Vertex3fv.
  void EmitArcVertices(int n, bool closeAtCentre) const;

  float m_u1 = 6.2831855f; // sweep, radians
  int32_t m_flags = 0;
  bool m_mirrored = false; // the matrix mirrors (derived)

protected:
  void DumpArc();
  // Matrix element record, flags and sweep, with the mirrored flag recomputed.
  bool LoadArcPart(cVirtualArc &arc);
  void CopyArcPart(cAtomArc3D &copy) const;
};

// Grows the box by the exact bounds of the arc of sweep `sweep` under M (a local rim point at
// angle a lands at row 3 + cos a row 0 + sin a row 1), and by the centre when `sector` is set and
// the sweep is below half a turn.
void ArcExtent(const cMatrix3D &M, float sweep, bool sector, cBoundBox3D &box);
