// Lights, sky and ground against a headless OpenGL context: light parameters read back from the
// driver, the light set-up of a scene walk, the sky painted behind everything and the marker's
// state given back.
#include "DrawModes.h"
#include "cGlTrapSelect.h"
#include "GlTestFixture.h"
#include "ProgramSettings.h"
#include "SceneLighting.h"
#include "SceneTestSupport.h"
#include "cAtomGround3D.h"
#include "cAtomMat3D.h"
#include "cAtomMulti3D.h"
#include "cAtomSpot3D.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>

namespace {

// Tests rely on what SetUp leaves behind: identity projection and model-view matrices, the
// model-view matrix current, and an installed lighting interface. TearDown restores only the units
// and the interface, so a test that changes the draw mode or the lighting intensity has to put it
// back itself.
class SceneGlTest : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override
  {
    mdlt::HeadlessGlOptions options;
    options.width = 160;
    options.height = 120;
    return options;
  }
  // The base SetUp goes first because the matrix calls below need a current OpenGL context.
  void SetUp() override
  {
    GlTestFixture::SetUp();
    scenetest::RegisterKinds();
    InstallSceneLighting();
    oldUnits = ProgramSettings().units;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // The units are program-wide and would carry over into later tests. The base TearDown comes
  // last, mirroring SetUp.
  void TearDown() override
  {
    ProgramSettings().units = oldUnits;
    SetSceneLighting(nullptr);
    GlTestFixture::TearDown();
  }

  // OpenGL leaves the output untouched when a query fails, so the -1 start values keep a failed
  // read from passing as a genuine zero. Positions come back in eye coordinates, that is, after
  // the model-view matrix current when the light was set.
  static std::array<float, 4> Light(int n, GLenum what)
  {
    std::array<float, 4> v{-1, -1, -1, -1};
    glGetLightfv(GLenum(GL_LIGHT0 + n), what, v.data());
    return v;
  }
  static float LightValue(int n, GLenum what)
  {
    float v = -1;
    glGetLightfv(GLenum(GL_LIGHT0 + n), what, &v);
    return v;
  }

  int32_t oldUnits = 2;
};

// One combination of light flags and program units with the driver values expected from it. In
// these cases bit 1 doubles the colour from 0.3 to 0.6 and adds quadratic falloff, while bit 2
// narrows the cutoff from 180 to 90.
struct LightStateCase {
  const char *name;
  int32_t flags;
  int32_t units;
  float diffuse[4];
  float cutoff;
  float quadratic;
};

class LightStateTest : public SceneGlTest, public ::testing::WithParamInterface<LightStateCase> {};

TEST_P(LightStateTest, SetupGLLightGivesTheDriverTheLight)
{
  const LightStateCase &c = GetParam();
  ProgramSettings().units = c.units;
  cAtomSpot3D light;
  light.flags = c.flags;
  // Three points make the centroid easy to check: ((0+3+0)/3, (0+0+6)/3, (0+0+3)/3) = (1, 2, 1).
  light.points = {{0, 0, 0}, {3, 0, 0}, {0, 6, 3}};
  light.direction = {0, 0, -1};
  light.SetupGLLight(2);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
  const auto diffuse = Light(2, GL_DIFFUSE), specular = Light(2, GL_SPECULAR), ambient = Light(2, GL_AMBIENT);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(diffuse[size_t(i)], c.diffuse[i]) << i;
    EXPECT_FLOAT_EQ(specular[size_t(i)], c.diffuse[i]) << i;
  }
  EXPECT_EQ(ambient, (std::array<float, 4>{0, 0, 0, 1}));
  // One positional light at the centroid (the model-view is the identity).
  EXPECT_EQ(Light(2, GL_POSITION), (std::array<float, 4>{1, 2, 1, 1}));
  const auto direction = Light(2, GL_SPOT_DIRECTION);
  EXPECT_FLOAT_EQ(direction[2], -1);
  // OpenGL treats a cutoff of 180 as no cone at all, with light going in every direction; 90 is
  // the widest real cone and lights only the half-space ahead.
  EXPECT_FLOAT_EQ(LightValue(2, GL_SPOT_CUTOFF), c.cutoff);
  EXPECT_FLOAT_EQ(LightValue(2, GL_SPOT_EXPONENT), 1);
  EXPECT_FLOAT_EQ(LightValue(2, GL_CONSTANT_ATTENUATION), 1);
  EXPECT_FLOAT_EQ(LightValue(2, GL_LINEAR_ATTENUATION), 0);
  EXPECT_FLOAT_EQ(LightValue(2, GL_QUADRATIC_ATTENUATION), c.quadratic);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The quadratic factor follows the unit so that brightness at a real distance stays the same: one
// metre gives 2e-7·1000² = 0.2 in millimetres and 2e-5·100² = 0.2 in centimetres. The case names
// become test names, which GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Flags, LightStateTest,
    ::testing::Values(LightStateCase{"BrightMillimetres", 1, 2, {0.6f, 0.6f, 0.6f, 2.0f}, 180, 2e-7f},
                      LightStateCase{"BrightCentimetres", 1, 1, {0.6f, 0.6f, 0.6f, 2.0f}, 180, 2e-5f},
                      LightStateCase{"PlainSpot", 2, 2, {0.3f, 0.3f, 0.3f, 1.0f}, 90, 0},
                      LightStateCase{"BrightSpot", 3, 2, {0.6f, 0.6f, 0.6f, 2.0f}, 90, 2e-7f}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SceneGlTest, SceneLightsFollowTheWalkAndDisableTheRest)
{
  cAtomSpot3D first, second;
  first.points = {{1, 0, 0}};
  second.points = {{0, 5, 0}};
  cAtomGround3D ground; // not a light
  // All eight lights start enabled, so finding one off afterwards proves that the call disabled
  // it.
  for (int n = 0; n < 8; ++n)
    glEnable(GLenum(GL_LIGHT0 + n));
  // The second light comes before the first, which shows that numbering follows the walk. The
  // ground and the null entry must be passed over without using up a light number.
  const std::vector<cAtom *> walk = {&ground, &second, nullptr, &first};
  EXPECT_EQ(SetupWalkLights(walk, cMatrix3D{}, 8), 2);
  EXPECT_EQ(Light(0, GL_POSITION), (std::array<float, 4>{0, 5, 0, 1}));
  EXPECT_EQ(Light(1, GL_POSITION), (std::array<float, 4>{1, 0, 0, 1}));
  for (int n = 0; n < 8; ++n)
    EXPECT_EQ(glIsEnabled(GLenum(GL_LIGHT0 + n)), n < 2) << n;
  // Fewer OpenGL lights than light elements: the first ones in the walk.
  EXPECT_EQ(SetupWalkLights(walk, cMatrix3D{}, 1), 1);
  EXPECT_EQ(Light(0, GL_POSITION), (std::array<float, 4>{0, 5, 0, 1}));
  // Light 1 was left on by the previous call, so switching off has to reach past the limit of 1
  // given here.
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
}

TEST_F(SceneGlTest, SceneWithoutLightsGetsTheThreeDefaultLights)
{
  const float oldIntensity = ProgramSettings().lightingIntensity;
  ProgramSettings().lightingIntensity = 0.5f;
  cAtomGround3D ground;
  cMatrix3D view; // the eye at (10, 20, 30)
  // A pure translation moves the eye to the origin, so the eye position is the negated last
  // column. The OpenGL model-view stays the identity, so the positions read back below are in
  // world coordinates: light 2 sits at the eye and light 0 is offset from it by (1, 4, 0).
  view.m[12] = -10;
  view.m[13] = -20;
  view.m[14] = -30;
  EXPECT_EQ(SetupWalkLights({&ground}, view, 8), 3);
  for (int n = 0; n < 8; ++n)
    EXPECT_EQ(glIsEnabled(GLenum(GL_LIGHT0 + n)), n < 3) << n;
  EXPECT_EQ(Light(2, GL_POSITION), (std::array<float, 4>{10, 20, 30, 1}));
  EXPECT_EQ(Light(0, GL_POSITION), (std::array<float, 4>{11, 24, 30, 1}));
  EXPECT_FLOAT_EQ(Light(0, GL_DIFFUSE)[0], 0.2f);
  EXPECT_FLOAT_EQ(Light(2, GL_DIFFUSE)[0], 0.3f);
  EXPECT_FLOAT_EQ(LightValue(2, GL_QUADRATIC_ATTENUATION), 0);
  // TearDown does not restore the intensity, so it is put back here.
  ProgramSettings().lightingIntensity = oldIntensity;
  // Without an installed interface nothing is set.
  SetSceneLighting(nullptr);
  EXPECT_EQ(SetupWalkLights({&ground}, view, 8), 0);
}

TEST_F(SceneGlTest, SkyFillsTheBackgroundAndGivesTheStateBack)
{
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  // Half extents of 0.5 by 0.375 have the 4:3 shape of the 160 by 120 window. glFrustum multiplies
  // the current matrix and relies on the identity projection from SetUp.
  glFrustum(-0.5, 0.5, -0.375, 0.375, 1, 1e6);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  cAtomSky3D sky;
  sky.material.r = 30;
  sky.material.g = 120;
  sky.material.b = 220;
  cVIEW_PARAM3D camera;
  camera.target[0] = camera.target[1] = 0;
  camera.target[2] = camera.distance;
  cSceneLighting *lighting = SceneLighting();
  ASSERT_NE(lighting, nullptr);
  EXPECT_TRUE(lighting->DrawSky(sky, camera));
  cAtomGround3D ground;
  // The refused ground comes before the capture, so anything it painted would show up in the
  // pixels checked below.
  EXPECT_FALSE(lighting->DrawSky(ground, camera));
  Capture();
  // The centre and the four corner pixels; a sky that falls short of the window edge would fail at
  // a corner.
  for (auto [x, y] : {std::pair{0, 0}, {80, 60}, {159, 119}, {0, 119}, {159, 0}})
    EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(x, y), 30, 120, 220)) << x << " " << y;
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_TRUE(depthWrites);
  // The depth buffer is left clear: the scene drawn after it is never hidden by the sky.
  float depth = 0;
  glReadPixels(80, 60, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_EQ(depth, 1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SceneGlTest, PlaceSceneryMovesGroundAndSkyOnly)
{
  cSceneLighting *lighting = SceneLighting();
  cAtomGround3D ground;
  cAtomSky3D sky;
  cAtomSpot3D light;
  // The three numbers land in halfSize, centreX and centreZ. The return value tells whether the
  // element is scenery, so the light gets false.
  EXPECT_TRUE(lighting->PlaceScenery(ground, 250, 10, -20));
  EXPECT_EQ(ground.halfSize, 250);
  EXPECT_EQ(ground.centreX, 10);
  EXPECT_EQ(ground.centreZ, -20);
  EXPECT_TRUE(lighting->PlaceScenery(sky, 1, 2, 3));
  EXPECT_FALSE(lighting->PlaceScenery(light, 1, 2, 3));
  EXPECT_TRUE(lighting->IsLight(light));
  EXPECT_FALSE(lighting->IsLight(ground));
}

TEST_F(SceneGlTest, MarkerGivesItsOpenGlStateBack)
{
  RegisterOglDrawModes();
  const int32_t oldMode = CurrentDrawMode;
  cAtomSpot3D light;
  light.points = {{0, 0, -5}};
  light.flags = cAtomSpot3D::kFlagCross;
  // A size other than OpenGL's default of 1 reveals a marker that resets the point size instead of
  // restoring it.
  glPointSize(2.0f);
  for (int32_t mode : {int32_t(kModeLit), int32_t(0)}) {
    ASSERT_TRUE(SetDrawMode(mode));
    // The plain mode draws polygons as outlines itself: the marker gives back what it found.
    GLint before[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, before);
    light.Draw(0);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_LOGIC_OP)) << mode;
    std::array<float, 4> emission{-1, -1, -1, -1};
    glGetMaterialfv(GL_FRONT, GL_EMISSION, emission.data());
    EXPECT_EQ(emission[0], 0.0f) << mode;
    GLint polygonMode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], before[0]) << mode;
    float pointSize = 0;
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    EXPECT_EQ(pointSize, 2.0f) << mode;
  }
  SetDrawMode(oldMode);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A lit pixel check of the floor: the ground under a bright light straight above its centre is
// lit, and the same ground with the light far off to the side is dark.
TEST_F(SceneGlTest, GroundIsLitByALightAboveIt)
{
  RegisterOglDrawModes();
  const int32_t oldMode = CurrentDrawMode;
  // Draws the floor with one light at height 100 and returns the centre pixel. The projection maps
  // 800 by 600 units onto 160 by 120 pixels, 5 units each, so pixel (80, 60) looks at the floor
  // next to the origin.
  auto render = [&](float lightX) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-400, 400, -300, 300, -2000, 2000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // This has to come before the lights are set up, since OpenGL transforms a light position by
    // the model-view matrix current at that moment.
    glRotated(90, 1, 0, 0); // look straight down at the floor
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    // OpenGL's default scene ambient of 0.2 is switched off so that the pixel's brightness depends
    // on the light alone.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, std::array<float, 4>{0, 0, 0, 1}.data());
    cAtomSpot3D light;
    light.flags = 0;
    light.colour[0] = light.colour[1] = light.colour[2] = 1;
    light.points = {{lightX, 100, 0}};
    EXPECT_EQ(SetupWalkLights({&light}, cMatrix3D{}, 8), 1);
    cAtomGround3D ground;
    ground.material.r = ground.material.g = ground.material.b = 200;
    EXPECT_TRUE(SetDrawMode(kModeLit));
    ground.Draw(0);
    glFinish();
    Capture();
    return Pixel(80, 60);
  };
  const auto above = render(0);
  // From 100000 units aside at height 100, the light meets the floor at a cosine of about 0.001,
  // so almost no diffuse light is left.
  const auto aside = render(100000);
  EXPECT_GT(int(above[0]), 100);
  EXPECT_LT(int(aside[0]), 30);
  SetDrawMode(oldMode);
}

} // namespace

namespace {

// The real bounds mode (it reads the OpenGL model-view matrix): what the elements draw there
// agrees with their own extents.
TEST_F(SceneGlTest, BoundsModeSeesTheDrawnGeometry)
{
  RegisterOglDrawModes();
  const int32_t oldMode = CurrentDrawMode;
  ASSERT_TRUE(SetDrawMode(kModeBounds));
  cAtomGround3D ground;
  ground.Draw(0);
  EXPECT_FLOAT_EQ(DrawnBox.minX, -400);
  EXPECT_FLOAT_EQ(DrawnBox.maxZ, 400);
  EXPECT_FLOAT_EQ(DrawnBox.maxY, 0);

  // Setting the mode again has to start a new box. With the ground's -400 still in it, minX could
  // not match the mesh's own extent.
  ASSERT_TRUE(SetDrawMode(kModeBounds));
  cAtomMulti3D mesh;
  for (int i = 0; i < 3; ++i) {
    cMultiVertex3D v;
    v.x = float(i);
    v.y = float(i * i);
    v.z = -float(i);
    mesh.vertices.push_back(v);
  }
  cMultiFace3D face;
  face.kind = kFaceTriangles;
  face.indices = {0, 1, 2};
  mesh.AddFace(face);
  // The matrix doubles x and shifts z by 5, turning (0,0,0), (1,1,-1), (2,4,-2) into (0,0,5),
  // (2,1,4), (4,4,3).
  mesh.m_matrix.m[0] = 2;
  mesh.m_matrix.m[14] = 5;
  mesh.Draw(0);
  cBoundBox3D own;
  mesh.ExtentPoints(nullptr, own);
  EXPECT_FLOAT_EQ(DrawnBox.minX, own.minX);
  EXPECT_FLOAT_EQ(DrawnBox.maxX, own.maxX);
  EXPECT_FLOAT_EQ(DrawnBox.maxY, own.maxY);
  EXPECT_FLOAT_EQ(DrawnBox.minZ, own.minZ);
  // A literal value rather than own.maxZ: without the matrix the largest z would be 0, so this
  // fails if drawing and extent both ignore it.
  EXPECT_FLOAT_EQ(DrawnBox.maxZ, 5);
  SetDrawMode(oldMode);
}

} // namespace
