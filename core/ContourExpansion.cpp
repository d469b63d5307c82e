// Expansion of flagged vertex arrays into plain polylines.
#include "ContourExpansion.h"

#include "CurveEmitters.h"
#include "cCircuit.h"

#include <algorithm>
#include <utility>

namespace {

// Where the emitted points of one span go, and the flags and id of its interior records.
// The emitters start with P0 itself, which the caller has appended with its own flags: the first
// point is skipped.
template <typename Out> struct cSpanSink {
  std::vector<Out> &out;
  uint16_t flags;
  uint16_t id;
  // True only until the first call, so each span needs a fresh sink.
  bool skip = true;
};

// `user` must be a cSpanSink<cVertex2D>: the cast is unchecked, so callback and record type have
// to match.
void Append2D(float x, float y, void *user)
{
  auto &sink = *static_cast<cSpanSink<cVertex2D> *>(user);
  if (std::exchange(sink.skip, false))
    return;
  sink.out.push_back(cVertex2D{x, y, sink.flags, sink.id});
}

void Append3D(float x, float y, float z, void *user)
{
  auto &sink = *static_cast<cSpanSink<cVertex3D> *>(user);
  if (std::exchange(sink.skip, false))
    return;
  sink.out.push_back(cVertex3D{x, y, z, sink.flags, sink.id});
}

void AppendPoint3D(float x, float y, float z, void *user)
{
  static_cast<std::vector<cVector3D> *>(user)->push_back({x, y, z});
}

// These overloads let ExpandContour pick the record form by the type of `out`. Controls are worked
// out in 3D for both vertex kinds, and z is dropped only here.
void EmitSpan(int n, std::vector<cVertex2D> &out, const cVertex2D &p0, const cVector3D &p1, const cVector3D &p2,
              const cVertex2D &p3)
{
  EmitSpan2D(n, out, p0, {p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y});
}
void EmitSpan(int n, std::vector<cVertex3D> &out, const cVertex3D &p0, const cVector3D &p1, const cVector3D &p2,
              const cVertex3D &p3)
{
  EmitSpan3D(n, out, p0, p1, p2, ToVector3D(p3));
}
// Plain points carry no flags, so no sink is needed and the emitter delivers P0 itself.
void EmitSpan(int n, std::vector<cVector3D> &out, const cVertex3D &p0, const cVector3D &p1, const cVector3D &p2,
              const cVertex3D &p3)
{
  EmitSpanPoints3D(n, out, ToVector3D(p0), p1, p2, ToVector3D(p3));
}

void AppendPlain(std::vector<cVertex2D> &out, const cVertex2D &v)
{
  out.push_back(v);
}
void AppendPlain(std::vector<cVertex3D> &out, const cVertex3D &v)
{
  out.push_back(v);
}
void AppendPlain(std::vector<cVector3D> &out, const cVertex3D &v)
{
  out.push_back(ToVector3D(v));
}

// Each branch appends the record at i and, for a span, its interior points; a span's end point
// comes out when the walk reaches it, so no joint is doubled. `out` must be a different vector
// from `in`, because p points into `in` and an append may reallocate.
template <typename T, typename Out>
void ExpandContour(const std::vector<T> &in, int from, int to, std::vector<Out> &out)
{
  from = std::max(from, 0);
  to = std::min(to, int(in.size()));
  // Zero or negative for an empty or reversed range, and then the loop does not run.
  const int m = to - from;
  const T *p = in.data() + from;
  for (int i = 0; i < m;) {
    const uint16_t flags = p[i].flags;
    // The controls need both neighbours, hence the range test. A record with both flags is taken
    // as curved here, and as a Bezier start only where this test fails, such as at the contour's
    // first record.
    if ((flags & kVertexCurved) && 0 < i && i < m - 1) {
      cVector3D c1, c2;
      if (CurvedVertexControls(ToVector3D(p[i - 1]), ToVector3D(p[i]), ToVector3D(p[i + 1]), c1, c2)) {
        const int n = CurveSegmentCount(ToVector3D(p[i]), c1, c2, ToVector3D(p[i + 1]));
        EmitSpan(n, out, p[i], c1, c2, p[i + 1]);
      } else {
        AppendPlain(out, p[i]);
      }
      ++i;
    } else if ((flags & kVertexBezier) && i < m - 3) {
      const cVector3D c1 = ToVector3D(p[i + 1]), c2 = ToVector3D(p[i + 2]);
      const int n = CurveSegmentCount(ToVector3D(p[i]), c1, c2, ToVector3D(p[i + 3]));
      EmitSpan(n, out, p[i], c1, c2, p[i + 3]);
      // The two control records are consumed and the end record is visited next, where it may
      // start another span: with seven records and Bezier flags at 0 and 3, spans run 0 to 3 and 3
      // to 6, and record 6 is appended plain.
      i += 3;
    } else {
      AppendPlain(out, p[i]);
      ++i;
    }
  }
}

template <typename T, typename Out> void ExpandContours(const std::vector<T> &in, std::vector<std::vector<Out>> &out)
{
  out.clear();
  const int count = int(in.size());
  auto expand = [&](int from, int to) {
    std::vector<Out> polyline;
    ExpandContour(in, from, to, polyline);
    if (!polyline.empty())
      out.push_back(std::move(polyline));
  };
  // Start of the current contour. With flags at 0, 2 and 5 in eight records, those at 0 and 2 are
  // ignored and the contours are 0 to 4 and 5 to 7.
  int a = 0;
  for (int i = 0; i < count; ++i)
    if ((in[i].flags & kVertexContourStart) && i - a > 2) {
      expand(a, i);
      a = i;
    }
  if (a < count - 1)
    expand(a, count);
}

} // namespace

void EmitSpan2D(int n, std::vector<cVertex2D> &out, const cVertex2D &p0, const cPoint2D &p1, const cPoint2D &p2,
                const cPoint2D &p3)
{
  out.push_back(p0);
  // The emitter would deliver only P0 here, which is already appended.
  if (n <= 1)
    return;
  cSpanSink<cVertex2D> sink{out, uint16_t(p0.flags | kVertexBezier), p0.id};
  EmitCubicBezier2D({p0.x, p0.y}, p1, p2, p3, n, Append2D, &sink);
}

void EmitSpan3D(int n, std::vector<cVertex3D> &out, const cVertex3D &p0, const cVector3D &p1, const cVector3D &p2,
                const cVector3D &p3)
{
  out.push_back(p0);
  if (n <= 1)
    return;
  cSpanSink<cVertex3D> sink{out, uint16_t(p0.flags | kVertexBezier), p0.id};
  BezierForwardDiff3D(n, Append3D, &sink, ToVector3D(p0), p1, p2, p3);
}

void EmitSpanPoints3D(int n, std::vector<cVector3D> &out, const cVector3D &p0, const cVector3D &p1, const cVector3D &p2,
                      const cVector3D &p3)
{
  BezierForwardDiff3D(n, AppendPoint3D, &out, p0, p1, p2, p3);
}

void ExpandContour2D(const std::vector<cVertex2D> &in, int from, int to, std::vector<cVertex2D> &out)
{
  ExpandContour(in, from, to, out);
}
void ExpandContour3D(const std::vector<cVertex3D> &in, int from, int to, std::vector<cVertex3D> &out)
{
  ExpandContour(in, from, to, out);
}
void ExpandContourToPoints3D(const std::vector<cVertex3D> &in, int from, int to, std::vector<cVector3D> &out)
{
  ExpandContour(in, from, to, out);
}

void ExpandContours2D(const std::vector<cVertex2D> &in, std::vector<std::vector<cVertex2D>> &out)
{
  ExpandContours(in, out);
}
void ExpandContours3D(const std::vector<cVertex3D> &in, std::vector<std::vector<cVertex3D>> &out)
{
  ExpandContours(in, out);
}
void ExpandContoursToPoints3D(const std::vector<cVertex3D> &in, std::vector<std::vector<cVector3D>> &out)
{
  ExpandContours(in, out);
}
