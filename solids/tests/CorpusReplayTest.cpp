// Replays the cabinet fuzz corpora and bounded mutations of seeds built here (bodies of each schema
// form and record version, two records in one stream; schema and defaults texts) through the fuzz
// targets' bodies.
#include "CorpusCheck.h"
#include "FuzzReplay.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using mdlt::testing::FuzzInput;

std::vector<FuzzInput> RecordSeeds()
{
  std::vector<FuzzInput> seeds;
  // Order matters: the version 100 edit below counts on "2 3" being first with its three
  // characters, and the record test expects that edited copy at index 5, right after these five.
  for (const char *schema : {"2 3", "E 30 -20", "I 25 -10", ":CAISSON 2", ""}) {
    std::unique_ptr<cAtomCorpus3D> body(cAtomCorpus3D::Create(schema, 60, 72, 56));
    body->hs = 10;
    seeds.push_back(elemtest::SavedBytes(*body, solidstest::PrepareCorpus));
  }
  // Version 100: without the four later floats.
  FuzzInput v100 = seeds[0];
  // One length byte plus the three characters of "2 3".
  const size_t schemaBytes = 1 + 3;
  // Counted back from the end, so the size of what precedes the version does not matter: 4 schema
  // bytes, 32 of floats, 4 more and the version byte itself put it 41 bytes before the end.
  const size_t version = v100.size() - schemaBytes - 8 * 4 - 4 - 1;
  v100[version] = 100;
  // The floats start at version + 5. Erasing their bytes 16 to 32 drops the last four and stops
  // where the schema begins, so the text stays at the end.
  v100.erase(v100.begin() + long(version + 1 + 4 + 16), v100.begin() + long(version + 1 + 4 + 32));
  seeds.push_back(v100);
  FuzzInput both = seeds[0];
  both.insert(both.end(), seeds[1].begin(), seeds[1].end());
  seeds.push_back(both);
  return seeds;
}

std::vector<FuzzInput> TextSeeds()
{
  std::vector<FuzzInput> seeds;
  // Each input is 16 bytes of floats followed by the text without a terminating zero, so the text
  // ends where the input does.
  auto add = [&seeds](const std::string &text) {
    const float values[4] = {72, 1.8f, 1.5f, 10};
    FuzzInput bytes(sizeof values);
    std::memcpy(bytes.data(), values, sizeof values);
    bytes.insert(bytes.end(), text.begin(), text.end());
    seeds.push_back(bytes);
  };
  for (const char *text : {"2 3", "E 30 -20", "i 25;25\r\n-4", ":CAISSON 2 x", ": ../x", "17 2",
                           "flags=3|ep=2.5||ee=|schema=E 30 -20|hs=10|rs=x|prf=0.8|rae=1.5"})
    add(text);
  return seeds;
}

TEST(CorpusReplay, RecordCorpusAndSeededMutationsReadSafely)
{
  const std::vector<FuzzInput> seeds = RecordSeeds();
  // The version 100 seed reads.
  static const bool registered = (RegisterSolidsElements(), true);
  (void)registered;
  cMemArc arc(seeds[5].data(), uint32_t(seeds[5].size()));
  std::unique_ptr<cAtom> old(ReadAtom(arc));
  // A failed read gives null here too, and the assertion then ends the test before any replay.
  ASSERT_NE(dynamic_cast<cAtomCorpus3D *>(old.get()), nullptr);
  const auto inputs = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_solids_fuzz_corpus3d", seeds);
  EXPECT_GE(inputs.size(), seeds.size());
  for (const FuzzInput &input : inputs)
    solidstest::CheckCorpusRecords(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(seeds, 300, 38, [](int, const FuzzInput &bytes) {
    solidstest::CheckCorpusRecords(bytes.data(), bytes.size());
  });
}

TEST(CorpusReplay, TextCorpusAndSeededMutationsParseSafely)
{
  const std::vector<FuzzInput> seeds = TextSeeds();
  const auto inputs = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_solids_fuzz_corpus_texts", seeds);
  EXPECT_GE(inputs.size(), seeds.size());
  for (const FuzzInput &input : inputs)
    solidstest::CheckCorpusTexts(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(seeds, 400, 39, [](int, const FuzzInput &bytes) {
    solidstest::CheckCorpusTexts(bytes.data(), bytes.size());
  });
}

} // namespace
