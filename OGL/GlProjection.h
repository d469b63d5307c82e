// Projection tools: window and world points through the current OpenGL matrices, captured projections, pick rays, curve step counts.
#pragma once

#include "cMatrix3D.h"

#include <cstdint>

// ---- through the current OpenGL model-view, projection and viewport ------------------------------

bool ProjectInPlace(double p[3]);     // p becomes its window point; false (p untouched) on failure
bool ProjectInPlaceF(float p[3]);     // the same for floats, computed in doubles
// Window x rounded, and the viewport height minus the rounded window y (a top-down pixel row);
// false for a point that has no such pixel (not a number, or beyond what an int holds).
bool ProjectToPixel(double x, double y, double z, int32_t out[2]);
bool UnProjectInPlace(double p[3]);   // window (x, y, depth) becomes its world point

// A projection captured once, for projecting many points with one matrix product each.
class cGlProjection {
public:
  // Keeps the matrices and the viewport (each null: read from OpenGL) and computes the clip matrix
  // and its inverse; false when the clip matrix is singular (the inverse then stays as it was).
  bool Capture(const double *modelView = nullptr, const double *projection = nullptr, const int32_t *viewport = nullptr);
  // Window point of (x, y, z); false when the homogeneous w is 0.
  bool Project(double x, double y, double z, float &wx, float &wy, float &wz) const;

  cMatrix3D clip;        // model-view × projection
  cMatrix3D clipInverse;
  cMatrix3D projection;
  cMatrix3D modelView;
  int32_t viewport[4] = {0, 0, 1, 1}; // x, y, width, height
};

// Pick rays of window pixels. Once set, FromScreen only reads, so ray tracers may call it from
// worker threads as long as nobody sets the ray again meanwhile.
class cScreenRay {
public:
  void SetFromGl();
  void Set(const double modelView[16], const double projection[16], int32_t width, int32_t height);
  // Ray through window pixel (x, y): a near-plane point and a unit direction. Answers false when
  // the pixel cannot be mapped (only before the ray is ready).
  bool FromScreen(double x, double y, double point[3], double direction[3]) const;
  // Window point (pixels, z -1 at the near plane) to world; false when w is 0 (point undivided).
  bool MapPoint(double x, double y, double z, double out[3]) const;

  cMatrix3D windowToWorld;
  double stepX[3] = {0, 0, 0}, stepY[3] = {0, 0, 0}; // world offset of one pixel right / up
  double origin[3] = {0, 0, 0};  // near-plane point of pixel (0, 0)
  double towards[3] = {0, 0, -1}; // perspective: the eye point; orthographic: the unit direction
  int32_t width = 0, height = 0;
  bool ready = false;
  bool perspective = false;
};

// Steps (4 to 32) for a curve span from the projected spread of its four control points under
// the current view's clip matrix; 16 when a point lies in the eye plane.
int CurveStepCount(const float p0[3], const float p1[3], const float p2[3], const float p3[3]);
// True when the upper 3 x 3 part of the matrix (OpenGL order) has a negative determinant
// (single precision): meshes then reverse their winding.
bool MatrixIsMirroring(const double m[16]);
