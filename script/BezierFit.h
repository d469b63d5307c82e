// Fitting a chain of cubic Bezier segments to digitised 2D points: chord-length parameters, a
// least-squares fit of the inner control points along given end tangents, and a split at the
// point of largest error until every point lies within 0.01 of its segment.
#pragma once

#include <array>
#include <vector>

struct cFitPoint {
  float x = 0, y = 0;
};
using cFitSegment = std::array<cFitPoint, 4>; // first point, two inner control points, last point

// Largest squared distance a fitted segment leaves between a point and the curve at its parameter.
inline constexpr float kFitErrorBound = 1e-4f;

// Appends to `out` the segments that fit points[first..last] (indices into `points`), left to
// right, consecutive segments sharing their end points. t1 leaves the first point into the
// range, t2 the last point back into it (unit vectors). Nothing for a range that is empty, of
// one point or outside `points`. Ranges of any length are fitted; equal points give equal
// parameters, never a division by zero.
void FitBezierSegments(const std::vector<cFitPoint> &points, int first, int last, cFitPoint t1, cFitPoint t2,
                       std::vector<cFitSegment> &out);

// last - first + 1 parameters in 0..1 by accumulated chord length; uniform ones when the chords
// add up to nothing (every point equal) or to a value that is not finite.
std::vector<float> ChordLengthParams(const cFitPoint *points, int first, int last);
// The segment from points[first] along t1 to points[last] along t2 whose inner points fit the
// range best at the parameters u; when the fit asks for a negative or undefined distance along a
// tangent, both inner points lie a third of the chord along the tangents.
cFitSegment LeastSquaresBezier(const cFitPoint *points, int first, int last, const std::vector<float> &u, cFitPoint t1,
                               cFitPoint t2);
// The largest squared distance of the interior points from the segment at their parameters, and
// in `split` its index (the later point wins a tie; always strictly inside the range). A distance
// that is not a number makes the result not a number.
float MaxFitError(const cFitPoint *points, int first, int last, const cFitSegment &segment, const std::vector<float> &u,
                  int &split);
// De Casteljau: the point at t of the Bezier curve of `degree` over degree + 1 control points.
cFitPoint EvalBezier2D(int degree, const cFitPoint *control, float t);
