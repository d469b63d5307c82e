// Span emitters: cubic Bezier spans by forward differencing and circular arcs by angle steps.
#include "CurveEmitters.h"

#include "cMatrix3D.h"
#include "cVertex.h"

#include <cmath>

namespace {

cTrapVertexHook trapVertexHook = nullptr;

// Forward-difference set-up of one coordinate of a cubic with step h (single precision).
struct cForwardDiff {
  float p, d1, d2, d3;

  // Expands the cubic to a·t³ + b·t² + c·t + p0 and turns the coefficients into its first, second
  // and third differences at t = 0. For controls 0, 0, 0, 1 and h = 1/2, a is 1 and b and c are 0,
  // so d1 = 0.125 and d2 = d3 = 0.75.
  cForwardDiff(float p0, float p1, float p2, float p3, float h)
  {
    const float a = p3 - 3 * (p2 - p1) - p0;
    const float b = 3 * (p2 - 2 * p1 + p0);
    const float c = 3 * (p1 - p0);
    const float h2 = h * h, h3 = h2 * h;
    p = p0;
    d1 = a * h3 + b * h2 + c * h;
    d2 = 6 * a * h3 + 2 * b * h2;
    d3 = 6 * a * h3;
  }
  // Each addition must use the difference from before this step, so the order matters: the example
  // above goes to p = 0.125, which is (1/2)³, with d1 = 0.875, and the next step reaches 1.
  void Step()
  {
    p += d1;
    d1 += d2;
    d2 += d3;
  }
};

// Angle of p about c; ±π/2 when dx is exactly 0 (−π/2 also for p = c).
float AngleAbout(const cPoint2D &c, const cPoint2D &p)
{
  const float dx = p.x - c.x, dy = p.y - c.y;
  if (dx == 0)
    return dy > 0 ? 1.570796326795f : -1.570796326795f;
  return std::atan2(dy, dx);
}

// The 3D arc's frame: a plane point (x, y) maps to centre + x·U + y·V.
struct cArcFrame {
  double u[3], v[3], c[3];
  cPointCallback callback;
  void *user;
};

// Sits between TessellateArc2D and the 3D consumer: `frame` arrives as the callback's user pointer
// and carries the caller's own pointer inside it.
void ArcPointTo3D(float x, float y, void *frame)
{
  const cArcFrame &f = *static_cast<const cArcFrame *>(frame);
  const double px = f.c[0] + x * f.u[0] + y * f.v[0];
  const double py = f.c[1] + x * f.u[1] + y * f.v[1];
  const double pz = f.c[2] + x * f.u[2] + y * f.v[2];
  f.callback(float(px), float(py), float(pz), f.user);
}

} // namespace

cTrapVertexHook SetTrapVertexHook(cTrapVertexHook hook)
{
  const cTrapVertexHook old = trapVertexHook;
  trapVertexHook = hook;
  return old;
}

void TrapVertexCallback(float x, float y, float z, void *)
{
  if (trapVertexHook)
    trapVertexHook(x, y, z);
}

void AppendSpanPoint(float x, float y, float z, void *user)
{
  cSpanCursor &cursor = *static_cast<cSpanCursor *>(user);
  // A cursor with a null `next` writes nothing and counts every point as dropped.
  if (cursor.next && cursor.next < cursor.end)
    *cursor.next++ = cVertex3D{x, y, z, 0, 0};
  else
    ++cursor.dropped;
}

void BezierForwardDiff3D(int n, cPointCallback callback, void *user, const cVector3D &p0, const cVector3D &p1,
                         const cVector3D &p2, const cVector3D &p3)
{
  if (!callback)
    callback = TrapVertexCallback;
  // Keeps the division below defined; the loop then adds nothing after P0.
  if (n < 1)
    n = 1;
  const float h = 1.0f / float(n);
  cForwardDiff x(p0.x, p1.x, p2.x, p3.x, h), y(p0.y, p1.y, p2.y, p3.y, h), z(p0.z, p1.z, p2.z, p3.z, h);
  callback(x.p, y.p, z.p, user);
  for (int k = 1; k < n; ++k) {
    x.Step();
    y.Step();
    z.Step();
    callback(x.p, y.p, z.p, user);
  }
}

// Unlike the 3D form this has no default consumer, so `callback` must not be null.
void EmitCubicBezier2D(const cPoint2D &p0, const cPoint2D &p1, const cPoint2D &p2, const cPoint2D &p3, int n,
                       cPointCallback2D callback, void *user)
{
  if (n < 1)
    n = 1;
  const float h = 1.0f / float(n);
  cForwardDiff x(p0.x, p1.x, p2.x, p3.x, h), y(p0.y, p1.y, p2.y, p3.y, h);
  callback(x.p, y.p, user);
  for (int k = 1; k < n; ++k) {
    x.Step();
    y.Step();
    callback(x.p, y.p, user);
  }
}

void BezierPoints2D(const cPoint2D &p0, const cPoint2D &p1, const cPoint2D &p2, const cPoint2D &p3, cVertex2D *out)
{
  constexpr int kSteps = 32;
  cForwardDiff x(p0.x, p1.x, p2.x, p3.x, 1.0f / kSteps), y(p0.y, p1.y, p2.y, p3.y, 1.0f / kSteps);
  for (int k = 0; k < kSteps; ++k) {
    if (k > 0) {
      x.Step();
      y.Step();
    }
    if (out)
      out[k] = cVertex2D{x.p, y.p, 0, 0};
    else
      TrapVertexCallback(x.p, y.p, 0, nullptr);
  }
}

void TessellateArc2D(const cPoint2D &centre, const cPoint2D &start, const cPoint2D &end, int n,
                     cPointCallback2D callback, void *user)
{
  const double dx = double(start.x) - centre.x, dy = double(start.y) - centre.y;
  const float r = float(std::sqrt(dx * dx + dy * dy));
  // The negated comparison also returns for a NaN radius.
  if (!(r >= kDegenerateLength))
    return;
  const float startAngle = AngleAbout(centre, start);
  float sweep = AngleAbout(centre, end) - startAngle;
  // Brings the counter-clockwise sweep above zero: from 170° to -170° the difference is -340°,
  // which becomes 20°.
  if (!(sweep > kDegenerateLength))
    sweep += 6.283185f;
  callback(start.x, start.y, user);
  if (n == 0) // no step size: the start point alone
    return;
  const float step = 6.2831855f / float(n);
  // The clockwise way round is the rest of the circle; step is negative too, so the angle runs
  // down.
  if (n < 0)
    sweep = 6.2831855f - sweep;
  // Rounds to the nearest whole number of steps, so the last gap, up to the end point, may be
  // shorter or longer than a step. From 0° to 90°, n = 8 gives k = 2 and one interior point at
  // 45°, while n = -8 gives k = 6 and five interior points.
  const int k = int(std::fabs(sweep / step) + 0.499f);
  float angle = startAngle;
  for (int i = 1; i < k; ++i) {
    angle += step;
    callback(centre.x + r * std::cos(angle), centre.y + r * std::sin(angle), user);
  }
}

void EmitArc3D(int n, const cVector3D &centre, const cVector3D &start, const cVector3D &end, const cVector3D &normal,
               cPointCallback callback, void *user)
{
  cMatrix3D M;
  // Negating the normal makes the counter-clockwise turn of the 2D arc run clockwise as seen from
  // the normal's tip.
  Matrix3DFromDirectionZ(M, cVector3D{-normal.x, -normal.y, -normal.z});
  cArcFrame frame{{M(0, 0), M(1, 0), M(2, 0)},
                  {M(0, 1), M(1, 1), M(2, 1)},
                  {centre.x, centre.y, centre.z},
                  callback ? callback : TrapVertexCallback,
                  user};
  // Start and end in the plane's own coordinates (computed in double, kept as floats).
  auto inPlane = [&frame, &centre](const cVector3D &p) {
    const double d[3] = {double(p.x) - centre.x, double(p.y) - centre.y, double(p.z) - centre.z};
    return cPoint2D{float(frame.u[0] * d[0] + frame.u[1] * d[1] + frame.u[2] * d[2]),
                    float(frame.v[0] * d[0] + frame.v[1] * d[1] + frame.v[2] * d[2])};
  };
  TessellateArc2D(cPoint2D{0, 0}, inPlane(start), inPlane(end), n, ArcPointTo3D, &frame);
}
