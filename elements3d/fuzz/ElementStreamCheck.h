// The body shared by the 3D element-stream fuzz target and its replay test: reads element records
// with the 3D kinds registered and aborts when one that was read does not save and read back to
// the same bytes. The element folders above share the round trip.
#pragma once

#include "AtomStream.h"
#include "Elements3D.h"
#include "UserMessages.h"
#include "cAtom.h"
#include "cAtomIndex3D.h"
#include "cAtomList.h"
#include "cAtomWalls3D.h"
#include "cColor3D.h"
#include "cMemArc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace elemtest {

// Materials draw a new random texture seed at every load: the comparison leaves it out, for the
// element's own material and for the colour stock of indexed meshes.
inline void ClearTextureSeeds(cAtom &element)
{
  if (cColor3D *material = element.GetColor())
    material->SetTexScaleWord(0);
  if (auto *mesh = dynamic_cast<cAtomIndex3D *>(&element))
    for (cColor3D &stock : mesh->colourStock)
      stock.SetTexScaleWord(0);
  if (auto *walls = dynamic_cast<cAtomWalls3D *>(&element)) {
    // Reading puts each opening at the head of the list, so every load reverses the stored order:
    // turned back, the next save writes the record as it was read.
    std::reverse(walls->openings.begin(), walls->openings.end());
    walls->second.SetTexScaleWord(0);
    for (WallOpening &opening : walls->openings)
      if (opening.dressing)
        ClearTextureSeeds(*opening.dressing);
  }
}

// A group's children are records of any kind, walls among them, whose openings turn over at every
// load as well: each child is cleared like a record of its own, at any depth (records bound it).
inline void ClearTextureSeedsInGroups(cAtom &element)
{
  ClearTextureSeeds(element);
  if (auto *group = dynamic_cast<cAtomList *>(&element))
    for (cAtom *child = group->First(); child; child = child->next)
      ClearTextureSeedsInGroups(*child);
}

// What a check does to every element read before it is saved: clear what loading randomises, and
// abort on a broken invariant of its kind.
using ElementPrepareFn = void (*)(cAtom &element);

inline std::vector<uint8_t> SavedBytes(cAtom &element, ElementPrepareFn prepare = ClearTextureSeeds)
{
  prepare(element);
  cMemArc saved;
  if (!element.Save(saved))
    std::abort();
  return std::vector<uint8_t>(saved.Data(), saved.Data() + saved.Size());
}

// Reads up to 16 element records with the kinds registered so far and aborts when one that was read
// does not save and read back to the same bytes.
inline void CheckStreamRoundTrips(const uint8_t *data, size_t size, ElementPrepareFn prepare)
{
  // Damaged records are reported through error boxes: kept quiet here.
  const ErrorBoxHandler oldHandler = SetErrorBoxHandler([](std::string_view, std::string_view) {});
  cMemArc arc(data, static_cast<uint32_t>(size));
  for (int i = 0; i < 16; ++i) {
    cAtom *raw = nullptr;
    if (ReadAtomChecked(arc, nullptr, raw) != AtomReadStatus::Element)
      break;
    std::unique_ptr<cAtom> element(raw);
    // Older records are converted on load (material versions mark old textured materials), so
    // the first save may differ from the next; from then on a record must read back to the same
    // bytes.
    std::vector<uint8_t> previous;
    for (int round = 0; round < 3; ++round) {
      std::vector<uint8_t> bytes = SavedBytes(*element, prepare);
      if (round == 2 && bytes != previous)
        std::abort();
      previous = std::move(bytes);
      cMemArc again(previous.data(), static_cast<uint32_t>(previous.size()));
      element.reset(ReadAtom(again));
      if (!element)
        std::abort();
    }
  }
  SetErrorBoxHandler(oldHandler);
}

inline void CheckElementStream(const uint8_t *data, size_t size)
{
  static const bool registered = (RegisterElements3D(), true);
  (void)registered;
  CheckStreamRoundTrips(data, size, ClearTextureSeedsInGroups);
}

} // namespace elemtest
