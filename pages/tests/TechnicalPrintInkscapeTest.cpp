// A technical print through the metafile device, as an independent program shows it: Inkscape
// converts the metafile to a picture, in which the outline of a polygon that a later polygon
// covers shows as a dark dashed line across the later polygon's fill; a plain print hides it.
#include "ChildProcess.h"
#include "Elements2D.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"
#include "WinGdi.h"
#include "cAtom2D.h"
#include "cAtomPolyg2D.h"
#include "cGraphPage2D.h"
#include "cMetafileDC.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> PrintToMetafile(cGraphPage2D &page)
{
  cMetafileDC device;
  device.SetScale(0, 0, 1, nullptr, 0, nullptr);
  device.Command("handle", nullptr);
  page.PrintTo(&device, false);
  auto metafile = reinterpret_cast<mdlt::win::HENHMETAFILE>(device.Command("copy", nullptr));
  std::vector<uint8_t> bytes = mdlt::win::EnhMetaFileBytes(metafile);
  mdlt::win::DeleteEnhMetaFile(metafile);
  return bytes;
}

QImage ThroughInkscape(const std::vector<uint8_t> &bytes, const fs::path &emf)
{
  std::ofstream(emf, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  mdlt::ChildProcessOptions options;
  options.arguments = {"inkscape", "--export-type=png", "--export-width=480", "--export-background=white",
                       "--export-background-opacity=1", emf.string()};
  options.input = mdlt::ChildStream::Null;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  std::string why, output, errors;
  if (!child.Start(options, &why)) {
    ADD_FAILURE() << "inkscape (tools/deps.sh installs it): " << why;
    return {};
  }
  EXPECT_TRUE(child.Communicate("", &output, &errors, 120000)) << "inkscape did not finish";
  EXPECT_EQ(child.ExitCode(), 0) << errors;
  fs::path png = emf;
  png.replace_extension(".png");
  return QImage(QString::fromStdString(png.string()));
}

// Dark pixels in a band of the picture given in fractions of its width and height.
int DarkPixels(const QImage &image, double x0, double x1, double y0, double y1)
{
  int dark = 0;
  for (int y = int(y0 * image.height()); y < int(y1 * image.height()); ++y)
    for (int x = int(x0 * image.width()); x < int(x1 * image.width()); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90)
        ++dark;
    }
  return dark;
}

class TechnicalPrintInkscape : public mdlt::testing::QtTestFixture {};

TEST_F(TechnicalPrintInkscape, CoveredOutlineShowsDashedWhereTheLaterPolygonLiesOverIt)
{
  RegisterElements2D();
  const c2DStyle saved = Current2DStyle;
  Current2DStyle.lineColor.r = Current2DStyle.lineColor.g = Current2DStyle.lineColor.b = 200;
  Current2DStyle.fillColor.r = 170, Current2DStyle.fillColor.g = 215, Current2DStyle.fillColor.b = 170;
  Current2DStyle.lineStyle = 0;
  Current2DStyle.fillStyle = 0;
  cGraphPage2D page{cPageSetupDlg::NoDefault{}};
  page.view.scale = 1;
  // Two squares of 10 mm; the second, drawn later, lies over the first one's upper right quarter.
  const cVertex2D first[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
  const cVertex2D second[4] = {{500, 500}, {1500, 500}, {1500, 1500}, {500, 1500}};
  page.MainList().Append(NewPolyg2D(4, first));
  page.MainList().Append(NewPolyg2D(4, second));
  Current2DStyle = saved;

  const fs::path folder = mdlt::testing::TestRoot() / "technical_print";
  fs::create_directories(folder);
  page.technicalMode = false;
  const QImage plain = ThroughInkscape(PrintToMetafile(page), folder / "plain.emf");
  page.technicalMode = true;
  const QImage technical = ThroughInkscape(PrintToMetafile(page), folder / "technical.emf");
  ASSERT_FALSE(plain.isNull());
  ASSERT_FALSE(technical.isNull());
  ASSERT_EQ(plain.size(), technical.size());

  // The first square's right edge inside the second square: x = 1000 of 0..1500, the middle of its
  // covered length (y 600..900, either way up).
  const double x0 = 960.0 / 1500, x1 = 1040.0 / 1500, y0 = 620.0 / 1500, y1 = 880.0 / 1500;
  const int hidden = DarkPixels(plain, x0, x1, y0, y1);
  const int shown = DarkPixels(technical, x0, x1, y0, y1);
  EXPECT_EQ(hidden, 0) << "the plain print hides the covered outline under the fill";
  EXPECT_GT(shown, 20) << "the technical print shows it";
  // Dashed: along the edge, dark runs alternate with light ones.
  int column = -1, best = 0;
  for (int x = int(x0 * technical.width()); x < int(x1 * technical.width()); ++x) {
    const int n = DarkPixels(technical, double(x) / technical.width(), double(x + 1) / technical.width(), y0, y1);
    if (n > best)
      best = n, column = x;
  }
  ASSERT_GE(column, 0);
  int changes = 0;
  bool wasDark = false;
  for (int y = int(y0 * technical.height()); y < int(y1 * technical.height()); ++y) {
    bool dark = false;
    for (int dx = -1; dx <= 1; ++dx) {
      const QRgb p = technical.pixel(std::clamp(column + dx, 0, technical.width() - 1), y);
      dark = dark || (qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90);
    }
    if (y > int(y0 * technical.height()) && dark != wasDark)
      ++changes;
    wasDark = dark;
  }
  // The dashes are long at this size (a gap of about 2.5 mm between dashes of 4 mm): a solid line
  // gives no change, a gap at least two.
  EXPECT_GE(changes, 2) << "a dashed line, not a solid one";
  // Away from the covered edges the two prints are the same picture.
  EXPECT_EQ(DarkPixels(plain, 0.05, 0.3, 0.05, 0.95), DarkPixels(technical, 0.05, 0.3, 0.05, 0.95));
}

} // namespace
