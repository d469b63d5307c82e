// Convex partitions of simple outlines: the optimal one by dynamic programming over diagonals,
// and the Hertel-Mehlhorn one over an ear-clipping triangulation. Both work on the outline without
// its repeated and straight points and put those back into the part that holds their edge.
#include "ConvexPartition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace {

using Polygon = cPartitionPolygon;

double Cross(const cPartitionPoint &o, const cPartitionPoint &a, const cPartitionPoint &b)
{
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The orientation of o, a, b with turns smaller than a relative rounding bound taken as straight.
int Turn(const cPartitionPoint &o, const cPartitionPoint &a, const cPartitionPoint &b)
{
  const double c = Cross(o, a, b);
  const double scale = std::fabs((a.x - o.x) * (b.y - o.y)) + std::fabs((a.y - o.y) * (b.x - o.x));
  if (std::fabs(c) <= 1e-12 * scale)
    return 0;
  return c > 0 ? 1 : -1;
}

bool SamePoint(const cPartitionPoint &a, const cPartitionPoint &b)
{
  return a.x == b.x && a.y == b.y;
}

// The outline without repeated points and straight corners. `kept` gets the indices of the points
// kept; `between[r]` the dropped points that lie on the edge from kept point r to the next one.
struct Reduced {
  Polygon points;
  std::vector<std::vector<cPartitionPoint>> between;
};

bool Reduce(const Polygon &outline, Reduced &out)
{
  for (const cPartitionPoint &p : outline)
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      return false;
  // Drop repeated points (also the last one repeating the first).
  Polygon distinct;
  for (const cPartitionPoint &p : outline)
    if (distinct.empty() || !SamePoint(distinct.back(), p))
      distinct.push_back(p);
  while (distinct.size() > 1 && SamePoint(distinct.front(), distinct.back()))
    distinct.pop_back();
  const size_t n = distinct.size();
  if (n < 3)
    return false;
  std::vector<bool> keep(n, true);
  size_t keptCount = n;
  // Repeatedly drop straight corners (a corner between kept neighbours).
  for (bool changed = true; changed && keptCount > 3;) {
    changed = false;
    for (size_t i = 0; i < n && keptCount > 3; ++i) {
      if (!keep[i])
        continue;
      size_t p = (i + n - 1) % n, q = (i + 1) % n;
      while (!keep[p])
        p = (p + n - 1) % n;
      while (!keep[q])
        q = (q + 1) % n;
      // Straight and going on (not turning back), so the point lies on the edge p-q.
      const cPartitionPoint &a = distinct[p], &b = distinct[i], &c = distinct[q];
      const double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
      if (Turn(a, b, c) == 0 && dot > 0) {
        keep[i] = false;
        --keptCount;
        changed = true;
      }
    }
  }
  size_t first = 0;
  while (!keep[first])
    ++first;
  out.points.clear();
  out.between.clear();
  for (size_t step = 0; step < n; ++step) {
    const size_t i = (first + step) % n;
    if (keep[i]) {
      out.points.push_back(distinct[i]);
      out.between.emplace_back();
    } else {
      out.between.back().push_back(distinct[i]);
    }
  }
  return out.points.size() >= 3 && PartitionSignedArea2(out.points) > 0;
}

// A part of reduced indices back to points, with the dropped points of its outline edges.
Polygon Expand(const Reduced &reduced, const std::vector<int> &part)
{
  const int n = int(reduced.points.size());
  Polygon out;
  for (size_t t = 0; t < part.size(); ++t) {
    const int a = part[t], b = part[(t + 1) % part.size()];
    out.push_back(reduced.points[size_t(a)]);
    if (b == (a + 1) % n)
      for (const cPartitionPoint &p : reduced.between[size_t(a)])
        out.push_back(p);
  }
  return out;
}

bool SegmentsMeet(const cPartitionPoint &a, const cPartitionPoint &b, const cPartitionPoint &c,
                  const cPartitionPoint &d)
{
  const int d1 = Turn(a, b, c), d2 = Turn(a, b, d), d3 = Turn(c, d, a), d4 = Turn(c, d, b);
  if (d1 * d2 < 0 && d3 * d4 < 0)
    return true;
  auto onSegment = [](const cPartitionPoint &p, const cPartitionPoint &q, const cPartitionPoint &r) {
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  return (d1 == 0 && onSegment(a, b, c)) || (d2 == 0 && onSegment(a, b, d)) || (d3 == 0 && onSegment(c, d, a)) ||
         (d4 == 0 && onSegment(c, d, b));
}

// Whether the segment between vertices i and j (not neighbours) runs inside the outline without
// touching its boundary elsewhere.
bool IsDiagonal(const Polygon &p, int i, int j)
{
  const int n = int(p.size());
  const cPartitionPoint &a = p[size_t(i)], &b = p[size_t(j)];
  const cPartitionPoint &prev = p[size_t((i + n - 1) % n)], &next = p[size_t((i + 1) % n)];
  // In the cone of the corner at i.
  const bool inCone = Turn(prev, a, next) > 0 ? Turn(a, b, prev) > 0 && Turn(b, a, next) > 0
                                              : !(Turn(a, b, next) >= 0 && Turn(b, a, prev) >= 0);
  if (!inCone)
    return false;
  for (int k = 0; k < n; ++k) {
    const int l = (k + 1) % n;
    if (k == i || k == j || l == i || l == j)
      continue;
    if (SegmentsMeet(a, b, p[size_t(k)], p[size_t(l)]))
      return false;
  }
  return true;
}

} // namespace

double PartitionSignedArea2(const cPartitionPolygon &polygon)
{
  double area = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const cPartitionPoint &a = polygon[i], &b = polygon[(i + 1) % polygon.size()];
    area += a.x * b.y - a.y * b.x;
  }
  return area;
}

void MakeCounterClockwise(cPartitionPolygon &polygon)
{
  if (PartitionSignedArea2(polygon) < 0)
    std::reverse(polygon.begin(), polygon.end());
}

bool OptimalConvexPartition(const cPartitionPolygon &outline, std::vector<cPartitionPolygon> &parts)
{
  Reduced reduced;
  if (outline.size() > kOptimalPartitionMaxPoints || !Reduce(outline, reduced))
    return false;
  const Polygon &p = reduced.points;
  const int n = int(p.size());
  constexpr int kNone = std::numeric_limits<int>::max();
  // Chord i-j (i < j): an outline edge (neighbours, or 0 and n-1) or a diagonal.
  std::vector<uint8_t> link(size_t(n) * size_t(n), 0);
  auto at = [n](int i, int j) { return size_t(i) * size_t(n) + size_t(j); };
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      link[at(i, j)] = (j == i + 1 || (i == 0 && j == n - 1)) ? 1 : IsDiagonal(p, i, j) ? 1 : 0;

  // For each chord: the fewest parts of the sub-outline i..j, and for the decompositions reaching
  // it, the part on the chord by the point after i (a) and the point before j (b), only the pairs
  // no other pair beats at both ends. How a pair was made is kept for the rebuild.
  struct Pair {
    int a, b;
    int k;      // the point before j in the chord's part
    int source; // index of the pair of chord i-k merged into the part, -1: the triangle i, k, j
  };
  std::vector<int> cost(size_t(n) * size_t(n), kNone);
  std::vector<std::vector<Pair>> pairs(size_t(n) * size_t(n));
  for (int i = 0; i + 1 < n; ++i)
    cost[at(i, i + 1)] = 0;

  for (int gap = 2; gap < n; ++gap) {
    for (int i = 0; i + gap < n; ++i) {
      const int j = i + gap;
      if (!link[at(i, j)])
        continue;
      int best = kNone;
      std::vector<Pair> found;
      auto offer = [&](int total, Pair pair) {
        if (total > best)
          return;
        if (total < best) {
          best = total;
          found.clear();
        }
        const cPartitionPoint &pi = p[size_t(i)], &pj = p[size_t(j)];
        // a1 at least as narrow at i: a1 turned counter-clockwise from a2; b1 at j: clockwise.
        auto noWorse = [&](const Pair &x, const Pair &y) {
          return Cross(pi, p[size_t(y.a)], p[size_t(x.a)]) >= 0 && Cross(pj, p[size_t(x.b)], p[size_t(y.b)]) >= 0;
        };
        for (const Pair &other : found)
          if (noWorse(other, pair))
            return;
        found.erase(std::remove_if(found.begin(), found.end(), [&](const Pair &o) { return noWorse(pair, o); }),
                    found.end());
        found.push_back(pair);
      };
      for (int k = i + 1; k < j; ++k) {
        if (!link[at(i, k)] || !link[at(k, j)] || cost[at(i, k)] == kNone || cost[at(k, j)] == kNone)
          continue;
        if (Turn(p[size_t(i)], p[size_t(k)], p[size_t(j)]) <= 0)
          continue;
        const int base = cost[at(i, k)] + cost[at(k, j)];
        offer(base + 1, {k, k, k, -1});
        const std::vector<Pair> &left = pairs[at(i, k)];
        for (size_t s = 0; s < left.size(); ++s) {
          const Pair &q = left[s];
          if (Turn(p[size_t(j)], p[size_t(i)], p[size_t(q.a)]) >= 0 &&
              Turn(p[size_t(q.b)], p[size_t(k)], p[size_t(j)]) >= 0)
            offer(base, {q.a, k, k, int(s)});
        }
      }
      cost[at(i, j)] = best;
      pairs[at(i, j)] = std::move(found);
    }
  }
  if (cost[at(0, n - 1)] == kNone || pairs[at(0, n - 1)].empty())
    return false;

  std::vector<std::vector<int>> built;
  std::function<void(int, int)> buildAll;
  std::function<void(int, int, int, std::vector<int> &)> buildPart = [&](int i, int j, int index,
                                                                         std::vector<int> &chain) {
    const Pair &pair = pairs[at(i, j)][size_t(index)];
    if (pair.source >= 0) {
      buildPart(i, pair.k, pair.source, chain);
    } else {
      chain.push_back(i);
      chain.push_back(pair.k);
      buildAll(i, pair.k);
    }
    chain.push_back(j);
    buildAll(pair.k, j);
  };
  buildAll = [&](int i, int j) {
    if (j == i + 1)
      return;
    std::vector<int> chain;
    buildPart(i, j, 0, chain);
    built.push_back(std::move(chain));
  };
  buildAll(0, n - 1);
  for (const std::vector<int> &part : built)
    parts.push_back(Expand(reduced, part));
  return true;
}

bool HertelMehlhornPartition(const cPartitionPolygon &outline, std::vector<cPartitionPolygon> &parts)
{
  Reduced reduced;
  if (!Reduce(outline, reduced))
    return false;
  const Polygon &p = reduced.points;
  const int n = int(p.size());

  // Ear clipping.
  std::vector<std::vector<int>> pieces;
  std::vector<int> ring(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    ring[size_t(i)] = i;
  while (ring.size() > 3) {
    const size_t m = ring.size();
    bool clipped = false;
    for (size_t t = 0; t < m && !clipped; ++t) {
      const int a = ring[(t + m - 1) % m], b = ring[t], c = ring[(t + 1) % m];
      if (Turn(p[size_t(a)], p[size_t(b)], p[size_t(c)]) <= 0)
        continue;
      bool ear = true;
      for (int other : ring) {
        if (other == a || other == b || other == c)
          continue;
        const cPartitionPoint &q = p[size_t(other)];
        if (SamePoint(q, p[size_t(a)]) || SamePoint(q, p[size_t(b)]) || SamePoint(q, p[size_t(c)]))
          continue;
        if (Turn(p[size_t(a)], p[size_t(b)], q) >= 0 && Turn(p[size_t(b)], p[size_t(c)], q) >= 0 &&
            Turn(p[size_t(c)], p[size_t(a)], q) >= 0) {
          ear = false;
          break;
        }
      }
      if (ear) {
        pieces.push_back({a, b, c});
        ring.erase(ring.begin() + std::ptrdiff_t(t));
        clipped = true;
      }
    }
    if (!clipped)
      return false;
  }
  if (Turn(p[size_t(ring[0])], p[size_t(ring[1])], p[size_t(ring[2])]) <= 0)
    return false;
  pieces.push_back(ring);

  // Removing diagonals while both ends stay convex.
  auto isOutlineEdge = [n](int u, int v) { return v == (u + 1) % n; };
  auto position = [](const std::vector<int> &piece, int value) {
    return size_t(std::find(piece.begin(), piece.end(), value) - piece.begin());
  };
  // Merges piece s with the piece across its edge e when both ends of that edge stay convex.
  auto tryMerge = [&](size_t s, size_t e) {
    const std::vector<int> &P = pieces[s];
    const int u = P[e], v = P[(e + 1) % P.size()];
    if (isOutlineEdge(u, v))
      return false;
    for (size_t r = 0; r < pieces.size(); ++r) {
      const std::vector<int> &Q = pieces[r];
      const size_t qv = position(Q, v);
      if (r == s || qv == Q.size() || Q[(qv + 1) % Q.size()] != u)
        continue;
      // P from v round to u, then Q strictly between u and v.
      std::vector<int> merged;
      for (size_t t = 0; t < P.size(); ++t)
        merged.push_back(P[(e + 1 + t) % P.size()]);
      const size_t qu = (qv + 1) % Q.size();
      for (size_t t = 1; t + 1 < Q.size(); ++t)
        merged.push_back(Q[(qu + t) % Q.size()]);
      const size_t m = merged.size();
      auto convexAt = [&](size_t t) {
        return Turn(p[size_t(merged[(t + m - 1) % m])], p[size_t(merged[t])], p[size_t(merged[(t + 1) % m])]) >= 0;
      };
      if (!convexAt(0) || !convexAt(P.size() - 1))
        return false;
      pieces[s] = std::move(merged);
      pieces.erase(pieces.begin() + std::ptrdiff_t(r));
      return true;
    }
    return false;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t s = 0; s < pieces.size() && !changed; ++s)
      for (size_t e = 0; e < pieces[s].size() && !changed; ++e)
        changed = tryMerge(s, e);
  }
  for (const std::vector<int> &piece : pieces)
    parts.push_back(Expand(reduced, piece));
  return true;
}
