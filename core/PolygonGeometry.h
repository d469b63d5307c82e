// Line, plane and polygon geometry shared by walls, profiles, construction points, 2D elements and
// scripts: intersections and projections, point clean-up, hatching, lengths, areas and convexity.
// Nothing here keeps state. "Degenerate" means a length or sum below 2^-23 unless stated.
#pragma once

#include "Vectors.h"

#include <vector>

struct cVertex2D;
struct cVertex3D;

// ---- 3D lines and planes (single precision) --------------------------------------------------------
// Plane through b whose normal is unit(b − a) + unit(c − b) (the mitre plane of the corner a→b→c),
// not normalised. With one degenerate segment the normal is a − b, or b − c when a − b is
// degenerate (sum of absolute components); false when both are.
bool CornerBisectorPlane(const cVector3D &a, const cVector3D &b, const cVector3D &c, cPlane3D &P);
// Where p + t·dir meets P; false when |n·dir| < 2^-23.
bool LinePlaneIntersection(const cVector3D &p, const cVector3D &dir, const cPlane3D &P, cVector3D &out);
// Where the line through q parallel to a→b meets the mitre plane of a→b→c.
bool MitreIntersection(const cVector3D &q, const cVector3D &a, const cVector3D &b, const cVector3D &c, cVector3D &out);
// out = p − ((n·p + d)/|n|²)·n; false when |n|² ≤ 2^-23.
bool ProjectPointOnPlane(const cVector3D &p, const cPlane3D &P, cVector3D &out);
// Foot of the perpendicular from x onto the line through a and b; false when a − b is degenerate.
bool PerpendicularFoot3D(const cVector3D &x, const cVector3D &a, const cVector3D &b, cVector3D &out);
// Distance from x to the line through a and b; 0 for a degenerate line.
float DistancePointLine3D(const cVector3D &x, const cVector3D &a, const cVector3D &b);
// dir = N1 × N2 (not normalised); point = the point of the line whose coordinate on dir's dominant
// axis is 0. False when dir is degenerate (parallel planes).
bool PlanePlaneIntersection(const cPlane3D &P1, const cPlane3D &P2, cVector3D &point, cVector3D &dir);
// Point of the line p1→p2 nearest to the line q1→q2; false when |(q2 − q1) × (p2 − p1)| < 0.001
// (parallel lines; an absolute bound).
bool ClosestPointLineLine(const cVector3D &p1, const cVector3D &p2, const cVector3D &q1, const cVector3D &q2,
                          cVector3D &out);

// ---- 2D lines --------------------------------------------------------------------------------------
// Intersection of the lines a→b and c→d: out = a + s·(b − a); false when the directions' cross
// product is ≤ 2^-23 in magnitude. `inside`, when given, tells whether both parameters are in [0, 1].
bool SegmentIntersection2D(const cPoint2D &a, const cPoint2D &b, const cPoint2D &c, const cPoint2D &d, cPoint2D &out,
                           bool *inside = nullptr);
// p1 + s·(p2 − p1) = q1 + t·(q2 − q1) in double precision; false when the cross product is
// ≤ 2^-23 in magnitude (s and t untouched).
bool LineIntersectionParams2D(const double p1[2], const double p2[2], const double q1[2], const double q2[2], double &s,
                              double &t);
// Foot of the perpendicular from x onto a→b; false when |b − a|² < 2^-23 (out then holds b − a).
bool ProjectPointOnLine2D(const cPoint2D &x, const cPoint2D &a, const cPoint2D &b, cPoint2D &out);

// ---- point clean-up and hatching -------------------------------------------------------------------
// Removes record i of n by moving the later ones down (the caller's count drops by one).
void RemovePoint2D(int i, int n, cVertex2D *v);
// Removes repeated and collinear unflagged points of n records in place; answers the new count.
// Arrays of fewer than 3 records come back as they are. A closing record equal to the first is
// dropped too.
int RemoveDuplicatePoints2D(int n, cVertex2D *v);
// Appends to `out` the end points of hatch lines at `spacing` across an outline (contours start at
// records flagged 0x4000 or 0x8000), turned by `angle` (radians): consecutive points of one scan
// line bound the segments inside. Nothing for an empty outline or a spacing that is not positive
// and finite.
void HatchPolygon2D(const std::vector<cVertex2D> &outline, float spacing, float angle, std::vector<cPoint2D> &out);

// ---- measures and tests ----------------------------------------------------------------------------
// Sum of the segment lengths; with `closed` the segment back to the first point is added.
float PolylineLength3D(int n, const cVertex3D *v, bool closed);
// Half the length of the Newell normal; 0 for fewer than 3 points.
float PolygonArea3D(int n, const cVertex3D *v);
// Convexity of a planar polygon (all turns one way; a collinear corner or an inner contour makes
// it not convex). `normal` may be null: it is then taken from the first three points.
bool IsConvexPolygon3D(int n, const cVertex3D *v, const cVector3D *normal);
