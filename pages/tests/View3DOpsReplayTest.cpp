// Replays the 3D view operations' fuzz corpus and bounded mutations of it through the fuzz
// target's body.
#include "FuzzReplay.h"
#include "View3DOpsCheck.h"

#include <gtest/gtest.h>


namespace {

// Seeds: a selection, points, a translation with its undo and a scale form, then random runs of
// operations.
std::vector<mdlt::testing::FuzzInput> Seeds()
{
  std::vector<mdlt::testing::FuzzInput> seeds;
  mdlt::testing::FuzzInput first = {3, 0, /* select the first box */
                                    0, 0, 0, 0x80, 0x3f, 0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, /* point (1, 1, 0) */
                                    0, 0, 0, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, /* point (3, 0, 0) */
                                    4, 0, /* translation by the two points */
                                    5, 5, /* undo twice */
                                    4, 2, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 0, 0x40 /* scale form by 2 */};
  seeds.push_back(first);
  mdlt::testing::AppendRandomInputs(seeds, 12, 20261218);
  return seeds;
}

TEST(View3DOpsReplay, CorpusAndSeededMutationsKeepTheViewSound)
{
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_pages_fuzz_view3d_ops", Seeds());
  ASSERT_FALSE(corpus.empty());
  view3dcheck::PrepareView3DOps();
  cView3D keeper; // one view for the replay's length (see CheckView3DOps)
  for (const auto &input : corpus)
    view3dcheck::CheckView3DOps(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(corpus, 300, 31, [](int, const mdlt::testing::FuzzInput &bytes) {
    view3dcheck::CheckView3DOps(bytes.data(), bytes.size());
  });
}

} // namespace
