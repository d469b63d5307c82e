// 2D polygons and their parallel outlines: mitred corners and the iterated offset with fold check.
#include "cPolyg2D.h"

#include "PolygonGeometry.h"

#include <cmath>

namespace {

constexpr double kEps = kDegenerateLength; // 2^-23

cVec2d Sub(const cVec2d &a, const cVec2d &b)
{
  return {a.x - b.x, a.y - b.y};
}
double Cross(const cVec2d &a, const cVec2d &b)
{
  return a.x * b.y - a.y * b.x;
}

// unit(v), or (0, 0) for a zero vector.
cVec2d Unit(const cVec2d &v)
{
  const double length = std::hypot(v.x, v.y);
  return length > 0 ? cVec2d{v.x / length, v.y / length} : cVec2d{};
}

} // namespace

// ---- cVPolyg2D ---------------------------------------------------------------------------------------

bool cVPolyg2D::EdgeNormal(int i, cVec2d &n) const
{
  const int c = Count();
  const int j = c > 0 && i + 1 >= c ? 0 : i + 1;
  const double dx = X(j) - X(i), dy = Y(j) - Y(i);
  n = {-dy, dx};
  const double length = std::hypot(dx, dy);
  if (length < kEps)
    return false;
  n.x /= length;
  n.y /= length;
  return true;
}

bool cVPolyg2D::FillParallel(cPolyg2D &out, double dx, double dy, bool closed) const
{
  const int c = Count();
  if (c < 2)
    return false;
  auto vertex = [this](int i) { return cVec2d{X(i), Y(i)}; };
  out.vertices.assign(size_t(c), cVertex2D{});
  auto store = [&out](int i, const cVec2d &p) { out.vertices[size_t(i)] = {float(p.x), float(p.y), 0, 0}; };

  cVec2d N;
  EdgeNormal(0, N);
  cVec2d P{X(0) + dx * N.x, Y(0) + dy * N.y};

  // The corner at vertex `at` between prev and next from the running point; a later corner
  // without a meeting point moves the running point along the edge instead.
  auto corner = [&](int i, int prev, int at, int next) {
    if (ParallelCorner2D(vertex(prev), vertex(at), vertex(next), P))
      return true;
    if (i == 0)
      return false;
    const cVec2d edge = Sub(vertex(at), vertex(prev));
    P.x += edge.x;
    P.y += edge.y;
    return true;
  };

  if (closed && c >= 3) {
    for (int i = 0; i < c; ++i) {
      const int at = (i + 1) % c;
      if (!corner(i, i, at, (i + 2) % c))
        return false;
      store(at, P);
    }
    return true;
  }
  store(0, P);
  for (int i = 0; i + 2 < c; ++i) {
    if (!corner(i, i, i + 1, i + 2))
      return false;
    store(i + 1, P);
  }
  cVec2d n;
  EdgeNormal(c - 2, n);
  store(c - 1, {X(c - 1) + dx * n.x, Y(c - 1) + dy * n.y});
  return true;
}

std::unique_ptr<cPolyg2D> cVPolyg2D::MakeParallel(double dx, double dy, bool closed) const
{
  const int c = Count();
  if (c < 2)
    return nullptr;
  auto result = std::make_unique<cPolyg2D>();
  if (!FillParallel(*result, dx, dy, closed && c >= 3))
    return nullptr;
  return result;
}

// ---- cPolyg2D ----------------------------------------------------------------------------------------

bool cPolyg2D::SetPoint(int i, double x, double y)
{
  if (i < 0 || i >= Count())
    return false;
  vertices[size_t(i)] = {float(x), float(y), 0, 0};
  return true;
}

// ---- corners and offsets -----------------------------------------------------------------------------

bool ParallelCorner2D(const cVec2d &prev, const cVec2d &cur, const cVec2d &next, cVec2d &P)
{
  const cVec2d back = Sub(prev, cur);
  const cVec2d u1 = Unit(back), u2 = Unit(Sub(next, cur));
  const cVec2d w{u1.x + u2.x, u1.y + u2.y}; // the corner's bisector
  const cVec2d travel = Sub(cur, prev);
  const double from[2] = {P.x, P.y}, along[2] = {P.x + travel.x, P.y + travel.y};
  double s, t;
  if (std::fabs(Cross(w, back)) > kEps) {
    const double c0[2] = {cur.x, cur.y}, c1[2] = {cur.x + w.x, cur.y + w.y};
    if (!LineIntersectionParams2D(from, along, c0, c1, s, t))
      return false;
    P = {P.x + s * travel.x, P.y + s * travel.y};
    return true;
  }
  // A straight or fully reversed corner: meet the normal of the outgoing edge through cur.
  const double c0[2] = {cur.x, cur.y}, c1[2] = {cur.x - u2.y, cur.y + u2.x};
  if (!LineIntersectionParams2D(c0, c1, from, along, s, t))
    return false;
  P = {P.x + t * travel.x, P.y + t * travel.y};
  return true;
}

bool OffsetOutline2D(float d, const std::vector<cPoint2D> &in, std::vector<cPoint2D> &out, float &factor)
{
  if (in.size() < 3)
    return false;
  std::vector<cVertex2D> v(in.size());
  for (size_t i = 0; i < in.size(); ++i)
    v[i] = {in[i].x, in[i].y, 0, 0};
  const int n = RemoveDuplicatePoints2D(int(v.size()), v.data());
  if (n < 3)
    return false;
  auto vertex = [&v](int i) { return cVec2d{v[size_t(i)].x, v[size_t(i)].y}; };

  const cVec2d e = Sub(vertex(0), vertex(n - 1)); // the closing edge
  const double eLength = std::hypot(e.x, e.y);
  if (eLength < kEps)
    return false;
  const cVec2d normal{-e.y / eLength, e.x / eLength};

  // Each pass offsets by f·d; a pass that folds the outline shortens the distance, a clean one
  // lengthens it, by halving steps, until the start point settles or 30 passes are done. The
  // answer is the last clean pass: the settling pass and its predecessor may lie just past the
  // fold, and callers rely on an outline that is not turned over.
  double f = 1, step = 0.5;
  std::vector<cVec2d> pass(static_cast<size_t>(n)), clean;
  double cleanF = 0;
  cVec2d previousStart{};
  for (int j = 0; j < 30; ++j) {
    const cVec2d start{vertex(0).x + f * d * normal.x, vertex(0).y + f * d * normal.y};
    if (j > 0 && std::fabs(start.x - previousStart.x) <= 0.005 && std::fabs(start.y - previousStart.y) <= 0.005)
      break;
    cVec2d P = start;
    for (int k = 0; k < n; ++k) {
      if (!ParallelCorner2D(vertex((k + n - 1) % n), vertex(k), vertex((k + 1) % n), P))
        return false;
      pass[size_t(k)] = P;
    }
    // An offset edge that points against its source edge (or has shrunk to nothing) has been
    // turned over; corners only move, so the edges' directions tell every fold.
    bool folds = false;
    for (int k = 0; k < n && !folds; ++k) {
      const int next = (k + 1) % n;
      const cVec2d source = Sub(vertex(next), vertex(k));
      const cVec2d offset = Sub(pass[size_t(next)], pass[size_t(k)]);
      folds = source.x * offset.x + source.y * offset.y <= 0;
    }
    if (!folds) {
      clean = pass;
      cleanF = f;
      if (j == 0)
        break;
    }
    previousStart = start;
    f += folds ? -step : step;
    step /= 2;
  }
  if (!clean.empty()) {
    pass = clean;
    f = cleanF;
  }
  out.clear();
  for (const cVec2d &p : pass)
    out.push_back({float(p.x), float(p.y)});
  factor = float(f);
  return true;
}
