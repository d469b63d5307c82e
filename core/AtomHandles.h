// Weak handles to elements: a handle taken of a live element tells later whether that element
// still lives, so that holders that do not own an element (script references, views of scripts,
// INI documents over an element's text) never reach one that was deleted meanwhile.
#pragma once

#include <cstdint>
#include <vector>

class cAtom;

struct cAtomHandle {
  cAtom *element = nullptr;
  uint64_t life = 0; // 0: no element
  uint32_t slot = 0; // where the register keeps the element
};

// A handle of the element (an empty handle for null). The first handle taken of an element
// registers it; the element leaves the register when it is deleted. Every registration gets a new
// life number (never reused), so a new element at the address of a deleted one is told apart.
cAtomHandle TakeAtomHandle(cAtom *element);

// The register's slot table as ResolveAtomHandle reads it: every script method call resolves its
// reference twice, so the look-up is inline. AtomHandles.cpp alone changes it.
struct cAtomHandleSlot {
  cAtom *element = nullptr;
  uint64_t life = 0; // 0: free
};
struct cAtomHandleTable {
  const cAtomHandleSlot *slots = nullptr;
  uint32_t count = 0;
};
extern cAtomHandleTable gAtomHandleTable;

// The element when it still lives, else null.
inline cAtom *ResolveAtomHandle(const cAtomHandle &handle)
{
  const cAtomHandleTable &table = gAtomHandleTable;
  if (handle.slot == 0 || handle.slot >= table.count)
    return nullptr;
  const cAtomHandleSlot &entry = table.slots[handle.slot];
  return entry.life == handle.life && entry.element == handle.element ? handle.element : nullptr;
}

// The elements registered now, in no particular order (tests and fuzz targets use it to free what
// scripts made and never handed over).
std::vector<cAtom *> RegisteredAtoms();

// Records the handles of the elements registered while it lives (the elements a script makes are
// registered as it gets them), so that what a call made can be looked at without walking the whole
// register. Logs nest: each one open sees every registration. User-interface thread only.
class cAtomRegistrationLog {
public:
  cAtomRegistrationLog();
  ~cAtomRegistrationLog();
  cAtomRegistrationLog(const cAtomRegistrationLog &) = delete;
  cAtomRegistrationLog &operator=(const cAtomRegistrationLog &) = delete;
  // In the order of registration; resolve each (ResolveAtomHandle): some may be deleted since.
  const std::vector<cAtomHandle> &Handles() const { return handles; }

private:
  friend cAtomHandle TakeAtomHandle(cAtom *element);
  std::vector<cAtomHandle> handles;
  cAtomRegistrationLog *outer;
};

// Deletes every registered element that nothing holds (IsAtomHeld; a group takes its children
// with it).
// For test and fuzz harnesses that end a script state: scripts never own elements, so what they
// made and never handed over would otherwise stay until the process ends.
void DeleteUnheldRegisteredAtoms();

// Elements that another object holds as its members (the element lists of a page): no group owns
// them, yet only their holder may delete them, and linking them anywhere would make them owned
// twice. The holder marks them for its own life.
class cAtomMemberMark {
public:
  explicit cAtomMemberMark(cAtom *element);
  ~cAtomMemberMark();
  cAtomMemberMark(const cAtomMemberMark &) = delete;
  cAtomMemberMark &operator=(const cAtomMemberMark &) = delete;
  static bool IsMarked(const cAtom *element);

private:
  cAtom *element;
};

// Holds taken on an element by an object that keeps it outside any list (an undo record keeping
// removed elements until they come back or are deleted): while one is taken, IsAtomHeld answers
// true, so scripts can neither delete the element nor link it elsewhere. Holds count: each
// HoldAtom is ended by one ReleaseAtomHold, before the holder deletes or hands on the element.
void HoldAtom(const cAtom *element);
void ReleaseAtomHold(const cAtom *element);

// True when something holds the element: a group (its owner), an object whose member it is, or a
// hold. Such an element may be neither deleted nor linked into another list.
bool IsAtomHeld(const cAtom *element);

// Elements that C++ code lends to a script for the length of a call (the element of a method, a
// hook or a named command): script operations that delete elements (destroy, emptying a group)
// refuse them and the groups holding them, so that no caller is left with a deleted element.
class cAtomLoan {
public:
  explicit cAtomLoan(cAtom *element);
  ~cAtomLoan();
  cAtomLoan(const cAtomLoan &) = delete;
  cAtomLoan &operator=(const cAtomLoan &) = delete;
  // True when the element, or an element it holds, is lent.
  static bool IsLent(const cAtom *element);

private:
  cAtom *element;
};
