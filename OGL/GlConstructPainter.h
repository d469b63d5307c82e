// The drawing layer's side of two core seams: construction points drawn with OpenGL, and the spline
// mesh's quad strips sent to the current drawing mode.
#pragma once

#include "cConstruct.h"
#include "cSplineSurf.h"

// Draws construction points into the current context with the current matrices: help lines as line
// strips, the curve through the open walk of the line sinks, the points as GL points.
class cGlConstructPainter final : public cConstructPainter {
public:
  void Color(float r, float g, float b) override;
  void LineStrip(const cVector3D *points, int count) override;
  void Curve2D(const cVertex2D *points, int count) override;
  void Curve3D(const cVertex3D *points, int count, const cVector3D &arcNormal) override;
  void Points(const cVector3D *points, const cVector3D *colors, int count, float size) override;
};

// Installs a cGlConstructPainter as the core's construction-point painter (the program's start-up
// does this once).
void InstallGlConstructPainter();

// Forwards the spline mesh's strips to the current drawing mode (CurrentTrap).
class cTrapStripSink final : public cMeshStripSink {
public:
  void BeginQuadStrip() override;
  void Normal(const float n[3]) override;
  void TexCoord(double s, double t) override;
  void Vertex3fv(const float p[3]) override;
  void End() override;
};
