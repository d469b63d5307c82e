// Colours and materials: records and their older versions, copying, the total order, HSL conversions.
#include "ColorHSL.h"
#include "cAtom3D.h"
#include "cColor2D.h"
#include "cColor3D.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(cMemArc &arc)
{
  return {arc.Data(), arc.Data() + arc.Size()};
}

TEST(Colors, DefaultsAndParameterBytes)
{
  cColor3D c;
  EXPECT_EQ(c.Packed(), 0xFF808080u);
  EXPECT_NEAR(c.GetSpecular(), 66 / 255.0, 1e-6);
  EXPECT_NEAR(c.GetShininess(), 0.2588, 1e-4);
  EXPECT_EQ(c.GetReflect(), 0);
  EXPECT_EQ(c.GetTextureId(), 0);
  EXPECT_EQ(c.GetTexFactor(), 1.0f);
  c.SetParamByte(cColor3D::kTransmit, 1);
  EXPECT_FALSE(c.IsTransparent());
  c.SetParamByte(cColor3D::kTransmit, 2);
  EXPECT_TRUE(c.IsTransparent());
  c.SetTexRotation(300);
  EXPECT_TRUE(c.Param(cColor3D::kFlags) & cColor3D::kFlagTexRotation256);
  EXPECT_EQ(c.Param(cColor3D::kTexRotation), 44);
  EXPECT_EQ(c.GetTexRotation(), 300);
  c.SetReflect(1.5f); // int(382.5) = 382 wraps to 126 in the byte
  EXPECT_EQ(c.Param(cColor3D::kReflect), 126);

  const cColorMaterial plain;
  EXPECT_EQ(plain.GetSpecular(), 0.2f);
  EXPECT_EQ(plain.GetEffect1Factor(), 1.0f);
  EXPECT_NEAR(plain.Luminance(), 0.8f * (0.212f + 0.715f + 0.072f) * 128 / 255, 1e-6);
}

TEST(ColorRecords, SizesAndLayouts)
{
  cMemArc arc;
  ASSERT_TRUE(SaveColorRecord(cRGBA{1, 2, 3, 4}, arc));
  EXPECT_EQ(Bytes(arc), (std::vector<uint8_t>{106, 1, 2, 3, 4}));

  cColor2D flat;
  flat.r = 9;
  flat.SetTextureId(0x01020304);
  flat.SetTexFactor(2.0f);
  cMemArc arc2;
  ASSERT_TRUE(flat.Save(arc2));
  EXPECT_EQ(Bytes(arc2), (std::vector<uint8_t>{106, 9, 128, 128, 255, 4, 3, 2, 1, 0, 0, 0, 0x40}));

  cColor3D material;
  material.SetTextureId(7);
  material.SetEffect1(3);
  material.SetEffect1Factor(1.0f);
  material.SetEffect2Factor(0.5f);
  material.SetMetal(true);
  material.SetTexRotation(258);
  material.SetParamByte(9, 0xA9);
  cMemArc arc3;
  ASSERT_TRUE(material.Save(arc3));
  const std::vector<uint8_t> expected = {106, 128, 128, 128, 255, 7, 0,   0,    0, 0, 0,    0x80, 0x3F,
                                         66,  66,  0,   0,   255, 3, 127, 0xA9, 0, 0, 0x09, 2};
  EXPECT_EQ(Bytes(arc3), expected);
}

TEST(ColorRecords, TheCurrentVersionRoundTripsExactly)
{
  cColor3D material;
  material.r = 10;
  material.g = 20;
  material.b = 30;
  material.SetTextureId(12);
  material.SetTexFactor(-3.5f);
  material.SetSpecular(0.9f);
  material.SetTransmit(0.4f);
  material.SetEffect1(2);
  material.SetTexSymmetric(true);
  material.SetTexHShift(true);
  material.SetTexRotation(359);
  material.SetParamByte(11, 5);
  cMemArc arc;
  ASSERT_TRUE(material.Save(arc));
  ASSERT_EQ(arc.Size(), 25u);
  arc.Seek(0, 0);
  cColor3D back;
  ASSERT_TRUE(back.Load(arc));
  EXPECT_EQ(ColorRecordVersion, 106);
  back.SetTexScaleWord(material.GetTexScaleWord()); // loading draws a new seed
  EXPECT_EQ(back.Compare(material), 0) << ToString(back);
  for (int i = 0; i < cColor3D::kParamCount; ++i)
    EXPECT_EQ(back.Param(i), material.Param(i)) << i;
  EXPECT_EQ(back.a, 255);
}

// Older records: the tag selects the conversions.
struct OldRecordCase {
  uint8_t tag;
  int32_t texture;
  float factor;
  uint8_t shininess;
  float expectedFactor;
  int expectedRotation;
  uint8_t expectedAlpha;
  uint8_t expectedShininess;
  uint8_t expectedEffect1;
};

class ColorOldRecords : public ::testing::TestWithParam<OldRecordCase> {};

TEST_P(ColorOldRecords, AreConverted)
{
  const OldRecordCase c = GetParam();
  cMemArc arc;
  arc.WriteValue(c.tag);
  const uint8_t rgba[4] = {50, 60, 70, 33};
  arc.Write(rgba, 4);
  arc.WriteValue(c.texture);
  arc.WriteValue(c.factor);
  const uint8_t params[10] = {66, c.shininess, 0, 0, 200, 4, 100, 1, 2, 3};
  arc.Write(params, 10);
  if (c.tag >= 101) {
    arc.WriteValue<uint8_t>(0x01); // metal
    arc.WriteValue<uint8_t>(0);
  }
  arc.WriteValue<uint8_t>(0xEE); // the next field
  arc.Seek(0, 0);
  cColor3D material;
  ASSERT_TRUE(material.Load(arc));
  EXPECT_EQ(ColorRecordVersion, c.tag);
  EXPECT_FLOAT_EQ(material.GetTexFactor(), c.expectedFactor);
  EXPECT_EQ(material.GetTexRotation(), c.expectedRotation);
  EXPECT_EQ(material.a, c.expectedAlpha);
  EXPECT_EQ(material.Param(cColor3D::kShininess), c.expectedShininess);
  EXPECT_EQ(material.GetEffect1(), c.expectedEffect1);
  EXPECT_EQ(material.IsMetal(), c.tag >= 101);
  uint8_t next = 0;
  ASSERT_TRUE(arc.ReadValue(next));
  EXPECT_EQ(next, 0xEE) << "the record's length follows its version";
}

INSTANTIATE_TEST_SUITE_P(Versions, ColorOldRecords,
                         ::testing::Values(
                             // version 100, textured, negative factor: absolute factor, rotation 90, alpha 1, no flags
                             OldRecordCase{100, 5, -2.0f, 64, 2.0f, 90, 1, 127, 0},
                             // version 100 without texture: the factor stays
                             OldRecordCase{100, 0, -2.0f, 255, -2.0f, 0, 255, 255, 0},
                             // version 101: shininess int(sqrt(64 / 255) × 255) = 127
                             OldRecordCase{101, 0, 1.0f, 64, 1.0f, 0, 255, 127, 0},
                             // version 102, textured, negative factor: rotation 270 and alpha 1
                             OldRecordCase{102, 5, -2.0f, 66, 2.0f, 270, 1, 66, 0},
                             // version 103, textured: the factor is kept as stored, alpha 1
                             OldRecordCase{103, 5, -2.0f, 66, -2.0f, 0, 1, 66, 0},
                             // version 105: alpha 255, effects cleared
                             OldRecordCase{105, 5, 2.0f, 66, 2.0f, 0, 255, 66, 0},
                             // version 106: effects kept, alpha 255 whatever was stored
                             OldRecordCase{106, 5, 2.0f, 66, 2.0f, 0, 255, 66, 4}));

// A textured material read from an older record keeps its factor in the older unit until a shaded
// drawing converts it: saved before that, it must read back marked the same way, not as a factor in
// the current unit (its texture would change scale on reopening).
TEST(ColorRecords, UnconvertedOlderTexturedMaterialsReadBackMarked)
{
  cMemArc old;
  old.WriteValue<uint8_t>(100);
  const uint8_t rgba[4] = {50, 60, 70, 33};
  old.Write(rgba, 4);
  old.WriteValue<int32_t>(5);
  old.WriteValue(-2.0f);
  const uint8_t params[10] = {66, 64, 0, 0, 0, 0, 0, 0, 0, 0};
  old.Write(params, 10);
  old.Seek(0, 0);
  cColor3D legacy;
  ASSERT_TRUE(legacy.Load(old));
  ASSERT_EQ(legacy.a, 1);
  legacy.SetMetal(true);
  cMemArc saved;
  ASSERT_TRUE(legacy.Save(saved));
  saved.Seek(0, 0);
  cColor3D back;
  ASSERT_TRUE(back.Load(saved));
  EXPECT_EQ(ColorRecordVersion, kLegacyTexFactorTag);
  EXPECT_EQ(back.a, 1);
  EXPECT_FLOAT_EQ(back.GetTexFactor(), 2.0f);
  EXPECT_EQ(back.GetTexRotation(), 90);
  EXPECT_TRUE(back.IsMetal());
  EXPECT_EQ(back.Param(cColor3D::kShininess), legacy.Param(cColor3D::kShininess));

  // Converted (alpha 255), or given effects since, it is a current material.
  for (int step = 0; step < 2; ++step) {
    cColor3D current = legacy;
    if (step == 0)
      current.a = 255;
    else
      current.SetEffect1(3);
    cMemArc arc;
    ASSERT_TRUE(current.Save(arc));
    arc.Seek(0, 0);
    ASSERT_TRUE(back.Load(arc));
    EXPECT_EQ(ColorRecordVersion, kColorRecordTag) << step;
    EXPECT_EQ(back.a, 255) << step;
  }
}

TEST(ColorRecords, TruncatedRecordsFail)
{
  cColor3D material;
  cMemArc full;
  material.Save(full);
  for (uint32_t cut = 0; cut < 25; ++cut) {
    cMemArc arc(full.Data(), cut);
    cColor3D back;
    EXPECT_FALSE(back.Load(arc)) << cut;
  }
  cColor2D flat;
  cMemArc full2;
  flat.Save(full2);
  for (uint32_t cut = 0; cut < 13; ++cut) {
    cMemArc arc(full2.Data(), cut);
    EXPECT_FALSE(flat.Load(arc)) << cut;
  }
}

TEST(Colors, CopyFromAPlainerSourceGivesItsDefaults)
{
  cColor2D flat;
  flat.r = 1;
  flat.SetTextureId(8);
  cColor3D material;
  material.SetReflect(1.0f);
  material.CopyFrom(&flat);
  EXPECT_EQ(material.r, 1);
  EXPECT_EQ(material.GetTextureId(), 8);
  EXPECT_EQ(material.Param(cColor3D::kSpecular), 51);
  EXPECT_EQ(material.Param(cColor3D::kShininess), 51);
  EXPECT_EQ(material.Param(cColor3D::kReflect), 0);
  EXPECT_EQ(material.Param(cColor3D::kEffect1Factor), 255);

  // Into a 2D colour only what it keeps changes.
  cColor3D source;
  source.g = 77;
  source.SetTextureId(3);
  source.SetTexFactor(4);
  source.SetMetal(true);
  cColor2D target;
  cColor3D::CopyFrom(target, &source);
  EXPECT_EQ(target.g, 77);
  EXPECT_EQ(target.GetTextureId(), 3);
  EXPECT_EQ(target.GetTexFactor(), 4);
  cColor3D::CopyFrom(target, nullptr);
  EXPECT_EQ(target.g, 77);
}

TEST(Colors, AssignAndCopyAreExact)
{
  cColor3D source;
  source.SetTexRandomPos(true);
  source.SetParamByte(10, 99);
  source.SetTexScaleWord(0x1234);
  const cColor3D copy = source;
  EXPECT_EQ(copy.GetTexScaleWord(), 0x1234);
  EXPECT_EQ(copy.Param(10), 99);
  float u, v;
  copy.GetTexScale(u, v);
  EXPECT_FLOAT_EQ(u, 0x34 / 255.0f);
  EXPECT_FLOAT_EQ(v, 0x12 / 127.0f);
}

TEST(Colors, FromPackedMaterial)
{
  uint8_t packed[40] = {};
  packed[12] = 1, packed[13] = 2, packed[14] = 3, packed[15] = 4;
  const int32_t texture = 17;
  const float factor = 0.5f;
  std::memcpy(packed + 16, &texture, 4);
  std::memcpy(packed + 20, &factor, 4);
  packed[24] = 10, packed[25] = 20, packed[26] = 30, packed[27] = 40, packed[28] = 50, packed[29] = 6;
  packed[30] = cColor3D::kFlagMetal | cColor3D::kFlagTexRotation256 | cColor3D::kFlagTexSymmetric;
  packed[31] = 4;
  packed[32] = 70;
  cColor3D m;
  m.FromPackedMaterial(packed);
  EXPECT_EQ(m.Packed(), 0x04030201u);
  EXPECT_EQ(m.GetTextureId(), 17);
  EXPECT_EQ(m.GetTexFactor(), 0.5f);
  const uint8_t params[] = {10, 20, 30, 40, 50, 6};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(m.Param(i), params[i]) << i;
  EXPECT_EQ(m.Param(cColor3D::kEffect2Factor), 70);
  EXPECT_TRUE(m.IsMetal());
  EXPECT_TRUE(m.IsTexSymmetric());
  EXPECT_EQ(m.GetTexRotation(), 260);
}

// A 3D kind's first fields may lie in the unused tail bytes of the element's material: every way
// the material is written leaves them alone, the texture seed (its last field) included.
TEST(Colors, WritingAnElementsMaterialLeavesTheKindsFieldsAlone)
{
  struct cTailKind : cAtom3D {
    int32_t TypeId() const override { return ATOM_BOX3D; }
    bool Save(cVirtualArc &) override { return false; }
    bool Load(cVirtualArc &) override { return false; }
    float first = 1.25f;
    int16_t second = -7;
  };
  cTailKind element;
  // The kind's first field lies in the material's tail (else nothing here is tried).
  ASSERT_LT(reinterpret_cast<const char *>(&element.first),
            reinterpret_cast<const char *>(&element.material) + sizeof(cColor3D));
  cColor3D source;
  source.FromString("10 20 30 40 7 2.5 0.5 0.25 0 0.75 300 0 0 0 1 1 1");
  source.SetTexScaleWord(0xBEEF);
  ASSERT_NE(source.Compare(element.material), 0);
  const auto leftAlone = [&](const char *how) {
    EXPECT_EQ(element.first, 1.25f) << how;
    EXPECT_EQ(element.second, -7) << how;
  };
  element.SetColor(&source, 0);
  leftAlone("SetColor, whole");
  EXPECT_EQ(element.material.Compare(source), 0);
  EXPECT_EQ(element.material.GetTexScaleWord(), 0xBEEF);
  element.material = cColor3D();
  leftAlone("assignment");
  element.SetColor(&source, 2);
  leftAlone("SetColor, texture and colour");
  cMemArc arc;
  ASSERT_TRUE(source.Save(arc));
  arc.Seek(0, CVirtualFile::kSeekBegin);
  ASSERT_TRUE(element.material.Load(arc));
  leftAlone("Load");
  EXPECT_EQ(element.material.Compare(source), 0);
  uint8_t packed[40] = {};
  packed[12] = 200;
  packed[30] = 0xFF;
  element.material.FromPackedMaterial(packed);
  leftAlone("FromPackedMaterial");
  element.material.FromString("1 2 3 4");
  leftAlone("FromString");
}

// Compare is a total order: antisymmetric and transitive over a random population.
TEST(Colors, CompareIsATotalOrder)
{
  std::mt19937 rng(42);
  std::vector<cColor3D> materials(120);
  for (cColor3D &m : materials) {
    m.r = rng() % 2;
    m.SetTextureId(rng() % 2);
    m.SetTexRandomPos(rng() % 2);
    m.SetTexScaleWord(rng() % 2);
    m.SetTexFactor((rng() % 4 == 0) ? std::nanf("") : float(rng() % 2));
    m.SetSpecular((rng() % 2) * 0.5f);
    m.SetMetal(rng() % 2);
    m.SetEffect1(rng() % 2);
    m.SetEffect2Factor((rng() % 2) * 0.5f);
  }
  for (const cColor3D &a : materials) {
    EXPECT_EQ(a.Compare(a), 0);
    for (const cColor3D &b : materials) {
      ASSERT_EQ(a.Compare(b), -b.Compare(a)) << ToString(a) << " / " << ToString(b);
      for (const cColor3D &c : materials) {
        if (a.Compare(b) <= 0 && b.Compare(c) <= 0) {
          ASSERT_LE(a.Compare(c), 0) << ToString(a) << " / " << ToString(b) << " / " << ToString(c);
        }
      }
    }
  }
}

TEST(Colors, CompareKeysAndWhatTheyIgnore)
{
  cColor3D a, b;
  b.SetTexSymmetric(true); // the mirror flag takes no part
  b.SetParamByte(10, 7);   // nor the further bytes
  EXPECT_EQ(a.Compare(b), 0);
  b.r = 1;
  b.a = 0; // alpha is the most significant byte of the colour key
  EXPECT_EQ(b.Compare(a), -1);
  cColor3D c, d;
  d.SetTexFactor(5); // without textures the factor does not count
  EXPECT_EQ(c.Compare(d), 0);
  c.SetEffect2Factor(0.1f); // nor the effects while both effect numbers are 0
  EXPECT_EQ(c.Compare(d), 0);
  c.SetEffect1(1);
  EXPECT_EQ(c.Compare(d), 1);
}

TEST(ColorHSL, KnownValues)
{
  double h, s, l;
  ColorToHSL(0x0000FF, h, s, l);
  EXPECT_DOUBLE_EQ(h, 360);
  EXPECT_DOUBLE_EQ(s, 1);
  EXPECT_DOUBLE_EQ(l, 0.5);
  EXPECT_EQ(HSLToColor(0, 1, 0.5), 0x0000FFu);
  EXPECT_EQ(HSLToColor(360, 1, 0.5), 0x0000FFu);
  EXPECT_EQ(HSLToColor(120, 1, 0.5), 0x00FF00u);
  EXPECT_EQ(HSLToColor(240, 1, 0.5), 0xFF0000u);
  EXPECT_EQ(HSLToColor(77, 0, 0.5), 0x7F7F7Fu);
  ColorToHSL(0x808080, h, s, l);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(h, 0);
}

// Against the textbook conversion (hue in degrees, hexcone): every colour of a grid, and the
// round trip comes back within the truncation of one step per byte.
TEST(ColorHSL, MatchesTheTextbookConversionAndRoundTrips)
{
  for (int red = 0; red < 256; red += 15)
    for (int green = 0; green < 256; green += 15)
      for (int blue = 0; blue < 256; blue += 15) {
        const uint32_t colour = red | (green << 8) | (blue << 16);
        double h, s, l;
        ColorToHSL(colour, h, s, l);
        const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
        const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
        ASSERT_NEAR(l, (mx + mn) / 2, 1e-12);
        if (mx != mn) {
          const double range = mx - mn;
          double hue =
              mx == r ? std::fmod((g - b) / range + 6, 6) : (mx == g ? (b - r) / range + 2 : (r - g) / range + 4);
          hue *= 60;
          const double ours = h >= 360 ? h - 360 : h;
          ASSERT_NEAR(ours, hue, 1e-9) << red << " " << green << " " << blue;
        }
        const uint32_t back = HSLToColor(h, s, l);
        for (int shift = 0; shift < 24; shift += 8) {
          ASSERT_NEAR(int((back >> shift) & 0xFF), int((colour >> shift) & 0xFF), 1)
              << red << " " << green << " " << blue;
        }
      }
}

} // namespace
