// Ground and sky elements: the floor grid by drawing mode, the record, and the sky dome's vertices.
#include "SceneTestSupport.h"
#include "cAtomGround3D.h"
#include "cAtomMat3D.h"
#include "cVIEW_PARAM3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using scenetest::cModeScope;
using scenetest::cRecordingTrap;

namespace {

// One expectation of the floor drawing. For a half size h and density n the grid has 4n + 1 strips
// of 2(4n + 1) vertices: density 16 gives 65 strips of 130, density 1 gives 5 of 10.
struct GridCase {
  const char *name;
  int32_t mode;
  float halfSize;
  int32_t density;
  size_t strips;           // triangle strips drawn
  size_t verticesPerStrip; // vertices of each strip
  size_t polygons;         // squares drawn
};

class GroundGridTest : public ::testing::TestWithParam<GridCase> {};

// Draws one ground into a fresh recording trap and checks the shape by counts alone; the positions
// are checked in GridSpansTheStepsAndTheSquareIsHalfAsWide.
TEST_P(GroundGridTest, DrawsTheGridOrTheSquareOfItsMode)
{
  const GridCase &c = GetParam();
  cAtomGround3D ground;
  ground.halfSize = c.halfSize;
  ground.density = c.density;
  cRecordingTrap trap;
  {
    cModeScope scope(c.mode, trap);
    ground.Draw(0);
  }
  EXPECT_EQ(trap.Count("TriangleStrip"), c.strips);
  EXPECT_EQ(trap.Count("Polygon"), c.polygons);
  // The total catches a primitive of some other kind, such as Lines, which the two counts above
  // would miss.
  EXPECT_EQ(trap.primitives.size(), c.strips + c.polygons);
  // For the cases that draw nothing this loop has no turns, so the counts above carry the whole
  // check.
  for (const auto &p : trap.primitives) {
    if (p.kind == "TriangleStrip") {
      EXPECT_EQ(p.vertices.size(), c.verticesPerStrip);
    }
    for (const auto &v : p.vertices)
      EXPECT_EQ(v.y, 0.0);
  }
}

// NaN compares false with everything, so a guard written as halfSize <= 0 lets it through;
// infinity passes a halfSize > 0 guard. Both need a case of their own beside the negative size.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The lit and capture modes get strips, while modes 0, 4 and kModeBounds get the single square. A
// half size that is negative, NaN or infinite draws neither.
INSTANTIATE_TEST_SUITE_P(Modes, GroundGridTest,
                         ::testing::Values(GridCase{"LitDefault", kModeLit, 800, 16, 65, 130, 0},
                                           GridCase{"CaptureDefault", kModeTriangleCapture, 800, 16, 65, 130, 0},
                                           GridCase{"LitDensityOne", kModeLit, 800, 1, 5, 10, 0},
                                           GridCase{"LitNegativeHalfSize", kModeLit, -10, 16, 0, 0, 0},
                                           GridCase{"LitNaNHalfSize", kModeLit, kNaN, 16, 0, 0, 0},
                                           GridCase{"PlainInfiniteHalfSize", 0, kInf, 16, 0, 0, 0},
                                           // A density set in memory beyond the bounds is clamped when drawn too.
                                           GridCase{"LitDensityZero", kModeLit, 800, 0, 5, 10, 0},
                                           GridCase{"Plain", 0, 800, 16, 0, 0, 1},
                                           GridCase{"Bounds", kModeBounds, 800, 16, 0, 0, 1},
                                           GridCase{"Selection", 4, 800, 16, 0, 0, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GroundElement, GridSpansTheStepsAndTheSquareIsHalfAsWide)
{
  cAtomGround3D ground;
  ground.density = 1; // step h / 2 = 400
  cRecordingTrap lit;
  {
    cModeScope scope(kModeLit, lit);
    ground.Draw(0);
  }
  // The span from -800 to 800 holds four steps of 400, hence five strip positions.
  ASSERT_EQ(lit.primitives.size(), 5u);
  // Strip 0 pairs z = -800 with z = -400; the last pairs z = 800 with 1200 (the grid reaches h + d).
  const auto &first = lit.primitives.front().vertices;
  EXPECT_DOUBLE_EQ(first[0].x, -800);
  EXPECT_DOUBLE_EQ(first[0].z, -800);
  EXPECT_DOUBLE_EQ(first[1].z, -400);
  // Vertices come in pairs along x, so index 8 opens the fifth pair: -800 + 4 x 400 = 800.
  EXPECT_DOUBLE_EQ(first[8].x, 800);
  const auto &last = lit.primitives.back().vertices;
  EXPECT_DOUBLE_EQ(last[0].z, 800);
  EXPECT_DOUBLE_EQ(last[1].z, 1200);

  cRecordingTrap plain;
  // The centre is moved only after the lit drawing, because the strip positions above are those of
  // a grid around the origin.
  ground.centreX = 100;
  ground.centreZ = -50;
  {
    cModeScope scope(0, plain);
    ground.Draw(0);
  }
  ASSERT_EQ(plain.primitives.size(), 1u);
  const auto &square = plain.primitives[0].vertices;
  ASSERT_EQ(square.size(), 4u);
  // The square reaches h / 2 = 400 to each side of the centre (100, -50): x from -300 to 500, z
  // from -450 to 350. The order of the corners around the square is checked too.
  const double expected[4][2] = {{-300, -450}, {500, -450}, {500, 350}, {-300, 350}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(square[size_t(i)].x, expected[i][0]) << i;
    EXPECT_DOUBLE_EQ(square[size_t(i)].z, expected[i][1]) << i;
  }
}

TEST(GroundElement, RefusedElementAndSkyDrawNothing)
{
  cAtomGround3D ground;
  cAtomSky3D sky;
  cRecordingTrap trap;
  trap.accept = false;
  {
    cModeScope scope(kModeLit, trap);
    ground.Draw(0);
    // The sky is drawn with elements accepted again, so its empty result comes from the sky itself
    // and not from the refusal the ground met.
    trap.accept = true;
    sky.Draw(0);
  }
  EXPECT_TRUE(trap.primitives.empty());
  // A refused element must not even set its material, so the refusal has to be honoured before any
  // state call.
  EXPECT_TRUE(trap.materials.empty());
}

TEST(GroundElement, DefaultMaterialAndProtocolAnswers)
{
  cAtomGround3D ground;
  EXPECT_EQ(ground.material.r, 204);
  EXPECT_EQ(ground.material.g, 216);
  EXPECT_EQ(ground.material.b, 229);
  EXPECT_EQ(ground.material.a, 255);
  EXPECT_EQ(ground.material.GetTextureId(), 0);
  EXPECT_NEAR(ground.material.GetShininess(), 0.3f, 0.005f);
  EXPECT_NEAR(ground.material.GetSpecular(), 0.3f, 0.005f);
  EXPECT_NEAR(ground.material.GetReflect(), 0.1f, 0.005f);
  EXPECT_FALSE(ground.CanModify(0, 0));
  EXPECT_EQ(ground.Clone(), nullptr);
  EXPECT_EQ(ground.Edit(nullptr, nullptr), 0);
  // Transforms leave it where it is; the extent stays empty.
  cMatrix3D move;
  // m[12] is the translation along x; a ground that followed the transform would have centreX at
  // 50.
  move.m[12] = 50;
  ground.Transform3D(move);
  EXPECT_EQ(ground.centreX, 0.0f);
  cBoundBox3D box;
  ground.ExtentPoints(nullptr, box);
  EXPECT_TRUE(box.empty);
  EXPECT_EQ(cAtomSky3D().TypeId(), ATOM_SKY3D);
}

TEST(GroundElement, RecordRoundTripsAndDamagedRecordsFail)
{
  cAtomGround3D ground;
  // 321.5 is exact in a float, so the value read back can be compared with ==. Density 7 lies
  // within 1..256 and is not altered by the bounds.
  ground.halfSize = 321.5f;
  ground.density = 7;
  ground.material.r = 1;
  ground.SetName("floor", true);
  const std::vector<uint8_t> bytes = scenetest::SaveRecord(ground);
  std::unique_ptr<cAtom> back = scenetest::LoadRecord(bytes);
  ASSERT_TRUE(back);
  auto *loaded = dynamic_cast<cAtomGround3D *>(back.get());
  ASSERT_NE(loaded, nullptr);
  // A sky also casts to cAtomGround3D, so the cast alone would not tell the two kinds apart; the
  // type id does.
  EXPECT_EQ(loaded->TypeId(), ATOM_GROUND3D);
  EXPECT_EQ(loaded->halfSize, 321.5f);
  EXPECT_EQ(loaded->density, 7);
  EXPECT_EQ(loaded->material.r, 1);
  // The name was given in lower case and is expected back in capitals.
  EXPECT_STREQ(loaded->Name(), "FLOOR");
  // Every cut of the record is a short read.
  for (size_t n = 4; n < bytes.size(); ++n)
    EXPECT_FALSE(scenetest::LoadRecord(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)))) << n;

  cAtomSky3D sky;
  std::unique_ptr<cAtom> skyBack = scenetest::LoadRecord(scenetest::SaveRecord(sky));
  ASSERT_TRUE(skyBack);
  EXPECT_NE(dynamic_cast<cAtomSky3D *>(skyBack.get()), nullptr);
}

// ---- sky dome ------------------------------------------------------------------------------------

TEST(SkyDome, VerticesLieOnTheDomeFromNadirToZenith)
{
  cColor3D plain;
  const float r = 11000;
  const cSkyDome dome = BuildSkyDome(plain, r);
  // Ten degrees is both the height of a row and the width of a strip.
  const double tenDegrees = M_PI / 18;
  for (int k = 0; k < cSkyDome::kStrips; ++k) {
    const auto &strip = dome.strips[size_t(k)];
    // 18 rows of two points, from the nadir up to 80 degrees above the horizon, and then the
    // zenith pair: 36 + 2.
    ASSERT_EQ(strip.size(), 38u);
    // The nadir first, the zenith twice last.
    EXPECT_NEAR(strip[0].y, -r, 1e-2);
    EXPECT_NEAR(strip[36].y, r, 1e-6);
    EXPECT_NEAR(strip[37].y, r, 1e-6);
    for (size_t j = 0; j < 36; ++j) {
      const auto &p = strip[j];
      // The products are taken in double because squares near 1.2e8 would be rounded in float.
      EXPECT_NEAR(std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z), r, 0.05) << k << " " << j;
      // Point j sits on the meridian turned by 10k (even j) or 10(k + 1) degrees (odd j), at the
      // height of its row: y = -r sin(pi/2 + row pi/18).
      const size_t row = j / 2;
      // Row 0 gives -r, row 9 gives 0 (the horizon) and row 17 gives about 0.985 r.
      EXPECT_NEAR(p.y, -r * std::sin(M_PI / 2 + double(row) * tenDegrees), 0.05);
      const double horizontal = std::hypot(double(p.x), double(p.z));
      // At the nadir x and z are close to zero and their angle means nothing, so row 0 is skipped.
      // Row 1 is already about 1910 from the axis.
      if (horizontal > 1) {
        const double angle = std::atan2(double(p.z), double(p.x));
        // The meridian starts at x < 0: its turned copy lies at pi + turn (mod 2 pi).
        const double turn = tenDegrees * double(k + int(j % 2));
        // atan2 stays within -pi..pi while pi + turn grows past it, so the difference is reduced
        // by whole turns. For k = 17 and odd j the expected angle is 2 pi and atan2 gives about 0,
        // which agree.
        EXPECT_NEAR(std::remainder(angle - (M_PI + turn), 2 * M_PI), 0.0, 1e-5) << k << " " << j;
      }
    }
  }
  // The strips close the dome: the far side of one strip is the near side of the next.
  for (int k = 0; k < cSkyDome::kStrips; ++k) {
    const auto &strip = dome.strips[size_t(k)];
    // The modulo pairs the last strip with strip 0, which closes the ring.
    const auto &next = dome.strips[size_t((k + 1) % cSkyDome::kStrips)];
    for (size_t j = 0; j < 36; j += 2) {
      EXPECT_NEAR(strip[j + 1].x, next[j].x, 0.05);
      EXPECT_NEAR(strip[j + 1].z, next[j].z, 0.05);
    }
  }
}

// firstU is the s coordinate where strip 0 begins, the rotation as a fraction of a turn (90 / 360
// = 0.25). zenithV is the t coordinate at the top, 1 / factor, so factor 2 gives 0.5.
struct DomeTextureCase {
  const char *name;
  int rotationDegrees;
  float factor;
  float firstU;
  float zenithV;
};

class SkyDomeTextureTest : public ::testing::TestWithParam<DomeTextureCase> {};

TEST_P(SkyDomeTextureTest, TextureCoordinatesFollowRotationAndFactor)
{
  const DomeTextureCase &c = GetParam();
  cColor3D material;
  material.SetTexRotation(c.rotationDegrees);
  material.SetTexFactor(c.factor);
  const cSkyDome dome = BuildSkyDome(material, 100);
  for (int k = 0; k < cSkyDome::kStrips; ++k) {
    const auto &strip = dome.strips[size_t(k)];
    // Each strip covers 1/36 of the texture's width whatever the factor, which acts on t only.
    // With the quarter turn strip 9 starts at 0.25 + 9/36 = 0.5, and later strips run past 1
    // without wrapping.
    const float u = c.firstU + float(k) / 36.0f;
    EXPECT_NEAR(strip[0].s, u, 1e-5) << k;
    EXPECT_NEAR(strip[1].s, u + 1.0f / 36.0f, 1e-5) << k;
    EXPECT_EQ(strip[0].t, 0.0f);
    EXPECT_NEAR(strip[37].t, c.zenithV, 1e-5);
    // Along the near meridian t must rise strictly from row to row; the loop stops before the
    // zenith, whose value is checked above.
    for (size_t j = 2; j < 36; j += 2)
      EXPECT_GT(strip[j].t, strip[j - 2].t);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SkyDomeTextureTest,
                         ::testing::Values(DomeTextureCase{"Plain", 0, 1.0f, 0.0f, 1.0f},
                                           DomeTextureCase{"FactorTwo", 0, 2.0f, 0.0f, 0.5f},
                                           DomeTextureCase{"QuarterTurn", 90, 1.0f, 0.25f, 1.0f},
                                           // A zero factor would divide by zero: it reads as 1.
                                           DomeTextureCase{"FactorZero", 0, 0.0f, 0.0f, 1.0f}),
                         [](const auto &info) { return std::string(info.param.name); });

// Both values fit 10000 + 2000 x zoom: 0.5 gives 11000 and 250 gives 510000.
TEST(SkyDome, RadiusGrowsWithTheViewHalfSize)
{
  cVIEW_PARAM3D camera;
  camera.zoom = 0.5f;
  EXPECT_FLOAT_EQ(SkyDomeRadius(camera), 11000.0f);
  camera.zoom = 250;
  EXPECT_FLOAT_EQ(SkyDomeRadius(camera), 510000.0f);
}

} // namespace
