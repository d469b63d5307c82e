// The tube and extrusion generator: joins, caps, fillets and texture-coordinate hooks.
#include "cTubeContext.h"

#include "cGlTrapCall.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(V3 a) { return std::sqrt(Dot(a, a)); }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Normalised(V3 a)
{
  const double l = Len(a);
  return l != 0 ? (1 / l) * a : a;
}

cTubeContext *context = nullptr;

// ---- length comparisons without square roots -----------------------------------------------------
//
// The generator asks whether a length is within a small share of another (a repeated point, a
// segment of no length, a triangle of no area). Nearly every answer is a plain no, which the
// largest coordinate of each vector tells without a square root: |v| lies between the largest
// coordinate m and sqrt(3) m, and the roundings of the squares, sums and roots move that by a few
// units in the last place. A share taken with a margin over sqrt(3) (2 for 1e-9 and 1e-12, 4e-6
// for 2e-6) therefore gives the same no that the lengths give; every other case, and coordinates
// so large or small that their squares could overflow or lose their precision, is answered by
// the lengths themselves. NaN fails every comparison and so is always left to the lengths.

constexpr double kTubeShortcutLowest = 1e-140;  // squares stay normal numbers above it
constexpr double kTubeShortcutHighest = 1e140;  // sums of three squares stay finite below it

double TubeLargestCoordinate(V3 a) { return std::max(std::max(std::fabs(a.x), std::fabs(a.y)), std::fabs(a.z)); }

// Len(d) <= share * (Len(p) + Len(q)) for d = p - q, with share 1e-9.
bool TubeWithinShare(V3 d, V3 p, V3 q)
{
  const double m = TubeLargestCoordinate(d), sum = TubeLargestCoordinate(p) + TubeLargestCoordinate(q);
  if (m >= kTubeShortcutLowest && sum <= kTubeShortcutHighest && m > 2e-9 * sum)
    return false;
  return Len(d) <= 1e-9 * (Len(p) + Len(q));
}

V3 PathPoint(const double *path, int32_t i) { return {path[3 * i], path[3 * i + 1], path[3 * i + 2]}; }

// ---- emission ------------------------------------------------------------------------------

void SendNormal(V3 n)
{
  if (context->normalHook)
    context->normalHook(n.x, n.y, n.z);
  const float f[3] = {float(n.x), float(n.y), float(n.z)};
  CurrentTrap->Normal(f);
}

void SendVertex(V3 p, int32_t index, int32_t endCode)
{
  if (context->vertexHook)
    context->vertexHook(p.x, p.y, p.z, index, endCode);
  CurrentTrap->Vertex3d(p.x, p.y, p.z, false);
}

void Begin(int32_t segment, double length)
{
  if (context->beginHook)
    context->beginHook(segment, length);
}

// ---- path geometry -------------------------------------------------------------------------

struct Usable {
  int32_t end = 0;
  double length = 0;
};

bool Degenerate(V3 a, V3 b)
{
  const V3 d = b - a, s = b + a;
  const double m = TubeLargestCoordinate(d), ms = TubeLargestCoordinate(s);
  if (m >= kTubeShortcutLowest && ms <= kTubeShortcutHighest && m > 4e-6 * ms)
    return false; // see TubeWithinShare
  return Len(d) <= 2e-6 * Len(s);
}

// Len((B - A) x (C - A)) <= 1e-12 Len(B - A)^2 + 1e-300: the triangle has no area.
bool TubeNoArea(V3 A, V3 B, V3 C)
{
  const V3 area = Cross(B - A, C - A);
  const double least = 1e-12 * Dot(B - A, B - A) + 1e-300, m = TubeLargestCoordinate(area);
  // See TubeWithinShare: Len(area) >= m, and a margin of 2 covers the roundings.
  if (m >= kTubeShortcutLowest && m > 2 * least)
    return false;
  return Len(area) <= least;
}

// The first usable segment from (k, k + 1): repeated points are skipped up to the last point.
Usable FindUsable(const double *path, int32_t m, int32_t k)
{
  const V3 a = PathPoint(path, k);
  int32_t j = k + 1;
  while (Degenerate(a, PathPoint(path, j)) && j < m - 1)
    ++j;
  return {j, Len(PathPoint(path, j) - a)};
}

void TubeCheckUp(V3 &up, const double *path, int32_t m)
{
  V3 d = PathPoint(path, 1) - PathPoint(path, 0);
  if (Len(d) == 0)
    for (int32_t i = 1; i + 1 <= m - 2; ++i) {
      const V3 e = PathPoint(path, i + 1) - PathPoint(path, i);
      if (Len(e) != 0) {
        d = e;
        break;
      }
    }
  d = Normalised(d);
  up = up - Dot(up, d) * d;
  if (Len(up) == 0)
    up = d;
}

struct Plane {
  V3 n;
  bool valid = false;
};

Plane TubeBisector(V3 p1, V3 p2, V3 p3)
{
  V3 a = p2 - p1, b = p3 - p2;
  const double la = Len(a), lb = Len(b);
  if (la <= 2e-6 * lb)
    return lb == 0 ? Plane{} : Plane{(1 / lb) * b, true};
  if (lb <= 2e-6 * la)
    return {(1 / la) * a, true};
  a = (1 / la) * a;
  b = (1 / lb) * b;
  const double d = Dot(a, b);
  if (d >= 0.999998 || d <= -0.999998)
    return {a, true};
  return {Normalised((d - 1) * (a + b)), true};
}

Plane TubeCutPlane(V3 p1, V3 p2, V3 p3)
{
  const V3 a = p2 - p1, b = p3 - p2;
  const double la = Len(a), lb = Len(b);
  if (la > 2e-6 * lb && lb > 2e-6 * la) {
    const V3 c = (1 / la) * a - (1 / lb) * b;
    const double lc = Len(c);
    if (lc >= 2e-6)
      return {(1 / lc) * c, true}; // Normalised(c)
    return {};
  }
  if (la > 2e-6 * lb)
    return {(1 / la) * a, true};
  return lb == 0 ? Plane{} : Plane{(1 / lb) * b, true};
}

void Reflect(V3 &up, V3 n) { up = up - 2 * Dot(up, n) * n; }

// Local frame of a segment: rows r[0..2] and the matrix in row-vector form (which is the
// column-major array of the drawing interface).
struct Frame {
  V3 r[3];
  double m[16];
  V3 ToLocal(V3 v) const { return {Dot(r[0], v), Dot(r[1], v), Dot(r[2], v)}; }
};

Frame TubeSegmentFrame(V3 s, V3 e, V3 u)
{
  const V3 d = e - s;
  V3 t = d;
  double c = 1, sn = 0;
  if (const double ld = Len(d); ld != 0) {
    t = (1 / ld) * d;
    c = -t.z;
    // Rounding can put t.z² a hair above 1.
    sn = std::sqrt(std::max(0.0, 1 - t.z * t.z));
  }
  double px = 1, py = 0;
  const double lxy = std::hypot(d.x, d.y);
  if (lxy != 0) {
    px = d.x / lxy;
    py = d.y / lxy;
  }
  Frame f;
  f.r[0] = {c * px, c * py, sn};
  f.r[1] = {-py, px, 0};
  f.r[2] = {-sn * px, -sn * py, c};
  V3 w = u - Dot(u, t) * t;
  if (const double lw = Len(w); lw != 0) {
    w = (1 / lw) * w; // Normalised(w)
    const double sine = Dot(f.r[0], w), cosine = Dot(f.r[1], w);
    const V3 r0 = cosine * f.r[0] - sine * f.r[1];
    const V3 r1 = sine * f.r[0] + cosine * f.r[1];
    f.r[0] = r0;
    f.r[1] = r1;
  }
  for (int i = 0; i < 3; ++i) {
    f.m[4 * i] = f.r[i].x;
    f.m[4 * i + 1] = f.r[i].y;
    f.m[4 * i + 2] = f.r[i].z;
    f.m[4 * i + 3] = 0;
  }
  f.m[12] = s.x;
  f.m[13] = s.y;
  f.m[14] = s.z;
  f.m[15] = 1;
  return f;
}

// Where the line through (x, y) parallel to z meets the plane through (0, 0, z0) with normal b;
// `fallback` when it never does.
double PlaneDepth(V3 b, double x, double y, double z0, double length, double fallback)
{
  if (b.z * length == 0)
    return fallback;
  // Joined segments give planes within 89.9° of the segment; only the plane square to a long
  // segment, next to one below 2e-6 of its length, can hold the short one: that end is cut square
  // instead of going to astronomical depths.
  if (std::fabs(b.z) < 1e-6)
    return z0;
  return z0 - (b.x * x + b.y * y) / b.z;
}

// ---- strips between loops -------------------------------------------------------------------

enum class StripNormals { None, Edge, Facet, PathEdge, PathFacet };

StripNormals StripKind(bool haveNormals, bool pathEdge)
{
  if (!haveNormals)
    return StripNormals::None;
  const bool facet = (context->style & cTubeContext::kFacetNormals) != 0;
  if (pathEdge)
    return facet ? StripNormals::PathFacet : StripNormals::PathEdge;
  return facet ? StripNormals::Facet : StripNormals::Edge;
}

// One triangle strip between the front loop F and the back loop K of n points. N: the contour
// normals (edge and facet rows); G, H: front and back normals (path-edge rows).
void EmitSegmentStrip(int32_t n, const V3 *F, const V3 *K, StripNormals kind, const V3 *N, const V3 *G,
                      const V3 *H, int32_t segment, double length)
{
  const bool closed = (context->style & cTubeContext::kClosedContour) != 0;
  Begin(segment, length);
  CurrentTrap->BeginTriangleStrip();
  switch (kind) {
  case StripNormals::None:
    for (int32_t j = 0; j < n; ++j) {
      SendVertex(F[j], j, 1);
      SendVertex(K[j], j, 2);
    }
    if (closed) {
      SendVertex(F[0], 0, 1);
      SendVertex(K[0], 0, 2);
    }
    break;
  case StripNormals::Edge:
    for (int32_t j = 0; j < n; ++j) {
      SendNormal(N[j]);
      SendVertex(F[j], j, 1);
      SendVertex(K[j], j, 2);
    }
    if (closed) {
      SendNormal(N[0]);
      SendVertex(F[0], 0, 1);
      SendVertex(K[0], 0, 2);
    }
    break;
  case StripNormals::Facet:
    for (int32_t j = 0; j + 1 < n; ++j) {
      SendNormal(N[j]);
      SendVertex(F[j], j, 1);
      SendVertex(K[j], j, 2);
      SendVertex(F[j + 1], j + 1, 1);
      SendVertex(K[j + 1], j + 1, 2);
    }
    if (closed && n > 0) {
      SendNormal(N[n - 1]);
      SendVertex(F[n - 1], n - 1, 1);
      SendVertex(K[n - 1], n - 1, 2);
      SendVertex(F[0], 0, 1);
      SendVertex(K[0], 0, 2);
    }
    break;
  case StripNormals::PathEdge:
    for (int32_t j = 0; j < n; ++j) {
      SendNormal(G[j]);
      SendVertex(F[j], j, 1);
      SendNormal(H[j]);
      SendVertex(K[j], j, 2);
    }
    if (closed) {
      SendNormal(G[0]);
      SendVertex(F[0], 0, 1);
      SendNormal(H[0]);
      SendVertex(K[0], 0, 2);
    }
    break;
  case StripNormals::PathFacet:
    for (int32_t j = 0; j + 1 < n; ++j) {
      SendNormal(G[j]);
      SendVertex(F[j], j, 1);
      SendNormal(H[j]);
      SendVertex(K[j], j, 2);
      SendNormal(G[j]);
      SendVertex(F[j + 1], j + 1, 1);
      SendNormal(H[j]);
      SendVertex(K[j + 1], j + 1, 2);
    }
    if (closed && n > 0) {
      SendNormal(G[n - 1]);
      SendVertex(F[n - 1], n - 1, 1);
      SendNormal(H[n - 1]);
      SendVertex(K[n - 1], n - 1, 2);
      SendNormal(G[n - 1]);
      SendVertex(F[0], 0, 1);
      SendNormal(H[n - 1]);
      SendVertex(K[0], 0, 2);
    }
    break;
  }
  CurrentTrap->End();
}

// Flat caps of the angle style: b is the plane's local normal, oriented outward here.
void FrontCap(int32_t n, const V3 *F, V3 b)
{
  if (b.z < 0)
    b = -1 * b;
  Begin(0, 0);
  CurrentTrap->BeginContour();
  SendNormal(b);
  for (int32_t j = 0; j < n; ++j)
    SendVertex(F[j], j, 3);
  CurrentTrap->End();
}

void BackCap(int32_t n, const V3 *K, V3 b)
{
  if (b.z > 0)
    b = -1 * b;
  Begin(0, 0);
  CurrentTrap->BeginContour();
  SendNormal(b);
  for (int32_t j = n - 1; j >= 0; --j)
    SendVertex(K[j], j, 4);
  CurrentTrap->End();
}

std::vector<V3> LocalContour(int32_t n, const double *pairs)
{
  std::vector<V3> v(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j)
    v[size_t(j)] = {pairs[2 * j], pairs[2 * j + 1], 0};
  return v;
}

V3 StartUp(const double *up, const double *path, int32_t m)
{
  V3 u = up ? V3{up[0], up[1], up[2]} : V3{0, 1, 0};
  TubeCheckUp(u, path, m);
  return u;
}

// ---- cut and round join helpers -------------------------------------------------------------

enum class Side { Front, Back };

struct ListPoint {
  V3 p;
  V3 n;
};

enum class JoinCap { None, Cut, Round };

// Work lists of the join caps, kept for the whole extrusion: no allocation at every join.
struct JoinScratch {
  std::vector<ListPoint> list, held;
  std::vector<V3> cur, curN, depth, next, nextN;
};

void CutJoinCap(const std::vector<ListPoint> &list, V3 *c, Side side)
{
  if (c) {
    if ((side == Side::Front && c->z < 0) || (side == Side::Back && c->z > 0))
      *c = -1 * *c;
    SendNormal(*c);
  }
  Begin(0, 0);
  CurrentTrap->BeginContour();
  if (side == Side::Front)
    for (const ListPoint &l : list)
      SendVertex(l.p, 0, 3);
  else
    for (size_t j = list.size(); j-- > 0;)
      SendVertex(list[j].p, 0, 4);
  CurrentTrap->End();
}

void RoundJoinCap(const std::vector<ListPoint> &list, V3 *cp, V3 b, bool withNormals, Side side, JoinScratch &w)
{
  if (!cp)
    return;
  V3 c = *cp;
  if (c.z > 0)
    c = -1 * c;
  if (b.z < 0)
    b = -1 * b;
  const V3 a = Cross(c, b);
  // The horizontal part of a unit vector can round a hair above 1.
  const double theta = std::acos(std::clamp(std::sqrt(c.x * c.x + c.y * c.y), -1.0, 1.0)) * 0.2;
  const double s = std::sin(theta / 2), h = std::cos(theta / 2);
  const double d = h * h - s * s, s2 = 2 * s * s, hs = 2 * h * s;
  const double R[3][3] = {
      {d + s2 * a.x * a.x, s2 * a.x * a.y + hs * a.z, s2 * a.z * a.x - hs * a.y},
      {s2 * a.x * a.y - hs * a.z, d + s2 * a.y * a.y, s2 * a.y * a.z + hs * a.x},
      {s2 * a.z * a.x + hs * a.y, s2 * a.y * a.z - hs * a.x, d + s2 * a.z * a.z},
  };
  auto turn = [&R](V3 v) {
    return V3{R[0][0] * v.x + R[0][1] * v.y + R[0][2] * v.z, R[1][0] * v.x + R[1][1] * v.y + R[1][2] * v.z,
              R[2][0] * v.x + R[2][1] * v.y + R[2][2] * v.z};
  };
  const size_t p = list.size();
  std::vector<V3> &cur = w.cur, &curN = w.curN, &depth = w.depth, &next = w.next, &nextN = w.nextN;
  for (std::vector<V3> *v : {&cur, &curN, &depth, &next, &nextN})
    v->resize(p);
  for (size_t j = 0; j < p; ++j) {
    const ListPoint &l = side == Side::Front ? list[j] : list[p - 1 - j];
    cur[j] = l.p;
    curN[j] = l.n;
  }
  const bool facet = (context->style & cTubeContext::kFacetNormals) != 0;
  if (side == Side::Back && facet && p > 1)
    std::reverse(curN.begin(), curN.begin() + std::ptrdiff_t(p - 1));
  for (size_t j = 0; j < p; ++j)
    depth[j] = {0, 0, cur[j].z};
  const StripNormals kind = StripKind(withNormals, true);
  for (int step = 0; step < 5; ++step) {
    for (size_t j = 0; j < p; ++j) {
      next[j] = turn(cur[j] - depth[j]) + depth[j];
      nextN[j] = turn(curN[j]);
    }
    EmitSegmentStrip(int32_t(p), next.data(), cur.data(), kind, nullptr, nextN.data(), curN.data(), 0, 0);
    std::swap(cur, next);
    std::swap(curN, nextN);
  }
}

void CallJoinCap(JoinCap cap, const std::vector<ListPoint> &list, V3 *c, V3 b, bool withNormals, Side side,
                 JoinScratch &w)
{
  if (cap == JoinCap::Cut)
    CutJoinCap(list, c, side);
  else if (cap == JoinCap::Round)
    RoundJoinCap(list, c, b, withNormals, side, w);
}

void FilletTriangle(V3 A, V3 B, V3 C, const V3 *na, const V3 *nb, Side side)
{
  const bool facet = (context->style & cTubeContext::kFacetNormals) != 0;
  Begin(-5, 0);
  CurrentTrap->BeginTriangleStrip();
  if (side == Side::Front) {
    if (na)
      SendNormal(*na);
    SendVertex(A, 0, 5);
    if (na && !facet)
      SendNormal(*nb);
    SendVertex(B, 0, 5);
    SendVertex(C, 0, 5);
  } else {
    if (na)
      SendNormal(facet ? *na : *nb);
    SendVertex(B, 0, 5);
    if (na && !facet)
      SendNormal(*na);
    SendVertex(A, 0, 5);
    if (na && !facet)
      SendNormal(*nb);
    SendVertex(C, 0, 5);
  }
  CurrentTrap->End();
}

// The fillets and the join cap of one end of a segment. P: the loop, Q: the untrimmed ends,
// t: trimmed flags; the plane through o with normal b; N: the contour normals or null.
void EmitJoinFillets(int32_t n, const V3 *P, const V3 *Q, const std::vector<char> &t, V3 o, V3 b, V3 *c,
                     Side side, JoinCap cap, const V3 *N, bool cutJoin, JoinScratch &w)
{
  if (n <= 0)
    return;
  const double bb = Dot(b, b);
  auto drop = [&](V3 X) { return bb != 0 ? X + (Dot(o - X, b) / bb) * b : X; };
  auto cross = [&](V3 A, V3 B) {
    const double den = Dot(A - B, b);
    if (den == 0)
      return A;
    const double s = Dot(o - B, b) / den;
    return s * A + (1 - s) * B;
  };
  const int32_t style = context->style;
  const bool closed = (style & cTubeContext::kClosedContour) != 0;
  const bool facet = (style & cTubeContext::kFacetNormals) != 0;
  const bool withNormals = N != nullptr;
  auto normalOf = [&](int32_t i) { return withNormals ? N[i] : V3{}; };
  std::vector<ListPoint> &list = w.list;
  list.clear();
  // The cap's corners: a corner on the one before it (a section point on both planes, reached
  // twice) would give the cap a triangle of no area.
  auto append = [&list](V3 p, V3 normal) {
    if (!list.empty() && TubeWithinShare(p - list.back().p, p, list.back().p))
      return;
    list.push_back({p, normal});
  };
  bool wasTrimmed = false;
  int32_t i = 0;
  if (t[0]) {
    wasTrimmed = true;
    i = -1;
    for (int32_t k = 0; k + 1 <= n - 1; ++k)
      if (!t[size_t(k + 1)]) {
        i = k;
        break;
      }
    if (i < 0)
      return;
  } else {
    if (cutJoin && !closed)
      append(drop(P[0]), normalOf(0));
    append(P[0], normalOf(0));
  }
  context->style = style & ~cTubeContext::kClosedContour;
  const int32_t last = closed ? n : n - 1;
  // A closed section whose untrimmed run goes through point 0 makes one flat cap of the whole run:
  // its part up to the first trimmed point is held until the walk comes round to point 0 again.
  // Two caps split at point 0 would leave the triangle between point 0 and the run's two ends open.
  const bool holdFirstRun = closed && cap == JoinCap::Cut && !t[0];
  std::vector<ListPoint> &held = w.held;
  held.clear();
  // A fillet whose third corner falls on the trimmed point (a section point on both planes) has no
  // area: it is left out, its edge is the strip's own.
  auto fillet = [&](V3 A, V3 B, V3 C, const V3 &na, const V3 &nb) {
    if (TubeNoArea(A, B, C))
      return;
    FilletTriangle(A, B, C, withNormals ? &na : nullptr, &nb, side);
  };
  for (; i < last; ++i) {
    const int32_t nx = i + 1 == n ? 0 : i + 1; // (i + 1) % n, i being 0 to n - 1
    const V3 na = normalOf(i), nb = normalOf(nx);
    if (t[size_t(i)] && !t[size_t(nx)]) {
      const V3 S = cross(Q[i], P[nx]);
      fillet(P[i], P[nx], S, na, nb);
      append(S, na);
      append(P[nx], nb);
    } else if (!t[size_t(i)] && !t[size_t(nx)]) {
      append(P[nx], nb);
    } else if (!t[size_t(i)] && t[size_t(nx)]) {
      const V3 S = cross(P[i], Q[nx]);
      fillet(P[i], P[nx], S, na, nb);
      append(S, facet ? na : nb);
      if (holdFirstRun && !wasTrimmed)
        held = list;
      else if (list.size() > 2)
        CallJoinCap(cap, list, c, b, withNormals, side, w);
      wasTrimmed = true;
      list.clear();
    }
  }
  const int32_t e = last % n;
  if (holdFirstRun && wasTrimmed) {
    // The walk ended on point 0, the held run's first point.
    for (const ListPoint &h : held)
      append(h.p, h.n);
    if (list.size() > 2)
      CallJoinCap(cap, list, c, b, withNormals, side, w);
  } else if (!t[size_t(e)] && list.size() > 1) {
    if (!withNormals || (cutJoin && !closed))
      append(drop(P[e]), normalOf(e));
    if (!wasTrimmed)
      context->style = style;
    CallJoinCap(cap, list, c, b, withNormals, side, w);
  }
  context->style = style;
}

// ---- texture-coordinate hooks -----------------------------------------------------------------

double savedNormal[3] = {0, 0, 0};

void SaveNormal(double x, double y, double z)
{
  savedNormal[0] = x;
  savedNormal[1] = y;
  savedNormal[2] = z;
}

void LengthBegin(int32_t g, double length)
{
  context->accumulatedLength += context->segmentLength;
  context->segmentLength = length;
  context->segment = g - 1;
  if (context->segment <= 1)
    context->accumulatedLength = 0;
  context->vertexSeen = false;
}

void SphereBegin(int32_t g, double length)
{
  context->segmentLength = length;
  context->segment = g - 1;
  context->vertexSeen = false;
}

// t by the end code: front and back points only.
bool LengthT(int32_t endCode, double &t)
{
  if (endCode == 1)
    t = context->accumulatedLength;
  else if (endCode == 2)
    t = context->accumulatedLength + context->segmentLength;
  else
    return false;
  return true;
}

// One turn toward the previous value when the new one jumped across the seam.
double Unwrap(double value, double previous)
{
  if (previous - value > 0.6)
    return value + 1;
  if (previous - value < -0.6)
    return value - 1;
  return value;
}

void Flat(double s, int32_t endCode)
{
  double t = 0;
  if (LengthT(endCode, t))
    CurrentTrap->TexCoord(s, t);
}

void Cylinder(double p, double q, int32_t endCode)
{
  double s = 0.5 + std::atan2(p, q) / (2 * M_PI);
  if (context->vertexSeen)
    s = Unwrap(s, context->previousS);
  context->previousS = s;
  context->vertexSeen = true;
  double t = 0;
  if (LengthT(endCode, t))
    CurrentTrap->TexCoord(s, t);
}

void Sphere(double p, double q, double r, bool normalise)
{
  if (normalise) {
    const double l = std::sqrt(p * p + q * q + r * r);
    if (l != 0) {
      p /= l;
      q /= l;
      r /= l;
    }
  }
  double s = 0.5 + std::atan2(p, q) / (2 * M_PI);
  double t = 1 - std::acos(std::clamp(r, -1.0, 1.0)) / M_PI;
  if (context->vertexSeen) {
    t = Unwrap(t, context->previousT);
    s = Unwrap(s, context->previousS);
  }
  context->previousS = s;
  context->previousT = t;
  context->vertexSeen = true;
  CurrentTrap->TexCoord(s, t);
}

// Contour point or normal j of the extrusion under way; false when there is none.
bool ContourPair(const double *pairs, int32_t j, double &x, double &y)
{
  if (!pairs || j < 0 || j >= context->contourCount)
    return false;
  x = pairs[2 * j];
  y = pairs[2 * j + 1];
  return true;
}

struct TextureMode {
  TubeBeginHook begin;
  TubeNormalHook normal;
  TubeVertexHook vertex;
};

const TextureMode kTextureModes[12] = {
    {LengthBegin, nullptr, [](double x, double, double, int32_t, int32_t e) { Flat(x, e); }},
    {LengthBegin, SaveNormal, [](double, double, double, int32_t, int32_t e) { Flat(savedNormal[0], e); }},
    {LengthBegin, nullptr, [](double x, double y, double, int32_t, int32_t e) { Cylinder(x, y, e); }},
    {LengthBegin, SaveNormal,
     [](double, double, double, int32_t, int32_t e) { Cylinder(savedNormal[0], savedNormal[1], e); }},
    {SphereBegin, nullptr, [](double x, double y, double z, int32_t, int32_t) { Sphere(x, y, z, true); }},
    {SphereBegin, SaveNormal,
     [](double, double, double, int32_t, int32_t) { Sphere(savedNormal[0], savedNormal[1], savedNormal[2], false); }},
    {LengthBegin, nullptr,
     [](double, double, double, int32_t j, int32_t e) {
       double x, y;
       if (ContourPair(context->contour, j, x, y))
         Flat(x, e);
     }},
    {LengthBegin, nullptr,
     [](double, double, double, int32_t j, int32_t e) {
       double x, y;
       if (ContourPair(context->contourNormals, j, x, y))
         Flat(x, e);
     }},
    {LengthBegin, nullptr,
     [](double, double, double, int32_t j, int32_t e) {
       double x, y;
       if (ContourPair(context->contour, j, x, y))
         Cylinder(x, y, e);
     }},
    {LengthBegin, nullptr,
     [](double, double, double, int32_t j, int32_t e) {
       double x, y;
       if (ContourPair(context->contourNormals, j, x, y))
         Cylinder(x, y, e);
     }},
    {SphereBegin, nullptr,
     [](double, double, double z, int32_t j, int32_t) {
       double x, y;
       if (ContourPair(context->contour, j, x, y))
         Sphere(x, y, z, true);
     }},
    {SphereBegin, nullptr,
     [](double, double, double, int32_t j, int32_t) {
       double x, y;
       if (ContourPair(context->contourNormals, j, x, y))
         Sphere(x, y, 0, false);
     }},
};

} // namespace

// ---- the generator's small-length tests ----------------------------------------------------------

namespace tubelength {

bool WithinShare(const double d[3], const double p[3], const double q[3])
{
  return TubeWithinShare({d[0], d[1], d[2]}, {p[0], p[1], p[2]}, {q[0], q[1], q[2]});
}

bool Degenerate(const double a[3], const double b[3])
{
  return ::Degenerate({a[0], a[1], a[2]}, {b[0], b[1], b[2]});
}

bool NoArea(const double a[3], const double b[3], const double c[3])
{
  return ::TubeNoArea({a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]});
}

} // namespace tubelength

// ---- context ---------------------------------------------------------------------------------

cTubeContext::cTubeContext()
{
  // Each point is the previous one turned by 22.5 degrees, not computed from its angle: the
  // section's points carry the same rounding wherever the tube is drawn. Every product is rounded
  // on its own (one statement each): within one expression the compiler may fuse a product into
  // the sum, and an optimised build that works the loop out while compiling does so exactly, which
  // moved the points by a unit in the last place between builds.
  const double c = 0.9238795325112867, s = 0.3826834323650898;
  double x = 1, y = 0;
  for (int32_t i = 0; i < kSlices; ++i) {
    unitCircle[i][0] = x;
    unitCircle[i][1] = y;
    const double xc = x * c, ys = y * s, yc = y * c, xs = x * s;
    x = xc - ys;
    y = yc + xs;
  }
}

cTubeContext &cTubeContext::Create()
{
  if (!context)
    context = new cTubeContext();
  return *context;
}

void cTubeContext::SetTextureMode(int32_t mode)
{
  cTubeContext &c = Create();
  TubeBeginHook begin = c.savedBegin;
  TubeNormalHook normal = c.savedNormal;
  TubeVertexHook vertex = c.savedVertex;
  const int32_t index = mode & 0xff;
  if (index >= 1 && index <= 12) {
    begin = kTextureModes[index - 1].begin;
    normal = kTextureModes[index - 1].normal;
    vertex = kTextureModes[index - 1].vertex;
  }
  if (mode & kTextureEnable) {
    c.beginHook = begin;
    c.normalHook = normal;
    c.vertexHook = vertex;
  } else {
    c.savedBegin = begin;
    c.savedNormal = normal;
    c.savedVertex = vertex;
    c.beginHook = nullptr;
    c.normalHook = nullptr;
    c.vertexHook = nullptr;
  }
}

// ---- extrusions ------------------------------------------------------------------------------

void ExtrudeContour(int32_t n, const double *contour, const double *normals, const double *up, int32_t m,
                    const double *path)
{
  cTubeContext &c = cTubeContext::Create();
  c.contourCount = n;
  c.contour = contour;
  c.contourNormals = normals;
  c.up = up;
  c.pathCount = m;
  c.path = path;
  switch (c.style & cTubeContext::kJoinMask) {
  case cTubeContext::kJoinRaw:
    ExtrudeRawJoin(n, contour, normals, up, m, path);
    break;
  case cTubeContext::kJoinAngle:
    ExtrudeAngleJoin(n, contour, normals, up, m, path);
    break;
  case cTubeContext::kJoinCut:
  case cTubeContext::kJoinRound:
    ExtrudeCutJoin(n, contour, normals, up, m, path);
    break;
  default:
    break;
  }
}

void ExtrudeCylinder(int32_t m, const double *path, int32_t, double radius)
{
  cTubeContext &c = cTubeContext::Create();
  for (int32_t i = 0; i < cTubeContext::kSlices; ++i) {
    c.circle[i][0] = radius * c.unitCircle[i][0];
    c.circle[i][1] = radius * c.unitCircle[i][1];
  }
  if (m < 2)
    return;
  const Usable first = FindUsable(path, m, 0);
  const V3 d = PathPoint(path, first.end) - PathPoint(path, 0);
  const double upAlongY[3] = {1, 1, 1}, upDefault[3] = {0, 1, 0};
  const double *up = d.x == 0 && d.z == 0 ? upAlongY : upDefault;
  const int32_t style = c.style;
  c.style |= cTubeContext::kClosedContour;
  // The normals go with the faces in every mode: the exports (OBJ, DXF, the tracers' scenes) write
  // them as the lit view uses them.
  ExtrudeContour(cTubeContext::kSlices, &c.circle[0][0], &c.unitCircle[0][0], up, m, path);
  c.style = style;
}

void ExtrudeRawJoin(int32_t n, const double *contour, const double *normals, const double *up, int32_t m,
                    const double *path)
{
  cTubeContext::Create();
  if (m < 3 || n <= 0)
    return;
  V3 u = StartUp(up, path, m);
  const std::vector<V3> C = LocalContour(n, contour);
  const std::vector<V3> N = normals ? LocalContour(n, normals) : std::vector<V3>{};
  const bool withNormals = normals != nullptr;
  const int32_t style = context->style;
  const bool facet = (style & cTubeContext::kFacetNormals) != 0;
  const bool closed = (style & cTubeContext::kClosedContour) != 0;
  int32_t i = 1;
  Usable seg = FindUsable(path, m, 1);
  while (seg.end < m - 1) {
    const int32_t k = seg.end;
    const double L = seg.length;
    const Plane B = TubeBisector(PathPoint(path, i - 1), PathPoint(path, i), PathPoint(path, k));
    if (B.valid)
      Reflect(u, B.n);
    const Frame f = TubeSegmentFrame(PathPoint(path, i), PathPoint(path, k), u);
    CurrentTrap->PushMatrix();
    CurrentTrap->MultMatrix(f.m);
    auto front = [&](int32_t j) { return V3{C[size_t(j)].x, C[size_t(j)].y, 0}; };
    auto back = [&](int32_t j) { return V3{C[size_t(j)].x, C[size_t(j)].y, -L}; };
    Begin(k, L);
    CurrentTrap->BeginTriangleStrip();
    if (withNormals && facet) {
      for (int32_t j = 0; j + 1 < n; ++j) {
        SendNormal(N[size_t(j)]);
        SendVertex(front(j), j, 1);
        SendVertex(back(j), j, 2);
        SendVertex(front(j + 1), j + 1, 1);
        SendVertex(back(j + 1), j + 1, 2);
      }
      if (closed) {
        SendNormal(N[size_t(n - 1)]);
        SendVertex(front(n - 1), n - 1, 1);
        SendVertex(back(n - 1), n - 1, 2);
        SendVertex(front(0), 0, 1);
        SendVertex(back(0), 0, 2);
      }
    } else {
      for (int32_t j = 0; j <= n; ++j) {
        if (j == n && !closed)
          break;
        const int32_t jj = j % n;
        if (withNormals)
          SendNormal(N[size_t(jj)]);
        SendVertex(front(jj), jj, 1);
        SendVertex(back(jj), jj, 2);
      }
    }
    CurrentTrap->End();
    if (style & cTubeContext::kEndCaps) {
      if (withNormals)
        SendNormal({0, 0, 1});
      Begin(0, 0);
      CurrentTrap->BeginContour();
      for (int32_t j = 0; j < n; ++j)
        SendVertex(front(j), j, 3);
      CurrentTrap->End();
      if (withNormals)
        SendNormal({0, 0, -1});
      Begin(0, 0);
      CurrentTrap->BeginContour();
      for (int32_t j = n - 1; j >= 0; --j)
        SendVertex(back(j), j, 4);
      CurrentTrap->End();
    }
    CurrentTrap->PopMatrix();
    i = k;
    seg = FindUsable(path, m, k);
  }
}

void ExtrudeAngleJoin(int32_t n, const double *contour, const double *normals, const double *up, int32_t m,
                      const double *path)
{
  cTubeContext::Create();
  if (m < 3 || n <= 0)
    return;
  V3 u = StartUp(up, path, m);
  const std::vector<V3> C = LocalContour(n, contour);
  const std::vector<V3> N = normals ? LocalContour(n, normals) : std::vector<V3>{};
  const bool withNormals = normals != nullptr;
  const int32_t style = context->style;
  const bool pathEdge = withNormals && (style & cTubeContext::kPathEdgeNormals);
  Usable seg = FindUsable(path, m, 1);
  Plane B0 = TubeBisector(PathPoint(path, 0), PathPoint(path, 1), PathPoint(path, seg.end));
  if (B0.valid)
    Reflect(u, B0.n);
  std::vector<V3> F(static_cast<size_t>(n)), K(static_cast<size_t>(n)), G = N, H(static_cast<size_t>(n));
  int32_t i = 1;
  bool first = true;
  while (seg.end < m - 1) {
    const int32_t k = seg.end;
    const double L = seg.length;
    const Usable next = FindUsable(path, m, k);
    const Plane B1 = TubeBisector(PathPoint(path, i), PathPoint(path, k), PathPoint(path, next.end));
    const Frame f = TubeSegmentFrame(PathPoint(path, i), PathPoint(path, k), u);
    CurrentTrap->PushMatrix();
    CurrentTrap->MultMatrix(f.m);
    const V3 b0 = f.ToLocal(B0.n), b1 = f.ToLocal(B1.n);
    for (int32_t j = 0; j < n; ++j) {
      const double x = C[size_t(j)].x, y = C[size_t(j)].y;
      if (pathEdge) {
        V3 h{N[size_t(j)].x, N[size_t(j)].y, 0};
        V3 g{G[size_t(j)].x, G[size_t(j)].y, 0};
        g = Normalised(g - Dot(g, b0) * b0);
        h = Normalised(h - Dot(h, b1) * b1);
        G[size_t(j)] = g;
        H[size_t(j)] = h;
      }
      F[size_t(j)] = {x, y, PlaneDepth(b0, x, y, 0, L, 0)};
      K[size_t(j)] = {x, y, PlaneDepth(b1, x, y, -L, L, 0)};
    }
    // The last segment drawn gets the back cap, also when repeated points follow it.
    const bool last = next.end >= m - 1;
    if (style & cTubeContext::kEndCaps) {
      if (first)
        FrontCap(n, F.data(), b0);
      if (last)
        BackCap(n, K.data(), b1);
    }
    EmitSegmentStrip(n, F.data(), K.data(), StripKind(withNormals, pathEdge), N.data(), G.data(), H.data(), k, L);
    CurrentTrap->PopMatrix();
    B0 = B1;
    if (B1.valid)
      Reflect(u, B1.n);
    if (last)
      break;
    i = k;
    seg = next;
    first = false;
    std::swap(G, H);
  }
}

void ExtrudeCutJoin(int32_t n, const double *contour, const double *normals, const double *up, int32_t m,
                    const double *path)
{
  cTubeContext::Create();
  if (m < 3 || n <= 0)
    return;
  V3 u = StartUp(up, path, m);
  const std::vector<V3> C = LocalContour(n, contour);
  const std::vector<V3> N = normals ? LocalContour(n, normals) : std::vector<V3>{};
  const bool withNormals = normals != nullptr;
  const int32_t style = context->style;
  const bool cutJoin = (style & cTubeContext::kJoinMask) == cTubeContext::kJoinCut;
  const bool caps = (style & cTubeContext::kEndCaps) != 0;
  const JoinCap J = cutJoin ? JoinCap::Cut : JoinCap::Round;
  // A closed path comes as (last, middle of the closing segment, the points, that middle, last):
  // the tube ends where it began, on a straight joint, so its last segment takes no join there
  // (its first takes none either).
  const bool closedLoop = m >= 5 && Len(PathPoint(path, 1) - PathPoint(path, m - 2)) == 0 &&
                          Len(PathPoint(path, 0) - PathPoint(path, m - 1)) == 0;
  Usable seg = FindUsable(path, m, 1);
  Plane C0 = TubeCutPlane(PathPoint(path, 0), PathPoint(path, 1), PathPoint(path, seg.end));
  Plane B0 = TubeBisector(PathPoint(path, 0), PathPoint(path, 1), PathPoint(path, seg.end));
  if (B0.valid)
    Reflect(u, B0.n);
  std::vector<V3> F(static_cast<size_t>(n)), K(static_cast<size_t>(n)), QF(static_cast<size_t>(n)), QK(static_cast<size_t>(n));
  std::vector<char> tF(static_cast<size_t>(n)), tK(static_cast<size_t>(n));
  JoinScratch scratch;
  int32_t i = 1;
  bool first = true;
  while (seg.end < m - 1) {
    const int32_t k = seg.end;
    const double L = seg.length;
    const Usable next = FindUsable(path, m, k);
    const Plane B1 = TubeBisector(PathPoint(path, i), PathPoint(path, k), PathPoint(path, next.end));
    const Plane C1 = TubeCutPlane(PathPoint(path, i), PathPoint(path, k), PathPoint(path, next.end));
    const Frame f = TubeSegmentFrame(PathPoint(path, i), PathPoint(path, k), u);
    CurrentTrap->PushMatrix();
    CurrentTrap->MultMatrix(f.m);
    V3 c0 = f.ToLocal(C0.n), c1 = f.ToLocal(C1.n);
    const V3 b0 = f.ToLocal(B0.n), b1 = f.ToLocal(B1.n);
    for (int32_t j = 0; j < n; ++j) {
      const double x = C[size_t(j)].x, y = C[size_t(j)].y;
      const size_t J1 = size_t(j);
      double dot = 1;
      V3 front{x, y, 0};
      if (cutJoin && C0.valid) {
        const double zc = PlaneDepth(c0, x, y, 0, L, 0);
        if (c0.z < 0)
          c0 = -1 * c0;
        dot = c0.x * x + c0.y * y;
        front = {x, y, zc};
      }
      double zb = PlaneDepth(b0, x, y, 0, L, 0);
      if (dot <= 0 || zb < front.z) {
        QF[J1] = front;
        front = {x, y, zb};
        tF[J1] = 1;
      } else {
        tF[J1] = 0;
      }
      if (front.z < -L)
        front = {x, y, -L};
      F[J1] = front;

      dot = 1;
      V3 back{x, y, -L};
      if (cutJoin && C1.valid) {
        const double zc = PlaneDepth(c1, x, y, -L, L, -L);
        if (c1.z > 0)
          c1 = -1 * c1;
        dot = c1.x * x + c1.y * y;
        back = {x, y, zc};
      }
      zb = PlaneDepth(b1, x, y, -L, L, 0);
      if (dot <= 0 || zb > back.z) {
        QK[J1] = back;
        back = {x, y, zb};
        tK[J1] = 1;
      } else {
        tK[J1] = 0;
      }
      if (back.z > 0)
        back = {x, y, 0};
      K[J1] = back;
    }
    EmitSegmentStrip(n, F.data(), K.data(), StripKind(withNormals, false), N.data(), nullptr, nullptr, k, L);
    // The last segment drawn ends the tube, also when repeated points follow it.
    const bool last = next.end >= m - 1;
    if (first && caps)
      FrontCap(n, F.data(), b0);
    const V3 *normalsOrNull = withNormals ? N.data() : nullptr;
    EmitJoinFillets(n, F.data(), QF.data(), tF, {0, 0, 0}, b0, C0.valid ? &c0 : nullptr, Side::Front,
                    first ? JoinCap::None : J, normalsOrNull, cutJoin, scratch);
    if (last && caps)
      BackCap(n, K.data(), b1);
    JoinCap backCap = J;
    if (last && (caps || first || closedLoop))
      backCap = JoinCap::None;
    EmitJoinFillets(n, K.data(), QK.data(), tK, {0, 0, -L}, b1, C1.valid ? &c1 : nullptr, Side::Back, backCap,
                    normalsOrNull, cutJoin, scratch);
    CurrentTrap->PopMatrix();
    B0 = B1;
    C0 = C1;
    if (B1.valid)
      Reflect(u, B1.n);
    if (last)
      break;
    i = k;
    seg = next;
    first = false;
  }
}
