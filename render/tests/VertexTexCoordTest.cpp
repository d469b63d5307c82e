// Texture coordinates of captured vertices under a material's scale, rotation, aspect and shift.
#include "VertexTexCoord.h"

#include "ProgramSettings.h"
#include "cColor3D.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs ComputeVertexTexCoord over a table of materials, each built fresh by its case's setter.
// Texture scale and texture table are global, so both are set up first and put back at the end.
TEST(VertexTexCoord, ScaleRotationAspectAndShift)
{
  const double savedScale = ProgramSettings().textureScale;
  ProgramSettings().textureScale = 100.0;
  TextureTableAt(77) = std::make_unique<cTextureBind>(77, "wide.png");
  FindTextureBind(77)->aspect = 2.f;
  struct Case {
    std::function<void(cColor3D &)> set;
    bool noAspect;
    // Input u, v, then the expected pair: at scale 100, (50, 100) gives 0.5 and -1, since v
    // changes sign; an aspect of 2 doubles v to -2.
    float u, v, eu, ev;
  } cases[] = {
      {[](cColor3D &) {}, true, 50, 100, 0.5f, -1.f},
      {[](cColor3D &m) { m.SetTexFactor(2); }, true, 50, 100, 0.25f, -0.5f},
      {[](cColor3D &m) { m.SetTexFactor(1e-9f); }, true, 50, 100, 0.5f, -1.f}, // a factor near 0 counts as 1
      {[](cColor3D &m) { m.SetTextureId(77); }, false, 50, 100, 0.5f, -2.f},     // the table's aspect
      {[](cColor3D &m) { m.SetTextureId(77); }, true, 50, 100, 0.5f, -1.f},      // switched off
      {[](cColor3D &m) { m.SetTexRotation(90); }, true, 100, 0, 0.f, 1.f},       // turned by -90 degrees
      {[](cColor3D &m) { m.SetTexHShift(true); }, true, 0, 0, 0.5f, 0.f},
  };
  for (const Case &c : cases) {
    cColor3D m;
    c.set(m);
    const TexCoord2 t = ComputeVertexTexCoord(m, c.u, c.v, c.noAspect);
    EXPECT_NEAR(t.u, c.eu, 1e-5) << c.u << "," << c.v;
    EXPECT_NEAR(t.v, c.ev, 1e-5) << c.u << "," << c.v;
  }
  // Reached even after a mismatch, because the loop uses EXPECT and not ASSERT.
  ClearTextureTable();
  ProgramSettings().textureScale = savedScale;
}

} // namespace
