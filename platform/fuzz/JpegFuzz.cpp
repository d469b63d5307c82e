// libFuzzer entry: any bytes through the JPEG codec's header reader and decoder, at the natural
// size and reduced, under the limits the program uses.
#include "JpegCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1 || size > 256 * 1024)
    return -1;
  const std::optional<mdlt::cJpegHeader> header = mdlt::ReadJpegHeader(data + 1, size - 1);
  mdlt::cJpegDecodeLimits limits;
  limits.maxPixels = 1u << 22; // keeps each input fast; the checks are the same at any limit
  limits.needWidth = limits.needHeight = data[0] * 8;
  mdlt::cJpegPicture picture;
  if (mdlt::DecodeJpeg(data + 1, size - 1, picture, limits)) {
    const size_t stride = (size_t(picture.width) * 3 + 3) & ~size_t(3);
    if (!header || picture.dib.size() != stride * size_t(picture.height) || picture.width > header->width ||
        picture.height > header->height)
      std::abort();
    (void)picture.header.WidthHimetric();
  }
  return 0;
}
