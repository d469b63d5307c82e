// Construction points: adding and checking points, the plane lock, the parallel circuit, drawing.
#include "cConstruct.h"

#include "PolygonGeometry.h"
#include "cCircuit.h"
#include "UserMessages.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Keeps construction points in fixed arrays whose first `count` entries are in use, in matching 2D
// and 3D forms. Adding checks for room before it writes, and in 3D can first pass the point
// through the plane lock. The parallel circuit asks an installed dialog for points, then appends
// them or overwrites the set. Drawing turns the points' flags into help lines and colours and
// sends these, with the curve, to a painter. Painter and dialog are process-wide pointers held
// without ownership; without them the parameterless Draw does nothing and the parallel circuit
// fails.
constexpr float kTiny = 1.1920929e-7f; // 2^-23
constexpr float kCoincidentTolerance = 0.01f;
constexpr const char *kCoincidentText = "Des points de constructions sont confondus."; // message 40072
constexpr const char *kCoincidentCaption = "Modelith";

cConstructPainter *installedPainter = nullptr;
cParallelCircuitDialog *installedCircuitDialog = nullptr;

// Index of point i (negative counts from the end), or -1 outside the points held.
int32_t Slot(int32_t i, int32_t count)
{
  // With 5 points, -1 becomes 4 and -5 becomes 0, while -6 becomes -1 and is refused. An empty set
  // refuses every index.
  if (i < 0)
    i += count;
  return (i >= 0 && i < count) ? i : -1;
}

// The help lines of a point walk: a segment from a curved vertex to the next point; the control
// polygon of a Bezier span (its start and the next three points, fewer at the end).
template <typename T> void DrawHelpLines(const T *points, int32_t count, cConstructPainter &painter)
{
  painter.Color(0.8f, 0.9f, 1.0f);
  for (int32_t i = 0; i < count - 1;) {
    if (points[i].flags & kVertexBezier) {
      // The loop condition leaves at least one point after i, so a strip holds two to four points.
      // With 7 points and Bezier flags on 0 and 3, the strips are 0 to 3 and 3 to 6, sharing point
      // 3.
      const int32_t end = std::min(i + 3, count - 1);
      cVector3D strip[4];
      for (int32_t j = i; j <= end; ++j)
        strip[j - i] = ToVector3D(points[j]);
      painter.LineStrip(strip, end - i + 1);
      i = end; // the walk goes on at the span's end point
      continue;
    }
    if (points[i].flags & kVertexCurved) {
      const cVector3D segment[2] = {ToVector3D(points[i]), ToVector3D(points[i + 1])};
      painter.LineStrip(segment, 2);
    }
    ++i;
  }
}

template <typename T> void DrawPoints(const T *points, int32_t count, cConstructPainter &painter)
{
  // The count becomes a vector size, so it must not be negative; both Draw methods return earlier
  // for an empty set.
  std::vector<cVector3D> where(static_cast<size_t>(count)), colors(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    where[i] = ToVector3D(points[i]);
    colors[i] = ConstructPointColor(points[i].flags);
  }
  painter.Points(where.data(), colors.data(), count, 5.0f);
}

} // namespace

// The returned pointer lets a caller put the former painter back. An installed painter must stay
// alive until it is replaced, because Draw tests it only for null.
cConstructPainter *SetConstructPainter(cConstructPainter *painter) { return std::exchange(installedPainter, painter); }

cParallelCircuitDialog *SetParallelCircuitDialog(cParallelCircuitDialog *dialog)
{
  return std::exchange(installedCircuitDialog, dialog);
}

cVector3D ConstructPointColor(uint16_t flags)
{
  // The order of the tests matters: a point both pen-up and curved ends with green 1.0, not 0.2.
  // Contour start touches only red and Bezier only blue, so both together give (0.8, 0.5, 0.8).
  cVector3D c{0.5f, 0.5f, 0.1f};
  if (flags & kVertexContourStart)
    c.x = 0.8f;
  if (flags & kVertexPenUp)
    c.y = 0.2f;
  if (flags & kVertexBezier)
    c.z = 0.8f;
  if (flags & kVertexCurved)
    c.y = 1.0f;
  return c;
}

// ---- 2D ------------------------------------------------------------------------------------------

const cVertex2D *cConstruct2D::Point(int32_t i) const
{
  const int32_t k = Slot(i, count);
  return k < 0 ? nullptr : &points[k];
}

cVertex2D *cConstruct2D::Point(int32_t i)
{
  const int32_t k = Slot(i, count);
  return k < 0 ? nullptr : &points[k];
}

double cConstruct2D::Coordinate(int axis, int32_t i) const
{
  // Point 1 is points[0] here, unlike Point(), which counts from 0 and accepts negative indices.
  if (i < 1 || i > count)
    return 0;
  const cVertex2D &p = points[i - 1];
  if (axis == 0)
    return double(p.x - originX);
  if (axis == 1)
    return double(p.y - originY);
  return 0;
}

bool cConstruct2D::PlacementMatrix(cMatrix3D &M) const
{
  // M is filled before the frame test, so a caller that gets false still holds a usable identity
  // matrix.
  Matrix3DIdentity(M);
  if (!frameSet)
    return false;
  Matrix3DTranslate(M, -originX, -originY, 0);
  cMatrix3D place;
  Matrix3DFromMatrix2D(place, placement);
  Matrix3DMultiply(M, place);
  return true;
}

bool cConstruct2D::AddPoint(uint16_t flags, const cPoint2D &p)
{
  return AddVertex(cVertex2D{p.x, p.y, flags, 0});
}

bool cConstruct2D::AddVertex(const cVertex2D &v)
{
  // The count is a public member, so a negative value is refused too; it would index before the
  // array.
  if (count >= kMaxConstructPoints || count < 0)
    return false;
  points[count++] = v;
  return true;
}

// Builds both candidates at P, the last point but one, by turning the unit direction from F to P a
// quarter turn each way and scaling it by the distance from P to L. For F (0,0), P (4,0) and L
// (7,4) the distance is 5 and the candidates are (4,5) and (4,-5). Their squared distances to L
// are 10 and 90, so L becomes (4,5).
bool cConstruct2D::AddPerpendicularPoint()
{
  if (count < 3 || count > kMaxConstructPoints)
    return false;
  const cVertex2D &F = points[0], &P = points[count - 2];
  cVertex2D &L = points[count - 1];
  float ux = P.x - F.x, uy = P.y - F.y;
  const float length = std::sqrt(ux * ux + uy * uy);
  // If F and P coincide, the direction stays near zero instead of being divided by zero, and both
  // candidates fall practically on P.
  if (length >= kTiny) {
    ux /= length;
    uy /= length;
  }
  const float cx = L.x - P.x, cy = L.y - P.y;
  const float c = std::sqrt(cx * cx + cy * cy);
  const float ax = P.x + c * -uy, ay = P.y + c * ux;
  const float bx = P.x - c * -uy, by = P.y - c * ux;
  const float da = (ax - L.x) * (ax - L.x) + (ay - L.y) * (ay - L.y);
  const float db = (bx - L.x) * (bx - L.x) + (by - L.y) * (by - L.y);
  // A tie takes the first candidate. The replaced point loses its flags and id, which both become
  // 0.
  L = da <= db ? cVertex2D{ax, ay, 0, 0} : cVertex2D{bx, by, 0, 0};
  return true;
}

void cConstruct2D::Draw() const
{
  if (installedPainter)
    Draw(*installedPainter);
}

void cConstruct2D::Draw(cConstructPainter &painter) const
{
  if (count <= 0)
    return;
  if (count >= 2) {
    DrawHelpLines(points, count, painter);
    painter.Color(0.2f, 0.4f, 0.6f);
    painter.Curve2D(points, count);
  }
  DrawPoints(points, count, painter);
}

// ---- 3D ------------------------------------------------------------------------------------------

const cVertex3D *cConstruct3D::Point(int32_t i) const
{
  const int32_t k = Slot(i, count);
  return k < 0 ? nullptr : &points[k];
}

cVertex3D *cConstruct3D::Point(int32_t i)
{
  const int32_t k = Slot(i, count);
  return k < 0 ? nullptr : &points[k];
}

double cConstruct3D::Coordinate(int axis, int32_t i) const
{
  if (i < 1 || i > count)
    return 0;
  const cVertex3D &p = points[i - 1];
  switch (axis) {
  case 0: return p.x;
  case 1: return p.y;
  case 2: return p.z;
  default: return 0;
  }
}

bool cConstruct3D::PlacementMatrix(cMatrix3D &M) const
{
  Matrix3DIdentity(M);
  if (!frameSet)
    return false;
  Matrix3DTranslate(M, -origin[0], -origin[1], -origin[2]);
  Matrix3DMultiply(M, placement);
  return true;
}

void cConstruct3D::ApplyPlaneLock(cVector3D &p) const
{
  if (!(lockFlags & kPlaneLockOn))
    return;
  // The lowest axis bit wins when several are set: 0x82 locks Y, and 0x83 locks X. With no axis
  // bit the point stays as it is.
  const int axis = (lockFlags & 1) ? 0 : (lockFlags & 2) ? 1 : (lockFlags & 4) ? 2 : -1;
  if (axis < 0)
    return;
  // Without a frame the lock plane is perpendicular to a world axis, so overwriting that one
  // coordinate is the whole projection.
  if (!frameSet) {
    (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = lockOffset;
    return;
  }
  // The placement's column for the axis: the frame axis's direction in world coordinates.
  cVector4D column{axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f, 0};
  Matrix3DTransformVec4Transposed(placement, column);
  const float k = std::sqrt(column.x * column.x + column.y * column.y + column.z * column.z);
  cPlane3D plane{column.x, column.y, column.z, 0};
  if (k >= kTiny)
    plane = cPlane3D{column.x / k, column.y / k, column.z / k, -lockOffset * k};
  // The projection goes to a separate vector, so p keeps its value when the plane gives no
  // projection.
  cVector3D projected;
  if (ProjectPointOnPlane(p, plane, projected))
    p = projected;
}

bool cConstruct3D::AddPoint(uint16_t flags, cVector3D &p, bool giveBack, bool useLock)
{
  if (count >= kMaxConstructPoints || count < 0)
    return false;
  // The lock works on a copy, so the caller's point changes only when giveBack is set and the
  // point was stored.
  cVector3D q = p;
  if (useLock)
    ApplyPlaneLock(q);
  points[count++] = cVertex3D{q.x, q.y, q.z, flags, 0};
  if (giveBack)
    p = q;
  return true;
}

bool cConstruct3D::CheckCoincident(bool leaveLast) const
{
  // With an empty set and leaveLast, n is -1 and neither loop runs, so the answer is true. The
  // first close pair ends the search, so the user sees at most one message per call.
  const int32_t n = leaveLast ? count - 1 : count;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      if (PointsNear3D(ToVector3D(points[i]), ToVector3D(points[j]), kCoincidentTolerance)) {
        ShowErrorBox(kCoincidentText, kCoincidentCaption);
        return false;
      }
  return true;
}

bool cConstruct3D::AddParallelCircuit(void *window, const cVector3D &side)
{
  if (count < 2 || count > kMaxConstructPoints)
    return false;
  const cVector3D p0 = ToVector3D(points[0]), p1 = ToVector3D(points[1]);
  const cVector3D d = p0 - p1;
  // The first two points must span a line before the side point can be tested against it. The
  // squared length must exceed 2^-23, so points closer than about 0.00035 are refused.
  if (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) < kTiny || Dot(d, d) <= kTiny)
    return false;
  cVector3D foot;
  if (!PerpendicularFoot3D(side, p0, p1, foot) || (side - foot).Length() < kTiny)
    return false; // the side point lies on the line of the first two points
  if (!installedCircuitDialog)
    return false;
  const std::optional<cParallelCircuitResult> result = installedCircuitDialog->Run(window, side, points, count);
  // The dialog gives one parallel point per construction point; anything else is no result.
  if (!result || int32_t(result->points.size()) != count)
    return false;
  // The original number of points is kept because count grows while points are appended.
  const int32_t n = count;
  if (result->add) {
    // Walking backwards makes the new points return from the far end: with points 0 to 3 held, the
    // parallels of 3, 2, 1, 0 go to slots 4 to 7. Each takes the flags of its source point, which
    // lies below n and is not overwritten.
    for (int32_t i = n - 1; i >= 0 && count < kMaxConstructPoints; --i) {
      cVector3D q = result->points[size_t(i)];
      ApplyPlaneLock(q);
      points[count++] = cVertex3D{q.x, q.y, q.z, points[i].flags, 0};
    }
  } else {
    for (int32_t i = 0; i < n; ++i) {
      const cVector3D &q = result->points[size_t(i)];
      // Replacing clears flags and ids and, unlike appending, does not apply the plane lock.
      points[i] = cVertex3D{q.x, q.y, q.z, 0, 0};
    }
  }
  return true;
}

void cConstruct3D::Draw() const
{
  if (installedPainter)
    Draw(*installedPainter);
}

void cConstruct3D::Draw(cConstructPainter &painter) const
{
  if (count <= 0)
    return;
  // A single point describes no curve or help line, so only its marker is drawn.
  if (count >= 2) {
    painter.Color(0.2f, 0.4f, 0.6f);
    painter.Curve3D(points, count, cVector3D{0, 0, 1});
    DrawHelpLines(points, count, painter);
  }
  DrawPoints(points, count, painter);
}
