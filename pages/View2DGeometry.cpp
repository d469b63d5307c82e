// The 2D view's transform matrices, grip codes and zoom history (see View2DGeometry.h).
#include "View2DGeometry.h"

#include <algorithm>
#include <cmath>

// Minimum and maximum are tested independently, so one call can move both, as on a box whose
// minima still lie above its maxima. Points may come in any order.
void cSelectionBox2D::Grow(float x, float y)
{
  minX = std::min(minX, x);
  minY = std::min(minY, y);
  maxX = std::max(maxX, x);
  maxY = std::max(maxY, y);
}

cMatrix2D Translation2D(double dx, double dy)
{
  cMatrix2D m;
  m.tx = dx;
  m.ty = dy;
  return m;
}

// Points are row vectors (see Apply2D), so the sines sit transposed from the usual column form. A
// positive angle in radians turns counter-clockwise with y upwards: a quarter turn takes (1, 0) to
// (0, 1).
cMatrix2D Rotation2D(double angle)
{
  cMatrix2D m;
  m.m00 = std::cos(angle);
  m.m01 = std::sin(angle);
  m.m10 = -m.m01;
  m.m11 = m.m00;
  return m;
}

cMatrix2D Scaling2D(double sx, double sy)
{
  cMatrix2D m;
  m.m00 = sx;
  m.m11 = sy;
  return m;
}

// The steps are listed in the order they act on a point, the first one first. Matrices do not
// commute, so swapping two steps changes the result.
cMatrix2D Compose2D(std::initializer_list<cMatrix2D> steps)
{
  cMatrix2D m;
  for (const cMatrix2D &step : steps)
    Matrix2DMultiply(m, step);
  return m;
}

cView2DPoint Apply2D(const cMatrix2D &m, cView2DPoint p)
{
  return {p.x * m.m00 + p.y * m.m10 + m.tx, p.x * m.m01 + p.y * m.m11 + m.ty};
}

// An offset has no position, so the translation part is left out; a full Apply2D would add the
// frame's origin to it.
cView2DPoint MapOffset2D(const cMatrix2D &F, double dx, double dy)
{
  return {dx * F.m00 + dy * F.m10, dx * F.m01 + dy * F.m11};
}

double Direction2D(cView2DPoint from, cView2DPoint to)
{
  const double dx = to.x - from.x, dy = to.y - from.y;
  // Coincident points have no direction; they answer 0, so the callers that subtract two
  // directions still get a defined angle.
  if (dx == 0 && dy == 0)
    return 0;
  return std::atan2(dy, dx);
}

namespace {
cView2DPoint P(const cVertex2D &v) { return {v.x, v.y}; }
double Length(cView2DPoint a, cView2DPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }
// Entered with Shift or Ctrl.
bool Marked(const cVertex2D &v) { return v.flags >= 0x4000; }

// T(-centre) [F^-1] middle [F] T(centre).
cMatrix2D AboutCentre(cView2DPoint centre, const cMatrix2D &middle, const cFrame2D &frame)
{
  // The inverse takes page offsets into the frame's own axes, where the middle step then acts, and
  // F brings them back. With a turned frame, a scaling therefore follows the frame's axes and not
  // the sheet's.
  if (frame.active)
    return Compose2D({Translation2D(-centre.x, -centre.y), frame.inverse, middle, frame.F,
                      Translation2D(centre.x, centre.y)});
  return Compose2D({Translation2D(-centre.x, -centre.y), middle, Translation2D(centre.x, centre.y)});
}

// T(-from) R(-d) middle R(d) T(to).
cMatrix2D AlongDirection(cView2DPoint from, double d, const cMatrix2D &middle, cView2DPoint to)
{
  // Turning by -d lays the direction on the x axis, so a scaling of x alone acts along it and
  // leaves distances across it unchanged.
  return Compose2D({Translation2D(-from.x, -from.y), Rotation2D(-d), middle, Rotation2D(d), Translation2D(to.x, to.y)});
}
} // namespace

// The number of points picks the move: one brings the box's centre there, two give the
// displacement, three and four can also turn. Any other count gives no transform.
std::optional<cViewTransform2D> TranslationByPoints(const std::vector<cVertex2D> &points, const cSelectionBox2D &box,
                                                    bool selected, double firstRoty)
{
  const size_t n = points.size();
  if (n == 1) {
    if (box.Empty())
      return std::nullopt;
    const cView2DPoint c = box.Centre();
    return cViewTransform2D{Translation2D(points[0].x - c.x, points[0].y - c.y), false};
  }
  if (n == 2)
    return cViewTransform2D{Translation2D(double(points[1].x) - points[0].x, double(points[1].y) - points[0].y), false};
  if (n == 3) {
    const cView2DPoint p1 = P(points[0]), p2 = P(points[1]), p3 = P(points[2]);
    const cView2DPoint target = Marked(points[2]) ? p3 : p2;
    if (Length(p2, p3) > kView2DTiny && selected) {
      // The turn is what is still lacking for an angle of firstRoty to become the direction from
      // the second point to the third: a direction of 90 degrees and a firstRoty of 30 give a turn
      // of 60.
      const double a = Direction2D(p2, p3) - firstRoty;
      return cViewTransform2D{
          Compose2D({Translation2D(-p1.x, -p1.y), Rotation2D(a), Translation2D(target.x, target.y)}), true};
    }
    return cViewTransform2D{Translation2D(target.x - p1.x, target.y - p1.y), false};
  }
  if (n == 4) {
    // Each pair is a segment: the first is laid on the second by a turn and a move, without
    // scaling. (0,0)-(1,0) onto (5,5)-(5,6) turns by 90 degrees and takes (0,0) to (5,5). Marking
    // the second point of a pair makes it that pair's anchor, which matters when the lengths
    // differ.
    const cView2DPoint source = Marked(points[1]) ? P(points[1]) : P(points[0]);
    const cView2DPoint target = Marked(points[3]) ? P(points[3]) : P(points[2]);
    const double a = Direction2D(P(points[2]), P(points[3])) - Direction2D(P(points[0]), P(points[1]));
    return cViewTransform2D{
        Compose2D({Translation2D(-source.x, -source.y), Rotation2D(a), Translation2D(target.x, target.y)}), true};
  }
  return std::nullopt;
}

std::optional<cViewTransform2D> TranslationByOffset(double dx, double dy, const cFrame2D &frame)
{
  if (dx == 0 && dy == 0)
    return std::nullopt;
  const cView2DPoint offset = frame.active ? MapOffset2D(frame.F, dx, dy) : cView2DPoint{dx, dy};
  return cViewTransform2D{Translation2D(offset.x, offset.y), false};
}

// The first point is the pivot, and the turn is the angle from the second point to the third seen
// from it. Their distances play no part: pivot (0,0) with (1,0) and (0,2) gives 90 degrees.
std::optional<cViewTransform2D> RotationByPoints(const std::vector<cVertex2D> &points)
{
  if (points.size() != 3)
    return std::nullopt;
  const cView2DPoint p1 = P(points[0]);
  const double a = Direction2D(p1, P(points[2])) - Direction2D(p1, P(points[1]));
  return cViewTransform2D{Compose2D({Translation2D(-p1.x, -p1.y), Rotation2D(a), Translation2D(p1.x, p1.y)}), true};
}

std::optional<cViewTransform2D> RotationAbout(cView2DPoint centre, double angle)
{
  // The negated comparison also refuses NaN, which a plain "less than" would let through; the
  // scalings below use the same form.
  if (!(std::fabs(angle) >= kView2DTiny))
    return std::nullopt;
  return cViewTransform2D{
      Compose2D({Translation2D(-centre.x, -centre.y), Rotation2D(angle), Translation2D(centre.x, centre.y)}), true};
}

// Stretches along the line from p1 to p2 only, with p1 fixed. With p1 (0,0), p2 (0,1) and factor
// 3, the point (2,1) goes to (2,3).
std::optional<cViewTransform2D> ScaleStretch(cView2DPoint p1, cView2DPoint p2, double factor)
{
  if (!(Length(p1, p2) >= kView2DTiny) || !(std::fabs(factor) >= kView2DTiny))
    return std::nullopt;
  return cViewTransform2D{AlongDirection(p1, Direction2D(p1, p2), Scaling2D(factor, 1), p1), false};
}

std::optional<cViewTransform2D> ScaleByThreePoints(cView2DPoint p1, cView2DPoint p2, cView2DPoint p3,
                                                   const cFrame2D &frame)
{
  cView2DPoint u{p2.x - p1.x, p2.y - p1.y}, v{p3.x - p1.x, p3.y - p1.y};
  // The offsets must be measured in the same axes in which AboutCentre applies the factors, hence
  // the inverse here.
  if (frame.active) {
    u = MapOffset2D(frame.inverse, u.x, u.y);
    v = MapOffset2D(frame.inverse, v.x, v.y);
  }
  // An axis on which either offset is shorter than 0.001 keeps its size.
  const auto factor = [](double from, double to) {
    return std::fabs(from) < 0.001 || std::fabs(to) < 0.001 ? 1.0 : to / from;
  };
  // Each axis gets its own factor: offsets (2,4) and (6,2) from p1 give 3 in x and 0.5 in y.
  // Offsets on opposite sides of p1 give a negative factor, which mirrors that axis.
  return cViewTransform2D{AboutCentre(p1, Scaling2D(factor(u.x, v.x), factor(u.y, v.y)), frame), false};
}

std::optional<cViewTransform2D> ScaleAbout(cView2DPoint centre, double sx, double sy, const cFrame2D &frame)
{
  if (sx == 0 && sy == 0)
    return std::nullopt;
  // When only one factor is zero or negligible, that axis keeps its size instead of collapsing:
  // (0, 2) scales by (1, 2).
  if (!(std::fabs(sx) >= kView2DTiny))
    sx = 1;
  if (!(std::fabs(sy) >= kView2DTiny))
    sy = 1;
  return cViewTransform2D{AboutCentre(centre, Scaling2D(sx, sy), frame), false};
}

// Scales so that the distance from p1 to p2 becomes newSize, with p1 fixed: a distance of 4 and a
// size of 6 give 1.5, on both axes when proportional, else only along the line. A size equal to
// the present one gives no transform.
std::optional<cViewTransform2D> ResizeByTwoPoints(cView2DPoint p1, cView2DPoint p2, double newSize, bool proportional)
{
  const double c = Length(p1, p2);
  if (!(c >= kView2DTiny) || !(newSize >= kView2DTiny) || !(std::fabs(newSize - c) >= kView2DTiny))
    return std::nullopt;
  const double k = newSize / c;
  if (proportional)
    return cViewTransform2D{AboutCentre(p1, Scaling2D(k, k), cFrame2D{}), false};
  return cViewTransform2D{AlongDirection(p1, Direction2D(p1, p2), Scaling2D(k, 1), p1), false};
}

std::optional<cViewTransform2D> ResizeByThreePoints(cView2DPoint p1, cView2DPoint p2, cView2DPoint p3)
{
  const double d = Direction2D(p1, p2);
  const double cx = std::cos(d), cy = std::sin(d);
  // Both lengths are projections on the direction from p1 to p2, so the third point need not lie
  // on the line: (0,0), (2,0) and (5,7) give 5 / 2 = 2.5. A third point level with p1 or behind it
  // is refused, so the factor stays positive.
  const double b = (p2.x - p1.x) * cx + (p2.y - p1.y) * cy;
  const double f3 = (p3.x - p1.x) * cx + (p3.y - p1.y) * cy;
  if (!(b >= kView2DTiny) || !(f3 >= kView2DTiny) || !(std::fabs(b - f3) >= kView2DTiny))
    return std::nullopt;
  return cViewTransform2D{AlongDirection(p1, d, Scaling2D(f3 / b, 1), p1), false};
}

std::optional<cViewTransform2D> ResizeExtent(cView2DPoint centre, double width, double height, double newWidth,
                                             double newHeight, const cFrame2D &frame)
{
  // A side too short to divide by counts as 1, old or new, so a flat box works: a height of 0 kept
  // at 0 gives 1 / 1.
  const auto side = [](double value) { return value >= kView2DTiny ? value : 1.0; };
  return cViewTransform2D{
      AboutCentre(centre, Scaling2D(side(newWidth) / side(width), side(newHeight) / side(height)), frame), false};
}

std::optional<cViewTransform2D> MirrorByTwoPoints(cView2DPoint p1, cView2DPoint p2)
{
  // Leaving from p2 but arriving at p1 makes the two points change places, so the mirror line is
  // the perpendicular halfway between them. With (0,0) and (4,0), the point (1,3) goes to (3,3).
  return cViewTransform2D{AlongDirection(p2, Direction2D(p1, p2), Scaling2D(-1, 1), p1), false};
}

std::optional<cViewTransform2D> MirrorAxes(cView2DPoint centre, bool axisX, bool axisY, const cFrame2D &frame)
{
  return cViewTransform2D{AboutCentre(centre, Scaling2D(axisX ? -1 : 1, axisY ? -1 : 1), frame), false};
}

// The turn by -r is about the origin and comes first, so x0 and y0 are coordinates in the turned
// axes, not on the page. With r = 0 and x0 = 3, an x of 1 becomes 5.
cViewTransform2D MirrorLeftRight(double r, double x0, double y0)
{
  return {Compose2D({Rotation2D(-r), Translation2D(-x0, -y0), Scaling2D(-1, 1), Translation2D(x0, y0), Rotation2D(r)}),
          false};
}

std::optional<cView2DPoint> CursorStep2D(int key, double s, cView2DPoint point, const cFrame2D &frame)
{
  double dx = 0, dy = 0;
  switch (key) {
  case 0x25: dx = -s; break; // left
  case 0x27: dx = s; break;  // right
  case 0x26: dy = s; break;  // up
  case 0x28: dy = -s; break; // down
  default: return std::nullopt;
  }
  // With an active frame the arrows follow its axes: in a frame turned by 90 degrees, the right
  // arrow moves the point up the sheet.
  const cView2DPoint offset = frame.active ? MapOffset2D(frame.F, dx, dy) : cView2DPoint{dx, dy};
  return cView2DPoint{point.x + offset.x, point.y + offset.y};
}

std::optional<cViewTransform2D> RotationKey(int key, double factor, cView2DPoint cursor)
{
  // A factor of 1 is a turn of about 10 degrees. Left and down turn clockwise, right and up
  // counter-clockwise.
  const double s = factor * 0.17453294;
  double a = 0;
  if (key == 0x25 || key == 0x28)
    a = -s;
  else if (key == 0x27 || key == 0x26)
    a = s;
  else
    return std::nullopt;
  return cViewTransform2D{
      Compose2D({Translation2D(-cursor.x, -cursor.y), Rotation2D(a), Translation2D(cursor.x, cursor.y)}), true};
}

cViewTransform2D ScaleKey(int key, double factor, cView2DPoint cursor)
{
  const double d = factor * 0.1 + 1;
  // The reciprocal makes key 111 undo one step of the other keys at the same factor: 1.1 against 1
  // / 1.1. Every other key code enlarges.
  const double f = key == 111 ? 1 / d : d;
  return {AboutCentre(cursor, Scaling2D(f, f), cFrame2D{}), true};
}

// Works in window pixels, with y downwards. Inside, 11 is the centre grip and 0 the rest; outside,
// the edges' bits add up, and -1 is beyond reach. For a rectangle from 100 to 200 both ways and a
// drag size of 4, the reach is 6: (203, 97) gives 2 + 8 = 10.
int32_t GripCode2D(int left, int top, int right, int bottom, int x, int y, int dragX, int dragY)
{
  const double gx = 1.5 * dragX, gy = 1.5 * dragY;
  if (x >= left && x <= right && y >= top && y <= bottom) {
    const double cx = (left + right) * 0.5, cy = (top + bottom) * 0.5;
    return std::fabs(x - cx) <= gx && std::fabs(y - cy) <= gy ? 11 : 0;
  }
  if (x < left - gx || x > right + gx || y < top - gy || y > bottom + gy)
    return -1;
  int32_t code = 0;
  // A rectangle without width offers no left or right grip, as there is no length to scale; the
  // same holds for the height below.
  if (right > left) {
    if (x < left)
      code |= 1;
    else if (x > right)
      code |= 2;
  }
  if (bottom > top) {
    if (y < top)
      code |= 8;
    else if (y > bottom)
      code |= 4;
  }
  return code;
}

cGripRect BeginGripRect(int32_t grip, int left, int top, int right, int bottom)
{
  // Starts as for a drag of the left and bottom edges; the swaps serve the right and upper ones.
  // Grip 10 thus holds the left and bottom edges and moves the other two.
  cGripRect r{right, top, left, bottom};
  if (grip & 2)
    std::swap(r.fixedX, r.movingX);
  if (grip & 8)
    std::swap(r.fixedY, r.movingY);
  return r;
}

void MoveGripRect(cGripRect &rect, int32_t grip, int x, int y)
{
  if (grip & 3)
    rect.movingX = x;
  if (grip & 12)
    rect.movingY = y;
}

std::optional<cMatrix2D> GripScaleMatrix(int32_t grip, const cSelectionBox2D &oldBox, cView2DPoint newA,
                                         cView2DPoint newB)
{
  // The new corners may come in any order, since a dragged edge can cross the fixed one; the
  // absolute sizes mean that crossing does not mirror.
  const double newW = std::fabs(newB.x - newA.x), newH = std::fabs(newB.y - newA.y);
  const double oldW = double(oldBox.maxX) - oldBox.minX, oldH = double(oldBox.maxY) - oldBox.minY;
  if (oldBox.Empty())
    return std::nullopt;
  // A dragged side must keep a length; an undragged degenerate side (a box of a line) keeps 1.
  const bool dragX = grip & 3, dragY = grip & 12;
  if ((dragX && !(newW > kView2DTiny)) || (dragY && !(newH > kView2DTiny)))
    return std::nullopt;
  double fx = dragX && oldW > kView2DTiny ? newW / oldW : 1;
  double fy = dragY && oldH > kView2DTiny ? newH / oldH : 1;
  if (dragX && dragY) {
    // A corner drag keeps the proportions and follows the axis that changed more: factors 1.5 and
    // 0.8 give 1.5 on both.
    const double f = std::fabs(fx - 1) > std::fabs(fy - 1) ? fx : fy;
    fx = fy = f;
  }
  // The corner opposite the dragged edges stays in place (model y grows upwards: the window's
  // upper edge, bit 8, is the box's maximum).
  const double fixedX = grip & 1 ? oldBox.maxX : oldBox.minX;
  const double fixedY = grip & 8 ? oldBox.minY : oldBox.maxY;
  // The translation makes up for scaling about the origin. A box from x = 10 to 30 dragged by its
  // right edge to a width of 40 has factor 2 and shift 10 - 20 = -10, so 10 stays and 30 goes to
  // 50.
  return Compose2D({Scaling2D(fx, fy), Translation2D(fixedX - fx * fixedX, fixedY - fy * fixedY)});
}

bool cZoomHistory2D::Push(const cZoomEntry2D &entry)
{
  if (!entries.empty()) {
    const cZoomEntry2D &last = entries.back();
    const double dx = double(entry.centreX) - last.centreX, dy = double(entry.centreY) - last.centreY,
                 dz = double(entry.zoom) - last.zoom;
    // Centre and zoom differences count together as one distance, so a view hardly different from
    // the last entry is not stored and the answer is false.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < 0.01)
      return false;
  }
  // The oldest entry makes room for the new one, so a full history still takes the latest view.
  if (entries.size() >= kMaxEntries)
    entries.erase(entries.begin());
  entries.push_back(entry);
  return true;
}

std::optional<cZoomEntry2D> cZoomHistory2D::Pop()
{
  if (entries.empty())
    return std::nullopt;
  const cZoomEntry2D entry = entries.back();
  entries.pop_back();
  return entry;
}
