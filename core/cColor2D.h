// A colour that may carry a texture (2D texts, labels, tables, the 2D style and the sheet of 2D views).
#pragma once

#include "cColorMaterial.h"

#include <cstdint>

class cVirtualArc;

class cColor2D : public cColorMaterial {
public:
  cColor2D() = default;

  int GetTextureId() const override { return textureId; }
  float GetTexFactor() const override { return texFactor; }
  void SetTextureId(int id) override { textureId = id; }
  void SetTexFactor(float factor) override { texFactor = factor; }

  // Record of 13 bytes: tag 106, RGBA, int32 texture id, float texture factor.
  virtual bool Save(cVirtualArc &arc) const;
  // Reads the tag into ColorRecordVersion (not checked) and the fields; false at the first failed read.
  virtual bool Load(cVirtualArc &arc);
  // Writes the trace lines "RGBA = r, g, b, a" and "Texture[id]=<file>, Factor=f" (the file as
  // the texture table resolves the id through the material host; empty without one).
  virtual void Dump() const;

protected:
  int32_t textureId = 0;  // 0 = no texture, else an id of the texture table
  float texFactor = 1.0f; // texture repeat factor
};
