// Replays the creation fuzz corpus and bounded mutations of it through the fuzz target's body.
#include "CreateCheck.h"
#include "FuzzReplay.h"

#include <gtest/gtest.h>

namespace {

TEST(CreateReplay, CorpusAndSeededMutationsCreateSafely)
{
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_dialogs_fuzz_create", {});
  ASSERT_GT(corpus.size(), 20u);
  for (const auto &input : corpus)
    createtest::CheckCreation(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(corpus, 3000, 31, [](int, const mdlt::testing::FuzzInput &bytes) {
    createtest::CheckCreation(bytes.data(), bytes.size());
  });
}

} // namespace
