// libFuzzer entry: any bytes as a TGA file read by the 32-bit picture (the renderers' loader).
#include "cDIB32.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 256 * 1024)
    return -1;
  cDIB32 image;
  if (image.ReadTgaBytes(data, size) && (image.Width() < 1 || image.Height() < 1 || !image.Pixels()))
    std::abort();
  return 0;
}
