// TUBE3D: a round or square pipe of constant radius along a polyline of 3D points, drawn by the
// tube generator.
#pragma once

#include "Vectors.h"
#include "cAtom3D.h"
#include "cVertex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct cTubeCalls;

// The path, the radius and a flags word; every triangle comes from the tube generator
// (cTubeContext), so drawing, picking, bounds and capture see the same surface. A tube needs two
// points: one read with fewer draws and measures nothing.
class cAtomTube3D : public cAtom3D {
public:
  // Flags: join kind in bits 0-3 (1 raw, 2 angle, 3 cut, 4 round), then these.
  static constexpr int32_t kJoinMask = 0xF;
  static constexpr int32_t kJoinRaw = 1;
  static constexpr int32_t kJoinAngle = 2;
  static constexpr int32_t kEndCaps = 0x10;
  static constexpr int32_t kNormalModeMask = 0xF00;
  static constexpr int32_t kClosedSection = 0x1000;
  static constexpr int32_t kSquareSection = 0xF0000; // any bit set, with 3 points or more
  static constexpr int32_t kClosedPath = 0x100000;   // with 3 points or more
  static constexpr int32_t kDefaultFlags = 0x212;
  static constexpr int32_t kVersion = 101;
  // In a stored record only: the cross-section is open. Records without it (every older file)
  // read with a closed section, as they always have; in memory the bit is never set.
  static constexpr int32_t kOpenSectionMark = 0x40000000;

  cAtomTube3D() = default; // no points, radius 0, flags 0x212, normal (0, 1, 0)

  // A tube along a copy of the points with the given radius and flags, its normal computed; null
  // below 2 points.
  static cAtomTube3D *Create(int32_t count, const cVertex3D *points, float radius, int32_t flags);

  void Dump() override;
  int32_t TypeId() const override { return ATOM_TUBE3D; }
  // The generator's triangles through the current drawing interface. Without texture coordinates
  // (an untextured material, or a mode that is not shaded) and but for round joins, the calls are
  // kept and sent again, the same calls with the same values, while the path, radius, flags and
  // normal stay as they were (about 1.2 KB a segment with angle joins, 2.1 KB with cut joins).
  void Draw(uint32_t flags) override;
  void EnumPoints() override;
  void Transform3D(const cMatrix3D &matrix) override;
  // The box of the square hull of the path swept with angle joins around the closed path; it
  // holds the round tube too.
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Header, material, version 101, count, the 16-byte points, flags, radius.
  bool Save(cVirtualArc &arc) override;
  // Versions 100 and 101. Fails on another version, a negative count or one beyond the record, a
  // radius or a point that is not finite, and a short read.
  bool Load(cVirtualArc &arc) override;
  // Tolerance 5e-4 on each axis; the normal is recomputed in every case.
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  cAtom *Clone() const override;
  // The tube dialog on its diameter and flags (installed with SetTubeDialog); 1 on OK.
  int32_t Edit(void *parentWindow, void *pointer) override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  int32_t VertexCount() override { return int32_t(points.size()); }
  int32_t GetVertex(int32_t index, cVertex3D *out) override;
  void SetVertexId(int32_t index, int32_t id) override;

  // The reference normal ("UP") of the path: the Newell normal of the first three points with
  // more than two (kept when those are collinear), with two (1, 0, 0) for a mostly vertical
  // segment, else (0, 1, 0).
  void UpdateNormal();
  // The style word handed to the generator: raw joins with 2 points or fewer, normal mode 0x100
  // when none is set, no caps on a closed path.
  int32_t GeneratorStyle() const;
  bool ClosedPath() const { return (flags & kClosedPath) && points.size() > 2; }
  bool SquareSection() const { return (flags & kSquareSection) && points.size() > 2; }
  // The path as the generator takes it, with the points that orient the end faces: open
  // 2p0 - p1, p0 … p(n-1), 2p(n-1) - p(n-2); closed p(n-1), M, p0 … p(n-1), M, p(n-1) with M the
  // midpoint of p(n-1) and p0. Empty below 2 points.
  std::vector<double> GeneratorPath() const;

  std::vector<cVertex3D> points;
  float radius = 0;
  int32_t flags = kDefaultFlags;
  cVector3D normal{0, 1, 0};

  // The calls the generator made at the last drawing without texture coordinates, with what they
  // came from (the generator's path, radius, style word and normal); a drawing from the same sends
  // them again in place of generating them (see Draw). Null until then; never copied.
  std::shared_ptr<cTubeCalls> calls;
};

// True when the points agree within 2^-23 on every axis.
bool SamePoint3d(const double point[3], const double reference[3]);

// The tube dialog (diameter and flags, true on OK with both written back), installed by the
// dialogs folder; null removes it. Answers the one it replaces.
using TubeDialogFn = std::function<bool(void *parentWindow, float &diameter, int32_t &flags)>;
TubeDialogFn SetTubeDialog(TubeDialogFn dialog);
