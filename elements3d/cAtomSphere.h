// SPHERE3D and CYLINDER3D: the unit sphere and the unit cylinder, shaped entirely by the element matrix.
#pragma once

#include "cAtomMat3D.h"

// The sphere of radius 1 about the origin, poles on the z axis.
class cAtomSphere : public cAtomMat3D {
public:
  int32_t TypeId() const override { return ATOM_SPHERE3D; }
  void Dump() override { MatrixElementDump(); }
  // Bands and segments: 36 in primitive capture, else ScreenSize x 150 clamped to 3..36.
  void Draw(uint32_t flags) override;
  // The centre.
  void EnumPoints() override;
  // Exact bounds of the transformed sphere (an ellipsoid under a non-uniform matrix).
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  cAtom *Clone() const override;

  // Band count for the current drawing mode and view.
  int SegmentCount() const;
};

// The cylinder of radius 1 about the y axis from y = -1 to y = 1, a disc cap at each end.
class cAtomCylinder : public cAtomMat3D {
public:
  int32_t TypeId() const override { return ATOM_CYLINDER3D; }
  void Dump() override { MatrixElementDump(); }
  // Rim entries: 36 in modes up to 10, else ScreenSize x 400 clamped to 3..36; the last entry
  // repeats the first.
  void Draw(uint32_t flags) override;
  // The two cap centres.
  void EnumPoints() override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  cAtom *Clone() const override;

  int SegmentCount() const;
};
