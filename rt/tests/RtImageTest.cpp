// The photon renderer's image files: every format written and read back by ImageMagick, the
// extension rules, hand-made TGA files, the denoise and the user tools' argument split.
#include "DibImage.h"
#include "CommandLineSplit.h"
#include "Denoise.h"
#include "RtWindow.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A 6 × 4 picture: left half red, right half blue, alpha 0 (as the denoise leaves it).
DibImage Picture()
{
  DibImage img;
  img.Create(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      uint8_t *p = &img.pixels[(size_t(y) * 6 + x) * 4];
      p[0] = x < 3 ? 0 : 255;   // blue
      p[1] = uint8_t(40 * y);   // green
      p[2] = x < 3 ? 255 : 0;   // red
      p[3] = 0;
    }
  return img;
}

// ImageMagick's reading: width, height and RGBA bytes.
bool MagickRead(const std::string &file, int &w, int &h, std::string &rgba)
{
  mdlt::cChildProcess p;
  mdlt::ChildProcessOptions o;
  o.arguments = {"convert", file, "-format", "%w %h\\n", "-write", "info:-", "-depth", "8", "rgba:-"};
  o.output = mdlt::ChildStream::Pipe;
  o.error = mdlt::ChildStream::Pipe;
  std::string out, err;
  if (!p.Start(o) || !p.Communicate({}, &out, &err, 30000) || p.ExitCode() != 0) {
    ADD_FAILURE() << err;
    return false;
  }
  const size_t nl = out.find('\n');
  if (nl == std::string::npos || std::sscanf(out.c_str(), "%d %d", &w, &h) != 2)
    return false;
  rgba = out.substr(nl + 1);
  return true;
}

TEST(RtImageFiles, EveryFormatIsWrittenOpaqueAndReadsBackElsewhere)
{
  const auto dir = mdlt::testing::MakeTempDir("rt-images");
  const DibImage img = Picture();
  struct Case {
    const char *name;
    int tolerance;
  } cases[] = {{"a.bmp", 0}, {"a.PNG", 0}, {"a.tif", 0}, {"a.tga", 0}, {"a.gif", 8}, {"a.jpg", 60}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir / c.name).string();
    std::string error;
    ASSERT_TRUE(img.Save(file, &error)) << error;
    int w = 0, h = 0;
    std::string rgba;
    ASSERT_TRUE(MagickRead(file, w, h, rgba));
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    ASSERT_EQ(rgba.size(), 6u * 4 * 4);
    for (int y = 0; y < 4; ++y)
      for (int x : {0, 5}) {
        const auto *m = reinterpret_cast<const uint8_t *>(&rgba[(size_t(y) * 6 + x) * 4]);
        const uint8_t *ours = &img.pixels[(size_t(y) * 6 + x) * 4];
        EXPECT_NEAR(m[0], ours[2], c.tolerance) << x << "," << y;
        EXPECT_NEAR(m[1], ours[1], c.tolerance) << x << "," << y;
        EXPECT_NEAR(m[2], ours[0], c.tolerance) << x << "," << y;
        EXPECT_EQ(m[3], 255) << "saved opaque";
      }
    // And our own reader gives the picture back (top row first).
    DibImage back;
    ASSERT_TRUE(back.Load(file));
    EXPECT_EQ(back.width, 6);
    EXPECT_NEAR(back.pixels[2], 255, c.tolerance);
  }
  EXPECT_EQ(std::filesystem::file_size(dir / "a.tga"), 18u + 6 * 4 * 4 + 26);
  EXPECT_FALSE(img.Save((dir / "a.Jpg").string())); // only all lower or all upper case
  EXPECT_FALSE(img.Save((dir / "a.webp").string()));
}

TEST(RtImageFiles, GifSizesAreCheckedAndInterlacedRowsPlaced)
{
  const auto dir = mdlt::testing::MakeTempDir("rt-gif");
  // 39 bytes declaring a screen of 26884 x 20073: refused before anything that size is made.
  const unsigned char huge[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x69, 0x69, 0x4e, 0x63, 0x00, 0x00,
                                0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x01, 0x00, 0x00, 0x00,
                                0x04, 0x00, 0x03, 0x00, 0x00, 0x02, 0x03, 0x84, 0xcf, 0x56, 0x00, 0x3b};
  std::ofstream(dir / "huge.gif", std::ios::binary).write(reinterpret_cast<const char *>(huge), sizeof huge);
  DibImage img;
  EXPECT_FALSE(img.Load((dir / "huge.gif").string()));
  EXPECT_TRUE(img.Empty());
  // An interlaced GIF by ImageMagick: rows land where they belong (top red, bottom blue).
  mdlt::cChildProcess p;
  mdlt::ChildProcessOptions o;
  const std::string file = (dir / "inter.gif").string();
  o.arguments = {"convert", "-size", "5x10", "xc:red", "-size", "5x10", "xc:blue", "-append", "-interlace", "GIF", file};
  ASSERT_TRUE(p.Start(o));
  ASSERT_TRUE(p.Wait(30000));
  ASSERT_TRUE(img.Load(file));
  ASSERT_EQ(img.height, 20);
  for (int y : {0, 3, 9})
    EXPECT_EQ(img.pixels[size_t(y) * 5 * 4 + 2], 255) << y;
  for (int y : {10, 13, 19})
    EXPECT_EQ(img.pixels[size_t(y) * 5 * 4 + 0], 255) << y;
}

std::string Tga(int type, int depth, int w, int h, int descriptor, const std::string &pixels, const std::string &map = {},
                int mapEntries = 0)
{
  std::string t(18, '\0');
  t[1] = map.empty() ? 0 : 1;
  t[2] = char(type);
  t[5] = char(mapEntries), t[7] = map.empty() ? 0 : 24;
  t[12] = char(w), t[14] = char(h), t[16] = char(depth), t[17] = char(descriptor);
  return t + map + pixels;
}

TEST(RtImageFiles, TextureNamesThatAreNotRegularFilesAreRefusedWithoutWaiting)
{
  // Texture and backplate names arrive in socket records: a FIFO with no writer must not hang
  // the renderer in its open, whatever reader the extension picks.
  const auto dir = mdlt::testing::MakeTempDir("rt-images");
  for (const char *name : {"pipe.png", "pipe.gif", "pipe.tga"}) {
    const std::string fifo = (dir / name).string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto load = std::async(std::launch::async, [&] {
      DibImage img;
      return img.Load(fifo);
    });
    if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << name << ": the open waited for a writer";
      ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)); // let the reader go
    }
    EXPECT_FALSE(load.get()) << name;
  }
  DibImage img;
  EXPECT_FALSE(img.Load(dir.string())) << "a folder";
}

TEST(RtImageFiles, HandMadeTgaFiles)
{
  DibImage img;
  // 24-bit bottom-up: the first stored row becomes the last; alpha 255.
  const std::string rows = std::string("\x01\x02\x03\x04\x05\x06", 6) + std::string("\x07\x08\x09\x0a\x0b\x0c", 6);
  ASSERT_TRUE(img.ReadTga(reinterpret_cast<const uint8_t *>(Tga(2, 24, 2, 2, 0, rows).data()), 18 + 12));
  EXPECT_EQ(img.pixels[0], 7);
  EXPECT_EQ(img.pixels[3], 255);
  EXPECT_EQ(img.pixels[8], 1);
  // The same top-down (descriptor bits 4-5 = 2).
  std::string top = Tga(2, 24, 2, 2, 0x20, rows);
  ASSERT_TRUE(img.ReadTga(reinterpret_cast<const uint8_t *>(top.data()), top.size()));
  EXPECT_EQ(img.pixels[0], 1);
  // 8-bit type 1 without a colour map: grey levels.
  std::string grey = Tga(1, 8, 2, 1, 0x20, std::string("\x10\x80", 2));
  ASSERT_TRUE(img.ReadTga(reinterpret_cast<const uint8_t *>(grey.data()), grey.size()));
  EXPECT_EQ(img.pixels[4], 0x80);
  EXPECT_EQ(img.pixels[6], 0x80);
  // Type 1 with a colour map: the map is skipped over and its entries used.
  std::string mapped = Tga(1, 8, 2, 1, 0x20, std::string("\x01\x00", 2), std::string("\x10\x20\x30\x40\x50\x60", 6), 2);
  ASSERT_TRUE(img.ReadTga(reinterpret_cast<const uint8_t *>(mapped.data()), mapped.size()));
  EXPECT_EQ(img.pixels[0], 0x40);
  EXPECT_EQ(img.pixels[4], 0x10);
  // Refused: run-length (type 10), 16 bits, and files shorter than their pixels.
  std::string rle = Tga(10, 24, 2, 2, 0, rows);
  EXPECT_FALSE(img.ReadTga(reinterpret_cast<const uint8_t *>(rle.data()), rle.size()));
  std::string d16 = Tga(2, 16, 2, 2, 0, rows);
  EXPECT_FALSE(img.ReadTga(reinterpret_cast<const uint8_t *>(d16.data()), d16.size()));
  std::string big = Tga(2, 32, 255, 255, 0, rows); // claims 260 KB, holds 12 bytes
  EXPECT_FALSE(img.ReadTga(reinterpret_cast<const uint8_t *>(big.data()), big.size()));
  EXPECT_FALSE(img.ReadTga(reinterpret_cast<const uint8_t *>(rows.data()), 10));
  std::string shortMap = Tga(1, 8, 2, 1, 0x20, "", std::string("\x10\x20", 2), 200);
  EXPECT_FALSE(img.ReadTga(reinterpret_cast<const uint8_t *>(shortMap.data()), shortMap.size()));
}

TEST(RtDenoise, SmoothsNoiseKeepsEdgesAndClearsAlpha)
{
  DibImage img;
  img.Create(32, 32);
  uint32_t seed = 1;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = int(seed >> 28) - 8;
      uint8_t *p = &img.pixels[(size_t(y) * 32 + x) * 4];
      const int base = x < 16 ? 60 : 200;
      p[0] = p[1] = p[2] = uint8_t(base + noise);
      p[3] = 255;
    }
  auto spread = [&](const DibImage &im, int x0) {
    double s = 0, s2 = 0;
    for (int y = 4; y < 28; ++y)
      for (int x = x0; x < x0 + 8; ++x) {
        const double v = im.pixels[(size_t(y) * 32 + x) * 4];
        s += v, s2 += v * v;
      }
    const double n = 24 * 8;
    return s2 / n - (s / n) * (s / n);
  };
  DibImage out = img;
  DenoiseBgra(out.pixels, 32, 32, {});
  EXPECT_LT(spread(out, 4), spread(img, 4) * 0.5);
  EXPECT_LT(out.pixels[(16 * 32 + 4) * 4], 100);  // the dark side stays dark
  EXPECT_GT(out.pixels[(16 * 32 + 27) * 4], 160); // the bright side bright
  EXPECT_EQ(out.pixels[3], 0);
}

TEST(RtUserTools, ParametersSplitByTheWindowsRules)
{
  struct Case {
    const char *line;
    std::vector<std::string> args;
  } cases[] = {
      {"a b  c", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"$(rm -rf ~) ; `x` | y", {"$(rm", "-rf", "~)", ";", "`x`", "|", "y"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\"b", {"a\"b"}},
      {"C:\\dir\\file.txt", {"C:\\dir\\file.txt"}},
      {"\"\"", {""}},
      {"   ", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SplitWindowsCommandLine(c.line, false), c.args) << c.line; // a user tool's parameters
}

} // namespace
