// Images: DIB layout, JPEG bytes checked by independent tools (djpeg, ImageMagick), 32-bit images and TGA files, contour tracing.
#include "ColourRegionTracer.h"
#include "DibDevice.h"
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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>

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

// Each refusal says what is wrong: an empty file was once refused as "Too big bitmap file ...
// please reduce DPI", and a cut or hostile picture without a word.
TEST(PictureFile, RefusesTinyAndBrokenFilesSayingWhy)
{
  const fs::path dir = mdlt::testing::MakeTempDir("pictures");
  std::ofstream(dir / "empty.png", std::ios::binary);
  std::ofstream(dir / "tiny.png", std::ios::binary) << "abc";
  std::ofstream(dir / "junk.png", std::ios::binary) << "this is not an image at all";
  std::ofstream(dir / "cut.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  std::ofstream(dir / "cut.jpg", std::ios::binary) << std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10);
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.png");
  struct Case {
    const char *file;
    const char *said;
  };
  for (const Case &c : {Case{"empty.png", "it is empty"}, Case{"tiny.png", "too short"}, Case{"junk.png", "cannot be used"},
                        Case{"cut.png", "cannot be used"}, Case{"cut.jpg", "cannot be used"},
                        Case{"missing.png", "does not exist"}, Case{"pipe.png", "not a regular file"},
                        Case{"folder.png", "not a regular file"}}) {
    std::string error;
    EXPECT_EQ(LoadPictureFile((dir / c.file).string(), {}, &error), nullptr) << c.file;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.file << ": " << error;
    EXPECT_NE(error.find(c.file), std::string::npos) << "names the file: " << error;
    EXPECT_EQ(error.find("Too big"), std::string::npos) << c.file << ": " << error;
  }
  const cDIB32 image = Quadrants(6, 4);
  ASSERT_TRUE(image.SaveFile((dir / "ok.png").string()));
  const auto picture = LoadPictureFile((dir / "ok.png").string());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 6);
  EXPECT_EQ(picture->height, 4);
}

// ---- hostile pictures ---------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

long ResidentKb()
{
  long pages = 0, resident = 0;
  if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long AddressSpaceBytes()
{
  long pages = 0;
  if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1)
      pages = 0;
    std::fclose(f);
  }
  return pages * sysconf(_SC_PAGESIZE);
}

struct ChildRun {
  int status = -1;       // wait status
  long residentGrowthKb; // peak resident size of the child above the parent's at the fork
};

// Runs `body` in a child process whose address space may grow by at most `extraBytes` (a failed
// allocation then shows as a crash or an uncaught bad_alloc, never as swapping). Under
// AddressSanitizer the shadow memory already takes the address space, so there the limit is left
// out and the peak resident size tells the same story. The child exits with body's answer.
template <typename Body> ChildRun RunUnderMemoryLimit(Body body, long extraBytes)
{
  std::fflush(nullptr);
  const long residentBefore = ResidentKb();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!kAddressSanitizer) {
      const rlim_t limit = rlim_t(AddressSpaceBytes() + extraBytes);
      const rlimit r{limit, limit};
      setrlimit(RLIMIT_AS, &r);
    }
    _exit(body());
  }
  ChildRun run;
  rusage usage{};
  if (pid > 0 && wait4(pid, &run.status, 0, &usage) == pid)
    run.residentGrowthKb = usage.ru_maxrss - residentBefore;
  return run;
}

void ExpectCleanFailure(const ChildRun &run, const char *what)
{
  ASSERT_TRUE(WIFEXITED(run.status)) << what << ": the child died (signal " << WTERMSIG(run.status) << ")";
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << what << ": the loader did not answer a failure";
  EXPECT_LT(run.residentGrowthKb, 256 * 1024) << what << ": the loader took memory for the declared size";
}

// 82 bytes: an uncompressed 32-bit TGA header declaring 65535 × 65535 and 64 bytes of pixels.
std::string HugeTga()
{
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = t[13] = t[14] = t[15] = char(0xFF);
  t[16] = 32;
  t[17] = 0x20;
  return t + std::string(64, '\x55');
}

// A small real JPEG whose frame header is changed to declare side × side: a few hundred bytes.
std::vector<uint8_t> HugeJpeg(int side = 16384)
{
  cDIBDC dib;
  dib.Create(16, 16);
  cJPEG jpeg;
  EXPECT_TRUE(jpeg.EncodeRGB(16, 16, dib.Pixels(), false));
  std::vector<uint8_t> bytes = jpeg.Bytes();
  for (size_t i = 2; i + 9 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) { // start of frame: length, precision, height, width
      bytes[i + 5] = uint8_t(side >> 8), bytes[i + 6] = uint8_t(side);
      bytes[i + 7] = uint8_t(side >> 8), bytes[i + 8] = uint8_t(side);
      break;
    }
  return bytes;
}

TEST(HostilePictures, DeclaredSizesNeverAllocateBeforeTheDataIsThere)
{
  const fs::path dir = mdlt::testing::MakeTempDir("hostile");
  const std::string tga = HugeTga();
  ASSERT_EQ(tga.size(), 82u);
  std::ofstream(dir / "huge.tga", std::ios::binary) << tga;
  const std::vector<uint8_t> jpeg = HugeJpeg();
  ASSERT_LT(jpeg.size(), 1024u);
  const auto header = mdlt::ReadJpegHeader(jpeg.data(), jpeg.size());
  ASSERT_TRUE(header);
  ASSERT_EQ(header->width, 16384);
  std::ofstream(dir / "huge.jpg", std::ios::binary).write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));

  ExpectCleanFailure(RunUnderMemoryLimit(
                         [&] {
                           cDIB32 image;
                           return image.LoadFile((dir / "huge.tga").string()) ? 1 : 0;
                         },
                         512l << 20),
                     "TGA");
  // As a texture, a bitmap element and a plain picture: each answers a failure.
  ExpectCleanFailure(RunUnderMemoryLimit(
                         [&] {
                           cDIBDC dib;
                           return dib.LoadImageFile((dir / "huge.jpg").string(), false) ? 1 : 0;
                         },
                         512l << 20),
                     "JPEG texture");
  ExpectCleanFailure(RunUnderMemoryLimit(
                         [&] {
                           cJPEG bytes;
                           bytes.SetBytes(jpeg);
                           std::vector<uint8_t> pixels;
                           int w = 0, h = 0;
                           return bytes.DecodeToPixels(pixels, w, h) ? 1 : 0;
                         },
                         512l << 20),
                     "JPEG bitmap");
  ExpectCleanFailure(RunUnderMemoryLimit([&] { return DecodePictureBytes(jpeg.data(), jpeg.size()) ? 1 : 0; },
                                         512l << 20),
                     "JPEG picture");
}

// A w × h JPEG of a horizontal ramp, with the given JFIF resolution.
std::vector<uint8_t> RampJpeg(int w, int h, uint8_t unit = 0, uint16_t density = 1)
{
  cDIBDC dib;
  dib.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      SetPixel(dib, x, y, uint8_t(x * 255 / (w - 1)), 0, 0);
  cJPEG jpeg;
  EXPECT_TRUE(jpeg.EncodeRGB(w, h, dib.Pixels(), false));
  std::vector<uint8_t> bytes = jpeg.Bytes();
  // SOI, APP0 marker and length, "JFIF\0", version, unit, x and y density (big-endian)
  EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 10), "JFIF");
  bytes[13] = unit;
  bytes[14] = bytes[16] = uint8_t(density >> 8);
  bytes[15] = bytes[17] = uint8_t(density);
  return bytes;
}

// A JPEG of a few hundred bytes declaring 8192 × 8192 (as large as pictures may be) took 259 MB
// before its missing data was found: scan data spends a bit at least on every block, so the
// declared size is weighed against the bytes first.
TEST(HostilePictures, AJpegTooShortForItsSizeIsRefusedBeforeItsPixelsAreMade)
{
  const std::vector<uint8_t> jpeg = HugeJpeg(8192);
  ASSERT_LT(jpeg.size(), 1024u);
  const ChildRun run = RunUnderMemoryLimit(
      [&] {
        std::string error;
        mdlt::cJpegPicture picture;
        const bool refused = !mdlt::DecodeJpeg(jpeg.data(), jpeg.size(), picture, {}, &error) &&
                             error.find("too short") != std::string::npos;
        return refused && !DecodePictureBytes(jpeg.data(), jpeg.size()) ? 0 : 1;
      },
      512l << 20);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << "not refused for its size";
  EXPECT_LT(run.residentGrowthKb, 16 * 1024) << "kB taken before the refusal";
  // A whole picture of that many blocks still decodes.
  const std::vector<uint8_t> ramp = RampJpeg(1024, 64);
  EXPECT_NE(DecodePictureBytes(ramp.data(), ramp.size()), nullptr);
}

// An 8 KB bilevel PNG of 8192 × 8192 (a legitimate picture: deflate packs its rows that well)
// took 600 MB and seconds: the whole picture was converted to 32 bits, then copied. It is now
// decoded in its own 1-bit form and reduced row by row to the size needed.
TEST(HostilePictures, ABilevelPngIsDecodedAtTheSizeNeededWithoutCopies)
{
  std::ifstream in(fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "hostile" / "bilevel_8192.png", std::ios::binary);
  const std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(png.size(), 8229u);
  const ChildRun reduced = RunUnderMemoryLimit(
      [&] {
        const cPictureFit fit = [](int, int, int &w, int &h) { w = h = 1024; };
        const auto picture = DecodePictureBytes(png.data(), png.size(), fit);
        return picture && picture->width == 8192 && picture->PixelWidth() == 1024 &&
                       picture->PixelHeight() == 1024 && picture->bgra[0] == 0 && picture->bgra[3] == 255
                   ? 0
                   : 1;
      },
      512l << 20);
  ASSERT_TRUE(WIFEXITED(reduced.status));
  EXPECT_EQ(WEXITSTATUS(reduced.status), 0) << "not decoded at 1024 x 1024 from its natural 8192 x 8192";
  EXPECT_LT(reduced.residentGrowthKb, 48 * 1024) << "kB for a reduced decode";
}

// cDIB32 took the TGA reader for any path holding ".tga" (a folder's name too), and its image
// reader gave a JPEG cut in half as a whole picture (the missing rows grey).
TEST(DIB32, ReaderByExtensionAndCutPicturesRefused)
{
  const fs::path dir = mdlt::testing::MakeTempDir("dib32-reader");
  fs::create_directories(dir / "maps.tga");
  ASSERT_TRUE(Quadrants(4, 4).SaveFile((dir / "maps.tga" / "a.png").string()));
  ASSERT_TRUE(Quadrants(4, 4).WriteTga((dir / "B.TGA").string()));
  const std::vector<uint8_t> jpeg = RampJpeg(256, 256);
  std::ofstream(dir / "cut.jpg", std::ios::binary)
      .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size() / 2));
  std::ofstream(dir / "whole.jpg", std::ios::binary)
      .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
  struct Case {
    fs::path file;
    bool loads;
    int width;
  };
  for (const Case &c : {Case{dir / "maps.tga" / "a.png", true, 4}, Case{dir / "B.TGA", true, 4},
                        Case{dir / "cut.jpg", false, 0}, Case{dir / "whole.jpg", true, 256}}) {
    cDIB32 image;
    EXPECT_EQ(image.LoadFile(c.file.string()), c.loads) << c.file;
    EXPECT_EQ(image.Width(), c.width) << c.file;
  }
}

TEST(HostilePictures, ShortTgaFilesAreRefused)
{
  const fs::path path = mdlt::testing::MakeTempDir("tgashort") / "cut.tga";
  std::string tga = Tga(2, 0x20, false);
  tga.pop_back(); // one pixel byte missing
  std::ofstream(path, std::ios::binary) << tga;
  cDIB32 image;
  EXPECT_FALSE(image.LoadFile(path.string()));
}

TEST(HostilePictures, TexelAtNonFiniteCoordinates)
{
  cDIBDC dib;
  ASSERT_TRUE(dib.Create(3, 3));
  SetPixel(dib, 0, 0, 10, 20, 30);
  const double bad[] = {std::nan(""), INFINITY, -INFINITY};
  for (const double u : bad)
    for (const double v : {0.0, bad[0], bad[1], bad[2]}) {
      float rgb[3] = {-1, -1, -1};
      dib.TexelAt(u, v, rgb); // reads out of bounds under the sanitizers when not checked
      EXPECT_NEAR(rgb[0], 10 / 255.0f, 1e-6) << u << " " << v;
      dib.TexelAt(v, u, rgb);
      EXPECT_NEAR(rgb[2], 30 / 255.0f, 1e-6) << v << " " << u;
    }
}

TEST(HostilePictures, OnlyRasterFormatsDecode)
{
  const std::string xpm = "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n";
  EXPECT_EQ(DecodePictureBytes(reinterpret_cast<const uint8_t *>(xpm.data()), xpm.size()), nullptr);
  EXPECT_FALSE(IsPictureBytes(reinterpret_cast<const uint8_t *>(xpm.data()), xpm.size()));
  const fs::path dir = mdlt::testing::MakeTempDir("raster");
  ASSERT_TRUE(Quadrants(4, 4).SaveFile((dir / "a.png").string()));
  const std::string png = ReadFile(dir / "a.png");
  EXPECT_TRUE(IsPictureBytes(reinterpret_cast<const uint8_t *>(png.data()), png.size()));
}

// A 1-bit BMP: 14-byte file header, 40-byte info header, two palette entries, rows padded to 4.
std::string OneBitBmp(int w, int h, int32_t dotsPerMeter, size_t keepBytes = 0)
{
  const uint32_t row = uint32_t((w + 31) / 32 * 4), offset = 14 + 40 + 8, size = offset + row * uint32_t(h);
  std::string b;
  const auto u16 = [&](uint32_t v) { b += char(v & 0xFF), b += char((v >> 8) & 0xFF); };
  const auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  b += "BM";
  u32(size), u32(0), u32(offset);
  u32(40), u32(uint32_t(w)), u32(uint32_t(h)), u16(1), u16(1), u32(0), u32(row * uint32_t(h));
  u32(uint32_t(dotsPerMeter)), u32(uint32_t(dotsPerMeter)), u32(2), u32(0);
  u32(0x000000), u32(0xFFFFFF);
  b += std::string(row * uint32_t(h), '\x55');
  if (keepBytes)
    b.resize(keepBytes);
  return b;
}

// Found by the fuzzer: a 58-byte BMP declaring 2 × 16,908,288 pixels kept the image reader busy for
// seconds; one dot per metre overflowed the physical size.
TEST(HostilePictures, ImageReaderFormatsCheckDeclaredSizes)
{
  const std::string tall = OneBitBmp(2, 0x01020000, 2835, 58);
  ASSERT_EQ(tall.size(), 58u);
  EXPECT_EQ(DecodePictureBytes(reinterpret_cast<const uint8_t *>(tall.data()), tall.size()), nullptr);
  const std::string wide = OneBitBmp(30000, 1, 1);
  const auto picture = DecodePictureBytes(reinterpret_cast<const uint8_t *>(wide.data()), wide.size());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 30000);
  EXPECT_EQ(picture->widthHimetric, INT32_MAX) << "30 km saturate";
  EXPECT_EQ(picture->heightHimetric, 100000) << "one pixel at one dot per metre: 1 m";
}

TEST(JpegBytes, LargePicturesDecodeOnlyAsLargeAsTheyAreDrawn)
{
  const std::vector<uint8_t> bytes = RampJpeg(2048, 1024);
  const cPictureFit fit = [](int nw, int nh, int &w, int &h) {
    EXPECT_EQ(nw, 2048);
    EXPECT_EQ(nh, 1024);
    w = 256, h = 100;
  };
  const auto picture = DecodePictureBytes(bytes.data(), bytes.size(), fit);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 2048) << "the natural size stays the file's";
  EXPECT_EQ(picture->height, 1024);
  EXPECT_EQ(picture->PixelWidth(), 256) << "one eighth is enough";
  EXPECT_EQ(picture->PixelHeight(), 128);
  EXPECT_EQ(picture->bgra.size(), 256u * 128 * 4);
  cDIBDC dib;
  ASSERT_TRUE(dib.LoadPicture(*picture, false));
  EXPECT_EQ(dib.naturalWidth, 2048);
  int w = 0, h = 0;
  cDIBDC::ChooseSize(2048, 1024, false, w, h);
  EXPECT_EQ(dib.Width(), w);
  const uint8_t *row = dib.Row(dib.Height() / 2);
  EXPECT_LT(row[2], 40) << "the ramp starts dark";
  EXPECT_GT(row[3 * (dib.Width() - 1) + 2], 215) << "and ends bright";

  const auto full = DecodePictureBytes(bytes.data(), bytes.size());
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->PixelWidth(), 2048) << "without a fit, the natural size";
}

struct DensityCase {
  uint8_t unit;
  uint16_t density;
  int himetricWidth; // of a 300-pixel-wide picture
};
class JpegDensity : public ::testing::TestWithParam<DensityCase> {};
TEST_P(JpegDensity, PhysicalSizeFromTheFile)
{
  const DensityCase c = GetParam();
  const std::vector<uint8_t> bytes = RampJpeg(300, 30, c.unit, c.density);
  const auto picture = DecodePictureBytes(bytes.data(), bytes.size());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->widthHimetric, c.himetricWidth);
}
INSTANTIATE_TEST_SUITE_P(Units, JpegDensity,
                         ::testing::Values(DensityCase{1, 300, 2540},  // 300 dots per inch: one inch
                                           DensityCase{2, 100, 3000},  // 100 dots per cm: 3 cm
                                           DensityCase{0, 1, 7938},    // aspect only: 96 dots per inch
                                           DensityCase{1, 0, 7938}));  // no density: 96 dots per inch

// Within 3 per channel (smooth scaling rounds at the edges of colour areas).
::testing::AssertionResult Near(QRgb got, QRgb want)
{
  if (std::abs(qRed(got) - qRed(want)) <= 3 && std::abs(qGreen(got) - qGreen(want)) <= 3 &&
      std::abs(qBlue(got) - qBlue(want)) <= 3)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hex << got << " instead of " << want;
}

// The DIB on a painter: the four quadrants land where they belong, shrinking averages.
TEST(DIBDC, DrawsScaledAndStretchedOnAPainter)
{
  cDIBDC dib;
  ASSERT_TRUE(dib.Create(2, 2));
  SetPixel(dib, 0, 1, 255, 0, 0);   // top-left red
  SetPixel(dib, 1, 1, 0, 255, 0);   // top-right green
  SetPixel(dib, 0, 0, 0, 0, 255);   // bottom-left blue
  SetPixel(dib, 1, 0, 255, 255, 0); // bottom-right yellow
  QImage target(40, 40, QImage::Format_RGB32);
  target.fill(Qt::black);
  {
    QPainter painter(&target);
    cPainterDibDevice device(painter);
    EXPECT_EQ(dib.DrawScaled(device, 5, 5, 10.0f), 2) << "the scan lines drawn";
  }
  EXPECT_TRUE(Near(target.pixel(7, 7), qRgb(255, 0, 0)));
  EXPECT_TRUE(Near(target.pixel(22, 7), qRgb(0, 255, 0)));
  EXPECT_TRUE(Near(target.pixel(7, 22), qRgb(0, 0, 255)));
  EXPECT_TRUE(Near(target.pixel(22, 22), qRgb(255, 255, 0)));
  EXPECT_TRUE(Near(target.pixel(26, 26), qRgb(0, 0, 0))) << "20 × 20 from (5, 5)";

  target.fill(Qt::black);
  {
    QPainter painter(&target);
    cPainterDibDevice device(painter);
    EXPECT_EQ(dib.DrawStretched(device, 30, 0, -20, 10), 2) << "a negative width mirrors";
  }
  EXPECT_TRUE(Near(target.pixel(12, 2), qRgb(0, 255, 0))) << "green now on the left";
  EXPECT_TRUE(Near(target.pixel(28, 7), qRgb(0, 0, 255)));
  EXPECT_TRUE(Near(target.pixel(31, 2), qRgb(0, 0, 0)));

  cDIBDC stripes; // black and white columns shrunk to half: grey
  ASSERT_TRUE(stripes.Create(8, 2));
  for (int x = 0; x < 8; x += 2)
    for (int y = 0; y < 2; ++y)
      SetPixel(stripes, x, y, 0, 0, 0);
  QImage small(4, 1, QImage::Format_RGB32);
  {
    QPainter painter(&small);
    cPainterDibDevice device(painter);
    EXPECT_EQ(stripes.DrawStretched(device, 0, 0, 4, 1), 2);
  }
  EXPECT_NEAR(qRed(small.pixel(1, 0)), 128, 2) << "shrinking averages the pixels";

  cDIBDC empty;
  QPainter painter(&small);
  cPainterDibDevice device(painter);
  EXPECT_EQ(empty.DrawScaled(device, 0, 0, 2.0f), 0);
  EXPECT_EQ(dib.DrawScaled(device, 0, 0, std::nanf("")), 0);
}

} // namespace
