// Welding of points that lie within a tolerance of each other: the shared vertices, normals and texture coordinates of
// exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// A table of D-dimensional float points (D = 2 or 3) in which FindOrAdd answers the index of an
// entry that lies within the tolerance of the point on every coordinate, or appends the point.
// Space is parted into cells four tolerances wide: an entry answers a point when it matches and
// lies in the point's own cell or in a neighbour cell the tolerance reaches into (at most one an
// axis). When several entries answer, the own cell's come first, then the neighbours' (first axis
// lowest), the newest entry first in each cell. The entries sit in a hash grid of blocks of four
// cells an axis (sixteen tolerances wide), so a query looks at one to eight blocks, mostly one,
// whatever order the points come in: sorted input (rows of a grid, strips) costs the same as
// shuffled input.
// The answers to the last few points asked are kept: the corners of one face or element come
// back several times in a row, and a point equal to one of them (bit for bit) is answered without
// the grid (a point whose place in the kept answers another took is searched again). When an
// entry is appended, the kept answers it could take over are dropped (those that are another
// point's entry and whose point it matches, see otherKept), so a kept answer is always the answer
// the grid would give. Beside the slots a bit table of eight bits a slot marks the blocks present
// (by another part of the block's hash): a block whose bit is clear holds no entry, and its slot
// is not fetched from memory (most blocks a new point looks at are empty).
template <int D> class cPointWeld {
public:
  // The tolerance is positive and small beside the coordinates' range: a finite point moved by it
  // stays finite (the exports use a thousandth or so; with a tolerance of 1e37 and more, points
  // near the ends of the float range reach other neighbour cells than the rule above has them).
  explicit cPointWeld(float tolerance);

  // Index of the matching entry, or of the point appended. The point must be finite.
  int32_t FindOrAdd(const float point[D]);
  // The answers FindOrAdd gives the points asked one after the other (answers[i] for points[i]):
  // each point's cells and their hashes are worked out once, a few points ahead of its search so
  // that what the search looks at first is on its way from memory; a point equal to the one
  // before it takes that one's answer.
  void FindOrAddEach(const float (*points)[D], int count, int32_t *answers);
  // The same answers, with the caller's word on points met before: `earlier[j]` > 0 names the
  // point earlier[j] places before points[j] as equal to it (bit for bit; 0 names none). An entry
  // equal to a point (bit for bit) is that point's answer for good (a later entry matching the
  // point would have matched it), so a point whose named one was answered by such an entry takes
  // that answer without a look at the kept answers or the grid; the others are asked as above.
  void FindOrAddEach(const float (*points)[D], int count, int32_t *answers, const uint8_t *earlier);
  int32_t Size() const { return static_cast<int32_t>(points.size() / D); }
  const float *Point(int32_t index) const { return points.data() + size_t(index) * D; }
  // Empties the table, back to its first small size (constant time: a caller emptying it often
  // pays nothing for one large fill). With `keepRoom` its slots stay allocated up to 2^20 of them
  // and are emptied (the next fill of about the same size neither grows it nor takes fresh
  // memory); a larger table is let go.
  void Clear(bool keepRoom = false);
  // Reads the table's memory through once, in order, and changes nothing: a table emptied on
  // another thread (its memory in that core's caches) comes into this thread's caches as one
  // stream, not a line at a time as the searches reach it.
  void Warm() const;
  // Bytes held by the table.
  size_t Bytes() const
  {
    return points.capacity() * sizeof(float) + next.capacity() * sizeof(int32_t) + slots.capacity() * sizeof(Slot) +
           filter.capacity() * sizeof(uint64_t);
  }

private:
  // Kept answers in pairs of slots chosen by the point's bits (two comparisons a query: the points
  // of one element seldom push each other out), coordinates apart so that an append checks them
  // all at once.
  static constexpr int kRecentBits = 5;
  static constexpr int kRecent = 1 << kRecentBits;
  static_assert(kRecent <= 32, "a bit for each kept answer in otherKept");
  // The first of the two slots that may keep the point (the newer answer in the first).
  static size_t RecentSlot(const float point[D]);
  // A block's slot holds the top half of the block's hash and the block's newest entry; which
  // block it is follows from that entry's point (an entry lies in its own cell's block), so a slot
  // takes eight bytes and the table grows by the stored half alone.
  struct Slot {
    uint32_t tag;
    int32_t head; // newest entry of the block; -1 marks an empty slot
  };
  // The blocks a search looks at: the own cell's block first, then the blocks of the neighbour
  // cells the tolerance reaches into, with their hashes' top halves; and the point's own and
  // neighbour cell on each axis (the own one again when none), which decide the answer.
  struct Probe {
    int32_t blocks[1 << D][D];
    uint32_t tags[1 << D];
    int count;
    int32_t own[D], other[D];
  };
  // The block of a cell on its axis.
  static int32_t Block(int32_t cell) { return cell >> 2; }
  // Where the entry's cell comes among the point's (0 own, then the neighbours' `combo`), 2^D
  // when it is none of them.
  unsigned CellOrder(int32_t entry, const Probe &probe) const;
  void Prepare(const float point[D], Probe &probe);
  // A coordinate's own cell on its axis and the neighbour its tolerance reaches into (the own
  // cell when none).
  void AxisCells(float value, int32_t &own, int32_t &other) const;
  // Starts fetching the own block's slot and the present-block bits of the probe's blocks.
  void Fetch(const Probe &probe) const;
  bool IsKept(const float point[D], size_t k) const;
  // The slot of pair k that keeps the point, -1 none.
  int KeptSlot(const float point[D], size_t k) const;
  int32_t CellIndex(float value) const;
  int32_t CellIndexByDivision(float value) const;
  bool IsBlock(const Slot &slot, const int32_t block[D]) const;
  // The slot of the block (hash tag `tag`), or the empty slot where it would go.
  Slot &FindSlot(uint32_t tag, const int32_t block[D]);
  size_t Home(uint32_t tag) const { return size_t(tag) >> slotShift; }
  void Grow();
  // The bit table: a block's bit is taken from the low half of its tag.
  bool MayHold(uint32_t tag) const
  {
    const uint32_t bit = tag & filterMask;
    return (filter[bit >> 6] >> (bit & 63)) & 1;
  }
  void Mark(uint32_t tag)
  {
    const uint32_t bit = tag & filterMask;
    filter[bit >> 6] |= uint64_t(1) << (bit & 63);
  }
  int32_t Search(const float point[D], const Probe &probe);
  int32_t Answer(const float point[D], size_t k, const Probe &probe);
  void ForgetRecentNear(const float point[D]);

  float tolerance;
  float cellSize;
  double inverseCell; // 1 / cellSize, for the first guess at a cell index
  double reachInCells; // tolerance / cellSize
  std::vector<float> points; // D floats per entry
  std::vector<int32_t> next; // the entry before it in the same block, -1 none
  std::vector<Slot> slots;   // open addressing, a power of two (at most 2^32)
  int slotShift = 0;         // 32 - log2(slots.size()): a tag's home slot is its top bits
  size_t usedSlots = 0;
  std::vector<uint64_t> filter; // slots.size() * 8 bits (at most 2^32): the blocks present
  uint32_t filterMask = 0;      // bit count - 1
  float recentPoint[D][kRecent];
  int32_t recentIndex[kRecent]; // -1: none
  // The slots (a bit each) that keep an answer other than the point's own entry. Only those can be
  // answered otherwise by an entry appended later: a point kept with its own entry (bit for bit)
  // finds it first in its own cell, where a later entry within the tolerance could not have gone
  // (its search would have met the point's entry and answered that).
  uint32_t otherKept = 0;
  // The cells and hash terms of the coordinates met lately on each axis (direct-mapped by the
  // coordinate's bits): points share coordinates (a box's corners take two values an axis), and
  // a coordinate's cells then come without their tests, which go one way or the other by chance.
  struct AxisKept {
    uint32_t bits = 0;
    bool valid = false;
    int32_t own = 0, other = 0;
    uint64_t ownTerm = 0, step = 0;
  };
  static constexpr uint32_t kAxisKept = 64;
  AxisKept axisKept[D][kAxisKept];
};

extern template class cPointWeld<2>;
extern template class cPointWeld<3>;
