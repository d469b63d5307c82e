// Replays the kept corpus of the category-menu fuzzer and a bounded count of seeded mutations.
#include "CategoryMenuFuzzHarness.h"
#include "FuzzReplay.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Feeds byte strings to datafuzz::BuildCategories, one test from the corpus folder and the
// built-in seeds, the other from mutations of those seeds. A broken rule there calls std::abort,
// so it ends the whole test process rather than failing one expectation.
std::filesystem::path CorpusDir()
{
  return std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_data_fuzz_category_menu";
}

TEST(CategoryMenuFuzzReplay, KeptCorpusBuildsSoundMenus)
{
  const auto inputs = mdlt::testing::ReadFuzzCorpus(CorpusDir(), datafuzz::CategoryMenuSeeds());
  // With no inputs the loop below would pass without checking anything.
  EXPECT_GT(inputs.size(), 0u) << "no corpus at " << CorpusDir();
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    datafuzz::BuildCategories(inputs[i].data(), inputs[i].size());
  }
}

TEST(CategoryMenuFuzzReplay, SeededMutationsBuildSoundMenus)
{
  mdlt::testing::ForEachSeededMutation(datafuzz::CategoryMenuSeeds(), 300, 20261218, [](int round, const auto &bytes) {
    SCOPED_TRACE(round);
    datafuzz::BuildCategories(bytes.data(), bytes.size());
  });
}

} // namespace
