// The walker sinks of the point elements.
#include "PointElementSinks.h"

#include "CurveEmitters.h"
#include "ExtentPass.h"
#include "GlProjection.h"
#include "cGlTrapCall.h"

namespace {

// Turns the vertices and spans reported by a circuit walk into drawing calls, point records,
// counts or extent points, depending on the sink. Curved spans go through the shared Bezier and
// arc emitters, which call a plain function for each point; the drawing sinks use the current trap
// there, while the collecting ones pass themselves as the user pointer. A counting walk fills a
// list of step counts that later collecting walks consume in the same order, so those walks must
// meet the same spans.
void TrapPoint(float x, float y, float z, void *)
{
  CurrentTrap->Vertex3d(x, y, z, false);
}

int StepsOf(const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2, const cVertex3D &p3)
{
  const float a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z}, c[3] = {p2.x, p2.y, p2.z},
              d[3] = {p3.x, p3.y, p3.z};
  return CurveStepCount(a, b, c, d);
}

} // namespace

// ---- drawing sinks ----------------------------------------------------------------------------------

void cCircuitLine3D::BezierSpan(int n, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2,
                                const cVertex3D &p3)
{
  BezierForwardDiff3D(n, TrapPoint, nullptr, ToVector3D(p0), ToVector3D(p1), ToVector3D(p2), ToVector3D(p3));
}

void cCircuitLine3D::ArcSpan(int n, const cVertex3D &centre, const cVertex3D &start, const cVertex3D &end)
{
  EmitArc3D(n, ToVector3D(centre), ToVector3D(start), ToVector3D(end), normal, TrapPoint, nullptr);
}

int cCircuitLine3D::SpanSteps(int, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2, const cVertex3D &p3)
{
  return StepsOf(p0, p1, p2, p3);
}

void cCircuitPolyline3D::Vertex(const cVertex3D &v)
{
  const float p[3] = {v.x, v.y, v.z};
  CurrentTrap->VertexEdge(p, (v.flags & kVertexContourStart) != 0);
}

void cCircuitPolyline3D::Begin()
{
  CurrentTrap->BeginLineStrip();
}

void cCircuitPolyline3D::NextContour()
{
  // The strip is ended before the next begins, so no line joins the two strokes.
  CurrentTrap->End();
  CurrentTrap->BeginLineStrip();
}

void cCircuitPolyline3D::End()
{
  CurrentTrap->End();
}

void cCircuitPolygon3D::Vertex(const cVertex3D &v)
{
  const float p[3] = {v.x, v.y, v.z};
  CurrentTrap->VertexEdge(p, false);
}

void cCircuitPolygon3D::Begin()
{
  // End is inherited from the polyline sink and closes either form.
  if (convex)
    CurrentTrap->BeginPolygon();
  else
    CurrentTrap->BeginContour();
}

void cCircuitPolygon3D::NextContour()
{
  CurrentTrap->BeginContour();
}

// ---- expanding and counting sinks -----------------------------------------------------------------------

void cCircuitPolygonCut3D::Put(float x, float y, float z)
{
  // Counted before the test of `out`, so a counting walk gives the same total as a writing one.
  ++counted;
  if (!out)
    return;
  cVertex3D r;
  r.x = x;
  r.y = y;
  r.z = z;
  // The first point after a contour change takes the flag, whether it is a vertex or a span point.
  // With contours of 4 and 3 points, only the fifth record is flagged.
  r.flags = pending ? kVertexContourStart : 0;
  pending = false;
  out->push_back(r);
}

void cCircuitPolygonCut3D::PutPoint(float x, float y, float z, void *self)
{
  static_cast<cCircuitPolygonCut3D *>(self)->Put(x, y, z);
}

void cCircuitPolygonCut3D::BezierSpan(int n, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2,
                                      const cVertex3D &p3)
{
  BezierForwardDiff3D(n, PutPoint, this, ToVector3D(p0), ToVector3D(p1), ToVector3D(p2), ToVector3D(p3));
}

void cCircuitPolygonCut3D::ArcSpan(int n, const cVertex3D &centre, const cVertex3D &start, const cVertex3D &end)
{
  EmitArc3D(n, ToVector3D(centre), ToVector3D(start), ToVector3D(end), normal, PutPoint, this);
}

int cCircuitCounter::SpanSteps(int, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2, const cVertex3D &p3)
{
  const int n = StepsOf(p0, p1, p2, p3);
  // The count is stored as well as returned, so this walk and the later ones work with the same
  // number.
  steps.push_back(n);
  return n;
}

void cCircuitCollect3D::Vertex(const cVertex3D &v)
{
  cVertex3D r = v;
  // Just these two bits are rebuilt from the state of the walk; the other flags and the id stay as
  // in the source vertex. Begin sets `pending` here, so the first contour is flagged too, unlike
  // in the cutting sink.
  r.flags = uint16_t(r.flags & ~(kVertexContourStart | kVertexCurved));
  if (pending)
    r.flags |= kVertexContourStart;
  if (InCurveSpan())
    r.flags |= kVertexCurved;
  pending = false;
  out.push_back(r);
}

void cCircuitCollect3D::PutPoint(float x, float y, float z, void *self)
{
  auto *sink = static_cast<cCircuitCollect3D *>(self);
  cVertex3D r;
  r.x = x;
  r.y = y;
  r.z = z;
  r.flags = kVertexCurved;
  if (sink->pending)
    r.flags |= kVertexContourStart;
  // Cleared after one point, so the rest of the span does not start further contours.
  sink->pending = false;
  sink->out.push_back(r);
}

void cCircuitCollect3D::BezierSpan(int n, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2,
                                   const cVertex3D &p3)
{
  BezierForwardDiff3D(n, PutPoint, this, ToVector3D(p0), ToVector3D(p1), ToVector3D(p2), ToVector3D(p3));
}

void cCircuitCollect3D::ArcSpan(int n, const cVertex3D &centre, const cVertex3D &start, const cVertex3D &end)
{
  EmitArc3D(n, ToVector3D(centre), ToVector3D(start), ToVector3D(end), normal, PutPoint, this);
}

int cCircuitCollect3D::SpanSteps(int, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2,
                                 const cVertex3D &p3)
{
  // Replays the counted steps instead of measuring again, since another outline may measure
  // differently on screen. The position belongs to the sink, so a new sink starts from the first
  // entry. With steps {8, 5} a third span falls back to measuring.
  if (nextStep < steps.size())
    return steps[nextStep++];
  return StepsOf(p0, p1, p2, p3);
}

// ---- extent sink --------------------------------------------------------------------------------------

void cCircuitExtent3D::Vertex(const cVertex3D &v) { AddExtentPoint(ToVector3D(v)); }

void cCircuitExtent3D::BezierSpan(int, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2,
                                  const cVertex3D &p3)
{
  for (const cVertex3D *p : {&p0, &p1, &p2, &p3})
    AddExtentPoint(ToVector3D(*p));
}

void cCircuitExtent3D::ArcSpan(int, const cVertex3D &centre, const cVertex3D &start, const cVertex3D &)
{
  // The circle turns `start` about the axis through `centre` along the normal: its own centre is
  // the foot of `start` on that axis, its radius vector u the rest; v = axis x u completes the square.
  const cVector3D c = ToVector3D(centre), u0 = ToVector3D(start) - c;
  cVector3D axis = normal;
  // Without a usable axis the circle's plane is unknown, so a cube of the radius around the centre
  // covers any orientation. The three bits of k pick the signs: k = 5 gives (+r, -r, +r).
  if (!Vec3Normalize(axis)) {
    const float r = u0.Length();
    for (int k = 0; k < 8; ++k)
      AddExtentPoint(c + cVector3D{k & 1 ? r : -r, k & 2 ? r : -r, k & 4 ? r : -r});
    return;
  }
  // With the centre at the origin, a normal along z and start (2, 0, 1), `along` is (0, 0, 1), u
  // is (2, 0, 0) and v is (0, 2, 0), so the corners are (±2, ±2, 1).
  const cVector3D along = axis * Dot(u0, axis);
  const cVector3D middle = c + along, u = u0 - along, v = Cross(axis, u);
  for (float a : {-1.0f, 1.0f})
    for (float b : {-1.0f, 1.0f})
      AddExtentPoint(middle + u * a + v * b);
}
