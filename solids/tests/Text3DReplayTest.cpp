// Replays the 3D text fuzz corpus and bounded mutations of seeds built here (flat and solid
// letters, a version 1 record, two records in one stream) through the fuzz target's body.
#include "FuzzReplay.h"
#include "Text3DCheck.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using mdlt::testing::FuzzInput;

std::vector<FuzzInput> Seeds()
{
  std::vector<FuzzInput> seeds;
  solidstest::cFontTableScope fonts;
  auto *font = new cLogFont;
  std::strncpy(font->lfFaceName, "DejaVu Sans", 31);
  cFontTable::Add(font);
  cAtomText3D flat;
  flat.font = font;
  flat.text = "Caf\xC3\xA9";
  seeds.push_back(solidstest::SavedText3DBytes(flat));
  cAtomText3D solid;
  solid.font = font;
  solid.flags = cAtomText3D::kFlagSolid;
  solid.m_matrix.m[10] = 3;
  seeds.push_back(solidstest::SavedText3DBytes(solid));
  // Version 1: the record without the font record, the version patched.
  FuzzInput v1 = seeds[0];
  v1.resize(v1.size() - cFontTable::kRecordBytes);
  const size_t at = v1.size() - 4 - 5 - 4 - 4; // hash, text "Café" with its length, flags, version
  const int32_t one = 1;
  std::memcpy(v1.data() + at, &one, 4);
  seeds.push_back(v1);
  FuzzInput both = seeds[0];
  both.insert(both.end(), seeds[1].begin(), seeds[1].end());
  seeds.push_back(both);
  return seeds;
}

TEST(Text3DReplay, CorpusAndSeededMutationsReadSafely)
{
  const std::vector<FuzzInput> seeds = Seeds();
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_solids_fuzz_text3d", seeds);
  EXPECT_GE(corpus.size(), seeds.size());
  for (const FuzzInput &input : corpus)
    solidstest::CheckText3DRecords(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(
      seeds, 400, 33, [](int, const FuzzInput &bytes) { solidstest::CheckText3DRecords(bytes.data(), bytes.size()); });
}

} // namespace
