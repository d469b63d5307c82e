// The animator element (ANIM3D): a group whose children move together along key matrices, blended
// by a progress that the camera-path player, the movie recorder or the animation dialog sets.
#pragma once

#include "cAtomList.h"
#include "cMatrix3D.h"

#include <cstdint>
#include <functional>
#include <vector>

class cAtomAnimator3D final : public cAtomList {
public:
  static constexpr uint8_t kVersion = 50;

  cAtomAnimator3D() = default;

  void Dump() override;
  int32_t TypeId() const override { return ATOM_ANIM3D; }
  // The children drawn under ComputeMatrix(progress).
  void Draw(uint32_t flags) override;
  // The children's points under the base matrix (the keys are left out).
  void EnumPoints() override;
  // Base and position matrices take the transform (roty its turn, when switched on); the children
  // are not touched.
  void Transform3D(const cMatrix3D &matrix) override;
  // The children's boxes under ComputeMatrix(progress), then `outer`.
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  void ExtentAll(const cMatrix3D *outer, cBoundBox3D &box) override { ExtentPoints(outer, box); }
  // The group's record, then byte 50, base and position matrices, reserved int32, start view,
  // duration, reserved float, each key as byte 1 and its matrix, byte 0, byte 0.
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *, const cVector3D &) override { return false; }
  // Children, keys, matrices and the stored fields copied; progress 0.
  cAtom *Clone() const override;
  // The object animation dialog installed with SetAnimatorEditor; 0 (unchanged) without one.
  int32_t Edit(void *parentWindow, void *pointer) override;
  // As ExtentPoints, child groups walked through their own ExtentPointsNoLights, lights left out.
  void ExtentPointsNoLights(const cMatrix3D *outer, cBoundBox3D &box) override;

  // ---- keys ------------------------------------------------------------------------------------
  // Appends a copy of the position matrix as the last key.
  void AddKey();
  int32_t KeyCount() const { return int32_t(keys.size()); }
  // Key n (from 1) into `out`. Below 1: the identity, found; past the last: the identity, not found.
  bool GetKey(int32_t n, cMatrix3D &out) const;
  // Deletes every key; progress 0.
  void ClearKeys();
  // The matrix the children draw under at progress x: the base matrix at x <= 0 or without keys,
  // the last key times the base at x >= 1, else the two keys around x * count blended entry by
  // entry (key 0 the identity), times the base. A value, so nested animators cannot overwrite it.
  cMatrix3D ComputeMatrix(float x) const;

  // ---- the clock -------------------------------------------------------------------------------
  // Mode 1: progress = value. Mode 2: value packs a keyframe count (high 16 bits) and a duration
  // in seconds (low 16 bits): start time = start view x duration / count, progress 0 (nothing for a
  // count of 0). Mode 3: value is the path time in seconds. Other modes do nothing. The animators
  // within (children and those in child groups) get the same mode and value.
  void SetAnimation(int32_t mode, double value);
  // progress = x, and mode 1 with x for the animators within.
  void SetProgress(float x);

  // ---- structure -------------------------------------------------------------------------------
  // Child animators are baked first (and those in child groups), then every child is transformed
  // by the base matrix; base and position matrices become the identity. Keys stay.
  void BakeTransform();
  // The base matrix moved into the children (each transformed by it), base and position then the
  // identity: the children stay where they are drawn at progress 0, as they must once they leave
  // the animator.
  void BakeBaseIntoChildren();
  // A new animator holding the selected children of `group` (taken out, in order; the group is
  // marked modified), or null when none is selected. The caller links it.
  static cAtomAnimator3D *CreateFromSelection(cAtomList &group);

  cMatrix3D base;      // applied after the blended key
  cMatrix3D position;  // the matrix a new key records
  std::vector<cMatrix3D> keys;
  int32_t reserved0 = 0;  // stored and copied
  int32_t startView = 0;  // camera keyframe at which the animation starts
  float duration = 5.0f;  // seconds
  float reserved1 = 1.0f; // stored and copied
  float progress = 0;     // 0..1, not stored
  float startTime = 0;    // seconds, from the start view; not stored
};

// Every animator among the children of `group` gets SetAnimation(mode, value); child groups are
// walked the same way, at any depth.
void SetAnimationInList(int32_t mode, cAtomList &group, double value);
// SetAnimationInList with mode 3 (the path time in seconds) over a page's list.
void SetAnimationTimeInList(cAtomList &group, float seconds);
// Bakes the animators among the children of `group`, walking child groups.
void BakeAnimatorsInGroup(cAtomList &group);

// The object animation dialog: answers the Edit result (0 unchanged). Installed by the studio's
// start-up once the dialog exists.
using AnimatorEditorFn = std::function<int32_t(cAtomAnimator3D &animator, void *parentWindow)>;
AnimatorEditorFn SetAnimatorEditor(AnimatorEditorFn editor);
