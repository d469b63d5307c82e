// The frame picture's size from the resolution, the clamps of the off-screen image and the
// resolution read back from a size.
#include "FrameImageSize.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameImageSize, ResolutionGivesTheSizeAndTheClampsShapeIt)
{
  const double wide[6] = {100, 0, 0, 50, 0, 0}; // a frame 100 x 50 model units
  // 200 dpi on a view of scale 1: 787 x 394 shown, 788 x 396 rendered.
  const FrameImageSize shown = FrameSizeAtDpi(200, 1, wide);
  EXPECT_EQ(shown, (FrameImageSize{787, 394}));
  EXPECT_EQ(ClampImageSize(shown, 4096), (FrameImageSize{788, 396}));
  // A turned frame: the axes' lengths count, not their directions.
  const double turned[6] = {0, 100, -50, 0, 3, 4};
  EXPECT_EQ(FrameSizeAtDpi(200, 1, turned), shown);

  struct Case {
    FrameImageSize in;
    int32_t largest;
    FrameImageSize out;
  } cases[] = {
      {{2, 3}, 4096, {8, 8}},            // sides below 8
      {{6000, 3000}, 4096, {4096, 2048}}, // the longer side limited, the other with it
      {{3000, 6000}, 4096, {2048, 4096}},
      {{5000, 1001}, 4096, {4096, 820}},  // 1001 x 4096 / 5000 = 820.02, rounded
      {{4096, 4096}, 4096, {4096, 4096}},
      {{9, 13}, 4096, {12, 16}},          // up to a multiple of 4
      {{65000, 20}, 4096, {4096, 8}},     // a thin picture scaled down keeps its 8 pixels
  };
  for (const Case &c : cases)
    EXPECT_EQ(ClampImageSize(c.in, c.largest), c.out) << c.in.width << " x " << c.in.height;
  EXPECT_EQ(LargestFrameImageSide(100), 256);
  EXPECT_EQ(LargestFrameImageSide(16384), 8192);
  EXPECT_EQ(LargestFrameImageSide(4096), 4096);
}

TEST(FrameImageSize, ResolutionBackFromTheSizeAlongTheLongerSide)
{
  const double wide[6] = {100, 0, 0, 50, 0, 0};
  EXPECT_EQ(FrameDpiOfSize({788, 396}, 1, wide), 200);
  EXPECT_EQ(FrameDpiOfSize({4096, 2048}, 1, wide), 1040); // 4096 / 3.937
  const double tall[6] = {50, 0, 0, 100, 0, 0};
  EXPECT_EQ(FrameDpiOfSize({396, 788}, 1, tall), 200);
  EXPECT_EQ(FrameDpiOfSize({396, 788}, 2, tall), 100); // a view of scale 2: twice the paper
  // A picture made at a resolution reads it back: its sides rounded up to a multiple of 4 do not
  // raise it, so that editing the frame again renders the same size (200 dpi over 48 x 32 mm:
  // 378 x 252 asked, 380 x 252 rendered, 200 again and not 201).
  const double small[6] = {48, 0, 0, 32, 0, 0};
  EXPECT_EQ(ClampImageSize(FrameSizeAtDpi(200, 1, small), 4096), (FrameImageSize{380, 252}));
  EXPECT_EQ(FrameDpiOfSize({380, 252}, 1, small), 200);
  for (const double *placement : {small, wide, tall})
    for (int32_t dpi : {30, 72, 96, 150, 199, 200, 201, 203, 300, 600, 1000}) {
      const FrameImageSize made = ClampImageSize(FrameSizeAtDpi(dpi, 1, placement), 4096);
      const int32_t back = FrameDpiOfSize(made, 1, placement);
      EXPECT_LE(back, dpi) << dpi;
      EXPECT_GE(back, dpi - 3) << dpi;
      EXPECT_EQ(ClampImageSize(FrameSizeAtDpi(back, 1, placement), 4096), made) << dpi;
    }
  const double flat[6] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(FrameDpiOfSize({8, 8}, 1, flat), 0);
}

} // namespace
