// The shadow-volume mode: triangles per primitive kind, the stencil a caster leaves on a receiver
// in each of the three stencil forms, winding by the light's side, a light in the caster's plane,
// long primitives and the stipple of transparent casters.
#include "cGlTrapShadowVol.h"

#include "DrawModes.h"
#include "GlTestFixture.h"
#include "ProgramSettings.h"
#include "TrapTestElements.h"
#include "cGlTrapLit.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Tri = std::array<int32_t, 3>;

TEST(ShadowVolumeTriangles, EachKindGivesItsTriangles)
{
  using T = cGlTrapShadowVol;
  struct Case {
    int32_t kind, count;
    std::vector<Tri> want;
  };
  const Case cases[] = {
      {T::kQuadStrip, 6, {{1, 0, 2}, {1, 2, 3}, {3, 2, 4}, {3, 4, 5}}},
      {T::kStrip, 5, {{1, 0, 2}, {1, 2, 3}, {3, 2, 4}}},
      {T::kTriangles, 7, {{0, 1, 2}, {3, 4, 5}}}, // the incomplete seventh vertex adds nothing
      {T::kFan, 5, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
      {T::kQuads, 9, {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}}},
      {T::kTriangles, 2, {}},
      {T::kNone, 6, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(T::Triangles(c.kind, c.count), c.want) << c.kind << " " << c.count;
}

class ShadowVolumeTest : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override
  {
    mdlt::HeadlessGlOptions o;
    o.width = 160;
    o.height = 120;
    o.stencil = true;
    return o;
  }
  void SetUp() override
  {
    GlTestFixture::SetUp();
    RegisterOglDrawModes();
    glViewport(0, 0, 160, 120);
    camera.kind = kViewPerspective;
    camera.target[0] = camera.target[1] = camera.target[2] = 0;
    camera.distance = 10;
    camera.zoom = 0.03f;
  }
  void TearDown() override
  {
    cGlTrapShadowVol::forcedForm = cGlTrapShadowVol::kStencilAuto;
    SetDrawMode(0);
    ProgramSettings() = cProgramSettings{};
    GlTestFixture::TearDown();
  }

  // The receiver's depth (a wall at z = -2), then the caster's volumes for a light at `light`
  // in the stencil cleared to 128; answers the stencil.
  std::vector<uint8_t> Shadow(cAtom &caster, const float light[3], cGlTrapShadowVol::StencilForm form)
  {
    cGlTrapShadowVol::forcedForm = form;
    camera.Apply();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glClearStencil(128);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDisable(GL_STENCIL_TEST); // the mode leaves it on, as the pass left it
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); // the plain mode draws outlines
    glBegin(GL_QUADS);
    glVertex3f(-20, -20, -2);
    glVertex3f(20, -20, -2);
    glVertex3f(20, 20, -2);
    glVertex3f(-20, 20, -2);
    glEnd();
    EXPECT_TRUE(SetDrawMode(14, 0));
    EXPECT_EQ(ShadowVolTrap().form, form == cGlTrapShadowVol::kStencilAuto ? ShadowVolTrap().form : form);
    CurrentTrap->SetLightPosition(light[0], light[1], light[2]);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 128, 0xFF);
    caster.Draw(0);
    SetDrawMode(0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    std::vector<uint8_t> stencil(160 * 120);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 160, 120, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    return stencil;
  }
  static int Shadowed(const std::vector<uint8_t> &s)
  {
    int n = 0;
    for (uint8_t v : s)
      n += v != 128;
    return n;
  }

  cVIEW_PARAM3D camera;
};

const float kLightNearEye[3] = {0.5f, 0.5f, 6};

TEST_F(ShadowVolumeTest, TheThreeStencilFormsShadeTheSamePixels)
{
  cTestPolygon caster({{{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}}, cTestPolygon::kTriangles);
  const std::vector<uint8_t> separate = Shadow(caster, kLightNearEye, cGlTrapShadowVol::kStencilSeparate);
  const int n = Shadowed(separate);
  EXPECT_GT(n, 200);
  EXPECT_LT(n, 160 * 120 / 2);
  EXPECT_NE(separate[60 * 160 + 80], 128); // the centre lies in the shadow
  EXPECT_EQ(separate[0], 128);              // a corner does not
  for (auto form : {cGlTrapShadowVol::kStencilTwoSide, cGlTrapShadowVol::kStencilTwoPasses}) {
    const std::vector<uint8_t> other = Shadow(caster, kLightNearEye, form);
    int mismatched = 0;
    for (size_t i = 0; i < other.size(); ++i)
      mismatched += (other[i] != 128) != (separate[i] != 128);
    EXPECT_LE(mismatched, 4) << form; // a pixel or two of the outline may round differently
    EXPECT_EQ(Shadowed(other), n) << form;
  }
}

TEST_F(ShadowVolumeTest, WindingFollowsTheLightsSideAndALightInThePlaneCastsNothing)
{
  // The same triangle given counter-clockwise and clockwise leaves the same counts.
  cTestPolygon ccw({{{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}}, cTestPolygon::kTriangles);
  cTestPolygon cw({{{-1, -1, 0}, {0, 1, 0}, {1, -1, 0}}}, cTestPolygon::kTriangles);
  const std::vector<uint8_t> a = Shadow(ccw, kLightNearEye, cGlTrapShadowVol::kStencilSeparate);
  EXPECT_EQ(ShadowVolTrap().volumesDrawn, 1);
  const std::vector<uint8_t> b = Shadow(cw, kLightNearEye, cGlTrapShadowVol::kStencilSeparate);
  EXPECT_EQ(a, b);
  // A light in the triangle's plane: no volume.
  const float inPlane[3] = {5, 3, 0};
  EXPECT_EQ(Shadowed(Shadow(ccw, inPlane, cGlTrapShadowVol::kStencilSeparate)), 0);
  EXPECT_EQ(ShadowVolTrap().volumesDrawn, 0);
}

TEST_F(ShadowVolumeTest, GeneralPolygonsLongPrimitivesLinesAndTwoVertices)
{
  // A tessellated square with a hole shades like its triangles: less than the full square.
  cTestPolygon square({Rect(-1, -1, 1, 1)});
  cTestPolygon holed({Rect(-1, -1, 1, 1), {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}}},
                     cTestPolygon::kContours);
  const int full = Shadowed(Shadow(square, kLightNearEye, cGlTrapShadowVol::kStencilAuto));
  const int ring = Shadowed(Shadow(holed, kLightNearEye, cGlTrapShadowVol::kStencilAuto));
  EXPECT_GT(full, 200);
  EXPECT_GT(ring, full / 2);
  EXPECT_LT(ring, full * 9 / 10);
  // A fan of 6000 vertices: every triangle casts (nothing is cut at 4095 vertices).
  std::vector<cVector3D> fan;
  for (int i = 0; i < 6000; ++i) {
    const float a = float(i) * 6.2831853f / 6000;
    fan.push_back({std::cos(a), std::sin(a), 0});
  }
  cTestPolygon disc({fan});
  Shadow(disc, kLightNearEye, cGlTrapShadowVol::kStencilAuto);
  EXPECT_EQ(ShadowVolTrap().volumesDrawn, 5998);
  // Points and two-vertex primitives add nothing.
  cTestPolygon points({{{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}}, cTestPolygon::kPoints);
  EXPECT_EQ(Shadowed(Shadow(points, kLightNearEye, cGlTrapShadowVol::kStencilAuto)), 0);
  cTestPolygon two({{{-1, -1, 0}, {1, -1, 0}}}, cTestPolygon::kTriangles);
  EXPECT_EQ(Shadowed(Shadow(two, kLightNearEye, cGlTrapShadowVol::kStencilAuto)), 0);
}

TEST_F(ShadowVolumeTest, TransparentCastersStippleTheirVolumes)
{
  ASSERT_TRUE(SetDrawMode(14, 0));
  struct Case {
    float transmit, reflect, passFraction;
    int pattern; // -1: no stipple
  };
  const Case cases[] = {
      {0, 0, 0, -1},     // opaque
      {1, 0, 0, 8},      // fully transmissive: b = 0.5
      {1, 1, 0, 11},     // t x max(r, t) / (r + t) = 0.5, b = 1/3
      {0.5f, 0, 0.4f, 16}, // in a multi-pass render: b = 1/3 already reached
      {0.5f, 0, 0.2f, 0},
  };
  for (const Case &c : cases) {
    cColor3D m;
    m.SetTransmit(c.transmit);
    m.SetReflect(c.reflect);
    AccumPassFraction = c.passFraction;
    CurrentTrap->SetMaterial(&m, false);
    AccumPassFraction = 0;
    EXPECT_EQ(bool(glIsEnabled(GL_POLYGON_STIPPLE)), c.pattern >= 0) << c.transmit << " " << c.reflect;
    if (c.pattern < 0)
      continue;
    uint8_t mask[128];
    glGetPolygonStipple(mask);
    EXPECT_EQ(std::memcmp(mask, StipplePattern(c.pattern), 128), 0) << c.transmit << " " << c.reflect;
  }
  glDisable(GL_POLYGON_STIPPLE);
}

} // namespace
