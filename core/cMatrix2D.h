// The six-double affine matrix of 2D elements, and the functions on it.
#pragma once

#include <iosfwd>
#include <string>

class cVirtualArc;

// x' = x·m00 + y·m10 + tx, y' = x·m01 + y·m11 + ty (row vectors, as in 3D).
// A default-constructed matrix is the identity.
struct cMatrix2D {
  double m00 = 1, m01 = 0, m10 = 0, m11 = 1, tx = 0, ty = 0;
  friend bool operator==(const cMatrix2D &, const cMatrix2D &) = default;
};
static_assert(sizeof(cMatrix2D) == 48);

void Matrix2DIdentity(cMatrix2D &m);
// A = A × B; A and B may be the same matrix.
void Matrix2DMultiply(cMatrix2D &A, const cMatrix2D &B);
// False (m unchanged) when the determinant is exactly 0.
bool Matrix2DInvert(cMatrix2D &m);
// Angle of the transformed x axis (single precision); ±π/2 when its x is exactly 0.
float Matrix2DAngle(const cMatrix2D &m);
// True when m reverses orientation.
bool Matrix2DIsMirrored(const cMatrix2D &m);

// Tag 'd' then the six doubles (49 bytes).
bool Matrix2DSave(const cMatrix2D &m, cVirtualArc &arc);
// One tag byte (any value), six doubles; false when a read fails (m is then unchanged).
bool Matrix2DLoad(cMatrix2D &m, cVirtualArc &arc);

std::string Matrix2DTraceText(const cMatrix2D &m); // "matrix\n\n" then three "%.4f\t%.4f\n" lines
void Matrix2DTrace(const cMatrix2D &m);
std::string ToString(const cMatrix2D &m);
void PrintTo(const cMatrix2D &m, std::ostream *os);
