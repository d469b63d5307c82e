// Project files read through the real page readers, as the studio reads them: the fuzz corpus
// replayed, cut projects, and the time per page and per element kept flat as the files grow.
#include "../fuzz/ProjectReadCheck.h"

#include "FuzzReplay.h"
#include "GrowthCheck.h"
#include "MessageBox.h"
#include "ProjectFile.h"
#include "StudioStart.h"
#include "TestEnvironment.h"
#include "UserMessages.h"
#include "cAtomList.h"
#include "cFontTable.h"
#include "cLogFont.h"
#include "cMemArc.h"
#include "cPageLists.h"
#include "cPageWin.h"
#include "cStockTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The studio's wiring (the real page readers), a scratch texture folder and quiet boxes, for one
// test; the texture folder comes back after it.
class ProjectReadTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    WireStudioServices();
    previousFolder = TextureFolder();
    SetTextureFolder(mdlt::testing::MakeTempDir("project-read-textures").string());
    previousErrors = SetErrorBoxHandler([](std::string_view, std::string_view) {});
  }
  void TearDown() override
  {
    SetErrorBoxHandler(previousErrors);
    SetTextureFolder(previousFolder);
    ClearTextureTable();
    cFontTable::Clear();
  }
  mdlt::cScopedMessageBoxPresenter presenter{
      [](const mdlt::cMessageBoxRequest &request) { return mdlt::MessageBoxDefaultAnswer(request.style); }};
  std::string previousFolder;
  ErrorBoxHandler previousErrors;
};

// A project as the studio writes it: header, `fonts` font records, the pages (kind and name, then
// the record the real page writes, holding `elements` empty groups on its main list), the texture
// flag with an empty texture block, the trailer.
std::vector<uint8_t> Project(const std::vector<int> &kinds, int fonts = 1, int elements = 0)
{
  cMemArc arc;
  arc.WriteValue(kProjectMagic);
  arc.WriteValue(kProjectVersion);
  arc.WriteValue<int32_t>(int32_t(kinds.size()));
  arc.WriteValue<int32_t>(0);
  arc.WriteValue<int32_t>(fonts);
  for (int i = 0; i < fonts; ++i) {
    cLogFont font;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "Face %d", i);
    font.Save(arc);
  }
  int n = 0;
  for (int kind : kinds) {
    arc.WriteValue<int32_t>(kind);
    arc.WriteString("Page " + std::to_string(++n));
    std::unique_ptr<cPageWin> page = MakePage(kind);
    if (auto *lists = dynamic_cast<cPageLists *>(page.get()))
      for (int e = 0; e < elements; ++e)
        lists->MainList().Append(new cAtomList());
    EXPECT_TRUE(page->WritePage(arc)) << kind;
  }
  arc.WriteValue<uint8_t>(1);
  arc.WriteValue<int32_t>(100); // the texture block's version, no texture, its end
  arc.WriteValue<uint8_t>(0);
  arc.WriteValue<int32_t>(0);
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

// Replays the fuzz target's corpus (written from these seeds with MDLT_WRITE_FUZZ_SEEDS=1), plus
// every cut of the seeds: each reads to a clean end.
TEST_F(ProjectReadTest, FuzzCorpusAndCutProjectsReadCleanly)
{
  const std::vector<mdlt::testing::FuzzInput> seeds = {Project({3, 3}, 2, 2), Project({3}), Project({})};
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      fs::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_app_fuzz_project", seeds);
  ASSERT_FALSE(corpus.empty());
  for (const auto &input : corpus)
    apptest::CheckProjectRead(input.data(), input.size());
  for (const auto &seed : seeds)
    for (size_t cut = 0; cut < seed.size(); cut += 29)
      apptest::CheckProjectRead(seed.data(), cut);
  // The seeds themselves read whole through the real readers.
  for (const auto &seed : seeds) {
    cMemArc arc(seed.data(), uint32_t(seed.size()));
    cAtomList group;
    EXPECT_TRUE(ReadDocumentElements(arc, group, false));
  }
}

// Growth checks: the time per page read (50 to 500 pages) and per element read from a page (500
// to 5,000 elements) stays flat. The files are made before the times are taken.
TEST_F(ProjectReadTest, TimePerPageAndPerElementStaysFlatAsProjectsGrow)
{
  std::map<std::pair<int, int>, std::vector<uint8_t>> made;
  for (const auto &[pages, elements] : {std::pair{50, 0}, {500, 0}, {1, 500}, {1, 5000}})
    made[{pages, elements}] = Project(std::vector<int>(size_t(pages), 3), 1, elements);
  const auto read = [&made](int pages, int elements) {
    const std::vector<uint8_t> &bytes = made.at({pages, elements});
    cMemArc arc(bytes.data(), uint32_t(bytes.size()));
    cAtomList group;
    ASSERT_TRUE(ReadDocumentElements(arc, group, false));
  };
  const double perPage = mdlt::testing::GrowthOfTimePerItem([&](int count) { read(count, 0); }, 50, 500);
  EXPECT_LT(perPage, mdlt::testing::kMaxGrowthOfTimePerItem) << "pages";
  const double perElement = mdlt::testing::GrowthOfTimePerItem([&](int count) { read(1, count); }, 500, 5000);
  EXPECT_LT(perElement, mdlt::testing::kMaxGrowthOfTimePerItem) << "elements";
}

} // namespace
