// The profiled slab VOLOFFSET3D: a plan outline of points whose border follows a profile written
// as expression text in H, A, B and C, swept along the outline with mitred corners.
#pragma once

#include "Vectors.h"
#include "cAtom3D.h"
#include "cVertex.h"

#include <cstdint>
#include <string>
#include <vector>

class cAtomFun3D;

// The edit dialog of the slab, installed by the dialog folder; without one Edit changes nothing.
class cProfiledSlabDialog {
public:
  virtual ~cProfiledSlabDialog() = default;
  // Runs the dialog in editing mode on `slab` over `parentWindow` (every change applies at once).
  virtual void EditProfiledSlab(cAtomFun3D &slab, void *parentWindow) = 0;
};
// Installs the dialog and answers the one it replaces.
cProfiledSlabDialog *SetProfiledSlabDialog(cProfiledSlabDialog *dialog);

// One evaluated profile point: x is the text's first coordinate negated (positive runs inwards),
// y the second; flags 0x1000 for the points of a Bezier span; length is the distance along the
// profile from (0, 0).
struct cProfilePoint {
  float x = 0, y = 0;
  uint16_t flags = 0;
  uint16_t unused = 0;
  float length = 0;
};

// One point of the expanded outline with its mitred unit offset (inwards for a closed outline)
// and the normal of the side surface; length is the path length from the first point.
struct SweepPoint {
  cVector3D p;
  uint16_t flags = 0;
  uint16_t source = 0; // the path vertex it came from
  cVector3D offset;
  cVector3D normal;
  float length = 0;
};

// One point of a ring (the outline moved to a profile point): 0x8000 in flags when it was
// flattened onto a straight edge's plane.
struct cRingPoint {
  cVector3D p;
  uint16_t flags = 0;
  cVector3D normal;
};

class cAtomFun3D : public cAtom3D {
public:
  static constexpr int32_t kNoTop = 0x1;
  static constexpr int32_t kNoBottom = 0x2;
  static constexpr int32_t kOpen = 0x4;
  static constexpr int32_t kColouredPlane = 0x8; // caps in the second material
  static constexpr uint16_t kStraightEdge = 0x4000 | 0x8000;
  static constexpr uint8_t kRecordVersion = 1;
  // Segments of a Bezier span of the profile: 8 per '$', at most this many.
  static constexpr int kMaxProfileSpanSteps = 64;

  cAtomFun3D(); // resets the error-report counter

  // From the construction points: every point (0x8000 cleared on arc points; id 2 on straight
  // edges, else 1), second material 229 grey. Null below 3 points.
  static cAtomFun3D *CreateFromPoints(int32_t count, const cVertex3D *points);

  void Dump() override;
  int32_t TypeId() const override { return ATOM_VOLOFFSET3D; }
  // Nothing when the profile fails or the outline expands to fewer than two points.
  void Draw(uint32_t flags) override;
  // Each sweep point, then the same point moved to the last profile point.
  void EnumPoints() override;
  // The sweep points and every profile point's ring (not flattened).
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  void Transform3D(const cMatrix3D &matrix) override;
  bool Save(cVirtualArc &arc) override;
  // Refuses another version, counts beyond the bytes left and values that are not finite.
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *, const cVector3D &) override { return false; }
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  // The edit dialog (the error-report counter starts again); 1 whatever happened.
  int32_t Edit(void *parentWindow, void *pointer) override;
  int32_t VertexCount() override { return int32_t(path.size()); }
  int32_t GetVertex(int32_t index, cVertex3D *out) override;
  void SetVertexId(int32_t index, int32_t id) override;

  // 'A', 'B', 'C' or 'H' in either case; false for another letter. The sweep is rebuilt anyway.
  bool SetParameter(char letter, double value);
  // 0 answers the current point; otherwise it moves by `step`, wrapping at both ends.
  int32_t StepCurrentPoint(int32_t step);
  // Evaluates the profile text into `profile`; false (with the "Eval: %s" box, at most five per
  // element construction) when an expression fails, the profile then being the single (0, 1).
  bool EvaluateProfile();
  // Builds the sweep when it holds two points or fewer; false when it cannot be built.
  bool Prepare();
  void ExpandOutline();
  void ComputeOffsets();
  void ComputeRing(std::vector<cRingPoint> &ring, const cProfilePoint &point) const;
  void ComputeRingNormals(std::vector<cRingPoint> &ring, int j) const;
  // The vertical plane of path segment i (not normalised; positive outside a closed outline).
  cPlane3D SidePlane(int i) const;
  void ClearSweep() { sweep.clear(); }
  bool IsOpen() const { return (flags & kOpen) != 0; }

  // How many more "Eval: %s" boxes may be shown before the next construction (at most 5).
  static int ErrorReports();
  static void ResetErrorReports();

  cColor3D secondMaterial;
  int32_t flags = 7;
  std::vector<cVertex3D> path;
  std::string text = "5,5|0,10";
  double H = 1, A = 1, B = 1, C = 1;
  int32_t profileChoice = 0;
  std::vector<cProfilePoint> profile;
  std::vector<SweepPoint> sweep;
  cVector3D up{0, 1, 0};
  float texturePlane1[4] = {0, 0, 0, 0};
  float texturePlane2[4] = {0, 0, 0, 0};
  int32_t currentPoint = 0;
};
