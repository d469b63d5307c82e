// Texture generation planes along a polygon edge.
#include "EdgeTexturePlanes.h"

#include "cCircuit.h"
#include "cVertex.h"

// Turns an edge and its polygon's normal into two plane equations that give texture coordinates.
void EdgeTexturePlanes(const cVertex3D &a, const cVertex3D &b, const cVector3D &N, float S[4], float T[4])
{
  const cVector3D p0 = ToVector3D(a);
  cVector3D s = ToVector3D(b) - p0;
  S[3] = 0;
  // Skips the division for a near-zero length, so coincident ends yield no infinities.
  if (s.Length() >= kDegenerateLength) {
    s = s * (1.0f / s.Length());
    S[3] = -Dot(s, p0);
  }
  S[0] = s.x;
  S[1] = s.y;
  S[2] = s.z;
  const cVector3D t = Cross(N, s);
  T[0] = t.x;
  T[1] = t.y;
  T[2] = t.z;
  T[3] = -Dot(t, p0);
}
