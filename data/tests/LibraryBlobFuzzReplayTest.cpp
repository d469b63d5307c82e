// Replays the kept corpus of the library-object fuzzer and a bounded count of seeded mutations, so
// every test run (and the sanitizer run) covers damaged stored objects.
#include "FuzzReplay.h"
#include "LibraryBlobFuzzHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::filesystem::path CorpusDir()
{
  return std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_data_fuzz_library_blob";
}

TEST(LibraryBlobFuzzReplay, KeptCorpusReadsWithoutFault)
{
  const auto inputs = mdlt::testing::ReadFuzzCorpus(CorpusDir(), datafuzz::LibraryBlobSeeds());
  EXPECT_GT(inputs.size(), 0u) << "no corpus at " << CorpusDir();
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    datafuzz::ReadLibraryBlob(inputs[i].data(), inputs[i].size());
  }
}

TEST(LibraryBlobFuzzReplay, SeededMutationsReadWithoutFault)
{
  mdlt::testing::ForEachSeededMutation(datafuzz::LibraryBlobSeeds(), 2000, 20261217, [](int round, const auto &bytes) {
    SCOPED_TRACE(round);
    datafuzz::ReadLibraryBlob(bytes.data(), bytes.size());
  });
}

} // namespace
