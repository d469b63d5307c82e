// The fuzz body over project files, shared by the fuzz target and its replay test: arbitrary bytes
// read as the studio reads a project, without windows (the header, the font block, every page
// record through the page readers installed for its kind, the texture flag and the texture block),
// then read again as another project's elements (what Atom('FILE') reads). Every input must end
// in a clean answer without reading past the data, leaking, or allocating or working without
// bound; the caller installs the page readers and a scratch texture folder.
#pragma once

#include "ProjectFile.h"
#include "cAtomList.h"
#include "cFontTable.h"
#include "cMemArc.h"
#include "cPageWin.h"
#include "cStockTexture.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace apptest {

inline void CheckProjectRead(const uint8_t *data, size_t size)
{
  constexpr size_t kMaxInput = 64 * 1024; // a few pages of a few elements reach every path
  if (size > kMaxInput)
    size = kMaxInput;
  {
    cMemArc arc(data, static_cast<uint32_t>(size));
    int32_t magic = 0, version = 0, pages = 0, current = 0;
    bool fontsWhole = false;
    if (arc.ReadValue(magic) && arc.ReadValue(version) && arc.ReadValue(pages) && arc.ReadValue(current) &&
        cFontTable::Load(arc, &fontsWhole) && fontsWhole && pages >= 0) {
      bool pagesWhole = true;
      for (int32_t i = 0; i < pages && pagesWhole; ++i) {
        int32_t kind = 0;
        std::string name;
        std::unique_ptr<cPageWin> page;
        pagesWhole = arc.ReadValue(kind) && arc.ReadStdString(name, kPageNameKept + 1) && kind >= kPageKind2D &&
                     kind <= kPageKindNote && (page = MakePage(kind)) && page->ReadPage(arc);
      }
      uint8_t flag = 0;
      ClearTextureTable();
      if (pagesWhole && version > kProjectVersionTextureFlag && arc.ReadValue(flag) && flag != 0)
        LoadTextureTable(arc);
      ClearTextureTable();
    }
    cFontTable::Clear();
  }
  cMemArc arc(data, static_cast<uint32_t>(size));
  cAtomList group;
  ReadDocumentElements(arc, group, false);
  // Every group made is a 2D or 3D page's, at the head in reverse page order.
  for (cAtom *a = group.First(); a; a = a->next)
    if (a->TypeId() != ATOM_GROUP || (a->classWord != kPageKind2D && a->classWord != kPageKind3D))
      std::abort();
}

} // namespace apptest
