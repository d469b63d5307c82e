// The fog of a 3D page: its fields, its 24-byte record and its OpenGL state.
#pragma once

#include <cstdint>

class cVirtualArc;

// Fog distances, density, mode and colour as OpenGL takes them. A 3D page owns one, stores it with
// its page record and hands it to the renders.
class cFogParam {
public:
  static constexpr int32_t kRecordVersion = 1; // the only version read

  virtual ~cFogParam() = default;
  // Version, start, end, density, mode, then the four colour bytes: 24 bytes; false at the first
  // failed write.
  virtual bool Save(cVirtualArc &arc) const;
  // Refuses a version other than 1 and a short read (the fields read before it stay changed).
  virtual bool Load(cVirtualArc &arc);
  // Mode 0: fog off. Otherwise fog on with these distances, the mode passed on unchanged
  // (GL_LINEAR, GL_EXP, GL_EXP2) and the colour with alpha 0. Needs a current context.
  void Apply() const;

  float start = 0.0f;               // GL_FOG_START
  float end = 1.0f;                 // GL_FOG_END
  float density = 0.001f;           // GL_FOG_DENSITY
  int32_t mode = 0;                 // 0 off, else GL_FOG_MODE
  uint8_t colour[4] = {0, 0, 0, 0}; // red, green, blue; the fourth byte is stored but not used
};
