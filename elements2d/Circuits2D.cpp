// The 2D fill and outline sinks.
#include "Circuits2D.h"

#include "CurveEmitters.h"
#include "Lines2D.h"
#include "cGlTrapCall.h"
#include "cPolygTess.h"

#include <epoxy/gl.h>

namespace {
cPoint2D P(const cVertex2D &v) { return {v.x, v.y}; }
// These two adapt the point calls to the callback form the curve emitters take. The context
// pointer is unused, so the spans pass null.
void TessPoint(float x, float y, void *) { GlTessVertex2D(x, y); }
void DashedPoint(float x, float y, void *) { DashedVertex2D(x, y); }
} // namespace

void cCircuitPolygon2D::Vertex(const cVertex2D &v) { GlTessVertex2D(v.x, v.y); }
void cCircuitPolygon2D::Begin() { GlTessContour(); }
// The same call as Begin: it starts a contour within the current polygon, so that several contours
// are filled together as one shape.
void cCircuitPolygon2D::NextContour() { GlTessContour(); }

void cCircuitPolygon2D::End()
{
  // There may be no such mode object, hence the null test before its polygon state is read.
  cGlTrapCall *owner = DrawModeObject(6);
  if (owner && owner->polygonOpen)
    GlTessEndPolygon();
  // Without an open polygon the vertices went to OpenGL one by one, outside any primitive of
  // ours: there is nothing to end.
}

void cCircuitPolygon2D::BezierSpan(int n, const cVertex2D &p0, const cVertex2D &p1, const cVertex2D &p2,
                                   const cVertex2D &p3)
{
  EmitCubicBezier2D(P(p0), P(p1), P(p2), P(p3), n, TessPoint, nullptr);
}

void cCircuitPolygon2D::ArcSpan(int n, const cVertex2D &centre, const cVertex2D &start, const cVertex2D &end)
{
  TessellateArc2D(P(centre), P(start), P(end), n, TessPoint, nullptr);
}

void cCircuitLineLoop2D::Vertex(const cVertex2D &v) { DashedVertex2D(v.x, v.y); }
// CloseFlag is virtual: 1 joins the last point to the first, 0 from the polyline class leaves the
// piece open.
void cCircuitLineLoop2D::Begin() { BeginDashedLines2D(CloseFlag()); }

void cCircuitLineLoop2D::NextContour()
{
  // Each contour is a run of its own. Without ending the current one first, it would not be closed
  // on its own start.
  EndDashedLines2D();
  BeginDashedLines2D(CloseFlag());
}

void cCircuitLineLoop2D::End() { EndDashedLines2D(); }

void cCircuitLineLoop2D::BezierSpan(int n, const cVertex2D &p0, const cVertex2D &p1, const cVertex2D &p2,
                                    const cVertex2D &p3)
{
  // Curve points take the same path as plain vertices, so the dashes carry on through the curve.
  EmitCubicBezier2D(P(p0), P(p1), P(p2), P(p3), n, DashedPoint, nullptr);
}

void cCircuitLineLoop2D::ArcSpan(int n, const cVertex2D &centre, const cVertex2D &start, const cVertex2D &end)
{
  TessellateArc2D(P(centre), P(start), P(end), n, DashedPoint, nullptr);
}
