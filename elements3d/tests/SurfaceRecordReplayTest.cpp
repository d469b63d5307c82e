// Replays the grid and poster record corpora and bounded mutations of their seeds through the
// fuzz targets' own body.
#include "FuzzReplay.h"
#include "WallsGroupRecord.h"
#include "SurfaceRecordCheck.h"
#include "cAtomGrid3D.h"
#include "cAtomPoster3D.h"

#include <gtest/gtest.h>

namespace {

using mdlt::testing::FuzzInput;

// A record without its type id, as the targets take it.
FuzzInput Body(cAtom &element)
{
  std::vector<uint8_t> bytes = elemtest::SavedBytes(element);
  return FuzzInput(bytes.begin() + 4, bytes.end());
}

std::vector<FuzzInput> GridSeeds()
{
  std::vector<cVertex3D> points = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 1, 0, 0, 0},
                                   {0, 0, 0, 0, 0}, {0, 0, 0, 0x4000, 0}, {0, 0, 3, 0, 0}, {2, 0, 4, 0, 0}};
  std::unique_ptr<cAtomGrid3D> swept(cAtomGrid3D::CreateSweep(int32_t(points.size()), points.data(), 0xC0));
  EXPECT_TRUE(swept);
  cAtomGrid3D empty;
  return {Body(*swept), Body(empty)};
}

std::vector<FuzzInput> PosterSeeds()
{
  cAtomPoster3D plain({1, 2, 3, 0, 0}, 170);
  cAtomPoster3D traced({0, 0, 0, 0, 0}, 10);
  for (float t : {0.1f, 0.9f, 0.5f})
    traced.outline.push_back({t, 1 - t, 0, 0});
  traced.outlineTexture = 12345;
  return {Body(plain), Body(traced)};
}

void Replay(int32_t type, const char *corpus, const std::vector<FuzzInput> &seeds)
{
  const auto inputs =
      mdlt::testing::ReadFuzzCorpus(std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / corpus, seeds);
  EXPECT_FALSE(inputs.empty()) << corpus;
  for (const FuzzInput &input : inputs)
    elemtest::CheckKindRecord(type, input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(seeds, 1000, 31, [type](int, const FuzzInput &bytes) {
    elemtest::CheckKindRecord(type, bytes.data(), bytes.size());
  });
}

TEST(SurfaceRecordReplay, GridCorpusAndSeededMutationsReadSafely)
{
  Replay(ATOM_GRID3D, "corpus_elements3d_fuzz_grid_record", GridSeeds());
}

TEST(SurfaceRecordReplay, PosterCorpusAndSeededMutationsReadSafely)
{
  Replay(ATOM_POSTER3D, "corpus_elements3d_fuzz_poster_record", PosterSeeds());
}

// After its own record the stream may go on with records of any kind: walls in a group, whose
// openings turn over at every load, pass the round trip there too.
TEST(SurfaceRecordReplay, WallsInAGroupAfterTheRecordPassTheRoundTrip)
{
  const std::vector<uint8_t> group = elemtest::WallsGroupRecord(1, 2);
  ASSERT_FALSE(group.empty());
  for (const auto &[type, seeds] : {std::pair{ATOM_GRID3D, GridSeeds()}, std::pair{ATOM_POSTER3D, PosterSeeds()}})
    for (FuzzInput input : seeds) {
      input.insert(input.end(), group.begin(), group.end());
      elemtest::CheckKindRecord(type, input.data(), input.size());
    }
}

} // namespace
