// The curved-vertex construction and the segment count of expanded spans.
#include "cCircuit.h"

#include "Planes.h"
#include "PolygonGeometry.h"
#include "ProgramSettings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

bool CurvedVertexControls(const cVector3D &A, const cVector3D &V, const cVector3D &B, cVector3D &c1, cVector3D &c2,
                          float *angle)
{
  cPlane3D plane;
  if (!PlaneFrom3Points(plane, A, V, B))
    return false;
  // The line of the plane through V perpendicular to the incoming edge holds the centre.
  const cVector3D in = V - A;
  const cPlane3D across{in.x, in.y, in.z, -Dot(in, V)};
  cVector3D linePoint, lineDir;
  if (!PlanePlaneIntersection(plane, across, linePoint, lineDir))
    return false;
  // The centre O is the point of that line equidistant from V and B.
  const cVector3D chord = B - V;
  const cVector3D M = (V + B) * 0.5f;
  cVector3D O;
  if (!LinePlaneIntersection(linePoint, lineDir, cPlane3D{chord.x, chord.y, chord.z, -Dot(chord, M)}, O))
    return false;
  const float R = (O - V).Length();
  const cVector3D toMid = M - O;
  const float G = toMid.Length();
  const float h = Dot(in, chord);
  if (G > 0.005f) {
    // P is where the cubic's midpoint must lie; the controls sit symmetric about it on the tangent
    // lines, so the midpoint falls on the circle.
    float k = (4 * R - G) / 3;
    if (h < 0)
      k = -k;
    const cVector3D P = O + toMid * (k / G);
    if (!LinePlaneIntersection(A, in, cPlane3D{toMid.x, toMid.y, toMid.z, -Dot(toMid, P)}, c1))
      return false;
    c2 = P * 2 - c1;
    if (angle) {
      const float chord2 = Dot(chord, chord), in2 = Dot(in, in);
      if (h < 0)
        *angle = std::numbers::pi_v<float>;
      else if (chord2 * in2 < kDegenerateLength)
        *angle = 0;
      else
        *angle = std::acos(std::min(1.0f, h / (chord.Length() * in.Length())));
    }
  } else {
    // V and B are the ends of a diameter: the half circle's handles of length 4R/3.
    const float inLength = in.Length();
    const cVector3D t = in * (4 * R / 3 / inLength);
    c1 = V + t;
    c2 = B + t;
    if (angle)
      *angle = std::numbers::pi_v<float>;
  }
  return true;
}

int CurveSegmentCount(const cVector3D &p0, const cVector3D &p1, const cVector3D &p2, const cVector3D &p3, int units)
{
  const float length = (p1 - p0).Length() + (p2 - p1).Length() + (p3 - p2).Length();
  const float segments = length * (units > 1 ? 0.125f : 1.25f);
  if (!(segments < 37)) // also a length that is not a number
    return 36;
  const int n = int(segments);
  return n <= 3 ? 4 : n;
}

int CurveSegmentCount(const cVector3D &p0, const cVector3D &p1, const cVector3D &p2, const cVector3D &p3)
{
  return CurveSegmentCount(p0, p1, p2, p3, ProgramSettings().units);
}
