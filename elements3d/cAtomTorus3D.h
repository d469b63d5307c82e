// TORUS3D: a ring with a circular tube in the local xy plane around the z axis, placed by the element matrix.
#pragma once

#include "cAtomMat3D.h"

class cAtomTorus3D : public cAtomMat3D {
public:
  cAtomTorus3D() = default;

  int32_t TypeId() const override { return ATOM_TORUS3D; }
  void Dump() override { MatrixElementDump(); }
  // Tube segments: 8 in modes 2 to 5, else 16, lowered to ScreenSize x (R + r) x 100 (at least 3)
  // outside primitive capture; twice as many ring strips.
  void Draw(uint32_t flags) override;
  // The centre.
  void EnumPoints() override;
  // Exact bounds of the transformed ring (always a full ring, whatever m_sweep holds).
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Matrix element record, then tube radius, ring radius, sweep, reserved word.
  bool Save(cVirtualArc &arc) override;
  // Radii must be finite and not negative.
  bool Load(cVirtualArc &arc) override;
  // Radii and sweep; the reserved word starts at 0.
  cAtom *Clone() const override;

  // From three construction points: p0 the centre, p1 on the tube's centre circle, p2 on the tube
  // near p1. Kinds 1 to 3 build the same torus; other kinds, or a radius below 2^-23, give null.
  static cAtomTorus3D *Create(uint32_t kind, const cVector3D &p0, const cVector3D &p1, const cVector3D &p2);

  float m_tubeRadius = 0.1f;
  float m_ringRadius = 1.0f;
  float m_sweep = 6.2831855f; // stored and copied, never drawn: the torus is always a full ring
  int32_t m_reserved = 0;     // stored, otherwise unused
};

// Triangle strips (surface) or quad strips (outlines) around the ring, nr of them, each with
// nt + 1 vertex pairs; normals in both cases.
void DrawTorusStrips(float r, float R, int nt, int nr, bool surface);
