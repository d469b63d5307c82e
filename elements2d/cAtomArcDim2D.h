// The angular dimension of 2D pages: a cross at the vertex, an arc between the two legs with an
// arrowhead at each end, and the angle written outside the middle of the arc.
#pragma once

#include "AtomTypes.h"
#include "Vectors.h"
#include "cAtom2D.h"
#include "cDC.h"

#include <cstdint>
#include <optional>
#include <string>

class cDC;

class cAtomArcDim2D : public cAtom2D {
public:
  // Unit bits of the status.
  static constexpr int32_t kUnitMask = 0xC0;
  static constexpr int32_t kDegreesMinutes = 0x00, kDecimalDegrees = 0x40, kRadians = 0x80, kGrads = 0xC0;
  // Bits an accepted dialog clears before it sets the unit.
  static constexpr int32_t kDialogMask = 0x3EE;
  // Steps of the arc: 96 to a full turn.
  static constexpr double kStep = 0.0654498469498;
  static constexpr float kFullTurn = 6.2831855f;

  void Dump() override;
  int32_t TypeId() const override { return ATOM_ARCDIM2D; }
  void Draw(uint32_t flags) override;
  void DrawToDC(cDC *device, uint32_t flags) override;
  void EnumPoints() override;
  // The sweep is kept, also under a mirroring transform.
  void Transform2D(const cMatrix2D &matrix) override;
  void ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box) override;
  bool Save(cVirtualArc &arc) override;
  // A sweep that is not finite fails; a larger one than a full turn is limited to one.
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  int32_t Edit(void *parentWindow, void *pointer) override;

  // Cross, arc, arrowheads and the angle; `screen` draws the text with the font's outline lists
  // over a white box, otherwise as a device text.
  void Render(cDC &device, uint32_t flags, bool screen);
  // The angle in the unit of the status (Windows-1252 bytes: the degree sign is 0xB0).
  std::string AngleText() const;
  // The text's placement: x axis (a, b), y axis (c, d) and origin (e, f), for a text `width` em
  // wide in a font whose descent ratio is `descent`.
  cMatrix2Df TextMatrix(float width, float descent) const;

  cPoint2D centre{0, 0};
  int32_t status = 0;
  float sweep = 3.1415927f; // radians, counter-clockwise from the start
  float start = 0.0f;       // direction of the first leg
  float radius = 0.0f;
};

// A new angular dimension at `centre` from the direction of `first` to that of `second`; its
// radius reaches the text position, or the second point without one. Null when two of the three
// points coincide.
cAtomArcDim2D *NewArcDim2D(const cPoint2D &centre, const cPoint2D &first, const cPoint2D &second,
                           const std::optional<cPoint2D> &textPosition);
// The unit status new angular dimensions take: read once per run from the settings, or the value
// a dialog kept. SetDefaultArcDim2DStatus also writes it to the settings.
int32_t DefaultArcDim2DStatus();
void SetDefaultArcDim2DStatus(int32_t status);
// Forgets the status read, so that the next use reads the settings again (tests).
void ResetDefaultArcDim2DStatus();
