// Plain colours: the colour record and the operations every material shares.
#include "cColorMaterial.h"

#include "cVirtualArc.h"

#include <cstdio>

// Converts plain colours between bytes, floats, archive records and text. Loading leaves the
// record's tag in a process-wide variable, so each load replaces the previous tag.
uint8_t ColorRecordVersion = 0;

bool SaveColorRecord(const cRGBA &rgba, cVirtualArc &arc)
{
  const uint8_t bytes[5] = {kColorRecordTag, rgba.r, rgba.g, rgba.b, rgba.a};
  return arc.Write(bytes, sizeof bytes);
}

bool LoadColorRecord(cRGBA &rgba, cVirtualArc &arc)
{
  if (!arc.ReadValue(ColorRecordVersion))
    return false;
  // The bytes go through a local array, so a failed read leaves rgba as it was, although the tag
  // has already been replaced.
  uint8_t bytes[4];
  if (!arc.Read(bytes, sizeof bytes))
    return false;
  rgba = {bytes[0], bytes[1], bytes[2], bytes[3]};
  return true;
}

float cColorMaterial::Luminance() const
{
  // GetSpecular is virtual, so a derived class changes the result. At the default 0.2, white gives
  // 0.8 × 0.999, about 0.8.
  return (1 - GetSpecular()) * (0.212f * r + 0.715f * g + 0.072f * b) / 255;
}

float cColorMaterial::GetShininessSquared() const
{
  const float shininess = GetShininess();
  return shininess * shininess;
}

void cColorMaterial::SetRGBA(float red, float green, float blue, float alpha)
{
  // int(x × 255), wrapping in the byte for values above 1.
  r = static_cast<uint8_t>(static_cast<int>(red * 255));
  g = static_cast<uint8_t>(static_cast<int>(green * 255));
  b = static_cast<uint8_t>(static_cast<int>(blue * 255));
  a = static_cast<uint8_t>(static_cast<int>(alpha * 255));
}

std::string ToString(const cRGBA &c)
{
  char text[48];
  std::snprintf(text, sizeof text, "RGBA(%u, %u, %u, %u)", c.r, c.g, c.b, c.a);
  return text;
}
