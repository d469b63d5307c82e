// Image files as a scene may name them (textures, backplates): the first byte picks the name's
// extension, the rest is the file.
#include "DibImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1 || size > 1 << 18)
    return 0;
  static const char *kinds[] = {".png", ".gif", ".tga", ".jpg", ".bmp", ".tif"};
  const std::string name = "/tmp/rt_fuzz_image_" + std::to_string(getpid()) + kinds[data[0] % 6];
  if (std::FILE *f = std::fopen(name.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  DibImage image;
  if (image.Load(name) && image.pixels.size() != size_t(image.width) * image.height * 4)
    __builtin_trap();
  std::remove(name.c_str());
  return 0;
}
