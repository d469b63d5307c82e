// The tracer's HDR image: RGBE words in closed form, half floats against numpy's float16, the
// dialog's brightness and contrast, 24-bit pictures, and a Radiance file ImageMagick reads back.
#include "HdrImage.h"

#include "PythonOracle.h"
#include "ToolOutput.h"
#include "cDIBDC.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

TEST(HdrRgbe, ClosedForms)
{
  // The largest channel sets the shared exponent: 1.0 is 0.5 x 2^1, stored as 1 + 128 = 129 in the
  // low byte. The mantissas are channel x 256 / 2^1, so 128, 64 and 32, with red in the top byte.
  const uint32_t w = EncodeRgbe(1.0f, 0.5f, 0.25f);
  EXPECT_EQ(w & 0xFF, 129u);
  EXPECT_EQ((w >> 24) & 0xFF, 128u);
  EXPECT_EQ((w >> 16) & 0xFF, 64u);
  EXPECT_EQ((w >> 8) & 0xFF, 32u);
  float c[3];
  DecodeRgbe(w, c);
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[1], 0.5f);
  EXPECT_FLOAT_EQ(c[2], 0.25f);
  // Inputs too small, negative or NaN must all pack to the zero word.
  const struct {
    float r, g, b;
  } zeros[] = {{0, 0, 0}, {9e-10f, 5e-10f, 0}, {-1, -2, -3}, {NAN, 0, 0}};
  for (const auto &z : zeros)
    EXPECT_EQ(EncodeRgbe(z.r, z.g, z.b), 0u) << z.r;
  DecodeRgbe(0x12345600u, c); // exponent 0: black whatever the mantissas
  EXPECT_EQ(c[0] + c[1] + c[2], 0.0f);
  // Round trips keep each channel within one mantissa step of the largest.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> d(0.0f, 40.0f);
  for (int i = 0; i < 200; ++i) {
    const float in[3] = {d(random), d(random), d(random)};
    DecodeRgbe(EncodeRgbe(in[0], in[1], in[2]), c);
    // Mantissas are truncated, so a channel never comes back larger. One step is 2^e / 256 and m
    // is at least 2^(e-1), which bounds the loss by m / 128: for m = 33 the step is 64 / 256 =
    // 0.25, under 33 / 128 = 0.258.
    const float m = std::max(in[0], std::max(in[1], in[2]));
    for (int k = 0; k < 3; ++k) {
      EXPECT_LE(c[k], in[k]);
      EXPECT_GE(c[k], in[k] - m / 128.0f);
    }
  }
}

TEST(HdrRgbe, HalfFloatsMatchNumpy)
{
  // These sit on the rounding edges of a half, where ties go to the even mantissa: 65520 is midway
  // above the largest finite 65504 and becomes infinity, while 65519.99 falls back to 65504; 2049
  // gives 2048 but 2051 gives 2052; 2^-25 gives zero, and the next float up gives the smallest
  // subnormal.
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -2.5f, 65504.0f, 65520.0f, 65519.99f, 1e6f, -1e6f,
                               6.1035156e-05f, 6.0975552e-05f, 5.9604645e-08f, 2.9802322e-08f, 2.98023259e-08f,
                               1e-9f, 0.1f, 1.0009766f, 1.00048828125f, 1.00146484375f, 2049.0f, 2051.0f,
                               INFINITY, -INFINITY, NAN};
  std::mt19937 random(3);
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 3000; ++i)
    values.push_back(std::bit_cast<float>(bits(random)));
  // Random bit patterns mostly overflow or vanish in a half, so these values are spread over
  // magnitudes it can represent.
  std::uniform_real_distribution<float> near(-70000.0f, 70000.0f);
  for (int i = 0; i < 2000; ++i)
    values.push_back(near(random) / float(1 << (i % 28)));
  std::ostringstream input;
  for (float v : values)
    input << std::hex << std::bit_cast<uint32_t>(v) << "\n";
  std::string why;
  const auto out = mdlt::testing::RunPythonOracle(std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests/oracles/float16.py",
                                                  input.str(), why);
  ASSERT_TRUE(out) << why;
  std::istringstream lines(*out);
  for (float v : values) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    const uint16_t expected = uint16_t(std::stoul(line, nullptr, 16));
    const uint16_t ours = FloatToHalf(v);
    // NaN payloads may differ from numpy's, so only the class is checked: exponent bits all set
    // and a nonzero mantissa, since a zero one would mean infinity.
    if (std::isnan(v)) {
      EXPECT_EQ(ours & 0x7C00, 0x7C00);
      EXPECT_NE(ours & 0x3FF, 0) << "NaN stays NaN";
      continue;
    }
    // Comparing bits rather than values also tells -0.0 from 0.0.
    EXPECT_EQ(ours, expected) << std::hexfloat << v;
  }
}

TEST(HdrImageOps, BrightnessContrastAndPictures)
{
  cHdrImage image(3, 2);
  ASSERT_TRUE(image.IsValid());
  image.At(0, 0).rgbe = EncodeRgbe(0.5f, 0.5f, 0.5f);
  image.At(1, 0).rgbe = EncodeRgbe(0.25f, 0.75f, 1.0f);
  image.At(2, 1).rgbe = EncodeRgbe(4.0f, 0.0f, 0.125f);
  image.At(2, 1).id = 77;

  cHdrImage brighter = image;
  brighter.Scale(1.1f); // one step of the brightness arrows
  float c[3];
  DecodeRgbe(brighter.At(1, 0).rgbe, c);
  EXPECT_NEAR(c[2], 1.1f, 1.1f / 128);
  EXPECT_NEAR(c[1], 0.825f, 1.1f / 128);

  cHdrImage contrast = image;
  // Each channel moves away from 0.5 by the factor: 0.25 becomes 0.5 - 0.25 x 1.1 = 0.225, and 1.0
  // becomes 1.05.
  contrast.Contrast(1.1f);
  DecodeRgbe(contrast.At(0, 0).rgbe, c);
  EXPECT_FLOAT_EQ(c[0], 0.5f) << "contrast leaves 0.5 unchanged";
  DecodeRgbe(contrast.At(1, 0).rgbe, c);
  EXPECT_NEAR(c[0], 0.225f, 1.1f / 128);
  EXPECT_NEAR(c[2], 1.05f, 1.1f / 128);

  cDIBDC dib;
  ASSERT_TRUE(image.ToDIB(dib, false));
  ASSERT_EQ(dib.Width(), 3);
  // Rows are padded to four bytes, so the second row starts at the stride, not at 3 x 3 = 9.
  // Offset 6 is the pixel at x = 2.
  const uint8_t *row1 = dib.Pixels() + dib.Stride();
  EXPECT_EQ(row1[6 + 2], 255) << "channels above 1 saturate";
  EXPECT_EQ(row1[6 + 1], 0);
  EXPECT_EQ(row1[6 + 0], 31) << "blue first (0.125 x 255 truncated)";
  cHdrImage back(3, 2);
  ASSERT_TRUE(back.FromDIB(dib));
  DecodeRgbe(back.At(1, 0).rgbe, c);
  // 0.25 x 255 truncates to 63 in the picture; packing it again beside a channel of 1.0 loses up
  // to another 1/128.
  EXPECT_NEAR(c[0], 63 / 255.0f, 1 / 128.0f); // one mantissa step of the largest channel
  EXPECT_NEAR(c[2], 1.0f, 1 / 128.0f);
  cHdrImage other(2, 2);
  EXPECT_FALSE(other.FromDIB(dib)) << "another size";

  image.ClearColours();
  EXPECT_EQ(image.At(2, 1).rgbe, 0u);
  EXPECT_EQ(image.At(2, 1).id, 77u) << "the ids stay";
}

TEST(HdrImageOps, SidesAbove8192AreRefusedBeforeAllocating)
{
  EXPECT_FALSE(cHdrImage(8193, 10).IsValid());
  EXPECT_FALSE(cHdrImage(10, 100000).IsValid());
  EXPECT_FALSE(cHdrImage(0, 10).IsValid());
  // The limit is inclusive.
  EXPECT_TRUE(cHdrImage(8192, 1).IsValid());
}

TEST(HdrImageOps, ImageMagickReadsTheRadianceFile)
{
  cHdrImage image(4, 2);
  image.At(0, 0).rgbe = EncodeRgbe(1.0f, 0.5f, 0.25f); // bottom-left
  image.At(3, 1).rgbe = EncodeRgbe(0.0f, 1.0f, 0.0f);  // top-right
  const auto path = std::filesystem::temp_directory_path() / ("hdr-" + std::to_string(getpid()) + ".hdr");
  // A reader of the previous picture keeps it whole: the file is replaced, never written over.
  std::ofstream(path) << "previous picture";
  // Opened before the save on purpose: this stream must still read the old contents through its
  // open handle afterwards.
  std::ifstream previous(path);
  ASSERT_TRUE(image.SaveRadiance(path.string()));
  std::string before;
  std::getline(previous, before);
  EXPECT_EQ(before, "previous picture");
  const std::string size = ToolOutput({"identify", "-format", "%w %h", path.string()});
  EXPECT_EQ(size, "4 2");
  // Linear values, read without colour-space conversion.
  const std::string bottomLeft = ToolOutput(
      {"convert", path.string(), "-set", "colorspace", "RGB", "-format", "%[fx:p{0,1}.r] %[fx:p{0,1}.g] %[fx:p{0,1}.b] %[fx:p{3,0}.g] %[fx:p{3,0}.r]", "info:"});
  std::istringstream read(bottomLeft);
  // The tool counts rows from the top, so p{0,1} is the image's (0, 0) and p{3,0} its (3, 1).
  // Starting at -1 makes empty output fail even for tr, whose expected value is 0.
  double r = -1, g = -1, b = -1, tg = -1, tr = -1;
  read >> r >> g >> b >> tg >> tr;
  EXPECT_NEAR(r, 1.0, 0.01) << bottomLeft;
  EXPECT_NEAR(g, 0.5, 0.01);
  EXPECT_NEAR(b, 0.25, 0.01);
  EXPECT_NEAR(tg, 1.0, 0.01) << "the top row comes first in the file";
  EXPECT_NEAR(tr, 0.0, 0.01);
  std::filesystem::remove(path);
}

} // namespace
