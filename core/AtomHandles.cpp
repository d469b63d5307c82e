// The register of elements that handles were taken of (user-interface thread only): a table of
// slots, each holding one element and the life number of its registration. An element keeps its
// slot number, so resolving a handle is one comparison, and a deleted element frees its slot.
#include "AtomHandles.h"

#include "cAtom.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace {

using cSlot = cAtomHandleSlot;

// Slot 0 stands for "none". Elements are made and handles taken only once the program runs (no
// static initialiser takes one), so plain statics serve.
std::vector<cSlot> gSlots(1);
std::vector<uint32_t> gFreeSlots;

std::vector<cSlot> &Slots() { return gSlots; }
std::vector<uint32_t> &FreeSlots() { return gFreeSlots; }

// Called after the slot vector grew: the inline resolve reads it through gAtomHandleTable.
void PublishSlots() { gAtomHandleTable = {gSlots.data(), uint32_t(gSlots.size())}; }

uint64_t gNextLife = 1;
std::vector<const cAtom *> gLent;
size_t gRegistered = 0;
cAtomRegistrationLog *gLog = nullptr; // the innermost open log

// The elements held outside any list, each with the number of holds on it: the member lists of
// the pages and the elements that undo records keep.
std::unordered_map<const cAtom *, uint32_t> &Holds()
{
  static std::unordered_map<const cAtom *, uint32_t> holds;
  return holds;
}

// Removes the last entry of the element (marks and loans nest: the latest ends first).
void RemoveLastEntry(std::vector<const cAtom *> &entries, const cAtom *element)
{
  auto found = std::find(entries.rbegin(), entries.rend(), element);
  if (found != entries.rend())
    entries.erase(std::next(found).base());
}

} // namespace

// Empty until the first registration grows the table: no handle resolves before then.
cAtomHandleTable gAtomHandleTable;

cAtomHandle TakeAtomHandle(cAtom *element)
{
  if (!element)
    return {};
  std::vector<cSlot> &slots = Slots();
  if (element->handleSlot != 0)
    return {element, slots[element->handleSlot].life, element->handleSlot};
  uint32_t slot;
  if (!FreeSlots().empty()) {
    slot = FreeSlots().back();
    FreeSlots().pop_back();
  } else {
    slot = uint32_t(slots.size());
    slots.emplace_back();
    PublishSlots();
  }
  slots[slot] = {element, gNextLife++};
  element->handleSlot = slot;
  ++gRegistered;
  const cAtomHandle handle{element, slots[slot].life, slot};
  for (cAtomRegistrationLog *log = gLog; log; log = log->outer)
    log->handles.push_back(handle);
  return handle;
}

cAtomRegistrationLog::cAtomRegistrationLog() : outer(gLog) { gLog = this; }

cAtomRegistrationLog::~cAtomRegistrationLog() { gLog = outer; }

std::vector<cAtom *> RegisteredAtoms()
{
  std::vector<cAtom *> elements;
  elements.reserve(gRegistered);
  for (const cSlot &entry : Slots())
    if (entry.life != 0)
      elements.push_back(entry.element);
  return elements;
}

void DeleteUnheldRegisteredAtoms()
{
  std::vector<cAtomHandle> handles;
  const std::vector<cSlot> &slots = Slots();
  for (uint32_t slot = 1; slot < slots.size(); ++slot)
    if (slots[slot].life != 0)
      handles.push_back({slots[slot].element, slots[slot].life, slot});
  for (const cAtomHandle &handle : handles)
    if (cAtom *element = ResolveAtomHandle(handle); element && !IsAtomHeld(element))
      delete element;
}

void ForgetAtomHandles(cAtom *element)
{
  std::vector<cSlot> &slots = Slots();
  const uint32_t slot = element->handleSlot;
  if (slot == 0 || slot >= slots.size() || slots[slot].element != element)
    return;
  slots[slot] = {};
  FreeSlots().push_back(slot);
  element->handleSlot = 0;
  --gRegistered;
}

void HoldAtom(const cAtom *element)
{
  if (element) {
    element->holdTaken = true;
    ++Holds()[element];
  }
}

void ReleaseAtomHold(const cAtom *element)
{
  auto found = Holds().find(element);
  if (found != Holds().end() && --found->second == 0)
    Holds().erase(found);
}

cAtomMemberMark::cAtomMemberMark(cAtom *element) : element(element) { HoldAtom(element); }

cAtomMemberMark::~cAtomMemberMark() { ReleaseAtomHold(element); }

bool cAtomMemberMark::IsMarked(const cAtom *element)
{
  // Only an element a hold was ever taken on can be in the table: no hash is worked out for the
  // others (every element a script or a reader makes).
  if (!element || !element->holdTaken)
    return false;
  const auto &holds = Holds();
  return !holds.empty() && holds.count(element) != 0;
}

bool IsAtomHeld(const cAtom *element) { return element->owner || cAtomMemberMark::IsMarked(element); }

cAtomLoan::cAtomLoan(cAtom *element) : element(element) { gLent.push_back(element); }

cAtomLoan::~cAtomLoan() { RemoveLastEntry(gLent, element); }

bool cAtomLoan::IsLent(const cAtom *element)
{
  for (const cAtom *lent : gLent)
    for (const cAtom *holder = lent; holder; holder = holder->owner)
      if (holder == element)
        return true;
  return false;
}
