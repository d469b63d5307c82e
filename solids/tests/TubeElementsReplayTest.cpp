// Replays the tube and solid-of-revolution fuzz corpora and bounded mutations of seeds built here
// (round and square tubes, a closed ring, a version 100 record, solids of revolution full and
// partial, an older ROT3D record, two records in one stream) through the fuzz targets' body.
#include "FuzzReplay.h"
#include "TubeElementsCheck.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using mdlt::testing::FuzzInput;

cVertex3D V(float x, float y, float z)
{
  return cVertex3D{x, y, z, 0, 0};
}

std::vector<FuzzInput> TubeSeeds()
{
  std::vector<FuzzInput> seeds;
  const std::vector<cVertex3D> path{V(0, 0, 0), V(4, 0, 0), V(4, 3, 1), V(0, 3, 2)};
  for (int32_t flags : {0x212, 0x10213, 0x100214, 0x10011}) {
    std::unique_ptr<cAtomTube3D> tube(cAtomTube3D::Create(int32_t(path.size()), path.data(), 0.5f, flags));
    seeds.push_back(solidstest::SavedTubeElementBytes(*tube));
  }
  FuzzInput v100 = seeds[0];
  const int32_t version = 100;
  std::memcpy(v100.data() + v100.size() - 8 - 16 * path.size() - 8, &version, 4);
  seeds.push_back(v100);
  FuzzInput both = seeds[0];
  both.insert(both.end(), seeds[1].begin(), seeds[1].end());
  seeds.push_back(both);
  return seeds;
}

std::vector<FuzzInput> RevolutionSeeds()
{
  std::vector<FuzzInput> seeds;
  const std::vector<cVertex3D> vase{V(0, 0, 0), V(2, 0, 0), V(3, 2, 0), V(1.5f, 4, 0),
                                    V(0, 6, 0), V(0, 0, 0), V(0, 1, 0)};
  for (double angle : {6.3, 1.7}) {
    std::unique_ptr<cAtomRota3D1> solid(cAtomRota3D1::CreateFromProfile(int32_t(vase.size()), vase.data(), 12, angle));
    seeds.push_back(solidstest::SavedTubeElementBytes(*solid));
  }
  // The older form: tag 0 and the 3D points with the axis in place of the matrix and profile.
  const size_t n = 5;
  FuzzInput older(seeds[0].begin(), seeds[0].end() - long(12 * n + 129 + 16));
  auto add = [&older](const void *p, size_t size) {
    older.insert(older.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + size);
  };
  const int32_t tag = 0, count = int32_t(vase.size()), faces = 9;
  const float sweep = 3.0f;
  add(&tag, 4);
  add(&count, 4);
  add(&faces, 4);
  add(&sweep, 4);
  add(vase.data(), vase.size() * sizeof(cVertex3D));
  seeds.push_back(older);
  FuzzInput both = seeds[0];
  both.insert(both.end(), seeds[1].begin(), seeds[1].end());
  seeds.push_back(both);
  return seeds;
}

void Replay(const char *corpus, const std::vector<FuzzInput> &seeds)
{
  const auto inputs =
      mdlt::testing::ReadFuzzCorpus(std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / corpus, seeds);
  EXPECT_GE(inputs.size(), seeds.size());
  for (const FuzzInput &input : inputs)
    solidstest::CheckTubeElementRecords(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(seeds, 300, 46, [](int, const FuzzInput &bytes) {
    solidstest::CheckTubeElementRecords(bytes.data(), bytes.size());
  });
}

TEST(TubeElementsReplay, TubeCorpusAndSeededMutationsReadSafely)
{
  Replay("corpus_solids_fuzz_tube3d", TubeSeeds());
}

TEST(TubeElementsReplay, RevolutionCorpusAndSeededMutationsReadSafely)
{
  Replay("corpus_solids_fuzz_rot3d", RevolutionSeeds());
}

} // namespace
