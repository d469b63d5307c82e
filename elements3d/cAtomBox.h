// BOX3D: the unit cube placed by a matrix, with five texture mappings and optional chamfered edges.
#pragma once

#include "cAtomMat3D.h"

// Chamfer size of new boxes (model units); the box dialog stores each chamfer it accepts here.
extern float BoxChamferDefault;
// Height of the next box built from three points; set by the box creation factory before it calls
// cAtomBox::CreateFromThreePoints.
extern float BoxFactoryHeight;

class cAtomBox : public cAtomMat3D {
public:
  // Bits of m_flags.
  static constexpr int32_t kFlagSixthPerFace = 0x1; // one sixth of the texture per face
  static constexpr int32_t kFlagFitted = 0x2;       // the texture fitted to each face
  static constexpr int32_t kFlagFrontOnly = 0x4;    // the texture on the front face (z = 1) only
  static constexpr int32_t kFlagChamfer = 0x8;      // chamfered edges of size m_chamfer
  // Stored with the flags: bit 28 says the chamfer float follows. Bits 28 to 31 never stay in memory.
  static constexpr uint32_t kStoredFlagsMask = 0xF0000000u;
  static constexpr uint32_t kStoredChamferFollows = 0x10000000u;

  cAtomBox();

  int32_t TypeId() const override { return ATOM_BOX3D; }
  // Type line, base dump, then "Symmetry flag = Y|N".
  void Dump() override;
  void Draw(uint32_t flags) override;
  void Transform3D(const cMatrix3D &transform) override;
  // Matrix element record, flags | bit 28, chamfer.
  bool Save(cVirtualArc &arc) override;
  // Accepts records of version 52 (no flags word) and flags words without bit 28 (no chamfer).
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  // The box dialog; the derived fields follow what it changed.
  int32_t Edit(void *parentWindow, void *points) override;

  // Recomputes scale, mirrored flag and (with the chamfer flag) the chamfer insets from the matrix.
  void UpdateFromMatrix();
  // True when the chamfer flag is set and the inset of the dominant axis is below one half.
  bool ChamferIsValid() const;

  // Mode 0 the unit box, 1 scaled by vectors[0], 2 scaled by vectors[1] and moved by vectors[0]
  // (its corner); null vectors count as mode 0. A chamfer above 0 switches the chamfer on. Null
  // for a mode above 2. The caller owns the box.
  static cAtomBox *Create(uint32_t mode, const cVector3D *vectors, float chamfer);
  // A box standing on the edge p0-p1, as deep as p2 lies from that edge and BoxFactoryHeight high.
  // Null when p0 and p1 coincide or p2 lies on their line.
  static cAtomBox *CreateFromThreePoints(const cVector3D &p0, const cVector3D &p1, const cVector3D &p2);

  cVector3D m_scale;       // lengths of matrix rows 0 to 2 (derived)
  cVector3D m_chamferUnit; // chamfer inset per axis in unit-cube coordinates (derived)
  cVector3D m_scaleDir;    // m_scale normalised: weights the chamfer normals (derived)
  int32_t m_flags = 0;
  float m_chamfer;         // chamfer size, model units
  bool m_mirrored = false; // the matrix mirrors (derived)

private:
  void DrawFace(int face, bool chamfered);
  void DrawSolid(bool chamfered);
};
