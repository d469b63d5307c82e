// The collecting sink that turns a walked 3D vertex array into polylines of plain points, every
// curved span and arc at a fixed 36 points.
#pragma once

#include "cCircuit.h"

#include <vector>

// Each contour becomes one polyline of `output` (appended; the output is not cleared). Bezier and
// curved-vertex spans give 36 points whatever the walker's step count; circle contours give 36
// points in the plane of `normal` (usually the Newell normal of the array's first contour).
class cCircuitPolyline3D1 : public cCircuit<cVertex3D> {
public:
  static constexpr int kSpanPoints = 36;

  cCircuitPolyline3D1(const cVertex3D *vertices, int count, const cVector3D &normal,
                      std::vector<std::vector<cVector3D>> *output)
      : cCircuit(vertices, count), normal(normal), output(output)
  {
  }

  void Vertex(const cVertex3D &v) override;
  void Begin() override { startNew = true; }
  void NextContour() override { startNew = true; }
  void End() override {}
  void BezierSpan(int n, const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2, const cVertex3D &p3) override;
  void ArcSpan(int n, const cVertex3D &centre, const cVertex3D &start, const cVertex3D &end) override;
  // The span's point count does not depend on the view here: always kSpanPoints.
  int SpanSteps(int, const cVertex3D &, const cVertex3D &, const cVertex3D &, const cVertex3D &) override
  {
    return kSpanPoints;
  }

  cVector3D normal;                            // plane of circle contours
  cVector3D buffer[kSpanPoints];               // the points of one span
  bool startNew = true;                        // the next point starts a new polyline
  std::vector<std::vector<cVector3D>> *output; // not owned
};
