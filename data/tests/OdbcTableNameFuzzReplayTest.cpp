// Replays the kept corpus of the table-name fuzzer and seeded mutations in every test run.
#include "FuzzReplay.h"
#include "OdbcTableNameFuzzHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::filesystem::path CorpusDir()
{
  return std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_data_fuzz_odbc_table_name";
}

TEST(OdbcTableNameFuzzReplay, KeptCorpusAndMutationsReadWithoutFault)
{
  const auto inputs = mdlt::testing::ReadFuzzCorpus(CorpusDir(), datafuzz::TableNameSeeds());
  EXPECT_GT(inputs.size(), 0u) << "no corpus at " << CorpusDir();
  for (const auto &input : inputs)
    datafuzz::ReadTableName(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(datafuzz::TableNameSeeds(), 5000, 20261218, [](int round, const auto &bytes) {
    SCOPED_TRACE(round);
    datafuzz::ReadTableName(bytes.data(), bytes.size());
  });
}

} // namespace
