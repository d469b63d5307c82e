#include "ContactMove.h"

#include "MessageBox.h"
#include "ProgramSettings.h"
#include "TraceOutput.h"
#include "cAtom.h"
#include "cAtomList.h"
#include "cGlTrapTriangle.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <exception>
#include <set>
#include <utility>

namespace {

constexpr double kTiny = 1.0 / 8388608.0; // 2^-23
[[maybe_unused]] constexpr float kNone = 1e32f;
// Integer coordinates stay well inside the range the clipper computes with exactly.
constexpr double kIntegerLimit = 1e15;

int64_t SteadyMilliseconds()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double PlaneX(const cContactTriangle &t, double y, double z) { return -(t.n[1] * y + t.n[2] * z + t.d) / t.n[0]; }

ClipperLib::Path Projected(const cContactTriangle &t, double scale)
{
  ClipperLib::Path path;
  for (const auto &v : t.p)
    path.emplace_back(ClipperLib::cInt(std::trunc(double(v[2]) * scale)), ClipperLib::cInt(std::trunc(double(v[1]) * scale)));
  return path;
}

// A key whose unsigned order is the order of the float `v` (not a number: none here), -0 and +0 alike.
uint32_t OrderKey(float v)
{
  if (v == 0)
    v = 0; // -0 sorts as +0
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

// The positions 0 .. keys.size() - 1 ordered by their keys, equal keys in the order of their
// positions: a radix sort of the keys' bytes, the lowest first (each pass keeps the order of the
// one before), which answers as a stable sort, in four linear passes.
std::vector<uint32_t> OrderedByKey(const std::vector<uint32_t> &keys)
{
  const size_t n = keys.size();
  std::vector<uint64_t> items(n), other(n);
  for (size_t i = 0; i < n; ++i)
    items[i] = uint64_t(keys[i]) << 32 | uint32_t(i);
  for (int shift = 32; shift < 64; shift += 8) {
    size_t at[257] = {};
    for (const uint64_t item : items)
      ++at[((item >> shift) & 0xFF) + 1];
    if (std::find(at + 1, at + 257, n) != at + 257)
      continue; // one byte for all: the order stays
    for (int b = 0; b < 256; ++b)
      at[b + 1] += at[b];
    for (const uint64_t item : items)
      other[at[(item >> shift) & 0xFF]++] = item;
    items.swap(other);
  }
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i)
    order[i] = uint32_t(items[i]);
  return order;
}

void Tell(const char *text) { mdlt::ShowMessageBox(text, "", mdlt::MB_OK | mdlt::MB_ICONEXCLAMATION); }

} // namespace

bool MakeContactTriangle(const float a[3], const float b[3], const float c[3], double scale, cContactTriangle &out)
{
  const float *v[3] = {a, b, c};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(v[i][k]) || std::fabs(double(v[i][k]) * scale) > kIntegerLimit)
        return false;
      out.p[i][k] = v[i][k];
    }
  const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
  const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(length > kTiny) || std::fabs(n[0] / length) < 5e-4)
    return false;
  for (int k = 0; k < 3; ++k)
    out.n[k] = float(n[k] / length);
  out.d = -(out.n[0] * a[0] + out.n[1] * a[1] + out.n[2] * a[2]);
  for (int k = 0; k < 3; ++k) {
    out.lo[k] = std::min({a[k], b[k], c[k]});
    out.hi[k] = std::max({a[k], b[k], c[k]});
  }
  return true;
}

float TriangleContactGap(const cContactTriangle &moving, const cContactTriangle &obstacle, float best, double scale)
{
  ClipperLib::Paths overlap;
  try {
    ClipperLib::Clipper clipper;
    clipper.AddPath(Projected(moving, scale), ClipperLib::ptSubject, true);
    clipper.AddPath(Projected(obstacle, scale), ClipperLib::ptClip, true);
    clipper.Execute(ClipperLib::ctIntersection, overlap, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  } catch (const std::exception &e) {
    // The coordinates were checked against the clipper's range; a pair it refuses anyway is skipped.
    TracePrintf("contact move: a triangle pair skipped (%s)\n", e.what());
    return best;
  }
  for (const ClipperLib::Path &path : overlap)
    for (const ClipperLib::IntPoint &q : path) {
      const double z = double(q.X) / scale, y = double(q.Y) / scale;
      // A gap of 0 between a front face of the selection and a back face of an obstacle is a
      // contact already made, which moves nothing (taken for none, the obstacle's far face was the
      // next one, and the move went into the wall). A back face touching an obstacle behind it
      // does not hold the move.
      const double gap = PlaneX(obstacle, y, z) - PlaneX(moving, y, z);
      const bool touching = gap == 0 && moving.n[0] > 0 && obstacle.n[0] < 0;
      if ((gap > 0 || touching) && gap < best)
        best = float(gap);
    }
  return best;
}

namespace {

// The obstacles in a grid across the move (y, z): each cell lists the obstacles whose box covers
// it, nearest first along the move, so that a moving triangle meets only the obstacles in front of
// it and stops at the first one beyond the best gap.
class cObstacleGrid {
public:
  explicit cObstacleGrid(const std::vector<cContactTriangle> &obstacles) : obstacles(obstacles)
  {
    lo[0] = lo[1] = 1e30f, hi[0] = hi[1] = -1e30f;
    for (const cContactTriangle &w : obstacles)
      for (int k = 0; k < 2; ++k) {
        lo[k] = std::min(lo[k], w.lo[k + 1]);
        hi[k] = std::max(hi[k], w.hi[k + 1]);
      }
    side = std::clamp(int(std::sqrt(double(obstacles.size()) / 4)), 1, 256);
    for (int k = 0; k < 2; ++k)
      scale[k] = hi[k] > lo[k] ? double(side) / (double(hi[k]) - lo[k]) : 0.0;
    // The cells' lists one after the other in `entries`, cell c from starts[c] to starts[c + 1]:
    // counted first, then filled in the obstacles' order.
    starts.assign(size_t(side) * side + 1, 0);
    auto eachCell = [&](uint32_t i, auto &&use) {
      int a[2], b[2];
      Range(obstacles[i].lo[1], obstacles[i].hi[1], obstacles[i].lo[2], obstacles[i].hi[2], a, b);
      for (int y = a[0]; y <= b[0]; ++y)
        for (int z = a[1]; z <= b[1]; ++z)
          use(size_t(y) * side + z);
    };
    for (uint32_t i = 0; i < obstacles.size(); ++i)
      eachCell(i, [&](size_t cell) { ++starts[cell + 1]; });
    for (size_t c = 1; c < starts.size(); ++c)
      starts[c] += starts[c - 1];
    entries.resize(starts.back());
    std::vector<uint32_t> filled(starts.begin(), starts.end() - 1);
    for (uint32_t i = 0; i < obstacles.size(); ++i)
      eachCell(i, [&](size_t cell) { entries[filled[cell]++] = i; });
    stamps.assign(obstacles.size(), 0);
  }

  // Runs `visit` on each obstacle whose cell the box [y0, y1] x [z0, z1] covers, once each, in
  // nearest-first order per cell while `go_on`(obstacle) holds.
  template <class GoOn, class Visit> void Each(float y0, float y1, float z0, float z1, GoOn &&goOn, Visit &&visit)
  {
    ++stamp;
    int a[2], b[2];
    Range(y0, y1, z0, z1, a, b);
    for (int y = a[0]; y <= b[0]; ++y)
      for (int z = a[1]; z <= b[1]; ++z)
        for (uint32_t k = starts[size_t(y) * side + z], end = starts[size_t(y) * side + z + 1]; k < end; ++k) {
          const uint32_t i = entries[k];
          if (!goOn(obstacles[i]))
            break;
          if (stamps[i] != stamp) {
            stamps[i] = stamp;
            visit(obstacles[i]);
          }
        }
  }

private:
  int Cell(float v, int k) const
  {
    const double at = (double(v) - lo[k]) * scale[k];
    return at <= 0 ? 0 : at >= side - 1 ? side - 1 : int(at);
  }
  void Range(float y0, float y1, float z0, float z1, int a[2], int b[2]) const
  {
    a[0] = Cell(y0, 0), b[0] = Cell(y1, 0), a[1] = Cell(z0, 1), b[1] = Cell(z1, 1);
  }

  const std::vector<cContactTriangle> &obstacles;
  float lo[2], hi[2];
  double scale[2];
  int side = 1;
  std::vector<uint32_t> starts, entries;
  std::vector<uint32_t> stamps;
  uint32_t stamp = 0;
};

} // namespace

cContactSearch SearchContact(const std::vector<cContactTriangle> &moving, std::vector<cContactTriangle> obstacles,
                             double scale, const cContactClock &clock, int64_t limitMs)
{
  cContactSearch search;
  // Obstacles by their smallest x: the farther ones are left once a nearer contact is known.
  {
    // Ordered by key and moved once: the triangles are large to swap.
    std::vector<uint32_t> keys(obstacles.size());
    for (size_t i = 0; i < obstacles.size(); ++i)
      keys[i] = OrderKey(obstacles[i].lo[0]);
    const std::vector<uint32_t> byKey = OrderedByKey(keys);
    std::vector<cContactTriangle> sorted;
    sorted.reserve(obstacles.size());
    for (const uint32_t i : byKey)
      sorted.push_back(obstacles[i]);
    obstacles = std::move(sorted);
  }
  cObstacleGrid grid(obstacles);
  // The front of the selection first (the largest x first, equal ones in their order): a near
  // contact is known early and bounds the rest.
  std::vector<uint32_t> keys(moving.size());
  for (size_t i = 0; i < moving.size(); ++i)
    keys[i] = ~OrderKey(moving[i].hi[0]);
  const std::vector<uint32_t> order = OrderedByKey(keys);
  const int64_t start = clock();
  int64_t interval = 1000, counter = 0;
  const float nearest = obstacles.empty() ? 0.0f : obstacles.front().lo[0]; // the least x of them all
  for (const uint32_t m : order) {
    const cContactTriangle &c = moving[m];
    // No obstacle lies nearer ahead of this one than the best gap, nor of any after it (their
    // fronts lie farther back): what each cell would refuse first, refused for all at once.
    if (!(nearest - c.hi[0] < search.best))
      break;
    grid.Each(
        c.lo[1], c.hi[1], c.lo[2], c.hi[2], [&](const cContactTriangle &w) { return w.lo[0] - c.hi[0] < search.best; },
        [&](const cContactTriangle &w) {
          if (w.lo[0] - c.hi[0] < search.best && w.hi[0] >= c.lo[0] && w.lo[1] < c.hi[1] && w.hi[1] > c.lo[1] &&
              w.lo[2] < c.hi[2] && w.hi[2] > c.lo[2])
            search.best = TriangleContactGap(c, w, search.best, scale);
        });
    if (++counter > interval) {
      const int64_t elapsed = clock() - start;
      if (elapsed > limitMs) {
        search.aborted = true;
        break;
      }
      counter = 0;
      if (elapsed < 200)
        interval *= 2;
    }
  }
  return search;
}

cCollide1::cCollide1(cAtomList &list, const cVector3D &move) : move(move), clock(SteadyMilliseconds), list(list)
{
  Matrix3DFromDirectionX(frame, move);
}

cCollide1::~cCollide1() { EndCapture(); }

void cCollide1::EndCapture()
{
  if (!capturing)
    return;
  CurrentTrap->PopMatrix();
  RestoreDrawModeState(saved);
  capturing = false;
}

bool cCollide1::Run()
{
  const cVector3D given = move;
  move = {0, 0, 0};
  const double scale = ProgramSettings().units == 2 ? 1e4 : 1e5;

  // Boxes in the move frame: the selection's, and the elements ahead that overlap it across the move.
  cBoundBox3D selection;
  for (cAtom *e = list.First(); e; e = e->next)
    if (e->selectionNumber != 0)
      e->ExtentPoints(&frame, selection);
  if (selection.empty)
    return false;
  std::set<cAtom *> candidates;
  for (cAtom *e = list.First(); e; e = e->next) {
    if (e->selectionNumber != 0)
      continue;
    cBoundBox3D box;
    e->ExtentPoints(&frame, box);
    if (!box.empty && box.minY < selection.maxY && box.maxY > selection.minY && box.minZ < selection.maxZ &&
        box.maxZ > selection.minZ && box.maxX > selection.maxX)
      candidates.insert(e);
  }
  if (candidates.empty())
    return false;

  saved = SaveDrawModeState();
  if (!SetDrawMode(11))
    return false;
  capturing = true;
  cGlTrapCall *trap = CurrentTrap;
  trap->PushMatrix();
  trap->LoadMatrix(frame.m);
  std::vector<cContactTriangle> moving, obstacles;
  CapturedTriangle *seen = nullptr;
  for (cAtom *e = list.First(); e; e = e->next) {
    const bool selected = e->selectionNumber != 0;
    if (!selected && !candidates.count(e))
      continue;
    e->Draw(0);
    CapturedTriangle *head = trap->TakeTriangles();
    size_t count = 0;
    for (CapturedTriangle *t = head; t && t != seen; t = t->next)
      ++count;
    std::vector<cContactTriangle> &into = selected ? moving : obstacles;
    into.reserve(into.size() + count);
    for (CapturedTriangle *t = head; t && t != seen; t = t->next) {
      cContactTriangle triangle;
      if (MakeContactTriangle(t->p[0], t->p[1], t->p[2], scale, triangle))
        into.push_back(triangle);
    }
    seen = head;
  }
  const uint64_t dropped = TriangleTrap().DroppedTriangles();
  EndCapture();
  if (dropped > 0) {
    // With triangles missing the selection could pass through an obstacle: better not to move.
    incomplete = true;
    Tell("Contact move: the elements have too many triangles to be measured; nothing was moved.");
    return false;
  }
  if (moving.empty() || obstacles.empty())
    return false;
  const cContactSearch search = SearchContact(moving, std::move(obstacles), scale, clock);
  if (search.aborted) {
    aborted = true;
    Tell("Aborted : Too complex calculation.");
  }
  if (search.best >= 1e30f)
    return false;
  const double length = given.Length();
  if (!(length > 0))
    return false;
  const double k = search.best / length;
  move = {float(given.x * k), float(given.y * k), float(given.z * k)};
  return true;
}

bool ContactMoveSelection(cAtomList &list, const cVector3D &move, cVector3D &result)
{
  cCollide1 collide(list, move);
  const bool found = collide.Run();
  result = collide.move;
  return found;
}
