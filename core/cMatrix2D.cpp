// The six-double affine matrix of 2D elements: products, inversion, angle, mirroring, record and trace.
#include "cMatrix2D.h"

#include "TraceOutput.h"
#include "cVirtualArc.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>

// Does the arithmetic of 2D affine transforms held as six doubles: composing, inverting, measuring
// the turn of the x axis, detecting a reflection, and storing or printing the values. The
// functions work on the caller's matrix and share no state. The mirror test builds on the angle,
// and both measure the images of the axes in single precision.
void Matrix2DIdentity(cMatrix2D &m)
{
  m = cMatrix2D{};
}

void Matrix2DMultiply(cMatrix2D &A, const cMatrix2D &B)
{
  const cMatrix2D b = B; // A and B may be the same matrix
  const auto apply = [&b](double &x, double &y) {
    const double nx = x * b.m00 + y * b.m10;
    const double ny = x * b.m01 + y * b.m11;
    x = nx;
    y = ny;
  };
  apply(A.m00, A.m01);
  apply(A.m10, A.m11);
  // The translation goes through B's linear part before B's own is added: tx 1 with a B that
  // scales by 2 and moves by 3 gives 5.
  apply(A.tx, A.ty);
  A.tx += b.tx;
  A.ty += b.ty;
}

bool Matrix2DInvert(cMatrix2D &m)
{
  const double det = m.m00 * m.m11 - m.m01 * m.m10;
  if (det == 0)
    return false;
  const cMatrix2D o = m;
  m.m00 = o.m11 / det;
  m.m01 = -o.m01 / det;
  m.m10 = -o.m10 / det;
  m.m11 = o.m00 / det;
  // The old translation, negated, sent through the inverse: scale 2 with tx 6 gives -12 / 4 = -3.
  m.tx = (o.m10 * o.ty - o.m11 * o.tx) / det;
  m.ty = (o.m01 * o.tx - o.m00 * o.ty) / det;
  return true;
}

namespace {

// Image of (x, y) minus image of (0, 0), each image coordinate rounded to single precision.
void AxisImage(const cMatrix2D &m, double x, double y, float &dx, float &dy)
{
  const float ox = float(m.tx), oy = float(m.ty);
  dx = float(x * m.m00 + y * m.m10 + m.tx) - ox;
  dy = float(x * m.m01 + y * m.m11 + m.ty) - oy;
}

} // namespace

float Matrix2DAngle(const cMatrix2D &m)
{
  float xx, xy;
  AxisImage(m, 1, 0, xx, xy);
  // A zero image of the axis also ends here and answers -π/2.
  if (xx == 0)
    return xy > 0 ? std::numbers::pi_v<float> / 2 : -std::numbers::pi_v<float> / 2;
  return std::atan2(xy, xx);
}

bool Matrix2DIsMirrored(const cMatrix2D &m)
{
  const float a = Matrix2DAngle(m);
  float yx, yy;
  AxisImage(m, 0, 1, yx, yy);
  // Turns the y axis image back by the x axis angle; a negative y then means a reflection. With
  // m00 = -1 the angle is π and (0, 1) turns to y = -1.
  const float turnedY = float(double(yx) * std::sin(-double(a)) + double(yy) * std::cos(-double(a)));
  return turnedY < 0;
}

bool Matrix2DSave(const cMatrix2D &m, cVirtualArc &arc)
{
  const double values[6] = {m.m00, m.m01, m.m10, m.m11, m.tx, m.ty};
  return arc.WriteValue<uint8_t>('d') && arc.Write(values, sizeof values);
}

bool Matrix2DLoad(cMatrix2D &m, cVirtualArc &arc)
{
  uint8_t tag; // any value
  double values[6];
  if (!arc.ReadValue(tag) || !arc.Read(values, sizeof values))
    return false;
  m = {values[0], values[1], values[2], values[3], values[4], values[5]};
  return true;
}

std::string Matrix2DTraceText(const cMatrix2D &m)
{
  char text[256];
  std::snprintf(text, sizeof text, "matrix\n\n%.4f\t%.4f\n%.4f\t%.4f\n%.4f\t%.4f\n", m.m00, m.m01, m.m10, m.m11, m.tx,
                m.ty);
  return text;
}

void Matrix2DTrace(const cMatrix2D &m)
{
  TraceWrite(Matrix2DTraceText(m));
}

std::string ToString(const cMatrix2D &m)
{
  char text[200];
  std::snprintf(text, sizeof text, "[%.9g, %.9g; %.9g, %.9g; %.9g, %.9g]", m.m00, m.m01, m.m10, m.m11, m.tx, m.ty);
  return text;
}

void PrintTo(const cMatrix2D &m, std::ostream *os)
{
  *os << ToString(m);
}
