// Replays the kept corpus of the DXF reader's fuzzer and a bounded count of seeded mutations.
#include "DxfReaderFuzzHarness.h"
#include "FuzzReplay.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Runs ReadDxf over the kept corpus and then over mutated seeds, where a broken rule aborts the
// whole test program instead of failing one expectation.
std::filesystem::path CorpusDir()
{
  return std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_data_fuzz_dxf_reader";
}

TEST(DxfReaderFuzzReplay, KeptCorpusReadsSoundly)
{
  const auto inputs = mdlt::testing::ReadFuzzCorpus(CorpusDir(), datafuzz::DxfReaderSeeds());
  // With no inputs the loop below would pass without reading anything.
  EXPECT_GT(inputs.size(), 0u) << "no corpus at " << CorpusDir();
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    datafuzz::ReadDxf(inputs[i].data(), inputs[i].size());
  }
}

TEST(DxfReaderFuzzReplay, SeededMutationsReadSoundly)
{
  // No expectation is needed inside: a round that returns from ReadDxf has passed.
  mdlt::testing::ForEachSeededMutation(datafuzz::DxfReaderSeeds(), 300, 20261219, [](int round, const auto &bytes) {
    SCOPED_TRACE(round);
    datafuzz::ReadDxf(bytes.data(), bytes.size());
  });
}

} // namespace
