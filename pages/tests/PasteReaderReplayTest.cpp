// Replays the paste reader's fuzz corpus and bounded mutations of its seeds (blocks of 3D
// elements, of a group, of 2D elements, and a mixed block) through the fuzz target's own body.
#include "FuzzReplay.h"
#include "ListFixtures.h"
#include "PasteBlockCheck.h"

#include <gtest/gtest.h>

namespace {

using mdlt::testing::FuzzInput;

FuzzInput BlockOf(cAtomList &list, float x)
{
  for (cAtom *c = list.First(); c; c = c->next)
    c->Select(true);
  std::vector<uint8_t> block;
  EXPECT_TRUE(clip::WriteClipboardBlock({x, 2 * x, 0, x > 0 ? 1 : 0}, list, block));
  return block;
}

std::vector<FuzzInput> Seeds()
{
  RegisterElements3D();
  RegisterElements2D();
  std::vector<FuzzInput> seeds;
  cAtomList boxes, grouped, flat, mixed;
  pagetest::Fill(boxes, "A B");
  seeds.push_back(BlockOf(boxes, 1));
  pagetest::Fill(grouped, "A (B (C D)) E");
  seeds.push_back(BlockOf(grouped, -3));
  flat.Append(ScriptNewText2D("texte", std::nullopt));
  flat.Append(ScriptNewPolyg2D({{0, 0, 0, 0}, {4, 0, 0, 0}, {4, 3, 0, 0}}));
  flat.Append(ScriptNewLine2D({{0, 0, 0, 0}, {1, 1, 0, 0}}, 3));
  seeds.push_back(BlockOf(flat, 0));
  pagetest::Fill(mixed, "A");
  mixed.Append(ScriptNewText2D("2D", std::nullopt));
  pagetest::Fill(mixed, "B");
  seeds.push_back(BlockOf(mixed, 5));
  return seeds;
}

} // namespace

TEST(PasteReaderReplay, CorpusAndSeededMutationsReadSafely)
{
  const std::vector<FuzzInput> seeds = Seeds();
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_pages_fuzz_paste_block", seeds);
  EXPECT_FALSE(corpus.empty());
  for (const FuzzInput &input : corpus)
    pastecheck::CheckPasteBlock(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(
      seeds, 2000, 20, [](int, const FuzzInput &bytes) { pastecheck::CheckPasteBlock(bytes.data(), bytes.size()); });
}
