// TGA files as anyone may hand them to the renderer (textures, backplates).
#include "DibImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  DibImage image;
  if (image.ReadTga(data, size) && image.pixels.size() != size_t(image.width) * image.height * 4)
    __builtin_trap();
  return 0;
}
