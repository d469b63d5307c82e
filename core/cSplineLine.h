// B-spline curves over control points: open (clamped uniform integer knots) or periodic, with their archive record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class cVirtualArc;

// A control point record (16 bytes): the position, then a word the curve keeps and copies but
// never reads (the elements put a vertex's flags and id there).
struct cSplinePoint {
  float x = 0, y = 0, z = 0;
  uint32_t word = 0;
};
static_assert(sizeof(cSplinePoint) == 16);

// The weights of one curve evaluation that can be non-zero: at most order + 2 entries (order for an
// open curve), indices ascending. A point is the sum of weight × point over the entries in order.
class cSplineWeights {
public:
  void Clear() { size = 0; }
  void Add(int32_t i, float w);
  int32_t Size() const { return size; }
  int32_t Index(int32_t k) const { return k < kInline ? inlineIndex[k] : moreIndex[size_t(k - kInline)]; }
  float Weight(int32_t k) const { return k < kInline ? inlineWeight[k] : moreWeight[size_t(k - kInline)]; }

private:
  static constexpr int32_t kInline = 24; // orders up to 22 stay off the heap
  int32_t size = 0;
  int32_t inlineIndex[kInline];
  float inlineWeight[kInline];
  std::vector<int32_t> moreIndex;
  std::vector<float> moreWeight;
};

// A B-spline curve of order k (degree k − 1) over `count` control points.
//
// Open curves use the clamped uniform integer knot vector knot(j) = 0 for j < k, j − k + 1 for
// k <= j <= count − 1, count − k + 1 beyond, and run from the first to (almost) the last control
// point as x goes from 0 to 1. Periodic curves weight the points with the uniform basis and make
// one closed loop as x goes from 0 to 1. Callers choose PointAtPeriodic when Periodic() is set.
//
// Invariant of every curve that holds points: 2 <= count after Set, 1 <= count after Load, and
// 1 <= order <= count. All arithmetic is single precision. Evaluation keeps no state outside the
// curve, so curves may be evaluated from several threads at once.
class cSplineLine {
public:
  static constexpr uint8_t kRecordTag = 5;

  cSplineLine() = default;
  virtual ~cSplineLine() = default;
  cSplineLine(const cSplineLine &) = delete;
  cSplineLine &operator=(const cSplineLine &) = delete;

  // The highest order a stored curve may have (records above it are refused).
  static constexpr int32_t kMaxStoredOrder = 64;

  // False (curve unchanged) when count <= 1, order <= 0, order > count or points is null. The
  // curve is periodic when asked and count > 2.
  bool Set(bool periodic, int32_t order, int32_t count, const cSplinePoint *points);

  // N(i, a)(t) on the open knot vector (Cox–de Boor; a term whose two knots are equal is left out).
  // Indices outside the knot vector give 0.
  float Basis(int32_t i, int32_t a, float t) const;
  // N(j, a)(s) on the uniform knots 0, 1, 2 …
  static float BasisUniform(int32_t j, int32_t a, float s);

  // Point of the open curve at x in 0 … 1: the first control point exactly below 2^-23; x is held
  // below 0.9999999, so x = 1 gives a point just short of the last control point. (0, 0, 0) for a
  // curve without points.
  void PointAt(float x, float out[3]) const;
  // Point of the periodic curve at x; x = 0 and x = 1 give the same point.
  void PointAtPeriodic(float x, float out[3]) const;
  // PointAtPeriodic when the curve is periodic, PointAt otherwise.
  void Evaluate(float x, float out[3]) const { periodic ? PointAtPeriodic(x, out) : PointAt(x, out); }

  // The weights Evaluate gives the points of a curve of `count` points, `order` and periodic flag
  // at x, the zero ones left out: at most order + 2 basis functions are evaluated, whatever the
  // count, and the sum over the entries equals the sum over every point. Empty when count < 1 or
  // order < 1.
  static void WeightsAt(bool periodic, int32_t order, int32_t count, float x, cSplineWeights &out);
  // Basis functions N(i, order) the evaluations on this thread have computed so far, for checks
  // of the work an evaluation does.
  static uint64_t BasisEvaluations();

  // Record: tag 5, int32 count, int32 order, periodic byte, count control point records.
  bool Save(cVirtualArc &arc) const;
  // Reads the record (any tag byte). False, with the curve unchanged, on a short read, a count
  // below 1, an order outside 1 … count, or more points than the archive holds.
  bool Load(cVirtualArc &arc);
  // A copy (points, order, periodic flag), or null for a curve without points.
  std::unique_ptr<cSplineLine> Clone() const;

  int32_t Count() const { return int32_t(points.size()); }
  int32_t Order() const { return order; }
  bool Periodic() const { return periodic; }
  const cSplinePoint *Points() const { return points.data(); }
  // The points in place, for elements that move or transform them (count and order stay).
  cSplinePoint *MutablePoints() { return points.data(); }
  // Periodic when asked and the curve has more than 2 points.
  void SetPeriodic(bool wanted) { periodic = wanted && points.size() > 2; }

private:
  // Knot j of the open knot vector.
  float Knot(int32_t j) const { return KnotOf(order, Count(), j); }
  static float KnotOf(int32_t order, int32_t count, int32_t j);
  // The weights of PointAt and PointAtPeriodic.
  static void OpenWeights(bool periodic, int32_t order, int32_t count, float x, cSplineWeights &out);
  static void PeriodicWeights(bool periodic, int32_t order, int32_t count, float x, cSplineWeights &out);
  void Sum(const cSplineWeights &weights, float out[3]) const;

  std::vector<cSplinePoint> points;
  int32_t order = 0;
  bool periodic = false;
};
