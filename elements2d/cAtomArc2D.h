// The circular arc of 2D pages: a piece of the unit circle from angle 0 counter-clockwise to its
// sweep, placed by a 2D matrix (centre, radius, start direction; an unequal scale makes it
// elliptic). It also serves as full circle, sector (pie) and circular segment.
#pragma once

#include "AtomTypes.h"
#include "ScriptHost.h"
#include "Vectors.h"
#include "cAtomFilled2D.h"
#include "cMatrix2D.h"
#include "cVertex.h"

#include <cstdint>
#include <vector>

struct cMatrix3D;

class cAtomArc2D : public cAtomFilled2D {
public:
  static constexpr int32_t kSector = 0x1;        // closed through the centre
  static constexpr int32_t kClosedOutline = 0x2; // outline closed back to its first point
  static constexpr float kFullSweep = 6.2831855f;
  static constexpr double kTwoPi = 6.28318530718;
  static constexpr float kStep = 0.06544985f; // a 96th of a turn

  // The full unit circle in the current 2D style.
  cAtomArc2D();

  void Dump() override;
  int32_t TypeId() const override { return ATOM_ARC2D; }
  // Flags: 0 a single pass, 2 the first pass (fill, and solid outlines), 4 the second (outline only).
  void Draw(uint32_t flags) override;
  void DrawToDC(cDC *device, uint32_t flags) override;
  // The centre, the start point and the end point.
  void EnumPoints() override;
  void Transform2D(const cMatrix2D &matrix) override;
  // The exact bounding box of the (possibly elliptic) arc, with the centre for a sector.
  void ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box) override;
  bool Save(cVirtualArc &arc) override;
  // A sweep that is not finite fails the load; one beyond a full turn is limited to a full turn.
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  // The arc dialog over sweep and status (radius shown as 1, fixed); 1 on OK, 0 on cancel.
  int32_t Edit(void *parentWindow, void *pointer) override;
  // "angle", "flags" and "getMatrix"; other names go to the common commands.
  int LuaProperty(lua_State *state, const char *name) override;

  // The points of the arc in its own frame: from the sweep back towards the start in steps of a
  // 96th of a turn (counted in single precision), then (1, 0).
  std::vector<cPoint2D> ArcPoints() const;
  bool IsFullCircle() const { return double(sweep) >= kTwoPi; }
  cMatrix3D Matrix3D() const;

  cMatrix2D matrix;
  float sweep = kFullSweep; // radians, counter-clockwise
  int32_t status = 0;
};

// The arc dialog: sweep in radians (shown in degrees), radius and status. The radius field is
// disabled when `radiusFixed`. True on OK with the values changed in place.
class cArc2DDialog {
public:
  virtual ~cArc2DDialog() = default;
  virtual bool Run(void *parentWindow, float &sweep, float &radius, int32_t &status, bool radiusFixed) = 0;
};
// Installs the dialog and answers the one it replaces. Without a dialog, the values proposed are
// taken as if confirmed.
cArc2DDialog *SetArc2DDialog(cArc2DDialog *dialog);


// A new arc from construction points: P0 the centre, P1 a point of the circle at the start, P2 a
// point in the direction of the end. One point gives a full circle whose radius the dialog asks
// for; two a full circle through P1; three the arc from P1 towards P2. Null without points, on
// cancel, or when the dialog gives a sweep that is not above 0 or a radius below 2^-23.
cAtomArc2D *NewArc2D(int32_t count, const cVertex2D *points, void *parentWindow = nullptr);
