// A Bezier curve of any number of control points, evaluated in double precision.
#pragma once

#include <vector>

struct cVertex3D;

class cBernsteinCurve {
public:
  // Load the control points (x, y, z; flags and ids ignored), replacing the previous ones.
  // A negative count or a null array loads no points. Always true.
  bool SetFromVertices(int count, const cVertex3D *vertices);
  bool SetFromPoints(int count, const float (*points)[3]);
  void Clear();
  int Count() const { return count; }

  // The point / first derivative at t (not clamped: values outside 0..1 extrapolate). False with
  // `out` untouched for fewer than 2 control points.
  bool PointAt(double t, double out[3]) const;
  bool DerivativeAt(double t, double out[3]) const;

private:
  void PrepareBinomials();

  std::vector<double> points; // count × (x, y, z)
  // The long curves' binomial rows, of degree count - 1 and count - 2 (empty for the others).
  std::vector<double> pointBinomials, derivativeBinomials;
  int count = 0;
};
