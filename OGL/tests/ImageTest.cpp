// Images: DIB layout, JPEG bytes checked by independent tools (djpeg, ImageMagick), 32-bit images and TGA files, contour tracing.
#include "ColourRegionTracer.h"
#include "JpegCodec.h"
#include "PictureFile.h"
#include "TestEnvironment.h"
#include "cDIB32.h"
#include "cDIBDC.h"
#include "cJPEG.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Output of a command (its standard output), empty when it cannot run.
std::string RunTool(const std::string &command)
{
  std::string out;
  if (std::FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool HaveTool(const char *tool) { return !RunTool(std::string("command -v ") + tool).empty(); }

std::string ReadFile(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void SetPixel(cDIBDC &dib, int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
  uint8_t *p = dib.Row(y) + 3 * x;
  p[0] = b, p[1] = g, p[2] = r;
}

struct PowerCase {
  int n, expected;
};
class PowerOfTwo : public ::testing::TestWithParam<PowerCase> {};
TEST_P(PowerOfTwo, RoundsDown) { EXPECT_EQ(TexturePowerOfTwo(GetParam().n, 4096), GetParam().expected) << GetParam().n; }
INSTANTIATE_TEST_SUITE_P(Sizes, PowerOfTwo,
                         ::testing::Values(PowerCase{1, 2}, PowerCase{2, 2}, PowerCase{3, 2}, PowerCase{4, 4},
                                           PowerCase{100, 64}, PowerCase{128, 128}, PowerCase{2048, 2048},
                                           PowerCase{4095, 2048}, PowerCase{4096, 4096}, PowerCase{5000, 4096}));

TEST(DIBDC, LayoutAndRecreation)
{
  cDIBDC dib;
  ASSERT_TRUE(dib.Create(3, 2));
  EXPECT_EQ(dib.Stride(), 12) << "3 pixels of 3 bytes padded to 4";
  EXPECT_EQ(dib.Row(0)[0], 0xFF) << "new pictures are white";
  SetPixel(dib, 0, 0, 1, 2, 3);
  ASSERT_TRUE(dib.Create(3, 2));
  EXPECT_EQ(dib.Row(0)[0], 3) << "the same size keeps the content";
  ASSERT_TRUE(dib.Create(4, 2));
  EXPECT_EQ(dib.Row(0)[0], 0xFF);
  EXPECT_FALSE(dib.Create(0, 5));
  EXPECT_TRUE(dib.IsEmpty());
}

TEST(DIBDC, TexelWrapsAround)
{
  cDIBDC dib;
  ASSERT_TRUE(dib.Create(4, 4));
  SetPixel(dib, 1, 3, 255, 0, 51); // column trunc(0.25 × 4), row trunc(0.75 × 4)
  float rgb[3];
  dib.TexelAt(1.25, -0.25, rgb);
  EXPECT_FLOAT_EQ(rgb[0], 1.0f);
  EXPECT_FLOAT_EQ(rgb[1], 0.0f);
  EXPECT_NEAR(rgb[2], 0.2f, 1e-6);
}

TEST(DIBDC, PictureIsDrawnUprightOverWhite)
{
  cPicture picture;
  picture.width = 2, picture.height = 2;
  // top row: red, transparent; bottom row: green, blue
  picture.bgra = {0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 0, 0, 255};
  cDIBDC dib;
  ASSERT_TRUE(dib.LoadPicture(picture, true));
  ASSERT_EQ(dib.Width(), 2);
  EXPECT_EQ(dib.Row(1)[2], 255) << "top-left red lands in the top row (last in memory)";
  EXPECT_EQ(dib.Row(1)[3 + 0], 255) << "transparent over white";
  EXPECT_EQ(dib.Row(0)[1], 255) << "bottom-left green";
  EXPECT_EQ(dib.naturalWidth, 2);
}

// A 24-bit DIB with a red top half and a blue bottom half (rows padded when w is odd).
void TwoBandDib(cDIBDC &dib, int w, int h)
{
  dib.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      y >= h / 2 ? SetPixel(dib, x, y, 255, 0, 0) : SetPixel(dib, x, y, 0, 0, 255);
}

TEST(JpegBytes, IndependentDecoderReadsSizeComponentsAndOrientation)
{
  ASSERT_TRUE(HaveTool("djpeg") && HaveTool("identify"))
      << "djpeg (libjpeg-turbo-progs) or identify (imagemagick) missing: tools/deps.sh installs them";
  cDIBDC dib;
  TwoBandDib(dib, 19, 16);
  cJPEG jpeg;
  ASSERT_TRUE(jpeg.EncodeRGB(dib.Width(), dib.Height(), dib.Pixels(), false));
  const fs::path file = mdlt::testing::MakeTempDir("jpeg") / "bands.jpg";
  ASSERT_TRUE(jpeg.SaveFile(file.string()));
  const std::string ppm = RunTool("djpeg -pnm '" + file.string() + "'");
  ASSERT_GE(ppm.size(), 15u);
  std::istringstream header(ppm);
  std::string magic;
  int w = 0, h = 0, maxValue = 0;
  header >> magic >> w >> h >> maxValue;
  EXPECT_EQ(magic, "P6") << "three components";
  EXPECT_EQ(w, 19);
  EXPECT_EQ(h, 16);
  const size_t data = ppm.size() - size_t(w) * size_t(h) * 3;
  const auto at = [&](int x, int y, int c) { return int(uint8_t(ppm[data + (size_t(y) * w + x) * 3 + c])); };
  EXPECT_GT(at(5, 1, 0), 200) << "the top row of the picture is red";
  EXPECT_LT(at(5, 1, 2), 60);
  EXPECT_GT(at(5, 14, 2), 200) << "the bottom row is blue";
  EXPECT_EQ(RunTool("identify -format '%[jpeg:sampling-factor] %Q' '" + file.string() + "'"), "2x2,1x1,1x1 90");
  const auto header2 = mdlt::ReadJpegHeader(jpeg.Bytes().data(), jpeg.Bytes().size());
  ASSERT_TRUE(header2);
  EXPECT_EQ(header2->components, 3);
}

TEST(JpegBytes, TopDownClipboardImageEncodesLikeBottomUp)
{
  const int w = 8, h = 6;
  std::vector<uint8_t> bottomUp(size_t(w) * h * 4), topDown(bottomUp.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        const uint8_t v = uint8_t(x * 30 + y * 40 + c * 50);
        bottomUp[(size_t(y) * w + x) * 4 + c] = v;
        topDown[(size_t(h - 1 - y) * w + x) * 4 + c] = v;
      }
  cJPEG a, b;
  ASSERT_TRUE(a.EncodeRGB(w, h, bottomUp.data(), true));
  ASSERT_TRUE(b.EncodeRGB(w, -h, topDown.data(), true));
  EXPECT_EQ(a.Bytes(), b.Bytes());
}

TEST(JpegBytes, LargeFramesExceedTheOldFixedBuffer)
{
  // Noise compresses badly: this frame needs well over 3 MiB of JPEG.
  const int w = 4096, h = 1200;
  cDIBDC dib;
  ASSERT_TRUE(dib.Create(w, h));
  std::mt19937 random(3);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w * 3; ++i)
      dib.Row(y)[i] = uint8_t(random());
  cJPEG jpeg;
  ASSERT_TRUE(jpeg.EncodeRGB(w, h, dib.Pixels(), false));
  EXPECT_GT(jpeg.Length(), 3u * 1024 * 1024);
  const auto header = mdlt::ReadJpegHeader(jpeg.Bytes().data(), jpeg.Bytes().size());
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, w);
}

TEST(JpegBytes, DecodeMakesTheKeyColourTransparent)
{
  cDIBDC dib;
  ASSERT_TRUE(dib.Create(32, 32)); // white, with a black square in the middle
  for (int y = 8; y < 24; ++y)
    for (int x = 8; x < 24; ++x)
      SetPixel(dib, x, y, 0, 0, 0);
  cJPEG jpeg;
  ASSERT_TRUE(jpeg.EncodeRGB(32, 32, dib.Pixels(), false));
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(jpeg.DecodeToPixels(pixels, w, h));
  ASSERT_EQ(w, 32);
  ASSERT_EQ(pixels.size(), 32u * 32 * 4);
  EXPECT_EQ(pixels[(2 * 32 + 2) * 4 + 3], 0) << "white near the corner";
  EXPECT_EQ(pixels[(16 * 32 + 16) * 4 + 3], 255) << "black in the middle";
  cJPEG empty;
  EXPECT_FALSE(empty.DecodeToPixels(pixels, w, h));
  EXPECT_FALSE(empty.EncodeRGB(0, 4, dib.Pixels(), false));
}

TEST(JpegBytes, FilesAndCopies)
{
  const fs::path dir = mdlt::testing::MakeTempDir("jpegfile");
  cJPEG jpeg;
  EXPECT_FALSE(jpeg.SaveFile((dir / "none.jpg").string())) << "no bytes";
  jpeg.SetBytes({1, 2, 3});
  ASSERT_TRUE(jpeg.SaveFile((dir / "a.jpg").string()));
  cJPEG other;
  ASSERT_TRUE(other.LoadFile((dir / "a.jpg").string()));
  EXPECT_EQ(other.Bytes(), jpeg.Bytes());
  EXPECT_FALSE(other.LoadFile((dir / "missing.jpg").string()));
  EXPECT_EQ(other.Length(), 3u) << "a failed load keeps the bytes";
}

cDIB32 Quadrants(int w, int h)
{
  cDIB32 image;
  image.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t *p = image.Pixels() + (size_t(y) * w + x) * 4;
      p[0] = uint8_t(x * 20), p[1] = uint8_t(y * 40), p[2] = 200, p[3] = uint8_t(255 - x);
    }
  return image;
}

TEST(DIB32, ImageFilesOpenInImageMagick)
{
  ASSERT_TRUE(HaveTool("identify")) << "identify (imagemagick) missing: tools/deps.sh installs it";
  const fs::path dir = mdlt::testing::MakeTempDir("dib32");
  const cDIB32 image = Quadrants(5, 3);
  struct Case {
    const char *name, *format;
  };
  for (const Case &c : {Case{"a.tga", "TGA"}, Case{"a.PNG", "PNG"}, Case{"a.JPG", "JPEG"}, Case{"a.bmp", "BMP3"}}) {
    const std::string path = (dir / c.name).string();
    ASSERT_TRUE(image.SaveFile(path)) << c.name;
    EXPECT_EQ(RunTool("identify -format '%m %w %h' '" + path + "'"), std::string(c.format) + " 5 3") << c.name;
  }
  EXPECT_FALSE(image.SaveFile((dir / "a.jpeg").string())) << ".jpeg has no writer";
  EXPECT_FALSE(image.SaveFile((dir / "a.Png").string())) << "mixed case has no writer";
}

TEST(DIB32, TgaLayoutAndRoundTrip)
{
  const fs::path dir = mdlt::testing::MakeTempDir("tga");
  const cDIB32 image = Quadrants(5, 3);
  const std::string path = (dir / "x.tga").string();
  ASSERT_TRUE(image.SaveFile(path));
  const std::string bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 18 + 5 * 3 * 4 + 26u);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(uint8_t(bytes[16]), 32);
  EXPECT_EQ(uint8_t(bytes[17]), 0x20);
  EXPECT_EQ(bytes.substr(bytes.size() - 18), std::string("TRUEVISION-XFILE.\0", 18));
  cDIB32 back;
  ASSERT_TRUE(back.LoadFile(path));
  ASSERT_EQ(back.Width(), 5);
  EXPECT_TRUE(std::equal(image.Pixels(), image.Pixels() + 60, back.Pixels()));
  EXPECT_FALSE(image.SaveFile("/dev/full/x.tga")) << "a writer that cannot write reports it";
  // A failed write never removes what stood at the path: here a pipe, which must survive.
  const fs::path fifo = dir / "pipe.tga";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(image.SaveFile(fifo.string()));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A 2 × 2 TGA of 8-bit pixels with the given type, descriptor and an optional colour map.
std::string Tga(uint8_t type, uint8_t descriptor, bool colourMap, uint8_t depth = 8)
{
  std::string t(18, '\0');
  t[0] = 3; // id length
  t[1] = colourMap ? 1 : 0;
  t[2] = char(type);
  if (colourMap) {
    t[5] = 4; // four entries of 24 bits
    t[7] = 24;
  }
  t[12] = 2, t[14] = 2, t[16] = char(depth), t[17] = char(descriptor);
  t += "id!";
  if (colourMap)
    t += std::string(12, '\x7F');
  t += std::string("\x01\x02\x03\x04", 4); // rows as stored
  return t;
}

struct TgaCase {
  uint8_t type, descriptor;
  bool colourMap;
  bool readable;
  uint8_t firstPixel; // the top-left pixel's value
};
class TgaReader : public ::testing::TestWithParam<TgaCase> {};

TEST_P(TgaReader, Descriptors)
{
  const TgaCase c = GetParam();
  const fs::path path = mdlt::testing::MakeTempDir("tgaread") / "in.tga";
  std::ofstream(path, std::ios::binary) << Tga(c.type, c.descriptor, c.colourMap);
  cDIB32 image;
  ASSERT_EQ(image.LoadFile(path.string()), c.readable);
  if (c.readable) {
    EXPECT_EQ(image.Pixels()[0], c.firstPixel);
    EXPECT_EQ(image.Pixels()[3], 255);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TgaReader,
                         ::testing::Values(TgaCase{2, 0x28, false, true, 1},  // top-left origin: top-down
                                           TgaCase{2, 0x30, false, true, 3},  // top-right: read bottom-up
                                           TgaCase{2, 0x00, false, true, 3},  // bottom-left
                                           TgaCase{1, 0x20, true, true, 1},   // the colour map is skipped
                                           TgaCase{10, 0x20, false, false, 0})); // run-length: refused

TEST(Contour, DiscOnWhiteGivesAClosedOutline)
{
  cDIBDC dib;
  ASSERT_TRUE(dib.Create(40, 30));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      if ((x - 20) * (x - 20) + (y - 15) * (y - 15) <= 64)
        SetPixel(dib, x, y, 200, 0, 0);
  std::vector<cVector3D> points;
  ASSERT_TRUE(ContourFromImage(dib, points));
  ASSERT_GE(points.size(), 6u);
  for (const cVector3D &p : points) {
    const float x = p.x * 40, y = p.y * 30;
    const float r = std::hypot(x - 20.5f, y - 15.5f);
    EXPECT_GT(r, 6.0f);
    EXPECT_LT(r, 10.5f);
  }
  EXPECT_NEAR(points.front().x, points.back().x, 2.0f / 40) << "the walk comes back to its start";
}

TEST(Contour, BlankAndOnePixelImages)
{
  cDIBDC white;
  ASSERT_TRUE(white.Create(8, 8));
  std::vector<cVector3D> points{{9, 9, 9}};
  ASSERT_TRUE(ContourFromImage(white, points));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].x, 0);
  EXPECT_EQ(points[0].y, 0);
  cDIBDC line;
  ASSERT_TRUE(line.Create(1, 5));
  SetPixel(line, 0, 3, 0, 0, 0);
  EXPECT_TRUE(ContourFromImage(line, points));
  EXPECT_FALSE(ContourFromTexture(0x1234, points)) << "no binding";
}

TEST(PictureFile, RefusesTinyAndBrokenFiles)
{
  const fs::path dir = mdlt::testing::MakeTempDir("pictures");
  std::ofstream(dir / "tiny.png", std::ios::binary) << "abc";
  std::ofstream(dir / "junk.png", std::ios::binary) << "this is not an image at all";
  EXPECT_EQ(LoadPictureFile((dir / "tiny.png").string()), nullptr);
  EXPECT_EQ(LoadPictureFile((dir / "junk.png").string()), nullptr);
  EXPECT_EQ(LoadPictureFile((dir / "missing.png").string()), nullptr);
  const cDIB32 image = Quadrants(6, 4);
  ASSERT_TRUE(image.SaveFile((dir / "ok.png").string()));
  const auto picture = LoadPictureFile((dir / "ok.png").string());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 6);
  EXPECT_EQ(picture->height, 4);
}

} // namespace
