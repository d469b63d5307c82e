// A double-precision 3D vector for geometry that must not lose precision on the way (cuts,
// solid kernels), with the few operations those need.
#pragma once

#include <cmath>

struct cVec3d {
  double x = 0, y = 0, z = 0;

  friend cVec3d operator+(cVec3d a, cVec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend cVec3d operator-(cVec3d a, cVec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend cVec3d operator*(cVec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(cVec3d, cVec3d) = default;
};

inline double Dot(cVec3d a, cVec3d b)
{
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline cVec3d Cross(cVec3d a, cVec3d b)
{
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(cVec3d a)
{
  return std::sqrt(Dot(a, a));
}
