// The faceted solid element POLYH3D: shared corner points and planar faces with holes, built face by
// face from construction points.
#pragma once

#include "Vectors.h"
#include "cAtom3D.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class cConstruct3D;

// One face: indices into the element's points (bits 0 to 14), bit 15 starting a further contour
// (a hole).
struct cPolyFace {
  static constexpr uint16_t kIndexMask = 0x7FFF;
  static constexpr uint16_t kHoleStart = 0x8000;

  int32_t normal = 0;            // unit normal x 510 in three signed 10-bit fields (x low)
  int32_t word = 0;              // stored, loaded and copied, not interpreted
  uint16_t material = 0;         // k in 1 .. material count - 1: materials[k - 1]; else the element's
  std::vector<uint16_t> indices; // at least 3
};

class cAtomPolyh3D : public cAtom3D {
public:
  static constexpr uint8_t kRecordTag = 100;
  static constexpr int32_t kMaxPoints = 0x8000; // 15-bit indices

  cAtomPolyh3D() = default;

  void Dump() override;
  int32_t TypeId() const override { return ATOM_POLYH3D; }
  void Draw(uint32_t flags) override;
  void EnumPoints() override;
  // Points p x M (double, stored as float); every face normal again.
  void Transform3D(const cMatrix3D &matrix) override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  bool Save(cVirtualArc &arc) override;
  // Refuses a wrong tag, a failed read, counts beyond the record, a face whose inner count is
  // not within 3 .. its leading count, and face indices not below the point count. The faces come
  // back in reverse order.
  bool Load(cVirtualArc &arc) override;
  // Points within 5e-4 of a construction point on every axis move; normals stay.
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  // A full copy; its face list is reversed.
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t pointCount) override { return pointCount > 2; }
  // AddFaceFromPoints with the view's construction points (`pointer`, a cConstruct3D).
  int32_t Edit(void *parentWindow, void *pointer) override;

  // Index of the first point within 1e-5 of `p` on every axis, else of `p` appended; nullopt when
  // the 32768 points that 15-bit indices reach are all used.
  std::optional<uint16_t> FindOrAddPoint(const cVector3D &p);
  // A new face at the head of the list (material 0, word 0, computed normal); null and nothing
  // added below 3 indices or with an index not below the point count.
  cPolyFace *AddFace(const uint16_t *indices, int count);
  // A face through the construction points (bit 15 from their 0x4000 flag), the points cleared,
  // and the closure report traced. 0 with fewer than 3 points, else 1.
  int32_t AddFaceFromPoints(cConstruct3D &points);
  // A new element whose first face goes through the construction points (the creation factory).
  static cAtomPolyh3D *CreateFromPoints(const cConstruct3D &points);
  // Every edge of every face (contour breaks not considered) is met exactly once among the
  // edges of the other faces, in either direction.
  bool IsClosed() const;
  // The Newell normal of the face's outer contour packed into its normal field; (0, 0, 510) for a
  // degenerate face.
  void ComputeFaceNormal(cPolyFace &face) const;
  // The packed normal as floats (each field sign-extended and times 1/510).
  static cVector3D UnpackNormal(int32_t packed);
  // The material a face draws with.
  const cColor3D &FaceMaterial(const cPolyFace &face) const;

  std::vector<cVector3D> points;
  int32_t capacity = 0; // allocated points as the record reckons it: grows by 8
  std::vector<cColor3D> materials;
  std::deque<cPolyFace> faces; // newest first

private:
  bool AddFaceFrom(const cConstruct3D &points);
};
