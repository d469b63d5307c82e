// The 3D view's element structure commands and the selection patterns they share: the single
// selection, the replacement of the selection by one element or by a chain, both undoable.
#include "cView3D.h"

#include "AtomTypes.h"
#include "TraceOutput.h"
#include "View3DElementMaker.h"
#include "RotationSolidSeam.h"
#include "cAtomCsg3D.h"
#include "cAtomIndex3D.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"
#include "cAtomPrism3D.h"
#include "cAtomSurfBezier3D.h"

#include <algorithm>
#include <vector>

namespace {
constexpr int kBezierSurfaceCommand = 40142, kSplineSurfaceCommand = 40154;
constexpr int kCloseSculptureCommand = 40317;
// Both bounds are inclusive: two to nine selected rows make a surface, and any other number ends
// the command without a change.
constexpr size_t kMinBezierRows = 2, kMaxBezierRows = 9;
} // namespace

bool cView3D::IsStructureCommand3D(int id)
{
  return id == kBezierSurfaceCommand || id == kSplineSurfaceCommand || id == kCloseSculptureCommand ||
         IsGroupCommand3D(id);
}

bool cView3D::RunStructureCommand3D(int id)
{
  switch (id) {
  case kBezierSurfaceCommand:
    BezierSurfaceFromSelection();
    return true;
  case kSplineSurfaceCommand:
    SplineSurfaceFromSelection();
    return true;
  case kCloseSculptureCommand:
    CloseSculpture();
    return true;
  default:
    return RunGroupCommand3D(id);
  }
}

// ---- selection patterns ------------------------------------------------------------------------------

cAtom *cView3D::SingleSelected(int32_t typeId)
{
  cAtom *first = nullptr;
  int count = 0;
  for (cAtom *e = mainList.First(); e; e = e->next)
    if (e->selectionNumber) {
      if (!first)
        first = e;
      ++count;
    }
  // A type id of 0 accepts any type. The count covers the whole selection, so two selected
  // elements give null even if only one has the wanted type. Testing it first also keeps a null
  // `first` from being read.
  if (count != 1 || (typeId != 0 && first->TypeId() != typeId))
    return nullptr;
  return first;
}

void cView3D::ReplaceSelectionByOne(cAtom *element)
{
  // Takes over `element`, which must be complete by now: whatever it was built from is deleted
  // from the list here.
  DeleteSelection();
  AddAtom(element);
}

bool cView3D::RemoveSelectionToUndo()
{
  // Unlinks every selected element and returns them as one chain joined by `next`, which is then
  // handed to the undo.
  cAtom *chain = mainList.TakeWhere([](const cAtom &e) { return e.selectionNumber != 0; });
  mainList.modified = true;
  if (!chain)
    return false;
  // The elements are deselected before they enter the undo record.
  for (cAtom *e = chain; e; e = e->next)
    e->Select(false);
  PushRemovedUndo(chain);
  return true;
}

void cView3D::ReplaceSelectionByChain(cAtom *chain)
{
  // One undo record: undoing takes the new elements away and brings the old ones back where and
  // as selected as they were.
  cUndoRecord record = cUndoRecord::Replaced(mainList);
  if (cAtom *removed = mainList.TakeWhere([](const cAtom &e) { return e.selectionNumber != 0; }))
    cUndoRecord::Removed(removed).Release(); // the record holds copies of them
  mainList.modified = true;
  // The new elements are noted before the list takes the chain over, so that exactly these get
  // selected afterwards.
  std::vector<cAtom *> added;
  for (cAtom *e = chain; e; e = e->next)
    added.push_back(e);
  mainList.AppendChain(chain);
  for (cAtom *e : added)
    e->Select(true);
  // Must follow the selection above, so that the record's new state holds the added elements as
  // selected.
  record.ReplacedBy(mainList);
  undo.Push(std::move(record));
  SetDocModified(true);
  OnSelectionChanged(true);
}

// ---- commands ----------------------------------------------------------------------------------------

void cView3D::BezierSurfaceFromSelection()
{
  // Construction points take precedence: while there are any, the selection is not looked at.
  if (points.count > 0) {
    CreateFromPoints(ATOM_SBEZIER3D, 0);
    return;
  }
  std::vector<cAtom *> rows;
  for (cAtom *e = mainList.First(); e; e = e->next) {
    if (!e->selectionNumber)
      continue;
    const int32_t t = e->TypeId();
    // One selected element of another type cancels the whole command; it is not skipped.
    if (t != ATOM_POLYG3D && t != ATOM_LINE3D && t != ATOM_LBEZIER3D)
      return;
    rows.push_back(e);
  }
  if (rows.size() < kMinBezierRows || rows.size() > kMaxBezierRows)
    return;
  // The rows in the order in which they were selected.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const cAtom *a, const cAtom *b) { return a->selectionNumber < b->selectionNumber; });
  // A null surface leaves the selected rows where they are.
  if (cAtom *surface = cAtomSurfBezier3D::CreateFromPolylines(rows))
    ReplaceSelectionByOne(surface);
}

void cView3D::SplineSurfaceFromSelection()
{
  cView3DElementMaker *maker = View3DElementMaker();
  if (!maker) {
    TracePrintf("3D creation (type %d): the creation factory is not installed\n", ATOM_SSPLINE3D);
    return;
  }
  // Built while the selection is still in mainList, which the maker receives; only a finished
  // surface removes the selection.
  cAtom *surface = maker->CreateFromPoints(points, hWnd, ATOM_SSPLINE3D, 0, &mainList);
  if (!surface)
    return;
  // The result is ignored because an empty selection is fine here: the surface is then simply
  // added.
  RemoveSelectionToUndo();
  AddAtom(surface);
}

void cView3D::OutlineFromTwoPoints(bool extrude)
{
  cAtom *outline = SingleSelected();
  if (!outline || points.count != 2 || (outline->TypeId() != ATOM_LINE3D && outline->TypeId() != ATOM_POLYG3D))
    return;
  const cVertex3D a = *points.Point(0), b = *points.Point(1);
  cAtom *result = nullptr;
  // Both branches build a new element from the outline and leave the outline itself in place. An
  // empty rotation builder only traces, so `result` stays null and the selection is kept.
  if (extrude) {
    result = cAtomPolyg3D::ExtrudeToPrism(*outline, a, b);
  } else if (const RotationSolidFn &build = RotationSolidBuilder()) {
    result = build(*outline, a, b);
  } else {
    TracePrintf("revolution of the selected outline (40125): the rotation form is not installed\n");
  }
  if (result)
    ReplaceSelectionByOne(result);
}

void cView3D::CloseSculpture()
{
  // The cast passes null through, so the one test below covers no single selection, another type
  // id and an object of another class.
  auto *sculpture = dynamic_cast<cAtomCsg3D *>(SingleSelected(ATOM_CUT3D));
  if (!sculpture)
    return;
  auto *mesh = new cAtomIndex3D;
  // The mesh must be filled before the replacement, which deletes the sculpture it is copied from.
  mesh->CopyFrom(*sculpture);
  ReplaceSelectionByOne(mesh);
}
