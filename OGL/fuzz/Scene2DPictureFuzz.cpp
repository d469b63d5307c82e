// libFuzzer target over records of the 3D-scene element that carry a recorded picture, read into
// the drawing layer's own macro as the studio reads them: what loads gives primitives of at least
// two points, saves, and reads back to the same bytes.
#include "Scene2DFuzzBody.h"
#include "cGlMacro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  return scene2dfuzz::RunOne<cGlMacro>(data, size, [](cOglScene2D &element) {
    if (auto *macro = dynamic_cast<cGlMacro *>(element.Macro()))
      for (const cOglPrimitive &p : macro->MakePrimitives())
        if (p.points.size() < 2)
          std::abort();
  });
}
