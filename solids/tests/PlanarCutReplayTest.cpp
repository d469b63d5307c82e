// Replays the planar cutter's fuzz corpus and bounded mutations of it through the fuzz target's body.
#include "FuzzReplay.h"
#include "PlanarCutCheck.h"

#include <gtest/gtest.h>

namespace {

TEST(PlanarCutReplay, CorpusAndSeededMutationsCutSafely)
{
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_solids_fuzz_planar_cut", {});
  ASSERT_FALSE(corpus.empty());
  for (const auto &input : corpus)
    solidstest::CheckPlanarCut(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(corpus, 2000, 29, [](int, const mdlt::testing::FuzzInput &bytes) {
    solidstest::CheckPlanarCut(bytes.data(), bytes.size());
  });
}

} // namespace
