// ROT3D: a solid of revolution, a planar profile turned about the Y axis of its own frame.
#pragma once

#include "Vectors.h"
#include "cAtom3D.h"
#include "cMatrix3D.h"
#include "cVertex.h"

#include <cstdint>
#include <functional>
#include <vector>

// The profile lies in the local XY plane; the local Y axis is the axis of revolution, and the
// matrix (a row-vector placement: rows 0-2 the images of the local axes, row 3 the origin) places
// that frame in the world. Drawn as quad strips, one per step of 2π/faces, the last spanning at
// most one and a half steps so that the sweep ends exactly.
class cAtomRota3D1 : public cAtom3D {
public:
  static constexpr int32_t kRecordTag = 0x10000000;
  static constexpr int32_t kMinFaces = 3, kMaxFaces = 4096;
  static constexpr int32_t kMinProfilePoints = 4, kMaxProfilePoints = 512; // with the two axis points
  static constexpr float kFullTurn = 6.2831855f;
  static constexpr uint16_t kSmooth = 0x2000; // profile point without crease, its normal averaged

  cAtomRota3D1() = default; // no profile, 36 faces, a full turn, identity matrix

  // The profile (n − 2 points) followed by two points of the axis; null for n outside 4..512,
  // faces outside 3..4096, an angle below 2^-23 or not finite, points farther than 0.2 from their
  // plane, a degenerate axis or plane, or a profile that expands to fewer than 2 points. The angle
  // is kept up to a full turn.
  static cAtomRota3D1 *CreateFromProfile(int32_t n, const cVertex3D *points, int32_t faces, double angle);

  int32_t TypeId() const override { return ATOM_ROT3D; }
  void Dump() override {}
  void Draw(uint32_t flags) override;
  // The profile at angle 0, at the end angle when the sweep is not a full turn, then the origin.
  void EnumPoints() override;
  void Transform3D(const cMatrix3D &matrix) override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Header, material, tag 0x10000000, count, faces, sweep, matrix, the 12-byte profile points.
  bool Save(cVirtualArc &arc) override;
  // Current records as stored; older ones (tag below 0x10000000) carry 3D points whose last two
  // give the axis. Fails on a short read (a count beyond the record included), faces outside
  // 3..4096, a sweep that is not finite or beyond a full turn either way, a profile point that is
  // not finite, and an older record whose frame cannot be built.
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  // The rotation form on the angle and face count (installed with SetRotationForm); 1 on OK.
  int32_t Edit(void *parentWindow, void *pointer) override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  int32_t VertexCount() override { return int32_t(profile.size()); }
  // Profile point i at angle 0 through the matrix, with its flags; answers its id.
  int32_t GetVertex(int32_t index, cVertex3D *out) override;
  void SetVertexId(int32_t index, int32_t id) override;

  // Turns the solid inside out: the profile becomes (−x, −y) and the images of the local X and Y
  // axes are negated, so every point stays where it was and every normal flips.
  void InvertNormals();
  // Unit normal of each profile point in the local XY plane.
  std::vector<cVector3D> ProfileNormals() const;
  // The local point (x, y, 0) through the matrix.
  cVector3D ToWorld(double x, double y, double z) const;

  int32_t formatTag = 0;
  int32_t faces = 36;
  float sweep = kFullTurn;
  std::vector<cVertex2D> profile;
  cMatrix3D m_matrix;
};

// The frame of a profile followed by two axis points: a = the axis direction (last point minus
// the one before), n = the unit normal of all the points, u = a × n; `matrix` gets the rows u, a,
// n (orthonormal, n recomputed as u × a) and no translation. False with 3 points or fewer, a
// degenerate normal or axis, or an axis along the normal.
bool ProfileFrame(int32_t n, const cVertex3D *points, cMatrix3D &matrix);

// The rotation form on its values (angle in degrees, faces, invert), true on OK with valid values
// written back; installed by the dialogs folder, null removes it. Answers the one it replaces.
using RotationFormFn = std::function<bool(float &degrees, int32_t &faces, bool &invert)>;
RotationFormFn SetRotationForm(RotationFormFn form);
