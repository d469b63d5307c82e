// An indexed mesh drawn by OpenGL in the lit mode of a headless context: its faces cover what they
// should, holes included, and its outlines show in the plain mode.
#include "IndexedMeshTestSupport.h"

#include "DrawModes.h"
#include "GlTestFixture.h"
#include "cVertex.h"

#include <epoxy/gl.h>

#include <memory>

namespace {

constexpr int kSize = 64;

class IndexedMeshPicture : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override { return {kSize, kSize, 0}; }
  void SetUp() override
  {
    GlTestFixture::SetUp();
    RegisterOglDrawModes();
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -4, 4, -20, 20); // one unit is 8 pixels
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void TearDown() override
  {
    SetDrawMode(0);
    GlTestFixture::TearDown();
  }
  // Whether the pixel at (x, y) in scene units shows anything but the black background.
  bool Covered(float x, float y)
  {
    const auto p = Pixel(int((x + 4) * kSize / 8), int((y + 4) * kSize / 8));
    return p[0] + p[1] + p[2] > 30;
  }
  // Whether a pixel within one of (x, y) shows anything: lines on pixel borders.
  bool CoveredNear(float x, float y)
  {
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        if (Covered(x + dx / 8.0f, y + dy / 8.0f))
          return true;
    return false;
  }
};

} // namespace

TEST_F(IndexedMeshPicture, ExtrudedOutlineWithAHoleCoversTheRingOnly)
{
  meshtest::cBuilderReset reset;
  // A 6 x 6 square around the origin with a 2 x 2 hole, extruded 1 towards the viewer.
  const std::vector<cVertex3D> points = {
      {-3, -3, 0}, {3, -3, 0}, {3, 3, 0},  {-3, 3, 0}, {-1, -1, 0, kVertexContourStart},
      {-1, 1, 0},  {1, 1, 0},  {1, -1, 0}, {1, -1, 1}};
  std::unique_ptr<cAtomIndex3D> mesh(cAtomIndex3D::CreateExtrusion(int32_t(points.size()), points.data()));
  ASSERT_TRUE(mesh);
  mesh->material.r = 220;
  mesh->material.g = 220;
  mesh->material.b = 220;
  ASSERT_TRUE(SetDrawMode(kModeLit)) << "the lit drawing mode is not installed";
  mesh->Draw(0);
  glFinish();
  Capture();
  struct Probe {
    float x, y;
    bool covered;
  };
  const Probe probes[] = {{-2, -2, true}, {2, 2, true},         {0, 2, true},     {2.5f, -0.2f, true},
                          {0, 0, false},  {0.5f, -0.5f, false}, {3.5f, 0, false}, {-3.6f, -3.6f, false}};
  for (const Probe &p : probes)
    EXPECT_EQ(Covered(p.x, p.y), p.covered) << p.x << ", " << p.y;
}

TEST_F(IndexedMeshPicture, PlainModeDrawsTheOutlinesOnly)
{
  meshtest::cBuilderReset reset;
  const std::vector<cVertex3D> points = {{-3, -3, 0}, {3, -3, 0}, {3, 3, 0}, {-3, 3, 0}, {-3, 3, 1}};
  std::unique_ptr<cAtomIndex3D> mesh(cAtomIndex3D::CreateExtrusion(int32_t(points.size()), points.data()));
  ASSERT_TRUE(mesh);
  ASSERT_TRUE(SetDrawMode(0));
  PlainTrap().SetGrayLevel(255);
  mesh->Draw(0);
  glFinish();
  Capture();
  EXPECT_FALSE(Covered(0, 0)) << "the inside of the square stays empty";
  EXPECT_FALSE(Covered(1.5f, -1.5f));
  EXPECT_TRUE(CoveredNear(-3, 0)) << "the left edge";
  EXPECT_TRUE(CoveredNear(0, 3)) << "the top edge";
}
