// Replays the kept corpus of the 2D element-stream fuzz target and a bounded count of seeded
// mutations, so every test run (and the sanitizer run) reads damaged 2D records.
#include "DimensionFuzz.h"
#include "Element2DFuzz.h"

#include "FuzzReplay.h"

#include <filesystem>

namespace {

std::filesystem::path CorpusDir()
{
  return std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_elements2d_fuzz_atom_stream";
}

TEST(Element2DFuzzReplay, KeptCorpusReadsWithoutFault)
{
  const auto inputs = mdlt::testing::ReadFuzzCorpus(CorpusDir(), elem2dfuzz::Element2DFuzzSeeds());
  EXPECT_GE(inputs.size(), elem2dfuzz::Element2DFuzzSeeds().size()) << "no corpus at " << CorpusDir();
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    // There is no result to check. Damaged input may be refused or read in part; the test passes
    // as long as the reader returns without a crash or a sanitizer report.
    elem2dfuzz::ReadElement2DStream(inputs[i].data(), inputs[i].size());
  }
}

TEST(Element2DFuzzReplay, SeededMutationsReadWithoutFault)
{
  // Count and seed are fixed, so each run tries the same mutations, and the traced round number
  // identifies the one that failed.
  mdlt::testing::ForEachSeededMutation(elem2dfuzz::Element2DFuzzSeeds(), 3000, 20261217, [](int round, const auto &bytes) {
    SCOPED_TRACE(round);
    elem2dfuzz::ReadElement2DStream(bytes.data(), bytes.size());
  });
}

TEST(Element2DFuzzReplay, KeptDimensionCorpusReadsWithoutFault)
{
  const std::filesystem::path dir = std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_elements2d_fuzz_dimensions";
  const auto inputs = mdlt::testing::ReadFuzzCorpus(dir, {});
  // No seeds are passed here, so an empty folder would leave the loop below with nothing to replay
  // and the test would pass unnoticed.
  EXPECT_FALSE(inputs.empty()) << "no corpus at " << dir;
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    dimfuzz::ExerciseDimensionRecord(inputs[i].data(), inputs[i].size());
  }
  mdlt::testing::ForEachSeededMutation(inputs, 2000, 20261217, [](int round, const auto &bytes) {
    SCOPED_TRACE(round);
    dimfuzz::ExerciseDimensionRecord(bytes.data(), bytes.size());
  });
}

TEST(Element2DFuzzReplay, SeedsHoldEveryTwoDimensionalKind)
{
  for (const auto &seed : elem2dfuzz::Element2DFuzzSeeds()) {
    cMemArc arc(seed.data(), uint32_t(seed.size()));
    // A static initialiser runs once, however many seeds follow, and it comes before ReadAtom,
    // which needs the kinds registered.
    static const bool registered = (RegisterElements2D(), true);
    (void)registered;
    std::unique_ptr<cAtom> element(ReadAtom(arc));
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->TypeId() == ATOM_GROUP || element->TypeId() > 1009) << element->TypeId();
  }
  // These tests have no fixture to clean up after them, so the font table is emptied here.
  cFontTable::Clear();
}

} // namespace
