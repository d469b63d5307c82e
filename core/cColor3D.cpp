// The material of 3D elements: its record with the conversion of older versions, copying and the total order.
#include "cColor3D.h"

#include "MaterialHost.h"
#include "TraceOutput.h"
#include "Vectors.h"
#include "WinRand.h"
#include "cVirtualArc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ostream>

namespace {

// Keeps a material's settings as bytes and moves them between the binary record, the text form,
// the packed script layout and other material classes. Load converts older records, except for the
// texture factor of old textured materials, which it marks with alpha 1; Save looks for that mark
// and writes an older tag, so the mark survives. Switching the random position on draws a new
// seed, so code that must keep a seed sets it afterwards.
uint16_t NewSeed()
{
  return static_cast<uint16_t>(mdlt::WinRand());
}

// Record order of the ten parameter bytes at offsets 13 to 22.
constexpr int kRecordParams[10] = {cColor3D::kSpecular,
                                   cColor3D::kShininess,
                                   cColor3D::kReflect,
                                   cColor3D::kTransmit,
                                   cColor3D::kEffect1Factor,
                                   cColor3D::kEffect1,
                                   cColor3D::kEffect2Factor,
                                   9,
                                   10,
                                   11};

// Three-way comparison of floats; a value that is not a number orders before every number and
// equal to another such value, so sorting with Compare stays consistent.
int CompareFloat(float a, float b)
{
  const bool aNan = std::isnan(a), bNan = std::isnan(b);
  if (aNan || bNan)
    return aNan == bNan ? 0 : (aNan ? -1 : 1);
  return a < b ? -1 : (a > b ? 1 : 0);
}

template <typename T> int CompareValue(T a, T b)
{
  return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

int cColor3D::GetTexRotation() const
{
  return ((params[kFlags] & kFlagTexRotation256) ? 256 : 0) + params[kTexRotation];
}

void cColor3D::SetTexRotation(int degrees)
{
  // Bit 8 goes to the flags byte and the low eight bits to their own byte: 300 (0x12C) sets the
  // flag and stores 44, which reads back as 256 + 44. Higher bits are dropped, so −90 reads back
  // as 422.
  SetFlag(kFlagTexRotation256, (degrees & 0x100) != 0);
  params[kTexRotation] = static_cast<uint8_t>(degrees & 0xFF);
}

void cColor3D::GetTexScale(float &u, float &v) const
{
  if (params[kFlags] & kFlagTexHShift) {
    u = 0.5f;
    v = 0;
    return;
  }
  // The divisors differ: u stays within 0 and 1, while v can reach 255 / 127, about 2.008.
  u = (seed & 0xFF) / 255.0f;
  v = (seed >> 8) / 127.0f;
}

void cColor3D::SetTexRandomPos(bool on)
{
  SetFlag(kFlagTexRandomPos, on);
  if (on)
    seed = NewSeed();
}

int32_t TruncateToInt32(double value)
{
  // The lower bound lies one below INT32_MIN because the cast drops the fraction: −2147483648.5
  // still becomes −2147483648, which fits.
  if (!(value > -2147483649.0 && value < 2147483648.0)) // NaN fails both
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

void cColor3D::SetParam(int index, float value)
{
  // Nothing is clamped and only the low byte is kept: 0.5 gives 127.5 and stores 127, while 2.0
  // gives 510 and stores 254.
  params[index] = static_cast<uint8_t>(TruncateToInt32(value * 255));
}

void cColor3D::SetFlag(uint8_t bit, bool on)
{
  if (on)
    params[kFlags] |= bit;
  else
    params[kFlags] &= static_cast<uint8_t>(~bit);
}

bool cColor3D::Save(cVirtualArc &arc) const
{
  uint8_t record[25];
  record[0] = kColorRecordTag;
  // A textured material of an older version keeps its factor in the older unit until a shaded
  // drawing converts it (alpha 1 marks it); the loader ignores a stored alpha, so such a material
  // is written with the last tag that still marks it on reading (103: flags and rotation kept),
  // unless it has effects since, which that tag would clear.
  if (a == 1 && textureId != 0 && !params[kEffect1Factor] && !params[kEffect1] && !params[kEffect2Factor] &&
      !params[9] && !params[10] && !params[11])
    record[0] = kLegacyTexFactorTag;
  record[1] = r;
  record[2] = g;
  record[3] = b;
  record[4] = a;
  std::memcpy(record + 5, &textureId, 4);
  std::memcpy(record + 9, &texFactor, 4);
  // Flags and rotation, parameters 6 and 7, are not among these ten; they come last, because Load
  // expects records before tag 101 to end without them.
  for (int i = 0; i < 10; ++i)
    record[13 + i] = params[kRecordParams[i]];
  record[23] = params[kFlags];
  record[24] = params[kTexRotation];
  return arc.Write(record, sizeof record);
}

bool cColor3D::Load(cVirtualArc &arc)
{
  uint8_t head[5];
  if (!arc.Read(head, sizeof head))
    return false;
  ColorRecordVersion = head[0];
  const int version = head[0];
  r = head[1];
  g = head[2];
  b = head[3];
  uint8_t bytes[10];
  // The colour has already been replaced here, so a false result can leave a mix of old and new
  // values.
  if (!arc.ReadValue(textureId) || !arc.ReadValue(texFactor) || !arc.Read(bytes, sizeof bytes))
    return false;
  for (int i = 0; i < 10; ++i)
    params[kRecordParams[i]] = bytes[i];
  // The stored alpha is not used. Alpha 1 marks a textured material of an older version whose
  // texture factor the shaded drawing modes read in another unit.
  a = 255;
  // The ten bytes are read for every version to keep the stream in step, and the six effect bytes
  // are cleared only afterwards.
  if (version < 106)
    params[kEffect1Factor] = params[kEffect1] = params[kEffect2Factor] = params[9] = params[10] = params[11] = 0;
  // Older shininess is converted by a square root: 64 becomes sqrt(64 / 255) × 255 = 127.75,
  // stored as 127.
  if (version < 102)
    params[kShininess] = static_cast<uint8_t>(static_cast<int>(std::sqrt(params[kShininess] / 255.0) * 255));
  // These records stop after the ten bytes, so reading on would eat into whatever follows. A
  // negative factor stands for a quarter turn: −2 becomes factor 2 with rotation 90. The seed is
  // left alone, as the random position is now off.
  if (version < 101) {
    params[kFlags] = params[kTexRotation] = 0;
    if (textureId != 0 && texFactor < 0) {
      texFactor = std::fabs(texFactor);
      SetTexRotation(90);
      a = 1;
    }
    return true;
  }
  if (!arc.ReadValue(params[kFlags]) || !arc.ReadValue(params[kTexRotation]))
    return false;
  seed = NewSeed();
  if (textureId != 0) {
    // Tags 101 and 102 also use the sign, but for 270 degrees, which replaces the rotation just
    // read; it is stored as the 256 flag plus 14.
    if (version < 103 && texFactor < 0) {
      texFactor = std::fabs(texFactor);
      SetTexRotation(270);
    }
    // Tag 103 is included, so a material that Save wrote with the older tag gets its alpha mark
    // again on reading.
    if (version < 104)
      a = 1;
  }
  return true;
}

void cColor3D::CopyFrom(cColorMaterial &target, const cColorMaterial *source)
{
  if (!source)
    return;
  target.r = source->r;
  target.g = source->g;
  target.b = source->b;
  target.a = source->a;
  target.SetReflect(source->GetReflect());
  target.SetTransmit(source->GetTransmit());
  target.SetSpecular(source->GetSpecular());
  target.SetShininess(source->GetShininess());
  target.SetConstantFactor(source->GetConstantFactor());
  target.SetEffect1(source->GetEffect1());
  target.SetEffect1Factor(source->GetEffect1Factor());
  target.SetEffect2Factor(source->GetEffect2Factor());
  target.SetTextureId(source->GetTextureId());
  target.SetTexFactor(source->GetTexFactor());
  target.SetMetal(source->IsMetal());
  // For a cColor3D target, switching this on draws a seed that the next line replaces, so the two
  // must stay in this order.
  target.SetTexRandomPos(source->IsTexRandomPos());
  target.SetTexScaleWord(source->GetTexScaleWord()); // the source's seed wins
  target.SetTexSymmetric(source->IsTexSymmetric());
  target.SetTexHShift(source->IsTexHShift());
  target.SetTexRotation(source->GetTexRotation());
}

void cColor3D::Assign(const cColor3D &source)
{
  CopyFrom(*this, &source);
  // The raw copies come after CopyFrom because it moves the parameters as floats and skips bytes 9
  // to 11; with them the parameter bytes match the source exactly.
  textureId = source.textureId;
  texFactor = source.texFactor;
  std::memcpy(params, source.params, sizeof params);
  seed = source.seed;
}

// Offsets 12 to 32 are read, so the block must hold at least 33 bytes. Parameter bytes 9 to 11
// keep their old values.
void cColor3D::FromPackedMaterial(const uint8_t *packed)
{
  if (!packed)
    return;
  r = packed[12];
  g = packed[13];
  b = packed[14];
  a = packed[15];
  int32_t texture;
  float factor;
  std::memcpy(&texture, packed + 16, 4);
  std::memcpy(&factor, packed + 20, 4);
  SetTextureId(texture);
  SetTexFactor(factor);
  SetSpecular(packed[24] / 255.0f);
  SetShininess(packed[25] / 255.0f);
  SetReflect(packed[26] / 255.0f);
  SetTransmit(packed[27] / 255.0f);
  SetEffect1Factor(packed[28] / 255.0f);
  SetEffect1(packed[29]);
  const uint8_t flags = packed[30];
  SetMetal(flags & kFlagMetal);
  SetTexRandomPos(flags & kFlagTexRandomPos);
  SetTexSymmetric(flags & kFlagTexSymmetric);
  SetTexHShift(flags & kFlagTexHShift);
  SetTexRotation(((flags & kFlagTexRotation256) ? 256 : 0) + packed[31]);
  SetEffect2Factor(packed[32] / 255.0f);
}

int cColor3D::Compare(const cColor3D &other) const
{
  if (this == &other)
    return 0;
  if (int c = CompareValue(Packed(), other.Packed()))
    return c;
  // Texture settings count only if one side has a texture: two untextured materials that differ in
  // rotation alone compare equal.
  if (textureId != 0 || other.textureId != 0) {
    if (int c = CompareValue(textureId, other.textureId))
      return c;
    if (int c = CompareValue(IsTexRandomPos(), other.IsTexRandomPos()))
      return c;
    // Both flags are equal by now; a seed left over in materials without the random position does
    // not separate them.
    if (IsTexRandomPos() && other.IsTexRandomPos())
      if (int c = CompareValue(seed, other.seed))
        return c;
    if (int c = CompareValue(IsTexHShift(), other.IsTexHShift()))
      return c;
    if (int c = CompareFloat(texFactor, other.texFactor))
      return c;
    if (int c = CompareValue(GetTexRotation(), other.GetTexRotation()))
      return c;
  }
  if (int c = CompareFloat(GetSpecular(), other.GetSpecular()))
    return c;
  if (int c = CompareFloat(GetShininess(), other.GetShininess()))
    return c;
  if (int c = CompareFloat(GetReflect(), other.GetReflect()))
    return c;
  if (int c = CompareValue(IsMetal(), other.IsMetal()))
    return c;
  if (int c = CompareFloat(GetTransmit(), other.GetTransmit()))
    return c;
  // Without an effect on either side the two effect factors are ignored, so materials that differ
  // only there compare equal.
  if (GetEffect1() == 0 && other.GetEffect1() == 0)
    return 0;
  if (int c = CompareValue(GetEffect1(), other.GetEffect1()))
    return c;
  if (int c = CompareFloat(GetEffect1Factor(), other.GetEffect1Factor()))
    return c;
  return CompareFloat(GetEffect2Factor(), other.GetEffect2Factor());
}

// ---- drawing and tracing ----------------------------------------------------------------------

void cColor3D::Apply()
{
  if (cMaterialHost *host = MaterialHost())
    host->SetMaterial(*this, false);
}

void cColor3D::ApplyTextured(const cPlane3D &sPlane, const cPlane3D &tPlane, int flag)
{
  cMaterialHost *host = MaterialHost();
  if (!host)
    return;
  host->SetMaterial(*this, flag != 0);
  // Both arrays live only until this method returns, so the host has to use or copy them within
  // the call.
  const float s[4] = {sPlane.a, sPlane.b, sPlane.c, sPlane.d};
  const float t[4] = {tPlane.a, tPlane.b, tPlane.c, tPlane.d};
  host->SetTexGenPlanes(s, t);
}

void cColor3D::Dump() const
{
  cColor2D::Dump();
  // The label kEffect1 shows the effect-1 factor byte, and nEffect the effect number.
  TracePrintf("Specu=%d, Shini=%d, Reflect=%d, Transmit=%d, kEffect1=%d, nEffect=%d, kEffect2=%d\n",
              params[kSpecular], params[kShininess], params[kReflect], params[kTransmit], params[kEffect1Factor],
              params[kEffect1], params[kEffect2Factor]);
}

// ---- text form ----------------------------------------------------------------------------------

namespace {

// The 16 fields in order, as stored in the text form.
enum TextField {
  // These values index kMissing and the list in ToString, whose entries are placed by position, so
  // a field added or moved here has to change there too.
  kFieldColor, kFieldReflect, kFieldTransmit, kFieldSpecular, kFieldShininess, kFieldConstant,
  kFieldEffect1, kFieldEffect1Factor, kFieldTexture, kFieldTexFactor, kFieldMetal, kFieldSymmetric,
  kFieldRotation, kFieldRandomPos, kFieldEffect2Factor, kFieldHShift, kFieldCount
};

// Value of a field that the text does not hold.
constexpr uint32_t kMissing[kFieldCount] = {0xC0C0C0, 0, 0, 200, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The constant factor every text carries: int(0.95 × 255).
constexpr uint32_t kConstantField = 0xF2;

// Going through int keeps a negative value defined, and the mask keeps eight bits: 1.0 gives FF,
// 2.0 gives 510 and so FE.
uint32_t FloatByte(float value) { return static_cast<uint32_t>(static_cast<int>(value * 255)) & 0xFF; }

} // namespace

std::string cColor3D::ToString() const
{
  const uint32_t fields[kFieldCount] = {
      uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16,
      params[kReflect],
      params[kTransmit],
      params[kSpecular],
      params[kShininess],
      kConstantField,
      params[kEffect1],
      params[kEffect1Factor],
      static_cast<uint32_t>(textureId),
      FloatByte(texFactor),
      IsMetal() ? 1u : 0u,
      IsTexSymmetric() ? 1u : 0u,
      static_cast<uint32_t>(GetTexRotation()),
      IsTexRandomPos() ? 1u : 0u,
      params[kEffect2Factor],
      IsTexHShift() ? 1u : 0u,
  };
  std::string text;
  char field[16];
  for (int i = 0; i < kFieldCount; ++i) {
    std::snprintf(field, sizeof field, i ? "|%X" : "%X", fields[i]);
    text += field;
  }
  return text;
}

bool cColor3D::FromString(std::string_view text)
{
  text = text.substr(0, 254);
  uint32_t fields[kFieldCount];
  int count = 0;
  size_t pos = 0;
  while (count < kFieldCount && pos < text.size()) {
    size_t end = text.find('|', pos);
    if (end == std::string_view::npos)
      end = text.size();
    if (end > pos) { // empty fields are skipped: "a||b" holds two fields
      const std::string field(text.substr(pos, end - pos));
      fields[count++] = static_cast<uint32_t>(std::strtoul(field.c_str(), nullptr, 16));
    }
    pos = end + 1;
  }
  // Defaults go by the number of fields found, not by gaps: "C0C0C0||10" has two, so 10 becomes
  // the reflection and everything from transmission on is defaulted.
  for (int i = count; i < kFieldCount; ++i)
    fields[i] = kMissing[i];

  r = static_cast<uint8_t>(fields[kFieldColor]);
  g = static_cast<uint8_t>(fields[kFieldColor] >> 8);
  b = static_cast<uint8_t>(fields[kFieldColor] >> 16);
  // Only the low byte counts: 1C8 reads as C8, that is 200 / 255, which SetParam turns back into
  // 200.
  const auto unit = [&](TextField f) { return static_cast<float>(fields[f] & 0xFF) / 255.0f; };
  SetReflect(unit(kFieldReflect));
  SetTransmit(unit(kFieldTransmit));
  SetSpecular(unit(kFieldSpecular));
  SetShininess(unit(kFieldShininess));
  SetConstantFactor(unit(kFieldConstant));
  SetEffect1(static_cast<int>(fields[kFieldEffect1]));
  SetEffect1Factor(unit(kFieldEffect1Factor));
  SetTextureId(static_cast<int>(fields[kFieldTexture]));
  SetTexFactor(unit(kFieldTexFactor));
  SetMetal(fields[kFieldMetal] != 0);
  SetTexSymmetric(fields[kFieldSymmetric] != 0);
  // The test is made on the unsigned value, so a pattern such as FFFFFFA6 also gives 0 rather than
  // a negative rotation.
  SetTexRotation(fields[kFieldRotation] >= 360 ? 0 : static_cast<int>(fields[kFieldRotation]));
  SetTexRandomPos(fields[kFieldRandomPos] != 0);
  SetEffect2Factor(unit(kFieldEffect2Factor));
  SetTexHShift(fields[kFieldHShift] != 0);
  return true;
}

std::string ToString(const cColor3D &c)
{
  char text[200];
  // Parameters 0 to 8 appear as raw bytes, with the flags at 6 and the low rotation byte at 7.
  std::snprintf(text, sizeof text,
                "cColor3D(RGBA %u %u %u %u, tex %d x %g, params %u %u %u %u %u %u %u %u %u, seed %u)", c.r, c.g, c.b,
                c.a, c.GetTextureId(), double(c.GetTexFactor()), c.Param(0), c.Param(1), c.Param(2), c.Param(3),
                c.Param(4), c.Param(5), c.Param(6), c.Param(7), c.Param(8), c.GetTexScaleWord());
  return text;
}

void PrintTo(const cColor3D &c, std::ostream *os)
{
  *os << ToString(c);
}
