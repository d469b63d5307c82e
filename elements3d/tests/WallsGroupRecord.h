// A saved record of walls with the given number of openings, inside `depth` groups: reading turns
// the openings over, which the round-trip checks must take at every depth.
#pragma once

#include "cAtomList.h"
#include "cAtomWalls3D.h"
#include "cMemArc.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace elemtest {

inline std::vector<uint8_t> WallsGroupRecord(int depth, int openings)
{
  auto walls = std::make_unique<cAtomWalls3D>();
  for (const auto &[x, z] : {std::pair{0.f, 0.f}, {400.f, 0.f}, {400.f, 300.f}})
    walls->outline.push_back(cVertex2D{x, z, 0, 0});
  for (int i = 0; i < openings; ++i) {
    WallOpening opening;
    opening.segment = i % 2;
    opening.position = 10.f + 40.f * float(i);
    opening.width = 30.f;
    opening.height = 200.f;
    walls->openings.push_back(std::move(opening));
  }
  std::unique_ptr<cAtom> element = std::move(walls);
  for (int level = 0; level < depth; ++level) {
    auto group = std::make_unique<cAtomList>();
    if (!group->Append(element.release()))
      return {};
    element = std::move(group);
  }
  cMemArc saved;
  if (!element->Save(saved))
    return {};
  return std::vector<uint8_t>(saved.Data(), saved.Data() + saved.Size());
}

} // namespace elemtest
