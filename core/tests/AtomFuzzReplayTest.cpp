// Replays the kept fuzzer corpus and a bounded count of seeded mutations through ReadAtom, so every
// test run (and the sanitizer run) covers damaged element streams.
#include "AtomFuzzHarness.h"

#include "FuzzReplay.h"

#include <filesystem>

namespace coretest {
namespace {

std::filesystem::path CorpusDir() { return std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus"; }

TEST(AtomFuzzReplay, KeptCorpusReadsWithoutFault)
{
  const auto inputs = mdlt::testing::ReadFuzzCorpus(CorpusDir(), AtomFuzzSeeds());
  EXPECT_GT(inputs.size(), 0u) << "no corpus at " << CorpusDir();
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    ReadAtomStream(inputs[i].data(), inputs[i].size());
  }
}

TEST(AtomFuzzReplay, SeededMutationsReadWithoutFault)
{
  mdlt::testing::ForEachSeededMutation(AtomFuzzSeeds(), 3000, 20240611, [](int round, const auto &bytes) {
    SCOPED_TRACE(round);
    ReadAtomStream(bytes.data(), bytes.size());
  });
}

} // namespace
} // namespace coretest
