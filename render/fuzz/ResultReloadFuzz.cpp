// "X" reloading a result file that another program left as rndr.jpg: any bytes either fill an
// image of the file's size or change nothing.
#include "HdrImage.h"
#include "RayTraceDialog.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const std::string path = "/tmp/render-fuzz-" + std::to_string(getpid()) + ".jpg";
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (int side : {8, 16}) {
    cHdrImage image(side, side);
    image.At(1, 1).rgbe = 0x12345681u;
    if (!ReloadRenderedImage(image, path) && image.At(1, 1).rgbe != 0x12345681u)
      std::abort(); // a refused file left the image changed
  }
  std::remove(path.c_str());
  return 0;
}
