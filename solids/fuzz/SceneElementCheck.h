// The body shared by the scene-element fuzz target and its replay test: reads element records with
// the ground, sky, light, multi-face, free and boolean mesh kinds registered and aborts when one that
// was read breaks a mesh invariant (an index outside the vertices) or does not save and read back to
// the same bytes.
#pragma once

#include "ElementStreamCheck.h"
#include "SolidsServices.h"
#include "cAtomMesh3D.h"
#include "cAtomMulti3D.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace solidstest {

// Clears the texture seeds loading draws (the multi-face mesh's stock too) and checks its indices.
inline void PrepareSceneElement(cAtom &element)
{
  elemtest::ClearTextureSeeds(element);
  if (const auto *free = dynamic_cast<const cAtomMesh3D *>(&element)) {
    for (const cMeshFace3D &face : free->faces)
      for (uint32_t index : face.indices)
        if (index >= free->vertices.size())
          std::abort();
    return;
  }
  auto *mesh = dynamic_cast<cAtomMulti3D *>(&element);
  if (!mesh)
    return;
  for (cColor3D &stock : mesh->colourStock)
    stock.SetTexScaleWord(0);
  for (const cMultiFace3D &face : mesh->faces)
    for (int32_t index : face.indices)
      if (index < 0 || size_t(index) >= mesh->vertices.size())
        std::abort();
  for (int32_t index : mesh->attractors)
    if (index < 0 || size_t(index) >= mesh->vertices.size())
      std::abort();
}

inline std::vector<uint8_t> SavedSceneBytes(cAtom &element)
{
  return elemtest::SavedBytes(element, PrepareSceneElement);
}

inline void CheckSceneElements(const uint8_t *data, size_t size)
{
  static const bool registered = (RegisterSolidsElements(), true);
  (void)registered;
  elemtest::CheckStreamRoundTrips(data, size, PrepareSceneElement);
}

} // namespace solidstest
