// The split of long triangles that the subdividing shaded modes draw (modes 7 and 10), for every
// drawing that must make the same pieces (the walls' stored drawing).
#pragma once

#include <cmath>

// A corner of a triangle to split. Positions are measured and halved in single precision, as the
// modes draw them; texture coordinates are halved with them.
struct cSplitVertex {
  double x = 0, y = 0, z = 0;
  float s = 0, t = 0;
};

inline constexpr int kMaxTriangleSplitDepth = 8;

// Calls emit(a, b, c) for each piece of the triangle abc: its longest edge (|dx| + |dy| + |dz|)
// is halved at its midpoint until every edge is below
// `limit`, at most 8 levels deep, so one triangle gives at most 256 pieces. The pieces keep the
// triangle's orientation. A limit that is not positive (or NaN) keeps the triangle whole.
template <typename Emit>
void SplitLongTriangle(const cSplitVertex &a, const cSplitVertex &b, const cSplitVertex &c, float limit, Emit &&emit,
                       int depth = 0)
{
  ++depth;
  auto length = [](const cSplitVertex &p, const cSplitVertex &q) {
    return std::fabs(float(p.x) - float(q.x)) + std::fabs(float(p.y) - float(q.y)) +
           std::fabs(float(p.z) - float(q.z));
  };
  auto mid = [](const cSplitVertex &p, const cSplitVertex &q) {
    return cSplitVertex{double((float(p.x) + float(q.x)) / 2), double((float(p.y) + float(q.y)) / 2),
                        double((float(p.z) + float(q.z)) / 2), (p.s + q.s) / 2, (p.t + q.t) / 2};
  };
  if (depth > kMaxTriangleSplitDepth || !(limit > 0)) {
    emit(a, b, c);
    return;
  }
  const float ab = length(a, b), ac = length(a, c), bc = length(b, c);
  enum { kAB, kBC, kAC } longest;
  float longestLength;
  if (ac < ab) {
    longest = bc < ab ? kAB : kBC;
    longestLength = bc < ab ? ab : bc;
  } else {
    longest = bc < ac ? kAC : kBC;
    longestLength = bc < ac ? ac : bc;
  }
  if (!(longestLength >= limit)) {
    emit(a, b, c);
    return;
  }
  switch (longest) {
  case kAB: {
    const cSplitVertex m = mid(a, b);
    SplitLongTriangle(a, m, c, limit, emit, depth);
    SplitLongTriangle(m, b, c, limit, emit, depth);
    break;
  }
  case kBC: {
    const cSplitVertex m = mid(b, c);
    SplitLongTriangle(b, m, a, limit, emit, depth);
    SplitLongTriangle(m, c, a, limit, emit, depth);
    break;
  }
  case kAC: {
    const cSplitVertex m = mid(a, c);
    SplitLongTriangle(c, m, b, limit, emit, depth);
    SplitLongTriangle(m, a, b, limit, emit, depth);
    break;
  }
  }
}
