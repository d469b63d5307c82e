// Banded printing of a 2D page: the picture fitted into the print memory, the band grids of both
// methods, the progress text, the copies the dialog takes, and the bands of a real page drawn by
// both methods onto a recording printer page that puts them together.
#include "PrintDialog.h"

#include "DialogDriver.h"
#include "MessageBox.h"
#include "PageDialogs.h"
#include "PrinterDouble.h"
#include "ProgramSettings.h"
#include "TestEnvironment.h"
#include "View2DFixture.h"
#include "cDIBDC.h"
#include "cGlContext.h"
#include "cStockTexture.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace mdlt::win;

constexpr uint64_t kMiB = 1024 * 1024;

TEST(PrintLayout, AnA4SheetAt600DpiIsFittedIntoSixtyFourMegabytes)
{
  const float sheet[2] = {210, 297}, margins[4] = {10, 10, 10, 10};
  const cPrinterMetrics metrics = cPrinterDouble::A4Metrics(0);
  const cPrintLayout l = ComputePrintLayout(sheet, margins, 1.0f, metrics, 64 * kMiB);
  EXPECT_EQ(l.right - l.left, 4488);
  EXPECT_EQ(l.bottom - l.top, 6543);
  EXPECT_EQ(l.width, 3419);
  EXPECT_EQ(l.height, 4984);
  EXPECT_NEAR(l.zoom, 1.31, 0.005);
  EXPECT_EQ(l.left, 236);
  EXPECT_DOUBLE_EQ(l.model[0], 10);
  EXPECT_DOUBLE_EQ(l.model[3], 287);
  // The unprintable border moves the rectangle, and the scale the model window.
  const cPrintLayout half = ComputePrintLayout(sheet, margins, 0.5f, cPrinterDouble::A4Metrics(4), 1024 * kMiB);
  EXPECT_EQ(half.left, 236 - 94);
  EXPECT_DOUBLE_EQ(half.zoom, 1) << "enough memory: printed at the printer's resolution";
  EXPECT_DOUBLE_EQ(half.model[2], 400);
}

TEST(PrintLayout, FitBandToMemoryWorksIn64BitsAndKeepsSidesAboveZero)
{
  // A0 at 1200 dpi: 39732 x 56173 pixels, 6.7 GB in 24 bits, beyond 32 bits; each side is
  // multiplied by the factor of the areas.
  int64_t w = 39732, h = 56173;
  const double zoom = FitBandToMemory(w, h, 64 * kMiB);
  EXPECT_NEAR(zoom, 99.77, 0.01);
  EXPECT_EQ(w, 398);
  EXPECT_EQ(h, 563);
  int64_t thin = 100000, one = 1;
  FitBandToMemory(thin, one, 16);
  EXPECT_GE(one, 1);
  EXPECT_GE(thin, 1);
  int64_t small = 100, smallH = 100;
  EXPECT_DOUBLE_EQ(FitBandToMemory(small, smallH, 27000), 1) << "a factor of 0.9 changes nothing";
  EXPECT_EQ(small, 100);
}

TEST(PrintBands, GridsOfBothMethods)
{
  // The A4 page above: bands of 16 MiB, multiples of 32, the last band at least 80 % of one.
  const cBandGrid a4 = BitmapBandGrid(3419, 4984, 16384, 16384);
  EXPECT_EQ(a4.bandWidth % 32, 0);
  EXPECT_EQ(a4.bandHeight % 32, 0);
  EXPECT_LE(uint64_t(a4.bandWidth) * uint64_t(a4.bandHeight) * 3, 16 * kMiB);
  EXPECT_TRUE(3419 % a4.bandWidth >= a4.bandWidth * 8 / 10 || a4.bandWidth <= 128);
  EXPECT_EQ(a4.columns, 3419 / a4.bandWidth + 1);
  EXPECT_EQ(a4.rows, 4984 / a4.bandHeight + 1);

  struct cCase {
    const char *what;
    cBandGrid grid;
    int64_t bandWidth, bandHeight, columns, rows;
  } cases[] = {
      // The bitmap method always adds a column and a row, even to a page of exactly ten bands.
      {"bitmap, a page of exactly ten bands across", BitmapBandGrid(1280, 40000, 16384, 16384), 128, 4064, 11, 10},
      {"bitmap, a band larger than a small page", BitmapBandGrid(128, 128, 16384, 16384), 160, 160, 1, 1},
      {"bitmap, within the viewport", BitmapBandGrid(100000, 10, 4096, 4096), 4032, 32, 25, 1},
      {"shared, an exact multiple needs no extra column", SharedBandGrid(256, 256, 128, 128), 128, 128, 2, 2},
      {"shared, a remainder adds one", SharedBandGrid(2100, 500, 1024, 1024), 736, 256, 3, 2},
      {"shared, a page smaller than a band", SharedBandGrid(20, 20, 1280, 900), 32, 32, 1, 1},
      // 80 % of 192 is 153.6, rounded to 154: a last band of 153 pixels is too small.
      {"shared, the last band's 80 % rounded", SharedBandGrid(345, 345, 192, 192), 128, 128, 3, 3},
  };
  for (const cCase &c : cases) {
    EXPECT_EQ(c.grid.bandWidth, c.bandWidth) << c.what;
    EXPECT_EQ(c.grid.bandHeight, c.bandHeight) << c.what;
    EXPECT_EQ(c.grid.columns, c.columns) << c.what;
    EXPECT_EQ(c.grid.rows, c.rows) << c.what;
  }
  // Sides that would round down to nothing stay at 32: no division by zero.
  const cBandGrid thin = SharedBandGrid(1, 1, 0, 0);
  EXPECT_EQ(thin.bandWidth, 32);
  EXPECT_EQ(thin.columns, 1);
}

TEST(PrintBands, ProgressTextCountsTheRowsDone)
{
  EXPECT_EQ(BandProgressText(3, 4, 2, 5), " print band 3/4 - 2/5 : ++++----------------");
  EXPECT_EQ(BandProgressText(1, 1, 1, 1), " print band 1/1 - 1/1 : --------------------");
  EXPECT_LE(BandProgressText(100000, 100000, 100000, 100000).size(), 63u);
}

// A printer page that records the calls and puts the bands together into one picture.
struct cPagePictureLog {
  QImage picture;
  std::vector<std::string> calls;
  int bands = 0;
  // The drawing layer's flags while the last band was drawn: printing, into a bitmap.
  bool printing = false, intoBitmap = false;
};
class cPagePicture : public cPrintSurface {
public:
  cPagePicture(int w, int h, cPagePictureLog &log) : picture(w, h, QImage::Format_RGB32), log(log) { picture.fill(Qt::white); }
  ~cPagePicture() override
  {
    log.picture = picture;
    log.calls = calls;
    log.bands = bands;
  }
  bool StartDoc(const std::string &name) override
  {
    calls.push_back("doc " + name);
    return painter.begin(&picture);
  }
  bool StartPage() override
  {
    calls.push_back("page");
    return true;
  }
  void Frame(int64_t, int64_t, int64_t, int64_t, int pen) override { calls.push_back("frame " + std::to_string(pen)); }
  void Clip(int64_t l, int64_t t, int64_t r, int64_t b) override
  {
    calls.push_back("clip");
    painter.setClipRect(QRect(int(l), int(t), int(r - l), int(b - t)));
  }
  void DrawBand(double x, double y, double zoom, const cDIBDC &band) override
  {
    ++bands;
    log.printing = ProgramSettings().printing && PrintingActive == 1;
    log.intoBitmap = DrawingIntoBitmap;
    const QImage rows(band.Pixels(), band.Width(), band.Height(), band.Stride(), QImage::Format_BGR888);
    painter.drawImage(QRectF(x, y, band.Width() * zoom, band.Height() * zoom), rows.mirrored(false, true));
  }
  void EndPage() override { calls.push_back("end page"); }
  bool EndDoc() override
  {
    calls.push_back("end doc");
    return painter.end();
  }
  QImage picture;
  cPagePictureLog &log;
  QPainter painter;
  std::vector<std::string> calls;
  int bands = 0;
};

class Printing : public view2d_testing::View2D {
protected:
  void SetUp() override
  {
    View2D::SetUp();
    // A4 with 10 mm margins on a 60 dpi printer: 448 x 654 printable pixels.
    cPrinterMetrics m = cPrinterDouble::A4Metrics(0);
    m.logPixelsX = m.logPixelsY = 60;
    printers.printers["Test"] = m;
    cPageSetupDlg &setup = view.pageSetup;
    setup.block.flags = kPsdInHundredthsOfMillimeters;
    setup.block.paperSize[0] = 21000;
    setup.block.paperSize[1] = 29700;
    for (int32_t &margin : setup.block.margins)
      margin = 1000;
    cPrinterDescription d;
    d.printerName = "Test";
    d.paperId = 9;
    setup.block.devMode = EncodePrinterDescription(d);
    setup.block.devNames = EncodePrinterNames("Test");
    setup.scaleNumerator10 = 1;
    setup.scaleDenominator = 1; // a paper millimetre per model unit
    view.UpdateSheetFromPageSetup();
    previousSurfaces = SetPrintSurfaceFactory([this](const cPrinterContext &context, int copies, const std::string &) {
      askedCopies = copies;
      askedPrinter = context.description.printerName;
      ++opened;
      return std::make_unique<cPagePicture>(448 + 236, 654 + 236, printed);
    });
    previousShared = SetSharedPrintContext([this](int w, int h) {
      if (!shared || shared->Width() != w || shared->Height() != h)
        shared = CreateBitmapGlContext(w, h);
      return shared && shared->MakeCurrent();
    });
  }
  void TearDown() override
  {
    SetPrintSurfaceFactory(previousSurfaces);
    SetSharedPrintContext(previousShared);
    shared.reset();
    View2D::TearDown();
  }
  QImage Print(bool bitmap)
  {
    cPrintDlg dialog(view);
    dialog.copies = 2;
    EXPECT_TRUE(bitmap ? dialog.PrintWithBitmapContext() : dialog.PrintWithSharedContext());
    EXPECT_EQ(dialog.lastStatus, " OK");
    EXPECT_EQ(printed.bands, dialog.lastGrid.columns * dialog.lastGrid.rows);
    grid = dialog.lastGrid;
    return printed.picture;
  }
  // The "PDF" printer (the test printer's page) chosen, printing through Qt's PDF engine (TearDown
  // puts the test's factory back).
  void UseQtPdfPrinter()
  {
    printers.printers[kPdfPrinterName] = printers.printers["Test"];
    cPrinterDescription d;
    d.printerName = kPdfPrinterName;
    d.paperId = 9;
    view.pageSetup.block.devMode = EncodePrinterDescription(d);
    view.pageSetup.block.devNames = EncodePrinterNames(kPdfPrinterName);
    SetPrintSurfaceFactory({});
  }
  // Drawn on: the square comes out black as an outline or grey when filled (the style in force).
  static bool Dark(const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 200; }

  cPrinterDouble printers;
  cPrintSurfaceFactory previousSurfaces;
  cSharedPrintContext previousShared;
  std::unique_ptr<mdlt::cGlRenderContext> shared;
  cPagePictureLog printed;
  int opened = 0;
  int askedCopies = 0;
  std::string askedPrinter;
  cBandGrid grid;
};

TEST_F(Printing, BothMethodsPrintTheSamePageBandByBand)
{
  // A square from (50, 50) to (100, 100) model units, at a millimetre a unit: 50 to 100 mm from
  // the paper's lower-left corner.
  Add(view2d_testing::Square(50, 50, 50));
  const QImage bitmap = Print(true);
  EXPECT_EQ(askedCopies, 2);
  EXPECT_EQ(askedPrinter, "Test");
  EXPECT_EQ(printed.calls.front().rfind("doc", 0), 0u);
  EXPECT_EQ(printed.calls.back(), "end doc");
  EXPECT_EQ(grid.columns, 1) << "one band of 544 x 800 covers the 448 x 654 pixels";
  // 60 dpi: 2.3622 pixels a millimetre; the paper's x = 50 mm is device x 118 - the printable
  // corner's offset (0) and y = 297 - 50 mm from the top.
  const double px = 60 * 0.03937008;
  const int left = int(50 * px), right = int(100 * px), top = int((297 - 100) * px), bottom = int((297 - 50) * px);
  int outline = 0;
  for (int x = left - 2; x <= right + 2; ++x)
    outline += Dark(bitmap, x, top) || Dark(bitmap, x, top + 1) || Dark(bitmap, x, top - 1);
  EXPECT_GT(outline, (right - left) * 8 / 10) << "the square's top edge";
  EXPECT_FALSE(Dark(bitmap, left - 20, bottom + 20));
  EXPECT_FALSE(Dark(bitmap, 300, 200)) << "white away from the drawing";

  const QImage sharedPicture = Print(false);
  int differing = 0, dark = 0;
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x) {
      dark += Dark(bitmap, x, y);
      differing += Dark(bitmap, x, y) != Dark(sharedPicture, x, y);
    }
  EXPECT_GT(dark, 0);
  EXPECT_LE(differing, dark / 10 + 4) << "the shared context prints the same page";
}

// While the bands are drawn the drawing layer knows it prints (print line widths, no sheet) and,
// for the bitmap method, that it draws into a bitmap context; both flags fall back afterwards.
TEST_F(Printing, TheDrawingLayerKnowsItPrintsWhileTheBandsAreDrawn)
{
  Add(view2d_testing::Square(50, 50, 50));
  for (bool bitmap : {true, false}) {
    printed = {};
    Print(bitmap);
    EXPECT_TRUE(printed.printing) << bitmap;
    EXPECT_EQ(printed.intoBitmap, bitmap);
    EXPECT_FALSE(ProgramSettings().printing);
    EXPECT_EQ(PrintingActive, 0);
    EXPECT_FALSE(DrawingIntoBitmap);
  }
}

// The dialog's "Imprimer" prints by the method the settings chose ("TUNE_PRINT_METHOD", as the
// program read it): the bitmap context when it is on, the shared context when it is off.
TEST_F(Printing, TheDialogPrintsByTheMethodTheSettingsChose)
{
  EnsurePagesResources();
  Add(view2d_testing::Square(50, 50, 50));
  const bool saved = ProgramSettings().printWithGenericGL;
  for (bool generic : {false, true}) {
    ProgramSettings().printWithGenericGL = generic;
    printed = {};
    const int openedBefore = opened;
    cPrintDlg dialog(view);
    mdlt::testing::WhenDialogShows([&](HWND h) { mdlt::testing::Press(h, IDOK); });
    EXPECT_EQ(dialog.DoModal(kPrintDialog, nullptr), 1) << generic;
    EXPECT_EQ(opened, openedBefore + 1) << generic;
    EXPECT_GT(printed.bands, 0) << generic;
    EXPECT_EQ(printed.intoBitmap, generic) << "drawn by the bitmap context only when the setting is on";
    EXPECT_EQ(bool(shared), !generic) << "the shared context used only when the setting is off";
    shared.reset();
  }
  ProgramSettings().printWithGenericGL = saved;
}

// The "PDF" printer's file read back by pdftoppm at the printer's resolution against the page as
// drawn off-screen at that scale: the same picture (mean difference at most 3 %) with its lines
// where they belong (every dark pixel of either within 2 pixels of one of the other).
TEST_F(Printing, ThePdfPrinterWritesThePageAsItIsDrawnOffScreen)
{
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftoppm (poppler-utils) is missing";
  Add(view2d_testing::Square(50, 50, 50));
  Add(view2d_testing::Square(120, 180, 40));
  const QImage offscreen = Print(true).convertToFormat(QImage::Format_Grayscale8);

  UseQtPdfPrinter();
  const std::filesystem::path dir = mdlt::testing::MakeTempDir("print-pdf");
  cPrintDlg dialog(view);
  dialog.pdfPath = (dir / "page.pdf").string();
  ASSERT_TRUE(dialog.PrintWithBitmapContext());
  const std::string command = "pdftoppm -r 60 -gray -png -singlefile '" + dialog.pdfPath + "' '" + (dir / "paper").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const QImage paper = QImage(QString::fromStdString((dir / "paper.png").string())).convertToFormat(QImage::Format_Grayscale8);
  ASSERT_FALSE(paper.isNull());
  EXPECT_NEAR(paper.width(), 496, 1) << "A4 at 60 dpi";
  EXPECT_NEAR(paper.height(), 702, 1);

  const int w = std::min(paper.width(), offscreen.width()), h = std::min(paper.height(), offscreen.height());
  const auto grey = [](const QImage &image, int x, int y) { return int(image.constScanLine(y)[x]); };
  const auto dark = [&](const QImage &image, int x, int y) { return grey(image, x, y) < 160; };
  double difference = 0;
  int darkPixels = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      difference += std::abs(grey(paper, x, y) - grey(offscreen, x, y));
      darkPixels += dark(offscreen, x, y);
    }
  EXPECT_LE(difference / (255.0 * w * h), 0.03);
  ASSERT_GT(darkPixels, 400) << "the squares' outlines";
  const auto near = [&](const QImage &image, int x, int y) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h && dark(image, x + dx, y + dy))
          return true;
    return false;
  };
  int strayPaper = 0, strayOffscreen = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      strayPaper += dark(paper, x, y) && !near(offscreen, x, y);
      strayOffscreen += dark(offscreen, x, y) && !near(paper, x, y);
    }
  EXPECT_EQ(strayPaper, 0) << "dark on paper, nothing near it off-screen";
  EXPECT_EQ(strayOffscreen, 0) << "dark off-screen, nothing near it on paper";
}

// A print that cannot be written says so and answers no success: the "PDF" printer's file in a
// folder that does not exist (Qt's PDF engine cannot open it), then a printer that takes every
// band but cannot finish the document.
TEST_F(Printing, APrintThatCannotBeWrittenIsReportedAsAFailure)
{
  EnsurePagesResources();
  Add(view2d_testing::Square(50, 50, 50));
  std::vector<std::string> boxes;
  mdlt::cScopedMessageBoxPresenter presenter{[&](const mdlt::cMessageBoxRequest &r) {
    // The box lets the page repaint: the print's state must be gone by then.
    boxes.push_back(r.caption + (PrintingActive ? " (while printing)" : ""));
    return mdlt::IDOK;
  }};

  const std::vector<uint8_t> testPrinter = view.pageSetup.block.devMode, testNames = view.pageSetup.block.devNames;
  UseQtPdfPrinter();
  const std::filesystem::path dir = mdlt::testing::MakeTempDir("print-pdf-unwritable");
  {
    cPrintDlg dialog(view);
    dialog.pdfPath = (dir / "no such folder" / "page.pdf").string();
    EXPECT_FALSE(dialog.PrintWithBitmapContext());
    EXPECT_EQ(boxes, std::vector<std::string>{"Erreur"}) << "the unopened file is said";
    EXPECT_EQ(dialog.lastStatus, " OK");
    EXPECT_FALSE(std::filesystem::exists(dialog.pdfPath));
  }

  struct cUnfinished : cPagePicture {
    using cPagePicture::cPagePicture;
    bool EndDoc() override
    {
      cPagePicture::EndDoc();
      return false;
    }
  };
  view.pageSetup.block.devMode = testPrinter;
  view.pageSetup.block.devNames = testNames;
  SetPrintSurfaceFactory([this](const cPrinterContext &, int, const std::string &) {
    return std::make_unique<cUnfinished>(448 + 236, 654 + 236, printed);
  });
  boxes.clear();
  {
    cPrintDlg dialog(view);
    EXPECT_FALSE(dialog.PrintWithBitmapContext());
    EXPECT_EQ(boxes, std::vector<std::string>{"Erreur"}) << "the unfinished document is said";
    EXPECT_EQ(dialog.lastStatus, " OK");
  }
  EXPECT_GT(printed.bands, 0) << "the failure came at the document's end, after its bands";
  ASSERT_FALSE(printed.calls.empty());
  EXPECT_EQ(printed.calls.back(), "end doc");
}

TEST_F(Printing, TheDialogTakesOneToAHundredCopies)
{
  EnsurePagesResources();
  std::vector<std::string> boxes;
  mdlt::cScopedMessageBoxPresenter presenter{[&](const mdlt::cMessageBoxRequest &r) {
    boxes.push_back(r.caption);
    return mdlt::IDOK;
  }};
  // 101: "Erreur", the field back to 1, the dialog stays; 0: the dialog ends without printing.
  cPrintDlg dialog(view);
  std::string afterError;
  mdlt::testing::WhenDialogShows([&](HWND h) {
    SetDlgItemText(h, kIdPrintCopies, "101");
    mdlt::testing::Press(h, IDOK);
    afterError = GetWindowTextString(GetDlgItem(h, kIdPrintCopies));
    SetDlgItemText(h, kIdPrintCopies, "0");
    mdlt::testing::Press(h, IDOK);
  });
  EXPECT_EQ(dialog.DoModal(kPrintDialog, nullptr), 2);
  EXPECT_EQ(boxes, std::vector<std::string>{"Erreur"});
  EXPECT_EQ(afterError, "1");
  EXPECT_EQ(opened, 0) << "nothing printed";
}

} // namespace
