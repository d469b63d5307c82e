// The undo list of an interactive view: a bounded list of records (newest last), each telling how
// to take one editing operation back. Records find elements again by their serial numbers, never
// by pointer.
#pragma once

#include "cMatrix2D.h"
#include "cMatrix3D.h"
#include "cVertex.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class cAtom;
class cAtomList;

// Record kinds.
inline constexpr int32_t kUndoEmpty = 0;
inline constexpr int32_t kUndoPoints2D = 1;  // 2D construction points before they were removed
inline constexpr int32_t kUndoPoints3D = 2;  // 3D construction points before they were removed
inline constexpr int32_t kUndoRemoved = 3;   // elements that left the main list
inline constexpr int32_t kUndoTransform2D = 4; // a 2D matrix applied to the selection
inline constexpr int32_t kUndoTransform3D = 5; // a 4x4 matrix applied to the selection
inline constexpr int32_t kUndoReplaced = 6;    // selected elements changed or replaced by others

// One undo step. Movable, not copyable: the payload (points, removed elements, copies) has one
// owner, the record, until the record is released or popped by a caller.
class cUndoRecord {
public:
  cUndoRecord() = default;
  cUndoRecord(cUndoRecord &&other) noexcept;
  cUndoRecord &operator=(cUndoRecord &&other) noexcept;
  cUndoRecord(const cUndoRecord &) = delete;
  cUndoRecord &operator=(const cUndoRecord &) = delete;
  ~cUndoRecord(); // releases what it still owns

  // ---- makers --------------------------------------------------------------------------------
  static cUndoRecord Points2D(const cVertex2D *points, int32_t count);
  static cUndoRecord Points3D(const cVertex3D *points, int32_t count);
  // Takes over a chain of elements linked through their next links (owned by no list).
  static cUndoRecord Removed(cAtom *chain);
  // Taken before `matrix` is applied to the selected top-level elements of `main`: their serials
  // in list order and, when the matrix cannot be inverted, copies of them as they are now, so that
  // the undo can put them back instead of inverting.
  static cUndoRecord Transform2D(const cMatrix2D &matrix, const cAtomList &main);
  static cUndoRecord Transform3D(const cMatrix3D &matrix, const cAtomList &main);
  // Taken before a command changes or replaces the selected top-level elements of `main`: copies
  // of them as they are now (with their serials), their places in the list and their selection
  // order. Once the command is done, ReplacedBy records what stands in their place; the
  // construction points as they were go in points2D / points3D, so that one undo gives back the
  // whole state from before the command.
  static cUndoRecord Replaced(const cAtomList &main);
  // Kind 6: the serials of the selected top-level elements of `main` now (the command's results).
  void ReplacedBy(const cAtomList &main);

  // Frees the payload: kind 3 asks each removed element to release its OpenGL resources (only
  // when a context is current: every context of the process shares one group) and deletes it.
  // The kind becomes 0; the serials stay.
  void Release();
  // Hands the chain of a kind-3 record to the caller (the record then holds none).
  cAtom *TakeChain();

  int32_t kind = kUndoEmpty;
  int32_t count = 0;               // points (kinds 1, 2) or recorded elements (kinds 4, 5)
  std::vector<int32_t> serials;    // kinds 4, 5: serials of the recorded elements, in list order;
                                   // kind 6: serials of the elements that replaced them
  std::vector<int32_t> places;     // kind 6: each copy's index in the list, ascending
  std::vector<int32_t> selections; // kind 6: each copy's selection number when it was taken
  // Kinds 4, 5: the recorded elements' roty before the transform, one per serial. The inverse of
  // a turn that is not about the vertical axis does not turn roty back by the same angle, so undo
  // sets it from here.
  std::vector<double> rotys;
  std::vector<cVertex2D> points2D; // kind 1 (kind 6: the 2D construction points to give back)
  std::vector<cVertex3D> points3D; // kind 2 (kind 6: the 3D construction points to give back)
  cMatrix2D matrix2D;              // kind 4: the applied matrix
  cMatrix3D matrix3D;              // kind 5: the applied matrix
  // Kinds 4, 5: whether roty followed the transform (RotateWithTransform while it ran); the
  // inverse is applied the same way, so that roty comes back too.
  bool rotateWith = true;
  // Kinds 4, 5 of matrices that cannot be inverted: the elements as they were, one per serial;
  // kind 6: the elements as they were, one per place.
  std::vector<std::unique_ptr<cAtom>> copies;

private:
  cAtom *chain = nullptr; // kind 3, owned
};

// The list. Push takes the record over; beyond kMaxRecords the oldest is released and dropped.
class cUndo {
public:
  static constexpr int kMaxRecords = 32;

  cUndo() = default;
  virtual ~cUndo(); // releases every record
  cUndo(const cUndo &) = delete;
  cUndo &operator=(const cUndo &) = delete;

  void Push(cUndoRecord record);
  // The newest record, its payload now the caller's; a record of kind 0 when the list is empty.
  cUndoRecord Pop();
  int Count() const { return static_cast<int>(records.size()); }
  // Releases every record: after an edit that records nothing, older records would take back
  // something else than that edit.
  void Clear();

private:
  std::list<cUndoRecord> records; // oldest first
};

// Whether undoing `m` by its inverse gives the elements back: every entry finite, the inverse
// exists with finite entries of sensible size, the linear part's condition number is at most
// 1e12 and m x inverse is the identity up to rounding.
// Transforms that fail it are undone from copies, and are not inverted in place.
bool InvertibleTransform3D(const cMatrix3D &m);

// ---- the list parts of the views' undo executors -------------------------------------------------
// Kind 3: every element of `main` is deselected and the record's chain appended at the end of
// the list (marked modified). The elements belong to the list again; with `selectRestored` each
// of them is selected. False for another kind.
bool UndoRemoved(cUndoRecord &record, cAtomList &main, bool selectRestored = false);

// Commands that change the elements without an undo record of their own: after them the views
// cut their undo lists, so that Ctrl+Z never takes back an older, unrelated edit.
bool CommandCutsUndo(int id);
// Kinds 4 and 5: every element deselected; the first top-level element bearing each recorded
// serial is selected (missing serials are skipped); then the inverse matrix is applied to the
// selection and each found element's roty set back, or, for a record holding copies, each found
// element is replaced in place by its copy. Answers whether an element changed (the list is then marked modified). The record is
// released.
bool UndoTransform(cUndoRecord &record, cAtomList &main);
// Kind 6: every element deselected; the top-level elements bearing the recorded result serials are
// removed and deleted; the copies go back to their places, selected in their former order. The
// construction points are the caller's to give back. True when the list changed; the record is
// released.
bool UndoReplaced(cUndoRecord &record, cAtomList &main);
