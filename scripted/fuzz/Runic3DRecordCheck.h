// The body shared by the legacy element's fuzz target and its replay test: loads one RUNIC3D
// record (after its type id) and aborts when a record that loaded breaks the element's limits, or
// does not save and load back to the same fields and, in the program's form, the same bytes.
#pragma once

#include "cAtomRunic3D.h"
#include "cMemArc.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace scriptedtest {

inline bool LoadRunicRecord(const uint8_t *data, size_t size, cAtomRunic3D &element)
{
  cMemArc arc(data, uint32_t(size));
  int32_t type = 0;
  return arc.ReadValue(type) && type == ATOM_RUNIC3D && element.Load(arc);
}

inline std::vector<uint8_t> SavedRunicRecord(cAtomRunic3D &element)
{
  cMemArc arc;
  if (!element.Save(arc))
    std::abort();
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

inline void CheckRunic3DRecord(const uint8_t *data, size_t size)
{
  cAtomRunic3D element;
  if (!LoadRunicRecord(data, size, element))
    return;
  if (element.ParamBlock().size() > cAtomRunic3D::kMaxBlock)
    std::abort();
  for (double v : element.placement.m)
    if (!std::isfinite(v))
      std::abort();
  // What was saved loads with the same word and block; once in the program's form (an old
  // material record is brought up to date once), the record reads back as itself.
  const std::vector<uint8_t> first = SavedRunicRecord(element);
  cAtomRunic3D again, third;
  if (!LoadRunicRecord(first.data(), first.size(), again) || again.ParamBlock() != element.ParamBlock() ||
      again.wordName != element.wordName || again.legacyValue != element.legacyValue)
    std::abort();
  const std::vector<uint8_t> second = SavedRunicRecord(again);
  if (!LoadRunicRecord(second.data(), second.size(), third) || SavedRunicRecord(third) != second)
    std::abort();
}

} // namespace scriptedtest
