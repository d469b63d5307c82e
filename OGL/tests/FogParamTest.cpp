// The fog record (its 24 bytes, the refused versions and short reads) and the OpenGL fog state it sets.
#include "GlTestFixture.h"
#include "cFogParam.h"
#include "cMemArc.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Returns a copy of the bytes, because the archive that holds them is gone when the function
// returns.
std::vector<uint8_t> Saved(const cFogParam &fog)
{
  cMemArc arc;
  EXPECT_TRUE(fog.Save(arc));
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

TEST(FogParam, DefaultsAndTheTwentyFourByteRecord)
{
  cFogParam fog;
  EXPECT_EQ(fog.start, 0.0f);
  EXPECT_EQ(fog.end, 1.0f);
  EXPECT_EQ(fog.density, 0.001f);
  EXPECT_EQ(fog.mode, 0);
  // Each field gets a value of its own, so two fields swapped in the record would show up below.
  fog.start = 10;
  fog.end = 500;
  fog.density = 0.25f;
  fog.mode = 0x2601;
  const uint8_t colour[4] = {1, 2, 3, 4};
  std::memcpy(fog.colour, colour, 4);
  const std::vector<uint8_t> bytes = Saved(fog);
  // Five four-byte values and four colour bytes make 5 * 4 + 4 = 24.
  ASSERT_EQ(bytes.size(), 24u);
  // Laid out as the record table says: version, start, end, density, mode, colour bytes.
  int32_t version = 0, mode = 0;
  float start = 0, end = 0, density = 0;
  std::memcpy(&version, bytes.data(), 4);
  std::memcpy(&start, bytes.data() + 4, 4);
  std::memcpy(&end, bytes.data() + 8, 4);
  std::memcpy(&density, bytes.data() + 12, 4);
  std::memcpy(&mode, bytes.data() + 16, 4);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(start, 10.0f);
  EXPECT_EQ(end, 500.0f);
  EXPECT_EQ(density, 0.25f);
  EXPECT_EQ(mode, 0x2601);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20, bytes.end()), (std::vector<uint8_t>{1, 2, 3, 4}));

  cFogParam back;
  cMemArc in(bytes.data(), uint32_t(bytes.size()));
  ASSERT_TRUE(back.Load(in));
  // Saving the loaded record again and comparing the bytes covers every stored field at once.
  EXPECT_EQ(Saved(back), bytes);
}

TEST(FogParam, OtherVersionsAndShortRecordsAreRefused)
{
  cFogParam fog;
  // The mode must differ from its default of 0, or the check that a refused record leaves it alone
  // would prove nothing.
  fog.mode = 0x0800;
  std::vector<uint8_t> bytes = Saved(fog);
  for (int32_t version : {0, 2, -1}) {
    std::vector<uint8_t> other = bytes;
    std::memcpy(other.data(), &version, 4);
    cFogParam back;
    cMemArc in(other.data(), uint32_t(other.size()));
    EXPECT_FALSE(back.Load(in)) << version;
    EXPECT_EQ(back.mode, 0) << version; // nothing read after the version
  }
  // Tries each cut from 0 to 23 bytes, so a record ending inside the version, between fields or
  // within the colour is refused alike.
  for (size_t n = 0; n < bytes.size(); ++n) {
    cFogParam back;
    cMemArc in(bytes.data(), uint32_t(n));
    EXPECT_FALSE(back.Load(in)) << n;
  }
}

class FogGlTest : public mdlt::testing::GlTestFixture {};

TEST_F(FogGlTest, ApplySetsOrClearsTheFog)
{
  cFogParam fog;
  fog.start = 5;
  fog.end = 50;
  fog.density = 0.5f;
  fog.mode = GL_EXP2;
  fog.colour[0] = 255;
  fog.colour[1] = 51;
  fog.colour[3] = 200; // not used
  fog.Apply();
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  float value = 0;
  glGetFloatv(GL_FOG_START, &value);
  EXPECT_EQ(value, 5.0f);
  glGetFloatv(GL_FOG_END, &value);
  EXPECT_EQ(value, 50.0f);
  glGetFloatv(GL_FOG_DENSITY, &value);
  EXPECT_EQ(value, 0.5f);
  GLint mode = 0;
  glGetIntegerv(GL_FOG_MODE, &mode);
  EXPECT_EQ(mode, GL_EXP2);
  // Starts at -1, which no expected component equals, so a query that wrote nothing would fail the
  // checks.
  float colour[4] = {-1, -1, -1, -1};
  glGetFloatv(GL_FOG_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  // Colour bytes are divided by 255: 51 / 255 = 0.2. The alpha reads 0 although the record holds
  // 200.
  EXPECT_FLOAT_EQ(colour[1], 0.2f);
  EXPECT_FLOAT_EQ(colour[2], 0.0f);
  EXPECT_FLOAT_EQ(colour[3], 0.0f);
  // Mode 0 means no fog: the same Apply call now has to switch off what the first one enabled.
  fog.mode = 0;
  fog.Apply();
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  // The GL error flag stays set until it is read, so this one check covers the calls made before
  // it.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
