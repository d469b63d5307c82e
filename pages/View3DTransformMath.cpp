// The matrices of the 3D view's transforms.
#include "View3DTransformMath.h"

#include "Planes.h"
#include "Vectors.h"

#include <cmath>

namespace {
using P = cView3DPoint;

P Sub(P a, P b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P Add(P a, P b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P Mul(P a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double DotP(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(P a) { return std::sqrt(DotP(a, a)); }
// Apart: some axis differs by more than 2^-23.
bool Differ(P a, P b)
{
  return std::fabs(a.x - b.x) > kView3DTiny || std::fabs(a.y - b.y) > kView3DTiny || std::fabs(a.z - b.z) > kView3DTiny;
}
// Narrows to float; used for directions only, so positions keep their double precision.
cVector3D ToFloat(P a) { return {float(a.x), float(a.y), float(a.z)}; }
// Marks a point as the one to aim at: in the three and four point translations it decides which
// point of a pair becomes pivot or target.
bool Flagged(const cVertex3D &v) { return (v.flags & kPointTargetFlags) != 0; }

// The rotation (3x3 part) turning unit(from) onto unit(to).
cMatrix3D TurnOnto(P from, P to)
{
  // Neither vector may have zero length, as both are divided by their length without a test. The
  // callers check this first.
  const double lf = Len(from), lt = Len(to);
  const double f[3] = {from.x / lf, from.y / lf, from.z / lf};
  const double t[3] = {to.x / lt, to.y / lt, to.z / lt};
  cMatrix3D m;
  Matrix3DFromTwoVectors(f, t, m);
  return m;
}

// Scale by k along the unit direction of d only (the frame of d, its x scaled, and back).
cMatrix3D AlongDirection(P d, double k)
{
  // Transposing undoes the frame because it is a pure rotation. With d along Y and k = 2, the
  // point (3, 4, 5) becomes (3, 8, 5): only the part along d changes.
  cMatrix3D frame;
  Matrix3DFromDirectionX(frame, ToFloat(d));
  cMatrix3D back = frame;
  Matrix3DTranspose(back);
  return Compose3D({frame, Scaling3D(k, 1, 1), back});
}

std::optional<cViewTransform3D> Answer(const cMatrix3D &m, bool rotateWith) { return cViewTransform3D{m, rotateWith}; }
} // namespace

// ---------------------------------------------------------------------------------------------
// Building blocks.

cMatrix3D Translation3D(double x, double y, double z)
{
  // Counts on a new cMatrix3D being the identity, as Scaling3D and Compose3D do: only the entries
  // that differ are set.
  cMatrix3D m;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

cMatrix3D Translation3D(cView3DPoint p) { return Translation3D(p.x, p.y, p.z); }

cMatrix3D Scaling3D(double x, double y, double z)
{
  cMatrix3D m;
  m.m[0] = x;
  m.m[5] = y;
  m.m[10] = z;
  return m;
}

cMatrix3D Compose3D(std::initializer_list<cMatrix3D> steps)
{
  cMatrix3D out;
  // The first step listed acts first on a point. Translation by -1, scaling by 2 and translation
  // by 1 along X take x = 3 to 2, then 4, then 5.
  for (const cMatrix3D &step : steps)
    Matrix3DMultiply(out, step);
  return out;
}

cMatrix3D AboutPivot(cView3DPoint c, const cMatrix3D &middle, const cFrame3D *frame)
{
  // The pivot goes to the origin first, then `middle` acts in the frame's axes, between the
  // inverse and the rotation that leads back. A null or inactive frame leaves `middle` in the
  // world axes.
  if (frame && frame->active)
    return Compose3D({Translation3D(-c.x, -c.y, -c.z), frame->inverse, middle, frame->rotation, Translation3D(c)});
  return Compose3D({Translation3D(-c.x, -c.y, -c.z), middle, Translation3D(c)});
}

cView3DPoint Apply3D(const cMatrix3D &m, cView3DPoint p)
{
  // Points are row vectors: each output coordinate reads one column, and the translation sits in
  // entries 12 to 14. Every matrix built here follows this layout.
  return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
          p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

cView3DPoint ToPoint(const cVertex3D &v) { return {v.x, v.y, v.z}; }

// ---------------------------------------------------------------------------------------------
// Translation.

std::optional<cViewTransform3D> TranslateByOffset(double x, double y, double z, const cFrame3D &frame)
{
  if (x == 0 && y == 0 && z == 0)
    return std::nullopt;
  const cMatrix3D t = Translation3D(x, y, z);
  // With an active frame, the offset is measured along the frame's axes instead of the world's.
  return Answer(frame.active ? Compose3D({frame.inverse, t, frame.rotation}) : t, false);
}

std::optional<cViewTransform3D> TranslateByPoints(const std::vector<cVertex3D> &points,
                                                  std::optional<cView3DPoint> boxCentre,
                                                  std::optional<double> firstRoty)
{
  const size_t n = points.size();
  auto p = [&](size_t i) { return ToPoint(points[i]); };
  // The number of points selects the construction. One moves the box centre onto the point, two
  // move by their difference, three and four can also turn, and six map one corner onto another.
  // Any other number gives no transform.
  switch (n) {
  case 1:
    if (!boxCentre)
      return std::nullopt;
    return Answer(Translation3D(Sub(p(0), *boxCentre)), false);
  case 2: return Answer(Translation3D(Sub(p(1), p(0))), false);
  case 3: {
    const P target = Flagged(points[2]) ? p(2) : p(1);
    const cMatrix3D move = Translation3D(Sub(target, p(0)));
    // The line from the second to the third point gives the heading in the XZ plane. dx = 0 with
    // dz = -1 is a heading of pi/2; if the first element already stands at pi/6, only the missing
    // pi/3 is turned.
    const double dx = p(2).x - p(1).x, dz = p(2).z - p(1).z;
    // Without a starting angle, or with the last two points vertically above each other, no
    // heading can be worked out and only the move remains.
    if (!firstRoty || std::sqrt(dx * dx + dz * dz) <= kView3DTiny)
      return Answer(move, false);
    cMatrix3D turn;
    Matrix3DRotateY(turn, std::atan2(-dz, dx) - *firstRoty);
    // The turn is about the first point, which therefore stays put until the move carries it
    // exactly onto the target.
    return Answer(Compose3D({AboutPivot(p(0), turn), move}), true);
  }
  case 4: {
    cPlane3D plane;
    if (!PolygonPlane3D(plane, 3, points.data()))
      return std::nullopt;
    const P normal{plane.a, plane.b, plane.c};
    // The fourth point is dropped perpendicularly onto the plane of the first three, so that the
    // turn stays within that plane. For the plane z = 2 and a point at z = 5, the distance is 3
    // and the projection lies at z = 2.
    const double distance = DotP(normal, p(3)) + plane.d;
    const P q = Sub(p(3), Mul(normal, distance));
    const P u = Sub(p(1), p(0)), v = Sub(q, p(2));
    // Zero lengths must be stopped here because TurnOnto divides by them.
    if (!Differ(u, v) || Len(u) <= kView3DTiny || Len(v) <= kView3DTiny)
      return std::nullopt;
    const P pivot = Flagged(points[1]) ? p(1) : p(0);
    const P target = Flagged(points[3]) ? p(3) : p(2);
    // Pivot to the origin, turn, then out to the target: the pivot point lands exactly on the
    // target point.
    return Answer(Compose3D({Translation3D(-pivot.x, -pivot.y, -pivot.z), TurnOnto(u, v), Translation3D(target)}), true);
  }
  case 6: {
    cMatrix3D a, b;
    if (!Matrix3DFromAxes(a, ToFloat(Sub(p(1), p(0))), ToFloat(Sub(p(2), p(1)))) ||
        !Matrix3DFromAxes(b, ToFloat(Sub(p(4), p(3))), ToFloat(Sub(p(5), p(4)))))
      return std::nullopt;
    // The first triple's axes are turned onto the main axes by `a`. Transposing `b` inverts it, so
    // it leads from the main axes to the second triple's. The first point ends on the fourth, and
    // no size changes.
    Matrix3DTranspose(b);
    return Answer(Compose3D({Translation3D(-p(0).x, -p(0).y, -p(0).z), a, b, Translation3D(p(3))}), true);
  }
  default: return std::nullopt;
  }
}

// ---------------------------------------------------------------------------------------------
// Rotation.

double FormDegreesToRadians(double degrees)
{
  // The factors are float constants widened to double, so the result is close to, but not exactly,
  // degrees times pi/180. A turn by 90 degrees therefore leaves tiny remainders where a zero might
  // be expected. RotateByAngle and RotateAboutLine share this conversion and so agree with each
  // other.
  return degrees * double(3.1415927f) * double(0.0055555557f);
}

std::optional<cViewTransform3D> RotateByAngle(double degrees, int axis, cView3DPoint pivot, const cFrame3D &frame)
{
  if (std::fabs(degrees) < kView3DTiny || axis < 0 || axis > 2)
    return std::nullopt;
  const double a = FormDegreesToRadians(degrees);
  cMatrix3D turn;
  if (axis == 0)
    Matrix3DRotateX(turn, a);
  else if (axis == 1)
    Matrix3DRotateY(turn, a);
  else
    Matrix3DRotateZ(turn, a);
  return Answer(AboutPivot(pivot, turn, &frame), true);
}

std::optional<cViewTransform3D> RotateAboutLine(cView3DPoint p0, cView3DPoint p1, double degrees)
{
  // The axis points from p1 to p0, so exchanging the two points reverses the sense of the turn.
  const P d = Sub(p0, p1);
  if (std::fabs(degrees) < kView3DTiny || Len(d) < kView3DTiny)
    return std::nullopt;
  cMatrix3D turn;
  Matrix3DRotateAxis(turn, FormDegreesToRadians(degrees), d.x, d.y, d.z);
  return Answer(AboutPivot(p1, turn), true);
}

std::optional<cViewTransform3D> RotateByPoints(const std::vector<cVertex3D> &points)
{
  const size_t n = points.size();
  auto p = [&](size_t i) { return ToPoint(points[i]); };
  if (n == 3) {
    // The first point is the centre. The second swings onto the ray towards the third but keeps
    // its own distance from the centre.
    const P u = Sub(p(1), p(0)), v = Sub(p(2), p(0));
    if (!Differ(u, v) || Len(u) <= kView3DTiny || Len(v) <= kView3DTiny)
      return std::nullopt;
    return Answer(AboutPivot(p(0), TurnOnto(u, v)), true);
  }
  if (n == 4 || n == 5) {
    // The last two points give the wanted direction and the first three the plane whose normal is
    // turned onto it. With four points, the third one serves both purposes.
    P d = Sub(p(n - 1), p(n - 2));
    cVector3D normal;
    if (Len(d) <= kView3DTiny || !PolygonNormal3D(normal, 3, points.data(), true))
      return std::nullopt;
    d = Mul(d, 1.0 / Len(d));
    P nrm{normal.x, normal.y, normal.z};
    const P sum = Add(nrm, d);
    // For unit vectors the squared sum is 2 + 2 cos(angle), which falls below 1 beyond 120
    // degrees. The normal is then reversed so that the turn is the shorter one: with exactly
    // opposite vectors the sum is 0, and after the reversal nothing is left to turn.
    if (DotP(sum, sum) < 1)
      nrm = Mul(nrm, -1);
    return Answer(AboutPivot(p(2), TurnOnto(nrm, d)), true);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Scale and resize.

std::optional<cViewTransform3D> ScaleByFactors(double sx, double sy, double sz, cView3DPoint pivot,
                                               const cFrame3D &frame)
{
  if (sx == 0 && sy == 0 && sz == 0)
    return std::nullopt;
  // A factor near zero means "leave this axis alone" and becomes 1, so (2, 0, 0) scales by (2, 1,
  // 1) and cannot flatten the element. Only three zeros together count as no scaling at all.
  auto fix = [](double f) { return std::fabs(f) < kView3DTiny ? 1.0 : f; };
  return Answer(AboutPivot(pivot, Scaling3D(fix(sx), fix(sy), fix(sz)), &frame), false);
}

std::optional<cViewTransform3D> ScaleAlongLine(cView3DPoint p0, cView3DPoint p1, double factor)
{
  if (!Differ(p0, p1) || std::fabs(factor) < kView3DTiny)
    return std::nullopt;
  // Turn the line onto X (about Z by minus its angle in the XY plane, then about Y), scale X,
  // turn back.
  const P d = Sub(p1, p0);
  const double inPlane = std::atan2(d.y, d.x);
  // hypot is never negative, so the angle out of the XY plane stays within a quarter turn either
  // way.
  const double lift = std::atan2(d.z, std::hypot(d.x, d.y));
  cMatrix3D onto, back;
  Matrix3DRotateZ(onto, -inPlane);
  Matrix3DRotateY(onto, lift);
  // The same two turns with opposite signs and in reverse order; any other order would not cancel
  // `onto`.
  Matrix3DRotateY(back, -lift);
  Matrix3DRotateZ(back, inPlane);
  return Answer(AboutPivot(p0, Compose3D({onto, Scaling3D(factor, 1, 1), back})), false);
}

std::optional<cViewTransform3D> ScaleByThreePoints(cView3DPoint p0, cView3DPoint p1, cView3DPoint p2)
{
  if (!Differ(p0, p1) || !Differ(p1, p2) || !Differ(p0, p2))
    return std::nullopt;
  const double d1[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  const double d2[3] = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
  double f[3];
  // Each axis gets its own ratio, measured from p0. With p0 at the origin, p1 = (2, 1, 0) and p2 =
  // (4, 3, 5), the factors are 2, 3 and 1: z has no extent to divide by and is kept.
  for (int i = 0; i < 3; ++i)
    f[i] = d1[i] > kView3DTiny ? d2[i] / d1[i] : 1.0;
  return Answer(AboutPivot(p0, Scaling3D(f[0], f[1], f[2])), false);
}

std::optional<cViewTransform3D> ResizeToSizes(const double old[3], const double wanted[3], cView3DPoint pivot,
                                              const cFrame3D &frame)
{
  if (wanted[0] == 0 && wanted[1] == 0 && wanted[2] == 0)
    return std::nullopt;
  double f[3];
  // A wanted size near zero keeps that axis, and a flat element is never divided by its zero
  // extent. Old sizes (5, 4, 3) with wanted sizes (10, 0, 0) give the factors (2, 1, 1).
  for (int i = 0; i < 3; ++i)
    f[i] = std::fabs(wanted[i]) >= kView3DTiny && std::fabs(old[i]) >= kView3DTiny ? wanted[i] / old[i] : 1.0;
  return Answer(AboutPivot(pivot, Scaling3D(f[0], f[1], f[2]), &frame), false);
}

std::optional<cViewTransform3D> ResizeByTwoPoints(cView3DPoint p0, cView3DPoint p1, double size, bool proportional)
{
  const double length = Len(Sub(p1, p0));
  if (length < kView3DTiny || std::fabs(size) < kView3DTiny)
    return std::nullopt;
  // A distance of 4 that should become 10 gives 2.5, applied to all axes or only along the line.
  // p0 stays fixed either way.
  const double k = size / length;
  return Answer(AboutPivot(p0, proportional ? Scaling3D(k, k, k) : AlongDirection(Sub(p1, p0), k)), false);
}

std::optional<cViewTransform3D> ResizeByThreePoints(cView3DPoint p0, cView3DPoint p1, cView3DPoint p2)
{
  P d = Sub(p1, p0);
  const double length = Len(d);
  if (length < kView3DTiny)
    return std::nullopt;
  d = Mul(d, 1.0 / length);
  // Both points are measured along the line from p0 to p1, and any sideways offset of p2 is
  // ignored. With p0 at the origin, p1 = (2, 0, 0) and p2 = (3, 4, 0), c is 2, e is 3 and the
  // factor 1.5.
  const double c = DotP(Sub(p1, p0), d), e = DotP(Sub(p2, p0), d);
  // A zero `e`, with p2 square to the line, would flatten the element and is refused. A negative
  // one passes and also mirrors it along the line.
  if (std::fabs(c) < kView3DTiny || std::fabs(e) < kView3DTiny)
    return std::nullopt;
  return Answer(AboutPivot(p0, AlongDirection(d, e / c)), false);
}

// ---------------------------------------------------------------------------------------------
// Mirror.

std::optional<cViewTransform3D> MirrorAxis(int axis, cView3DPoint pivot, const cFrame3D &frame)
{
  if (axis < 0 || axis > 2)
    return std::nullopt;
  return Answer(AboutPivot(pivot, Scaling3D(axis == 0 ? -1 : 1, axis == 1 ? -1 : 1, axis == 2 ? -1 : 1), &frame),
                false);
}

std::optional<cViewTransform3D> MirrorByTwoPoints(cView3DPoint p0, cView3DPoint p1)
{
  if (!Differ(p0, p1))
    return std::nullopt;
  P d = Sub(p1, p0);
  d = Mul(d, 1.0 / Len(d));
  // I - 2 d d^T
  const double u[3] = {d.x, d.y, d.z};
  cMatrix3D reflect;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      reflect.m[4 * r + c] = (r == c ? 1.0 : 0.0) - 2 * u[r] * u[c];
  // The mirror plane stands halfway between the points and square to their line, so each point
  // lands on the other: with x = 0 and x = 4 the pivot is at 2, and 0 goes to 4.
  return Answer(AboutPivot(Mul(Add(p0, p1), 0.5), reflect), false);
}

cViewTransform3D MirrorLeftRightMatrix(double r, cView3DPoint c)
{
  cMatrix3D unturn, turn;
  Matrix3DRotateY(unturn, -r);
  Matrix3DRotateY(turn, r);
  // The turn by -r comes before the pivot is subtracted, so `c` must be given in the turned-back
  // coordinates, not in world ones.
  return {Compose3D({unturn, AboutPivot(c, Scaling3D(-1, 1, 1)), turn}), false};
}

// ---------------------------------------------------------------------------------------------
// Keys.

std::optional<cView3DPoint> CursorKeyDisplacement(int key, double step, bool exchangeYZ)
{
  constexpr int kPageUp = 0x21, kPageDown = 0x22, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
  switch (key) {
  case kLeft: return P{-step, 0, 0};
  case kRight: return P{step, 0, 0};
  // With the axes exchanged, the up and down keys move along Z and the page keys along Y. For a
  // step of 1, the up key gives (0, 1, 0) normally and (0, 0, -1) exchanged.
  case kUp: return exchangeYZ ? P{0, 0, -step} : P{0, step, 0};
  case kDown: return exchangeYZ ? P{0, 0, step} : P{0, -step, 0};
  case kPageUp: return exchangeYZ ? P{0, step, 0} : P{0, 0, -step};
  case kPageDown: return exchangeYZ ? P{0, -step, 0} : P{0, 0, step};
  default: return std::nullopt;
  }
}

std::optional<cViewTransform3D> RotateKeyMatrix(cView3DPoint angles, cView3DPoint cursor, const cFrame3D &frame)
{
  if (angles.x == 0 && angles.y == 0 && angles.z == 0)
    return std::nullopt;
  // The three turns gather in one matrix in the fixed order Y, X, Z, and another order would give
  // another orientation. `angles.x` turns about Y and `angles.y` about X. The values go to the
  // rotation calls without the degree conversion that RotateByAngle makes.
  cMatrix3D turn;
  if (angles.x != 0)
    Matrix3DRotateY(turn, angles.x);
  if (angles.y != 0)
    Matrix3DRotateX(turn, angles.y);
  if (angles.z != 0)
    Matrix3DRotateZ(turn, angles.z);
  return cViewTransform3D{AboutPivot(cursor, turn, &frame), true};
}

cViewTransform3D ScaleKeyMatrix(bool divide, double stepFactor, cView3DPoint cursor)
{
  // A step factor of 1 gives 1.1, or about 0.909 when dividing. Using the reciprocal lets one key
  // press undo the other about the same cursor.
  double f = 1 + 0.1 * stepFactor;
  if (divide)
    f = 1 / f;
  return {AboutPivot(cursor, Scaling3D(f, f, f)), true};
}
