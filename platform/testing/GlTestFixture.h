// A GoogleTest fixture with a current headless OpenGL context (EGL surfaceless, Mesa).
#pragma once

#include "HeadlessGl.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace mdlt::testing {

class GlTestFixture : public ::testing::Test {
protected:
  // Size of the framebuffer; a fixture may override before SetUp runs.
  virtual HeadlessGlOptions Options() const { return {}; }

  void SetUp() override; // fails the test (never skips) when no context can be made
  void TearDown() override;

  // RGBA of pixel (x, y), y counted from the bottom as in OpenGL.
  std::array<uint8_t, 4> Pixel(int x, int y);
  // Reads the whole framebuffer again; Pixel() reads from the last capture.
  void Capture();

  std::unique_ptr<cHeadlessGl> gl;
  std::vector<uint8_t> pixels;
};

// Compares a pixel's RGB with a tolerance per channel.
::testing::AssertionResult RgbNear(const std::array<uint8_t, 4> &pixel, int r, int g, int b, int tolerance = 2);

} // namespace mdlt::testing
