// Replays the graphic page record's fuzz corpus and bounded mutations of it through the fuzz target's body.
#include "FuzzReplay.h"
#include "GraphRecordCheck.h"
#include "cAtomBox.h"

#include <gtest/gtest.h>

namespace {

// Seeds beyond the script-written records: a page holding boxes, one of them in a group.
std::vector<mdlt::testing::FuzzInput> Seeds()
{
  RegisterElements3D();
  cPageLists page;
  const cVector3D v[2] = {{1, 2, 3}, {2, 2, 2}};
  page.MainList().Append(cAtomBox::Create(2, v, 0.0f));
  auto *group = new cAtomList;
  group->SetName("G", true);
  group->Append(cAtomBox::Create(2, v, 0.1f));
  page.FilteredList().Append(group);
  cMemArc arc;
  page.WriteLists(arc, "[Info]\r\nA=1");
  return {mdlt::testing::FuzzInput(arc.Data(), arc.Data() + arc.Size())};
}

TEST(GraphRecordReplay, CorpusAndSeededMutationsReadSafely)
{
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_pages_fuzz_graph_record", Seeds());
  ASSERT_FALSE(corpus.empty());
  for (const auto &input : corpus)
    pagestest::CheckGraphRecord(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(corpus, 2000, 31, [](int, const mdlt::testing::FuzzInput &bytes) {
    pagestest::CheckGraphRecord(bytes.data(), bytes.size());
  });
}

} // namespace
