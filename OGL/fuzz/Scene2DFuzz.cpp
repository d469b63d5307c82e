// libFuzzer target over the record of the 3D-scene element of 2D pages: any bytes after the type
// id (camera, colour, name, sizes, placement, and each content form: a scene group, the macro
// stream, legacy primitive counts) must load or fail without harm; a record that loads must save
// and load again, and its form saved after one reading must read back to the same bytes.
#include "Scene2DFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  return scene2dfuzz::RunOne<cStreamSceneMacro>(data, size);
}
