// The fuzz body over the graphic page's record reader, shared by the fuzz target and its replay
// test: any bytes read without harm; what reads back writes a record that reads back to the same
// bytes, and every element read belongs to the list holding it.
#pragma once

#include "Elements3D.h"
#include "UserMessages.h"
#include "cMemArc.h"
#include "cPageLists.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pagestest {

inline void CheckOwners(cPageLists &page)
{
  for (cAtomList *list : {&page.MainList(), &page.FilteredList(), &page.AuxList(), &page.GroupFilteredList()})
    for (cAtom *e = list->First(); e; e = e->next)
      if (e->owner != list)
        std::abort();
}

inline void CheckPageRecord(const uint8_t *data, size_t size)
{
  static const bool once = [] {
    RegisterElements3D();
    SetErrorBoxHandler([](std::string_view, std::string_view) {});
    return true;
  }();
  (void)once;
  constexpr size_t kMaxInput = 16 * 1024; // records of a few elements are enough to reach every path
  if (size > kMaxInput)
    size = kMaxInput;
  cMemArc in(data, static_cast<uint32_t>(size));
  cPageLists page;
  std::string info;
  const bool read = page.ReadLists(in, info);
  CheckOwners(page);
  if (!read)
    return;
  cMemArc first;
  if (!page.WriteLists(first, info))
    std::abort();
  first.Seek(0, 0);
  cPageLists again;
  std::string infoAgain;
  if (!again.ReadLists(first, infoAgain) || infoAgain != info)
    std::abort();
  cMemArc second;
  if (!again.WriteLists(second, infoAgain) || second.Size() != first.Size() ||
      std::memcmp(second.Data(), first.Data(), first.Size()) != 0)
    std::abort();
}

} // namespace pagestest
