// The walker sinks of the point elements: drawing polylines and polygons through the current
// drawing mode, collecting expanded outlines, and counting them.
#pragma once

#include "cCircuit.h"

#include <vector>

// Base of the drawing sinks: curved spans go point by point to the current drawing mode, circle
// contours lie in the plane of `normal`, and a span's step count follows its size on screen.
class cCircuitLine3D : public cCircuit<cVertex3D> {
public:
  cCircuitLine3D(const cVertex3D *vertices, int count, const cVector3D &normal)
      : cCircuit(vertices, count), normal(normal)
  {
  }
  void BezierSpan(int n, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2, const cVertex3D &p3) override;
  void ArcSpan(int n, const cVertex3D &centre, const cVertex3D &start, const cVertex3D &end) override;
  int SpanSteps(int index, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2, const cVertex3D &p3) override;

  cVector3D normal; // plane of circle contours
};

// Open polylines: one line strip per stroke.
class cCircuitPolyline3D : public cCircuitLine3D {
public:
  using cCircuitLine3D::cCircuitLine3D;
  // VertexEdge with the vertex's 0x4000 bit.
  void Vertex(const cVertex3D &v) override;
  void Begin() override;       // BeginLineStrip
  void NextContour() override; // End, BeginLineStrip
  void End() override;
};

// Filled polygons: a convex polygon directly, any other as contours of a general polygon.
class cCircuitPolygon3D : public cCircuitPolyline3D {
public:
  cCircuitPolygon3D(const cVertex3D *vertices, int count, const cVector3D &normal, bool convex)
      : cCircuitPolyline3D(vertices, count, normal), convex(convex)
  {
  }
  // Contour starts reach the mode through BeginContour (the walker calls NextContour for each),
  // so a vertex's own 0x4000 bit is not passed again: on the first vertex it asks for the fitted
  // texture mapping, and on the last one the walker does not split.
  void Vertex(const cVertex3D &v) override;
  void Begin() override;       // BeginPolygon when convex, else BeginContour
  void NextContour() override; // BeginContour

  bool convex;
};

// Expands a polygon's spans into plain records instead of drawing: with `out` null it only
// counts. Each point is (x, y, z, flags, id 0) with flags 0x4000 on the first point of every
// contour after the first, else 0.
class cCircuitPolygonCut3D : public cCircuitPolygon3D {
public:
  cCircuitPolygonCut3D(const cVertex3D *vertices, int count, const cVector3D &normal, std::vector<cVertex3D> *out)
      : cCircuitPolygon3D(vertices, count, normal, false), out(out)
  {
  }
  void Vertex(const cVertex3D &v) override { Put(v.x, v.y, v.z); }
  void Begin() override { pending = false; }
  void NextContour() override { pending = true; }
  void End() override {}
  void BezierSpan(int n, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2, const cVertex3D &p3) override;
  void ArcSpan(int n, const cVertex3D &centre, const cVertex3D &start, const cVertex3D &end) override;

  std::vector<cVertex3D> *out; // not owned; null: count only
  int counted = 0;             // points written or counted

private:
  static void PutPoint(float x, float y, float z, void *self);
  void Put(float x, float y, float z);
  bool pending = false;
};

// Counts an upper bound of the points a walk expands to, and appends the step count of every
// span to `steps` in walk order, for the cCircuitCollect3D walks that follow. (The walker numbers
// spans within their contour, so the walk order, not that number, tells the spans apart.)
class cCircuitCounter : public cCircuit<cVertex3D> {
public:
  cCircuitCounter(const cVertex3D *vertices, int count, std::vector<int> &steps)
      : cCircuit(vertices, count), steps(steps)
  {
  }
  void Vertex(const cVertex3D &) override { ++total; }
  void Begin() override {}
  void NextContour() override {}
  void End() override {}
  void BezierSpan(int n, const cVertex3D &, const cVertex3D &, const cVertex3D &, const cVertex3D &) override
  {
    total += n + 2;
  }
  void ArcSpan(int n, const cVertex3D &, const cVertex3D &, const cVertex3D &) override
  {
    total += (n < 0 ? -n : n) + 2;
  }
  int SpanSteps(int index, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2, const cVertex3D &p3) override;

  std::vector<int> &steps;
  int total = 0;
};

// Collects the expanded outline into `out` (appended). A walked vertex keeps its record with
// 0x4000 set when it starts a contour and 0x1000 set while the walk is inside a curve span (both
// cleared otherwise); span points are (x, y, z, 0x1000 plus 0x4000 when they start a contour,
// id 0). Step counts come, in walk order, from the counting walk before, so walks over the base
// and the top of a prism give the same number of points.
class cCircuitCollect3D : public cCircuit<cVertex3D> {
public:
  cCircuitCollect3D(const cVertex3D *vertices, int count, const cVector3D &normal, const std::vector<int> &steps,
                    std::vector<cVertex3D> &out)
      : cCircuit(vertices, count), normal(normal), steps(steps), out(out)
  {
  }
  void Vertex(const cVertex3D &v) override;
  void Begin() override { pending = true; }
  void NextContour() override { pending = true; }
  void End() override {}
  void BezierSpan(int n, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2, const cVertex3D &p3) override;
  void ArcSpan(int n, const cVertex3D &centre, const cVertex3D &start, const cVertex3D &end) override;
  int SpanSteps(int index, const cVertex3D &, const cVertex3D &, const cVertex3D &, const cVertex3D &) override;

  cVector3D normal;
  const std::vector<int> &steps;
  std::vector<cVertex3D> &out;

private:
  size_t nextStep = 0;
  static void PutPoint(float x, float y, float z, void *self);
  bool pending = false;
};

// Grows the current extent box (AddExtentPoint) by what a closed walk draws: every walked vertex,
// the four control points of every Bezier and curved-vertex span (the curve lies inside them), and
// for a circle contour the corners of its square in the plane of `normal` (a cube around the
// centre when the normal is degenerate). All of these keep the drawn shape inside their box under
// any affine placement.
class cCircuitExtent3D : public cCircuit<cVertex3D> {
public:
  cCircuitExtent3D(const cVertex3D *vertices, int count, const cVector3D &normal)
      : cCircuit(vertices, count), normal(normal)
  {
  }
  void Vertex(const cVertex3D &v) override;
  void Begin() override {}
  void NextContour() override {}
  void End() override {}
  void BezierSpan(int n, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2, const cVertex3D &p3) override;
  void ArcSpan(int n, const cVertex3D &centre, const cVertex3D &start, const cVertex3D &end) override;
  int SpanSteps(int, const cVertex3D &, const cVertex3D &, const cVertex3D &, const cVertex3D &) override { return 1; }

  cVector3D normal;
};
