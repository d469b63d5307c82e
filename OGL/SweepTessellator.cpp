// Monotone partition by a plane sweep (status in a balanced tree), then linear triangulation of
// each monotone piece. Which side of an edge is inside follows from the edge to its left in the
// status (the odd rule alternates between neighbours), so contours may come in any orientation.
// Any sign of crossing or touching contours (checked between neighbours of the status, as the
// classic test for intersections does) gives up, so the caller can use GLU.
#include "SweepTessellator.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <memory_resource>
#include <set>

namespace {

struct Pt {
  double x, y;
};

inline double Orient(const Pt &a, const Pt &b, const Pt &c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }
// a is met before b by the sweep (top to bottom, then left to right).
inline bool Before(const Pt &a, const Pt &b) { return a.y > b.y || (a.y == b.y && a.x < b.x); }

enum : uint8_t { kStart, kSplit, kEnd, kMerge, kRegular };

class cSweep {
public:
  cSweep(std::vector<Pt> points, std::vector<int32_t> prevOf, std::vector<int32_t> nextOf)
      : p(std::move(points)), prev(std::move(prevOf)), next(std::move(nextOf)), status(Less{this}, &pool)
  {
    upper.resize(p.size());
    lower.resize(p.size());
    for (size_t e = 0; e < p.size(); ++e) {
      const bool down = Before(p[e], p[size_t(next[e])]);
      upper[e] = down ? int32_t(e) : next[e];
      lower[e] = down ? next[e] : int32_t(e);
    }
  }
  bool Run(const std::vector<int32_t> &contourOf, size_t contours);
  bool Triangulate(const std::vector<int32_t> &contourOf, std::vector<int32_t> &triangles);
  std::vector<uint8_t> topIsStart; // per contour: its top vertex is a start (outer) or a split (hole)
  std::vector<uint8_t> forwardLeft; // per contour: following `next` keeps the interior on the left

private:
  struct Less {
    cSweep *s;
    bool operator()(int32_t a, int32_t b) const { return s->EdgeLess(a, b); }
  };
  using Status = std::pmr::set<int32_t, Less>; // nodes from one pool per outline

  int32_t Upper(int32_t e) const { return upper[size_t(e)]; }
  int32_t Lower(int32_t e) const { return lower[size_t(e)]; }
  double XAt(int32_t e) const
  {
    if (e == kProbe)
      return sweep.x;
    const Pt &u = p[Upper(e)], &l = p[Lower(e)];
    if (u.y == l.y)
      return std::clamp(sweep.x, u.x, l.x);
    if (sweep.y >= u.y)
      return u.x;
    if (sweep.y <= l.y)
      return l.x;
    return u.x + (sweep.y - u.y) * (l.x - u.x) / (l.y - u.y);
  }
  bool EdgeLess(int32_t a, int32_t b)
  {
    if (a == b)
      return false;
    const double xa = XAt(a), xb = XAt(b);
    if (xa != xb)
      return xa < xb;
    if (a == kProbe || b == kProbe) {
      bad = true; // a vertex on an edge: touching contours
      return a == kProbe;
    }
    if (Upper(a) == Upper(b)) {
      const double o = Orient(p[Upper(a)], p[Lower(a)], p[Lower(b)]);
      if (o != 0)
        return o > 0;
    } else if (Lower(a) == Lower(b)) {
      const double o = Orient(p[Lower(a)], p[Upper(a)], p[Upper(b)]);
      if (o != 0)
        return o < 0;
    }
    bad = true;
    return a < b;
  }

  void Insert(int32_t e)
  {
    auto [it, fresh] = status.insert(e);
    if (!fresh)
      bad = true;
    where[size_t(e)] = it;
  }
  void Remove(int32_t e) { status.erase(where[size_t(e)]); }
  // The edge left of the sweep point, or -1.
  int32_t LeftOfPoint()
  {
    auto it = status.lower_bound(kProbe);
    if (it != status.end() && XAt(*it) == sweep.x)
      bad = true;
    if (it == status.begin())
      return -1;
    return *std::prev(it);
  }
  void CheckNeighbours(int32_t e)
  {
    auto it = where[size_t(e)];
    if (it != status.begin())
      Check(*std::prev(it), e);
    if (auto after = std::next(it); after != status.end())
      Check(e, *after);
  }
  void Check(int32_t e, int32_t f);
  void Diagonal(int32_t a, int32_t b) { diagonals.push_back({a, b}); }

  static constexpr int32_t kProbe = -1;

public:
  std::vector<Pt> p;
  std::vector<int32_t> prev, next;
  bool bad = false;

private:
  Pt sweep{0, 0};
  std::vector<int32_t> upper, lower; // per edge: its endpoint met first and last by the sweep
  std::pmr::unsynchronized_pool_resource pool;
  Status status;
  std::vector<Status::iterator> where;
  std::vector<uint8_t> interiorRight, type;
  std::vector<int32_t> helper;
  std::vector<std::pair<int32_t, int32_t>> diagonals;
};

void cSweep::Check(int32_t e, int32_t f)
{
  const int32_t a0 = e, a1 = next[e], b0 = f, b1 = next[f];
  if (a0 == b1 || a1 == b0 || a0 == b0 || a1 == b1) {
    // Neighbours along a contour meet at their shared vertex only; overlapping is touching.
    const int32_t shared = (a0 == b0 || a0 == b1) ? a0 : a1;
    const int32_t oa = shared == a0 ? a1 : a0, ob = shared == b0 ? b1 : b0;
    const Pt &s = p[shared];
    if (Orient(s, p[oa], p[ob]) == 0 &&
        (p[oa].x - s.x) * (p[ob].x - s.x) + (p[oa].y - s.y) * (p[ob].y - s.y) > 0)
      bad = true;
    return;
  }
  const double o1 = Orient(p[a0], p[a1], p[b0]), o2 = Orient(p[a0], p[a1], p[b1]);
  const double o3 = Orient(p[b0], p[b1], p[a0]), o4 = Orient(p[b0], p[b1], p[a1]);
  auto sign = [](double v) { return (v > 0) - (v < 0); };
  if (sign(o1) * sign(o2) <= 0 && sign(o3) * sign(o4) <= 0) {
    if (o1 == 0 && o2 == 0) { // collinear: only overlapping ranges touch
      const bool xOverlap = std::max(std::min(p[a0].x, p[a1].x), std::min(p[b0].x, p[b1].x)) <=
                            std::min(std::max(p[a0].x, p[a1].x), std::max(p[b0].x, p[b1].x));
      const bool yOverlap = std::max(std::min(p[a0].y, p[a1].y), std::min(p[b0].y, p[b1].y)) <=
                            std::min(std::max(p[a0].y, p[a1].y), std::max(p[b0].y, p[b1].y));
      if (xOverlap && yOverlap)
        bad = true;
      return;
    }
    bad = true;
  }
}

bool cSweep::Run(const std::vector<int32_t> &contourOf, size_t contours)
{
  const size_t n = p.size();
  where.resize(n);
  interiorRight.assign(n, 0);
  type.assign(n, kRegular);
  helper.assign(n, -1);
  topIsStart.assign(contours, 1);
  forwardLeft.assign(contours, 1);
  std::vector<uint8_t> topSeen(contours, 0); // the first start or split of a contour is its top
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return Before(p[a], p[b]); });
  for (size_t i = 1; i < n; ++i)
    if (p[order[i]].x == p[order[i - 1]].x && p[order[i]].y == p[order[i - 1]].y)
      return false; // repeated points: contours touch
  auto isMerge = [&](int32_t v) { return v >= 0 && type[size_t(v)] == kMerge; };

  for (int32_t v : order) {
    sweep = p[v];
    const int32_t ePrev = prev[v], eNext = v; // edge i runs from i to next[i]
    const bool prevAbove = Before(p[prev[v]], p[v]), nextAbove = Before(p[next[v]], p[v]);
    if (!prevAbove && !nextAbove) { // both edges go down: start or split
      const double o = Orient(p[v], p[next[v]], p[prev[v]]);
      if (o == 0)
        return false;
      const int32_t left = o > 0 ? eNext : ePrev, right = o > 0 ? ePrev : eNext;
      const int32_t l = LeftOfPoint();
      const bool insideLeft = l >= 0 && interiorRight[size_t(l)];
      const int32_t contour = contourOf[size_t(v)];
      const bool top = !topSeen[size_t(contour)];
      topSeen[size_t(contour)] = 1;
      if (!insideLeft) {
        type[size_t(v)] = kStart;
        interiorRight[size_t(left)] = 1;
        interiorRight[size_t(right)] = 0;
        helper[size_t(left)] = v;
        if (top) {
          topIsStart[size_t(contour)] = 1;
          forwardLeft[size_t(contour)] = left == eNext;
        }
      } else {
        type[size_t(v)] = kSplit;
        Diagonal(v, helper[size_t(l)]);
        helper[size_t(l)] = v;
        interiorRight[size_t(left)] = 0;
        interiorRight[size_t(right)] = 1;
        helper[size_t(right)] = v;
        if (top) {
          topIsStart[size_t(contour)] = 0;
          forwardLeft[size_t(contour)] = right == eNext;
        }
      }
      Insert(left);
      Insert(right);
      CheckNeighbours(left);
      CheckNeighbours(right);
    } else if (prevAbove && nextAbove) { // both end here: end or merge
      const auto ip = where[size_t(ePrev)], in = where[size_t(eNext)];
      int32_t left, right;
      if (std::next(ip) == in) {
        left = ePrev;
        right = eNext;
      } else if (std::next(in) == ip) {
        left = eNext;
        right = ePrev;
      } else {
        return false; // something lies between them: crossing
      }
      auto gapLeft = where[size_t(left)];
      const bool hasLeft = gapLeft != status.begin();
      const int32_t leftNeighbour = hasLeft ? *std::prev(gapLeft) : -1;
      const auto after = std::next(where[size_t(right)]);
      const int32_t rightNeighbour = after != status.end() ? *after : -1;
      if (interiorRight[size_t(left)]) {
        type[size_t(v)] = kEnd;
        if (isMerge(helper[size_t(left)]))
          Diagonal(v, helper[size_t(left)]);
        Remove(left);
        Remove(right);
      } else {
        type[size_t(v)] = kMerge;
        if (isMerge(helper[size_t(right)]))
          Diagonal(v, helper[size_t(right)]);
        Remove(left);
        Remove(right);
        const int32_t l = LeftOfPoint();
        if (l < 0 || !interiorRight[size_t(l)])
          return false;
        if (isMerge(helper[size_t(l)]))
          Diagonal(v, helper[size_t(l)]);
        helper[size_t(l)] = v;
      }
      if (leftNeighbour >= 0 && rightNeighbour >= 0)
        Check(leftNeighbour, rightNeighbour);
    } else { // regular
      const int32_t up = prevAbove ? ePrev : eNext, down = prevAbove ? eNext : ePrev;
      if (interiorRight[size_t(up)]) {
        if (isMerge(helper[size_t(up)]))
          Diagonal(v, helper[size_t(up)]);
        Remove(up);
        interiorRight[size_t(down)] = 1;
        helper[size_t(down)] = v;
        Insert(down);
      } else {
        Remove(up);
        const int32_t l = LeftOfPoint();
        if (l < 0 || !interiorRight[size_t(l)])
          return false;
        if (isMerge(helper[size_t(l)]))
          Diagonal(v, helper[size_t(l)]);
        helper[size_t(l)] = v;
        interiorRight[size_t(down)] = 0;
        Insert(down);
      }
      CheckNeighbours(down);
    }
    if (bad)
      return false;
  }
  return !bad && status.empty();
}

// ---- pieces and their triangles ------------------------------------------------------------------

bool cSweep::Triangulate(const std::vector<int32_t> &contourOf, std::vector<int32_t> &triangles)
{
  const size_t n = p.size();
  // Loops of nodes with the interior on their left; a diagonal splits a loop or joins two.
  std::vector<int32_t> vertexOf(n), nodeNext(n), nodePrev(n), sameVertex(n, -1);
  for (size_t v = 0; v < n; ++v) {
    vertexOf[v] = int32_t(v);
    const bool forward = forwardLeft[size_t(contourOf[v])];
    nodeNext[v] = forward ? next[v] : prev[v];
    nodePrev[v] = forward ? prev[v] : next[v];
  }
  auto newNode = [&](int32_t like) {
    const int32_t id = int32_t(vertexOf.size());
    vertexOf.push_back(vertexOf[size_t(like)]);
    nodeNext.push_back(-1);
    nodePrev.push_back(-1);
    sameVertex.push_back(sameVertex[size_t(vertexOf[size_t(like)])]);
    sameVertex[size_t(vertexOf[size_t(like)])] = id;
    return id;
  };
  // The node of vertex v whose interior corner holds the direction towards w.
  auto cornerTowards = [&](int32_t v, int32_t w) -> int32_t {
    const Pt &pv = p[size_t(v)], &pw = p[size_t(w)];
    for (int32_t node = v; node >= 0; node = sameVertex[size_t(node)]) {
      const Pt &a = p[size_t(vertexOf[size_t(nodePrev[size_t(node)])])];
      const Pt &b = p[size_t(vertexOf[size_t(nodeNext[size_t(node)])])];
      const bool l1 = Orient(a, pv, pw) > 0, l2 = Orient(pv, b, pw) > 0;
      if (Orient(a, pv, b) >= 0 ? (l1 && l2) : (l1 || l2))
        return node;
    }
    return -1;
  };
  for (auto [a, b] : diagonals) {
    const int32_t na = cornerTowards(a, b), nb = cornerTowards(b, a);
    if (na < 0 || nb < 0)
      return false;
    const int32_t a2 = newNode(na), b2 = newNode(nb);
    const int32_t an = nodeNext[size_t(na)], bp = nodePrev[size_t(nb)];
    nodeNext[size_t(na)] = nb;
    nodePrev[size_t(nb)] = na;
    nodeNext[size_t(a2)] = an;
    nodePrev[size_t(an)] = a2;
    nodeNext[size_t(b2)] = a2;
    nodePrev[size_t(a2)] = b2;
    nodeNext[size_t(bp)] = b2;
    nodePrev[size_t(b2)] = bp;
  }

  // Each loop is a monotone piece: merge its two chains by sweep order and triangulate with a stack.
  std::vector<uint8_t> seen(vertexOf.size(), 0);
  std::vector<int32_t> loop, merged, stack;
  std::vector<uint8_t> onLeft;
  auto P = [&](int32_t node) -> const Pt & { return p[size_t(vertexOf[size_t(node)])]; };
  auto emit = [&](int32_t a, int32_t b, int32_t c) {
    if (Orient(P(a), P(b), P(c)) < 0)
      std::swap(b, c);
    triangles.insert(triangles.end(), {vertexOf[size_t(a)], vertexOf[size_t(b)], vertexOf[size_t(c)]});
  };
  for (size_t start = 0; start < vertexOf.size(); ++start) {
    if (seen[start])
      continue;
    loop.clear();
    int32_t top = int32_t(start), guard = 0;
    for (int32_t node = int32_t(start);;) {
      if (seen[size_t(node)] || ++guard > int32_t(vertexOf.size()))
        return false;
      seen[size_t(node)] = 1;
      loop.push_back(node);
      if (Before(P(node), P(top)))
        top = node;
      node = nodeNext[size_t(node)];
      if (node == int32_t(start))
        break;
    }
    if (loop.size() < 3)
      return false;
    // Left chain: from the top along `next` (interior on the left) down to the bottom.
    merged.clear();
    onLeft.clear();
    int32_t l = top, r = nodePrev[size_t(top)];
    merged.push_back(top);
    onLeft.push_back(1);
    l = nodeNext[size_t(top)];
    while (merged.size() < loop.size()) {
      if (Before(P(l), P(r))) {
        merged.push_back(l);
        onLeft.push_back(1);
        l = nodeNext[size_t(l)];
      } else {
        merged.push_back(r);
        onLeft.push_back(0);
        r = nodePrev[size_t(r)];
      }
    }
    // The bottom belongs to both chains.
    const size_t k = merged.size();
    stack.assign({0, 1});
    for (size_t j = 2; j + 1 < k; ++j) {
      if (onLeft[j] != onLeft[size_t(stack.back())]) {
        for (size_t i = 0; i + 1 < stack.size(); ++i)
          emit(merged[j], merged[size_t(stack[i])], merged[size_t(stack[i + 1])]);
        stack.assign({int32_t(j - 1), int32_t(j)});
      } else {
        int32_t last = stack.back();
        stack.pop_back();
        while (!stack.empty()) {
          const Pt &u = P(merged[j]), &m = P(merged[size_t(last)]), &t = P(merged[size_t(stack.back())]);
          const double o = onLeft[j] ? Orient(t, m, u) : Orient(u, m, t);
          if (o <= 0)
            break;
          emit(merged[j], merged[size_t(last)], merged[size_t(stack.back())]);
          last = stack.back();
          stack.pop_back();
        }
        stack.push_back(last);
        stack.push_back(int32_t(j));
      }
    }
    for (size_t i = 0; i + 1 < stack.size(); ++i)
      emit(merged[k - 1], merged[size_t(stack[i])], merged[size_t(stack[i + 1])]);
  }
  return true;
}

} // namespace

bool SweepTessellate(const std::vector<double> &points, const std::vector<int32_t> &contourEnds,
                     std::vector<int32_t> &triangles)
{
  triangles.clear();
  const size_t n = points.size() / 3;
  if (n < 3 || contourEnds.empty() || size_t(contourEnds.back()) != n)
    return false;
  // The plane: Newell's normal over every contour, dropping its largest axis (as GLU projects).
  double normal[3] = {0, 0, 0};
  std::vector<int32_t> prev(n), next(n), contourOf(n);
  int32_t begin = 0;
  for (size_t c = 0; c < contourEnds.size(); ++c) {
    const int32_t end = contourEnds[c];
    if (end - begin < 3)
      return false;
    for (int32_t i = begin; i < end; ++i) {
      const int32_t j = i + 1 < end ? i + 1 : begin;
      next[size_t(i)] = j;
      prev[size_t(j)] = i;
      contourOf[size_t(i)] = int32_t(c);
      const double *a = &points[3 * size_t(i)], *b = &points[3 * size_t(j)];
      normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
      normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
      normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    begin = end;
  }
  int axis = 2;
  if (std::fabs(normal[0]) > std::fabs(normal[axis]))
    axis = 0;
  if (std::fabs(normal[1]) > std::fabs(normal[axis]))
    axis = 1;
  const int si = (axis + 1) % 3, ti = (axis + 2) % 3;
  std::vector<Pt> p(n);
  for (size_t i = 0; i < n; ++i) {
    p[i] = {points[3 * i + size_t(si)], points[3 * i + size_t(ti)]};
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y))
      return false;
  }
  // Signed areas per contour; the plane is turned so that the outline's total is positive.
  std::vector<double> area(contourEnds.size(), 0);
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    const Pt &a = p[i], &b = p[size_t(next[i])];
    area[size_t(contourOf[i])] += 0.5 * (a.x * b.y - b.x * a.y);
  }
  for (double a : area)
    total += a;
  if (total == 0 || !std::isfinite(total))
    return false;
  if (total < 0)
    for (Pt &q : p)
      q.y = -q.y;

  cSweep sweep(std::move(p), std::move(prev), std::move(next));
  if (!sweep.Run(contourOf, contourEnds.size()) || !sweep.Triangulate(contourOf, triangles)) {
    triangles.clear();
    return false;
  }
  // The check: outer contours add their area, holes take theirs away.
  double expected = 0, magnitude = 0;
  for (size_t c = 0; c < area.size(); ++c) {
    expected += (sweep.topIsStart[c] ? 1 : -1) * std::fabs(area[c]);
    magnitude += std::fabs(area[c]);
  }
  double covered = 0;
  for (size_t i = 0; i < triangles.size(); i += 3) {
    const Pt &a = sweep.p[size_t(triangles[i])], &b = sweep.p[size_t(triangles[i + 1])],
             &c = sweep.p[size_t(triangles[i + 2])];
    covered += 0.5 * Orient(a, b, c);
  }
  if (!(std::fabs(covered - expected) <= 1e-9 * magnitude)) {
    triangles.clear();
    return false;
  }
  return true;
}
