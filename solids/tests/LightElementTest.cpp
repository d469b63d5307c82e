// The light element without OpenGL: record, transforms, extent, point moves, colours, the default
// lights and the marker drawn in each mode.
#include "ProgramSettings.h"
#include "SceneLighting.h"
#include "SceneTestSupport.h"
#include "cAtomMat3D.h"
#include "cAtomMulti3D.h"
#include "cAtomSpot3D.h"
#include "cConstruct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using scenetest::cModeScope;
using scenetest::cRecordingTrap;

namespace {

void GiveThreePoints(cAtomSpot3D &light)
{
  light.points = {{0, 0, 0}, {3, 0, 0}, {0, 6, 3}};
}

TEST(LightElement, RecordRoundTripsEveryField)
{
  cAtomSpot3D light;
  GiveThreePoints(light);
  light.colour[0] = 1.5f;
  light.colour[1] = 0.25f;
  light.colour[2] = 0;
  light.flags = 6;
  light.radius = 12;
  light.direction = {0, 0, 1};
  light.SetName("lamp", true);
  const std::vector<uint8_t> bytes = scenetest::SaveRecord(light);
  std::unique_ptr<cAtom> back = scenetest::LoadRecord(bytes);
  ASSERT_TRUE(back);
  auto *loaded = dynamic_cast<cAtomSpot3D *>(back.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->colour[0], 1.5f);
  EXPECT_EQ(loaded->colour[1], 0.25f);
  EXPECT_EQ(loaded->colour[3], 1.0f);
  EXPECT_EQ(loaded->flags, 6);
  EXPECT_EQ(loaded->radius, 12);
  EXPECT_EQ(loaded->direction.z, 1.0f);
  ASSERT_EQ(loaded->points.size(), 3u);
  EXPECT_EQ(loaded->points[2].y, 6.0f);
  EXPECT_STREQ(loaded->Name(), "LAMP");
  for (size_t n = 4; n < bytes.size(); ++n)
    EXPECT_FALSE(scenetest::LoadRecord(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)))) << n;
}

// Offsets into the record of a light with an empty name and text: 4 type, 1 version, 4 class word,
// 1 name length, 8 roty, 1 text kind; then colour (12), flags (4), direction (12), radius (4),
// point count (4), points.
constexpr size_t kLightData = 19;

struct DamagedLight {
  const char *name;
  size_t offset;
  std::vector<uint8_t> bytes; // written over the record at `offset`
};

class DamagedLightTest : public ::testing::TestWithParam<DamagedLight> {};

TEST_P(DamagedLightTest, IsRefused)
{
  cAtomSpot3D light;
  GiveThreePoints(light);
  std::vector<uint8_t> bytes = scenetest::SaveRecord(light);
  const DamagedLight &c = GetParam();
  ASSERT_LE(c.offset + c.bytes.size(), bytes.size());
  std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(c.offset));
  EXPECT_FALSE(scenetest::LoadRecord(bytes));
}

const std::vector<uint8_t> kNaNBytes = {0x00, 0x00, 0xc0, 0x7f};
const std::vector<uint8_t> kInfBytes = {0x00, 0x00, 0x80, 0x7f};

INSTANTIATE_TEST_SUITE_P(Records, DamagedLightTest,
                         ::testing::Values(DamagedLight{"NaNColour", kLightData, kNaNBytes},
                                           DamagedLight{"InfiniteDirection", kLightData + 16, kInfBytes},
                                           DamagedLight{"NaNRadius", kLightData + 28, kNaNBytes},
                                           // A count far beyond the bytes left must not allocate for it.
                                           DamagedLight{"HugePointCount", kLightData + 32, {0xff, 0xff, 0xff, 0x7f}},
                                           DamagedLight{"FourPointsStored", kLightData + 32, {4, 0, 0, 0}},
                                           DamagedLight{"NaNPoint", kLightData + 36 + 12, kNaNBytes}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LightElement, TransformMovesPointsAndTurnsTheDirection)
{
  cAtomSpot3D light;
  GiveThreePoints(light);
  light.direction = {0, -1, 0};
  cMatrix3D M; // a quarter turn about z (x to y), scaled by 2, moved by (10, 0, 0)
  M.m[0] = 0;
  M.m[1] = 2;
  M.m[4] = -2;
  M.m[5] = 0;
  M.m[10] = 2;
  M.m[12] = 10;
  light.Transform3D(M);
  EXPECT_FLOAT_EQ(light.points[1].x, 10);
  EXPECT_FLOAT_EQ(light.points[1].y, 6);
  EXPECT_FLOAT_EQ(light.points[2].x, -2);
  EXPECT_FLOAT_EQ(light.points[2].z, 6);
  // The direction turns with the linear part only and stays a unit vector.
  EXPECT_NEAR(light.direction.x, 1, 1e-6);
  EXPECT_NEAR(light.direction.y, 0, 1e-6);
  EXPECT_NEAR(light.direction.z, 0, 1e-6);
}

TEST(LightElement, DirectionStaysAUnitVectorUnderLargeFactors)
{
  // Products of a float direction with factors near the float range overflowed before the
  // direction was scaled back (infinite over infinite: NaN), and a record saved with it could not
  // be read back. A flattening matrix keeps the fallback it always had; one whose products are not
  // finite even in double precision leaves the direction as it was.
  struct Case {
    const char *what;
    double factor;
    bool everyEntry; // the factor in all nine linear entries, else on the diagonal
    cVector3D expected;
  } cases[] = {
      {"1e30", 1e30, false, {0.6f, 0, 0.8f}},
      {"-1e38", -1e38, false, {-0.6f, 0, -0.8f}},
      {"1e300", 1e300, false, {0.6f, 0, 0.8f}},
      {"1e-30", 1e-30, false, {0.57735026f, 0.57735026f, 0.57735026f}},
      {"DBL_MAX everywhere", std::numeric_limits<double>::max(), true, {0.6f, 0, 0.8f}},
  };
  for (const Case &c : cases) {
    cAtomSpot3D light;
    light.points = {{0, 0, 0}};
    light.direction = {0.6f, 0, 0.8f};
    cMatrix3D M;
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
        if (c.everyEntry || row == column)
          M.m[4 * row + column] = c.factor;
    light.Transform3D(M);
    EXPECT_NEAR(light.direction.x, c.expected.x, 1e-6) << c.what;
    EXPECT_NEAR(light.direction.y, c.expected.y, 1e-6) << c.what;
    EXPECT_NEAR(light.direction.z, c.expected.z, 1e-6) << c.what;
  }
}

TEST(LightElement, ExtentHoldsTheMarkerCubeAroundTheCentroid)
{
  const float oldSize = LightMarkerSize;
  LightMarkerSize = 5;
  cAtomSpot3D light; // centroid (1, 2, 1)
  GiveThreePoints(light);
  cBoundBox3D box;
  light.ExtentPoints(nullptr, box);
  EXPECT_FLOAT_EQ(box.minX, -4);
  EXPECT_FLOAT_EQ(box.maxX, 6);
  EXPECT_FLOAT_EQ(box.minY, -3);
  EXPECT_FLOAT_EQ(box.maxY, 7);
  EXPECT_FLOAT_EQ(box.minZ, -4);
  EXPECT_FLOAT_EQ(box.maxZ, 6);
  cMatrix3D shift;
  shift.m[13] = 100;
  cBoundBox3D moved;
  light.ExtentPoints(&shift, moved);
  EXPECT_FLOAT_EQ(moved.minY, 97);
  LightMarkerSize = oldSize;
}

TEST(LightElement, MovePointsMovesOnlyThePointsNearAGivenOne)
{
  cAtomSpot3D light;
  GiveThreePoints(light);
  cConstruct3D given;
  cVector3D near{3.0004f, 0, 0};
  ASSERT_TRUE(given.AddPoint(0, near, false, false));
  EXPECT_TRUE(light.MovePoints(&given, {1, 2, 3}));
  EXPECT_FLOAT_EQ(light.points[1].x, 4);
  EXPECT_FLOAT_EQ(light.points[1].z, 3);
  EXPECT_FLOAT_EQ(light.points[0].x, 0);
  cConstruct3D far;
  cVector3D away{3.01f, 0, 0};
  ASSERT_TRUE(far.AddPoint(0, away, false, false));
  EXPECT_FALSE(light.MovePoints(&far, {1, 2, 3}));
}

TEST(LightElement, ColoursMapToTheLightColourThroughOneSharedMaterial)
{
  cAtomSpot3D a, b;
  a.colour[0] = 1.0f;
  a.colour[1] = 0.5f;
  a.colour[2] = 2.0f; // above 1: the byte saturates instead of wrapping
  b.colour[0] = b.colour[1] = b.colour[2] = 0.2f;
  cColor3D *first = a.GetColor();
  EXPECT_EQ(first->r, 255);
  EXPECT_EQ(first->g, 127);
  EXPECT_EQ(first->b, 255);
  cColor3D *second = b.GetColor();
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->r, 51);
  cColor3D given;
  given.r = 255;
  given.g = 0;
  given.b = 51;
  b.colour[3] = 7;
  b.SetColor(&given, 0);
  EXPECT_FLOAT_EQ(b.colour[0], 1.0f);
  EXPECT_FLOAT_EQ(b.colour[1], 0.0f);
  EXPECT_FLOAT_EQ(b.colour[2], 0.2f);
  EXPECT_EQ(b.colour[3], 1.0f);
}

TEST(LightElement, CloneCopiesTheLight)
{
  cAtomSpot3D light;
  GiveThreePoints(light);
  light.flags = 2;
  light.radius = 4;
  light.next = &light;
  std::unique_ptr<cAtom> copy(light.Clone());
  auto *clone = dynamic_cast<cAtomSpot3D *>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->points.size(), 3u);
  EXPECT_EQ(clone->flags, 2);
  EXPECT_EQ(clone->radius, 4);
  EXPECT_EQ(clone->next, nullptr);
  EXPECT_NE(clone->serialNumber, light.serialNumber);
  light.next = nullptr;
}

TEST(LightElement, QuadraticAttenuationByUnitsAndBrightFlag)
{
  cAtomSpot3D light;
  light.flags = cAtomSpot3D::kFlagBright;
  EXPECT_FLOAT_EQ(light.QuadraticAttenuation(2), 2e-7f);
  EXPECT_FLOAT_EQ(light.QuadraticAttenuation(1), 2e-5f);
  EXPECT_FLOAT_EQ(light.QuadraticAttenuation(0), 2e-5f);
  light.flags = 0;
  EXPECT_EQ(light.QuadraticAttenuation(2), 0.0f);
  float c[4];
  light.flags = 1;
  light.GLColour(c);
  EXPECT_FLOAT_EQ(c[0], 0.6f);
  EXPECT_FLOAT_EQ(c[3], 2.0f);
}

// ---- default lights ----------------------------------------------------------------------------------

TEST(DefaultLights, SitBesideAndAtTheEye)
{
  const float oldIntensity = ProgramSettings().lightingIntensity;
  ProgramSettings().lightingIntensity = 0.5f;
  // World to eye: the eye at (10, 20, 30) looking down -z (a pure translation by minus the eye).
  cMatrix3D view;
  view.m[12] = -10;
  view.m[13] = -20;
  view.m[14] = -30;
  EXPECT_EQ(SetupDefaultLights(view), 3);
  // The inverse's translation is the eye: tx = 10, ty = 20.
  const cVector3D expected[3] = {{11, 24, 30}, {9, 16, 30}, {10, 20, 30}};
  for (int i = 0; i < 3; ++i) {
    const cAtomSpot3D &light = StaticLight(i);
    ASSERT_EQ(light.points.size(), 1u);
    EXPECT_FLOAT_EQ(light.points[0].x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(light.points[0].y, expected[i].y) << i;
    EXPECT_FLOAT_EQ(light.points[0].z, expected[i].z) << i;
  }
  EXPECT_FLOAT_EQ(StaticLight(0).colour[0], 0.2f);
  EXPECT_EQ(StaticLight(0).colour[3], 1.0f);
  EXPECT_EQ(StaticLight(0).flags, 0);
  EXPECT_FLOAT_EQ(StaticLight(2).colour[0], 0.3f);
  EXPECT_FLOAT_EQ(StaticLight(2).colour[3], 1.5f);
  EXPECT_EQ(StaticLight(2).flags, cAtomSpot3D::kFlagCross);

  // With the camera at the origin both side lights sit at the eye too; a second call starts afresh.
  StaticLight(0).points.push_back({1, 1, 1});
  EXPECT_EQ(SetupDefaultLights(cMatrix3D{}), 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(StaticLight(i).points.size(), 1u);
    EXPECT_EQ(StaticLight(i).points[0].x, 0.0f);
    EXPECT_EQ(StaticLight(i).points[0].y, 0.0f);
  }
  EXPECT_FLOAT_EQ(StaticLight(2).colour[0], 0.3f); // not multiplied twice
  ProgramSettings().lightingIntensity = oldIntensity;
}

TEST(DefaultLights, RotatedCameraCarriesTheEyeSpaceOffsets)
{
  // Eye at (0, 0, 50) turned a quarter about y: world to eye = translate(-eye) then turn.
  cMatrix3D view;
  view.m[14] = -50;
  Matrix3DRotateY(view, M_PI / 2);
  cMatrix3D eyeToWorld = view;
  ASSERT_TRUE(Matrix3DInvert(eyeToWorld));
  SetupDefaultLights(view);
  const float tx = float(eyeToWorld.m[12]), ty = float(eyeToWorld.m[13]);
  cVector3D side{0.1f * tx, 0.2f * ty, 0};
  Matrix3DTransformPoint(eyeToWorld, side);
  EXPECT_NEAR(StaticLight(0).points[0].x, side.x, 1e-4);
  EXPECT_NEAR(StaticLight(0).points[0].z, side.z, 1e-4);
  EXPECT_NEAR(StaticLight(2).points[0].z, 50, 1e-4);
}

// ---- marker ----------------------------------------------------------------------------------------

struct MarkerCase {
  const char *name;
  int32_t mode;
  int32_t flags;
  bool hidden;
  size_t points;   // point primitives
  size_t lines;    // line primitives
  size_t fans;     // pyramids
  size_t vertices; // all vertices drawn
};

class LightMarkerTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(LightMarkerTest, DrawsTheMarkerOfItsMode)
{
  const MarkerCase &c = GetParam();
  cAtomSpot3D light;
  light.points = {{0, 0, 0}, {10, 0, 0}};
  light.flags = c.flags;
  const float oldSize = LightMarkerSize;
  LightMarkerSize = 5;
  cRecordingTrap trap;
  {
    cModeScope scope(c.mode, trap);
    if (c.hidden) {
      cHideLightsScope hide;
      light.Draw(0);
    } else {
      light.Draw(0);
    }
  }
  LightMarkerSize = oldSize;
  EXPECT_EQ(trap.Count("Points"), c.points);
  EXPECT_EQ(trap.Count("Lines"), c.lines);
  EXPECT_EQ(trap.Count("TriangleFan"), c.fans);
  size_t total = 0;
  for (const auto &p : trap.primitives)
    total += p.vertices.size();
  EXPECT_EQ(total, c.vertices);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LightMarkerTest,
    ::testing::Values(MarkerCase{"LitDot", kModeLit, 0, false, 2, 0, 0, 2},
                      MarkerCase{"LitCross", kModeLit, cAtomSpot3D::kFlagCross, false, 2, 2, 0, 2 + 2 * 6},
                      MarkerCase{"BoundsCross", kModeBounds, cAtomSpot3D::kFlagCross, false, 2, 2, 0, 14},
                      MarkerCase{"PlainPyramids", 0, cAtomSpot3D::kFlagCross, false, 0, 0, 2, 12},
                      MarkerCase{"SelectionPyramids", 4, 0, false, 0, 0, 2, 12},
                      MarkerCase{"FrameSelectionOnePointPrimitive", 5, cAtomSpot3D::kFlagCross, false, 1, 0, 0, 2},
                      MarkerCase{"LitTessellatedNothing", 7, 0, false, 0, 0, 0, 0},
                      MarkerCase{"GlassNothing", kModeGlass, 0, false, 0, 0, 0, 0},
                      MarkerCase{"TriangleCaptureNothing", kModeTriangleCapture, 0, false, 0, 0, 0, 0},
                      MarkerCase{"ShadowVolumeNothing", kModeShadowVolume, 0, false, 0, 0, 0, 0},
                      MarkerCase{"HiddenWhileAnImageIsMade", kModeLit, 4, true, 0, 0, 0, 0},
                      MarkerCase{"HiddenPlain", 0, 0, true, 0, 0, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LightMarker, CrossAndPyramidHaveTheMarkerSize)
{
  cAtomSpot3D light;
  light.points = {{100, 50, 0}};
  light.direction = {0, -1, 0};
  light.flags = cAtomSpot3D::kFlagCross;
  const float oldSize = LightMarkerSize;
  LightMarkerSize = 50;
  cRecordingTrap lit;
  {
    cModeScope scope(kModeLit, lit);
    light.Draw(0);
  }
  // The cross: three segments of length 2s through the point, pairwise perpendicular.
  ASSERT_EQ(lit.Count("Lines"), 1u);
  const auto &lines = lit.primitives[1].vertices;
  ASSERT_EQ(lines.size(), 6u);
  cVector3D axes[3];
  for (int a = 0; a < 3; ++a) {
    const auto &p = lines[size_t(2 * a)], &q = lines[size_t(2 * a + 1)];
    EXPECT_NEAR((p.wx + q.wx) / 2, 100, 1e-4);
    EXPECT_NEAR((p.wy + q.wy) / 2, 50, 1e-4);
    axes[a] = {float(q.wx - p.wx), float(q.wy - p.wy), float(q.wz - p.wz)};
    EXPECT_NEAR(std::sqrt(Dot(axes[a], axes[a])), 100, 1e-3);
  }
  EXPECT_NEAR(Dot(axes[0], axes[1]), 0, 1e-2);
  EXPECT_NEAR(Dot(axes[1], axes[2]), 0, 1e-2);
  // The frame's third axis is the reversed direction (up).
  EXPECT_NEAR(axes[2].y / 100, 1, 1e-5);

  cRecordingTrap plain;
  {
    cModeScope scope(0, plain);
    light.Draw(0);
  }
  LightMarkerSize = oldSize;
  ASSERT_EQ(plain.primitives.size(), 1u);
  const auto &fan = plain.primitives[0].vertices;
  ASSERT_EQ(fan.size(), 6u);
  EXPECT_DOUBLE_EQ(fan[0].x, 100); // apex at the point
  EXPECT_DOUBLE_EQ(fan[0].y, 50);
  for (size_t i = 1; i < 6; ++i) {
    EXPECT_NEAR(fan[i].y, 0, 1e-4) << i; // the square around point + s x direction
    EXPECT_NEAR(std::fabs(fan[i].x - 100), 25, 1e-4) << i;
    EXPECT_NEAR(std::fabs(fan[i].z), 25, 1e-4) << i;
  }
  EXPECT_DOUBLE_EQ(fan[5].x, fan[1].x);
  EXPECT_DOUBLE_EQ(fan[5].z, fan[1].z);
  // Grey outlines after the black material.
  ASSERT_EQ(plain.materials.size(), 2u);
  EXPECT_EQ(plain.materials[0].r, 0);
  EXPECT_EQ(plain.materials[1].r, 128);
}

TEST(LightEditor, EditGoesToTheInstalledDialog)
{
  cAtomSpot3D light;
  EXPECT_EQ(light.Edit(nullptr, nullptr), 0);
  cAtomSpot3D *seen = nullptr;
  LightEditorFn old = SetLightEditor([&](cAtomSpot3D &l, void *) {
    seen = &l;
    l.radius = 9;
    return 1;
  });
  EXPECT_EQ(light.Edit(nullptr, nullptr), 1);
  EXPECT_EQ(seen, &light);
  EXPECT_EQ(light.radius, 9);
  SetLightEditor(old);
}

} // namespace

namespace {

// The scene lighting of this folder installed for one scope.
struct LightingScope {
  LightingScope() { InstallSceneLighting(); }
  ~LightingScope() { SetSceneLighting(nullptr); }
};

TEST(WalkLights, CollectsTheLightsInWalkOrderOrTheDefaults)
{
  LightingScope scope;
  cAtomSpot3D a, b, c;
  a.points = {{1, 2, 3}, {3, 2, 1}};
  cAtomSpot3D *lights[] = {&a, &b, &c};
  cAtomMulti3D other;
  const std::vector<cAtom *> walk = {&other, lights[1], lights[0], nullptr, lights[2]};
  EXPECT_EQ(CollectWalkLights(walk, cMatrix3D{}, 8), (std::vector<cAtom *>{&b, &a, &c}));
  EXPECT_EQ(CollectWalkLights(walk, cMatrix3D{}, 2), (std::vector<cAtom *>{&b, &a}));
  EXPECT_TRUE(CollectWalkLights(walk, cMatrix3D{}, 0).empty());
  // No light in the walk: the three default lights, placed for the view.
  cMatrix3D view;
  view.m[14] = -40;
  const std::vector<cAtom *> defaults = CollectWalkLights({&other}, view, 8);
  ASSERT_EQ(defaults.size(), 3u);
  EXPECT_EQ(defaults[2], &StaticLight(2));
  float position[3];
  ASSERT_TRUE(SceneLighting()->LightPosition(*defaults[2], position));
  EXPECT_FLOAT_EQ(position[2], 40);
  ASSERT_TRUE(SceneLighting()->LightPosition(a, position));
  EXPECT_FLOAT_EQ(position[0], 2);
  EXPECT_FALSE(SceneLighting()->LightPosition(other, position));
  SetSceneLighting(nullptr);
  EXPECT_TRUE(CollectWalkLights(walk, cMatrix3D{}, 8).empty());
}

} // namespace
