// One drawing through three renderings compared at low resolution: the metafile read back by an
// independent program (Inkscape converts it to PNG), the same device calls painted by the window
// layer on a picture, and the OpenGL device.
#include "ChildProcess.h"
#include "DeviceFixtureDrawing.h"
#include "GlTestFixture.h"
#include "MetafileTestSupport.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"
#include "cGL2DDC.h"

#include <QImage>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace mdlt::win;

// The model area in 0.01 mm: 120 x 60 mm from the origin, y upwards.
struct cArea {
  int left = 0, top = 6000, right = 12000, bottom = 0;
};

// The device calls painted on a white picture of `width` x `height` showing `area`.
QImage PaintOnPicture(const cArea &area, int width, int height, mdlt::testing::cFixtureParts parts)
{
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  SelectObject(dc, bitmap);
  const RECT all{0, 0, width, height};
  FillRect(dc, &all, GetStockBrush(WHITE_BRUSH));
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, area.left, area.top, nullptr);
  SetWindowExtEx(dc, area.right - area.left, area.bottom - area.top, nullptr);
  SetViewportExtEx(dc, width, height, nullptr);
  cMetafileDC device;
  device.SetScale(0, 0, 100, nullptr, 0, nullptr);
  device.UseContext(dc);
  mdlt::testing::DrawDeviceFixture(device, parts);
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const COLORREF c = GetBitmapPixel(bitmap, x, y);
      image.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
  DeleteDC(dc);
  DeleteObject(bitmap);
  return image;
}

// How far two pictures are apart once brought to the same small size by averaging: the mean
// absolute difference per channel (0..255) over cells of 1.25 mm, and the largest over cells of 4 mm.
struct cDifference {
  double mean = 0, worstCell = 0;
};

double CellDifference(QRgb p, QRgb q)
{
  return (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))) / 3.0;
}

QImage Cells(const QImage &image, int width, int height)
{
  return image.convertToFormat(QImage::Format_RGB32).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

cDifference Compare(const QImage &a, const QImage &b)
{
  cDifference d;
  const QImage fa = Cells(a, 96, 48), fb = Cells(b, 96, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 96; ++x)
      d.mean += CellDifference(fa.pixel(x, y), fb.pixel(x, y)) / (96 * 48);
  const QImage ca = Cells(a, 30, 15), cb = Cells(b, 30, 15);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 30; ++x)
      d.worstCell = std::max(d.worstCell, CellDifference(ca.pixel(x, y), cb.pixel(x, y)));
  return d;
}

// The tolerances. What differs between faithful renderings is anti-aliasing, the phase and weight
// of hatch lines, glyph shapes and the smoothing of stretched pictures: measured here at a mean of
// about 5 and cells of at most 60. A missing part moves a 4 mm cell by more than 90 (the text 112,
// the pictures 170, the hatches 106), a missing polygon the mean by more than 10. The OpenGL
// device draws lines a tenth of a pixel per width step where the metafile's pens are 0.4 mm and
// more, which the same tolerances absorb.
constexpr double kMeanTolerance = 7, kCellTolerance = 85;

// Compares two renderings within the tolerances; on failure keeps both beside the test program.
void ExpectAlike(const QImage &a, const char *nameA, const QImage &b, const char *nameB)
{
  const cDifference d = Compare(a, b);
  EXPECT_LT(d.mean, kMeanTolerance) << nameA << " against " << nameB;
  EXPECT_LT(d.worstCell, kCellTolerance) << nameA << " against " << nameB;
  if (d.mean >= kMeanTolerance || d.worstCell >= kCellTolerance) {
    a.save(QString::fromStdString((fs::path(MDLT_TEST_BINARY_DIR) / nameA).string()));
    b.save(QString::fromStdString((fs::path(MDLT_TEST_BINARY_DIR) / nameB).string()));
  }
}

class DeviceRenderingsTest : public mdlt::testing::QtTestFixture {};

TEST_F(DeviceRenderingsTest, InkscapeShowsTheMetafileAsThePictureShowsTheSameCalls)
{
  mdlt::testing::cOpenMetafile m(100);
  mdlt::testing::DrawDeviceFixture(m.device);
  const std::vector<uint8_t> bytes = m.Bytes();
  const fs::path folder = mdlt::testing::TestRoot() / "emf_check";
  fs::create_directories(folder);
  const fs::path emf = folder / "fixture.emf", png = folder / "fixture.png";
  std::ofstream(emf, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));

  mdlt::ChildProcessOptions options;
  options.arguments = {"inkscape", "--export-type=png", "--export-filename=" + png.string(), "--export-width=480",
                       "--export-background=white", "--export-background-opacity=1", emf.string()};
  options.input = mdlt::ChildStream::Null;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  std::string why, output, errors;
  ASSERT_TRUE(child.Start(options, &why)) << "inkscape (tools/deps.sh installs it): " << why;
  ASSERT_TRUE(child.Communicate("", &output, &errors, 120000)) << "inkscape did not finish";
  ASSERT_EQ(child.ExitCode(), 0) << errors;
  const QImage converted(QString::fromStdString(png.string()));
  ASSERT_FALSE(converted.isNull()) << errors;

  // The picture shows the metafile's frame: the drawn area and half a pen around it.
  const auto header = mdlt::ListEmfRecords(bytes).front();
  cArea frame;
  frame.left = mdlt::EmfI32(bytes, header.offset + 24);
  frame.top = -mdlt::EmfI32(bytes, header.offset + 28);
  frame.right = mdlt::EmfI32(bytes, header.offset + 32);
  frame.bottom = -mdlt::EmfI32(bytes, header.offset + 36);
  const QImage painted = PaintOnPicture(frame, converted.width(), converted.height(), {});
  ExpectAlike(converted, "emf_check_inkscape.png", painted, "emf_check_painted.png");
}

class GlRenderingTest : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override { return {480, 240, 0}; }
};

TEST_F(GlRenderingTest, OpenGLDeviceShowsWhatThePictureShows)
{
  // The parts both devices draw: solid fills and solid lines.
  const mdlt::testing::cFixtureParts solid{false, false, false, false, false};
  glViewport(0, 0, 480, 240);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 120, 0, 60, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  cGL2DDC gl;
  gl.SetPolygonMode(1);
  mdlt::testing::DrawDeviceFixture(gl, solid);
  Capture();
  QImage drawn(480, 240, QImage::Format_RGB32);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 480; ++x) {
      const auto p = Pixel(x, 239 - y);
      drawn.setPixel(x, y, qRgb(p[0], p[1], p[2]));
    }
  const QImage painted = PaintOnPicture(cArea{}, 480, 240, solid);
  ExpectAlike(drawn, "gl_check_opengl.png", painted, "gl_check_painted.png");
}

} // namespace
