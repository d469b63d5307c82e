// The Newell normal of float point polygons.
#include "PolygonNormal.h"

#include <cmath>

// Adds one term per edge of the ring, the last point joining back to the first, so a concave or
// slightly bent outline still gets an average direction.
bool ComputePolygonNormal(cVector3D &out, int count, const cVector3D *points)
{
  if (!points || count < 3)
    return false;
  double nx = 0, ny = 0, nz = 0;
  for (int i = 0; i < count; ++i) {
    const cVector3D &a = points[i], &b = points[i + 1 == count ? 0 : i + 1];
    nx += (double(a.y) - b.y) * (double(a.z) + b.z);
    ny += (double(a.z) - b.z) * (double(a.x) + b.x);
    nz += (double(a.x) - b.x) * (double(a.y) + b.y);
  }
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  // The negated test also refuses a NaN length.
  if (!(length > kDegenerateLength))
    return false;
  out = {float(nx / length), float(ny / length), float(nz / length)};
  return true;
}
