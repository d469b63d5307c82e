// The register of elements that handles were taken of (user-interface thread only).
#include "AtomHandles.h"

#include "cAtom.h"

#include <unordered_map>

namespace {

std::unordered_map<const cAtom *, uint64_t> &Register()
{
  static std::unordered_map<const cAtom *, uint64_t> live;
  return live;
}

uint64_t gNextLife = 1;

} // namespace

cAtomHandle TakeAtomHandle(cAtom *element)
{
  if (!element)
    return {};
  auto [entry, inserted] = Register().try_emplace(element, 0);
  if (inserted) {
    entry->second = gNextLife++;
    element->handleTaken = true;
  }
  return {element, entry->second};
}

cAtom *ResolveAtomHandle(const cAtomHandle &handle)
{
  if (!handle.element)
    return nullptr;
  const auto &live = Register();
  auto found = live.find(handle.element);
  return found != live.end() && found->second == handle.life ? handle.element : nullptr;
}

std::vector<cAtom *> RegisteredAtoms()
{
  std::vector<cAtom *> elements;
  for (const auto &[element, life] : Register())
    elements.push_back(const_cast<cAtom *>(element));
  return elements;
}

void DeleteUnheldRegisteredAtoms()
{
  std::vector<cAtomHandle> handles;
  for (const auto &[element, life] : Register())
    handles.push_back({const_cast<cAtom *>(element), life});
  for (const cAtomHandle &handle : handles)
    if (cAtom *element = ResolveAtomHandle(handle); element && !element->owner)
      delete element;
}

void ForgetAtomHandles(const cAtom *element) { Register().erase(element); }
