// ARCCONE3D: the arc extruded one unit along z and scaled to a top radius ratio: cylinder, frustum or pointed cone.
#pragma once

#include "cAtomArc3D.h"

class cAtomCone3D : public cAtomArc3D {
public:
  // Bits of m_flags.
  static constexpr int32_t kFlagConeSector = 0x1; // a partial sweep closes through the axis
  static constexpr int32_t kFlagNoTop = 0x2;
  static constexpr int32_t kFlagNoBottom = 0x4;
  // Top ratios a record may hold; beyond, the record is damaged.
  static constexpr float kMaxRatio = 1e6f;
  // Rim entries the drawing can hold: two turns at 32 segments, end, centre and two closing copies.
  static constexpr int kRimCapacity = 2 * 32 + 8;

  cAtomCone3D() = default;

  int32_t TypeId() const override { return ATOM_ARCCONE3D; }
  // Type line, the arc's dump (type line again), "m_u1 = ..., m_kr2=...".
  void Dump() override;
  void Draw(uint32_t flags) override;
  // Bottom and top centres; for a partial sweep also the four rim ends.
  void EnumPoints() override;
  // Bottom arc and top arc bounds.
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Arc record, then float top ratio.
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  int32_t Edit(void *parentWindow, void *points) override;

  float m_kr2 = 1.0f; // top radius / bottom radius; below 2^-23 the cone is pointed
};
