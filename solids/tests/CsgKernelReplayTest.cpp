// Replays the solid kernel's fuzz corpus and bounded mutations of it through the fuzz target's body.
#include "CsgKernelCheck.h"
#include "FuzzReplay.h"

#include <gtest/gtest.h>

namespace {

TEST(CsgKernelReplay, CorpusAndSeededMutationsRunSafely)
{
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_solids_fuzz_csg_kernel", {});
  ASSERT_FALSE(corpus.empty());
  for (const auto &input : corpus)
    solidstest::CheckCsgKernel(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(corpus, 1000, 31, [](int, const mdlt::testing::FuzzInput &bytes) {
    solidstest::CheckCsgKernel(bytes.data(), bytes.size());
  });
}

} // namespace
