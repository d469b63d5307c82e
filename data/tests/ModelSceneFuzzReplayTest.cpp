// Replays the kept corpora of the model-scene and mesh-part fuzzers, and bounded seeded mutations of
// the mesh parts.
#include "FuzzReplay.h"
#include "ModelSceneFuzzHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::filesystem::path CorpusDir(const char *name)
{
  return std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / name;
}

// A part: 7 indices (a fan closed by -1, an index beyond the vertices), 4 vertices, a colour.
std::vector<std::vector<uint8_t>> PartSeeds()
{
  std::vector<uint8_t> bytes{7, 4};
  for (int16_t i : {0, 1, 2, -1, 2, 3, 9})
    bytes.insert(bytes.end(), reinterpret_cast<uint8_t *>(&i), reinterpret_cast<uint8_t *>(&i) + 2);
  for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 1.f, 2.f, -1.f, 0.5f})
    bytes.insert(bytes.end(), reinterpret_cast<uint8_t *>(&f), reinterpret_cast<uint8_t *>(&f) + 4);
  return {bytes};
}

TEST(ModelSceneFuzzReplay, KeptCorporaConvertSoundly)
{
  for (const auto &input : mdlt::testing::ReadFuzzCorpus(CorpusDir("corpus_data_fuzz_model_scene"),
                                                         datafuzz::ModelSceneSeeds()))
    datafuzz::ReadModel(input.data(), input.size());
  for (const auto &input : mdlt::testing::ReadFuzzCorpus(CorpusDir("corpus_data_fuzz_meshgate_part"), PartSeeds()))
    datafuzz::ConvertPart(input.data(), input.size());
}

// The model library's own readers are not mutated here: its PLY reader loops for ever on a header
// whose "end_header" is broken (its command-line tool too), which the fuzz target found. The
// converter behind them is covered by the kept corpus and by the hostile scenes of ModelImport.
TEST(ModelSceneFuzzReplay, SeededMutationsOfPartsConvertSoundly)
{
  mdlt::testing::ForEachSeededMutation(PartSeeds(), 300, 20261219, [](int round, const auto &bytes) {
    SCOPED_TRACE(round);
    datafuzz::ConvertPart(bytes.data(), bytes.size());
  });
}

} // namespace
