// Colours with a texture: the 13-byte record.
#include "cColor2D.h"

#include "MaterialHost.h"
#include "TraceOutput.h"
#include "cVirtualArc.h"

#include <string>

// Writes, reads and traces a colour with its texture. Save and Load must keep the same field
// order, head bytes, texture id, then factor, and both stop at the first failed step because &&
// skips the rest.
bool cColor2D::Save(cVirtualArc &arc) const
{
  const uint8_t head[5] = {kColorRecordTag, r, g, b, a};
  return arc.Write(head, sizeof head) && arc.WriteValue(textureId) && arc.WriteValue(texFactor);
}

bool cColor2D::Load(cVirtualArc &arc)
{
  return LoadColorRecord(*this, arc) && arc.ReadValue(textureId) && arc.ReadValue(texFactor);
}

void cColor2D::Dump() const
{
  TracePrintf("RGBA = %d, %d, %d, %d\n", r, g, b, a);
  std::string file;
  if (cMaterialHost *host = MaterialHost())
    file = host->TextureFileName(textureId);
  TracePrintf("Texture[%d]=<%s>, Factor=%f\n", textureId, file.c_str(), double(texFactor));
}
