// Bezier surfaces on a float control net: de Casteljau with tangents, the fast point evaluation,
// and the surface object that answers a point with its unit normal.
#pragma once

#include <vector>

// Net layout shared by the free evaluators: rows × columns control points, control polygon after
// control polygon (a row is one control polygon, running along v; u runs across the rows), each
// point `components` consecutive floats. The net is followed by a work area of the same size
// (rows × columns × components floats) that the evaluators overwrite; the net itself is read only.

// Point and tangents at (u, v) by de Casteljau in single precision. The tangents are the partial
// derivatives divided by the degrees (∂P/∂u / (rows − 1), ∂P/∂v / (columns − 1)); a direction with
// a single control point has a zero tangent. Each output holds `components` floats; the tangents
// may be null. False (outputs untouched) when a count is below 1 or the net is null.
bool BezierSurfacePoint(float *net, float u, float v, int components, int rows, int columns, float *point,
                        float *uTangent, float *vTangent);

// Each of the `width` columns of `in` (height rows of width floats) evaluated as a Bezier curve of
// height control values at t: out[w] = Σ C(m, k)·tᵏ·(1 − t)^(m−k)·in[k][w], m = height − 1.
// height < 2 copies row 0. `out` must not overlap `in`.
void BezierGridBlend(const float *in, float *out, float t, int width, int height);

// The point alone at (u, v), by two passes of BezierGridBlend; equal to BezierSurfacePoint's point
// within float precision. False (out untouched) when a count is below 1 or the net is null.
bool BezierSurfacePointFast(float *net, float *out, float u, float v, int components, int rows, int columns);

class cBezierSurface {
public:
  cBezierSurface() = default;
  // Copies rows × columns points of `components` floats (see the layout above).
  cBezierSurface(const float *points, int rows, int columns, int components);
  virtual ~cBezierSurface() = default;

  // Replaces the net; false (and no net) for counts below 1, more than 4 components or a net
  // too large to address.
  bool SetNet(const float *points, int rows, int columns, int components);
  bool HasNet() const { return !net.empty(); }
  int Rows() const { return rows; }
  int Columns() const { return columns; }
  int Components() const { return components; }

  // The point (components floats) and, when `normal` is given, the unit normal u tangent ×
  // v tangent (returned as computed when its squared length is not above 2^-23; (0, 0, 0) for
  // nets of fewer than 3 components). False without a net.
  bool PointNormal(float u, float v, float *point, float *normal);

private:
  std::vector<float> net; // the net followed by its work area
  int rows = 0, columns = 0, components = 0;
};
