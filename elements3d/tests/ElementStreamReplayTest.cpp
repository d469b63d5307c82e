// Replays the 3D element-stream fuzz corpus and bounded mutations of its seeds (cut elements with
// solids and tools, their plain indexed-mesh copies) through the fuzz target's own body.
#include "CutTestSupport.h"
#include "ElementStreamCheck.h"
#include "FuzzReplay.h"
#include "cAtomCsg3D.h"
#include "WallsGroupRecord.h"

#include <gtest/gtest.h>

namespace {

using mdlt::testing::FuzzInput;

std::vector<FuzzInput> Seeds()
{
  static const bool registered = (RegisterElements3D(), true);
  EXPECT_TRUE(registered);
  elemtest::cKernelDouble kernel;
  cCsgKernel *old = SetCsgKernel(&kernel);
  std::vector<FuzzInput> seeds;
  const std::vector<cVertex3D> box = {{0, 0, 0, 0, 0}, {2, 3, 4, 0, 0}};
  const std::vector<cVertex3D> tool = {{1, 1, 1, 0, 0}, {3, 3, 3, 0, 0}};
  const std::vector<cVertex3D> cylinder = {{0, 0, 0, 0, 0}, {0, 0, 2, 0, 0}, {1, 0, 2, 0, 0}};
  std::unique_ptr<cAtomCsg3D> cut(cAtomCsg3D::Create(0, 2, box.data(), nullptr));
  seeds.push_back(elemtest::SavedBytes(*cut));
  cut->AddShape(2, tool.data(), true, nullptr);
  cut->AddShape(3, cylinder.data(), true, nullptr);
  cut->Rebuild();
  seeds.push_back(elemtest::SavedBytes(*cut));
  cAtomIndex3D plain;
  plain.CopyFrom(*cut);
  seeds.push_back(elemtest::SavedBytes(plain));
  // Two records in one stream.
  FuzzInput both = seeds[0];
  both.insert(both.end(), seeds[2].begin(), seeds[2].end());
  seeds.push_back(both);
  SetCsgKernel(old);
  return seeds;
}

TEST(ElementStreamReplay, CorpusAndSeededMutationsReadSafely)
{
  const std::vector<FuzzInput> seeds = Seeds();
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_elements3d_fuzz_element_stream", seeds);
  EXPECT_FALSE(corpus.empty());
  for (const FuzzInput &input : corpus)
    elemtest::CheckElementStream(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(
      seeds, 3000, 29, [](int, const FuzzInput &bytes) { elemtest::CheckElementStream(bytes.data(), bytes.size()); });
}

// Walls read their openings in turned order; inside a group (one level down or two) they must pass
// the round trip as they do alone, with one opening, two or three.
TEST(ElementStreamReplay, WallsInsideGroupsPassTheRoundTrip)
{
  static const bool registered = (RegisterElements3D(), true);
  EXPECT_TRUE(registered);
  for (int depth = 0; depth <= 2; ++depth)
    for (int openings = 1; openings <= 3; ++openings) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << ", openings " << openings);
      const std::vector<uint8_t> saved = elemtest::WallsGroupRecord(depth, openings);
      ASSERT_FALSE(saved.empty());
      // The check aborts when a record does not read back to its own bytes.
      elemtest::CheckElementStream(saved.data(), saved.size());
      cMemArc again(saved.data(), uint32_t(saved.size()));
      std::unique_ptr<cAtom> read(ReadAtom(again));
      ASSERT_TRUE(read);
      cAtom *inner = read.get();
      for (int level = 0; level < depth; ++level) {
        auto *group = dynamic_cast<cAtomList *>(inner);
        ASSERT_TRUE(group);
        inner = group->First();
      }
      auto *back = dynamic_cast<cAtomWalls3D *>(inner);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->openings.size(), size_t(openings));
    }
}

// The seeds themselves read back as the cut element they were saved from.
TEST(ElementStreamReplay, SeedsReadAsCutElements)
{
  const std::vector<FuzzInput> seeds = Seeds();
  cMemArc arc(seeds[1].data(), uint32_t(seeds[1].size()));
  std::unique_ptr<cAtom> element(ReadAtom(arc));
  ASSERT_TRUE(element);
  auto *cut = dynamic_cast<cAtomCsg3D *>(element.get());
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->solids.size(), 1u);
  EXPECT_EQ(cut->tools.size(), 2u);
}

} // namespace
