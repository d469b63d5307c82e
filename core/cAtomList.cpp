// The group element: child list, protocol forwarding, record, selection helpers, script methods.
#include "cAtomList.h"

#include "AtomHandles.h"
#include "AtomStream.h"
#include "PickHost.h"
#include "ScriptHost.h"
#include "TraceOutput.h"
#include "cMatrix2D.h"
#include "cMatrix3D.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A local static is constructed at the first call, so the dialog can be set from start-up code of
// another source file.
GroupEditDialog &EditDialog()
{
  static GroupEditDialog dialog;
  return dialog;
}

// Depth of groups being loaded, to refuse records nested deeper than the stack allows.
int loadNesting = 0;

// Folds only the letters a to z; other bytes, accented letters included, must match exactly.
bool EqualNoCase(const char *a, const char *b)
{
  for (; *a && *b; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca >= 'a' && ca <= 'z')
      ca = static_cast<char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z')
      cb = static_cast<char>(cb - 'a' + 'A');
    if (ca != cb)
      return false;
  }
  // Equal only if both strings ended together: "ab" against "abc" leaves the loop with 0 against
  // 'c' and answers false.
  return *a == *b;
}

} // namespace

GroupEditDialog SetGroupEditDialog(GroupEditDialog dialog) { return std::exchange(EditDialog(), std::move(dialog)); }

cAtomList::~cAtomList()
{
  // The remembered element holds a pointer back to this group, which must be cleared while both
  // still exist.
  ForgetLast();
  DeleteAll();
}

// ---- element protocol ------------------------------------------------------------------------------

void cAtomList::Dump()
{
  TracePrintf("[%s]\n", "GROUP");
  DumpBase();
  for (cAtom *c = children; c; c = c->next) {
    c->Dump();
    TraceWrite("\n");
  }
}

void cAtomList::Draw(uint32_t drawFlags)
{
  for (cAtom *c = children; c; c = c->next)
    c->Draw(drawFlags);
}

void cAtomList::DrawToDC(cDC *device, uint32_t drawFlags)
{
  for (cAtom *c = children; c; c = c->next)
    c->DrawToDC(device, drawFlags);
}

void cAtomList::EnumPoints()
{
  for (cAtom *c = children; c; c = c->next) {
    // Set before the child reports its points, so that they are credited to it. A nested group
    // sets each of its own children in turn.
    SetPickElement(c);
    c->EnumPoints();
  }
}

void cAtomList::Transform3D(const cMatrix3D &matrix)
{
  modified = true;
  RotateWith2D(matrix);
  for (cAtom *c = children; c; c = c->next)
    c->Transform3D(matrix);
}

void cAtomList::Transform2D(const cMatrix2D &matrix)
{
  modified = true;
  RotateWith3D(matrix);
  for (cAtom *c = children; c; c = c->next)
    c->Transform2D(matrix);
}

void cAtomList::TransformAll(const cMatrix3D &matrix)
{
  modified = true;
  RotateWith2D(matrix);
  for (cAtom *c = children; c; c = c->next)
    c->TransformAll(matrix);
}

void cAtomList::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  for (cAtom *c = children; c; c = c->next)
    c->ExtentPoints(outer, box);
}

void cAtomList::ExtentAll(const cMatrix3D *outer, cBoundBox3D &box)
{
  // A group without children leaves the box and its empty mark as they were, unlike a 2D element,
  // which clears the mark.
  for (cAtom *c = children; c; c = c->next)
    c->ExtentAll(outer, box);
}

void cAtomList::ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box)
{
  for (cAtom *c = children; c; c = c->next)
    c->ExtentPoints2D(outer, box);
}

void cAtomList::ExtentPointsNoLights(const cMatrix3D *outer, cBoundBox3D &box)
{
  for (cAtom *c = children; c; c = c->next) {
    // Nested groups are walked by this same method, because their plain ExtentPoints would count
    // the lights inside them. A list that is not a cAtomList falls through to the type test below.
    if (c->IsList()) {
      if (auto *group = dynamic_cast<cAtomList *>(c)) {
        group->ExtentPointsNoLights(outer, box);
        continue;
      }
    }
    if (c->TypeId() != ATOM_SPOT3D)
      c->ExtentPoints(outer, box);
  }
}

bool cAtomList::Save(cVirtualArc &arc)
{
  // The record is the header, the flags, the children in list order and a closing zero. Load must
  // read the same sequence, so a field added here needs its counterpart there.
  if (!SaveHeader(arc) || !arc.WriteValue<int32_t>(flags))
    return false;
  return SaveChain(arc, children) && arc.WriteValue<int32_t>(0);
}

// Counting in the constructor and destructor keeps the depth right on each early return of Load.
cLoadNestingScope::cLoadNestingScope() { ++loadNesting; }

cLoadNestingScope::~cLoadNestingScope() { --loadNesting; }

// Load creates its scope first, so the count includes the group being read: the outermost one sees
// 1, and a count equal to the bound is still accepted.
bool cLoadNestingScope::TooDeep() const { return loadNesting > cAtomList::kMaxLoadNesting; }

bool cAtomList::Load(cVirtualArc &arc)
{
  cLoadNestingScope nesting;
  if (nesting.TooDeep()) {
    ReportAtomStreamError("Groups nested too deeply: the record cannot be read.", "Erreur");
    return false;
  }
  if (!LoadHeader(arc))
    return false;
  // Records with a header version below 51 carry no flags word, so this 0 stands for them.
  flags = 0;
  if (AtomHeaderVersion >= 51 && !arc.ReadValue(flags))
    return false;
  // Children are linked after the last one read: appending through Last() made a record of n
  // children cost n * n / 2 steps.
  cAtom *tail = Last();
  for (;;) {
    cAtom *child = nullptr;
    switch (ReadAtomChecked(arc, nullptr, child)) {
    case AtomReadStatus::Element:
      // Each child is linked as soon as it is read. If a later read fails, the children read so
      // far stay in the group, which owns and deletes them. Children present before the load also
      // stay, ahead of the new ones. The remembered last element is not moved here; the next
      // Last() walks on from it.
      child->next = nullptr;
      child->owner = this;
      (tail ? tail->next : children) = child;
      tail = child;
      break;
    case AtomReadStatus::EndOfList:
      modified = true;
      return true;
    case AtomReadStatus::EndOfData:
      ReportAtomStreamError("A group record ends before the end of its list: the record is truncated.", "Erreur");
      return false;
    case AtomReadStatus::Failed:
      return false;
    }
  }
}

bool cAtomList::MovePoints(const cConstruct *points, const cVector3D &offset)
{
  if (!children)
    return false;
  bool moved = false;
  // The |= does not short-circuit, so the remaining children are still moved after one has
  // answered true.
  for (cAtom *c = children; c; c = c->next)
    moved |= c->MovePoints(points, offset);
  if (moved)
    modified = true;
  return moved;
}

cAtom *cAtomList::Clone() const
{
  // A deep copy: the children are cloned too. The new group has no owner list, and the caller must
  // link or delete it.
  auto *copy = new cAtomList;
  copy->CopyFrom(*this);
  return copy;
}

int32_t cAtomList::Edit(void *parentWindow, void *)
{
  // Calling an empty std::function would throw, so without a dialog the edit answers 0, as for a
  // dialog that answers false.
  if (!EditDialog())
    return 0;
  return EditDialog()(parentWindow, flags) ? 1 : 0;
}

void cAtomList::ReleaseGL()
{
  for (cAtom *c = children; c; c = c->next)
    c->ReleaseGL();
}

void cAtomList::RegisterColors()
{
  for (cAtom *c = children; c; c = c->next)
    c->RegisterColors();
}

void cAtomList::SetColor(const cColor3D *material, uint32_t colorFlags)
{
  // A lock on this group shields its whole subtree, since nothing is passed down.
  if (!material || (colorFlags & kFlagColorLock) || (flags & kFlagColorLock))
    return;
  // The group's flags are added on the way down and so reach every depth. A group with flags 2
  // that passes the test above makes its cAtom3D children take only the texture id and the red,
  // green and blue bytes, even when the caller passed 0.
  for (cAtom *c = children; c; c = c->next)
    c->SetColor(material, colorFlags | static_cast<uint32_t>(flags));
}

void cAtomList::Select(bool select)
{
  cAtom::Select(select);
  for (cAtom *c = children; c; c = c->next)
    c->Select(select);
}

int cAtomList::LuaMethod(lua_State *state, const char *methodName)
{
  // List methods are looked up first; id 0 means the name is none of them and goes to the base
  // class.
  if (int id = FindScriptMethod(methodName)) {
    cScriptHost *host = ScriptHost();
    return host ? host->PushMethod(state, &cAtomList::RunScriptMethod, id) : 0;
  }
  return cAtom::LuaMethod(state, methodName);
}

// ---- children ------------------------------------------------------------------------------------

void cAtomList::RememberLast(cAtom *element) const
{
  if (element == lastKnown)
    return;
  ForgetLast();
  if (!element)
    return;
  // An element can be remembered by one list at a time. The other list must drop it before lastOf
  // is overwritten, or it would keep a pointer that the element no longer knows about.
  if (element->lastOf)
    element->lastOf->ForgetLast();
  element->lastOf = const_cast<cAtomList *>(this);
  lastKnown = element;
}

void cAtomList::ForgetLast() const
{
  if (lastKnown) {
    lastKnown->lastOf = nullptr;
    lastKnown = nullptr;
  }
}

// Finds the end from the remembered element, so a run of appends does not walk the list each time.
// If that element now belongs to another owner, the walk starts again from the first child.
cAtom *cAtomList::Last() const
{
  // The element kept is still a child while this group owns it; elements linked after it by hand
  // are walked over.
  cAtom *c = lastKnown && lastKnown->owner == this ? lastKnown : children;
  while (c && c->next)
    c = c->next;
  // For an empty list this clears the cache, since c is null.
  RememberLast(c);
  return c;
}

// Counts direct children only; a nested group counts as one.
int32_t cAtomList::Count() const
{
  int32_t n = 0;
  for (cAtom *c = children; c; c = c->next)
    ++n;
  return n;
}

// ---- links --------------------------------------------------------------------------------------

namespace {

constexpr const char *kDuplicateLink = "Cannot link identical atom in a list.\n";
constexpr const char *kCycleLink = "Cannot link a list into itself or into a list it holds.\n";
constexpr const char *kOwnedLink = "Cannot link an atom that another list holds: unlink it first.\n";
static_assert(cAtomList::kMaxNesting == 250, "the refusal names the bound");

// Only groups answer IsList, so no cast needs checking (every element linked walks here).
const cAtomList *AsGroup(const cAtom *element)
{
  return element && element->IsList() ? static_cast<const cAtomList *>(element) : nullptr;
}

} // namespace

// Number of group levels in the element: 0 for a plain element, 1 for a group without groups, 2
// for a group holding such a group. The walk keeps its own stack instead of recursing, so deep
// nesting costs no call stack.
int32_t cAtomList::NestingHeight(const cAtom *element)
{
  const cAtomList *top = AsGroup(element);
  if (!top)
    return 0;
  // A group of elements alone (the usual case) needs no walk.
  const cAtom *firstGroup = top->children;
  while (firstGroup && !AsGroup(firstGroup))
    firstGroup = firstGroup->next;
  if (!firstGroup)
    return 1;
  constexpr int32_t kCap = kMaxNesting + 1;
  // One entry per group on the way down: the next child of that group still to look at.
  std::vector<const cAtom *> path{top->children};
  int32_t height = 1;
  while (!path.empty()) {
    const cAtom *c = path.back();
    if (!c) {
      path.pop_back();
      continue;
    }
    // The cursor moves to the next sibling before the descent, so the walk resumes there once the
    // nested group's entry is popped. It must also come before push_back, which may move the
    // vector's storage.
    path.back() = c->next;
    if (const cAtomList *group = AsGroup(c)) {
      path.push_back(group->children);
      // The stack holds one entry per open group, so its size is the current depth.
      height = std::max(height, static_cast<int32_t>(path.size()));
      // At 251 the answer is settled: the receiving list adds at least 1 and the bound is 250, so
      // walking further cannot change the refusal.
      if (height >= kCap)
        return kCap;
    }
  }
  return height;
}

// Level of this group counted from the outermost one: 1 without an owner, 2 inside one group. The
// climb stops at 251, which is already past the bound.
int32_t cAtomList::NestingLevel() const
{
  int32_t level = 1;
  for (const cAtom *holder = owner; holder && level <= kMaxNesting; holder = holder->owner)
    ++level;
  return level;
}

namespace {

// LinkRefusal without the nesting bound.
const char *HoldRefusal(const cAtomList &list, const cAtom *element)
{
  // Must come before the held test: a child of this list is also held, and would otherwise get the
  // less exact message.
  if (element->owner == &list)
    return kDuplicateLink;
  // The climb starts at the list itself, so linking a list into itself is caught as well as
  // linking one of its holders into it.
  for (const cAtom *holder = &list; holder; holder = holder->owner)
    if (holder == element)
      return kCycleLink;
  if (IsAtomHeld(element))
    return kOwnedLink;
  return nullptr;
}

} // namespace

// Answers the message for a link that may not be made, or null when it may. A null element gives
// no refusal, so callers that link must test for null themselves.
const char *cAtomList::LinkRefusal(const cAtom *element) const
{
  if (!element)
    return nullptr;
  if (const char *refusal = HoldRefusal(*this, element))
    return refusal;
  // Only groups add depth; plain elements skip the count. A list at level 249 can take a group of
  // height 1 (250) but not one of height 2 (251).
  if (element->IsList() && NestingLevel() + NestingHeight(element) > kMaxNesting)
    return kNestingRefusal;
  return nullptr;
}

bool cAtomList::Append(cAtom *element)
{
  // A refused element is left unchanged and stays with the caller; once linked, it belongs to this
  // group, which deletes it.
  if (!element || LinkRefusal(element))
    return false;
  element->next = nullptr;
  element->owner = this;
  if (cAtom *last = Last())
    last->next = element;
  else
    children = element;
  RememberLast(element);
  modified = true;
  return true;
}

bool cAtomList::Prepend(cAtom *element)
{
  if (!element || LinkRefusal(element))
    return false;
  // The remembered last element needs no update: adding at the head does not move the end of a
  // filled list, and for an empty one the next Last() finds the new child.
  element->owner = this;
  element->next = children;
  children = element;
  modified = true;
  return true;
}

namespace {

// Whether every element of the chain may join `list`; answers the chain's last element (null for
// an empty chain or a refusal).
cAtom *CheckChain(const cAtomList &list, cAtom *first, bool &refused)
{
  refused = false;
  cAtom *last = nullptr;
  // The whole chain is checked before the callers change a link, so a refusal leaves both the
  // chain and the list as they were.
  for (cAtom *c = first; c; c = c->next) {
    if (HoldRefusal(list, c)) {
      refused = true;
      return nullptr;
    }
    last = c;
  }
  return last;
}

} // namespace

bool cAtomList::AppendChain(cAtom *first)
{
  bool refused;
  cAtom *last = CheckChain(*this, first, refused);
  if (refused)
    return false;
  // An empty chain counts as success and does not mark the group modified.
  if (!last)
    return true;
  cAtom *tail = Last();
  // Each element needs its owner set, while the links inside the chain are kept; a single link
  // then joins it to the list.
  for (cAtom *c = first; c; c = c->next)
    c->owner = this;
  if (tail)
    tail->next = first;
  else
    children = first;
  RememberLast(last);
  modified = true;
  return true;
}

bool cAtomList::PrependChain(cAtom *first)
{
  bool refused;
  cAtom *last = CheckChain(*this, first, refused);
  if (refused)
    return false;
  if (!last)
    return true;
  for (cAtom *c = first; c; c = c->next)
    c->owner = this;
  // The old head must be hooked behind the chain before children is overwritten, or the old list
  // would be lost.
  last->next = children;
  children = first;
  modified = true;
  return true;
}

bool cAtomList::Replace(cAtom *child, cAtom *replacement)
{
  // LinkRefusal rejects a replacement that is already in this list, so replacing a child by itself
  // also answers false.
  if (!child || !replacement || child->owner != this || LinkRefusal(replacement))
    return false;
  // link points at the pointer that leads to the current element, either children or the previous
  // element's next, so the first child needs no special case.
  for (cAtom **link = &children; *link; link = &(*link)->next) {
    if (*link == child) {
      replacement->next = child->next;
      replacement->owner = this;
      *link = replacement;
      if (child == lastKnown)
        RememberLast(replacement);
      // The replaced child is released, not deleted; it now belongs to the caller.
      child->next = nullptr;
      child->owner = nullptr;
      modified = true;
      return true;
    }
  }
  return false;
}

// Releases a direct child without deleting it; the caller then owns it. Elements inside nested
// groups are not found.
bool cAtomList::Unlink(cAtom *element)
{
  if (!children)
    return false;
  // A null element answers true when the group has children and false when it has none; nothing is
  // changed in either case.
  if (!element)
    return true;
  for (cAtom **link = &children; *link; link = &(*link)->next) {
    if (*link == element) {
      *link = element->next;
      // Without this the cache would point at an element the caller may delete. The next Last()
      // walks from the first child.
      if (element == lastKnown)
        ForgetLast();
      element->next = nullptr;
      element->owner = nullptr;
      modified = true;
      return true;
    }
  }
  return false;
}

// Hands over the children as one chain with its links kept. Clearing the owners lets another list
// accept the chain, for instance through AppendChain. The caller owns it.
cAtom *cAtomList::TakeAll()
{
  ForgetLast();
  cAtom *first = std::exchange(children, nullptr);
  for (cAtom *c = first; c; c = c->next)
    c->owner = nullptr;
  modified = true;
  return first;
}

// Moves the matching direct children into a new chain, in list order. From A, B, C, D with B and D
// matching, it answers B, D and leaves A, C. The caller owns the chain, and the predicate must not
// relink elements while the walk runs.
cAtom *cAtomList::TakeWhere(const std::function<bool(const cAtom &)> &take, int32_t *taken)
{
  cAtom *head = nullptr, **tail = &head;
  int32_t count = 0;
  // Dropped in any case, since the last child may be among those taken.
  ForgetLast();
  for (cAtom **link = &children; *link;) {
    cAtom *c = *link;
    if (take(*c)) {
      *link = c->next;
      c->next = nullptr;
      c->owner = nullptr;
      *tail = c;
      tail = &c->next;
      ++count;
    } else {
      // link advances only past a kept child; after a removal it already leads to the next one.
      link = &c->next;
    }
  }
  if (count)
    modified = true;
  if (taken)
    *taken = count;
  return head;
}

void cAtomList::DeleteAll()
{
  ForgetLast();
  // The list is emptied before the first delete, so code run by a child's destructor finds no
  // half-deleted chain here.
  cAtom *c = std::exchange(children, nullptr);
  while (c) {
    // Read before the delete, because next is gone with the child.
    cAtom *following = c->next;
    c->next = nullptr;
    c->owner = nullptr;
    delete c;
    c = following;
  }
  modified = true;
}

cAtom *cAtomList::FindByType(int32_t typeId) const
{
  for (cAtom *c = children; c; c = c->next)
    if (c->TypeId() == typeId)
      return c;
  return nullptr;
}

cAtom *cAtomList::FindByName(const char *text) const
{
  // A null text is searched as an empty name and finds the first child whose name is null or
  // empty.
  const char *wanted = text ? text : "";
  for (cAtom *c = children; c; c = c->next)
    if (EqualNoCase(c->Name() ? c->Name() : "", wanted))
      return c;
  return nullptr;
}

// Searches at every depth by pointer, unlike the Find methods, which look at direct children only.
// Null is never found.
bool cAtomList::Contains(const cAtom *element) const
{
  for (cAtom *c = children; c; c = c->next) {
    if (c == element)
      return true;
    if (c->IsList())
      if (auto *group = dynamic_cast<const cAtomList *>(c); group && group->Contains(element))
        return true;
  }
  return false;
}

void cAtomList::CopyFrom(const cAtomList &source)
{
  // DeleteAll below would destroy the source's children before they are cloned. For the same
  // reason the source must not lie inside this group.
  if (&source == this)
    return;
  CopyHeader(source);
  DeleteAll();
  cachedBox = source.cachedBox;
  flags = source.flags;
  visibilityMask = source.visibilityMask;
  cAtom *tail = nullptr;
  for (cAtom *c = source.children; c; c = c->next) {
    // A child whose Clone answers null is left out, so the copy can hold fewer children than the
    // source.
    if (cAtom *copy = c->Clone()) {
      copy->next = nullptr;
      copy->owner = this;
      (tail ? tail->next : children) = copy;
      tail = copy;
    }
  }
  modified = true;
}

// ---- selection helpers ---------------------------------------------------------------------------

cAtom *cAtomList::SelectedAt(int32_t index) const
{
  if (index < 0)
    return nullptr;
  std::vector<cAtom *> selected;
  for (cAtom *c = children; c; c = c->next)
    if (c->selectionNumber != 0)
      selected.push_back(c);
  if (static_cast<size_t>(index) >= selected.size())
    return nullptr;
  // The stable sort keeps list order among children with equal numbers.
  std::stable_sort(selected.begin(), selected.end(),
                   [](const cAtom *a, const cAtom *b) { return a->selectionNumber < b->selectionNumber; });
  return selected[static_cast<size_t>(index)];
}

int32_t cAtomList::SelectedCount() const
{
  int32_t n = 0;
  for (cAtom *c = children; c; c = c->next)
    if (c->selectionNumber != 0)
      ++n;
  return n;
}

void cAtomList::UnselectSelected()
{
  for (cAtom *c = children; c; c = c->next) {
    if (c->selectionNumber != 0) {
      // The mark is cleared before the redraw, so the element is drawn in its unselected state.
      c->Select(false);
      c->Draw(0);
    }
  }
}

bool cAtomList::TransformSelected2D(const cMatrix2D &matrix)
{
  bool any = false;
  for (cAtom *c = children; c; c = c->next) {
    if (c->selectionNumber != 0) {
      // Only direct children are tested; a selected group passes the matrix to all its own
      // children, selected or not.
      c->Transform2D(matrix);
      any = true;
    }
  }
  if (any)
    modified = true;
  return any;
}

cAtomList *cAtomList::ExtractSelected(cAtomList &source)
{
  cAtom *chain = source.TakeWhere([](const cAtom &c) { return c.selectionNumber != 0; });
  // TakeWhere marks the source only when it took something; this marks it even when nothing was
  // selected.
  source.modified = true;
  if (!chain)
    return nullptr;
  auto *extracted = new cAtomList;
  // The new group owns the elements, and the caller owns the group.
  extracted->AppendChain(chain); // free elements taken from one list fit together in a new one
  return extracted;
}

namespace {

// Makes a group's content follow the group's state. Unselected: all numbers become 0. Selected:
// existing numbers lose their sign and zeros draw new ones. With the counter at 9, children
// numbered -4 and 0 end as 4 and 9, and the counter stands at 10.
void RenumberChildren(cAtomList &group, bool selected)
{
  for (cAtom *c = group.children; c; c = c->next) {
    // The nested group's content comes first and follows the outer state passed in, not the nested
    // group's own number. Its elements therefore draw from the counter before the group itself
    // does.
    if (c->IsList())
      if (auto *child = dynamic_cast<cAtomList *>(c))
        RenumberChildren(*child, selected);
    if (!selected)
      c->selectionNumber = 0;
    else if (c->selectionNumber != 0)
      c->selectionNumber = std::abs(c->selectionNumber);
    else
      c->selectionNumber = SelectionCounter++;
  }
}

} // namespace

// At the top level numbers only lose their sign, so unselected elements stay at 0; new numbers are
// given only inside selected groups.
void RenumberSelection(cAtomList &list)
{
  for (cAtom *c = list.children; c; c = c->next)
    if (c->IsList())
      if (auto *group = dynamic_cast<cAtomList *>(c))
        RenumberChildren(*group, group->selectionNumber != 0);
  for (cAtom *c = list.children; c; c = c->next)
    c->selectionNumber = std::abs(c->selectionNumber);
}

// ---- script methods --------------------------------------------------------------------------------

namespace {

// The ids start at 1 because FindScriptMethod answers 0 for an unknown name.
enum GroupMethod {
  kListAt = 1,
  kListSel = 2,
  kListSelCount = 3,
  kListHead = 4,
  kListTail = 5,
  kListFindName = 6,
  kListFindClass = 7,
  kListFindUID = 8,
  kListReplace = 9,
  kListSetEmpty = 10,
  kListSize = 11,
  kList = 12,
  kListAddHead = 13,
  kListAddTail = 14,
  kListUnlink = 15,
  kListSetStatus = 16,
  kListGetStatus = 17,
};

struct MethodName {
  const char *name;
  int id;
};

// Sorted by name (byte order) for the binary search.
constexpr std::array<MethodName, 17> kMethods = {{
    {"list", kList},
    {"listAddHead", kListAddHead},
    {"listAddTail", kListAddTail},
    {"listAt", kListAt},
    {"listFindClass", kListFindClass},
    {"listFindName", kListFindName},
    {"listFindUID", kListFindUID},
    {"listGetStatus", kListGetStatus},
    {"listHead", kListHead},
    {"listReplace", kListReplace},
    {"listSel", kListSel},
    {"listSelCount", kListSelCount},
    {"listSetEmpty", kListSetEmpty},
    {"listSetStatus", kListSetStatus},
    {"listSize", kListSize},
    {"listTail", kListTail},
    {"listUnlink", kListUnlink},
}};

// Answers 1, the count of values pushed, for nil as well, so a method can return this call
// directly.
int PushAtomOrNil(cScriptCall &call, cAtom *element)
{
  if (element)
    call.PushAtom(element);
  else
    call.PushNil();
  return 1;
}

} // namespace

// Binary search by strcmp, so names are case-sensitive and a row out of order may not be found. A
// new method needs an id, a row in its sorted place, the array size raised and a case in
// RunScriptMethod.
int cAtomList::FindScriptMethod(const char *name)
{
  if (!name)
    return 0;
  auto it = std::lower_bound(kMethods.begin(), kMethods.end(), name,
                             [](const MethodName &m, const char *n) { return std::strcmp(m.name, n) < 0; });
  return it != kMethods.end() && std::strcmp(it->name, name) == 0 ? it->id : 0;
}

// Position 1 is not read as an argument, so a method's own arguments start at 2. The result is the
// number of values pushed, or an error code.
int cAtomList::RunScriptMethod(cAtom &self, cScriptCall &call, int methodId)
{
  auto *group = dynamic_cast<cAtomList *>(&self);
  if (!group)
    return call.Fail("class internal error");
  switch (methodId) {
  case kList:
    call.PushListIterator(group->children);
    return 1;
  case kListAddHead:
  case kListAddTail:
    // Arguments are taken from the last to the first: head insertion keeps the order given, tail
    // insertion reverses it.
    for (int position = call.Top(); position >= 2; --position) {
      // An argument holding a null element passes LinkRefusal and is then ignored by Prepend and
      // Append.
      std::optional<cAtom *> element = call.ArgAtom(position);
      if (!element)
        return cScriptCall::kScriptError;
      // A refusal stops the loop, but elements already linked stay: with three arguments and the
      // middle one refused, the last is in the list.
      if (const char *refusal = group->LinkRefusal(*element))
        return call.Fail(refusal);
      if (methodId == kListAddHead)
        group->Prepend(*element);
      else
        group->Append(*element);
    }
    return 0;
  case kListAt: {
    std::optional<int64_t> position = call.ArgInteger(2);
    if (!position)
      return cScriptCall::kScriptError;
    cAtom *c = nullptr;
    // Positions count from 1; one below 1 or past the end gives nil.
    if (*position >= 1) {
      c = group->children;
      for (int64_t i = 1; c && i < *position; ++i)
        c = c->next;
    }
    return PushAtomOrNil(call, c);
  }
  case kListFindClass: {
    std::optional<int64_t> value = call.ArgInteger(2);
    if (!value)
      return cScriptCall::kScriptError;
    cAtom *c = group->children;
    // Only the low 32 bits of the script's integer are compared, so -1 matches the class word
    // 0xFFFFFFFF.
    while (c && c->classWord != static_cast<uint32_t>(*value))
      c = c->next;
    return PushAtomOrNil(call, c);
  }
  case kListFindName: {
    std::optional<std::string> name = call.ArgString(2);
    if (!name)
      return cScriptCall::kScriptError;
    return PushAtomOrNil(call, group->FindByName(name->c_str()));
  }
  case kListFindUID: {
    std::optional<int64_t> uid = call.ArgInteger(2);
    if (!uid)
      return cScriptCall::kScriptError;
    cAtom *c = group->children;
    while (c && c->serialNumber != *uid)
      c = c->next;
    return PushAtomOrNil(call, c);
  }
  case kListGetStatus:
    call.PushInteger(group->flags);
    return 1;
  case kListHead:
    return PushAtomOrNil(call, group->children);
  case kListTail:
    return PushAtomOrNil(call, group->Last());
  case kListReplace: {
    std::optional<cAtom *> oldElement = call.ArgAtom(2);
    if (!oldElement)
      return cScriptCall::kScriptError;
    std::optional<cAtom *> newElement = call.ArgAtom(3);
    if (!newElement)
      return cScriptCall::kScriptError;
    // A new element already held at any depth of this group, or an old one that is not a direct
    // child, gives nil; the refusals below raise a script error instead.
    if (group->Contains(*newElement) || (*oldElement)->owner != group)
      return PushAtomOrNil(call, nullptr);
    if (const char *refusal = group->LinkRefusal(*newElement))
      return call.Fail(refusal);
    group->Replace(*oldElement, *newElement);
    return PushAtomOrNil(call, *oldElement);
  }
  case kListSel: {
    std::optional<int64_t> position = call.ArgInteger(2);
    if (!position)
      return cScriptCall::kScriptError;
    // The range is tested before the narrowing cast, so a huge position cannot wrap to a valid
    // index. Script position 1 is index 0.
    cAtom *c = *position >= 1 && *position <= INT32_MAX ? group->SelectedAt(static_cast<int32_t>(*position - 1)) : nullptr;
    return PushAtomOrNil(call, c);
  }
  case kListSelCount:
    call.PushInteger(group->SelectedCount());
    return 1;
  case kListSetEmpty:
    // An element the program has lent to the running script (or a group holding one) must not be
    // deleted under its caller.
    for (cAtom *c = group->children; c; c = c->next)
      if (cAtomLoan::IsLent(c))
        return call.Fail("Cannot empty a list holding an atom the program uses.\n");
    // Reached only after all children passed the loan test, so a refusal leaves the list whole.
    group->DeleteAll();
    return 0;
  case kListSetStatus: {
    std::optional<int64_t> value = call.ArgInteger(2);
    if (!value)
      return cScriptCall::kScriptError;
    // Only the two low bits are taken: value 6 gives 2, which turns flags 1 into 3.
    group->flags |= static_cast<int32_t>(*value & 3); // bits are only set, never cleared
    return 0;
  }
  case kListSize:
    call.PushInteger(group->Count());
    return 1;
  case kListUnlink: {
    std::optional<cAtom *> element = call.ArgAtom(2);
    if (!element)
      return cScriptCall::kScriptError;
    // Unlink answers true for a null element when the group has children, hence the second test.
    // An element that is not a direct child gives nil.
    return PushAtomOrNil(call, group->Unlink(*element) && *element ? *element : nullptr);
  }
  default:
    return call.Fail("class internal error");
  }
}
