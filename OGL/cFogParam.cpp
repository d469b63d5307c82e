// The fog record and its OpenGL state.
#include "cFogParam.h"

#include "cVirtualArc.h"

#include <epoxy/gl.h>

// Stores the fog fields as an unnamed sequence of values and turns them into OpenGL fog state.
// Save and Load must keep the same field order, and each stops at the first failure.
bool cFogParam::Save(cVirtualArc &arc) const
{
  return arc.WriteValue(kRecordVersion) && arc.WriteValue(start) && arc.WriteValue(end) && arc.WriteValue(density) &&
         arc.WriteValue(mode) && arc.Write(colour, sizeof colour);
}

bool cFogParam::Load(cVirtualArc &arc)
{
  int32_t version = 0;
  return arc.ReadValue(version) && version == kRecordVersion && arc.ReadValue(start) && arc.ReadValue(end) &&
         arc.ReadValue(density) && arc.ReadValue(mode) && arc.Read(colour, sizeof colour);
}

void cFogParam::Apply() const
{
  if (mode == 0) {
    glDisable(GL_FOG);
    return;
  }
  glEnable(GL_FOG);
  glFogf(GL_FOG_START, start);
  glFogf(GL_FOG_END, end);
  glFogi(GL_FOG_MODE, mode);
  glFogf(GL_FOG_DENSITY, density);
  // Bytes become OpenGL's 0..1 floats: 255 gives 1.0 and 51 gives 0.2.
  const float fogColour[4] = {colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 0.0f};
  glFogfv(GL_FOG_COLOR, fogColour);
}
