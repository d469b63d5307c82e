// The repeat element (REPEAT): one owned element shown at every one of a list of positions, each
// copy optionally turned about the vertical axis.
#pragma once

#include "cAtom.h"
#include "cMatrix3D.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class cAtomList;
struct cVertex3D;

// One copy: where the element's reference point goes, and its turn about Y (radians).
struct RepeatPosition {
  float x = 0, y = 0, z = 0, turn = 0;
};

class cAtomRepeat3D final : public cAtom {
public:
  // Positions a record may hold.
  static constexpr int32_t kMaxPositions = 1000;
  // Copies drawn of one leaf element through repeats of repeats: each level multiplies, so a few
  // nested levels of 1000 would draw billions of copies. A repeat that would pass this is refused
  // when built or read.
  static constexpr int64_t kMaxCopies = 1000000;
  // Random turns lie within +-this (0.2 pi).
  static constexpr float kTurnSpread = 0.62831855f;

  cAtomRepeat3D() = default;
  ~cAtomRepeat3D() override = default;

  void Dump() override;
  int32_t TypeId() const override { return ATOM_REPEAT; }
  // Without positions the element draws itself; otherwise once per position, placed by CopyMatrix.
  void Draw(uint32_t flags) override;
  // The points of every copy, as drawn.
  void EnumPoints() override;
  // The element and every position (as a point) are transformed; the turns stay.
  void Transform3D(const cMatrix3D &matrix) override;
  // The union of the boxes of every copy.
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  // Header, byte 2, the element's record, int32 count, count x (x, y, z, turn) floats.
  bool Save(cVirtualArc &arc) override;
  // Versions 2 and 1 (two matrices, an unused int32, a step count k, the element: k + 1 positions
  // stepped by the first matrix, the element placed by the second). Refused: another version, no
  // element, a count outside 0..1000, positions that are not finite, too many nested copies.
  bool Load(cVirtualArc &arc) override;
  // A clone of the element and the positions; name, text, roty and class word are left empty.
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  // The repeater form installed with SetRepeatEditor; 0 (unchanged) without one.
  int32_t Edit(void *parentWindow, void *pointer) override;
  void ReleaseGL() override;
  cColor3D *GetColor() override;
  void SetColor(const cColor3D *material, uint32_t flags) override;
  void RegisterColors() override;

  // A repeat of `element` (taken over; its next link cleared) at the points: with n > 0 and two
  // points, n positions stepped from the first point by the difference of the two; otherwise one
  // position per point. Each position gets a random turn within +-kTurnSpread when the random-turn
  // option is on. Null (the element stays the caller's) without an element or points, or when the
  // copies would pass kMaxCopies.
  static cAtomRepeat3D *Create(cAtom *element, int32_t count, const cVertex3D *points, int32_t n);
  // A new group holding one clone of the element per position, placed as that copy is drawn, in
  // position order (one untransformed clone without positions); null when the element cannot be
  // cloned. The repeat is not changed.
  cAtomList *ToGroup() const;

  // Where copy i is drawn: the element's reference point (the first position) moved to position i,
  // turned about Y by its turn: T(-p0) R_y(turn_i) T(p_i), points as row vectors.
  cMatrix3D CopyMatrix(size_t i) const;
  // Copies of the leaf elements drawn through this repeat and the repeats within its element.
  int64_t Copies() const;
  // Draws a new turn for every position (within +-kTurnSpread), or sets every turn to 0.
  void DrawTurns(bool random);

  std::vector<RepeatPosition> positions;
  std::unique_ptr<cAtom> element; // owned; never linked in a list
};

// The process-wide random-turn option of new repeats (off at start): the repeater form sets it,
// Create reads it.
bool &RepeaterRandomTurn();
// A turn within +-kTurnSpread from a number r of 0..32767.
float RepeaterTurn(int32_t r);

// The repeater form of the element dialogs: answers the Edit result (0 unchanged). Installed by
// the studio's start-up.
using RepeatEditorFn = std::function<int32_t(cAtomRepeat3D &repeat, void *parentWindow)>;
RepeatEditorFn SetRepeatEditor(RepeatEditorFn editor);
