// The pixel size of a 3D-view frame's picture on a 2D page: from the resolution and the frame's
// axes, the resolution back from a size, and the limits of the off-screen image.
#pragma once

#include <cstddef>
#include <cstdint>

struct FrameImageSize {
  int32_t width = 0, height = 0;
  bool operator==(const FrameImageSize &) const = default;
};

// Width and height at `dpi` for the frame's placement (m00, m01, m10, m11, tx, ty): each axis's
// length in model units times `viewScale` (model units to millimetres of paper).
FrameImageSize FrameSizeAtDpi(int32_t dpi, double viewScale, const double placement[6]);
// The resolution a size gives: along the x axis when the picture is wider than high, else y; of
// the resolutions whose size, rounded up to a multiple of 4, is this one, the smallest (the one
// the picture was made at).
int32_t FrameDpiOfSize(FrameImageSize size, double viewScale, const double placement[6]);
// Each side at least 8; a longer side above `largestSide` becomes it, the other scaled with it
// (rounded, still at least 8); then both rounded up to a multiple of 4.
FrameImageSize ClampImageSize(FrameImageSize size, int32_t largestSide);
// The largest side of the off-screen image: the context's largest texture, within 256..8192.
int32_t LargestFrameImageSide(int32_t maxTextureSize);
// The pixel size a frame's stored picture declares in its JPEG header; 0 x 0 when there are no
// bytes or they hold no readable header.
FrameImageSize FrameImageSizeOfPicture(const uint8_t *bytes, size_t size);
