// The body of the fuzz targets over the record of the 3D-scene element of 2D pages, for a given
// recorded-picture class: any bytes after the type id must load or fail without harm; a record
// that loads goes through `check`, must save and load again, and its form saved after one reading
// must read back to the same bytes (the camera record settles some of its values when read).
#pragma once

#include "../tests/StreamSceneMacro.h"
#include "TraceCapture.h"
#include "cMemArc.h"
#include "cOglScene2D.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace scene2dfuzz {

inline std::vector<uint8_t> Saved(cAtom &element)
{
  cMemArc arc;
  if (!element.Save(arc))
    std::abort();
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

template <class Macro> int RunOne(const uint8_t *data, size_t size, void (*check)(cOglScene2D &) = nullptr)
{
  if (size > 16384)
    return -1;
  static cMacroOnlyServices<Macro> services;
  static const bool installed = (SetSceneServices(&services), RegisterOglScene2D(), true);
  (void)installed;
  mdlt::testing::cTraceCapture quiet;
  cOglScene2D element;
  cMemArc arc(data, uint32_t(size));
  if (!element.Load(arc))
    return 0;
  if (check)
    check(element);
  std::vector<uint8_t> saved = Saved(element);
  for (int round = 0; round < 2; ++round) {
    cMemArc again(saved.data(), uint32_t(saved.size()));
    int32_t type = 0;
    cOglScene2D copy;
    if (!again.ReadValue(type) || type != ATOM_2DSCENE3D || !copy.Load(again))
      std::abort();
    std::vector<uint8_t> next = Saved(copy);
    if (round == 1 && next != saved)
      std::abort();
    saved = std::move(next);
  }
  return 0;
}

} // namespace scene2dfuzz
