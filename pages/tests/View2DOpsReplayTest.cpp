// Replays the 2D view operations' fuzz corpus and bounded mutations of it through the fuzz
// target's body.
#include "FuzzReplay.h"
#include "View2DOpsCheck.h"

#include <gtest/gtest.h>


namespace {

// Seeds: a selection, points and a translation with its undo, then random runs of operations.
std::vector<mdlt::testing::FuzzInput> Seeds()
{
  std::vector<mdlt::testing::FuzzInput> seeds;
  mdlt::testing::FuzzInput first = {9, 0, /* select the first square */
                                    0, 0, 0, 0x80, 0x3f, 0, 0, 0x80, 0x3f, 0, 0, 0, 0, /* point (1, 1) */
                                    0, 0, 0, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, /* point (3, 0) */
                                    4, 4, /* translation */
                                    6, 6, /* undo twice */
                                    3, 0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  seeds.push_back(first);
  mdlt::testing::AppendRandomInputs(seeds, 12, 20261217);
  return seeds;
}

TEST(View2DOpsReplay, CorpusAndSeededMutationsKeepTheViewSound)
{
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_pages_fuzz_view2d_ops", Seeds());
  ASSERT_FALSE(corpus.empty());
  for (const auto &input : corpus)
    view2dcheck::CheckView2DOps(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(corpus, 300, 31, [](int, const mdlt::testing::FuzzInput &bytes) {
    view2dcheck::CheckView2DOps(bytes.data(), bytes.size());
  });
}

} // namespace
