// libFuzzer target over records of the 3D-scene element that carry a recorded picture, read into
// the drawing layer's own macro as the studio reads them: any bytes after the type id must load or
// fail without harm; a record that loads gives its primitives, saves and loads again to the same
// bytes.
#include "../tests/StreamSceneMacro.h"
#include "TraceCapture.h"
#include "cGlMacro.h"
#include "cMemArc.h"
#include "cOglScene2D.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> Saved(cAtom &element)
{
  cMemArc arc;
  if (!element.Save(arc))
    std::abort();
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16384)
    return -1;
  static cMacroOnlyServices<cGlMacro> services;
  static const bool installed = (SetSceneServices(&services), RegisterOglScene2D(), true);
  (void)installed;
  mdlt::testing::cTraceCapture quiet;
  cOglScene2D element;
  cMemArc arc(data, uint32_t(size));
  if (!element.Load(arc))
    return 0;
  if (auto *macro = dynamic_cast<cGlMacro *>(element.Macro()))
    for (const cOglPrimitive &p : macro->MakePrimitives())
      if (p.points.size() < 2)
        std::abort();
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
