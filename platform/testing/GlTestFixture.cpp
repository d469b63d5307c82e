// Headless GL fixture.
#include "GlTestFixture.h"

#include <cstdlib>

namespace mdlt::testing {

void GlTestFixture::SetUp()
{
  std::string error;
  gl = cHeadlessGl::Create(Options(), &error);
  ASSERT_TRUE(gl) << "no headless OpenGL context: " << error;
  ASSERT_TRUE(gl->MakeCurrent());
}

void GlTestFixture::TearDown()
{
  // GoogleTest runs TearDown even after a fatal failure in SetUp, so gl can be null here.
  if (gl)
    gl->DoneCurrent();
  gl.reset();
}

void GlTestFixture::Capture() { pixels = gl->ReadPixelsRGBA(); }

std::array<uint8_t, 4> GlTestFixture::Pixel(int x, int y)
{
  // Captures only while pixels is empty; a test that draws again must call Capture() first or it
  // gets the old colours.
  if (pixels.empty())
    Capture();
  // Four bytes per pixel: at width 64, pixel (3, 2) starts at (2 * 64 + 3) * 4 = 524.
  const size_t at = (static_cast<size_t>(y) * gl->Width() + x) * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

::testing::AssertionResult RgbNear(const std::array<uint8_t, 4> &p, int r, int g, int b, int tolerance)
{
  // The bytes promote to int, so 10 - 12 is -2, not 254; alpha is not compared.
  if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2])
                                       << ") is not (" << r << ", " << g << ", " << b << ") within " << tolerance;
}

} // namespace mdlt::testing
