// The material text form, the presets, and the material operations that reach the drawing layer through its host.
#include "MaterialHost.h"
#include "MaterialPresets.h"
#include "TraceCapture.h"
#include "Vectors.h"
#include "cColor3D.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(MaterialTextForm, DefaultMaterialText)
{
  // Fields are hexadecimal and separated by bars: 42 is 66, the default specular and shininess,
  // and FF is a texture factor of 1.
  EXPECT_EQ(cColor3D().ToString(), "808080|0|0|42|42|F2|0|0|0|FF|0|0|0|0|0|0");
}

TEST(MaterialTextForm, EveryFieldInItsPlace)
{
  // Gives most fields a value of their own, so that two swapped fields would change the text.
  cColor3D m;
  m.r = 0x12, m.g = 0x34, m.b = 0x56;
  m.SetParamByte(cColor3D::kReflect, 1);
  m.SetParamByte(cColor3D::kTransmit, 2);
  m.SetParamByte(cColor3D::kSpecular, 3);
  m.SetParamByte(cColor3D::kShininess, 4);
  m.SetEffect1(5);
  m.SetParamByte(cColor3D::kEffect1Factor, 6);
  m.SetTextureId(-2); // ids are 32-bit hashes and print as unsigned
  // Stored as a byte: 0.5 · 255 = 127.5 is cut to 127, printed as 7F.
  m.SetTexFactor(0.5f);
  m.SetMetal(true);
  m.SetTexSymmetric(true);
  m.SetTexRotation(300);
  m.SetParamByte(cColor3D::kEffect2Factor, 7);
  m.SetTexHShift(true);
  // The colour prints with blue in the high byte and red in the low one, so 12, 34, 56 becomes
  // 563412. The rotation of 300 prints as 12C.
  EXPECT_EQ(m.ToString(), "563412|1|2|3|4|F2|5|6|FFFFFFFE|7F|1|1|12C|0|7|1");

  cColor3D back;
  // The text carries no alpha, so a value other than the default shows whether reading leaves it
  // alone.
  back.a = 9;
  ASSERT_TRUE(back.FromString(m.ToString()));
  EXPECT_EQ(back.ToString(), m.ToString());
  EXPECT_EQ(back.a, 9) << "alpha keeps its value";
  EXPECT_EQ(back.GetTextureId(), -2);
}

TEST(MaterialTextForm, SingleFieldAndMissingFields)
{
  cColor3D m;
  // Set beforehand to show that fields missing from the text are reset and do not keep their old
  // values.
  m.SetReflect(0.5f);
  m.SetTextureId(77);
  // A lone FF is the whole colour number; its low byte is red, so green and blue are 0.
  m.FromString("FF");
  EXPECT_EQ(m.r, 255);
  EXPECT_EQ(m.g, 0);
  EXPECT_EQ(m.b, 0);
  // Missing specular and shininess become 200 (C8 in the text), not the 66 of a new material. The
  // other missing fields checked here become 0.
  EXPECT_EQ(m.Param(cColor3D::kSpecular), 200);
  EXPECT_EQ(m.Param(cColor3D::kShininess), 200);
  EXPECT_NEAR(m.GetSpecular(), 200 / 255.0, 1e-6);
  EXPECT_EQ(m.GetTexFactor(), 0);
  EXPECT_EQ(m.GetReflect(), 0);
  EXPECT_EQ(m.GetTextureId(), 0);

  cColor3D empty;
  empty.FromString("");
  // Without a first field the colour falls back to C0C0C0, which differs from both the 808080 of a
  // new material and the 0 of unreadable text.
  EXPECT_EQ(empty.r, 0xC0);
  EXPECT_EQ(empty.g, 0xC0);
  EXPECT_EQ(empty.b, 0xC0);
  cColor3D separators;
  separators.FromString("||");
  EXPECT_EQ(separators.r, 0xC0) << "a text of separators only has no field";
}

struct TextCase {
  const char *text;
  const char *expected; // ToString after FromString
};

class MaterialFromString : public ::testing::TestWithParam<TextCase> {};

TEST_P(MaterialFromString, Reads)
{
  cColor3D m;
  // Reading reports success even for text that is not hexadecimal, so the result has to be judged
  // by the material's own text.
  EXPECT_TRUE(m.FromString(GetParam().text));
  EXPECT_EQ(m.ToString(), GetParam().expected);
}

// The sixth field prints as F2 whatever was read: the last case supplies 6 there and still gets F2
// back.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaterialFromString,
    ::testing::Values(
        // A rotation of 360 (0x168) or more reads as 0; 359 stays.
        TextCase{"0|0|0|0|0|0|0|0|0|0|0|0|168", "0|0|0|0|0|F2|0|0|0|0|0|0|0|0|0|0"},
        TextCase{"0|0|0|0|0|0|0|0|0|0|0|0|167", "0|0|0|0|0|F2|0|0|0|0|0|0|167|0|0|0"},
        // Two separators in a row count as one: the fields move up.
        TextCase{"10||20|30", "10|20|30|C8|C8|F2|0|0|0|0|0|0|0|0|0|0"},
        // Text that is not hexadecimal reads 0; lower case is hexadecimal too.
        TextCase{"zz|ff|1", "0|FF|1|C8|C8|F2|0|0|0|0|0|0|0|0|0|0"},
        // Flags read as non-zero; the factor of a byte field keeps its low 8 bits.
        TextCase{"1|2|3|4|5|6|7|8|9|A|2|0|5A|0|B|3", "1|2|3|4|5|F2|7|8|9|A|1|0|5A|0|B|1"}));

TEST(MaterialTextForm, OnlyTheFirst254CharactersCount)
{
  // AB and its bar take 3 characters and the zeros 250, so the next bar is character 254 and the 1
  // is cut off. Transmit thus reads as missing, giving 0, and specular falls back to C8.
  std::string text = "AB|" + std::string(250, '0') + "|1|2"; // the fields after the zeros lie beyond 254
  cColor3D m;
  m.FromString(text);
  EXPECT_EQ(m.ToString(), "AB|0|0|C8|C8|F2|0|0|0|0|0|0|0|0|0|0");
}

TEST(MaterialTextForm, RandomMaterialsSurviveTheRoundTrip)
{
  // A fixed seed repeats the same materials on each run, so a failing case number can be
  // reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 500; ++i) {
    cColor3D m;
    m.r = uint8_t(byte(random)), m.g = uint8_t(byte(random)), m.b = uint8_t(byte(random));
    for (int p : {cColor3D::kSpecular, cColor3D::kShininess, cColor3D::kReflect, cColor3D::kTransmit,
                  cColor3D::kEffect1Factor, cColor3D::kEffect1, cColor3D::kEffect2Factor})
      m.SetParamByte(p, uint8_t(byte(random)));
    // Uses the full 32 bits, so negative ids are covered as well.
    m.SetTextureId(int(random()));
    m.SetTexFactor(byte(random) / 255.0f);
    m.SetMetal(byte(random) & 1);
    m.SetTexSymmetric(byte(random) & 1);
    m.SetTexHShift(byte(random) & 1);
    m.SetTexRotation((byte(random) * 359) / 255); // 0..359: larger rotations read as 0
    const std::string text = m.ToString();
    cColor3D back;
    back.FromString(text);
    // Compares texts, not members, because the factor is rounded to a byte and alpha is not
    // written.
    ASSERT_EQ(back.ToString(), text) << "case " << i;
  }
}

TEST(MaterialPresets, NamesAndColours)
{
  struct Expect {
    const char *name;
    uint8_t r, g, b;
  };
  for (const Expect &e : {Expect{"white", 255, 255, 255}, Expect{"black", 0, 0, 0}, Expect{"mirror", 51, 51, 51},
                          Expect{"glass", 25, 25, 25}, Expect{"metal", 204, 204, 204},
                          Expect{"brass", 237, 193, 165}}) {
    // Starts at a value that is neither 0 nor 1, so the check fails if the search leaves it
    // unwritten.
    int found = -1;
    const cColor3D &m = FindMaterialPreset(e.name, found);
    EXPECT_EQ(found, 1) << e.name;
    EXPECT_EQ(m.Packed(), cRGBA({e.r, e.g, e.b, 255}).Packed()) << e.name;
    EXPECT_EQ(m.GetTextureId(), 0);
    EXPECT_EQ(m.GetTexFactor(), 1.0f);
    EXPECT_EQ(m.Param(cColor3D::kSpecular), 66);
    EXPECT_EQ(m.Param(cColor3D::kShininess), 66);
    EXPECT_EQ(m.Param(cColor3D::kReflect), 0);
  }
  int found = -1;
  const cColor3D &fallback = FindMaterialPreset("Glass", found);
  EXPECT_EQ(found, 0) << "names compare with case";
  // Alpha is the high byte, so this is opaque grey 128, the colour of a new material.
  EXPECT_EQ(fallback.Packed(), 0xFF808080u);
  // Compares addresses: the negative ids and the names must lead to the same preset objects, not
  // to equal copies.
  EXPECT_EQ(&BuiltInMaterial(-4), &FindMaterialPreset("glass", found));
  EXPECT_EQ(&BuiltInMaterial(-5), &FindMaterialPreset("mirror", found));
  EXPECT_EQ(&BuiltInMaterial(-1), &DefaultMaterialPreset());
}

// Records what the materials hand to the drawing layer.
class cRecordingHost : public cMaterialHost {
public:
  // Writes each call as text with the flag at the end, so one list holds both the arguments and
  // the order of the calls.
  void SetMaterial(const cColor3D &m, bool flag) override { calls.push_back("material " + m.ToString() + (flag ? " 1" : " 0")); }
  void SetTexGenPlanes(const float s[4], const float t[4]) override
  {
    // Keeps one number from each plane, enough to tell S from T. std::to_string prints six
    // decimals, which the expected text relies on.
    calls.push_back("planes " + std::to_string(s[0]) + " " + std::to_string(t[3]));
  }
  std::string TextureFileName(int32_t id) override { return id == 5 ? "/tex/wood/oak.jpg" : ""; }
  std::vector<std::string> calls;
};

class MaterialHostTest : public ::testing::Test {
protected:
  // The host is a member of the fixture, so the previous one must be back in place before the
  // fixture is destroyed; TearDown does that.
  void SetUp() override { old = SetMaterialHost(&host); }
  void TearDown() override { SetMaterialHost(old); }
  cRecordingHost host;
  cMaterialHost *old = nullptr;
};

TEST_F(MaterialHostTest, ApplyHandsTheMaterialOn)
{
  cColor3D m;
  m.Apply();
  m.ApplyTextured(cPlane3D{2, 0, 0, 0}, cPlane3D{0, 0, 0, 3}, 1);
  // One call from Apply and two from ApplyTextured, which hands over the material with the flag
  // set before the planes.
  ASSERT_EQ(host.calls.size(), 3u);
  EXPECT_EQ(host.calls[0], "material " + m.ToString() + " 0");
  EXPECT_EQ(host.calls[1], "material " + m.ToString() + " 1");
  // The 2 is the first coefficient of the S plane and the 3 the last one of the T plane.
  EXPECT_EQ(host.calls[2], "planes 2.000000 3.000000");
  cColor2D plain; // plain colours hand nothing over
  plain.Apply();
  EXPECT_EQ(host.calls.size(), 3u);
}

TEST_F(MaterialHostTest, DumpWritesTheTraceLines)
{
  // Created before the dump, so that the lines are captured as they are written.
  mdlt::testing::cTraceCapture trace;
  cColor3D m;
  // The one id to which the recording host gives a file name; the second trace line shows that
  // name.
  m.SetTextureId(5);
  m.SetParamByte(cColor3D::kEffect1, 3);
  m.Dump();
  const std::vector<std::string> lines = trace.Lines();
  ASSERT_EQ(lines.size(), 3u) << trace.Text();
  EXPECT_EQ(lines[0], "RGBA = 128, 128, 128, 255");
  EXPECT_EQ(lines[1], "Texture[5]=</tex/wood/oak.jpg>, Factor=1.000000");
  // The value 3 stored under kEffect1 appears as nEffect, while the label kEffect1 in the trace
  // shows another value.
  EXPECT_EQ(lines[2], "Specu=66, Shini=66, Reflect=0, Transmit=0, kEffect1=0, nEffect=3, kEffect2=0");
}

} // namespace
