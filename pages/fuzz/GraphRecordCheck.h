// The fuzz body over the graphic page's record reader, shared by the fuzz target and its replay
// test: any bytes read without harm; what reads back writes a record that reads back, whose bytes
// are stable from the second writing on, and every element read belongs to the list holding it.
#pragma once

#include "Elements3D.h"
#include "UserMessages.h"
#include "cMemArc.h"
#include "cPageLists.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace pagestest {

inline void CheckOwners(cPageLists &page)
{
  for (cAtomList *list : {&page.MainList(), &page.FilteredList(), &page.AuxList(), &page.GroupFilteredList()})
    for (cAtom *e = list->First(); e; e = e->next)
      if (e->owner != list)
        std::abort();
}

inline void CheckGraphRecord(const uint8_t *data, size_t size)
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
  std::unique_ptr<cPageLists> reread;
  CheckOwners(page);
  if (!read)
    return;
  // What was read writes a record that reads back. Element records may settle once (an old
  // material record is read with the marks of its version, then written in the current one), so
  // the bytes must be stable from the second writing on.
  std::string written[3];
  std::string text = info;
  for (int round = 0; round < 3; ++round) {
    cMemArc out;
    if (!(round == 0 ? page : *reread).WriteLists(out, text))
      std::abort();
    written[round].assign(reinterpret_cast<const char *>(out.Data()), out.Size());
    out.Seek(0, 0);
    reread = std::make_unique<cPageLists>();
    std::string textAgain;
    if (!reread->ReadLists(out, textAgain) || textAgain != text)
      std::abort();
    CheckOwners(*reread);
  }
  if (written[1] != written[2])
    std::abort();
}

} // namespace pagestest
