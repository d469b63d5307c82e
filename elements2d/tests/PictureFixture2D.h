// The headless OpenGL fixture of the 2D pictures: a 100 × 100 pixel view of 50 × 50 units (two
// pixels a unit) on black, the 2D state kept for the test, line widths at scale 1.
#pragma once

#include "Element2DTestSupport.h"

#include "DrawModes.h"
#include "GlTestFixture.h"
#include "Lines2D.h"

#include <epoxy/gl.h>

#include <memory>

namespace elem2dtest {

class c2DPictureTest : public mdlt::testing::GlTestFixture {
protected:
  static constexpr int kSize = 100;

  mdlt::HeadlessGlOptions Options() const override { return {kSize, kSize, 0}; }
  void SetUp() override
  {
    GlTestFixture::SetUp();
    state = std::make_unique<c2DStateScope>();
    RegisterOglDrawModes();
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 50, 0, 50, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    LineWidthScale = 1;
    UpdatePixelWorldSize(1);
  }
  void TearDown() override
  {
    state.reset();
    GlTestFixture::TearDown();
  }

  std::unique_ptr<c2DStateScope> state;
};

} // namespace elem2dtest
