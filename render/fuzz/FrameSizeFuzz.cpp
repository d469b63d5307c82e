// The picture size "Rendu Bitmap" reads from a frame's stored JPEG header, then clamps for the
// off-screen render and turns back into a resolution: any bytes give 0 x 0 or a positive size,
// and the clamped size always has sides that are multiples of 4 between 8 and the largest side.
#include "FrameImageSize.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1 || size > 64 * 1024)
    return -1;
  const FrameImageSize read = FrameImageSizeOfPicture(data + 1, size - 1);
  if ((read.width == 0) != (read.height == 0) || read.width < 0 || read.height < 0)
    std::abort();
  const int32_t largest = LargestFrameImageSide(int32_t(data[0]) * 64);
  const FrameImageSize clamped = ClampImageSize(read, largest);
  if (clamped.width < 8 || clamped.height < 8 || clamped.width % 4 || clamped.height % 4 ||
      clamped.width > largest + 3 || clamped.height > largest + 3)
    std::abort();
  const double placement[6] = {100, 0, 0, 50, 0, 0};
  if (FrameDpiOfSize(clamped, 1.0, placement) < 0)
    std::abort();
  return 0;
}
