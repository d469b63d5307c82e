// Colours with a texture: the 13-byte record.
#include "cColor2D.h"

#include "cVirtualArc.h"

bool cColor2D::Save(cVirtualArc &arc) const
{
  const uint8_t head[5] = {kColorRecordTag, r, g, b, a};
  return arc.Write(head, sizeof head) && arc.WriteValue(textureId) && arc.WriteValue(texFactor);
}

bool cColor2D::Load(cVirtualArc &arc)
{
  return LoadColorRecord(*this, arc) && arc.ReadValue(textureId) && arc.ReadValue(texFactor);
}
