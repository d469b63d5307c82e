// The material of 3D elements: its record with the conversion of older versions, copying and the total order.
#include "cColor3D.h"

#include "WinRand.h"
#include "cVirtualArc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace {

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
  u = (seed & 0xFF) / 255.0f;
  v = (seed >> 8) / 127.0f;
}

void cColor3D::SetTexRandomPos(bool on)
{
  SetFlag(kFlagTexRandomPos, on);
  if (on)
    seed = NewSeed();
}

void cColor3D::SetParam(int index, float value)
{
  params[index] = static_cast<uint8_t>(static_cast<int>(value * 255));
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
  record[1] = r;
  record[2] = g;
  record[3] = b;
  record[4] = a;
  std::memcpy(record + 5, &textureId, 4);
  std::memcpy(record + 9, &texFactor, 4);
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
  if (!arc.ReadValue(textureId) || !arc.ReadValue(texFactor) || !arc.Read(bytes, sizeof bytes))
    return false;
  for (int i = 0; i < 10; ++i)
    params[kRecordParams[i]] = bytes[i];
  // The stored alpha is not used. Alpha 1 marks a textured material of an older version whose
  // texture factor the shaded drawing modes read in another unit.
  a = 255;
  if (version < 106)
    params[kEffect1Factor] = params[kEffect1] = params[kEffect2Factor] = params[9] = params[10] = params[11] = 0;
  if (version < 102)
    params[kShininess] = static_cast<uint8_t>(static_cast<int>(std::sqrt(params[kShininess] / 255.0) * 255));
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
    if (version < 103 && texFactor < 0) {
      texFactor = std::fabs(texFactor);
      SetTexRotation(270);
    }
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
  target.SetTexRandomPos(source->IsTexRandomPos());
  target.SetTexScaleWord(source->GetTexScaleWord()); // the source's seed wins
  target.SetTexSymmetric(source->IsTexSymmetric());
  target.SetTexHShift(source->IsTexHShift());
  target.SetTexRotation(source->GetTexRotation());
}

void cColor3D::Assign(const cColor3D &source)
{
  CopyFrom(*this, &source);
  textureId = source.textureId;
  texFactor = source.texFactor;
  std::memcpy(params, source.params, sizeof params);
  seed = source.seed;
}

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
  if (textureId != 0 || other.textureId != 0) {
    if (int c = CompareValue(textureId, other.textureId))
      return c;
    if (int c = CompareValue(IsTexRandomPos(), other.IsTexRandomPos()))
      return c;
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
  if (GetEffect1() == 0 && other.GetEffect1() == 0)
    return 0;
  if (int c = CompareValue(GetEffect1(), other.GetEffect1()))
    return c;
  if (int c = CompareFloat(GetEffect1Factor(), other.GetEffect1Factor()))
    return c;
  return CompareFloat(GetEffect2Factor(), other.GetEffect2Factor());
}

std::string ToString(const cColor3D &c)
{
  char text[200];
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
