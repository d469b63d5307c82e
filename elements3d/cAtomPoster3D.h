// The poster element POSTER3D: a picture standing upright at its foot point that turns about the
// vertical axis to face the eye, drawn as the picture's rectangle or as the traced outline of its
// figure.
#pragma once

#include "cAtom3D.h"
#include "cVertex.h"

#include <cstdint>
#include <vector>

class cAtomPoster3D : public cAtom3D {
public:
  static constexpr uint8_t kRecordVersion = 100;
  static constexpr float kDefaultSize = 170.0f;

  cAtomPoster3D() = default;
  // A poster standing at `foot` (its position only) with the given height.
  cAtomPoster3D(const cVertex3D &foot, float size);

  int32_t TypeId() const override { return ATOM_POSTER3D; }
  void Dump() override;
  // Turned to the eye of the camera applied last; nothing when the eye looks from within about
  // 25.8 degrees of the vertical.
  void Draw(uint32_t flags) override;
  void EnumPoints() override;
  void Transform3D(const cMatrix3D &matrix) override;
  // The fixed box 0.4 size wide around the foot, size high, whatever the picture and the facing.
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  bool Save(cVirtualArc &arc) override;
  // Refuses another version byte, a negative outline count or one beyond the bytes left, and
  // values that are not finite.
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *, const cVector3D &) override { return false; }
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  // "Imposter": the size; an accepted size of 0.01 or more becomes the "Poster3D_size" default.
  int32_t Edit(void *parentWindow, void *pointer) override;
  // A new texture id traces the figure's outline again before the material is taken.
  void SetColor(const cColor3D *source, uint32_t flags) override;

  // The width drawn: size × the picture's width / height, 0.4 size without a texture.
  float Width() const;
  // The unit direction from the foot to the eye of the camera applied last.
  cVector3D EyeDirection() const;

  int32_t reserved = 0;
  cVertex3D foot;
  float size = kDefaultSize;
  std::vector<cVertex2D> outline; // unit square of the picture; 0x4000 starts a contour
  int32_t outlineTexture = 0;
};
