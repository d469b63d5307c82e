// Replays the profiled slab's fuzz corpora (its record, its profile text) and bounded mutations of
// their seeds through the fuzz targets' own bodies.
#include "FuzzReplay.h"
#include "ProfiledSlabCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using mdlt::testing::FuzzInput;

// The first two texts also go into the record seeds. In the last, the span opened by "$1,1" takes
// four points, up to "4,4", so the "$$" before "3,0" falls on an inner control point instead of a
// span's start.
const char *const kTexts[] = {
    "5,5|0,10",
    "$ H, 0.0 | H, 0.552*H | 0.552*H, H | 0,H",
    "$$ 0.0,0.0 | 0.67*H, 0.025*H | 0.67*H, 0.95*H | 0, H",
    "A,A|A,H-A|0,H",
    "0,0|$1,1|2,1|$$3,0|4,4|5,5|6,6",
};

std::vector<FuzzInput> RecordSeeds()
{
  std::vector<FuzzInput> seeds;
  // Corner 0 asks for a flattened straight side (0x4000) and corner 1 starts an arc (0x1000), so
  // the saved paths carry point flags for the mutations to alter.
  const cVertex3D square[4] = {{0, 0, 0, 0x4000, 0}, {10, 0, 0, 0x1000, 0}, {10, 10, 0, 0x2000, 0}, {0, 10, 0, 0, 0}};
  for (const char *text : {kTexts[0], kTexts[1]}) {
    std::unique_ptr<cAtomFun3D> slab(cAtomFun3D::CreateFromPoints(4, square));
    slab->text = text;
    // The builder leaves flags at 7, an open path without caps; zero makes the slab closed and
    // capped.
    slab->flags = 0;
    const std::vector<uint8_t> bytes = slabfuzz::Saved(*slab);
    seeds.emplace_back(bytes.begin() + 4, bytes.end()); // past the type id
  }
  return seeds;
}

std::vector<FuzzInput> TextSeeds()
{
  std::vector<FuzzInput> seeds;
  // The terminating zero is left out, because the check receives an explicit length.
  for (const char *text : kTexts)
    seeds.emplace_back(text, text + std::strlen(text));
  return seeds;
}

} // namespace

TEST(ProfiledSlabReplay, CorporaAndSeededMutationsReadSafely)
{
  const std::filesystem::path fuzz = std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz";
  const auto records = mdlt::testing::ReadFuzzCorpus(fuzz / "corpus_elements3d_fuzz_profiled_slab", RecordSeeds());
  const auto texts = mdlt::testing::ReadFuzzCorpus(fuzz / "corpus_elements3d_fuzz_profile_text", TextSeeds());
  // An empty list would let the loops below pass without checking anything.
  EXPECT_FALSE(records.empty());
  EXPECT_FALSE(texts.empty());
  for (const FuzzInput &input : records)
    slabfuzz::CheckRecord(input.data(), input.size());
  for (const FuzzInput &input : texts)
    slabfuzz::CheckProfileText(input.data(), input.size());
  // Mutations start from the seeds built here, not from the corpus inputs replayed above.
  mdlt::testing::ForEachSeededMutation(RecordSeeds(), 1500, 31,
                                       [](int, const FuzzInput &b) { slabfuzz::CheckRecord(b.data(), b.size()); });
  mdlt::testing::ForEachSeededMutation(TextSeeds(), 1500, 37,
                                       [](int, const FuzzInput &b) { slabfuzz::CheckProfileText(b.data(), b.size()); });
}
