// The body shared by the fuzz targets of the drawn scripted element (LUA3D) and the module group
// (LGROUP3D) and their replay test: reads one record of either kind, and aborts when a record that
// was read does not save and read back to the same element.
#pragma once

#include "Elements3D.h"
#include "Obj3DRecordCheck.h"
#include "ScriptedElements.h"
#include "cAtomLua3D.h"
#include "cAtomLuaGroup3D.h"
#include "cMemArc.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace scriptedtest {

inline void RegisterDrawRecordKinds()
{
  static const bool registered = (RegisterElements3D(), InstallScriptedElements(), true);
  (void)registered;
}

// Reads a record (its type id first) into an element of the record's own kind.
inline bool ReadRecord(const uint8_t *data, size_t size, cAtom &element)
{
  RegisterDrawRecordKinds();
  cMemArc arc(data, uint32_t(size));
  int32_t type = 0;
  return arc.ReadValue(type) && type == element.TypeId() && element.Load(arc);
}

template <typename Kind> void CheckKind(const uint8_t *data, size_t size)
{
  Kind element;
  if (!ReadRecord(data, size, element))
    return;
  const std::vector<uint8_t> first = SavedBytes(element);
  Kind again;
  if (!ReadRecord(first.data(), first.size(), again))
    std::abort();
  // Texts read back as they were written once they are in the program's form. Variables are
  // written in their map's order, which two equal maps need not share: they compare as maps, the
  // rest as bytes.
  const std::vector<uint8_t> second = SavedBytes(again);
  Kind third;
  if (!ReadRecord(second.data(), second.size(), third) || third.variables != again.variables)
    std::abort();
  third.variables.clear();
  again.variables.clear();
  if (SavedBytes(third) != SavedBytes(again))
    std::abort();
}

// A LUA3D (39) or LGROUP3D (45) record, by its type id.
inline void CheckDrawRecord(const uint8_t *data, size_t size)
{
  if (size < 4)
    return;
  const int32_t type = int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
  if (type == ATOM_LUA3D)
    CheckKind<cAtomLua3D>(data, size);
  else if (type == ATOM_LGROUP3D)
    CheckKind<cAtomLuaGroup3D>(data, size);
}

} // namespace scriptedtest
