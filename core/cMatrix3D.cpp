// The 4x4 double matrix: construction, products, application, inversion, records and trace.
#include "cMatrix3D.h"

#include "TraceOutput.h"
#include "cMatrix2D.h"
#include "cVertex.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <ostream>

namespace {

// Does the arithmetic of 4x4 transforms on row vectors. Rotations and translations are built as a
// matrix and multiplied on the right, so successive calls take effect in the order they are made.
// Elements lie row by row, with the translation in m[12] to m[14]. Frames, decomposition and
// vector rotation pass through a local triple of doubles before the results are stored. The
// inverse and the invertibility test share one determinant, and records are read in three forms
// chosen by their tag, while saving writes a single form.
struct Vec3d {
  double x, y, z;
};

Vec3d Widen(const cVector3D &v)
{
  return {v.x, v.y, v.z};
}
Vec3d CrossD(const Vec3d &a, const Vec3d &b)
{
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double LengthD(const Vec3d &v)
{
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
Vec3d Scaled(const Vec3d &v, double s)
{
  return {v.x * s, v.y * s, v.z * s};
}

// Unit vector, or the fallback direction when degenerate.
Vec3d UnitD(const Vec3d &v)
{
  const double length = LengthD(v);
  // The negated comparison also sends a NaN length to the fallback.
  if (!(length > kDegenerateLength))
    return {kFallbackComponent, kFallbackComponent, kFallbackComponent};
  return Scaled(v, 1 / length);
}

// With the axes in the columns, a point p maps to (p·c0, p·c1, p·c2), its coordinates along those
// axes. Any translation M held is cleared.
void SetColumns(cMatrix3D &M, const Vec3d &c0, const Vec3d &c1, const Vec3d &c2)
{
  const Vec3d cols[3] = {c0, c1, c2};
  for (int c = 0; c < 3; ++c) {
    M.m[c] = cols[c].x;
    M.m[4 + c] = cols[c].y;
    M.m[8 + c] = cols[c].z;
  }
  M.m[3] = M.m[7] = M.m[11] = 0;
  M.m[12] = M.m[13] = M.m[14] = 0;
  M.m[15] = 1;
}

Vec3d Row(const cMatrix3D &M, int r)
{
  return {M.m[4 * r], M.m[4 * r + 1], M.m[4 * r + 2]};
}

void SetRow(cMatrix3D &M, int r, const Vec3d &v)
{
  M.m[4 * r] = v.x;
  M.m[4 * r + 1] = v.y;
  M.m[4 * r + 2] = v.z;
}

// Components are narrowed to float before squaring, so the length can differ slightly from that of
// LengthD.
float RowLengthF(const cMatrix3D &M, int r)
{
  const float x = float(M.m[4 * r]), y = float(M.m[4 * r + 1]), z = float(M.m[4 * r + 2]);
  return std::sqrt(x * x + y * y + z * z);
}

// M = M × R.
void PostMultiply(cMatrix3D &M, const cMatrix3D &R)
{
  Matrix3DMultiply(M, R);
}

} // namespace

// ---- construction -----------------------------------------------------------------------------

void Matrix3DIdentity(cMatrix3D &M)
{
  M = cMatrix3D{};
}

// Only pairs above the diagonal are visited; running c over the whole row would swap each pair
// twice and undo the transpose.
void Matrix3DTranspose(cMatrix3D &M)
{
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c)
      std::swap(M.m[4 * r + c], M.m[4 * c + r]);
}

// The z axis stays as in the identity, so z passes through unchanged.
void Matrix3DFromMatrix2D(cMatrix3D &M, const cMatrix2D &m)
{
  M = cMatrix3D{};
  M.m[0] = m.m00;
  M.m[1] = m.m01;
  M.m[4] = m.m10;
  M.m[5] = m.m11;
  M.m[12] = m.tx;
  M.m[13] = m.ty;
}

// Keeps the x and y parts alone; whatever M does with z or w is dropped. A matrix made by
// Matrix3DFromMatrix2D comes back exactly.
void Matrix2DFromMatrix3D(cMatrix2D &m, const cMatrix3D &M)
{
  m.m00 = M.m[0];
  m.m01 = M.m[1];
  m.m10 = M.m[4];
  m.m11 = M.m[5];
  m.tx = M.m[12];
  m.ty = M.m[13];
}

// The first axis is a; the second is the part of b perpendicular to a, got as (a × b) × a; the
// third is a × b. For a = (2, 0, 0) and b = (1, 1, 0) the products are (0, 0, 2) and (0, 4, 0),
// giving the identity. Parallel or too short input answers false and leaves M unchanged.
bool Matrix3DFromAxes(cMatrix3D &M, const cVector3D &a, const cVector3D &b)
{
  const Vec3d A = Widen(a);
  const Vec3d axb = CrossD(A, Widen(b));
  const Vec3d up = CrossD(axb, A);
  const double la = LengthD(A), lu = LengthD(up), ln = LengthD(axb);
  if (!(la > kDegenerateLength) || !(lu > kDegenerateLength) || !(ln > kDegenerateLength))
    return false;
  SetColumns(M, Scaled(A, 1 / la), Scaled(up, 1 / lu), Scaled(axb, 1 / ln));
  return true;
}

namespace {

// D and P are made in single precision and then widened; the cross product completes the frame in
// double. The three callers place D, P and D × P in cyclic order, so the frames have the same
// handedness whichever axis d takes.
void DirectionFrame(const cVector3D &d, Vec3d &D, Vec3d &P, Vec3d &DxP)
{
  cVector3D unit = d;
  Vec3Normalize(unit);
  cVector3D perpendicular;
  Vec3PerpendicularOf(perpendicular, unit);
  D = Widen(unit);
  P = Widen(perpendicular);
  DxP = CrossD(D, P);
}

} // namespace

void Matrix3DFromDirectionX(cMatrix3D &M, const cVector3D &d)
{
  Vec3d D, P, DxP;
  DirectionFrame(d, D, P, DxP);
  SetColumns(M, D, P, DxP);
}

void Matrix3DFromDirectionY(cMatrix3D &M, const cVector3D &d)
{
  Vec3d D, P, DxP;
  DirectionFrame(d, D, P, DxP);
  SetColumns(M, DxP, D, P);
}

void Matrix3DFromDirectionZ(cMatrix3D &M, const cVector3D &d)
{
  Vec3d D, P, DxP;
  DirectionFrame(d, D, P, DxP);
  SetColumns(M, P, DxP, D);
}

// Both vectors must have unit length, since e is used as the cosine of the angle between them and
// v as the rotation axis scaled by its sine. For from = (1, 0, 0) and to = (0, 1, 0), e is 0, v is
// (0, 0, 1) and h is 1, so row 0 becomes (0, 1, 0), which is `to`.
void Matrix3DFromTwoVectors(const double from[3], const double to[3], cMatrix3D &M)
{
  const double e = from[0] * to[0] + from[1] * to[1] + from[2] * to[2];
  const double v[3] = {from[1] * to[2] - from[2] * to[1], from[2] * to[0] - from[0] * to[2],
                       from[0] * to[1] - from[1] * to[0]};
  double R[3][3]; // row form: from × R = to
  if (std::fabs(e) <= 0.999999) {
    // For unit vectors this equals 1 / (1 + e). The quotient tends to 0 / 0 as the vectors become
    // parallel, hence the limit on e above.
    const double h = (1 - e) / (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    R[0][0] = e + h * v[0] * v[0];
    R[1][1] = e + h * v[1] * v[1];
    R[2][2] = e + h * v[2] * v[2];
    R[0][1] = h * v[0] * v[1] + v[2];
    R[1][0] = h * v[0] * v[1] - v[2];
    R[0][2] = h * v[0] * v[2] - v[1];
    R[2][0] = h * v[0] * v[2] + v[1];
    R[1][2] = h * v[1] * v[2] + v[0];
    R[2][1] = h * v[1] * v[2] - v[0];
  } else {
    // Nearly parallel or opposite: reflect twice through the axis farthest from `from`.
    const double fx = std::fabs(from[0]), fy = std::fabs(from[1]), fz = std::fabs(from[2]);
    double X[3] = {0, 0, 0};
    // Picks the axis where `from` has its smallest component. As `to` is nearly ±`from` here, X is
    // far from both, and the divisions by the squared lengths of u and w stay well away from zero.
    if (fx >= fy)
      X[fy >= fz ? 2 : 1] = 1;
    else
      X[fx >= fz ? 2 : 0] = 1;
    const double u[3] = {X[0] - from[0], X[1] - from[1], X[2] - from[2]};
    const double w[3] = {X[0] - to[0], X[1] - to[1], X[2] - to[2]};
    const double c1 = 2 / (u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const double c2 = 2 / (w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    const double c3 = c1 * c2 * (u[0] * w[0] + u[1] * w[1] + u[2] * w[2]);
    // The product of two reflections: the first takes `from` to X, the second X to `to`. When both
    // vectors are equal, u = w and c3 = 2·c1, so the terms cancel and the identity remains.
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        R[r][k] = -c1 * u[r] * u[k] - c2 * w[r] * w[k] + c3 * w[k] * u[r] + (r == k ? 1 : 0);
  }
  // Only the 3x3 part is written; the caller's translation and last column stay as they were.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k)
      M.m[4 * r + k] = R[r][k];
}

// Row 0 keeps its direction, row 1 is bent to be perpendicular to it, and row 2 is rebuilt from
// the cross product without reading its old value, so a mirrored matrix comes out unmirrored. The
// translation is kept.
void Matrix3DOrthonormalize(cMatrix3D &M)
{
  const Vec3d r0 = UnitD(Row(M, 0));
  const Vec3d r2 = UnitD(CrossD(r0, Row(M, 1)));
  const Vec3d r1 = UnitD(CrossD(r2, r0));
  SetRow(M, 0, r0);
  SetRow(M, 1, r1);
  SetRow(M, 2, r2);
  M.m[3] = M.m[7] = M.m[11] = 0;
  M.m[15] = 1;
}

// Splits M into translation and row lengths, and rewrites M from perpendicular axes times those
// lengths, so shear is removed from M itself. Either output pointer may be null.
void Matrix3DDecompose(cMatrix3D &M, float t[3], float s[3])
{
  // Lengths in single precision.
  const float l = RowLengthF(M, 0), d = RowLengthF(M, 1), v = RowLengthF(M, 2);
  // A row of zero length is taken as it is, which avoids a division by zero.
  const Vec3d R0 = l > 0 ? Scaled(Row(M, 0), 1.0 / l) : Row(M, 0);
  const Vec3d R1 = d > 0 ? Scaled(Row(M, 1), 1.0 / d) : Row(M, 1);
  Vec3d W = UnitD(CrossD(R0, R1));
  // Replaces the direction of row 1 by one perpendicular to row 0 in the same plane; this is where
  // shear between the two is lost.
  const Vec3d Y = CrossD(W, R0);
  const Vec3d row2 = Row(M, 2);
  const float sumLength = float(LengthD({row2.x + W.x, row2.y + W.y, row2.z + W.z}));
  if (v > sumLength)
    W = Scaled(W, -1); // row 2 points against R0 × R1: keep the mirroring
  const float tx = float(M.m[12]), ty = float(M.m[13]), tz = float(M.m[14]);
  if (t) {
    t[0] = tx;
    t[1] = ty;
    t[2] = tz;
  }
  if (s) {
    // These are lengths and so not negative; a reflection shows in the direction of row 2 instead.
    s[0] = l;
    s[1] = d;
    s[2] = v;
  }
  SetRow(M, 0, Scaled(R0, l));
  SetRow(M, 1, Scaled(Y, d));
  SetRow(M, 2, Scaled(W, v));
  M.m[3] = M.m[7] = M.m[11] = 0;
  // The rounded translation is stored back, so M agrees exactly with what t received.
  M.m[12] = tx;
  M.m[13] = ty;
  M.m[14] = tz;
  M.m[15] = 1;
}

// ---- products ---------------------------------------------------------------------------------

void Matrix3DMultiply(cMatrix3D &A, const cMatrix3D &B)
{
  // Each row of A is copied before it is overwritten, so no temporary matrix is needed. B must be
  // a different object from A, because later rows still read all of B.
  for (int r = 0; r < 4; ++r) {
    const double a0 = A.m[4 * r], a1 = A.m[4 * r + 1], a2 = A.m[4 * r + 2], a3 = A.m[4 * r + 3];
    for (int c = 0; c < 4; ++c)
      A.m[4 * r + c] = a0 * B.m[c] + a1 * B.m[4 + c] + a2 * B.m[8 + c] + a3 * B.m[12 + c];
  }
}

// A = B × A, so B acts before what A already held. Working on a copy of B keeps B intact and
// allows both to be the same matrix.
void Matrix3DPreMultiply(cMatrix3D &A, const cMatrix3D &B)
{
  cMatrix3D product = B;
  Matrix3DMultiply(product, A);
  A = product;
}

// Only four elements are set; the rest rely on a default-constructed matrix being the identity. A
// positive angle turns y toward z: at π/2, (0, 1, 0) goes to (0, 0, 1).
void Matrix3DRotateX(cMatrix3D &M, double angle)
{
  cMatrix3D R;
  const double c = std::cos(angle), s = std::sin(angle);
  R.m[5] = c;
  R.m[6] = s;
  R.m[9] = -s;
  R.m[10] = c;
  PostMultiply(M, R);
}

// The signs are swapped compared with the X and Z rotations because a positive angle turns z
// toward x.
void Matrix3DRotateY(cMatrix3D &M, double angle)
{
  cMatrix3D R;
  const double c = std::cos(angle), s = std::sin(angle);
  R.m[0] = c;
  R.m[2] = -s;
  R.m[8] = s;
  R.m[10] = c;
  PostMultiply(M, R);
}

void Matrix3DRotateZ(cMatrix3D &M, double angle)
{
  cMatrix3D R;
  const double c = std::cos(angle), s = std::sin(angle);
  R.m[0] = c;
  R.m[1] = s;
  R.m[4] = -s;
  R.m[5] = c;
  PostMultiply(M, R);
}

// The axis may have any length but zero, as it is divided by its length. For (0, 0, 2) the unit
// axis is z, and the elements reduce to those of Matrix3DRotateZ.
void Matrix3DRotateAxis(cMatrix3D &M, double angle, double ax, double ay, double az)
{
  const double length = std::sqrt(ax * ax + ay * ay + az * az);
  const double x = ax / length, y = ay / length, z = az / length;
  const double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
  cMatrix3D R;
  R.m[0] = c + x * x * k;
  R.m[1] = x * y * k + z * s;
  R.m[2] = x * z * k - y * s;
  R.m[4] = x * y * k - z * s;
  R.m[5] = c + y * y * k;
  R.m[6] = y * z * k + x * s;
  R.m[8] = x * z * k + y * s;
  R.m[9] = y * z * k - x * s;
  R.m[10] = c + z * z * k;
  PostMultiply(M, R);
}

// Scaling the columns equals multiplying on the right by a diagonal matrix. Row 3 is included, so
// a translation already in M is scaled too: m[12] = 5 with sx = 2 becomes 10.
void Matrix3DScale(cMatrix3D &M, double sx, double sy, double sz)
{
  for (int r = 0; r < 4; ++r) {
    M.m[4 * r] *= sx;
    M.m[4 * r + 1] *= sy;
    M.m[4 * r + 2] *= sz;
  }
}

void Matrix3DScaleV(cMatrix3D &M, const cVector3D &v)
{
  Matrix3DScale(M, v.x, v.y, v.z);
}

// Adds b·(z + a) to x and subtracts 0.2·(z + a) from y, so points at z = -a do not move. With a =
// 10 and b = 0.5, a point at z = 0 shifts by 5 in x and about -2 in y.
void Matrix3DOblique(cMatrix3D &M, double a, double b)
{
  const double shear = double(0.2f); // 0.20000000298023224, as the cameras have always used
  cMatrix3D R;
  R.m[8] = b;
  R.m[9] = -shear;
  R.m[12] = a * b;
  R.m[13] = -shear * a;
  PostMultiply(M, R);
}

void Matrix3DTranslate(cMatrix3D &M, double tx, double ty, double tz)
{
  cMatrix3D T;
  T.m[12] = tx;
  T.m[13] = ty;
  T.m[14] = tz;
  PostMultiply(M, T);
}

// ---- applying ---------------------------------------------------------------------------------

void Matrix3DTransformPoint(const cMatrix3D &M, cVector3D &p)
{
  // The inputs are copied first because each output needs all three of them.
  const double x = p.x, y = p.y, z = p.z;
  const double *m = M.m;
  p.x = float(x * m[0] + y * m[4] + z * m[8] + m[12]);
  p.y = float(x * m[1] + y * m[5] + z * m[9] + m[13]);
  p.z = float(x * m[2] + y * m[6] + z * m[10] + m[14]);
}

// Changes the position of each vertex and nothing else in it; n of 0 or less does nothing.
void Matrix3DTransformPoints(const cMatrix3D &M, int n, cVertex3D *v)
{
  for (int i = 0; i < n; ++i) {
    cVector3D p{v[i].x, v[i].y, v[i].z};
    Matrix3DTransformPoint(M, p);
    v[i].x = p.x;
    v[i].y = p.y;
    v[i].z = p.z;
  }
}

// The translation is weighted by w, so w = 0 transforms a pure direction. The result is not
// divided by w.
void Matrix3DTransformVec4(const cMatrix3D &M, cVector4D &v)
{
  const double x = v.x, y = v.y, z = v.z, w = v.w;
  const double *m = M.m;
  v.x = float(x * m[0] + y * m[4] + z * m[8] + w * m[12]);
  v.y = float(x * m[1] + y * m[5] + z * m[9] + w * m[13]);
  v.z = float(x * m[2] + y * m[6] + z * m[10] + w * m[14]);
  v.w = float(x * m[3] + y * m[7] + z * m[11] + w * m[15]);
}

// Takes the dot product of v with each row, which equals Matrix3DTransformVec4 with the transpose
// of M but needs no transposed copy.
void Matrix3DTransformVec4Transposed(const cMatrix3D &M, cVector4D &v)
{
  const double x = v.x, y = v.y, z = v.z, w = v.w;
  const double *m = M.m;
  v.x = float(x * m[0] + y * m[1] + z * m[2] + w * m[3]);
  v.y = float(x * m[4] + y * m[5] + z * m[6] + w * m[7]);
  v.z = float(x * m[8] + y * m[9] + z * m[10] + w * m[11]);
  v.w = float(x * m[12] + y * m[13] + z * m[14] + w * m[15]);
}

// Applies the 3x3 part, then restores the vector's former length; the result tells the length
// before that. Under a uniform scale of 2, (3, 0, 0) stays (3, 0, 0) and 6 is returned. A vector
// that M collapses becomes zero and answers 0.
float Matrix3DRotateVector(const cMatrix3D &M, cVector3D &v)
{
  const double before = LengthD(Widen(v));
  const double x = v.x, y = v.y, z = v.z;
  const double *m = M.m;
  const Vec3d u{x * m[0] + y * m[4] + z * m[8], x * m[1] + y * m[5] + z * m[9], x * m[2] + y * m[6] + z * m[10]};
  const double after = LengthD(u);
  const Vec3d r = after > 0 ? Scaled(u, before / after) : u;
  v = {float(r.x), float(r.y), float(r.z)};
  return float(after);
}

void Matrix3DGetScale(const cMatrix3D &M, float s[3])
{
  for (int i = 0; i < 3; ++i) {
    const float length = RowLengthF(M, i);
    // A collapsed axis reports 1, so a caller can divide by the scale.
    s[i] = length == 0 ? 1.0f : length;
  }
}

double Matrix3DAngleY(const cMatrix3D &M)
{
  const float m0 = float(M.m[0]), m2 = float(M.m[2]);
  if (std::fabs(m0) <= kDegenerateLength && std::fabs(m2) <= kDegenerateLength)
    return 0;
  // Undoes Matrix3DRotateY, which puts cos in m[0] and -sin in m[2]. The test above answers 0 when
  // the x axis has next to no extent in the xz plane, where the angle has no meaning.
  return std::atan2(-m2, m0);
}

bool Matrix3DHasUnitAxes(const cMatrix3D &M)
{
  const double *m = M.m;
  // An exact match of the 3x3 part skips the square roots below; the translation is not looked at.
  if (m[0] == 1 && m[5] == 1 && m[10] == 1 && m[15] == 1 && m[1] == 0 && m[2] == 0 && m[4] == 0 && m[6] == 0 &&
      m[8] == 0 && m[9] == 0)
    return true;
  // Only lengths are tested, so axes that are not perpendicular still pass. The negated comparison
  // makes a NaN row fail.
  for (int r = 0; r < 3; ++r)
    if (!(std::fabs(LengthD(Row(M, r)) - 1) <= 1e-6))
      return false;
  return true;
}

namespace {

// The cofactors inv[0], inv[4], inv[8] and inv[12] of the adjugate of m, and the determinant by
// them: shared by the inverse and the invertibility test, so both give the same verdict.
double DeterminantByRowZero(const double *m, double *inv)
{
  // Cofactors of the transposed positions (the adjugate).
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  // Expansion along row 0.
  return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

} // namespace

bool Matrix3DIsInvertible(const cMatrix3D &M)
{
  double inv[16];
  const double det = DeterminantByRowZero(M.m, inv);
  // NaN needs its own test because it compares unequal to 0.
  return !(det == 0 || std::isnan(det));
}

bool Matrix3DInvert(cMatrix3D &M)
{
  const double *m = M.m;
  double inv[16];
  const double det = DeterminantByRowZero(m, inv);
  // Nothing has been written to M yet, so a failed inversion leaves it unchanged.
  if (det == 0 || std::isnan(det))
    return false;
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] -
           m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] +
           m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] -
           m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] +
            m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
            m[8] * m[2] * m[5];
  // m points into M itself, so the division has to wait until all sixteen cofactors are computed.
  for (int i = 0; i < 16; ++i)
    M.m[i] = inv[i] / det;
  return true;
}

// ---- records ----------------------------------------------------------------------------------

bool Matrix3DSave(const cMatrix3D &M, cVirtualArc &arc)
{
  return arc.WriteValue<uint8_t>('d') && arc.Write(M.m, sizeof M.m);
}

namespace {

// Reads one matrix record; `finite` says whether every element read is finite, `tag` its form.
bool ReadMatrixRecord(cMatrix3D &M, cVirtualArc &arc, bool &finite, uint8_t &tag)
{
  if (!arc.ReadValue(tag))
    return false;
  bool ok;
  if (tag == 'e') {
    // Four rows of three; column 3 is (0, 0, 0, 1).
    ok = true;
    // Stops at the first failed read; M may then hold some new rows beside old ones.
    for (int r = 0; r < 4 && ok; ++r)
      ok = arc.Read(&M.m[4 * r], 3 * sizeof(double));
    M.m[3] = M.m[7] = M.m[11] = 0;
    M.m[15] = 1;
  } else if (tag == 'f') {
    // Axis scales and translation only.
    M = cMatrix3D{};
    ok = arc.ReadValue(M.m[0]) && arc.ReadValue(M.m[5]) && arc.ReadValue(M.m[10]) &&
         arc.Read(&M.m[12], 3 * sizeof(double));
  } else {
    // Any other tag is read as sixteen doubles, which includes the 'd' that Matrix3DSave writes.
    ok = arc.Read(M.m, sizeof M.m);
  }
  // Covers all sixteen elements, including those filled in for the short forms. It also runs after
  // a failed read, but both callers look at the returned status first.
  finite = std::all_of(std::begin(M.m), std::end(M.m), [](double v) { return std::isfinite(v); });
  return ok;
}

} // namespace

bool Matrix3DLoad(cMatrix3D &M, cVirtualArc &arc)
{
  bool finite = true;
  uint8_t tag = 0;
  if (!ReadMatrixRecord(M, arc, finite, tag))
    return false;
  // Only the 16-double form is made the identity when damaged.
  if (!finite && tag != 'e' && tag != 'f')
    M = cMatrix3D{};
  return true;
}

// Refuses a non-finite element in every record form, where Matrix3DLoad would still answer true.
// On that refusal M keeps the values read.
bool Matrix3DLoadFinite(cMatrix3D &M, cVirtualArc &arc)
{
  bool finite = true;
  uint8_t tag = 0;
  return ReadMatrixRecord(M, arc, finite, tag) && finite;
}

// ---- trace ------------------------------------------------------------------------------------

std::string Matrix3DTraceText(const cMatrix3D &M)
{
  std::string text;
  char cell[64];
  for (int i = 0; i < 16; ++i) {
    // The line break comes before elements 4, 8 and 12, giving four rows of four; the last row
    // gets its break after the loop.
    if (i == 4 || i == 8 || i == 12)
      text += '\n';
    std::snprintf(cell, sizeof cell, "%10.4f\t", M.m[i]);
    text += cell;
  }
  text += '\n';
  return text;
}

void Matrix3DTrace(const cMatrix3D &M)
{
  TraceWrite(Matrix3DTraceText(M));
}

std::string ToString(const cMatrix3D &M)
{
  std::string text = "[";
  char cell[48];
  for (int i = 0; i < 16; ++i) {
    // Elements in a row are parted by commas and rows by semicolons, and element 15 has no
    // separator, so the closing bracket follows directly.
    std::snprintf(cell, sizeof cell, i % 4 == 3 ? (i == 15 ? "%.9g" : "%.9g; ") : "%.9g, ", M.m[i]);
    text += cell;
  }
  return text + "]";
}

void PrintTo(const cMatrix3D &M, std::ostream *os)
{
  *os << ToString(M);
}
