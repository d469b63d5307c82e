// The polygon-partition kit of the solid builders: simple outlines without holes split into convex
// parts along diagonals between their own vertices. Every point keeps the id it came with.
#pragma once

#include <cstddef>
#include <vector>

struct cPartitionPoint {
  double x = 0, y = 0;
  int id = 0;
};
using cPartitionPolygon = std::vector<cPartitionPoint>;

// Twice the signed area (positive: counter-clockwise).
double PartitionSignedArea2(const cPartitionPolygon &polygon);
// Reverses the points when the signed area is negative.
void MakeCounterClockwise(cPartitionPolygon &polygon);

// Outlines longer than this are refused by the optimal partition (its time grows with the cube of
// the point count); the Hertel-Mehlhorn partition takes any length.
inline constexpr size_t kOptimalPartitionMaxPoints = 256;

// The fewest convex parts (Keil-Snoeyink dynamic programme over the diagonals), each counter-
// clockwise, appended to `parts`. The outline must be counter-clockwise and simple; false (nothing
// appended) for fewer than three points, more than kOptimalPartitionMaxPoints, a non-finite
// coordinate or an outline that admits no partition (not simple).
bool OptimalConvexPartition(const cPartitionPolygon &outline, std::vector<cPartitionPolygon> &parts);

// Ear-clipping triangulation, then every diagonal removed whose two ends stay convex without it.
// Same input and failures as above, without the length limit.
bool HertelMehlhornPartition(const cPartitionPolygon &outline, std::vector<cPartitionPolygon> &parts);
