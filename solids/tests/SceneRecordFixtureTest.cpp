// Light and ground records written by make_scene_records.py from the record tables, read back by
// the loaders: every older light form and the ground's density bounds.
#include "SceneTestSupport.h"
#include "cAtomGround3D.h"
#include "cAtomSpot3D.h"
#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path &path)
{
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path FixtureFolder()
{
  return std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "scene_records";
}

std::vector<uint8_t> Fixture(const char *name)
{
  return ReadFile(FixtureFolder() / name);
}

// The kept records are what the script writes today (Debian's python3, as the other oracles).
TEST(SceneRecordFixtures, KeptFilesAreWhatTheScriptWrites)
{
  const std::filesystem::path out = mdlt::testing::MakeTempDir("scene-records");
  mdlt::ChildProcessOptions options;
  options.arguments = {"/usr/bin/python3",
                       (std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "make_scene_records.py").string(),
                       out.string()};
  options.input = mdlt::ChildStream::Null;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  std::string why, output, errors;
  ASSERT_TRUE(child.Start(options, &why)) << why;
  ASSERT_TRUE(child.Communicate("", &output, &errors, 60000));
  ASSERT_EQ(child.ExitCode(), 0) << errors;
  size_t files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(FixtureFolder())) {
    ++files;
    EXPECT_EQ(ReadFile(entry.path()), ReadFile(out / entry.path().filename())) << entry.path().filename();
  }
  EXPECT_EQ(files, size_t(std::distance(std::filesystem::directory_iterator(out), {})));
}

struct LightFixture {
  const char *file;
  float colour[3];
  int32_t flags;
  float radius;
  cVector3D direction;
  std::vector<cVector3D> points;
};

class LightFixtureTest : public ::testing::TestWithParam<LightFixture> {};

TEST_P(LightFixtureTest, ReadsTheStoredForm)
{
  const LightFixture &c = GetParam();
  std::unique_ptr<cAtom> element = scenetest::LoadRecord(Fixture(c.file));
  ASSERT_TRUE(element);
  auto *light = dynamic_cast<cAtomSpot3D *>(element.get());
  ASSERT_NE(light, nullptr);
  for (int i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(light->colour[i], c.colour[i]) << i;
  EXPECT_EQ(light->colour[3], 1.0f);
  EXPECT_EQ(light->flags, c.flags);
  EXPECT_FLOAT_EQ(light->radius, c.radius);
  EXPECT_NEAR(light->direction.x, c.direction.x, 1e-6);
  EXPECT_NEAR(light->direction.y, c.direction.y, 1e-6);
  EXPECT_NEAR(light->direction.z, c.direction.z, 1e-6);
  ASSERT_EQ(light->points.size(), c.points.size());
  for (size_t i = 0; i < c.points.size(); ++i) {
    EXPECT_FLOAT_EQ(light->points[i].x, c.points[i].x) << i;
    EXPECT_FLOAT_EQ(light->points[i].y, c.points[i].y) << i;
    EXPECT_FLOAT_EQ(light->points[i].z, c.points[i].z) << i;
  }
  // Whatever form it was read from, it saves in the current one and reads back the same.
  std::unique_ptr<cAtom> again = scenetest::LoadRecord(scenetest::SaveRecord(*light));
  ASSERT_TRUE(again);
  EXPECT_EQ(scenetest::SaveRecord(*again), scenetest::SaveRecord(*light));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, LightFixtureTest,
    ::testing::Values(LightFixture{"light_v56.bin", {0.5f, 0.25f, 1.0f}, 3, 7, {0, 0, -1}, {{1, 2, 3}, {3, 4, 5}}},
                      // A stored point count of 0 reads as one point at the origin.
                      LightFixture{"light_v56_no_points.bin", {0.3f, 0.3f, 0.3f}, 1, 0, {0, -1, 0}, {{0, 0, 0}}},
                      // Version 55: the direction is the matrix's local -Z axis, the points move by its translation.
                      LightFixture{"light_v55.bin", {1, 0.5f, 0.25f}, 1, 2, {0, 1, 0}, {{11, 20, 30}, {10, 21, 30}}},
                      LightFixture{"light_v55_flat_matrix.bin", {0.1f, 0.2f, 0.3f}, 0, 1, {0, -1, 0}, {{4, 5, 6}}},
                      // Older: one point at the translation, (0, 0, -1) turned by the matrix; f1 > 1 makes a
                      // bright spot, f5 > 0 a bright light.
                      LightFixture{"light_v54_spot.bin", {0.2f, 0.4f, 0.6f}, 3, 3, {-1, 0, 0}, {{5, 6, 7}}},
                      LightFixture{"light_v52_bright.bin", {0.7f, 0.7f, 0.7f}, 5, 0.5f, {0, 0, -1}, {{-1, -2, -3}}}),
    [](const auto &info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

struct GroundFixture {
  const char *file;
  int32_t type;
  float halfSize;
  int32_t density;
};

class GroundFixtureTest : public ::testing::TestWithParam<GroundFixture> {};

TEST_P(GroundFixtureTest, ReadsAnyVersionAndBoundsTheDensity)
{
  const GroundFixture &c = GetParam();
  std::unique_ptr<cAtom> element = scenetest::LoadRecord(Fixture(c.file));
  ASSERT_TRUE(element);
  auto *ground = dynamic_cast<cAtomGround3D *>(element.get());
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(ground->TypeId(), c.type);
  EXPECT_EQ(ground->halfSize, c.halfSize);
  EXPECT_EQ(ground->density, c.density);
  EXPECT_EQ(ground->material.r, 10);
  EXPECT_EQ(ground->material.g, 20);
  EXPECT_EQ(ground->material.b, 30);
}

INSTANTIATE_TEST_SUITE_P(Records, GroundFixtureTest,
                         ::testing::Values(GroundFixture{"ground_v7.bin", ATOM_GROUND3D, 123.5f, 3},
                                           // Densities outside 1..256 would draw no end of strips.
                                           GroundFixture{"ground_density_negative.bin", ATOM_GROUND3D, 800, 1},
                                           GroundFixture{"ground_density_huge.bin", ATOM_GROUND3D, 800, 256},
                                           GroundFixture{"sky_v100.bin", ATOM_SKY3D, 800, 16}),
                         [](const auto &info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

} // namespace
