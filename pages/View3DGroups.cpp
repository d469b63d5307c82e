// The 3D view's animation groups and repeaters: made from the selection, dissolved, undone.
#include "View3DGroupMaker.h"
#include "cView3D.h"

#include "AtomTypes.h"
#include "TraceOutput.h"
#include "cAtomList.h"

#include <utility>

namespace {

// IsGroupCommand3D and RunGroupCommand3D both list these ids; a new one has to go into both.
constexpr int kAnimationGroup = 40172, kDissolveAnimationGroup = 40173, kRepeater = 40201, kUndoRepeater = 40203;

cView3DGroupMaker *InstalledGroupMaker = nullptr;

// The id serves the trace line only; callers must handle null.
cView3DGroupMaker *GroupMaker(int id)
{
  if (!InstalledGroupMaker)
    TracePrintf("3D command %d: the repeater and animation-group services are not installed\n", id);
  return InstalledGroupMaker;
}

} // namespace

// The pointer is only stored: the installer keeps ownership and must clear it before the maker
// goes.
cView3DGroupMaker *SetView3DGroupMaker(cView3DGroupMaker *maker) { return std::exchange(InstalledGroupMaker, maker); }
cView3DGroupMaker *View3DGroupMaker() { return InstalledGroupMaker; }

bool cView3D::IsGroupCommand3D(int id)
{
  return id == kAnimationGroup || id == kDissolveAnimationGroup || id == kRepeater || id == kUndoRepeater;
}

bool cView3D::RunGroupCommand3D(int id)
{
  switch (id) {
  case kAnimationGroup: MakeAnimationGroup(); return true;
  case kDissolveAnimationGroup: DissolveAnimationGroup(); return true;
  case kRepeater: CreateRepeater(); return true;
  case kUndoRepeater: UndoRepeater(); return true;
  default: return false;
  }
}

// AnimatorFromSelection has already taken the members out of the main list, so a refused Prepend
// must put them back before returning.
void cView3D::MakeAnimationGroup()
{
  if (mainList.SelectedCount() < 1)
    return;
  cView3DGroupMaker *maker = GroupMaker(kAnimationGroup);
  if (!maker)
    return;
  cAtom *animator = maker->AnimatorFromSelection(mainList);
  if (!animator)
    return;
  if (!mainList.Prepend(animator)) {
    // Groups nested too deep to take one more level: the members go back to the list.
    TraceWrite(cAtomList::kNestingRefusal);
    if (cAtom *members = maker->DissolveAnimator(*animator))
      mainList.PrependChain(members);
    // Deleted only after its members have been taken out and relinked.
    delete animator;
    return;
  }
  animator->Select(true);
  mainList.modified = true;
  SetDocModified(true);
  UpdateStatus(true);
}

void cView3D::DissolveAnimationGroup()
{
  // Without a selected animator the maker is not even looked up, so no trace line appears.
  cAtom *animator = SingleSelected(ATOM_ANIM3D);
  cView3DGroupMaker *maker = animator ? GroupMaker(kDissolveAnimationGroup) : nullptr;
  if (!maker)
    return;
  // The members leave where they are drawn: the group's placement goes into them first.
  cAtom *members = maker->DissolveAnimator(*animator);
  // Unlinked before the delete, or the list would keep a pointer to freed memory.
  mainList.Unlink(animator);
  delete animator;
  if (members)
    mainList.PrependChain(members);
  mainList.modified = true;
  SetDocModified(true);
  UpdateStatus(true);
}

// Wraps the single selected element in a repeat placed at the construction points. The form comes
// before any change, so cancelling leaves list, selection and points as they were.
void cView3D::CreateRepeater()
{
  cAtom *element = SingleSelected();
  if (!element || points.count < 1)
    return;
  cView3DGroupMaker *maker = GroupMaker(kRepeater);
  if (!maker)
    return;
  // One or two points do not tell how many occurrences are wanted, so the form asks, starting at
  // 2; from three points on, 0 means not asked.
  int32_t count = points.count < 3 ? 2 : 0;
  if (!maker->AskRepeaterParams(hWnd, count))
    return;
  // Taken out of the list first, since on success the repeat takes the element over.
  mainList.Unlink(element);
  element->Select(false);
  cAtom *repeat = maker->CreateRepeater(element, points.count, points.Point(0), count);
  if (!repeat) {
    // On failure the element is still the caller's: it returns selected, but at the head of the
    // list rather than its old place.
    mainList.Prepend(element);
    element->Select(true);
    return;
  }
  repeat->Select(true);
  mainList.Prepend(repeat);
  mainList.modified = true;
  PopPoints(true);
  SetDocModified(true);
  OnSelectionChanged(true);
}

void cView3D::UndoRepeater()
{
  cAtom *repeat = SingleSelected(ATOM_REPEAT);
  cView3DGroupMaker *maker = repeat ? GroupMaker(kUndoRepeater) : nullptr;
  if (!maker)
    return;
  // The repeat is the single selected element, so replacing the selection swaps it for the result.
  if (cAtom *result = maker->UndoRepeater(hWnd, *repeat))
    ReplaceSelectionByChain(result);
}
