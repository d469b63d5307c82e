// The studio's PDF device (the Vectrel plug-in of the build folder) through the drawing-device
// calls the pages make, its file read back by poppler (pdfinfo, pdftotext, pdftoppm): pages of the
// paper sizes given, the document's title, filled shapes where the millimetres put them, texts.
#include "PdfExport.h"

#include "LogFont.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"
#include "cDC.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <cstdio>
#include <tuple>

namespace fs = std::filesystem;

namespace {

class PdfDevice : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    if (std::system("pdftoppm -v >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "pdftoppm (poppler-utils) is missing";
    setenv("MODELITH_PDF_VIEWER", "", 1); // no viewer is shown
    dir = mdlt::testing::MakeTempDir("pdf-device");
  }
  static std::string Output(const std::string &command)
  {
    std::string text;
    if (FILE *pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
      pclose(pipe);
    }
    return text;
  }
  // Page `page` at one pixel a millimetre.
  QImage Picture(const fs::path &pdf, int page) const
  {
    const std::string base = (dir / ("page" + std::to_string(page))).string();
    const std::string command = "pdftoppm -r 25.4 -png -singlefile -f " + std::to_string(page) + " -l " +
                                std::to_string(page) + " '" + pdf.string() + "' '" + base + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return QImage(QString::fromStdString(base + ".png"));
  }
  static void Square(cDC &device, float x, float y, float side)
  {
    device.Begin(9);
    device.Vertex(x, y, 0);
    device.Vertex(x + side, y, 0);
    device.Vertex(x + side, y + side, 0);
    device.Vertex(x, y + side, 0);
    device.End();
  }
  fs::path dir;
};

TEST_F(PdfDevice, PagesOfTheirPaperWithShapesAtTheirMillimetresAndTexts)
{
  cPdfPlugin plugin(MDLT_PDF_DEVICE_DIR);
  cDC *device = plugin.OpenDevice();
  ASSERT_NE(device, nullptr) << "no Vectrel.so in " << MDLT_PDF_DEVICE_DIR;
  ASSERT_EQ(device->IsValid(), 1);
  const fs::path pdf = dir / "2D2PDF.PDF";
  std::string title = "Plan du lot", author = "Ann";
  device->Command("info_title", title.data());
  device->Command("info_author", author.data());
  const int32_t margins[4] = {10, 10, 10, 10};
  // Page 1, A4 upright: a red square 20 mm wide whose lower left corner is 30 mm from the left
  // and 40 mm from the bottom, drawn through a matrix that moves it there, and a text.
  device->SetScale(210, 297, 1, margins, 0, pdf.c_str());
  device->SetLineColor(0x0000FF);
  device->SetFillColor(0x0000FF);
  device->SetFillStyle(0);
  device->LoadIdentity();
  device->PushMatrix();
  const cMatrix2Df move{1, 0, 0, 1, 30, 40};
  device->MultMatrix2D(&move);
  Square(*device, 0, 0, 20);
  device->PopMatrix();
  LOGFONTA font{};
  std::strcpy(font.lfFaceName, "DejaVu Sans");
  font.lfHeight = 12;
  device->SetFont(&font);
  device->SetLineColor(0);
  device->PushMatrix();
  const cMatrix2Df at{1, 0, 0, 1, 20, 200};
  device->MultMatrix2D(&at);
  const float extent[3] = {60, 8, 0};
  device->Text("Cuisine \xE9t\xE9", 0, extent); // Windows-1252
  device->PopMatrix();
  // Page 2, A4 across: a green square 40 mm wide at (200, 100).
  device->SetScale(297, 210, 1, margins, 0, pdf.c_str());
  device->SetFillColor(0x00C000);
  Square(*device, 200, 100, 40);
  device->Close(); // finishes the file and frees the device

  const std::string info = Output("pdfinfo -f 1 -l 2 '" + pdf.string() + "' 2>&1");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Plan du lot"), std::string::npos) << info;
  // The paper in points (1/72 inch), within the point the writer rounds to.
  for (const auto &[page, width, height] : {std::tuple{1, 210.0, 297.0}, std::tuple{2, 297.0, 210.0}}) {
    const size_t at = info.find("Page    " + std::to_string(page) + " size:");
    ASSERT_NE(at, std::string::npos) << info;
    double w = 0, h = 0;
    ASSERT_EQ(std::sscanf(info.c_str() + at + 15, "%lf x %lf", &w, &h), 2) << info;
    EXPECT_NEAR(w, width * 72 / 25.4, 1.0) << "page " << page;
    EXPECT_NEAR(h, height * 72 / 25.4, 1.0) << "page " << page;
  }
  EXPECT_NE(Output("pdftotext -f 1 -l 1 '" + pdf.string() + "' - 2>&1").find("Cuisine été"), std::string::npos);

  const QImage first = Picture(pdf, 1);
  // A millimetre a pixel, rows counted from the top (the last may be one more: points rounded up).
  ASSERT_NEAR(first.width(), 210, 1);
  ASSERT_NEAR(first.height(), 297, 1);
  // The square spans x 30..50 and, from the top, rows 297-60..297-40.
  EXPECT_EQ(QColor(first.pixel(40, 297 - 50)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(first.pixel(25, 297 - 50)), QColor(255, 255, 255));
  EXPECT_EQ(QColor(first.pixel(40, 297 - 35)), QColor(255, 255, 255));
  EXPECT_EQ(QColor(first.pixel(40, 297 - 65)), QColor(255, 255, 255));
  const QImage second = Picture(pdf, 2);
  ASSERT_NEAR(second.width(), 297, 1);
  ASSERT_NEAR(second.height(), 210, 1);
  EXPECT_EQ(QColor(second.pixel(220, 210 - 120)), QColor(0, 192, 0));
  EXPECT_EQ(QColor(second.pixel(190, 210 - 120)), QColor(255, 255, 255));
}

// A file that cannot be written (its folder is missing) draws nothing and closes cleanly.
TEST_F(PdfDevice, AnUnwritableFileLeavesNothing)
{
  cPdfPlugin plugin(MDLT_PDF_DEVICE_DIR);
  cDC *device = plugin.OpenDevice();
  ASSERT_NE(device, nullptr);
  const fs::path pdf = dir / "missing" / "out.pdf";
  device->SetScale(210, 297, 1, nullptr, 0, pdf.c_str());
  Square(*device, 10, 10, 10);
  device->Close();
  EXPECT_FALSE(fs::exists(pdf));
}

} // namespace
