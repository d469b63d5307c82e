// Float vectors, 2D points, homogeneous vectors, planes and bounding boxes, with the vector functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <string>

class cVirtualArc;

// A vector or normal whose length is not above this counts as zero (single-precision epsilon).
inline constexpr float kDegenerateLength = 1.1920929e-7f; // 2^-23
// Unit direction that degenerate normalisations fall back to.
inline constexpr float kFallbackComponent = 0.57735f;

// A point or a direction (single precision).
struct cVector3D {
  float x = 0, y = 0, z = 0;

  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  friend cVector3D operator+(cVector3D a, cVector3D b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend cVector3D operator-(cVector3D a, cVector3D b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend cVector3D operator*(cVector3D a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(cVector3D a, cVector3D b) = default;
};
static_assert(sizeof(cVector3D) == 12);

inline float Dot(cVector3D a, cVector3D b)
{
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline cVector3D Cross(cVector3D a, cVector3D b)
{
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct cPoint2D {
  float x = 0, y = 0;
  friend bool operator==(cPoint2D a, cPoint2D b) = default;
};
static_assert(sizeof(cPoint2D) == 8);

// Homogeneous vector (row vector when multiplied by a matrix).
struct cVector4D {
  float x = 0, y = 0, z = 0, w = 0;
};

// The points with a·x + b·y + c·z + d = 0; planes built here have a unit normal (a, b, c).
struct cPlane3D {
  float a = 0, b = 0, c = 0, d = 0;
};

// Axis-aligned box; empty until the first point is added (setting `empty` resets it).
struct cBoundBox3D {
  float minX = 0, minY = 0, minZ = 0;
  float maxX = 0, maxY = 0, maxZ = 0;
  bool empty = true;

  void Reset() { empty = true; }
  // First point: min = max = the point. Afterwards per axis: below the minimum becomes the
  // minimum, else above the maximum becomes the maximum.
  void Add(float x, float y, float z);
  void Add(cVector3D p) { Add(p.x, p.y, p.z); }
};

// Scales v to unit length and answers true; when its length is <= 2^-23, v becomes
// (0.57735, 0.57735, 0.57735) and false is answered.
bool Vec3Normalize(cVector3D &v);
// v = normalise(v × H), H the coordinate axis chosen from v's largest magnitudes.
bool Vec3Perpendicular(cVector3D &v);
// out = normalise(H × v) (opposite order of Vec3Perpendicular); returns out.
cVector3D &Vec3PerpendicularOf(cVector3D &out, const cVector3D &v);
// True when every coordinate differs by at most tol.
bool PointsNear3D(const cVector3D &a, const cVector3D &b, float tol);
// Direction angle of p→q (single precision); ±π/2 when dx is exactly 0 (−π/2 for zero length).
float SegmentAngle2D(const cPoint2D &p, const cPoint2D &q);
// Bounding ranges of two segments (two points each) overlap on both axes; touching is no overlap.
bool SegmentBoxesOverlap2D(const cPoint2D s1[2], const cPoint2D s2[2]);

// 2D point record: x then y, two floats, no tag.
bool Point2DSave(const cPoint2D &p, cVirtualArc &arc);
bool Point2DLoad(cPoint2D &p, cVirtualArc &arc);

std::string ToString(const cVector3D &v);
void PrintTo(const cVector3D &v, std::ostream *os);
