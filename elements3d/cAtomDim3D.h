// The chained 3D dimension element DIM3D: measured points, an offset point, extension lines,
// arrowheads and the lengths written with the stroke font.
#pragma once

#include "cAtomLine3D.h"

#include <string>

// V[0..n-2] are the measured points and V[n-1] the offset point. The dimension line lies in the
// plane through V[n-1] perpendicular to d = unit(V[n-1] - V[n-2]); Q[i] is V[i] projected on it
// (i < n-2) and Q[n-2] = V[n-1]. Segment i runs from Q[i] to Q[i+1] and shows its length.
class cAtomDim3D : public cAtomLine3D {
public:
  static constexpr int32_t kTurned = 0x1;         // text turned over, between line and points
  static constexpr int32_t kNoDecimalPoint = 0x2;     // the value times 10^decimals, no point
  static constexpr int32_t kFacingViewer = 0x4;       // text upright on screen, facing the camera
  static constexpr int kDecimalsShift = 4;            // bits 4 to 7: decimals (drawn with at most 7)
  static constexpr int32_t kRecordVersion = 2;        // top byte of the stored flags word
  static constexpr size_t kMaxUnitLength = 32;        // characters of the unit kept on loading
  static constexpr size_t kMaxDefaultUnitLength = 31; // characters of the unit the form sets

  // No vertices; flags, size and unit from the process-wide defaults.
  cAtomDim3D();

  // A dimension over copies of the records; null when n < 3, two consecutive points coincide
  // (within 2^-23 on every axis), the last three points A, B, C have |A - B|^2 not above 2^-23
  // or C lies within 2^-23 of the line AB. The text is turned over when C carries 0x4000 or
  // 0x8000; the material is made black (alpha kept). The caller owns it.
  static cAtomDim3D *CreateFromPoints(int32_t n, const cVertex3D *points);

  void Dump() override;
  int32_t TypeId() const override { return ATOM_DIM3D; }
  void Draw(uint32_t flags) override;
  // The vertices with their flags, then Q[0] to Q[n-2] with tag 0.
  void EnumPoints() override;
  // The polyline extent, then Q[0] and Q[n-2].
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // The polyline record, flags OR (version << 24), float size, the unit string.
  bool Save(cVirtualArc &arc) override;
  // Reads what the record's version holds; fields it lacks keep the defaults taken at construction.
  // A size that is NaN, infinite or negative refuses the record.
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  // The "Cotation" form; on OK the element and the defaults take its values.
  int32_t Edit(void *parentWindow, void *pointer) override;

  // Decimals as drawn: the stored ones, at most 7.
  int Decimals() const;
  // The text of a length: "%-.*f%s" with the decimals (or, with kNoDecimalPoint, the value times
  // 10^decimals with none) and the unit.
  std::string FormatLength(double length) const;
  // Q[0..n-2] into `out` (0x4000 on the points whose projection succeeded); false below 3 vertices.
  bool ProjectPoints(std::vector<cVertex3D> &out, cVector3D &d) const;

  int32_t flags = 0; // kTurned, kNoDecimalPoint, kFacingViewer, decimals
  float size = 6.0f; // text height, model units; also sets arrow and gap sizes
  std::string unit;  // appended to every number

private:
  void DrawText(const std::vector<cVertex3D> &Q, const cVector3D &d);
};
