// The 4x4 double matrix that places every 3D element and camera, and the functions on it.
#pragma once

#include "Vectors.h"

#include <iosfwd>
#include <string>

class cVirtualArc;
struct cVertex3D;
struct cMatrix2D;

// Element (row r, column c) is m[4r + c]. Points are row vectors multiplied on the left:
// x' = x·m0 + y·m4 + z·m8 + m12 (and so on). Rows 0–2 are the images of the x, y, z axes, row 3
// the translation; column 3 is (0, 0, 0, 1). This is OpenGL's memory order. A × B applies A first.
// A default-constructed matrix is the identity.
struct cMatrix3D {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  double &operator()(int row, int column) { return m[4 * row + column]; }
  double operator()(int row, int column) const { return m[4 * row + column]; }
  friend bool operator==(const cMatrix3D &, const cMatrix3D &) = default;
};
static_assert(sizeof(cMatrix3D) == 128);

// ---- construction ----------------------------------------------------------------------------
void Matrix3DIdentity(cMatrix3D &M);
void Matrix3DTranspose(cMatrix3D &M);
void Matrix3DFromMatrix2D(cMatrix3D &M, const cMatrix2D &m);
void Matrix2DFromMatrix3D(cMatrix2D &m, const cMatrix3D &M);
// Columns 0, 1, 2 = unit(a), unit((a × b) × a), unit(a × b); false (M untouched) when a length is degenerate.
bool Matrix3DFromAxes(cMatrix3D &M, const cVector3D &a, const cVector3D &b);
// Frames of one direction D (fallback direction when degenerate), P = Vec3PerpendicularOf(D):
// columns (D, P, D×P), (D×P, D, P) and (P, D×P, D).
void Matrix3DFromDirectionX(cMatrix3D &M, const cVector3D &d);
void Matrix3DFromDirectionY(cMatrix3D &M, const cVector3D &d);
void Matrix3DFromDirectionZ(cMatrix3D &M, const cVector3D &d);
// Writes only the nine rotation elements so that from × M = to (unit vectors).
void Matrix3DFromTwoVectors(const double from[3], const double to[3], cMatrix3D &M);
void Matrix3DOrthonormalize(cMatrix3D &M);
// Splits M into translation t, axis scales s and a rotation, and rebuilds M without shear.
// t and s may be null.
void Matrix3DDecompose(cMatrix3D &M, float t[3], float s[3]);

// ---- products (M = M × R unless noted) ---------------------------------------------------------
void Matrix3DMultiply(cMatrix3D &A, const cMatrix3D &B);    // A = A × B; B must not be A
void Matrix3DPreMultiply(cMatrix3D &A, const cMatrix3D &B); // A = B × A; B must not be A
void Matrix3DRotateX(cMatrix3D &M, double angle);           // radians
void Matrix3DRotateY(cMatrix3D &M, double angle);
void Matrix3DRotateZ(cMatrix3D &M, double angle);
void Matrix3DRotateAxis(cMatrix3D &M, double angle, double ax, double ay, double az);
void Matrix3DScale(cMatrix3D &M, double sx, double sy, double sz);
void Matrix3DScaleV(cMatrix3D &M, const cVector3D &v);
// x' = x + b(z + a), y' = y − 0.2(z + a) (the single-precision 0.2 widened).
void Matrix3DOblique(cMatrix3D &M, double a, double b);
void Matrix3DTranslate(cMatrix3D &M, double tx, double ty, double tz);

// ---- applying --------------------------------------------------------------------------------
void Matrix3DTransformPoint(const cMatrix3D &M, cVector3D &p);
void Matrix3DTransformPoints(const cMatrix3D &M, int n, cVertex3D *v);
void Matrix3DTransformVec4(const cMatrix3D &M, cVector4D &v);
void Matrix3DTransformVec4Transposed(const cMatrix3D &M, cVector4D &v); // column vector M·v
// v = v × rotation part, scaled back to v's former length; answers |v × rotation|.
float Matrix3DRotateVector(const cMatrix3D &M, cVector3D &v);
// s[i] = length of row i (single precision); 1.0 for a zero-length row.
void Matrix3DGetScale(const cMatrix3D &M, float s[3]);
// Rotation about the vertical axis: atan2(−m2, m0); 0 when both are degenerate.
double Matrix3DAngleY(const cMatrix3D &M);
bool Matrix3DHasUnitAxes(const cMatrix3D &M);
// Inverse in place; false with M unchanged when the determinant is 0 or not a number.
bool Matrix3DInvert(cMatrix3D &M);
// Whether Matrix3DInvert would succeed, at a quarter of its work (the same determinant).
bool Matrix3DIsInvertible(const cMatrix3D &M);

// ---- records ---------------------------------------------------------------------------------
// Tag 'd' then 16 doubles (129 bytes).
bool Matrix3DSave(const cMatrix3D &M, cVirtualArc &arc);
// Reads tags 'e' (four rows of three), 'f' (diagonal scales and translation) and the 16-double
// form (any other tag); a 16-double matrix with a NaN or infinite element becomes the identity.
// False when a read fails (M may then be partly filled).
bool Matrix3DLoad(cMatrix3D &M, cVirtualArc &arc);
// The same forms, but a matrix holding a NaN or an infinity, in any form, is refused (false): for
// records where a damaged matrix must not become the identity or stay non-finite.
bool Matrix3DLoadFinite(cMatrix3D &M, cVirtualArc &arc);

// ---- trace -----------------------------------------------------------------------------------
std::string Matrix3DTraceText(const cMatrix3D &M); // "%10.4f\t" per element, rows on their own lines
void Matrix3DTrace(const cMatrix3D &M);
std::string ToString(const cMatrix3D &M);
void PrintTo(const cMatrix3D &M, std::ostream *os);
