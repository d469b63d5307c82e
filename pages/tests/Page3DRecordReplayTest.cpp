// Replays the 3D page record's fuzz corpus and bounded mutations of it through the fuzz target's body.
#include "FuzzReplay.h"
#include "Page3DRecordCheck.h"
#include "cAtomBox.h"

#include <gtest/gtest.h>

namespace {

// Seeds beyond the script-written records: a page holding a box, fog and a path of two keyframes.
std::vector<mdlt::testing::FuzzInput> Seeds()
{
  RegisterElements3D();
  cGraphPage3D page;
  const cVector3D v[2] = {{1, 2, 3}, {2, 2, 2}};
  page.MainList().Append(cAtomBox::Create(2, v, 0.0f));
  page.fog.mode = 0x2601;
  page.renderStyle = 7;
  page.cameraPath.duration = 3;
  page.cameraPath.keyframes.resize(2);
  cMemArc arc;
  page.WritePage(arc);
  return {mdlt::testing::FuzzInput(arc.Data(), arc.Data() + arc.Size())};
}

TEST(Page3DRecordReplay, CorpusAndSeededMutationsReadSafely)
{
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_pages_fuzz_page3d_record", Seeds());
  ASSERT_FALSE(corpus.empty());
  for (const auto &input : corpus)
    pagestest::CheckPage3DRecord(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(corpus, 2000, 37, [](int, const mdlt::testing::FuzzInput &bytes) {
    pagestest::CheckPage3DRecord(bytes.data(), bytes.size());
  });
}

} // namespace
