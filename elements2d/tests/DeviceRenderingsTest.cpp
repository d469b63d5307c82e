// One drawing through three renderings compared at low resolution: the metafile read back by an
// independent program (Inkscape converts it to PNG), the same device calls painted by the window
// layer on a picture, and the OpenGL device.
#include "ChildProcess.h"
#include "DeviceFixtureDrawing.h"
#include "GlTestFixture.h"
#include "MetafileTestSupport.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"
#include "cAtomArc2D.h"
#include "cAtomArcDim2D.h"
#include "cAtomBmp2D.h"
#include "cAtomDim2D.h"
#include "cAtomLabel2D.h"
#include "cGL2DDC.h"

#include <QImage>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace mdlt::win;

// The model area in 0.01 mm: 120 x 60 mm from the origin, y upwards.
struct cArea {
  int left = 0, top = 6000, right = 12000, bottom = 0;
};

// The device calls painted on a white picture of `width` x `height` showing `area`.
QImage PaintOnPicture(const cArea &area, int width, int height, const std::function<void(cDC &)> &draw)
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
  draw(device);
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

// Converts metafiles to PNG pictures beside them (x.emf gives x.png), 480 pixels wide on white: one
// run of Inkscape each, all at once (one run over several files crashes when a metafile with text
// follows another).
void ConvertWithInkscape(const std::vector<fs::path> &metafiles)
{
  std::vector<std::unique_ptr<mdlt::cChildProcess>> children;
  for (const fs::path &m : metafiles) {
    mdlt::ChildProcessOptions options;
    options.arguments = {"inkscape", "--export-type=png", "--export-width=480", "--export-background=white",
                         "--export-background-opacity=1", m.string()};
    options.input = mdlt::ChildStream::Null;
    options.output = mdlt::ChildStream::Pipe;
    options.error = mdlt::ChildStream::Pipe;
    children.push_back(std::make_unique<mdlt::cChildProcess>());
    std::string why;
    ASSERT_TRUE(children.back()->Start(options, &why)) << "inkscape (tools/deps.sh installs it): " << why;
  }
  for (size_t i = 0; i < children.size(); ++i) {
    std::string output, errors;
    ASSERT_TRUE(children[i]->Communicate("", &output, &errors, 120000)) << "inkscape did not finish";
    EXPECT_EQ(children[i]->ExitCode(), 0) << metafiles[i] << ": " << errors;
  }
}

// The area a picture of the metafile shows: the header's frame, the drawn area and half a pen
// around it, in 0.01 mm.
cArea FrameOf(const std::vector<uint8_t> &bytes)
{
  const auto header = mdlt::ListEmfRecords(bytes).front();
  cArea frame;
  frame.left = mdlt::EmfI32(bytes, header.offset + 24);
  frame.top = -mdlt::EmfI32(bytes, header.offset + 28);
  frame.right = mdlt::EmfI32(bytes, header.offset + 32);
  frame.bottom = -mdlt::EmfI32(bytes, header.offset + 36);
  return frame;
}

void WriteBytes(const fs::path &path, const std::vector<uint8_t> &bytes)
{
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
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
  WriteBytes(emf, bytes);

  ConvertWithInkscape({emf});
  const QImage converted(QString::fromStdString(png.string()));
  ASSERT_FALSE(converted.isNull());
  const cArea frame = FrameOf(bytes);
  const QImage painted = PaintOnPicture(frame, converted.width(), converted.height(),
                                        [](cDC &dc) { mdlt::testing::DrawDeviceFixture(dc); });
  ExpectAlike(converted, "emf_check_inkscape.png", painted, "emf_check_painted.png");
}

// Each kind of element drawn into a metafile, as Inkscape shows it, against the same element drawn
// through the window layer's painting of the metafile device; within the tolerances above.
TEST_F(DeviceRenderingsTest, EachKindOfElementInAMetafileShowsAsOurPaintingShowsIt)
{
  const auto point = [](float x, float y) { return cVertex2D{x, y, 0, 0}; };
  // Pictures: a 16 x 16 image, the left half red and the right half blue.
  std::vector<uint8_t> halves(16 * 16 * 3);
  for (int i = 0; i < 16 * 16; ++i) {
    halves[size_t(i * 3)] = (i % 16) < 8 ? 0 : 255;
    halves[size_t(i * 3 + 2)] = (i % 16) < 8 ? 255 : 0;
  }
  struct Kind {
    const char *name;
    std::unique_ptr<cAtom> element;
  };
  std::vector<Kind> kinds;
  {
    auto bitmap = std::make_unique<cAtomBmp2D>();
    ASSERT_TRUE(bitmap->image.EncodeRGB(16, 16, halves.data(), false));
    bitmap->matrix = {50, 0, 0, 30, 5, 5};
    bitmap->frameWidth = 5;
    bitmap->frameColor.Rgba() = {0, 0, 0, 255};
    kinds.push_back({"bitmap", std::move(bitmap)});
  }
  {
    auto frame = std::make_unique<cAtom2DView3D>();
    ASSERT_TRUE(frame->image.EncodeRGB(16, 16, halves.data(), false));
    frame->matrix = {20, 10, -10, 20, 30, 5}; // turned
    frame->flags = 0;
    kinds.push_back({"3D-view frame", std::move(frame)});
  }
  {
    const cVertex2D leader[] = {point(5, 5), point(40, 25)};
    kinds.push_back({"label", std::unique_ptr<cAtom>(NewLabel2D(2, leader, "A1-box", 0))});
  }
  // No table: it reaches devices as its raw text alone, written with a positive (cell) font
  // height, which Inkscape reads as the em height (about a sixth larger than the window layer
  // draws it); the text element's metafile check covers texts.
  {
    const cVertex2D chain[] = {point(5, 5), point(35, 5), point(55, 5), point(55, 20)};
    kinds.push_back({"linear dimension", std::unique_ptr<cAtom>(NewDim2D(4, chain))});
  }
  kinds.push_back(
      {"angular dimension", std::unique_ptr<cAtom>(NewArcDim2D({30, 20}, {50, 20}, {30, 40}, std::nullopt))});
  for (int32_t status : {1, 3}) {
    auto arc = std::make_unique<cAtomArc2D>();
    arc->matrix = {15, 0, 0, 15, 25, 25};
    arc->sweep = 4;
    arc->status = status;
    arc->fillColor.Rgba() = {255, 0, 0, 255};
    arc->lineColor.Rgba() = {0, 0, 255, 255};
    arc->lineWidth = 5;
    kinds.push_back({status == 1 ? "sector" : "bare arc", std::move(arc)});
  }

  const fs::path folder = mdlt::testing::TestRoot() / "emf_kinds";
  fs::create_directories(folder);
  std::vector<fs::path> metafiles;
  std::vector<std::vector<uint8_t>> bytes;
  for (size_t i = 0; i < kinds.size(); ++i) {
    ASSERT_NE(kinds[i].element, nullptr) << kinds[i].name;
    mdlt::testing::cOpenMetafile m(100);
    kinds[i].element->DrawToDC(&m.device, 0);
    bytes.push_back(m.Bytes());
    metafiles.push_back(folder / ("kind" + std::to_string(i) + ".emf"));
    WriteBytes(metafiles.back(), bytes.back());
  }
  ConvertWithInkscape(metafiles);
  for (size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i].name);
    const QImage converted(QString::fromStdString(fs::path(metafiles[i]).replace_extension(".png").string()));
    ASSERT_FALSE(converted.isNull());
    const QImage painted = PaintOnPicture(FrameOf(bytes[i]), converted.width(), converted.height(),
                                          [&](cDC &dc) { kinds[i].element->DrawToDC(&dc, 0); });
    // Something is drawn: not all white.
    const QImage cells = Cells(painted, 30, 15);
    bool marked = false;
    for (int y = 0; y < 15 && !marked; ++y)
      for (int x = 0; x < 30 && !marked; ++x)
        marked = CellDifference(cells.pixel(x, y), qRgb(255, 255, 255)) > 20;
    EXPECT_TRUE(marked);
    const std::string name = "emf_kind" + std::to_string(i);
    ExpectAlike(converted, (name + "_inkscape.png").c_str(), painted, (name + "_painted.png").c_str());
  }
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
  const QImage painted =
      PaintOnPicture(cArea{}, 480, 240, [&](cDC &dc) { mdlt::testing::DrawDeviceFixture(dc, solid); });
  ExpectAlike(drawn, "gl_check_opengl.png", painted, "gl_check_painted.png");
}

} // namespace
