// Flagged vertex contours: the sink interface cCircuit, its three walkers, and the curved-vertex
// construction they share.
//
// A vertex array is a flat list of cVertex2D / cVertex3D records (cVertex.h) whose flags say
// where a contour starts (0x4000), which edges are curved (0x1000: a cubic leaving the vertex
// tangent to the incoming edge), where a cubic Bezier span of four vertices starts (0x2000) and,
// in open polylines, where the pen lifts (0x8000). A walker reads the array and calls the sink's
// operations; drawing, picking, collecting and counting sinks derive from cCircuit.
//
// Contract of a sink for one span: it emits the span's first point and its interior points but
// never its end point; the end point is the walk's next vertex (or, for a span that closes a
// contour, the contour's first vertex, already emitted).
#pragma once

#include "Vectors.h"
#include "cVertex.h"

#include <type_traits>

// Inner controls c1, c2 of the cubic from v to next that leaves v tangent to prev→v and follows
// the circle through v and next with that tangent. `angle`, when given, receives the turn angle
// (π for half a turn or more). False when the three points are collinear or the construction
// degenerates; the vertex is then walked as a plain one. Single precision.
bool CurvedVertexControls(const cVector3D &prev, const cVector3D &v, const cVector3D &next, cVector3D &c1,
                          cVector3D &c2, float *angle = nullptr);

// Segment count of an expanded span from the length L of its control polygon: L × 1.25 (L × 0.125
// when the units setting is above 1), truncated, at least 4 and at most 36. 2D spans pass z = 0.
int CurveSegmentCount(const cVector3D &p0, const cVector3D &p1, const cVector3D &p2, const cVector3D &p3);
int CurveSegmentCount(const cVector3D &p0, const cVector3D &p1, const cVector3D &p2, const cVector3D &p3, int units);

inline cVector3D ToVector3D(const cVertex3D &v)
{
  return {v.x, v.y, v.z};
}
inline cVector3D ToVector3D(const cVertex2D &v)
{
  return {v.x, v.y, 0};
}

// The sink of a walk over `count` records of type T (borrowed, never changed by the walk).
//
// Walkers:
// - Run (3D) / Run2D (2D): closed contours. A contour runs from its first vertex to the next
//   vertex flagged 0x4000 (a flag on the array's last vertex never starts one). Contours of more
//   than two vertices are walked with Bezier spans and curved vertices wrapping round to the
//   contour's first vertex; a contour of exactly two vertices q, r after index 2 is a full circle
//   ArcSpan(24, q, r, r). Begin before the first walked contour, NextContour before every further
//   one, End after the last when anything was walked.
// - RunOpen2D / RunOpen3D: one open polyline, no wrap-around: Begin; spans that fit; NextContour
//   before a vertex flagged 0x4000 or 0x8000 (not the first or last); End, always.
//
// Span points: the curved-vertex controls reach BezierSpan as records with flags 0 and id 0
// (z = 0 in 2D). Run and RunOpen3D raise InCurveSpan() while a span call is in progress; the open
// 3D walk also raises it for a plain vertex whose successor is curved (collecting sinks mark such
// points as curve points).
template <typename T> class cCircuit {
  static_assert(std::is_same_v<T, cVertex2D> || std::is_same_v<T, cVertex3D>);

public:
  cCircuit() = default;
  cCircuit(const T *vertices, int count) : vertices(vertices), count(count) {}
  virtual ~cCircuit() = default;

  virtual void Vertex(const T &v) = 0;
  virtual void Begin() = 0;
  virtual void NextContour() = 0;
  virtual void End() = 0;
  // A cubic span of n steps: emit P0 and the n − 1 interior points, not P3.
  virtual void BezierSpan(int n, const T &p0, const T &p1, const T &p2, const T &p3) = 0;
  // An arc of n steps per full circle about `centre` from `start` to `end` (start = end: a full
  // circle): emit the start point and the interior points, not the end point.
  virtual void ArcSpan(int n, const T &centre, const T &start, const T &end) = 0;
  // The step count of the span that starts at vertex `index` of its contour; its result is the n
  // given to the BezierSpan that follows.
  virtual int SpanSteps(int index, const T &p0, const T &p1, const T &p2, const T &p3) = 0;

  void Run() requires std::is_same_v<T, cVertex3D> { RunClosed(true); }
  void Run2D() requires std::is_same_v<T, cVertex2D> { RunClosed(false); }
  // first / last, when given, replace the coordinates of the first / last vertex (a plain one).
  void RunOpen2D(const cPoint2D *first = nullptr, const cPoint2D *last = nullptr) requires std::is_same_v<T, cVertex2D>
  {
    RunOpen(false, first, last);
  }
  void RunOpen3D() requires std::is_same_v<T, cVertex3D> { RunOpen(true, nullptr, nullptr); }

  bool InCurveSpan() const { return inCurveSpan; }

  const T *vertices = nullptr; // borrowed
  int count = 0;

protected:
  bool inCurveSpan = false;

private:
  static T Record(const cVector3D &p)
  {
    T r{};
    r.x = p.x;
    r.y = p.y;
    if constexpr (std::is_same_v<T, cVertex3D>)
      r.z = p.z;
    return r;
  }

  // The curved-vertex span from v to next, or false when the construction fails.
  bool CurvedSpan(int index, const T &prev, const T &v, const T &next, bool mark)
  {
    cVector3D c1, c2;
    if (!CurvedVertexControls(ToVector3D(prev), ToVector3D(v), ToVector3D(next), c1, c2))
      return false;
    const T r1 = Record(c1), r2 = Record(c2);
    const int n = SpanSteps(index, v, r1, r2, next);
    inCurveSpan = mark;
    BezierSpan(n, v, r1, r2, next);
    inCurveSpan = false;
    return true;
  }

  void BezierSpanAt(int index, const T &p0, const T &p1, const T &p2, const T &p3, bool mark)
  {
    inCurveSpan = mark;
    const int n = SpanSteps(index, p0, p1, p2, p3);
    BezierSpan(n, p0, p1, p2, p3);
    inCurveSpan = false;
  }

  void RunClosed(bool mark)
  {
    inCurveSpan = false;
    if (!vertices || count <= 0)
      return;
    bool begun = false;
    for (int b = 0; b < count;) {
      int e = count;
      for (int j = b + 1; j < count - 1; ++j)
        if (vertices[j].flags & kVertexContourStart) {
          e = j;
          break;
        }
      const int m = e - b;
      const T *p = vertices + b;
      if (m > 2) {
        begun ? NextContour() : Begin();
        begun = true;
        for (int i = 0; i < m;) {
          const uint16_t flags = p[i].flags;
          if (flags & kVertexBezier) {
            if (i < m - 3) {
              BezierSpanAt(i, p[i], p[i + 1], p[i + 2], p[i + 3], mark);
              i += 3; // the end point is walked as the next vertex
              continue;
            }
            if (i == m - 3) { // the span closes the contour on its first vertex
              BezierSpanAt(i, p[i], p[i + 1], p[i + 2], p[0], mark);
              break;
            }
            ++i; // a Bezier start on one of the last two vertices emits nothing
            continue;
          }
          if (flags & kVertexCurved) {
            const T &prev = p[i == 0 ? m - 1 : i - 1];
            const T &next = p[i == m - 1 ? 0 : i + 1];
            if (!CurvedSpan(i, prev, p[i], next, mark))
              Vertex(p[i]);
          } else {
            Vertex(p[i]);
          }
          ++i;
        }
      } else if (m == 2 && b > 2) {
        // A centre and a point on the circle. (An array whose earlier contours were all too short
        // has begun nothing yet: this one begins the walk, so Begin and End stay paired.)
        begun ? NextContour() : Begin();
        begun = true;
        inCurveSpan = mark;
        ArcSpan(24, p[0], p[1], p[1]);
        inCurveSpan = false;
      }
      b = e;
    }
    if (begun)
      End();
  }

  void RunOpen(bool mark, const cPoint2D *first, const cPoint2D *last)
  {
    inCurveSpan = false;
    Begin();
    const int n = vertices ? count : 0;
    for (int i = 0; i < n;) {
      const T &p = vertices[i];
      if ((p.flags & kVertexBezier) && i < n - 3) {
        BezierSpanAt(i, p, vertices[i + 1], vertices[i + 2], vertices[i + 3], mark);
        i += 3;
        continue;
      }
      const bool inner = 0 < i && i < n - 1;
      if ((p.flags & kVertexCurved) && inner && CurvedSpan(i, vertices[i - 1], p, vertices[i + 1], mark)) {
        ++i;
        continue;
      }
      if (inner && (p.flags & (kVertexContourStart | kVertexPenUp)))
        NextContour();
      if (mark)
        inCurveSpan = i < n - 1 && (vertices[i + 1].flags & kVertexCurved);
      const cPoint2D *replacement = i == 0 ? first : (i == n - 1 ? last : nullptr);
      if (replacement) {
        T q = p;
        q.x = replacement->x;
        q.y = replacement->y;
        Vertex(q);
      } else {
        Vertex(p);
      }
      ++i;
    }
    inCurveSpan = false;
    End();
  }
};

using cCircuit2D = cCircuit<cVertex2D>;
using cCircuit3D = cCircuit<cVertex3D>;
