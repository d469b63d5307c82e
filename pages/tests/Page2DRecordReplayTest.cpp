// Replays the 2D page record's fuzz corpus and bounded mutations of it through the fuzz target's body.
#include "FuzzReplay.h"
#include "Page2DRecordCheck.h"
#include "PrinterDouble.h"
#include "cAtomPolyg2D.h"

#include <gtest/gtest.h>

namespace {

// Seeds beyond the script-written records: a page of ours holding a polygon and a printer of ours.
std::vector<mdlt::testing::FuzzInput> Seeds()
{
  RegisterElements2D();
  cGraphPage2D page{cPageSetupDlg::NoDefault{}};
  const cVertex2D v[3] = {{0, 0}, {10, 0}, {5, 8}};
  page.MainList().Append(NewPolyg2D(3, v));
  cPrinterDescription d;
  d.printerName = "Bureau";
  d.formName = "A4";
  d.paperId = 9;
  page.pageSetup.block.devMode = EncodePrinterDescription(d);
  page.pageSetup.block.devNames = EncodePrinterNames("Bureau");
  page.technicalMode = false;
  cMemArc arc;
  page.WritePage(arc);
  return {mdlt::testing::FuzzInput(arc.Data(), arc.Data() + arc.Size())};
}

TEST(Page2DRecordReplay, CorpusAndSeededMutationsReadSafely)
{
  cPrinterDouble printers; // the check installs its own empty printers; this one puts the settings back
  const auto corpus = mdlt::testing::ReadFuzzCorpus(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_pages_fuzz_page2d_record", Seeds());
  ASSERT_GE(corpus.size(), 8u);
  for (const auto &input : corpus)
    pagestest::CheckPage2DRecord(input.data(), input.size());
  mdlt::testing::ForEachSeededMutation(corpus, 2000, 37, [](int, const mdlt::testing::FuzzInput &bytes) {
    pagestest::CheckPage2DRecord(bytes.data(), bytes.size());
  });
}

} // namespace
