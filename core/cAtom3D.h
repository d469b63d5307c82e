// Base of the 3D elements: an element with its own material.
#pragma once

#include "cAtom.h"
#include "cColor3D.h"

#include <cstdint>
#include <functional>

// The texture table of the drawing layer marks the texture ids in use through this hook (set by the
// drawing layer at start-up; nothing is marked while none is set). Never called with id 0.
// Answers the hook it replaces.
using TextureUseHook = std::function<void(int32_t textureId)>;
TextureUseHook SetTextureUseHook(TextureUseHook hook);

class cAtom3D : public cAtom {
public:
  // The material (default grey 128, 128, 128, 255, no texture).
  cColor3D *GetColor() override { return &material; }
  // Nothing for a null material or with flag bit 0; with bit 1 only the texture id and the red,
  // green and blue bytes are taken; otherwise the whole material is copied.
  void SetColor(const cColor3D *source, uint32_t flags) override;
  // Marks the material's texture id (when not 0) as used in the texture table.
  void RegisterColors() override;

  // May share its unused tail bytes with the first fields of the kind: a float or an int after it
  // takes no room of its own, and a kind that starts so is 8 bytes smaller (lists of many elements
  // are walked whole). The material is only ever copied through its own assignment (cColor3D::Assign),
  // which writes its fields alone.
  [[no_unique_address]] cColor3D material;

protected:
  cAtom3D() = default;
};
