// The collecting sink of walked 3D vertex arrays.
#include "cCircuitPolyline3D1.h"

#include "CurveEmitters.h"

namespace {

// Collects a walk as lists of points. Plain vertices go straight to Vertex, Bezier points pass
// through the fixed buffer first, and arc points arrive through a callback; Vertex then opens a
// new polyline whenever a contour start is pending.
struct cBufferFill {
  cVector3D *next;
};

void ToBuffer(float x, float y, float z, void *user)
{
  cBufferFill &fill = *static_cast<cBufferFill *>(user);
  *fill.next++ = {x, y, z};
}

void ToSink(float x, float y, float z, void *user)
{
  static_cast<cCircuitPolyline3D1 *>(user)->Vertex(cVertex3D{x, y, z, 0, 0});
}

} // namespace

void cCircuitPolyline3D1::Vertex(const cVertex3D &v)
{
  if (!output)
    return;
  if (startNew || output->empty())
    output->emplace_back();
  startNew = false;
  output->back().push_back({v.x, v.y, v.z});
}

void cCircuitPolyline3D1::BezierSpan(int, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2,
                                     const cVertex3D &p3)
{
  // The emitter has to write exactly kSpanPoints points: more would run past the buffer, fewer
  // would leave old points for the loop below.
  cBufferFill fill{buffer};
  BezierForwardDiff3D(kSpanPoints, ToBuffer, &fill, ToVector3D(p0), ToVector3D(p1), ToVector3D(p2), ToVector3D(p3));
  for (const cVector3D &p : buffer)
    Vertex(cVertex3D{p.x, p.y, p.z, 0, 0});
}

void cCircuitPolyline3D1::ArcSpan(int, const cVertex3D &centre, const cVertex3D &start, const cVertex3D &end)
{
  EmitArc3D(kSpanPoints, ToVector3D(centre), ToVector3D(start), ToVector3D(end), normal, ToSink, this);
}
