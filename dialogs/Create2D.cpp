// The 2D creation factory, the 2D axis orientation and the parallel-circuit command.
#include "Create2D.h"

#include "CreationForms.h"
#include "MessageBoxes.h"
#include "PolygonGeometry.h"
#include "cAtomArc2D.h"
#include "cAtomArcDim2D.h"
#include "cAtomBmp2D.h"
#include "cAtomDim2D.h"
#include "cAtomLabel2D.h"
#include "cAtomLine2D.h"
#include "cAtomPolyg2D.h"
#include "cAtomTable2D.h"
#include "cAtomText2D.h"
#include "cFontTable.h"
#include "cVIEW_PARAM2D.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The one threshold of this unit: the drawing scale, the typed angle in degrees and the lengths of
// the parallel circuit are all compared with it.
constexpr float kEps = kDegenerateLength;
constexpr double kHalfPi = 1.570796326795;

// Clamps the stored count so that a negative or oversized value can never send a loop outside the
// points array.
int32_t Count(const cConstruct2D &s) { return std::clamp(s.count, 0, kMaxConstructPoints); }
// A missing point reads as a zeroed vertex, so callers may ask for points 0 and 1 before they have
// tested the count.
cVertex2D Pt(const cConstruct2D &s, int32_t i) { return i >= 0 && i < Count(s) ? s.points[i] : cVertex2D{}; }

// (u, v) through a 2D matrix, its translation included.
cPoint2D Map(const cMatrix2D &m, float u, float v)
{
  // Points are row vectors: u weighs the first row and v the second, then the translation is
  // added.
  return {float(u * m.m00 + v * m.m10 + m.tx), float(u * m.m01 + v * m.m11 + m.ty)};
}

// Negating the angle gives the inverse matrix, which OrientAxes2D uses to fill placement.
cMatrix2D Rotation(double a) { return {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0}; }

// Moves p0 to the origin, turns, then moves back, so p0 stays where the user put it. A null
// element is accepted, which lets the factory pass on a failed creation untested.
void Turn(cAtom *element, const cConstruct2D &s)
{
  if (!element || !s.frameSet)
    return;
  const cVertex2D p0 = Pt(s, 0);
  cMatrix2D m{1, 0, 0, 1, -double(p0.x), -double(p0.y)};
  Matrix2DMultiply(m, s.axes);
  Matrix2DMultiply(m, cMatrix2D{1, 0, 0, 1, double(p0.x), double(p0.y)});
  element->Transform2D(m);
}

cAtom *RegularPolygon(const cConstruct2D &s)
{
  cShapeDefaults2D &kept = ShapeDefaults2D();
  const cVertex2D p0 = Pt(s, 0);
  // Two points set the radius before the form opens: (0,0) and (3,4) offer 5. The kept radius is
  // replaced even when the form is then cancelled.
  if (Count(s) == 2) {
    const cVertex2D p1 = Pt(s, 1);
    kept.polygonRadius = std::hypot(p1.x - p0.x, p1.y - p0.y);
  }
  if (!CreationForms().RegularPolygon2D(kept.polygonRadius, kept.polygonSides))
    return nullptr;
  const int k = kept.polygonSides;
  const float r = kept.polygonRadius;
  // Checked before the corners are allocated. The negated comparison also refuses a NaN radius.
  if (k < 3 || k > 255 || !(r >= 0.1f))
    return nullptr;
  std::vector<cVertex2D> corners(static_cast<size_t>(k));
  // The first corner lies at p0 + (r, 0) and the others follow by equal angles: 4 sides and radius
  // 2 give (2,0), (0,2), (-2,0), (0,-2) around p0, up to rounding.
  const float step = 6.2831855f / float(k);
  float a = 0;
  for (cVertex2D &c : corners) {
    c = {p0.x + r * std::cos(a), p0.y + r * std::sin(a), 0, 0};
    a += step;
  }
  return NewPolyg2D(k, corners.data());
}

// The size form belongs to the view that asked for the frame.
cAtom *ViewFrame(cConstruct2D &s, void *parentWindow)
{
  const int32_t n = Count(s);
  // Two points are the frame's opposite corners and need no form; with fewer, the form supplies
  // the size and p0 is the first corner.
  if (n > 2)
    return nullptr;
  cVertex2D corners[2] = {Pt(s, 0), Pt(s, 1)};
  if (n < 2) {
    cShapeDefaults2D &kept = ShapeDefaults2D();
    if (!CreationForms().Form(parentWindow, 0, "Rectangle", "&Largeur %8f; &Hauteur %8f; &Pixels %b",
                              {&kept.frameWidth, &kept.frameHeight, &kept.framePixels}))
      return nullptr;
    float width = kept.frameWidth, height = kept.frameHeight;
    if (kept.framePixels) {
      // A scale that is not above the threshold counts as 1, so the division below has a usable
      // divisor. At scale 1 one unit is about 7.874 pixels, and 800 pixels become 101.6 units.
      const float zoom = Current2DScale > kEps ? Current2DScale : 1.0f;
      const float perUnit = 200.0f * zoom * 0.03937008f;
      if (perUnit < kEps)
        return nullptr;
      width /= perUnit;
      height /= perUnit;
    }
    // The minimum applies to the converted size, not to the pixels typed: at scale 1, 62 pixels
    // (7.87 units) are refused and 63 (8.001) pass.
    if (!(width >= 8.0f) || !(height >= 8.0f))
      return nullptr;
    cPoint2D offset{width, height};
    if (s.frameSet)
      offset = Map(s.axes, width, height);
    corners[1] = {corners[0].x + offset.x, corners[0].y + offset.y, 0, 0};
    // The computed corner is handed back in the set's second slot; the count is not raised here.
    s.points[1] = corners[1];
  }
  cAtom *frame = NewAtom2DView3D(corners, s.frameSet ? &s.placement : nullptr);
  Turn(frame, s);
  return frame;
}

} // namespace

cShapeDefaults2D &ShapeDefaults2D()
{
  static cShapeDefaults2D values;
  return values;
}

cAtomPolyg2D *CreateRectPolyg2D(const cConstruct2D &s, void *parentWindow)
{
  const int32_t n = Count(s);
  const cVertex2D p0 = Pt(s, 0), p1 = Pt(s, 1);
  cShapeDefaults2D &kept = ShapeDefaults2D();
  if (n == 3) {
    const cVertex2D p2 = Pt(s, 2);
    cPoint2D foot;
    // The third point only gives the height, through its offset from the foot on the line p0-p1.
    // With (0,0), (4,0) and (1,3) the foot is (1,0), the offset (0,3), and the upper corners are
    // (4,3) and (0,3). They take the flags and ids of the corners below them.
    if (!ProjectPointOnLine2D({p2.x, p2.y}, {p0.x, p0.y}, {p1.x, p1.y}, foot))
      return nullptr;
    const float hx = p2.x - foot.x, hy = p2.y - foot.y;
    const cVertex2D corners[4] = {p0, p1, {p1.x + hx, p1.y + hy, p1.flags, p1.id}, {p0.x + hx, p0.y + hy, p0.flags, p0.id}};
    return NewPolyg2D(4, corners);
  }
  if (n <= 1) {
    if (!CreationForms().Rectangle2D(kept.rectWidth, kept.rectHeight, parentWindow))
      return nullptr;
  } else {
    // The diagonal is taken into the oriented axes, so width and height are measured along those
    // axes. Both keep their sign, so p1 may lie on either side of p0, and they become the starting
    // values of the next form. Sets of four points or more also end here and use the first two.
    cPoint2D d{p1.x - p0.x, p1.y - p0.y};
    if (s.frameSet)
      d = Map(s.placement, d.x, d.y);
    kept.rectWidth = d.x;
    kept.rectHeight = d.y;
  }
  const float w = kept.rectWidth, h = kept.rectHeight;
  cVertex2D corners[4];
  const cPoint2D c[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  for (int i = 0; i < 4; ++i) {
    // The axes undo the placement applied to the diagonal, so with two points the third corner
    // falls on p1 again.
    const cPoint2D q = s.frameSet ? Map(s.axes, c[i].x, c[i].y) : c[i];
    corners[i] = {p0.x + q.x, p0.y + q.y, 0, 0};
  }
  return NewPolyg2D(4, corners);
}

cAtom *CreateAtom2DFromPoints(cConstruct2D &s, void *parentWindow, int32_t typeId, int32_t kind,
                              const cCreation2DInput &input)
{
  const int32_t n = Count(s);
  const cVertex2D *v = s.points;
  cAtom *element = nullptr;
  // Cases that break out of the switch are turned about p0 by the orientation at the end; cases
  // that return hand their element back unturned. A new kind must choose between the two.
  switch (typeId) {
  case ATOM_POLYG2D:
    if (kind == 0)
      return NewPolyg2D(n, v);
    if (kind == 1)
      return CreateRectPolyg2D(s, parentWindow);
    if (kind == 2)
      return RegularPolygon(s);
    return nullptr;
  case ATOM_BMP2D: {
    std::string why;
    element = NewBmp2DFromImageFile(n, v, input.text, &why);
    if (!element) {
      // The picture tool's command tells a refused file once, in the reader's words.
      myErrorMsg("%s", why.empty() ? ("The picture file [" + input.text + "] cannot be read.").c_str() : why.c_str());
      return nullptr;
    }
    break;
  }
  case ATOM_2DVIEW3D: return ViewFrame(s, parentWindow);
  case ATOM_TEXT2D:
    element = NewText2D(n, v, input.text.c_str(), input.flags, static_cast<cLogFont *>(input.font));
    // A text on two points is returned unturned; only the other counts follow the oriented axes.
    if (n == 2)
      return element;
    break;
  case ATOM_2DSCENE3D: {
    auto &scene = PendingKinds().scene2D;
    const cVertex2D pair[2] = {Pt(s, 0), Pt(s, 1)};
    element = scene ? scene(pair) : nullptr;
    break;
  }
  case ATOM_DIM2D:
    // A last point that starts a contour or lifts the pen makes the set add its perpendicular
    // point. The count is therefore read again for the call below instead of using n.
    if (n > 2 && (v[n - 1].flags & (kVertexContourStart | kVertexPenUp)))
      s.AddPerpendicularPoint();
    return NewDim2D(Count(s), v);
  case ATOM_ARC2D: return NewArc2D(n, v, parentWindow);
  case ATOM_LINE2D: return NewLine2D(n, v);
  case ATOM_TABLE2D:
    if (n != 1)
      return nullptr;
    element = CreateTable2D(v[0], cFontTable::CurrentFont(), parentWindow);
    break;
  case ATOM_ARCDIM2D:
    if (n != 3 && n != 4)
      return nullptr;
    // The second construction point is passed first, then the first and the third; a fourth is
    // optional.
    return NewArcDim2D({v[1].x, v[1].y}, {v[0].x, v[0].y}, {v[2].x, v[2].y},
                       n == 4 ? std::optional<cPoint2D>(cPoint2D{v[3].x, v[3].y}) : std::nullopt);
  case ATOM_LABEL2D:
    if (n < 1)
      return nullptr;
    return NewLabel2D(n, v, input.text.c_str(), input.flags);
  default: return nullptr;
  }
  Turn(element, s);
  return element;
}

bool OrientAxes2D(cConstruct2D &s)
{
  const int32_t n = Count(s);
  if (n >= 2) {
    const double dx = double(s.points[1].x) - s.points[0].x, dy = double(s.points[1].y) - s.points[0].y;
    // A vertical direction is settled by the sign of dy alone: (1,1) to (1,5) gives +90 degrees.
    // Otherwise atan2 covers all quadrants, so (0,0) to (1,1) gives 45.
    const double a = dx != 0 ? std::atan2(dy, dx) : dy > 0 ? kHalfPi : -kHalfPi;
    s.axes = Rotation(a);
    s.placement = Rotation(-a);
    s.frameSet = true;
    return true;
  }
  double angle = 0;
  if (!CreationForms().AxisAngle(angle, true))
    return false;
  // The old orientation is reset only once the form is accepted, so a cancel keeps it. An angle of
  // 0 leaves both matrices as identity and clears frameSet, which is how an orientation is
  // removed.
  Matrix2DIdentity(s.axes);
  Matrix2DIdentity(s.placement);
  s.frameSet = std::fabs(angle) > kEps;
  if (s.frameSet) {
    s.axes = Rotation(angle * 3.14159265359 * 0.005555555555555556);
    s.placement = s.axes;
    Matrix2DInvert(s.placement);
  }
  return true;
}

bool ParallelCircuit2D(cConstruct2D &s, void *parentWindow, float x, float y)
{
  const int32_t n = Count(s);
  if (n < 2)
    return false;
  std::vector<cVertex3D> points(static_cast<size_t>(n));
  // The dialog works on 3D points, so the circuit is lifted to z = 0 with its flags and ids.
  for (int32_t i = 0; i < n; ++i)
    points[size_t(i)] = {s.points[i].x, s.points[i].y, 0, s.points[i].flags, s.points[i].id};
  const cVector3D p0{points[0].x, points[0].y, 0}, d = cVector3D{points[1].x, points[1].y, 0} - p0;
  // Refuses coincident first points, and so keeps the division below away from zero.
  if (std::fabs(d.x) + std::fabs(d.y) < kEps || Dot(d, d) <= kEps)
    return false;
  const cVector3D cursor{x, y, 0};
  // Distance of the cursor from the line, as cross product over length: for (0,0), (4,0) and a
  // cursor at (1,3) it is 12 / 4 = 3.
  if (std::fabs(Cross(cursor - p0, d).z) / std::sqrt(Dot(d, d)) < kEps)
    return false;
  // The setter returns the previous dialog, so the current one is read by swapping in null and
  // putting it back at once.
  cParallelCircuitDialog *dialog = SetParallelCircuitDialog(nullptr);
  SetParallelCircuitDialog(dialog);
  if (!dialog)
    return false;
  const auto circuit = dialog->Run(parentWindow, cursor, points.data(), n);
  // One point per construction point, or no circuit.
  if (!circuit || int32_t(circuit->points.size()) != n)
    return false;
  if (circuit->add) {
    // Appending from last to first makes the path run out and back: p0 p1 p2 becomes p0 p1 p2 q2
    // q1 q0. Each new point takes the flags of its source and id 0; when the set fills up, the
    // rest are dropped.
    for (int32_t i = n - 1; i >= 0 && s.count < kMaxConstructPoints; --i) {
      const cVector3D &q = circuit->points[size_t(i)];
      s.points[s.count++] = {q.x, q.y, s.points[i].flags, 0};
    }
  } else
    for (int32_t i = 0; i < n; ++i)
      s.points[i] = {circuit->points[size_t(i)].x, circuit->points[size_t(i)].y, 0, 0};
  return true;
}
