// The page record fuzz target's kept corpus and seeded mutations of it, checked on every run.
#include "FuzzReplay.h"
#include "PageRecordCheck.h"

#include <gtest/gtest.h>

namespace {

std::vector<mdlt::testing::FuzzInput> Corpus()
{
  return mdlt::testing::ReadFuzzCorpus(std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" /
                                           "corpus_pages_fuzz_page_record",
                                       {});
}

TEST(PageRecordFuzzReplay, KeptCorpusAndItsMutationsReadWithoutFault)
{
  const auto corpus = Corpus();
  ASSERT_FALSE(corpus.empty());
  for (const auto &input : corpus)
    EXPECT_EQ(pages_testing::CheckPageRecord(input.data(), input.size()), "");
  mdlt::testing::ForEachSeededMutation(corpus, 2000, 20 /* seed */, [](int round, const auto &input) {
    EXPECT_EQ(pages_testing::CheckPageRecord(input.data(), input.size()), "") << "round " << round;
  });
}

} // namespace
