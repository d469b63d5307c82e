// Footprints of the plan view's placement moves and their snapping.
#include "PlacementFootprints.h"

#include "AtomTypes.h"
#include "cAtomList.h"
#include "cAtomWalls3D.h"
#include "cMatrix3D.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::vector<Footprint> PlacementFootprints;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNoDepth = 0x1p-23;
constexpr double kTurnTolerance = 0.01;

double Length(const double v[2]) { return std::hypot(v[0], v[1]); }

// The extent of `element` in the frame turned by minus `turn` about the vertical axis, added to `box`.
void TurnedExtent(cAtom &element, double turn, cBoundBox3D &box)
{
  // Measured in its own frame an element gets a tight box: a square of side 2 standing at 45
  // degrees measures 2 by 2 here, but about 2.83 by 2.83 along the world axes.
  cMatrix3D toFrame;
  Matrix3DRotateY(toFrame, -turn);
  element.ExtentPoints(&toFrame, box);
}

// The footprint of an extent measured in the frame turned by minus `turn`.
Footprint FromTurnedExtent(const cBoundBox3D &b, double turn, cAtom *element)
{
  Footprint f;
  f.element = element;
  f.turn = turn;
  f.bottom = b.minY;
  f.top = b.maxY;
  f.halfWidth = float((double(b.maxX) - b.minX) / 2);
  f.halfDepth = float((double(b.maxZ) - b.minZ) / 2);
  // The centre is found in the turned frame, turned back to the world and mapped to the plan with
  // v = -z. With a turn of pi/2, a frame centre (3, 0) lands at (0, 3).
  const double cx = (double(b.minX) + b.maxX) / 2, cz = (double(b.minZ) + b.maxZ) / 2;
  const double c = std::cos(turn), s = std::sin(turn);
  f.centre[0] = float(cx * c + cz * s);
  f.centre[1] = float(cx * s - cz * c);
  return f;
}

} // namespace

// =============================================================================================
// Geometry of one footprint
// =============================================================================================

void Footprint::Corner(int i, double out[2]) const
{
  // Counting i up does not walk round the outline: corners 1 and 2 are diagonal opposites, as are
  // 0 and 3.
  const double s = (i & 1) ? halfWidth : -double(halfWidth), t = (i & 2) ? halfDepth : -double(halfDepth);
  const double c = std::cos(turn), n = std::sin(turn);
  out[0] = s * c - t * n + centre[0];
  out[1] = s * n + t * c + centre[1];
}

// One half of a separating-axis test: false proves the rectangles apart, true only says that this
// one's two axes do not part them, so Overlaps asks it both ways round.
bool Footprint::OverlapsOnAxes(const Footprint &other, double tol) const
{
  const double c = std::cos(turn), s = std::sin(turn);
  double a1 = 1e300, a2 = -1e300, b1 = 1e300, b2 = -1e300;
  for (int i = 0; i < 4; ++i) {
    double p[2];
    other.Corner(i, p);
    const double du = p[0] - centre[0], dv = p[1] - centre[1];
    const double a = du * c + dv * s, b = -du * s + dv * c;
    a1 = std::min(a1, a);
    a2 = std::max(a2, a);
    b1 = std::min(b1, b);
    b2 = std::max(b2, b);
  }
  // Only this rectangle shrinks. If tol exceeds a half size the limit turns negative, and the
  // other must then reach that far past the centre on both sides.
  const double w = halfWidth - tol, d = halfDepth - tol;
  return a2 >= -w && a1 <= w && b2 >= -d && b1 <= d;
}

bool Footprint::Overlaps(const Footprint &other, double tol) const
{
  // Distance of the centres less both circumradii: two footprints with half sizes 3 and 4 have
  // radii of 5, so at 11 apart the gap is 1 and they cannot touch.
  const double gap = std::hypot(double(centre[0]) - other.centre[0], double(centre[1]) - other.centre[1]) -
                     std::hypot(double(halfWidth), double(halfDepth)) -
                     std::hypot(double(other.halfWidth), double(other.halfDepth));
  if (!(gap < 0))
    return false;
  return OverlapsOnAxes(other, tol) && other.OverlapsOnAxes(*this, tol);
}

// Expects an overlap already tested, as SnapToWalls does: for a footprint lying clear of the other
// the distance changes sign and would pull it back into contact.
bool Footprint::PushOut(const Footprint &other, double out[2]) const
{
  if (!(other.halfDepth >= kNoDepth))
    return false;
  const double c = std::cos(other.turn), s = std::sin(other.turn);
  double b1 = 1e300, b2 = -1e300;
  for (int i = 0; i < 4; ++i) {
    double p[2];
    Corner(i, p);
    const double b = -(p[0] - other.centre[0]) * s + (p[1] - other.centre[1]) * c;
    b1 = std::min(b1, b);
    b2 = std::max(b2, b);
  }
  // The move along the other's +depth direction (-sin, cos), or against it.
  const double along = b1 + b2 >= 0 ? other.halfDepth - b1 : -(b2 + other.halfDepth);
  // With the other's half depth 1 and corners from -0.5 to 2.5, the sum is positive and the move
  // is 1 + 0.5 = 1.5, leaving the corners at 1 to 4, just touching.
  out[0] = -s * along;
  out[1] = c * along;
  return true;
}

bool Footprint::IsWall() const { return element && element->TypeId() == ATOM_WALLS3D; }

// =============================================================================================
// Snapping
// =============================================================================================

bool ParallelTurns(double a, double b, double tolerance)
{
  // The distance to the nearest multiple of pi: a remainder of fmod would call a difference just
  // under pi far from parallel.
  const double d = a - b;
  // For 3.14 and 0 the quotient rounds to 1 and about 0.0016 remains, so the turns count as
  // parallel.
  return std::fabs(d - kPi * std::round(d / kPi)) < tolerance;
}

const Footprint *NearestCorner(const Footprint &a, std::span<const Footprint> others, double out[2])
{
  const Footprint *found = nullptr;
  double best = 0;
  for (const Footprint &f : others) {
    // Wall segments are left to SnapToWalls, and the selection's own footprint drops out because
    // it has neither element nor opening mark.
    if (!(f.opening || (f.element && !f.IsWall())) || !f.Overlaps(a, kSnapTolerance))
      continue;
    for (int i = 0; i < 4; ++i) {
      double p[2];
      a.Corner(i, p);
      for (int j = 0; j < 4; ++j) {
        double q[2];
        f.Corner(j, q);
        const double d[2] = {q[0] - p[0], q[1] - p[1]}, length = Length(d);
        if (!found || length < best) {
          found = &f;
          best = length;
          out[0] = d[0];
          out[1] = d[1];
        }
      }
    }
  }
  return found;
}

bool SnapToWalls(const Footprint &a, std::span<const Footprint> others, double out[2])
{
  // 1. The nearest way out of a parallel wall.
  const Footprint *wall = nullptr;
  double w[2] = {0, 0};
  for (const Footprint &f : others) {
    if (!f.IsWall() || !ParallelTurns(f.turn, a.turn, kTurnTolerance) || !f.Overlaps(a, kSnapTolerance))
      continue;
    double p[2];
    if (a.PushOut(f, p) && (!wall || Length(p) < Length(w))) {
      wall = &f;
      w[0] = p[0];
      w[1] = p[1];
    }
  }
  // 2. Moved out of it, the nearest way out of the other walls, slid along it.
  Footprint moved = a;
  moved.centre[0] = float(moved.centre[0] + w[0]);
  moved.centre[1] = float(moved.centre[1] + w[1]);
  bool slid = false;
  double s[2] = {0, 0};
  for (const Footprint &f : others) {
    if (&f == wall || !f.IsWall() || f.opening || !f.Overlaps(moved, kSnapTolerance))
      continue;
    double p[2];
    if (!moved.PushOut(f, p))
      continue;
    if (wall) {
      // m is the angle from W's width axis to the push p, up to half a turn. Near zero, the push
      // already runs along W and needs no turning.
      const double m = f.turn - kPi / 2 - wall->turn;
      if (std::fabs(m) > kTurnTolerance) {
        // A wall parallel to W is cleared by no slide along W (cos m is about 0): left out.
        if (ParallelTurns(f.turn, wall->turn, kTurnTolerance))
          continue;
        // Turning p by -m lays it along W, and dividing by cos m lengthens it until its part
        // across the other wall is the full push again, which also sets the sign right. With m at
        // -30 degrees a push of 1 becomes a slide of about 1.155.
        const double c = std::cos(m), n = std::sin(m);
        const double turned[2] = {p[0] * c + p[1] * n, -p[0] * n + p[1] * c};
        p[0] = turned[0] / c;
        p[1] = turned[1] / c;
      }
    }
    if (!slid || Length(p) < Length(s)) {
      slid = true;
      s[0] = p[0];
      s[1] = p[1];
    }
  }
  // 3.
  if (!wall && !slid)
    return false;
  // The slide was measured after W's move, so the two add up; a step that found nothing
  // contributes zeros.
  out[0] = w[0] + s[0];
  out[1] = w[1] + s[1];
  return true;
}

// =============================================================================================
// Building footprints
// =============================================================================================

bool FootprintOfSelection(cAtomList &list, Footprint &out)
{
  cBoundBox3D box;
  double turn = 0;
  bool any = false;
  for (cAtom *e = list.First(); e; e = e->next) {
    if (e->selectionNumber == 0)
      continue;
    // The box stays empty until an element adds extent, so the turn comes from the first selected
    // one that has any. After that it is fixed, because one box can only gather extents of a
    // single frame.
    if (box.empty)
      turn = e->roty;
    any = true;
    TurnedExtent(*e, turn, box);
  }
  if (!any || box.empty)
    return false;
  out = FromTurnedExtent(box, turn, nullptr);
  return true;
}

bool FootprintOfElement(cAtom &element, Footprint &out)
{
  cBoundBox3D box;
  TurnedExtent(element, element.roty, box);
  if (box.empty)
    return false;
  out = FromTurnedExtent(box, element.roty, &element);
  return true;
}

bool HeightsOverlap(const Footprint &selection, float bottom, float top)
{
  return bottom + 0.1f <= selection.top && selection.bottom <= top - 0.1f;
}

void AppendWallFootprints(cAtomWalls3D &walls, const Footprint &selection, std::vector<Footprint> &out)
{
  const int n = walls.Count();
  for (int i = 0; i < n; ++i) {
    const bool gap = walls.outline[size_t(i)].flags & kWallGap;
    // Segment i starts at outline point i; the last one leads back to the first point and exists
    // only on a closed outline. With one or two points only segment 0 is tried, whatever its gap
    // flag.
    const bool exists = n <= 2 ? i == 0 : i == n - 1 ? (walls.IsClosed() && !gap) : !gap;
    cBoundBox3D box;
    float angle = 0;
    if (!exists || !walls.GetSegmentPlacement(i, box, angle) || box.empty)
      continue;
    // The segment frame is the world turned about Y by minus the face angle: back to the world by
    // the face angle, then to the plan.
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    const auto toPlan = [&](double x, double z, float uv[2]) {
      uv[0] = float(x * c + z * s);
      uv[1] = float(-(-x * s + z * c));
    };
    Footprint segment;
    segment.element = &walls;
    segment.turn = angle;
    const double mx = (double(box.minX) + box.maxX) / 2, my = (double(box.minY) + box.maxY) / 2,
                 mz = (double(box.minZ) + box.maxZ) / 2;
    toPlan(mx, mz, segment.centre);
    segment.halfWidth = float((double(box.maxX) - box.minX) / 2);
    segment.halfDepth = float((double(box.maxZ) - box.minZ) / 2);
    segment.bottom = float(my - (double(box.maxY) - box.minY) / 2);
    segment.top = float(my + (double(box.maxY) - box.minY) / 2);
    out.push_back(segment);
    for (const WallOpening *o : walls.SegmentOpenings(i)) {
      Footprint f = segment;
      f.opening = 1;
      const double y = double(box.minY) + o->sill + o->height / 2.0;
      f.bottom = float(y - o->height / 2.0);
      f.top = float(y + o->height / 2.0);
      if (!HeightsOverlap(selection, f.bottom, f.top))
        continue;
      // position runs from the segment's low x end to the near edge of the opening: from 0,
      // position 1 and width 0.9 put the centre at 1.45.
      toPlan(double(box.minX) + o->position + o->width / 2.0, mz, f.centre);
      f.halfWidth = o->width / 2;
      out.push_back(f);
    }
  }
}
