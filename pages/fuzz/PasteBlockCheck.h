// The body shared by the paste reader's fuzz target and its replay test: a block read into a 3D
// and a 2D page's main list must neither crash nor read outside its bytes, must deselect what was
// there, and every element it appends must be selected and owned by the list.
#pragma once

#include "ElementClipboard.h"
#include "Elements2D.h"
#include "Elements3D.h"
#include "UserMessages.h"
#include "cAtomList.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace pastecheck {

inline void CheckPasteBlock(const uint8_t *data, size_t size)
{
  static const bool registered = (RegisterElements3D(), RegisterElements2D(), true);
  (void)registered;
  // Damaged records are reported through error boxes: kept quiet here.
  const ErrorBoxHandler oldHandler = SetErrorBoxHandler([](std::string_view, std::string_view) {});
  // The reader gets exactly the block's bytes, in a buffer of their own, so that a read past the
  // end is seen by the sanitizers.
  const std::vector<uint8_t> block(data, data + size);
  for (int pageKind : {3, 2}) {
    cAtomList main;
    auto *before = new cAtomList;
    before->Select(true);
    main.Append(before);
    const clip::cBlockReadResult read = clip::ReadClipboardBlock(block.data(), block.size(), main, pageKind);
    const bool refused = read.status == clip::BlockRead::Refused;
    if (refused != (size < clip::kReferenceSize + clip::kEndMarkSize))
      std::abort();
    if ((before->selectionNumber != 0) != refused || main.Count() != 1 + read.count)
      std::abort();
    for (cAtom *c = before->next; c; c = c->next)
      if (!c->selectionNumber || c->owner != &main || (pageKind == 3 && c->TypeId() >= 1010))
        std::abort();
  }
  SetErrorBoxHandler(oldHandler);
}

} // namespace pastecheck
