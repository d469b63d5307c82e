// The group element: an element that owns an ordered list of child elements and passes the element
// protocol on to them; pages keep their element lists in groups.
#pragma once

#include "Vectors.h"
#include "cAtom.h"

#include <cstdint>
#include <functional>

class cScriptCall;

// Counts the records being read inside one another (groups, and elements holding a group of their
// own) for as long as it lives: the readers recurse once per level, so a level deeper than
// cAtomList::kMaxLoadNesting is refused.
class cLoadNestingScope {
public:
  cLoadNestingScope();
  ~cLoadNestingScope();
  cLoadNestingScope(const cLoadNestingScope &) = delete;
  cLoadNestingScope &operator=(const cLoadNestingScope &) = delete;
  bool TooDeep() const;
};

class cAtomList : public cAtom {
public:
  // Flag bits.
  static constexpr int32_t kFlagColorLock = 1;     // colouring the group leaves the children alone
  static constexpr int32_t kFlagColorTextureOnly = 2; // children take only texture id and RGB bytes
  // Groups nested deeper than this in a record are refused (the reader recurses once per level).
  static constexpr int kMaxLoadNesting = 256;
  // A group is never linked where groups would then be nested deeper than this, counting the
  // outermost list: every walk of a group (drawing, bounds, saving, copying, deleting) recurses
  // once per level, and this bound keeps it far within the stack. It stays below the bound of
  // records, so that what was linked saves into records that load again, with room for the page
  // and project records that wrap the lists.
  static constexpr int kMaxNesting = kMaxLoadNesting - 6;
  static constexpr const char *kNestingRefusal = "Cannot link groups nested more than 250 deep.\n";

  // Next serial number, no name, text, selection or class word, roty 0, no children, modified set,
  // flags 0.
  cAtomList() = default;
  // Deletes every child, then frees name and text.
  ~cAtomList() override;

  // ---- element protocol ------------------------------------------------------------------------
  void Dump() override;
  int32_t TypeId() const override { return ATOM_GROUP; }
  void Draw(uint32_t flags) override;
  void DrawToDC(cDC *device, uint32_t flags) override;
  // Names each child to the open pick context before it enumerates.
  void EnumPoints() override;
  void Transform3D(const cMatrix3D &matrix) override;
  void Transform2D(const cMatrix2D &matrix) override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  void ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box) override;
  // Header, flags, every child's record, int32 0.
  bool Save(cVirtualArc &arc) override;
  // Header, flags (from header version 51), the children up to the int32 0. A bad child record, an
  // unknown type id, or data that ends before the int32 0 fails the load (reported once, where it
  // failed); the children read so far stay in the group.
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  // The group dialog (the two flag boxes); 1 when it was closed with OK, else 0.
  int32_t Edit(void *parentWindow, void *pointer) override;
  void ReleaseGL() override;
  void RegisterColors() override;
  cColor3D *GetColor() override { return nullptr; }
  // Nothing for a null material or when bit 0 is set in `flags` or in the group's flags; else every
  // child's SetColor with the given flags OR the group's flags.
  void SetColor(const cColor3D *material, uint32_t flags) override;
  // The group takes the next selection number, then every child its own.
  void Select(bool select) override;
  void TransformAll(const cMatrix3D &matrix) override;
  // Every child's ExtentAll in order: the 3D ones grow the box by their points, the 2D ones by
  // their 2D extent (their 3D ExtentPoints is empty), so a group of 2D elements has its extent.
  void ExtentAll(const cMatrix3D *outer, cBoundBox3D &box) override;
  bool IsList() const override { return true; }
  // The group's own script methods ("list", "listAt", ...), then the common element methods.
  int LuaMethod(lua_State *state, const char *name) override;
  // Like ExtentPoints, but child groups are walked with this operation and lights (SPOT3D) are
  // left out.
  virtual void ExtentPointsNoLights(const cMatrix3D *outer, cBoundBox3D &box);

  // ---- children --------------------------------------------------------------------------------
  cAtom *First() const { return children; }
  // Walks on from the last child found before (while it is still a child), so that appending
  // one element after another costs the same at any length.
  cAtom *Last() const;
  int32_t Count() const;

  // ---- links -----------------------------------------------------------------------------------
  // Every path that links or unlinks children goes through these operations, so that two rules
  // always hold: an element is in one list at most, and its `owner` names that list while it is
  // linked (null when it is free). An element can be linked when LinkRefusal answers null; the
  // linking operations answer false and link nothing otherwise (a chain is linked whole or not at
  // all), so the element stays its caller's.
  //
  // Why `element` cannot become a child of this group, as a message, or null when it can: it is
  // already a child; it is this group or holds it (a cycle: drawing and deleting it would never
  // end); something holds it (IsAtomHeld: another group, a page, an undo record); or the groups
  // would then be nested more than kMaxNesting deep.
  const char *LinkRefusal(const cAtom *element) const;
  // Links a free element at the end / at the head.
  bool Append(cAtom *element);
  bool Prepend(cAtom *element);
  // Links a chain of free elements (joined through their next links) at the end / at the head,
  // in its order. The chains move elements between the lists of a page, its undo records and its
  // clipboard, or bring in elements just read (whose records bound their nesting): they refuse
  // held elements and cycles, and leave the nesting to the operations that make it deeper.
  bool AppendChain(cAtom *first);
  bool PrependChain(cAtom *first);
  // Puts a free element in the place of the direct child `child`, which leaves free.
  bool Replace(cAtom *child, cAtom *replacement);
  // Takes a direct child out of the list (not deleted; its next link cleared). False for an empty
  // group or an element that is not a direct child; true for a null element.
  bool Unlink(cAtom *element);
  // Takes every child out; they stay chained through their next links, now free. The first, or
  // null.
  cAtom *TakeAll();
  // Takes out the direct children for which `take` answers true, keeping their order; the first
  // of the chain they form, or null. `taken` (when given) receives how many.
  cAtom *TakeWhere(const std::function<bool(const cAtom &)> &take, int32_t *taken = nullptr);
  // Deletes every child.
  void DeleteAll();
  // Groups from `element` down to its deepest group: 0 for an element that is no group, 1 for a
  // group holding none. Walked without recursion; it stops counting past kMaxNesting + 1.
  static int32_t NestingHeight(const cAtom *element);
  // Lists from this group up to its outermost holder, this group included (1 for a free group or
  // a page's list).
  int32_t NestingLevel() const;
  cAtom *FindByType(int32_t typeId) const;
  // The first direct child whose name equals `text` ignoring case (no name counts as "").
  cAtom *FindByName(const char *text) const;
  // True when the element is a direct child or, through child groups, a descendant.
  bool Contains(const cAtom *element) const;
  // Copies the header fields, cached box, modified flag, flags and visibility mask of `source` and
  // appends a clone of each of its children (the group's own children are deleted first).
  void CopyFrom(const cAtomList &source);

  // ---- selection helpers -----------------------------------------------------------------------
  // The selected direct child with the index-th smallest selection number (from 0), or null.
  cAtom *SelectedAt(int32_t index) const;
  int32_t SelectedCount() const;
  // Unselects every selected direct child and draws it again (flags 0).
  void UnselectSelected();
  // Transform2D on every selected direct child; true (modified set) when there was one.
  bool TransformSelected2D(const cMatrix2D &matrix);
  // Moves the selected direct children of `source`, in their order, into a new group (owned by the
  // caller); null when none is selected.
  static cAtomList *ExtractSelected(cAtomList &source);

  // ---- script methods ----------------------------------------------------------------------------
  // The id of a group method name (1 to 17), or 0.
  static int FindScriptMethod(const char *name);
  // Runs group method `methodId` on `self` (a group) for a script call.
  static int RunScriptMethod(cAtom &self, cScriptCall &call, int methodId);

  // ---- fields --------------------------------------------------------------------------------
  cAtom *children = nullptr; // first child; the rest follow through their next links; owned
  cBoundBox3D cachedBox;     // extent of the children, valid while `modified` is clear
  bool modified = true;      // set by every change made through the group
  int32_t flags = 0;         // kFlagColorLock, kFlagColorTextureOnly

private:
  friend class cAtom;
  // The last child Last found (or a child before the last, when elements were linked after it by
  // hand); null when none is known. The element names this group in its lastOf while it is kept
  // here, and clears it when it is deleted.
  void RememberLast(cAtom *element) const;
  void ForgetLast() const;
  mutable cAtom *lastKnown = nullptr;
};

// Turns the selection numbers of a list (a page list or a group) positive: the descendants of each
// selected group are numbered (absolute value, or the next selection number for 0), those of an
// unselected group cleared, then every element of the list takes the absolute value of its number.
void RenumberSelection(cAtomList &list);

// The group's edit dialog: shows the flags and, on OK, stores the new ones in `flags` and answers
// true. Installed by the pages folder; without one, Edit changes nothing.
using GroupEditDialog = std::function<bool(void *parentWindow, int32_t &flags)>;
GroupEditDialog SetGroupEditDialog(GroupEditDialog dialog);
