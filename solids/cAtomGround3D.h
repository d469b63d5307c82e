// The scenery elements GROUND3D (a floor at height 0) and SKY3D (a dome painted behind the scene).
#pragma once

#include "cAtom3D.h"

#include <array>
#include <cstdint>
#include <vector>

class cVIEW_PARAM3D;

// A large horizontal square at y = 0 around (centreX, 0, centreZ). In the lit and triangle-capture
// modes it is a grid of triangle strips (so lights, shadows and the ray tracers see it), elsewhere
// one square. It cannot be moved, measured, cloned or edited; pages keep it in their auxiliary list.
class cAtomGround3D : public cAtom3D {
public:
  static constexpr int32_t kRecordVersion = 100; // written; any version is read
  static constexpr int32_t kMinDensity = 1;      // loaded densities are clamped to these bounds,
  static constexpr int32_t kMaxDensity = 256;    // so that no record asks for an endless grid

  cAtomGround3D();

  void Dump() override;
  int32_t TypeId() const override { return ATOM_GROUND3D; }
  // The strip grid in modes 6 and 11, one square of half side h / 2 in the others; nothing when h
  // is not finite, and no strips when h is negative.
  void Draw(uint32_t flags) override;
  void Transform3D(const cMatrix3D &) override {} // never moved
  bool Save(cVirtualArc &arc) override;
  // Colour record, version (any), half size, density (clamped to 1..256); false on a short read or
  // a bad colour record.
  bool Load(cVirtualArc &arc) override;
  bool CanModify(int32_t, intptr_t) override { return false; }

  // Strips of the grid drawn in the lit modes: 4 x density + 1 for every density (the grid rows
  // run from -h to h in steps of h / (2 density)).
  int32_t StripCount() const;

  float halfSize = 800.0f; // h
  float centreX = 0.0f;    // not stored; a page moves it under its camera
  float centreZ = 0.0f;    // not stored
  int32_t density = 16;    // strips per half size and half step
};

// The sky: the ground's record under its own type id. It draws nothing through the element
// protocol; the page paints it with DrawSkyBackground before the scene.
class cAtomSky3D : public cAtomGround3D {
public:
  void Dump() override;
  int32_t TypeId() const override { return ATOM_SKY3D; }
  void Draw(uint32_t) override {}
};

// ---- the sky dome --------------------------------------------------------------------------------

struct cSkyDomeVertex {
  float x, y, z; // relative to the dome's centre
  float s, t;    // texture coordinates
};

// The dome as drawn: 36 quad strips of 18 vertex pairs from the nadir up to 10 degrees short of
// the zenith, each closed by the zenith twice (38 vertices a strip). Strip k lies between the
// meridians turned by 10k and 10(k + 1) degrees about the vertical axis; u starts at the
// material's texture rotation / 360 and grows by 1/36 a strip, v runs from 0 at the nadir to
// 1 / texture factor at the zenith.
struct cSkyDome {
  static constexpr int kStrips = 36;
  static constexpr int kMeridianPoints = 18;
  float radius = 0;
  std::array<std::vector<cSkyDomeVertex>, kStrips> strips;
};
cSkyDome BuildSkyDome(const cColor3D &material, float radius);

// Radius of the dome for a camera: zoom x 2000 + 10000.
float SkyDomeRadius(const cVIEW_PARAM3D &camera);

// Paints the sky's dome around the camera into the current OpenGL context with lighting, depth
// test and depth writes off and back-face culling on, textured by the material's texture when it
// has one; every attribute and the model-view matrix are given back.
void DrawSkyBackground(const cAtomSky3D &sky, const cVIEW_PARAM3D &camera);
