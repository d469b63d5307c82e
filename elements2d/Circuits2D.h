// The OpenGL sinks through which 2D vertex contours are filled and outlined.
#pragma once

#include "cCircuit.h"

// Fills the contours through the shaded mode's tessellated polygon.
class cCircuitPolygon2D : public cCircuit2D {
public:
  using cCircuit2D::cCircuit2D;
  void Vertex(const cVertex2D &v) override;
  void Begin() override;
  void NextContour() override;
  void End() override;
  void BezierSpan(int n, const cVertex2D &p0, const cVertex2D &p1, const cVertex2D &p2,
                  const cVertex2D &p3) override;
  void ArcSpan(int n, const cVertex2D &centre, const cVertex2D &start, const cVertex2D &end) override;
  int SpanSteps(int, const cVertex2D &, const cVertex2D &, const cVertex2D &, const cVertex2D &) override
  {
    return 24;
  }
};

// Outlines closed contours with the 2D line state (dashes measured along the outline).
class cCircuitLineLoop2D : public cCircuitPolygon2D {
public:
  using cCircuitPolygon2D::cCircuitPolygon2D;
  void Vertex(const cVertex2D &v) override;
  void Begin() override;
  void NextContour() override;
  void End() override;
  void BezierSpan(int n, const cVertex2D &p0, const cVertex2D &p1, const cVertex2D &p2,
                  const cVertex2D &p3) override;
  void ArcSpan(int n, const cVertex2D &centre, const cVertex2D &start, const cVertex2D &end) override;

protected:
  virtual int32_t CloseFlag() const { return 1; }
};

// Outlines an open polyline: the same, without closing its pieces.
class cCircuitPolyline2D : public cCircuitLineLoop2D {
public:
  using cCircuitLineLoop2D::cCircuitLineLoop2D;

protected:
  int32_t CloseFlag() const override { return 0; }
};
