// The body shared by the scene-element fuzz target and its replay test: reads element records with
// the ground, sky, light and multi-face mesh kinds registered and aborts when one that was read
// breaks the mesh invariant (an index outside the vertices) or does not save and read back to the
// same bytes.
#pragma once

#include "AtomStream.h"
#include "SolidsServices.h"
#include "UserMessages.h"
#include "cAtom.h"
#include "cAtomMulti3D.h"
#include "cColor3D.h"
#include "cMemArc.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace solidstest {

// Materials draw a new random texture seed at every load: the comparison leaves it out.
inline std::vector<uint8_t> SavedSceneBytes(cAtom &element)
{
  if (cColor3D *material = element.GetColor())
    material->SetTexScaleWord(0);
  if (auto *mesh = dynamic_cast<cAtomMulti3D *>(&element))
    for (cColor3D &stock : mesh->colourStock)
      stock.SetTexScaleWord(0);
  cMemArc saved;
  if (!element.Save(saved))
    std::abort();
  return std::vector<uint8_t>(saved.Data(), saved.Data() + saved.Size());
}

inline void CheckMeshIndices(const cAtom &element)
{
  const auto *mesh = dynamic_cast<const cAtomMulti3D *>(&element);
  if (!mesh)
    return;
  for (const cMultiFace3D &face : mesh->faces)
    for (int32_t index : face.indices)
      if (index < 0 || size_t(index) >= mesh->vertices.size())
        std::abort();
  for (int32_t index : mesh->attractors)
    if (index < 0 || size_t(index) >= mesh->vertices.size())
      std::abort();
}

inline void CheckSceneElements(const uint8_t *data, size_t size)
{
  static const bool registered = (RegisterSolidsElements(), true);
  (void)registered;
  const ErrorBoxHandler oldHandler = SetErrorBoxHandler([](std::string_view, std::string_view) {});
  cMemArc arc(data, static_cast<uint32_t>(size));
  for (int i = 0; i < 16; ++i) {
    cAtom *raw = nullptr;
    if (ReadAtomChecked(arc, nullptr, raw) != AtomReadStatus::Element)
      break;
    std::unique_ptr<cAtom> element(raw);
    CheckMeshIndices(*element);
    // Older records are converted on load, so the first save may differ from the record read;
    // from then on a record must read back to the same bytes.
    std::vector<uint8_t> previous;
    for (int round = 0; round < 3; ++round) {
      std::vector<uint8_t> bytes = SavedSceneBytes(*element);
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

} // namespace solidstest
