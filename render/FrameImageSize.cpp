#include "FrameImageSize.h"

#include "JpegCodec.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kInchesPerMillimetre = 0.03937008;
double Length(double x, double y) { return std::sqrt(x * x + y * y); }
int32_t RoundUp4(int32_t v) { return (v + 3) / 4 * 4; }
} // namespace

FrameImageSize FrameSizeAtDpi(int32_t dpi, double viewScale, const double m[6])
{
  const double k = dpi * kInchesPerMillimetre * viewScale;
  return {int32_t(k * Length(m[0], m[1]) + 0.5), int32_t(k * Length(m[2], m[3]) + 0.5)};
}

int32_t FrameDpiOfSize(FrameImageSize size, double viewScale, const double m[6])
{
  const double axis = size.width > size.height ? Length(m[0], m[1]) : Length(m[2], m[3]);
  const double inches = axis * kInchesPerMillimetre * viewScale;
  if (!(inches > 0))
    return 0;
  const int32_t longer = std::max(size.width, size.height);
  const double estimate = longer / inches + 0.5;
  if (!(estimate < 1e9))
    return 0;
  // The picture's sides are rounded up to a multiple of 4: several resolutions give this size,
  // and the one it was made at is the smallest of them. Read back any other way, each edit of
  // the frame would render it at a higher resolution and a larger size.
  const double k = kInchesPerMillimetre * viewScale, across = Length(m[0], m[1]) * k, up = Length(m[2], m[3]) * k;
  const auto side = [](double pixels) { return RoundUp4(std::max(int32_t(std::min(pixels + 0.5, 1e9)), 8)); };
  const auto gives = [&](int32_t dpi) { return side(dpi * across) == size.width && side(dpi * up) == size.height; };
  const int32_t last = int32_t(estimate);
  const int32_t first = std::max(1, int32_t(std::ceil((RoundUp4(longer) - 3.5) / inches)));
  for (int32_t dpi = first; dpi <= last + 1 && dpi < first + 64; ++dpi)
    if (gives(dpi))
      return dpi;
  return last;
}

FrameImageSize ClampImageSize(FrameImageSize s, int32_t largest)
{
  s.width = std::max(s.width, 8);
  s.height = std::max(s.height, 8);
  int32_t &longer = s.width >= s.height ? s.width : s.height;
  int32_t &other = s.width >= s.height ? s.height : s.width;
  if (longer > largest) {
    // A thin picture scaled down keeps its smallest side.
    other = std::max(int32_t(std::llround(double(other) * largest / longer)), 8);
    longer = largest;
  }
  return {RoundUp4(s.width), RoundUp4(s.height)};
}

int32_t LargestFrameImageSide(int32_t maxTextureSize) { return std::clamp(maxTextureSize, 256, 8192); }

FrameImageSize FrameImageSizeOfPicture(const uint8_t *bytes, size_t size)
{
  if (!bytes || size == 0)
    return {};
  const std::optional<mdlt::cJpegHeader> header = mdlt::ReadJpegHeader(bytes, size);
  if (!header || header->width < 1 || header->height < 1)
    return {};
  return {header->width, header->height};
}
