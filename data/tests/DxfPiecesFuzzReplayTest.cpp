// Replays the kept corpus of the DXF pieces fuzzer and a bounded count of seeded mutations: each
// text read in small pieces gives what reading it as one gives.
#include "DxfPiecesFuzzHarness.h"
#include "FuzzReplay.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::filesystem::path PiecesCorpusDir()
{
  return std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_data_fuzz_dxf_pieces";
}

TEST(DxfPiecesFuzzReplay, KeptCorpusReadsAlikeInPieces)
{
  const auto inputs = mdlt::testing::ReadFuzzCorpus(PiecesCorpusDir(), datafuzz::DxfPiecesSeeds());
  EXPECT_GT(inputs.size(), 0u) << "no corpus at " << PiecesCorpusDir();
  // Inputs whose ENTITIES, whose BLOCKS were read in more than one piece: the cuts are reached at all.
  int cutInPieces = 0, blocksCutInPieces = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    int pieces = 0, blockPieces = 0;
    EXPECT_EQ(datafuzz::CompareDxfPieces(inputs[i].data(), inputs[i].size(), &pieces, &blockPieces), "");
    cutInPieces += pieces > 1;
    blocksCutInPieces += blockPieces > 1;
  }
  EXPECT_GT(cutInPieces, 0);
  EXPECT_GT(blocksCutInPieces, 0);
}

TEST(DxfPiecesFuzzReplay, SeededMutationsReadAlikeInPieces)
{
  mdlt::testing::ForEachSeededMutation(datafuzz::DxfPiecesSeeds(), 200, 20261226, [](int round, const auto &bytes) {
    SCOPED_TRACE(round);
    EXPECT_EQ(datafuzz::CompareDxfPieces(bytes.data(), bytes.size()), "");
  });
}

} // namespace
