// Welding of points within a tolerance through a hash grid.
#include "PointWeld.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Cell numbers are kept within ±2^30: points farther out share the outermost cells, which only
// makes their queries slower.
constexpr double kCellLimit = 1073741824.0;

// Slot counts below which the table grows fourfold (2 MB of slots).
constexpr size_t kQuadrupleBelow = size_t(1) << 18;
// Slot counts up to which Clear keeps the table's memory.
constexpr size_t kKeptSlots = size_t(1) << 20;

uint64_t Mix(uint64_t h)
{
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Where a cell's slot is and which bit marks it: the slots take the low bits, the bit table the
// high ones. Neither decides an answer (a cell's entries are found wherever its slot lies).
template <int D> uint64_t HashCell(const int32_t cell[D])
{
  constexpr uint64_t kFactors[3] = {0x9e3779b97f4a7c15ULL, 0xc2b2ae3d27d4eb4fULL, 0x165667b19e3779f9ULL};
  uint64_t h = 0;
  for (int i = 0; i < D; ++i)
    h += (uint64_t(uint32_t(cell[i])) + uint64_t(i + 1)) * kFactors[i];
  return Mix(h);
}

} // namespace

template <int D> cPointWeld<D>::cPointWeld(float tolerance) : tolerance(tolerance), cellSize(4 * tolerance)
{
  Clear();
}

template <int D> void cPointWeld<D>::Clear(bool keepRoom)
{
  if (!keepRoom) {
    points.clear();
    next.clear();
    slots.assign(64, Slot{0, -1});
  } else if (slots.empty() || slots.size() > kKeptSlots) {
    std::vector<Slot>(64, Slot{0, -1}).swap(slots);
    std::vector<float>().swap(points);
    std::vector<int32_t>().swap(next);
    std::vector<uint64_t>().swap(filter);
  } else {
    std::fill(slots.begin(), slots.end(), Slot{0, -1});
    points.clear();
    next.clear();
  }
  slotShift = 32 - std::countr_zero(slots.size());
  usedSlots = 0;
  filter.assign(slots.size() * 8 / 64, 0);
  filterMask = static_cast<uint32_t>(slots.size() * 8 - 1);
  for (int32_t &index : recentIndex)
    index = -1;
  for (auto &axis : recentPoint)
    for (float &v : axis)
      v = 0;
}

template <int D> int32_t cPointWeld<D>::CellIndex(float value) const
{
  // floor, then clamped (the points are finite); without a call to floor.
  const double q = double(value) / cellSize;
  if (q >= kCellLimit)
    return static_cast<int32_t>(kCellLimit);
  if (q <= -kCellLimit)
    return static_cast<int32_t>(-kCellLimit);
  const int32_t t = static_cast<int32_t>(q);
  return double(t) > q ? t - 1 : t;
}

template <int D> bool cPointWeld<D>::IsCell(const Slot &slot, const int32_t cell[D]) const
{
  const float *p = Point(slot.head);
  for (int i = 0; i < D; ++i)
    if (CellIndex(p[i]) != cell[i])
      return false;
  return true;
}

template <int D> typename cPointWeld<D>::Slot &cPointWeld<D>::FindSlot(uint32_t tag, const int32_t cell[D])
{
  const size_t mask = slots.size() - 1;
  for (size_t i = Home(tag);; i = (i + 1) & mask) {
    Slot &slot = slots[i];
    if (slot.head < 0 || (slot.tag == tag && IsCell(slot, cell)))
      return slot;
  }
}

template <int D> void cPointWeld<D>::Grow()
{
  // Four times as many slots while the table is small (fewer passes over it while it fills),
  // twice as many once it is large.
  const int steps = slots.size() < kQuadrupleBelow ? 2 : 1;
  std::vector<Slot> old(slots.size() << steps, Slot{0, -1});
  old.swap(slots);
  slotShift -= steps;
  filter.assign(slots.size() * 8 / 64, 0);
  filterMask = static_cast<uint32_t>(slots.size() * 8 - 1);
  // Every cell is in the table once: a moved slot takes the first empty slot from its home.
  // In the old order, each new slot fetched from memory a few cells ahead of its insertion.
  constexpr size_t kAhead = 8;
  const size_t mask = slots.size() - 1;
  for (size_t i = 0; i < old.size(); ++i) {
    if (i + kAhead < old.size() && old[i + kAhead].head >= 0)
      __builtin_prefetch(&slots[Home(old[i + kAhead].tag)]);
    if (old[i].head < 0)
      continue;
    size_t at = Home(old[i].tag);
    while (slots[at].head >= 0)
      at = (at + 1) & mask;
    slots[at] = old[i];
    Mark(old[i].tag);
  }
}

template <int D> size_t cPointWeld<D>::RecentSlot(const float point[D])
{
  uint32_t bits[D];
  std::memcpy(bits, point, sizeof bits);
  uint64_t h = bits[0] * 0x9e3779b97f4a7c15ULL;
  for (int i = 1; i < D; ++i)
    h = (h ^ (h >> 29) ^ bits[i]) * 0xc2b2ae3d27d4eb4fULL;
  return size_t(h >> (64 - kRecentBits));
}

template <int D> int32_t cPointWeld<D>::FindOrAdd(const float point[D])
{
  const size_t k = RecentSlot(point);
  bool same = recentIndex[k] >= 0;
  for (int i = 0; i < D; ++i)
    same &= std::bit_cast<uint32_t>(recentPoint[i][k]) == std::bit_cast<uint32_t>(point[i]);
  if (same)
    return recentIndex[k];
  const int32_t answer = Search(point);
  for (int i = 0; i < D; ++i)
    recentPoint[i][k] = point[i];
  recentIndex[k] = answer;
  return answer;
}

template <int D> void cPointWeld<D>::Prefetch(const float point[D]) const
{
  const size_t k = RecentSlot(point);
  bool same = recentIndex[k] >= 0;
  for (int i = 0; i < D; ++i)
    same &= std::bit_cast<uint32_t>(recentPoint[i][k]) == std::bit_cast<uint32_t>(point[i]);
  if (same)
    return;
  int32_t own[D];
  for (int i = 0; i < D; ++i)
    own[i] = CellIndex(point[i]);
  const uint32_t tag = static_cast<uint32_t>(HashCell<D>(own) >> 32);
  __builtin_prefetch(&slots[Home(tag)]);
  __builtin_prefetch(&filter[(tag & filterMask) >> 6]);
}

// A new entry may be the first match of a kept point: the grid answers that point again.
template <int D> void cPointWeld<D>::ForgetRecentNear(const float point[D])
{
  for (int k = 0; k < kRecent; ++k) {
    bool near = true;
    for (int i = 0; i < D; ++i)
      near &= std::fabs(point[i] - recentPoint[i][k]) <= tolerance;
    recentIndex[k] = near ? -1 : recentIndex[k];
  }
}

template <int D> int32_t cPointWeld<D>::Search(const float point[D])
{
  // The point's own cell holds the match in nearly every case (equal points); then the
  // neighbours that the tolerance reaches into (a cell is wider than twice the tolerance, so
  // at most one neighbour per axis), in the order of `combo`. Their slots are fetched from
  // memory all at once before the first is looked at: for a new point every one of them is
  // looked at, and each is a cache miss in a large table. A cell the bit table does not mark is
  // empty and passed over; the own cell's slot is fetched anyway (a new entry goes there).
  int32_t own[D], lo[D], hi[D];
  for (int i = 0; i < D; ++i) {
    own[i] = CellIndex(point[i]);
    lo[i] = CellIndex(point[i] - tolerance);
    hi[i] = CellIndex(point[i] + tolerance);
  }
  constexpr int kCombos = 1 << D;
  int32_t cells[kCombos][D];
  uint32_t tags[kCombos];
  bool present[kCombos];
  int count = 0;
  for (int combo = 0; combo < kCombos; ++combo) {
    bool valid = true;
    for (int i = 0; i < D && valid; ++i) {
      if (combo & (1 << i)) {
        const int32_t other = lo[i] != own[i] ? lo[i] : hi[i];
        valid = other != own[i];
        cells[count][i] = other;
      } else {
        cells[count][i] = own[i];
      }
    }
    if (!valid)
      continue;
    tags[count] = static_cast<uint32_t>(HashCell<D>(cells[count]) >> 32);
    present[count] = MayHold(tags[count]);
    if (present[count] || count == 0)
      __builtin_prefetch(&slots[Home(tags[count])]);
    ++count;
  }
  auto match = [&](int32_t entry) {
    const float *q = Point(entry);
    for (int i = 0; i < D; ++i)
      if (!(std::fabs(q[i] - point[i]) <= tolerance))
        return false;
    return true;
  };
  for (int c = 0; c < count; ++c) {
    if (!present[c])
      continue;
    const Slot &slot = FindSlot(tags[c], cells[c]);
    for (int32_t e = slot.head; e >= 0; e = next[e])
      if (match(e))
        return e;
  }
  ForgetRecentNear(point);
  const int32_t index = Size();
  points.insert(points.end(), point, point + D);
  Slot &slot = FindSlot(tags[0], own);
  if (slot.head < 0) {
    slot.tag = tags[0];
    ++usedSlots;
    Mark(tags[0]);
  }
  next.push_back(slot.head);
  slot.head = index;
  if (usedSlots * 2 > slots.size())
    Grow();
  return index;
}

template class cPointWeld<2>;
template class cPointWeld<3>;
