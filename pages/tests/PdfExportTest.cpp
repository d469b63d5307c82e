// PDF output: the plug-in loaded by full path only, the choices kept in the settings, the pages
// chosen in tab order, and the device's information, pages and close in order.
#include "PdfExport.h"

#include "PageMainWindowDouble.h"
#include "QtTestFixture.h"
#include "SharedLibrary.h"
#include "cDC.h"
#include "cPageWinBase.h"
#include "cRegistry.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A page that prints its name as a verb of the device.
class cPrintingPage : public cPageWinBase {
public:
  cPrintingPage(int kind, std::string name) : kind(kind), name(std::move(name)) {}
  int GetKind() override { return kind; }
  void PrintTo(cDC *device, bool grid) override
  {
    std::string text = name + (grid ? "+grid" : "");
    device->Command("page", text.data());
  }
  int kind;
  std::string name;
};

class PdfExport : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    const char *names[] = {"N1", "A", "V", "B"};
    const int kinds[] = {kPageKindNote, kPageKind2D, kPageKind3D, kPageKind2D};
    for (int i = 0; i < 4; ++i)
      main.AppendTab(std::make_unique<cPrintingPage>(kinds[i], names[i]), names[i]);
    // The test's own handle on the plug-in keeps it loaded, so its log can be read and cleared.
    ASSERT_TRUE(logLibrary.Open(fs::path(MDLT_TEST_PDF_PLUGIN_DIR) / "Vectrel.so"));
    log = reinterpret_cast<std::string *(*)()>(logLibrary.Symbol("PdfTestLog"))();
    log->clear();
  }
  cPageWinBase &Page(int i) { return *static_cast<cPageWinBase *>(main.PageAt(i)); }

  cPageMainWindowDouble main;
  mdlt::cSharedLibrary logLibrary;
  std::string *log = nullptr;
};

struct cChoiceCase {
  const char *name;
  bool allPages, notePages, grid;
  int commandPage;
  const char *pages; // the "page=" lines expected between the information and the close
};

class PdfPagesTest : public PdfExport, public ::testing::WithParamInterface<cChoiceCase> {};

TEST_P(PdfPagesTest, PrintsTheChosenPagesBetweenTheInformationAndTheClose)
{
  const cChoiceCase &c = GetParam();
  cPdfExportChoices choices;
  choices.allPages = c.allPages;
  choices.notePages = c.notePages;
  choices.grid = c.grid;
  choices.author = "Ann";
  choices.title = "Plan";
  choices.subject = "Lot 3";
  cPdfPlugin plugin(MDLT_TEST_PDF_PLUGIN_DIR);
  ASSERT_TRUE(WritePagesPdf(Page(c.commandPage), plugin, choices));
  EXPECT_EQ(*log, std::string("info_author=Ann\ninfo_title=Plan\ninfo_subject=Lot 3\n") + c.pages + "close\n");
}

INSTANTIATE_TEST_SUITE_P(
    Choices, PdfPagesTest,
    ::testing::Values(cChoiceCase{"thisPage", false, true, false, 2, "page=V\n"},
                      cChoiceCase{"all2DPages", true, false, true, 2, "page=A+grid\npage=B+grid\n"},
                      cChoiceCase{"withNotes", true, true, false, 1, "page=N1\npage=A\npage=B\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PdfExport, LoadsThePluginOnlyByAbsolutePathFromItsFolder)
{
  cPdfExportChoices choices;
  // A relative folder is never searched for, even when the current folder holds the plug-in.
  const fs::path saved = fs::current_path();
  fs::current_path(MDLT_TEST_PDF_PLUGIN_DIR);
  cPdfPlugin relative(".");
  EXPECT_FALSE(WritePagesPdf(Page(1), relative, choices));
  cPdfPlugin bare("");
  EXPECT_FALSE(WritePagesPdf(Page(1), bare, choices));
  fs::current_path(saved);
  cPdfPlugin elsewhere(fs::path(::testing::TempDir()) / "no-plugin-here");
  EXPECT_FALSE(WritePagesPdf(Page(1), elsewhere, choices));
  EXPECT_EQ(*log, "") << "no device was opened";
  const fs::path folder = PluginFolder();
  EXPECT_TRUE(folder.is_absolute());
  EXPECT_EQ(folder.filename(), "modelith");
}

TEST_F(PdfExport, ChoicesGoBackToTheSettingsAsBits)
{
  cPdfExportChoices choices;
  choices.allPages = false;
  choices.grid = true;
  choices.notePages = true;
  choices.author = "Édith";
  choices.subject = "S";
  WritePdfExportChoices(choices);
  uint32_t method = 0;
  ASSERT_TRUE(RegReadBinary("export_pdf_method", &method, sizeof method));
  EXPECT_EQ(method, 6u);
  const cPdfExportChoices read = ReadPdfExportChoices();
  EXPECT_FALSE(read.allPages);
  EXPECT_TRUE(read.grid);
  EXPECT_TRUE(read.notePages);
  EXPECT_EQ(read.author, "Édith");
  EXPECT_EQ(read.title, "");
  EXPECT_EQ(read.subject, "S");
}

} // namespace
