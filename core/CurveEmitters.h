// Span emitters: cubic Bezier spans and circular arcs turned into points for a consumer.
#pragma once

#include "Vectors.h"

struct cVertex2D;
struct cVertex3D;

// A consumer of generated 3D points. `user` is the pointer given to the emitter, handed on
// unchanged (the emitters never read it).
using cPointCallback = void (*)(float x, float y, float z, void *user);
// A consumer of generated 2D points.
using cPointCallback2D = void (*)(float x, float y, void *user);

// ---- the drawing interface's vertex --------------------------------------------------------------
// The drawing layer sits above the core, so it installs the vertex operation of its current
// drawing interface here (x, y, z as doubles, no new contour). Without a hook the points are
// dropped. Answers the hook it replaces.
using cTrapVertexHook = void (*)(double x, double y, double z);
cTrapVertexHook SetTrapVertexHook(cTrapVertexHook hook);
// The default consumer of every emitter: the hook above.
void TrapVertexCallback(float x, float y, float z, void *user);

// ---- writing span points into a caller's array ---------------------------------------------------
// Where AppendSpanPoint writes: `next` advances by one record per point; points past `end` are
// counted in `dropped` instead of written, so a short array is never overrun.
struct cSpanCursor {
  cVertex3D *next = nullptr;
  cVertex3D *end = nullptr;
  int dropped = 0;
};
// Point callback writing (x, y, z, flags 0, id 0) at the cSpanCursor that `user` points to.
void AppendSpanPoint(float x, float y, float z, void *user);

// ---- cubic spans ---------------------------------------------------------------------------------
// The n points of the cubic span at t = k/n, k = 0 … n − 1, by forward differencing in single
// precision: P0 first, P3 not emitted (it is the next vertex of the walk). n below 1 emits P0 only.
// A null callback means TrapVertexCallback.
void BezierForwardDiff3D(int n, cPointCallback callback, void *user, const cVector3D &p0, const cVector3D &p1,
                         const cVector3D &p2, const cVector3D &p3);
// 2D form with the same contract (callers pass the step count of the span).
void EmitCubicBezier2D(const cPoint2D &p0, const cPoint2D &p1, const cPoint2D &p2, const cPoint2D &p3, int n,
                       cPointCallback2D callback, void *user);
// The 32 points t = 0 … 31/32 of a 2D cubic span. With `out` (32 records) each point is written
// as (x, y, flags 0, id 0); without, each goes to TrapVertexCallback as (x, y, 0).
void BezierPoints2D(const cPoint2D &p0, const cPoint2D &p1, const cPoint2D &p2, const cPoint2D &p3, cVertex2D *out);

// ---- arcs ----------------------------------------------------------------------------------------
// The 2D arc about `centre` from `start` towards `end`. n is the number of steps of a full circle;
// negative n turns clockwise; start = end is a full circle. Emits the start point and the interior
// points, never the end point. Nothing when the start lies within 2^-23 of the centre; n = 0 emits
// the start point only.
void TessellateArc2D(const cPoint2D &centre, const cPoint2D &start, const cPoint2D &end, int n,
                     cPointCallback2D callback, void *user);
// The same arc in 3D, laid in the plane through `centre` perpendicular to `normal` (a degenerate
// normal falls back to the diagonal direction); positive n turns clockwise seen from the tip of
// the normal. A null callback means TrapVertexCallback.
void EmitArc3D(int n, const cVector3D &centre, const cVector3D &start, const cVector3D &end, const cVector3D &normal,
               cPointCallback callback, void *user);
