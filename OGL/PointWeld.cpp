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

// Where a block's slot is and which bit marks it: the slots take the low bits, the bit table the
// high ones. Neither decides an answer (a block's entries are found wherever its slot lies).
// A block's hash is Mix of the sum of one term an axis: the neighbour blocks of a point differ from
// its own by the terms of the axes where they step aside.
uint64_t HashTerm(int axis, int32_t block)
{
  constexpr uint64_t kFactors[3] = {0x9e3779b97f4a7c15ULL, 0xc2b2ae3d27d4eb4fULL, 0x165667b19e3779f9ULL};
  return (uint64_t(uint32_t(block)) + uint64_t(axis + 1)) * kFactors[axis];
}

} // namespace

template <int D>
cPointWeld<D>::cPointWeld(float tolerance)
    : tolerance(tolerance), cellSize(4 * tolerance), inverseCell(1.0 / double(cellSize)),
      reachInCells(double(tolerance) / double(cellSize))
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
  otherKept = 0;
  for (auto &axis : recentPoint)
    for (float &v : axis)
      v = 0;
}

template <int D> void cPointWeld<D>::Warm() const
{
  // A word of each cache line.
  constexpr size_t kSlotsALine = 64 / sizeof(Slot), kWordsALine = 64 / sizeof(uint64_t);
  uint64_t sum = 0;
  for (size_t i = 0; i < slots.size(); i += kSlotsALine)
    sum += uint32_t(slots[i].head);
  for (size_t i = 0; i < filter.size(); i += kWordsALine)
    sum += filter[i];
  volatile uint64_t read = sum; // the reads are made
  (void)read;
}

template <int D> int32_t cPointWeld<D>::CellIndex(float value) const
{
  // The cell is the floor of the quotient value / cellSize as the division rounds it. The product
  // by the inverse lies within a few units in the last place of that quotient (relative error
  // below 2^-52): when its floor is the same 2^-46 of it either side, that floor is the
  // quotient's too. Otherwise (a value on or within rounding of a cell border, zero, or a cell
  // near the clamp) the division decides.
  constexpr double kFastLimit = kCellLimit - 2;
  const double q = double(value) * inverseCell;
  if (q < kFastLimit && q > -kFastLimit) {
    const int32_t t = static_cast<int32_t>(q);
    const int32_t f = double(t) > q ? t - 1 : t;
    const double above = q - double(f); // exact: q and f are close and |q| < 2^31
    const double margin = std::fabs(q) * 0x1p-46;
    if (above > margin && above < 1.0 - margin)
      return f;
  }
  return CellIndexByDivision(value);
}

template <int D> int32_t cPointWeld<D>::CellIndexByDivision(float value) const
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

template <int D> bool cPointWeld<D>::IsBlock(const Slot &slot, const int32_t block[D]) const
{
  const float *p = Point(slot.head);
  for (int i = 0; i < D; ++i)
    if (Block(CellIndex(p[i])) != block[i])
      return false;
  return true;
}

template <int D> typename cPointWeld<D>::Slot &cPointWeld<D>::FindSlot(uint32_t tag, const int32_t block[D])
{
  const size_t mask = slots.size() - 1;
  for (size_t i = Home(tag);; i = (i + 1) & mask) {
    Slot &slot = slots[i];
    if (slot.head < 0 || (slot.tag == tag && IsBlock(slot, block)))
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
  // Every block is in the table once: a moved slot takes the first empty slot from its home.
  // In the old order, each new slot fetched from memory a few blocks ahead of its insertion.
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
  return size_t(h >> (64 - kRecentBits + 1)) * 2;
}

// Inline: every point asked is looked for among the kept answers, most of them twice.
template <int D> [[gnu::always_inline]] inline bool cPointWeld<D>::IsKept(const float point[D], size_t k) const
{
  bool same = recentIndex[k] >= 0;
  for (int i = 0; i < D; ++i)
    same &= std::bit_cast<uint32_t>(recentPoint[i][k]) == std::bit_cast<uint32_t>(point[i]);
  return same;
}

template <int D> [[gnu::always_inline]] inline int cPointWeld<D>::KeptSlot(const float point[D], size_t k) const
{
  return IsKept(point, k) ? int(k) : IsKept(point, k + 1) ? int(k + 1) : -1;
}

// The answer to a point that is not kept, kept from now on in the first slot of pair k (what
// was there moves to the second).
template <int D> int32_t cPointWeld<D>::Answer(const float point[D], size_t k, const Probe &probe)
{
  const int32_t answer = Search(point, probe);
  for (int i = 0; i < D; ++i) {
    recentPoint[i][k + 1] = recentPoint[i][k];
    recentPoint[i][k] = point[i];
  }
  recentIndex[k + 1] = recentIndex[k];
  recentIndex[k] = answer;
  const uint32_t pair = uint32_t(3) << k, first = uint32_t(1) << k;
  const bool other = std::memcmp(Point(answer), point, sizeof(float) * D) != 0;
  otherKept = (otherKept & ~pair) | ((otherKept & first) << 1) | (other ? first : 0);
  return answer;
}

template <int D> int32_t cPointWeld<D>::FindOrAdd(const float point[D])
{
  const size_t k = RecentSlot(point);
  if (const int kept = KeptSlot(point, k); kept >= 0)
    return recentIndex[kept];
  Probe probe;
  Prepare(point, probe);
  return Answer(point, k, probe);
}

template <int D> void cPointWeld<D>::FindOrAddEach(const float (*points)[D], int count, int32_t *answers)
{
  FindOrAddEach(points, count, answers, nullptr);
}

template <int D>
void cPointWeld<D>::FindOrAddEach(const float (*points)[D], int count, int32_t *answers, const uint8_t *earlier)
{
  // The cells of the points a few places ahead are worked out and fetched while the earlier ones
  // are answered, in order. An earlier point may change what is kept (a point kept when it was
  // looked ahead at may need a search after all), so a point found kept then is looked up again
  // when its turn comes. A point prepared is not: it was not kept when looked ahead at, and none
  // of the points before its turn is equal to it (those are the ones taken as waiting or as the
  // same as the one before), so none of their answers keeps it (a kept point is one asked).
  constexpr int kAhead = 8;
  Probe probes[kAhead];
  size_t ks[kAhead];
  enum : uint8_t { kLookUp, kPrepared, kSameAsBefore, kNamedBefore };
  uint8_t state[kAhead];
  // A point equal (bit for bit) to the one before it gets its answer: nothing between them
  // changes what that point is answered (it is the kept answer of its slot).
  auto sameAsBefore = [&](int j) { return j > 0 && std::memcmp(points[j], points[j - 1], sizeof points[j]) == 0; };
  // A point equal to one still waiting its turn (the corners of a face or an element come back
  // within a few places) is mostly kept by its own turn: its cells are worked out then if need be.
  auto waitingBefore = [&](int j) {
    for (int m = std::max(0, j - kAhead + 1); m < j - 1; ++m)
      if (std::memcmp(points[j], points[m], sizeof points[j]) == 0)
        return true;
    return false;
  };
  auto lookAhead = [&](int j) {
    const int r = j % kAhead;
    if (earlier && earlier[j] != 0 && earlier[j] <= j) {
      state[r] = kNamedBefore;
      return;
    }
    if (sameAsBefore(j)) {
      state[r] = kSameAsBefore;
      return;
    }
    ks[r] = RecentSlot(points[j]);
    const bool prepared = KeptSlot(points[j], ks[r]) < 0 && !waitingBefore(j);
    state[r] = prepared ? kPrepared : kLookUp;
    if (prepared) {
      Prepare(points[j], probes[r]);
      Fetch(probes[r]);
    }
  };
  for (int j = 0; j < count && j < kAhead; ++j)
    lookAhead(j);
  for (int j = 0; j < count; ++j) {
    const int r = j % kAhead;
    const float *p = points[j];
    if (state[r] == kPrepared) {
      answers[j] = Answer(p, ks[r], probes[r]);
    } else if (state[r] == kSameAsBefore) {
      answers[j] = answers[j - 1];
    } else if (state[r] == kNamedBefore && std::memcmp(Point(answers[j - earlier[j]]), p, sizeof points[j]) == 0) {
      answers[j] = answers[j - earlier[j]];
    } else {
      if (state[r] == kNamedBefore) // its named point was answered by another point's entry
        ks[r] = RecentSlot(p);
      if (const int kept = KeptSlot(p, ks[r]); kept >= 0) {
        answers[j] = recentIndex[kept];
      } else {
        Prepare(p, probes[r]);
        answers[j] = Answer(p, ks[r], probes[r]);
      }
    }
    if (j + kAhead < count)
      lookAhead(j + kAhead);
  }
}

template <int D> void cPointWeld<D>::Fetch(const Probe &probe) const
{
  __builtin_prefetch(&slots[Home(probe.tags[0])]);
  for (int c = 0; c < probe.count; ++c)
    __builtin_prefetch(&filter[(probe.tags[c] & filterMask) >> 6]);
}

// A new entry may be the first match of a kept point: the grid answers that point again.
// (Masks rather than branches: the compiler does all kept points at once.)
template <int D> void cPointWeld<D>::ForgetRecentNear(const float point[D])
{
  if (otherKept == 0)
    return;
  const float reach = tolerance;
  float p[D];
  for (int i = 0; i < D; ++i)
    p[i] = point[i];
  for (int k = 0; k < kRecent; ++k) {
    int32_t near = -1;
    for (int i = 0; i < D; ++i)
      near &= std::fabs(p[i] - recentPoint[i][k]) <= reach ? -1 : 0;
    recentIndex[k] |= near;
  }
}

template <int D> void cPointWeld<D>::AxisCells(float value, int32_t &own, int32_t &other) const
{
  // With the quotient q = value / cellSize within a few units in the last place (as in
  // CellIndex), value - tolerance rounded to a float lies within |value| * 2^-24 + tolerance *
  // 2^-24 of the exact difference: in cells, within |q| * 2^-24 + 2^-26 (`rounding` is four
  // times that and more). When the exact difference lies above the own cell's lower border by
  // more than that, its cell is the own one as CellIndex finds it; below the border by more
  // than that (and less than a cell), the one below; only between does CellIndex decide. Alike
  // value + tolerance at the upper border. A value far from both borders has no neighbour, one
  // near a border a neighbour on that side alone (a reach of half a cell or more, far out, has
  // both sides worked out). When the quotient leaves the own cell in doubt (a value on or
  // within rounding of a border), division decides all three.
  constexpr double kFastLimit = kCellLimit - 2;
  const double q = double(value) * inverseCell;
  if (q < kFastLimit && q > -kFastLimit) {
    const int32_t t = static_cast<int32_t>(q);
    const int32_t f = double(t) > q ? t - 1 : t;
    const double above = q - double(f);
    const double size = std::fabs(q);
    const double rounding = size * 0x1p-22 + 0x1p-20;
    const double slack = reachInCells + rounding;
    const bool low = above < slack, high = 1.0 - above < slack;
    if (!low && !high) {
      own = other = f;
      return;
    }
    const double margin = size * 0x1p-46;
    if (above > margin && above < 1.0 - margin) {
      own = f;
      if (low && high) {
        const int32_t lo = CellIndex(value - tolerance);
        other = lo != f ? lo : CellIndex(value + tolerance);
      } else if (low) {
        const double beyond = reachInCells - above; // value - tolerance below the border, in cells
        other = beyond > rounding ? f - 1 : CellIndex(value - tolerance);
      } else {
        const double beyond = above + reachInCells - 1.0;
        other = beyond > rounding ? f + 1 : CellIndex(value + tolerance);
      }
      return;
    }
  }
  own = CellIndexByDivision(value);
  const int32_t lo = CellIndex(value - tolerance), hi = CellIndex(value + tolerance);
  other = lo != own ? lo : hi;
}

template <int D> void cPointWeld<D>::Prepare(const float point[D], Probe &probe)
{
  // The point's cells on each axis: its own and the neighbour the tolerance reaches into (a cell
  // is wider than twice the tolerance, so at most one neighbour per axis). The table is searched
  // by the blocks those cells lie in: the own cell's block first, then the neighbour blocks, in
  // the order of `combo` (a set bit takes the neighbour's block on that axis): the subsets of the
  // axes whose neighbour cell lies in another block, counted up. Most points reach no other block.
  int32_t own[D], other[D];
  unsigned reach = 0;
  uint64_t base = 0, step[D];
  // (Each axis's kept cells are read into a copy once: the probe's stores could otherwise be
  // taken to change them.)
#pragma GCC unroll 3
  for (int i = 0; i < D; ++i) {
    const uint32_t bits = std::bit_cast<uint32_t>(point[i]);
    AxisKept &slot = axisKept[i][(bits ^ (bits >> 11) ^ (bits >> 19)) % kAxisKept];
    if (!slot.valid || slot.bits != bits) [[unlikely]] {
      AxisKept made;
      AxisCells(point[i], made.own, made.other);
      made.ownTerm = HashTerm(i, Block(made.own));
      made.step = HashTerm(i, Block(made.other)) - made.ownTerm;
      made.bits = bits;
      made.valid = true;
      slot = made;
    }
    const AxisKept kept = slot;
    probe.own[i] = kept.own;
    probe.other[i] = kept.other;
    own[i] = Block(kept.own);
    other[i] = Block(kept.other);
    reach |= unsigned(other[i] != own[i]) << i;
    base += kept.ownTerm;
    step[i] = kept.step;
  }
  // The blocks' hashes differ by the terms of the axes that take the neighbour.
  int count = 0;
  unsigned combo = 0;
  do {
    uint64_t h = base;
    for (int i = 0; i < D; ++i) {
      probe.blocks[count][i] = combo & (1u << i) ? other[i] : own[i];
      h += combo & (1u << i) ? step[i] : 0;
    }
    probe.tags[count] = static_cast<uint32_t>(Mix(h) >> 32);
    ++count;
    combo = (combo - reach) & reach;
  } while (combo != 0);
  probe.count = count;
}

template <int D> unsigned cPointWeld<D>::CellOrder(int32_t entry, const Probe &probe) const
{
  const float *q = Point(entry);
  unsigned order = 0;
  for (int i = 0; i < D; ++i) {
    const int32_t at = CellIndex(q[i]);
    if (at != probe.own[i]) {
      if (at != probe.other[i])
        return 1u << D;
      order |= 1u << i;
    }
  }
  return order;
}

template <int D> int32_t cPointWeld<D>::Search(const float point[D], const Probe &probe)
{
  // The slots of the probe's blocks are fetched from memory all at once before the first is
  // looked at: for a new point every one of them is looked at, and each is a cache miss in a
  // large table. A block the bit table does not mark is empty and passed over; the own block's
  // slot is fetched anyway (a new entry goes there).
  const int count = probe.count;
  const auto &blocks = probe.blocks;
  const auto &tags = probe.tags;
  bool present[1 << D];
  for (int c = 0; c < count; ++c) {
    present[c] = MayHold(tags[c]);
    if (present[c] || c == 0)
      __builtin_prefetch(&slots[Home(tags[c])]);
  }
  auto match = [&](int32_t entry) {
    const float *q = Point(entry);
    for (int i = 0; i < D; ++i)
      if (!(std::fabs(q[i] - point[i]) <= tolerance))
        return false;
    return true;
  };
  // Of the entries that match, those in the point's own cell answer first, then those in the
  // neighbour cells in the order of CellOrder (first axis lowest), the newest first in each cell;
  // an entry of the blocks outside the point's cells does not answer. A cell's entries are all in
  // one block's list, newest first: the first one met in the own cell answers at once.
  Slot *own = nullptr; // the own block's slot, when the block is present
  int32_t best = -1;
  unsigned bestOrder = 1u << D;
  for (int c = 0; c < count; ++c) {
    if (!present[c])
      continue;
    Slot &slot = FindSlot(tags[c], blocks[c]);
    if (c == 0)
      own = &slot;
    for (int32_t e = slot.head; e >= 0; e = next[e])
      if (match(e)) {
        const unsigned order = CellOrder(e, probe);
        if (order == 0)
          return e;
        if (order < bestOrder) {
          bestOrder = order;
          best = e;
        }
      }
  }
  if (best >= 0)
    return best;
  ForgetRecentNear(point);
  const int32_t index = Size();
  // Room first (the growth a range insert would give), then the coordinates one by one: the
  // entry is never left in part.
  if (points.capacity() - points.size() < size_t(D))
    points.reserve(std::max(points.capacity() * 2, points.size() + D));
  for (int i = 0; i < D; ++i)
    points.push_back(point[i]);
  Slot &slot = own ? *own : FindSlot(tags[0], blocks[0]);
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
