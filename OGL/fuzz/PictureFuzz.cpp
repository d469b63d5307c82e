// libFuzzer entry: any bytes through the picture decoder the program uses for textures, bitmap
// elements and image files (JPEG through libjpeg, the other raster formats through Qt), decoded
// at the natural size or reduced for a texture, then drawn into a DIB.
#include "OglFuzzSupport.h"

#include "PictureFile.h"
#include "cDIBDC.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1 || size > oglfuzz::kMaxInput)
    return -1;
  mdlt::testing::cTraceCapture quiet;
  // The first byte chooses the consumer: 0 natural size, else a texture needing at most that
  // many pixels a side (times 16).
  const int need = data[0] * 16;
  cPictureFit fit;
  if (need)
    fit = [need](int nw, int nh, int &w, int &h) { w = std::min(nw, need), h = std::min(nh, need); };
  const std::unique_ptr<cPicture> picture = DecodePictureBytes(data + 1, size - 1, fit);
  if (!picture)
    return 0;
  if (picture->bgra.size() != size_t(picture->PixelWidth()) * size_t(picture->PixelHeight()) * 4)
    std::abort();
  // Small enough to draw quickly: the DIB's size is the consumer's rule.
  if (uint64_t(picture->width) * uint64_t(picture->height) <= (1u << 20)) {
    cDIBDC dib;
    dib.LoadPicture(*picture, need == 0);
  }
  return 0;
}
