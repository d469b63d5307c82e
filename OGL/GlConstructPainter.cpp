// Construction points drawn with OpenGL, and the spline mesh sent to the current drawing mode.
#include "GlConstructPainter.h"

#include "CurveEmitters.h"
#include "GlProjection.h"
#include "cCircuit.h"
#include "cGlTrapCall.h"

#include <epoxy/gl.h>

namespace {

// Open walks of construction points as GL line strips (a pen-up or new-contour vertex starts a
// new strip): Bezier spans and curved vertices are expanded into their points.
class cCircuitLine2D final : public cCircuit2D {
public:
  using cCircuit2D::cCircuit2D;
  void Vertex(const cVertex2D &v) override { glVertex2f(v.x, v.y); }
  void Begin() override { glBegin(GL_LINE_STRIP); }
  // Closing the strip and opening another keeps the last point of one contour from being joined to
  // the first of the next, and keeps each glBegin paired with a glEnd.
  void NextContour() override
  {
    glEnd();
    glBegin(GL_LINE_STRIP);
  }
  void End() override { glEnd(); }
  void BezierSpan(int n, const cVertex2D &p0, const cVertex2D &p1, const cVertex2D &p2, const cVertex2D &p3) override
  {
    // The expanded points go straight into the strip that Begin or NextContour opened. Point needs
    // no state of its own, so the context pointer is null.
    EmitCubicBezier2D({p0.x, p0.y}, {p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y}, n, Point, nullptr);
  }
  void ArcSpan(int n, const cVertex2D &centre, const cVertex2D &start, const cVertex2D &end) override
  {
    TessellateArc2D({centre.x, centre.y}, {start.x, start.y}, {end.x, end.y}, n, Point, nullptr);
  }
  // A fixed 24 steps whatever the zoom; cLineStrip3D measures the projected span instead.
  int SpanSteps(int, const cVertex2D &, const cVertex2D &, const cVertex2D &, const cVertex2D &) override { return 24; }

private:
  static void Point(float x, float y, void *) { glVertex2f(x, y); }
};

// The 3D counterpart of cCircuitLine2D. It also carries a normal, because centre, start and end
// alone do not fix the plane of a half circle.
class cLineStrip3D final : public cCircuit3D {
public:
  cLineStrip3D(const cVertex3D *v, int n, const cVector3D &normal) : cCircuit3D(v, n), normal(normal) {}
  void Vertex(const cVertex3D &v) override { glVertex3f(v.x, v.y, v.z); }
  void Begin() override { glBegin(GL_LINE_STRIP); }
  void NextContour() override
  {
    glEnd();
    glBegin(GL_LINE_STRIP);
  }
  void End() override { glEnd(); }
  void BezierSpan(int n, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2, const cVertex3D &p3) override
  {
    BezierForwardDiff3D(n, Point, nullptr, ToVector3D(p0), ToVector3D(p1), ToVector3D(p2), ToVector3D(p3));
  }
  void ArcSpan(int n, const cVertex3D &centre, const cVertex3D &start, const cVertex3D &end) override
  {
    EmitArc3D(n, ToVector3D(centre), ToVector3D(start), ToVector3D(end), normal, Point, nullptr);
  }
  int SpanSteps(int, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2, const cVertex3D &p3) override
  {
    // CurveStepCount takes plain float triples and projects them with the current view's clip
    // matrix, not with the matrices OpenGL holds, so the two should describe the same view when a
    // curve is drawn.
    const float a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z}, c[3] = {p2.x, p2.y, p2.z},
                d[3] = {p3.x, p3.y, p3.z};
    return CurveStepCount(a, b, c, d);
  }

private:
  static void Point(float x, float y, float z, void *) { glVertex3f(x, y, z); }
  cVector3D normal;
};

// Static storage keeps the pointer handed over by InstallGlConstructPainter valid for the whole
// run; the painter has no fields of its own.
cGlConstructPainter glConstructPainter;

} // namespace

void cGlConstructPainter::Color(float r, float g, float b) { glColor3f(r, g, b); }

void cGlConstructPainter::LineStrip(const cVector3D *points, int count)
{
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < count; ++i)
    glVertex3f(points[i].x, points[i].y, points[i].z);
  glEnd();
}

void cGlConstructPainter::Curve2D(const cVertex2D *points, int count)
{
  cCircuitLine2D sink(points, count);
  sink.RunOpen2D();
}

void cGlConstructPainter::Curve3D(const cVertex3D *points, int count, const cVector3D &arcNormal)
{
  cLineStrip3D sink(points, count, arcNormal);
  sink.RunOpen3D();
}

void cGlConstructPainter::Points(const cVector3D *points, const cVector3D *colors, int count, float size)
{
  // The size has to be set before glBegin, since OpenGL refuses glPointSize inside a begin/end
  // pair.
  glPointSize(size);
  glBegin(GL_POINTS);
  for (int i = 0; i < count; ++i) {
    // One colour is read per point, so both arrays need `count` entries. The last colour stays
    // current afterwards.
    glColor3f(colors[i].x, colors[i].y, colors[i].z);
    glVertex3f(points[i].x, points[i].y, points[i].z);
  }
  glEnd();
  // Goes back to OpenGL's default size of 1, not to the size the caller had set.
  glPointSize(1);
}

void InstallGlConstructPainter() { SetConstructPainter(&glConstructPainter); }

// CurrentTrap is looked up anew in each of these calls, so the drawing mode must stay the same
// from BeginQuadStrip to End; otherwise one strip would be split between two modes.
void cTrapStripSink::BeginQuadStrip() { CurrentTrap->BeginQuadStrip(); }
void cTrapStripSink::Normal(const float n[3]) { CurrentTrap->Normal(n); }
void cTrapStripSink::TexCoord(double s, double t) { CurrentTrap->TexCoord(s, t); }
void cTrapStripSink::Vertex3fv(const float p[3]) { CurrentTrap->Vertex3fv(p); }
void cTrapStripSink::End() { CurrentTrap->End(); }
