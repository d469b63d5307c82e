// Replays the PLY and OBJ fuzz corpora and bounded mutations of them through the fuzz targets' bodies.
#include "FuzzReplay.h"
#include "MeshImportCheck.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

namespace {

struct ReplayCase {
  const char *corpus;
  void (*check)(const uint8_t *, size_t);
};

class MeshImportReplay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(MeshImportReplay, CorpusAndSeededMutationsReadSafely)
{
  const auto corpus =
      mdlt::testing::ReadFuzzCorpus(std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / GetParam().corpus, {});
  ASSERT_FALSE(corpus.empty());
  mdlt::testing::cTraceCapture trace; // the readers' progress lines stay out of the test output
  for (const auto &input : corpus)
    GetParam().check(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(corpus, 2000, 31, [](int, const mdlt::testing::FuzzInput &bytes) {
    GetParam().check(bytes.data(), bytes.size());
  });
}

INSTANTIATE_TEST_SUITE_P(Readers, MeshImportReplay,
                         ::testing::Values(ReplayCase{"corpus_solids_fuzz_ply_read", solidstest::CheckPlyRead},
                                           ReplayCase{"corpus_solids_fuzz_obj_import", solidstest::CheckObjImport}),
                         [](const auto &info) { return info.index == 0 ? std::string("ply") : std::string("obj"); });

} // namespace
