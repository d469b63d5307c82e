// Footprints of the plan view's placement moves: oriented rectangles in the floor plane with a
// height range, standing for the moving selection, the other elements and the segments and
// openings of walls, and the snapping of the moving one against the others.
//
// Plan coordinates: a world point (x, y, z) lies at (u, v) = (x, -z); a plan displacement
// (du, dv) is the world displacement (du, 0, -dv). A footprint's turn is its rotation in the plan
// (an element's roty; a wall segment's face angle): its own width axis is (cos turn, sin turn) and
// its depth axis (-sin turn, cos turn).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class cAtom;
class cAtomList;
class cAtomWalls3D;

struct Footprint {
  cAtom *element = nullptr;    // what it stands for; none for the selection's footprint
  double turn = 0;             // radians
  float bottom = 0, top = 0;   // height range (world y)
  float centre[2] = {0, 0};    // u, v
  float halfWidth = 0, halfDepth = 0;
  uint8_t opening = 0;         // 1 for a wall opening

  // Corner i: bit 0 set for +half width, bit 1 set for +half depth; out = (u, v).
  void Corner(int i, double out[2]) const;
  // The other's corners in this footprint's frame against this rectangle shrunk by `tol`.
  bool OverlapsOnAxes(const Footprint &other, double tol) const;
  // Whether the two rectangles overlap, each shrunk by `tol` on its own axes (touching edges do not
  // count for a positive tolerance); far-apart pairs cost one square root.
  bool Overlaps(const Footprint &other, double tol) const;
  // The shortest plan move of this footprint along the other's depth axis that takes it out of the
  // other, towards the side its corners lie on most. False when the other has no depth.
  bool PushOut(const Footprint &other, double out[2]) const;
  // Whether it stands for (a segment or an opening of) a walls element.
  bool IsWall() const;
};

// The process-wide list of a plan-view move: the selection's footprint first, then the others in
// the order they were built. Empty outside a move.
extern std::vector<Footprint> PlacementFootprints;

// Overlap tolerances: the snap's search and the beep after it.
inline constexpr double kSnapTolerance = 1e-4;
inline constexpr double kBeepTolerance = 0.1;

// Among `others` that overlap `a` and stand for an element other than walls, or for an opening,
// the one with the nearest pair of corners (a later pair must be strictly nearer); out = its
// corner minus a's. Null when none overlaps.
const Footprint *NearestCorner(const Footprint &a, std::span<const Footprint> others, double out[2]);

// The move of `a` out of the walls among `others`: out of the nearest parallel wall it overlaps
// (W), then, with W's move made, out of the shortest of the other walls it still overlaps, slid
// along W when there is one. Walls parallel to W give no slide (there is none along W that clears
// them) and are left out. False when no wall gives a move.
bool SnapToWalls(const Footprint &a, std::span<const Footprint> others, double out[2]);

// Whether two turns differ by a multiple of pi within `tolerance` (measured to the nearest one).
bool ParallelTurns(double a, double b, double tolerance = 0.01);

// The footprint of the selected elements of `list` together (element none), turned like the first
// selected element; false when none is selected or they have no extent.
bool FootprintOfSelection(cAtomList &list, Footprint &out);
// The footprint of one element (turned by its roty); false when it has no extent.
bool FootprintOfElement(cAtom &element, Footprint &out);

// The footprints of the walls' segments (whatever their height) and of their openings whose height
// range overlaps the selection's by more than 0.1, appended to `out`.
void AppendWallFootprints(cAtomWalls3D &walls, const Footprint &selection, std::vector<Footprint> &out);

// Whether a candidate's height range overlaps the selection's by more than 0.1.
bool HeightsOverlap(const Footprint &selection, float bottom, float top);
