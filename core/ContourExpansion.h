// Expansion of flagged vertex arrays into plain polylines: curved vertices and Bezier spans become
// straight points, and the array is split into its contours.
#pragma once

#include "Vectors.h"
#include "cVertex.h"

#include <vector>

// Append P0 (with its flags and id) and the n − 1 interior points of the cubic at t = k/n
// (forward differences in single precision); interior records get P0's flags with 0x2000 added
// and P0's id. P3 is not appended. n below 1 appends P0 only.
void EmitSpan2D(int n, std::vector<cVertex2D> &out, const cVertex2D &p0, const cPoint2D &p1, const cPoint2D &p2,
                const cPoint2D &p3);
void EmitSpan3D(int n, std::vector<cVertex3D> &out, const cVertex3D &p0, const cVector3D &p1, const cVector3D &p2,
                const cVector3D &p3);
void EmitSpanPoints3D(int n, std::vector<cVector3D> &out, const cVector3D &p0, const cVector3D &p1, const cVector3D &p2,
                      const cVector3D &p3);

// Expand the records [from, to) of `in` as one open contour (no wrap-around) and append the result
// to `out`. A curved vertex that is neither the contour's first nor last becomes a span to its
// successor (CurveSegmentCount segments); a Bezier start with three records after it in the
// contour becomes a span over four records; every other record is appended unchanged. Ranges
// outside `in` are clipped to it.
void ExpandContour2D(const std::vector<cVertex2D> &in, int from, int to, std::vector<cVertex2D> &out);
void ExpandContour3D(const std::vector<cVertex3D> &in, int from, int to, std::vector<cVertex3D> &out);
void ExpandContourToPoints3D(const std::vector<cVertex3D> &in, int from, int to, std::vector<cVector3D> &out);

// Clear `out`, split `in` into contours at records flagged 0x4000 (a flag fewer than three records
// after the current contour's start is ignored) and append each non-empty expanded contour as a
// polyline. A last contour of a single record is dropped.
void ExpandContours2D(const std::vector<cVertex2D> &in, std::vector<std::vector<cVertex2D>> &out);
void ExpandContours3D(const std::vector<cVertex3D> &in, std::vector<std::vector<cVertex3D>> &out);
void ExpandContoursToPoints3D(const std::vector<cVertex3D> &in, std::vector<std::vector<cVector3D>> &out);
